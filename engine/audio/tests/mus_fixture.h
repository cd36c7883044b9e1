// Helpers of the music tests: MUS scores built byte by byte, the events a
// conversion made, the loudness of rendered sound and captured output.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/music/mus_local.h"

namespace mus_test {

using Bytes = std::vector<uint8_t>;

// A MUS score: the 16-byte header ("MUS", 0x1A, lengths, score start 16)
// and the event bytes.
inline Bytes Score(const Bytes& body) {
  Bytes s = {'M', 'U', 'S', 0x1A, static_cast<uint8_t>(body.size() & 0xFF), static_cast<uint8_t>(body.size() >> 8),
             16, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  s.insert(s.end(), body.begin(), body.end());
  return s;
}

struct Event {
  uint32_t delta, event;
  bool operator==(const Event& o) const { return delta == o.delta && event == o.event; }
};
inline std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << "{" << e.delta << ", 0x" << std::hex << e.event << std::dec << "}";
}

// Every event of the headers in use, in order.
inline std::vector<Event> Events(const MusConversion& conv) {
  std::vector<Event> out;
  for (int i = 0; i < MUS_MAX_HEADERS; i++) {
    if (!conv.used[i]) continue;
    const MidiStreamHeader& h = conv.headers[i];
    for (uint32_t p = 0; p + 12 <= h.bytesRecorded; p += 12) {
      MidiStreamEvent e;
      memcpy(&e, h.data + p, sizeof e);
      EXPECT_EQ(e.streamId, 0u);
      out.push_back({e.deltaTime, e.event});
    }
  }
  return out;
}

// Root mean square of interleaved samples from frame `from` to `to`.
inline double Rms(const std::vector<float>& s, size_t from, size_t to) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = from * 2; i < to * 2 && i < s.size(); i++, n++) sum += double(s[i]) * s[i];
  return n ? std::sqrt(sum / n) : 0;
}

inline std::string Captured(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

}  // namespace mus_test
