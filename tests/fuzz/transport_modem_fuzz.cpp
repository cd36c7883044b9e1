// Fuzz target: what a modem line brings to the transport's modem driver: the
// modem's answers in command mode (results, echoes, rings) and, once a call
// is up, the link's frames with the modem's "NO CARRIER" among them. Whatever
// comes, the driver keeps its buffers bounded, stays in one of its states,
// and queues only node events of its one peer.
// fuzz-sources: platform/transport/tp_core.cpp platform/transport/tp_serial_baud.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The modem driver itself, its parts opened to the harness. What the
// driver's file includes is included first, as it is.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "platform/transport/tp_internal.h"
#define private public
#define protected public
#include "platform/transport/tp_modem.cpp"
#undef protected
#undef private

// The rest of the layer that the state uses: no other driver, no master,
// no modems to list.
namespace tp {
std::unique_ptr<Driver> MakeEnetDriver(int*) { return nullptr; }
std::unique_ptr<Driver> MakeSerialDriver(int*) { return nullptr; }
std::vector<std::string> ProbeModems(const std::string&, const std::string&) { return {}; }
int MasterInt(int) { return 0; }
}  // namespace tp
void Tp_MasterLeave() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 20)) return 0;
  using namespace tp;
  // The first byte sets the side and the state of the call, the second the
  // peer's state; the rest is what the line brings, in pieces of up to 64 bytes.
  ModemDriver d;
  d.serving_ = data[0] & 1;
  d.call_ = static_cast<Call>((data[0] >> 1) % (kHangUpWait + 1));
  d.peer_ = (data[1] & 1) ? kLive : (data[1] & 2) ? kDialing : kFree;
  d.peerId_ = 7;
  S().settings.phone = "5550100";
  d.dial_ = "5550100";
  for (size_t at = 2; at < size;) {
    size_t n = std::min<size_t>(size - at, 1 + data[at] % 64);
    d.Received(data + at, n);
    d.LineService();
    at += n;
    if (d.text_.size() > kMaxLine || d.inFrame_.size() > kMaxContent || d.carrier_.size() > 16) abort();
    if (d.call_ < kNone || d.call_ > kHangUpWait) abort();
  }
  int node = d.serving_ ? 0 : TP_NODE_SERVER;
  for (const Event& ev : S().events) {
    if (ev.node != node || strnlen(ev.name, sizeof ev.name) >= sizeof ev.name) abort();
    if (ev.kind == Event::kData && (ev.data.empty() || ev.data.size() > TP_MAX_MESSAGE)) abort();
  }
  DropNodeEvents();
  FlushLogs();
  return 0;
}
