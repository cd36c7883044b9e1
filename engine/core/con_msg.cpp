// Console messages and the fatal error path (the text-only form used until
// the console is up).
#include "engine/core/con_msg.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// Formats printf-style messages into a string of exactly the needed length, so long ones are not
// cut, and sends them to stdout, or for a fatal error to the hook and stderr before the process
// ends.
ConFatalHook g_fatalHook = nullptr;

std::string FormatV(const char* fmt, va_list ap) {
  va_list copy;
  // Measuring uses up the list it is given, so it works on a copy and ap stays fresh for the
  // second pass.
  va_copy(copy, ap);
  int n = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  vsnprintf(out.data(), out.size() + 1, fmt, ap);
  return out;
}
}  // namespace

void Con_SetFatalHook(ConFatalHook hook) { g_fatalHook = hook; }

extern "C" void Con_Log(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = FormatV(fmt, ap);
  va_end(ap);
  fputs(text.c_str(), stdout);
}

extern "C" void Con_FatalError(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = FormatV(fmt, ap);
  va_end(ap);
  if (g_fatalHook) g_fatalHook(text.c_str());
  fflush(stdout);
  fprintf(stderr, "%s\n", text.c_str());
  exit(1);
}
