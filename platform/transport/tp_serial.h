// Serial links over a terminal device (termios). The modem driver runs the
// same link over a line that a modem has connected.
//
// COM n is the device named by the environment variable KV_COMn, else
// /dev/ttyS(n-1). The line carries frames: 0x7E, the escaped content, 0x7E.
// Content: kind (1 byte), sequence number (16-bit), payload, CRC-32 of what
// precedes it (32-bit); all little-endian. Bytes 0x7E, 0x7D, 0x11 and 0x13
// travel as 0x7D and the byte xor 0x20, so XON/XOFF flow control stays
// possible. Reliable messages are numbered, acknowledged and sent again
// (go-back-N) until the other side has them.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "platform/transport/tp_internal.h"

namespace tp {

// Runs a two-party message link over one serial descriptor. Service reads raw bytes, Byte cuts
// them into frames, and Content checks each frame and moves the peer state: free, dialing, live,
// then gone until the leave is delivered. In the other direction Frame only queues encoded bytes
// in out_, and Write hands them to the device as far as it accepts them. Reliable messages wait in
// pending_ until acknowledged, with SendDue turning them into frames. The line hooks are virtual,
// so a derived driver can put its own stage between the device and the frames.
bool SetCustomBaud(int fd, int baud);  // tp_serial_baud.cpp

enum Kind { kInfo = 1, kHello = 2, kWelcome = 3, kDataU = 4, kDataR = 5, kAck = 6, kBye = 7, kAlive = 8 };
// The intervals depend on each other: kAliveMs must stay well below kLostMs, or a quiet but
// healthy link would be dropped, and kFoundKeepMs lets a server stay listed through a few missed
// announcements, sent every kInfoMs. kMaxUnsent must stay far below 32768, because
// acknowledgements are compared as signed 16-bit differences.
enum {
  kFlag = 0x7E, kEscape = 0x7D,
  kMaxContent = 1 + 2 + TP_MAX_MESSAGE + 4,
  kWindow = 32, kResendMs = 500, kAliveMs = 1000, kLostMs = 5000, kInfoMs = 1000,
  kHelloMs = 500, kConnectWaitMs = 5000, kFoundKeepMs = 3500, kMaxUnsent = 4096,
};

struct Pending {
  uint16_t seq;
  std::vector<uint8_t> payload;
  // Also set back to 0 to have the message sent again.
  int64_t sent;  // 0: not sent yet
};

class SerialDriver : public Driver {
 public:
  ~SerialDriver() override { Close(); }

  int Serve(std::unique_lock<std::mutex>&, const char* name) override {
    if (!Open()) return 1;
    CopyText(serverName_, sizeof serverName_, name);
    serving_ = true;
    ResetPeer();
    return 0;
  }

  int StopServing(std::unique_lock<std::mutex>& lk) override {
    if (!serving_) return 1;
    // Tells the peer at once; otherwise it would notice only after kLostMs of silence. Frame
    // merely queues the goodbye, so Drain has to follow.
    if (peer_ != kFree) Frame(kBye, 0, nullptr, 0);
    Drain(lk);
    serving_ = false;
    ResetPeer();
    DropNodeEvents();
    return 0;
  }

  int ConnectFound(std::unique_lock<std::mutex>& lk, int index) override {
    // The line has a single peer, so index 0 is the only entry, and it exists only while an
    // announcement is remembered.
    if (index != 0 || !haveInfo_ || peer_ != kFree) return 1;
    ResetPeer();
    peer_ = kDialing;
    // Forgets the time of an earlier attempt, so that its interval does not hold back this one's
    // first hello.
    lastHello_ = 0;
    // Service repeats the hello while the state is kDialing; the welcome reaches Content, where
    // Arrive sets kLive and ends this wait.
    WaitFor(lk, kConnectWaitMs, [&] { return peer_ == kLive; });
    if (peer_ == kLive) return 0;
    Log("Transport: no answer on %s.\n", LineName().c_str());
    ResetPeer();
    return 1;
  }

  int ConnectAddress(std::unique_lock<std::mutex>&, uint32_t, uint16_t) override { return 1; }

  int Disconnect(std::unique_lock<std::mutex>& lk) override {
    if (serving_ || peer_ == kFree) return 1;
    Frame(kBye, 0, nullptr, 0);
    Drain(lk);
    ResetPeer();
    DropNodeEvents();
    return 0;
  }

  int Send(int node, const uint8_t* data, int size, bool reliable) override {
    // A server knows its one client as node 0; a client accepts both TP_NODE_SERVER and 0 for the
    // server.
    bool toPeer = node == TP_NODE_ALL || (serving_ ? node == 0 : (node == TP_NODE_SERVER || node == 0));
    if (!toPeer || peer_ != kLive) return 1;
    if (!reliable) {
      Frame(kDataU, 0, data, (size_t)size);
    } else {
      if (pending_.size() >= kMaxUnsent) {
        Log("Transport: the serial send queue is full; a message was dropped.\n");
        return 1;
      }
      // The number is fixed here, in call order, and the payload is copied because it may have to
      // be sent several times. SendDue may leave the message waiting when the window is full.
      pending_.push_back({nextSeq_++, std::vector<uint8_t>(data, data + size), 0});
      SendDue();
    }
    Write();
    return 0;
  }

  // Adds to *bytes without clearing it. Frames in out_ count with their escapes and in full even
  // when partly written, control frames included. A reliable message already framed is skipped in
  // pending_, so it is not counted twice.
  int Queued(int node, int* bytes) override {
    int count = 0;
    for (auto& f : out_) {
      count++;
      *bytes += (int)f.size();
    }
    for (auto& p : pending_) {
      if (!p.sent) {
        count++;
        *bytes += (int)p.payload.size();
      }
    }
    return count;
  }

  int Found(TpServerRecord* buffer, int count) override {
    Open();
    if (haveInfo_ && NowMs() - infoHeard_ > kFoundKeepMs) haveInfo_ = false;
    // No server yet means "still searching" for the first two seconds after the line was opened,
    // time enough for an announcement sent once a second.
    if (!buffer) return haveInfo_ ? 1 : (NowMs() - openedAt_ < kInfoMs * 2 ? -1 : 0);
    if (!haveInfo_ || count < 1) return 0;
    buffer[0] = info_;
    return 1;
  }

  void SettingChanged(int id) override {
    // Closing an idle line makes the next Open use the new port, speed and framing. A line in use
    // keeps its old settings.
    if (id >= TP_SERIAL_PORT && id <= TP_SERIAL_FLOW && peer_ == kFree && !serving_) Close();
  }

  void LeaveDelivered(int) override {
    // The peer's place becomes free only now, so a new hello cannot take it before the old peer's
    // leave has been delivered.
    if (peer_ == kGone) peer_ = kFree;
  }

  bool Serving() const override { return serving_; }
  TpServerRecord Record() override { return OwnRecord(serverName_, peer_ == kFree ? 0 : 1, peer_ == kFree); }
  int Bandwidth() override { return S().settings.serialBaud; }
  int HeaderBytes() override { return 9; }  // two flags, kind, number, CRC
  int Latency() override {
    int baud = S().settings.serialBaud;
    // Time for the framing bytes alone, at ten bits a byte (start, eight data, stop), plus 1 ms.
    // At 9600 bps: 9 * 10 * 1000 / 9600 = 9, so 10 ms.
    return baud > 0 ? 1 + HeaderBytes() * 10 * 1000 / baud : 0;
  }

  void Service() override {
    if (fd_ < 0) return;
    uint8_t buf[4096];
    // The descriptor is non-blocking, so the loop ends when nothing is left to read. Reading comes
    // before the timeout check below, so that bytes already waiting can still refresh lastHeard_.
    for (;;) {
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      Received(buf, (size_t)n);
    }
    LineService();
    if (!LineUp()) return;
    int64_t now = NowMs();
    if (serving_ && peer_ == kFree && now - lastInfo_ >= kInfoMs) {
      lastInfo_ = now;
      uint8_t rec[kRecordBytes];
      WriteRecord(rec, Record());
      Frame(kInfo, 0, rec, sizeof rec);
    }
    if (peer_ == kDialing && now - lastHello_ >= kHelloMs) {
      lastHello_ = now;
      SendIntro(kHello);
    }
    if (peer_ == kLive) {
      if (now - lastHeard_ > kLostMs) {
        Log("Transport: nothing heard on %s for %d s; the link is lost.\n", LineName().c_str(), kLostMs / 1000);
        Lost();
      } else {
        SendDue();
        // Any frame sets lastSent_, so keep-alives go out only on a link that is otherwise quiet.
        if (now - lastSent_ >= kAliveMs) Frame(kAlive, 0, nullptr, 0);
      }
    }
    Write();
  }

  int WaitFd() override { return fd_; }

  virtual bool Open() {
    if (fd_ >= 0) return true;
    const Settings& st = S().settings;
    char env[32], path[256];
    snprintf(env, sizeof env, "KV_COM%d", st.serialPort);
    const char* named = getenv(env);
    if (named && *named) CopyText(path, sizeof path, named);
    else snprintf(path, sizeof path, "/dev/ttyS%d", st.serialPort - 1);
    // Without O_NONBLOCK the open could wait for a carrier and the read loop in Service would
    // block. O_NOCTTY keeps the device from becoming the process's controlling terminal.
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      Log("Transport: cannot open COM%d (%s): %s.\n", st.serialPort, path, strerror(errno));
      return false;
    }
    return SetUpLine(fd, path);
  }

 protected:
  // The name of the line in messages.
  virtual std::string LineName() const { return "COM" + std::to_string(S().settings.serialPort); }
  // Bytes read from the line.
  virtual void Received(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; i++) Byte(data[i]);
  }
  // Run on every service pass before the link's own work.
  virtual void LineService() {}
  // False while the line carries no link (the link's frames wait).
  virtual bool LineUp() const { return true; }

  // Puts an open device into raw mode with the serial settings; takes the
  // descriptor (closed on failure).
  bool SetUpLine(int fd, const char* path) {
    const Settings& st = S().settings;
    struct termios t;
    if (tcgetattr(fd, &t) != 0) {
      Log("Transport: %s (%s) is not a serial line.\n", LineName().c_str(), path);
      close(fd);
      return false;
    }
    cfmakeraw(&t);
    // CLOCAL ignores the modem control lines, so a missing carrier does not end the line; CREAD
    // enables the receiver.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    if (st.stopBits) t.c_cflag |= CSTOPB;  // one and a half stop bits are sent as two
    if (st.parity == 1) t.c_cflag |= PARENB | PARODD;
    if (st.parity == 2) t.c_cflag |= PARENB;
    // CMSPAR makes the parity bit constant, and together with PARODD that constant is 1, which is
    // mark parity.
    if (st.parity == 3) t.c_cflag |= PARENB | PARODD | CMSPAR;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (st.flow == 1) t.c_iflag |= IXON | IXOFF;
    if (st.flow == 2 || st.flow == 4) t.c_cflag |= CRTSCTS;  // no DTR/DSR handshake on this system
    speed_t sp = StandardSpeed(st.serialBaud);
    if (sp != B0) {
      cfsetispeed(&t, sp);
      cfsetospeed(&t, sp);
    }
    tcsetattr(fd, TCSANOW, &t);
    // Must come after tcsetattr: SetCustomBaud reads the line's current settings back and replaces
    // only the rate.
    if (sp == B0 && !SetCustomBaud(fd, st.serialBaud))
      Log("Transport: %s cannot run at %d bps.\n", LineName().c_str(), st.serialBaud);
    fd_ = fd;
    openedAt_ = NowMs();
    // A partial frame from an earlier opening must not be joined to the first bytes of this one.
    inFrame_.clear();
    escaped_ = false;
    return true;
  }

 protected:
  static speed_t StandardSpeed(int baud) {
    static const struct { int baud; speed_t sp; } kSpeeds[] = {
        {110, B110}, {300, B300}, {600, B600}, {1200, B1200}, {2400, B2400}, {4800, B4800},
        {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
        {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (auto& s : kSpeeds)
      if (s.baud == baud) return s.sp;
    // B0 stands for "not in the table" and sends SetUpLine to the custom rate.
    return B0;
  }

  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    haveInfo_ = false;
  }

  // Both sides start numbering at 0 on a new link, so the numbers and the unacknowledged messages
  // go together. lastHeard_ starts at now, giving the new peer the full kLostMs. Frames already in
  // out_ are kept.
  void ResetPeer() {
    peer_ = kFree;
    peerId_ = 0;
    peerName_[0] = 0;
    pending_.clear();
    nextSeq_ = 0;
    expected_ = 0;
    lastHeard_ = NowMs();
  }

  void Lost() {
    // The leave is queued before ResetPeer wipes the name and id. The id is then put back for as
    // long as the state is kGone.
    PushLeave(serving_ ? 0 : TP_NODE_SERVER, peerId_, peerName_);
    uint32_t id = peerId_;
    ResetPeer();
    peerId_ = id;
    peer_ = kGone;
  }

  // Lets the line take what is queued, at most a second.
  void Drain(std::unique_lock<std::mutex>& lk) {
    Write();
    WaitFor(lk, 1000, [&] { return out_.empty(); });
  }

  void SendIntro(int kind) {
    const std::string& name = S().settings.playerName;
    // Four bytes of node id, up to 80 of name and a terminating zero, the limits Content checks on
    // arrival.
    uint8_t p[4 + 81];
    PutU32(p, S().ownNodeId);
    size_t len = strnlen(name.c_str(), 80);
    memcpy(p + 4, name.c_str(), len);
    p[4 + len] = 0;
    Frame(kind, 0, p, 4 + len + 1);
  }

  void SendDue() {
    int64_t now = NowMs();
    // Only the oldest message is timed: the receiver takes messages strictly in order, so while
    // that one is missing, those after it are discarded and need sending again too.
    if (!pending_.empty() && pending_.front().sent && now - pending_.front().sent >= kResendMs) {
      for (auto& p : pending_) p.sent = 0;  // go back to the oldest unacknowledged
    }
    int inFlight = 0;
    for (auto& p : pending_) {
      // The window counts from the oldest unacknowledged message, sent or not, so no more than
      // kWindow numbers are outstanding at once.
      if (inFlight >= kWindow) break;
      inFlight++;
      if (p.sent) continue;
      Frame(kDataR, p.seq, p.payload.data(), p.payload.size());
      p.sent = now;
    }
  }

  void Frame(int kind, uint16_t seq, const uint8_t* payload, size_t size) {
    std::vector<uint8_t> content(3 + size + 4);
    content[0] = (uint8_t)kind;
    PutU16(&content[1], seq);
    if (size) memcpy(&content[3], payload, size);
    // The checksum covers kind, number and payload before escaping; Byte therefore removes the
    // escapes before Content checks it.
    PutU32(&content[3 + size], Crc32(content.data(), 3 + size));
    std::vector<uint8_t> f;
    f.reserve(content.size() + content.size() / 8 + 2);
    f.push_back(kFlag);
    for (uint8_t b : content) {
      // For example, a content byte 0x7E travels as 0x7D 0x5E, so a bare 0x7E on the line can only
      // be a flag.
      if (b == kFlag || b == kEscape || b == 0x11 || b == 0x13) {
        f.push_back(kEscape);
        f.push_back(b ^ 0x20);
      } else {
        f.push_back(b);
      }
    }
    f.push_back(kFlag);
    out_.push_back(std::move(f));
    lastSent_ = NowMs();
  }

  void Write() {
    while (fd_ >= 0 && !out_.empty()) {
      std::vector<uint8_t>& f = out_.front();
      ssize_t n = write(fd_, f.data() + outOffset_, f.size() - outOffset_);
      // The device takes no more for now. The front frame and outOffset_ stay, and the next call
      // goes on at that byte; starting the frame over would corrupt the stream.
      if (n <= 0) return;
      outOffset_ += (size_t)n;
      if (outOffset_ < f.size()) return;
      out_.pop_front();
      outOffset_ = 0;
    }
  }

  void Byte(uint8_t b) {
    if (b == kFlag) {
      // The closing flag of one frame and the opening flag of the next enclose nothing, hence the
      // test for empty. Since every flag restarts the collection, reception recovers at the next
      // flag after damage.
      if (!inFrame_.empty() && !overflow_) Content(inFrame_.data(), inFrame_.size());
      inFrame_.clear();
      escaped_ = overflow_ = false;
      return;
    }
    if (overflow_) return;
    if (b == kEscape) {
      escaped_ = true;
      return;
    }
    if (escaped_) {
      b ^= 0x20;
      escaped_ = false;
    }
    if (inFrame_.size() >= kMaxContent) {
      Log("Transport: a frame longer than %d bytes on %s was dropped.\n", (int)kMaxContent, LineName().c_str());
      // The rest of the frame is ignored up to the next flag, so an overlong frame is logged once
      // and the buffer stays bounded.
      overflow_ = true;
      return;
    }
    inFrame_.push_back(b);
  }

  void Content(const uint8_t* c, size_t len) {
    // Seven bytes is a frame without payload: kind, number and CRC. The length test comes first,
    // as len - 4 would otherwise wrap around.
    if (len < 7 || Crc32(c, len - 4) != GetU32(c + len - 4)) {
      Log("Transport: a damaged frame on %s was dropped.\n", LineName().c_str());
      return;
    }
    int kind = c[0];
    uint16_t seq = GetU16(c + 1);
    const uint8_t* p = c + 3;
    size_t n = len - 7;
    int node = serving_ ? 0 : TP_NODE_SERVER;
    // Any undamaged frame proves the peer is there, whatever its kind.
    lastHeard_ = NowMs();
    switch (kind) {
      case kInfo: {
        TpServerRecord rec;
        if (serving_ || n != kRecordBytes || !ReadRecord(p, &rec)) {
          if (!serving_) Log("Transport: a bad server record on %s was dropped.\n", LineName().c_str());
          return;
        }
        info_ = rec;
        haveInfo_ = true;
        infoHeard_ = NowMs();
        return;
      }
      case kHello:
      case kWelcome: {
        // The smallest introduction is a four-byte id and an empty name's zero. The name must end
        // within 81 bytes, since it is used as a C string below; an id of 0 is refused.
        if (n < 5 || !Terminated((const char*)p + 4, n - 4 < 81 ? n - 4 : 81) || !GetU32(p)) {
          Log("Transport: a bad introduction on %s was dropped.\n", LineName().c_str());
          return;
        }
        uint32_t id = GetU32(p);
        if (kind == kHello && serving_) {
          // Answering again without Arrive keeps the sequence numbers and avoids a second arrive
          // event.
          if (peer_ == kLive && id == peerId_) {
            SendIntro(kWelcome);  // our welcome was lost
            return;
          }
          if (peer_ != kFree) return;
          Arrive(id, (const char*)p + 4, node);
          SendIntro(kWelcome);
        } else if (kind == kWelcome && !serving_ && peer_ == kDialing) {
          Arrive(id, (const char*)p + 4, node);
        }
        return;
      }
      case kDataU:
        if (peer_ == kLive && n) PushData(node, p, n);
        return;
      case kDataR:
        if (peer_ != kLive) return;
        if (seq == expected_) {
          if (n) PushData(node, p, n);
          expected_++;
        }
        // The acknowledgement names the next number wanted and is also sent for duplicates and
        // gaps. If 5 is expected and 4 comes again, the reply is 5, which lets the sender drop 4
        // even when the first acknowledgement was lost.
        Frame(kAck, expected_, nullptr, 0);
        return;
      case kAck:
        while (!pending_.empty() && (int16_t)(seq - pending_.front().seq) > 0) pending_.pop_front();
        return;
      case kBye:
        if (peer_ == kLive) Lost();
        return;
      case kAlive: return;
      default:
        Log("Transport: a frame of unknown kind %d on %s was dropped.\n", kind, LineName().c_str());
    }
  }

  void Arrive(uint32_t id, const char* name, int node) {
    // Must come first: it clears the id and name set below and puts both number counters at 0.
    ResetPeer();
    peer_ = kLive;
    peerId_ = id;
    CopyText(peerName_, sizeof peerName_, name);
    PushArrive(node, id, peerName_);
  }

  int fd_ = -1;
  int64_t openedAt_ = 0;
  bool serving_ = false;
  char serverName_[64] = {};
  NodeState peer_ = kFree;
  uint32_t peerId_ = 0;
  char peerName_[81] = {};
  std::deque<Pending> pending_;
  uint16_t nextSeq_ = 0, expected_ = 0;
  std::deque<std::vector<uint8_t>> out_;
  // Bytes of the front frame of out_ already written; it must return to 0 whenever that frame is
  // removed.
  size_t outOffset_ = 0;
  std::vector<uint8_t> inFrame_;
  bool escaped_ = false, overflow_ = false;
  int64_t lastHeard_ = 0, lastSent_ = 0, lastInfo_ = 0, lastHello_ = 0, infoHeard_ = 0;
  TpServerRecord info_ = {};
  bool haveInfo_ = false;
};

}  // namespace tp
