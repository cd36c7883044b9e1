// Fuzz target: console command lines and configuration scripts: the
// tokenizer, the execution buffer with its delays, aliases and the setting
// of variables. Whatever the text, execution stays inside its buffers, ends,
// and leaves every variable within its limits. The commands registered here
// act only on memory.
// fuzz-sources: -DKV_ENGINE=1 engine/core/console/con_exec.cpp engine/core/console/con_registry.cpp engine/core/console/con_buffer.cpp engine/core/console/con_config.cpp engine/core/files/f_stream.cpp engine/core/files/f_path.cpp platform/fs/fs_path.cpp platform/lzss/lzss.cpp
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "engine/core/console/con_main.h"
#include "engine/core/files/w_wad.h"
#include "fuzz_temp.h"
#define KV_FUZZ_NO_OPTIONS
#define KV_FUZZ_NO_LUMPS
#define KV_FUZZ_FATAL_ABORTS
#include "absent_engine.h"
#include "zone_stubs.h"

namespace {

std::string said;  // what "say" printed in this run

int CmdSay(int argc, char** argv) {
  for (int i = 1; i < argc && said.size() < 4096; i++) said += argv[i], said += '\n';
  return 1;
}
int CmdFail(int, char**) { return 0; }
int CmdAlias(int argc, char** argv) {
  if (argc != 3) return 0;
  Con_SetAlias(argv[1], argv[2]);
  return 1;
}
int CmdLater(int argc, char** argv) {  // later <tics> <command>
  return argc == 3 && Con_QueueCommands(argv[2], atoi(argv[1]) & 63);
}

int byteVar = 3, intVar = 0, protectedVar = 1;
uint8_t smallVar = 1;
float floatVar = 0.5f;
char* textVar = nullptr;

}  // namespace

// The console's own tables are replaced by these.
extern const Ccmd consoleCCmds[] = {{"say", CmdSay, ""},
                      {"fail", CmdFail, ""},
                      {"alias", CmdAlias, ""},
                      {"later", CmdLater, ""},
                      {nullptr, nullptr, nullptr}};
extern const Cvar consoleCVars[] = {{"small", 0, CVT_BYTE, &smallVar, 0, 9, ""},
                      {"count", CVF_NO_MAX, CVT_INT, &intVar, -5, 0, ""},
                      {"level", 0, CVT_INT, &byteVar, 1, 7, ""},
                      {"guarded", CVF_PROTECTED, CVT_INT, &protectedVar, 0, 3, ""},
                      {"ratio", 0, CVT_FLOAT, &floatVar, 0, 1, ""},
                      {"name", 0, CVT_CHARPTR, &textVar, 0, 0, ""},
                      {"old-name", CVF_HIDE, CVT_INT, &byteVar, 1, 7, ""},
                      {nullptr, 0, 0, nullptr, 0, 0, nullptr}};
uint8_t conDump = 0, conVarSilent = 0;
LumpInfo* lumpinfo = nullptr;
int numlumps = 0;
void Con_ResetInput() {}
void Con_FreeHistory() {}
int Sys_ConIsOpen() { return 0; }
void Sys_ConPrint(int, const char*) {}
int SW_IsOpen() { return 0; }
void SW_Print(const char*, ...) {}
extern "C" void Con_Log(const char*, ...) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  Con_Init();
  said.clear();
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The first byte chooses: a command line (silent or not), or a script file
  // (the main configuration file or another).
  if (data[0] & 1) {
    std::string path = FuzzWriteFile("input", data + 1, size - 1);
    if (Con_ExecuteFile(path.c_str(), data[0] & 2) != 1) abort();
  } else {
    Con_ExecuteLine(text.c_str(), data[0] & 2);
  }
  // Delayed commands run as the tics pass; what is still queued then is dropped.
  for (int tic = 0; tic < 70; tic++) Con_Ticker();
  Con_ClearExecBuffer();
  // Limits hold for every change made without "force".
  bool forced = false;
  for (size_t i = 0; i + 5 <= text.size() && !forced; i++) forced = !strncasecmp(text.c_str() + i, "force", 5);
  if (!forced && (smallVar > 9 || intVar < -5 || byteVar < 1 || byteVar > 7 || protectedVar != 1)) abort();
  if (!forced && !(floatVar >= 0 && floatVar <= 1)) abort();
  if (said.size() > 4096 + 1024) abort();
  Con_Shutdown();
  smallVar = 1, intVar = 0, byteVar = 3, protectedVar = 1, floatVar = 0.5f;
  free(textVar);
  textVar = nullptr;
  return 0;
}
