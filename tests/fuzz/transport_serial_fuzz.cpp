// Fuzz target: the transport's received records on a serial link: the
// frames (flags, escapes, CRC), the server records, introductions, data and
// acknowledgements. Whatever the line brings, the driver stays inside its
// buffers and queues only whole messages of at most the largest size, from
// the one peer, with terminated names; the frames it answers with are whole.
// fuzz-sources: platform/transport/tp_core.cpp platform/transport/tp_serial_baud.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The serial driver itself, its parts opened to the harness, so that it can
// hand the driver the bytes that its line would bring. What the driver's
// file includes is included first, as it is.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "platform/transport/tp_internal.h"
#define private public
#define protected public
#include "platform/transport/tp_serial.cpp"
#undef protected
#undef private

// The rest of the layer that the state uses: no other driver, no master,
// no modems.
namespace tp {
std::unique_ptr<Driver> MakeEnetDriver(int*) { return nullptr; }
std::unique_ptr<Driver> MakeModemDriver(int*) { return nullptr; }
std::vector<std::string> ProbeModems(const std::string&, const std::string&) { return {}; }
int MasterInt(int) { return 0; }
}  // namespace tp
void Tp_MasterLeave() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  using namespace tp;
  // The first byte sets the driver's side and its peer's state.
  SerialDriver d;
  d.serving_ = data[0] & 1;
  d.peer_ = (data[0] & 2) ? kLive : (data[0] & 4) ? kDialing : kFree;
  d.peerId_ = 7;
  for (size_t i = 1; i < size; i++) d.Byte(data[i]);
  if (d.inFrame_.size() > kMaxContent) abort();
  for (const std::vector<uint8_t>& f : d.out_)
    if (f.size() < 9 || f.front() != kFlag || f.back() != kFlag) abort();
  if (d.haveInfo_ && (!Terminated(d.info_.name, sizeof d.info_.name) || !Terminated(d.info_.gameId, sizeof d.info_.gameId)))
    abort();
  int node = d.serving_ ? 0 : TP_NODE_SERVER;
  for (const Event& ev : S().events) {
    if (ev.node != node || strnlen(ev.name, sizeof ev.name) >= sizeof ev.name) abort();
    if (ev.kind == Event::kData && (ev.data.empty() || ev.data.size() > TP_MAX_MESSAGE)) abort();
  }
  DropNodeEvents();
  return 0;
}
