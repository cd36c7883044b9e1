// Fuzz target: the event texts of binding lines. Whatever the text, reading
// it gives an event whose written text fits the event text buffer and reads
// back as the same event.
// fuzz-sources: -DKV_ENGINE=1 engine/core/input/b_event.cpp
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/input/b_event.h"
#include "kv/bindings.h"
#define KV_FUZZ_FATAL_ABORTS
#include "absent_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  char prefix;
  const char* name;
  B_SplitEventText(text.c_str(), &prefix, &name);
  InputEvent ev = B_ReadEvent(prefix, name);
  std::string written = B_EventText(ev);
  if (written.size() >= B_EVENT_TEXT_SIZE) abort();
  if (written.empty()) return 0;
  B_SplitEventText(written.c_str(), &prefix, &name);
  InputEvent again = B_ReadEvent(prefix, name);
  if (!B_EventsMatch(ev, again) && !(B_IsButtonEvent(ev) && !ev.data1)) abort();
  return 0;
}
