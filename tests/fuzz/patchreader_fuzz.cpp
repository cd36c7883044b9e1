// Fuzz target: the patch reader's text, applied to the game's own definition
// database read from data/Defs. Whatever the patch holds, the reader stays
// inside the text and the database's arrays, and leaves every text of the
// records it changed terminated.
// fuzz-sources: -DKV_ENGINE=1 tests/fuzz/patchreader_plugin_reader.cpp tests/fuzz/patchreader_plugin_sections.cpp engine/core/defs/qed_read.cpp engine/core/defs/def_data.cpp
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "engine/core/defs/def_main.h"
#include "kv/export_table.h"
#include "plugins/patchread/patchread.h"
#define KV_FUZZ_NO_LUMPS
#include "absent_engine.h"

namespace {

// Feeds patch text to the plug-in's ReadPatch and aborts when the database it edits comes out
// inconsistent. LLVMFuzzerInitialize runs once: it caches the definition files in g_files, fills
// the export table the plug-in calls through, and loads g_read. Each run then deep-copies g_read,
// points the global patch state at the copy, applies the input, checks counts and strings, and
// frees the copy. The DefL_ functions stand in for the engine's file access, so no run touches the
// disk after start-up.
struct Fatal {};
std::map<std::string, std::string> g_files;  // the definition files, read once
EngineExports g_table;

// Taking the field as an array reference gives N its declared size, so a pointer cannot be passed
// by mistake.
template <size_t N>
void CheckTerminated(const char (&field)[N]) {
  // strnlen returns N when no zero lies within the field: 32 letters in a 32-byte field abort, 31
  // and a zero pass.
  if (strnlen(field, N) >= N) abort();
}

void ReadDefsFile(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    fprintf(stderr, "patchreader_fuzz: %s cannot be read (run from the project's root)\n", path.c_str());
    abort();
  }
  std::string text;
  char buf[8192];
  // A 10000-byte file arrives as 8192 bytes, then 1808, and the next fread returns 0 and ends the
  // loop.
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  fclose(f);
  g_files[path] = text;
}

bool LoadDefs(DefDatabase* db) {
  QED_InitDatabase(db);
  for (const char* path : {"data/Defs/Corva/Corva.qed", "data/Defs/Ostyl/KVObjects.qed", "data/Defs/Ostyl/KVSprites.qed"}) {
    // path[10] is the first letter after "data/Defs/", so the last argument is 1 for the Corva
    // file and 0 for the two Ostyl files.
    if (!QED_LoadFile(db, path, path[10] == 'C')) return false;
    // Includes work as a queue: a loaded file may add more, and the loop runs until none are left.
    while (db->count[DEFK_INCLUDE].num > 0) {
      // The path is copied out first, because the record holding it is removed before the file is
      // loaded.
      std::string include = db->includes[0].path;
      QED_RemoveInclude(db, 0);
      if (!QED_LoadFile(db, include.c_str(), 0)) return false;
    }
  }
  return true;
}

void Log(const char*, ...) {}

// A copy of the database that owns its own arrays and texts, so that each
// run starts from the database as read.
template <typename T>
void CopyArray(T*& array, const DefCount& count) {
  // The caller has already assigned the whole struct, so the pointer still names the source's
  // array here.
  T* from = array;
  // Room is made for max records, not num, since the copied count still promises that capacity:
  // with num 3 and max 8, eight are allocated and three filled.
  array = static_cast<T*>(malloc(sizeof(T) * (count.max > 0 ? count.max : 1)));
  if (count.num) memcpy(array, from, sizeof(T) * count.num);
}
char* CopyText(const char* text) { return text ? strdup(text) : nullptr; }

// The struct assignment shares every pointer with the source, and the lines after it replace them
// one by one. A new array or owned string in DefDatabase needs its own line here, or freeing a
// run's copy would damage g_read.
void CopyDatabase(const DefDatabase& from, DefDatabase* to) {
  *to = from;
  const DefCount* c = to->count;
  CopyArray(to->includes, c[DEFK_INCLUDE]);
  CopyArray(to->flags, c[DEFK_FLAG]);
  CopyArray(to->things, c[DEFK_THING]);
  CopyArray(to->states, c[DEFK_STATE]);
  CopyArray(to->sprites, c[DEFK_SPRITE]);
  CopyArray(to->lights, c[DEFK_LIGHT]);
  CopyArray(to->models, c[DEFK_MODEL]);
  CopyArray(to->sounds, c[DEFK_SOUND]);
  CopyArray(to->music, c[DEFK_MUSIC]);
  CopyArray(to->mapInfo, c[DEFK_MAPINFO]);
  CopyArray(to->text, c[DEFK_TEXT]);
  CopyArray(to->textureEnv, c[DEFK_TEXTUREENV]);
  CopyArray(to->values, c[DEFK_VALUE]);
  CopyArray(to->details, c[DEFK_DETAIL]);
  CopyArray(to->ptcGens, c[DEFK_GENERATOR]);
  CopyArray(to->finales, c[DEFK_FINALE]);
  CopyArray(to->lineTypes, c[DEFK_LINETYPE]);
  CopyArray(to->sectorTypes, c[DEFK_SECTORTYPE]);
  // These strings are allocated separately from their records, so copying the arrays alone would
  // leave them shared.
  for (int i = 0; i < c[DEFK_TEXT].num; i++) to->text[i].text = CopyText(to->text[i].text);
  for (int i = 0; i < c[DEFK_VALUE].num; i++) {
    to->values[i].id = CopyText(to->values[i].id);
    to->values[i].text = CopyText(to->values[i].text);
  }
  for (int i = 0; i < c[DEFK_FINALE].num; i++) to->finales[i].script = CopyText(to->finales[i].script);
  for (int i = 0; i < c[DEFK_TEXTUREENV].num; i++) {
    TextureEnvDef& t = to->textureEnv[i];
    auto* names = t.textures;
    // Sized by capacity for the same reason as in CopyArray, while only count names are copied.
    t.textures = static_cast<char(*)[32]>(malloc(sizeof(*names) * (t.capacity > 0 ? t.capacity : 1)));
    if (t.count) memcpy(t.textures, names, sizeof(*names) * t.count);
  }
}

DefDatabase g_read;  // the database as read from data/Defs

}  // namespace

// What the definition reader asks of the engine: the files come from memory.
extern "C" int ArgFind(const char*) { return 0; }
extern "C" void Con_Log(const char*, ...) {}
extern "C" void Con_FatalError(const char*, ...) { throw Fatal{}; }
int DefL_LumpCount() { return 0; }
void DefL_ResolvePath(const char* path, char* dest, size_t size) {
  std::string p = path;
  // Keys in g_files use forward slashes, so a path written with backslashes would otherwise not be
  // found.
  for (char& c : p)
    if (c == '\\') c = '/';
  snprintf(dest, size, "%s", p.c_str());
}
bool DefL_ReadFile(const char* path, char** data, size_t* length) {
  // The match is exact, so an included file must be listed in LLVMFuzzerInitialize or loading
  // fails and start-up aborts.
  auto it = g_files.find(path);
  if (it == g_files.end()) return false;
  *length = it->second.size();
  *data = static_cast<char*>(malloc(*length + 1));
  // The buffer has one byte more than the reported length, for the terminating zero.
  memcpy(*data, it->second.data(), *length);
  (*data)[*length] = 0;
  return true;
}
void DefL_AddModelPath(const char*, int) {}

// The plug-in's state and what its entry file would give: no patch file is
// ever opened, so an "include" finds nothing.
PatchReader patch;
const EngineExports* kv_engine_exports = &g_table;
bool LoadPatchText(const char*, char**, size_t*) { return false; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const char* path : {"data/Defs/Corva/Corva.qed", "data/Defs/Corva/Sounds.qed", "data/Defs/Corva/Music.qed",
                           "data/Defs/Corva/Texts.qed", "data/Defs/Corva/Maps.qed", "data/Defs/Corva/Finales.qed",
                           "data/Defs/Corva/Lights.qed", "data/Defs/Corva/Values.qed", "data/Defs/Ostyl/KVObjects.qed",
                           "data/Defs/Ostyl/KVSprites.qed"})
    ReadDefsFile(path);
  g_table.size = sizeof g_table;
  g_table.version = KV_EXPORT_TABLE_VERSION;
  g_table.count = KV_EXPORT_MAX + 1;
// Turns each entry of the export list into a constant, such as ORD_QED_AddFlag, that indexes
// g_table.fn; the other macro arguments are dropped.
#define KV_ORD(ord, ret, name, params, args) constexpr int ORD_##name = ord;
  KV_EXPORTS(KV_ORD, KV_ORD)
#undef KV_ORD
  g_table.fn[ORD_Con_Log] = reinterpret_cast<void*>(&Log);
  // Slots not assigned here stay null, so an export newly used by the plug-in must be added.
  g_table.fn[ORD_QED_AddFlag] = reinterpret_cast<void*>(&QED_AddFlag);
  g_table.fn[ORD_QED_AddValue] = reinterpret_cast<void*>(&QED_AddValue);
  // Must follow the ReadDefsFile loop, as DefL_ReadFile serves only what is in g_files.
  if (!LoadDefs(&g_read)) {
    fprintf(stderr, "patchreader_fuzz: the definitions do not read: %s\n", QED_ErrorMessage());
    abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 18)) return 0;
  DefDatabase db;
  CopyDatabase(g_read, &db);
  // Clears what the previous input left, so a result depends on one input alone; db is set
  // afterwards because this reset would wipe it.
  patch = PatchReader{};
  patch.db = &db;
  char* text = static_cast<char*>(malloc(size + 1));  // writable and terminated, as the plug-in reads
  memcpy(text, data, size);
  text[size] = 0;
  ReadPatch(text, size);
  // Released before the checks, so records must keep their own copies of anything taken from the
  // text.
  free(text);
  // Counts come first because the loops below use num as their bound.
  for (int k = 0; k < DEFK_COUNT; k++)
    if (db.count[k].num < 0 || db.count[k].num > db.count[k].max) abort();
  for (int i = 0; i < db.count[DEFK_THING].num; i++) CheckTerminated(db.things[i].id);
  for (int i = 0; i < db.count[DEFK_STATE].num; i++) CheckTerminated(db.states[i].sprite);
  for (int i = 0; i < db.count[DEFK_SPRITE].num; i++) CheckTerminated(db.sprites[i].id);
  for (int i = 0; i < db.count[DEFK_SOUND].num; i++) CheckTerminated(db.sounds[i].lumpName);
  for (int i = 0; i < db.count[DEFK_MUSIC].num; i++) CheckTerminated(db.music[i].lumpName);
  for (int i = 0; i < db.count[DEFK_VALUE].num; i++)
    if (!db.values[i].id || !db.values[i].text) abort();
  for (int i = 0; i < db.count[DEFK_TEXT].num; i++)
    if (!db.text[i].text) abort();
  QED_FreeDatabase(&db);
  return 0;
}
