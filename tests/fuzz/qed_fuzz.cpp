// Fuzz target: the QED definition reader. Whatever the text, the reader must
// stay inside the text and its buffers, return 1 or 0 with a "Line" message,
// and leave every text field of the records it filled terminated.
// fuzz-sources: -DKV_ENGINE=1 engine/core/defs/qed_read.cpp engine/core/defs/def_data.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/core/console/con_msg.h"
#include "engine/core/defs/def_main.h"
#define KV_FUZZ_NO_LUMPS
#include "absent_engine.h"

namespace {
struct Fatal {};

template <size_t N>
void CheckTerminated(const char (&field)[N]) {
  if (strnlen(field, N) >= N) abort();
}
}  // namespace

// What the reader asks of the rest of the engine.
extern "C" int ArgFind(const char* option) { return strcmp(option, "-present") == 0 ? 1 : 0; }
extern "C" void Con_Log(const char*, ...) {}
extern "C" void Con_FatalError(const char*, ...) { throw Fatal{}; }
int DefL_LumpCount() { return 0; }
void DefL_ResolvePath(const char* path, char* dest, size_t size) {
  strncpy(dest, path, size - 1);
  dest[size - 1] = 0;
}
bool DefL_ReadFile(const char*, char**, size_t*) { return false; }
void DefL_AddModelPath(const char*, int) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy without a terminating NUL, as a lump is read.
  std::unique_ptr<char[]> text(new char[size ? size : 1]);
  memcpy(text.get(), data, size);
  DefDatabase db;
  QED_InitDatabase(&db);
  int result = 0;
  bool fatal = false;
  try {
    result = QED_ReadData(&db, 1, text.get(), size, "/fuzz/defs/test.qed");
  } catch (const Fatal&) {
    fatal = true;  // the fifth sub-model of a model
  }
  if (!fatal) {
    if (result != 0 && result != 1) abort();
    if (result == 0 && strncmp(QED_ErrorMessage(), "Line ", 5) != 0) abort();
  }
  for (int k = 0; k < DEFK_COUNT; k++)
    if (db.count[k].num < 0 || db.count[k].num > db.count[k].max) abort();
  for (int i = 0; i < db.count[DEFK_INCLUDE].num; i++) CheckTerminated(db.includes[i].path);
  for (int i = 0; i < db.count[DEFK_THING].num; i++) {
    CheckTerminated(db.things[i].id);
    CheckTerminated(db.things[i].flags3);
  }
  for (int i = 0; i < db.count[DEFK_STATE].num; i++) CheckTerminated(db.states[i].sprite);
  for (int i = 0; i < db.count[DEFK_MODEL].num; i++) CheckTerminated(db.models[i].sub[3].filename);
  for (int i = 0; i < db.count[DEFK_TEXTUREENV].num; i++)
    for (int j = 0; j < db.textureEnv[i].count; j++) CheckTerminated(db.textureEnv[i].textures[j]);
  for (int i = 0; i < db.count[DEFK_LINETYPE].num; i++) CheckTerminated(db.lineTypes[i].iparmStr[19]);
  for (int i = 0; i < db.count[DEFK_VALUE].num; i++)
    if (!db.values[i].id || !db.values[i].text) abort();
  for (int i = 0; i < db.count[DEFK_TEXT].num; i++)
    if (db.text[i].text && strlen(db.text[i].text) > 65535) abort();
  QED_FreeDatabase(&db);
  return 0;
}
