// The messages that ALSA's library prints of itself (a machine without a
// sound card gets a score of them at every start, from each sound library
// that looks for a device) go into the log instead of onto the terminal,
// each of them once.
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "engine/audio/s_main.h"

namespace {

using AlsaStrError = const char* (*)(int err);
AlsaStrError alsaStrError = nullptr;
std::mutex seenLock;
std::set<std::string>* seen = nullptr;  // the messages written so far (kept to the end)

// The library's own form of a message, written straight into the log file
// (standard output): the sound libraries report from threads of their own,
// where the console may not be used.
void ToLog(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt ? fmt : "", ap);
  va_end(ap);
  const char* why = err && alsaStrError ? alsaStrError(err) : nullptr;
  char message[1400];
  snprintf(message, sizeof message, "ALSA lib %s:%i:(%s) %s%s%s\n", file ? file : "?", line,
           function ? function : "?", text, why ? ": " : "", why ? why : "");
  std::lock_guard<std::mutex> hold(seenLock);
  if (!seen) seen = new std::set<std::string>;
  if (seen->insert(message).second) fputs(message, stdout);
}

}  // namespace

void S_RouteAlsaMessages() {
  static bool routed = false;
  if (routed) return;
  routed = true;
  // The library the sound libraries load themselves; kept loaded, so that
  // the handler stays in place while they load and unload it.
  void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!lib) return;
  using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(ErrorHandler);
  auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"));
  alsaStrError = reinterpret_cast<AlsaStrError>(dlsym(lib, "snd_strerror"));
  if (set) set(ToLog);
}
