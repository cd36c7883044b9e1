// Console messages and the fatal error path.
#include "engine/core/console/con_msg.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/console/con_main.h"
#include "kv/format.h"

namespace {

ConFatalHook fatalHook = nullptr;
ConFatalSteps steps{};
std::string userDir;
std::string logFile;
volatile int inFatal = 0;

using kv_detail::FormatV;

// The message of the fatal error being handled.
std::string firstFatal;

// A fatal error raised while the fatal path runs only ends the program; the
// error that started the ending is the one left for the player to read.
[[noreturn]] void EndAgain(const std::string& message) {
  fputs(message.c_str(), stdout);
  fputs("\n", stdout);
  fflush(stdout);
  if (!firstFatal.empty()) fprintf(stderr, "%s\n", firstFatal.c_str());
  _exit(1);
}

// Step 4 of both fatal paths.
void ShutDownSystems() {
  if (steps.sysShutdown) steps.sysShutdown();
  if (steps.clearBindings) steps.clearBindings();
  else if (conInput.clearBindings) conInput.clearBindings();
  Con_Shutdown();
  if (steps.restoreDisplay) steps.restoreDisplay();
}

// The log file name in use: the one the start-up recorded, else the -out
// name or "Kelvarne.out".
std::string LogFileName() {
  if (!logFile.empty()) return logFile;
  int at = ArgCount() ? ArgFindWithParams("-out", 1) : 0;
  return at ? Argv(at + 1) : "Kelvarne.out";
}

[[noreturn]] void EndProgram() {
  std::string log = LogFileName();  // before the arguments are freed
  if (steps.bwShutdown) steps.bwShutdown();
  fflush(stdout);
  if (steps.openLog) steps.openLog(log.c_str());
  exit(1);
}

void ReturnToUserDir() {
  if (!userDir.empty() && chdir(userDir.c_str()) != 0) {
    // Relative paths keep their present meaning.
  }
}

}  // namespace

// A message cut to at most the limit: at the last line break or blank
// within it, so that no word is cut; a text without either is cut as is.
static std::string CutAtWord(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t at = text.rfind('\n', limit);
  if (at == std::string::npos || at < limit / 2) at = text.rfind(' ', limit);
  if (at == std::string::npos || at == 0) return text.substr(0, limit);
  return text.substr(0, at);
}

void (*conStartupScreen)(int show) = nullptr;

void Con_SetFatalHook(ConFatalHook hook) { fatalHook = hook; }
void Con_SetStartupScreen(void (*draw)(int show)) { conStartupScreen = draw; }

void Con_SetFatalSteps(const ConFatalSteps& s) {
  steps = s;
  userDir = s.userDir ? s.userDir : "";
  logFile = s.logFile ? s.logFile : "";
}

extern "C" void Con_Log(const char* fmt, ...) {
  if (fmt && *fmt) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = FormatV(fmt, ap);
    va_end(ap);
    if (text.size() > 65535) text.resize(65535);
    if (!conDump) fputs(text.c_str(), stdout);
    Con_Print("%s", text.c_str());
  }
  // While the engine starts, every message shows on the start-up screen.
  if (conStartupScreen) conStartupScreen(1);
}

extern "C" void Con_FatalError(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string message = FormatV(fmt, ap);
  va_end(ap);
  if (message.size() > 255) message = CutAtWord(message, 255);
  if (fatalHook) fatalHook(message.c_str());
  if (inFatal) EndAgain(message);
  inFatal = 1;
  firstFatal = message;

  ReturnToUserDir();
  fputs(message.c_str(), stdout);
  fputs("\n", stdout);

  // The four lines before the last one, then the message. The lines are
  // taken whole: the text buffer's lines are cut where it wraps them.
  std::string box;
  for (const std::string& line : Con_RecentLines(4)) box += line + "\n";
  box += "\n";
  box += message;

  ShutDownSystems();
  if (!message.empty()) {
    if (steps.messageBox) steps.messageBox(box.c_str(), 1);
    else fprintf(stderr, "%s\n", box.c_str());
  }
  EndProgram();
}

extern "C" void Con_FatalGwaError(const char* lumpName, int outdated) {
  std::string text = std::string("ERROR: ") + (lumpName ? lumpName : "") + "\n\n      " +
                     (outdated ? "Attempting to load outdated v1 GWA" : "No accompanying GWA file found.") +
                     "\n\nUse the GL node builder shipped with Kelvarne to create a gwa file.\n"
                     "See the OstylREADME.txt.\n";
  if (fatalHook) fatalHook(text.c_str());
  if (inFatal) EndAgain(text);
  inFatal = 1;
  firstFatal = text;
  ReturnToUserDir();
  printf("\n\n%s", text.c_str());
  ShutDownSystems();
  EndProgram();
}
