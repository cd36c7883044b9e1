/*
 * Builds a console around each test and reads back what it printed. SetUp returns the shared
 * static variables to known values, starts the console, registers variables, commands and an
 * alias, and then drains the start-up lines so that a test sees its own output. TakeLines empties
 * the buffer as it reads, so two calls don't give the same line twice. StdoutCapture works a level
 * lower and points descriptor 1 at a temporary file until it is destroyed.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/core/main/bw_main.h"
#include "console_fixture.h"
#include "engine/core/system/sys_con.h"

int ConsoleTest::protectedInt, ConsoleTest::noMinInt, ConsoleTest::noMaxInt, ConsoleTest::plainInt;
uint8_t ConsoleTest::plainByte;
float ConsoleTest::plainFloat;
char* ConsoleTest::plainString;
char* ConsoleTest::secretString;
std::vector<std::string> ConsoleTest::ranCommands;

void ConsoleTest_Record(const char* what);

namespace {

int ShadowCommand(int, char** argv) {
  ConsoleTest_Record(argv[0]);
  return 1;
}

}  // namespace

void ConsoleTest_Record(const char* what) { ConsoleTest::ranCommands.push_back(what); }

void ConsoleTest::SetUp() {
  protectedInt = 0;
  noMinInt = 0;
  noMaxInt = 5;
  plainInt = 3;
  plainByte = 0;
  plainFloat = 0.5f;
  plainString = nullptr;
  secretString = nullptr;
  ranCommands.clear();
  conAlpha = 75;
  conCompletion = 0;
  conVarSilent = 1;
  conKeyShow = 0;
  conDump = 0;
  Con_SetTicSource(nullptr);
  BW_InitConsole();
  // Static, so that the tables still exist when the test body runs after SetUp has returned.
  static Cvar vars[] = {
      {"test-protected", CVF_PROTECTED, CVT_INT, &protectedInt, 0, 4, "A protected one."},
      {"test-nomin", CVF_NO_MIN, CVT_INT, &noMinInt, 0, 10, nullptr},
      {"test-nomax", CVF_NO_MAX, CVT_INT, &noMaxInt, 1, 0, nullptr},
      {"test-int", 0, CVT_INT, &plainInt, -100, 100, "First line.\nSecond line."},
      {"test-byte", 0, CVT_BYTE, &plainByte, 0, 1, nullptr},
      {"test-float", CVF_NO_MIN | CVF_NO_MAX, CVT_FLOAT, &plainFloat, 0, 0, nullptr},
      {"test-string", 0, CVT_CHARPTR, &plainString, 0, 0, nullptr},
      {"test-secret", CVF_SECRET, CVT_CHARPTR, &secretString, 0, 0, nullptr},
      {"test-shadow", 0, CVT_INT, &plainInt, 0, 100, nullptr},
      {nullptr, 0, 0, nullptr, 0, 0, nullptr}};
  static Ccmd cmds[] = {{"test-shadow", ShadowCommand, "Shadows."}, {nullptr, nullptr, nullptr}};
  Con_RegisterVariables(vars);
  Con_RegisterCommands(cmds);
  // The name test-shadow now belongs to a variable, a command and an alias at once. ranCommands
  // and the alias's echo show which of them an input reached.
  Con_SetAlias("test-shadow", "echo alias ran");
  Con_BuildKnownWords();
  TakeLines();
}

void ConsoleTest::TearDown() {
  Con_Shutdown();
  Sys_ConClose();
  conDump = 1;
}

std::vector<std::string> ConsoleTest::TakeLines() {
  std::vector<std::string> out;
  for (int i = 0; i < Con_LineCount(); i++) {
    ConLine* line = Con_GetLine(i);
    if (i == Con_CurrentLine() && !line->len) break;
    out.push_back(line->text ? line->text : "");
  }
  Con_ClearBuffer();
  return out;
}

void ConsoleTest::Tick(int tics) {
  for (int i = 0; i < tics; i++) Con_Ticker();
}

StdoutCapture::StdoutCapture() {
  char name[] = "/tmp/kvstdoutXXXXXX";
  int fd = mkstemp(name);
  path_ = name;
  // Text already buffered belongs to the old stdout; without the flush it would land in the
  // capture file.
  fflush(stdout);
  saved_ = dup(1);
  dup2(fd, 1);
  close(fd);
}

StdoutCapture::~StdoutCapture() {
  // Must come before descriptor 1 is put back, or the last captured text would go to the real
  // stdout.
  fflush(stdout);
  dup2(saved_, 1);
  close(saved_);
  unlink(path_.c_str());
}

std::string StdoutCapture::Text() {
  // Brings the file up to date before it is read through a second handle. The capture goes on, and
  // a later call gives the text from the start again.
  fflush(stdout);
  std::ifstream in(path_);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
