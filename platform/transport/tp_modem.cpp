// Modem play: a serial device that speaks the Hayes AT commands. The client
// dials the phone number ("ATDT" and the number) when it searches for a
// server or first connects; the server waits for "RING" and answers ("ATA").
// On "CONNECT" the call carries the serial link's frames. "BUSY",
// "NO CARRIER", "NO ANSWER", "NO DIALTONE", "ERROR" and a time-out end the
// attempt with a message; "NO CARRIER" during the call ends it. The layer
// hangs up (a second of silence, "+++", "ATH") when the link ends and at
// shut-down; closing the device drops DTR as well.
//
// The dialling and answering run on the service thread: no call into the
// layer waits for them, except the short check of the server's modem.
#include <termios.h>

#include "platform/transport/tp_serial.h"

namespace tp {

namespace {

enum {
  kCheckMs = 3000,      // a modem answers "AT" within this
  kGuardMs = 1100,      // silence before and after "+++"
  kEscapeMs = 1500,     // "+++" answered with "OK"
  kHangUpMs = 1000,     // "ATH" answered with "OK"
  kNoServerMs = 10000,  // a call that carries no server's record is ended
  kLeftMs = 3000,       // the side that left hangs up; the other waits this long
  kMaxLine = 256,
};

enum Call {
  kNone,         // no call; the device may be closed
  kCheck,        // the server's modem was sent "AT"
  kAwaitRing,    // the server waits for "RING"
  kAnswering,    // "ATA" sent
  kInit,         // the client's modem was sent "AT"
  kDialling,     // "ATDT..." sent
  kOnline,       // "CONNECT": the link's frames run
  kEscapeGuard,  // hanging up: silence before "+++"
  kEscapeWait,   // "+++" sent
  kHangUpWait,   // "ATH" sent
};

// The characters a dial string may hold; blanks, dashes, dots and brackets
// are left out. Anything else could be read by the modem as a command.
bool DialDigits(const std::string& number, std::string* out) {
  out->clear();
  for (char c : number) {
    if (c == ' ' || c == '-' || c == '.' || c == '(' || c == ')') continue;
    bool ok = (c >= '0' && c <= '9') || c == '*' || c == '#' || c == ',' || c == 'W' || c == 'w' ||
              c == 'P' || c == 'p' || c == 'T' || c == 't' || c == '!' || c == '@';
    if (!ok) return false;
    out->push_back(c);
  }
  return !out->empty();
}

class ModemDriver : public SerialDriver {
 public:
  int Serve(std::unique_lock<std::mutex>& lk, const char* name) override {
    if (!Open()) return 1;
    call_ = kCheck;
    deadline_ = NowMs() + kCheckMs;
    Command("AT\r");
    WaitFor(lk, kCheckMs, [&] { return call_ != kCheck; });
    if (call_ != kAwaitRing) {
      Report("Transport: the modem %s does not answer \"AT\".\n", device_.c_str());
      CloseLine();
      return 1;
    }
    CopyText(serverName_, sizeof serverName_, name);
    serving_ = true;
    ResetPeer();
    Report("Transport: the modem %s waits for a call.\n", device_.c_str());
    return 0;
  }

  int StopServing(std::unique_lock<std::mutex>& lk) override {
    if (!serving_) return 1;
    EndCall(lk);
    serving_ = false;
    ResetPeer();
    DropNodeEvents();
    CloseLine();
    return 0;
  }

  int ConnectFound(std::unique_lock<std::mutex>& lk, int index) override {
    if (index != 0) return 1;
    if (call_ == kNone) {
      if (!StartDial()) return 1;
      Report("Transport: dialling %s; connect again once the call is up.\n", S().settings.phone.c_str());
      return 1;
    }
    if (call_ != kOnline) return 1;
    return SerialDriver::ConnectFound(lk, index);
  }

  int Disconnect(std::unique_lock<std::mutex>& lk) override {
    if (serving_) return 1;
    bool hadPeer = peer_ != kFree;
    EndCall(lk);
    ResetPeer();
    DropNodeEvents();
    failed_ = false;
    return hadPeer ? 0 : 1;
  }

  int Found(TpServerRecord* buffer, int count) override {
    if (serving_) return 0;
    if (call_ == kNone && !failed_) StartDial();
    if (haveInfo_ && NowMs() - infoHeard_ > kFoundKeepMs) haveInfo_ = false;
    bool waiting = call_ == kInit || call_ == kDialling || (call_ == kOnline && !haveInfo_ && peer_ == kFree);
    if (!buffer) return haveInfo_ ? 1 : (waiting ? -1 : 0);
    if (!haveInfo_ || count < 1) return 0;
    buffer[0] = info_;
    return 1;
  }

  void SettingChanged(int id) override {
    if (id != TP_MODEM_PHONE && id != TP_MODEM_INDEX) return;
    failed_ = false;  // a new number or modem may be tried
    if (id == TP_MODEM_INDEX && call_ == kNone && !serving_) CloseLine();
  }

  int Bandwidth() override { return connectRate_ > 0 ? connectRate_ : S().settings.serialBaud; }

  std::string ModemDevice() override { return fd_ >= 0 ? device_ : ""; }

  bool Open() override {
    if (fd_ >= 0) return true;
    device_ = ChosenModem();
    if (device_.empty()) {
      Report("Transport: there is no modem %d (the modem list names the modems found).\n", S().settings.modem);
      return false;
    }
    int fd = open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      Report("Transport: cannot open the modem %s: %s.\n", device_.c_str(), strerror(errno));
      return false;
    }
    if (!SetUpLine(fd, device_.c_str())) return false;
    struct termios t;
    if (tcgetattr(fd_, &t) == 0) {
      t.c_cflag |= HUPCL;  // closing the line drops DTR, which hangs a modem up
      tcsetattr(fd_, TCSANOW, &t);
    }
    text_.clear();
    return true;
  }

 protected:
  std::string LineName() const override { return "the modem " + device_; }
  bool LineUp() const override { return call_ == kOnline; }

  void Received(const uint8_t* data, size_t size) override {
    for (size_t i = 0; i < size; i++) {
      uint8_t b = data[i];
      if (call_ == kOnline) {
        if (afterConnect_) {
          afterConnect_ = false;
          if (b == '\n') continue;  // the end of the "CONNECT" line
        }
        Byte(b);
        Carrier(b);
        continue;
      }
      if (b == '\r' || b == '\n') {
        if (!text_.empty()) Result(text_);
        text_.clear();
      } else if (text_.size() < kMaxLine) {
        text_.push_back((char)b);
      }
    }
  }

  void LineService() override {
    int64_t now = NowMs();
    switch (call_) {
      case kCheck:
        if (now > deadline_) call_ = kNone;
        break;
      case kAnswering:
        if (now > deadline_) {
          Report("Transport: the call was not connected within %d s; waiting for the next call.\n",
                 S().settings.modemTimeout);
          Command("\rATH\r");
          call_ = kAwaitRing;
        }
        break;
      case kInit:
        if (now > deadline_) Fail("the modem " + device_ + " does not answer \"AT\"", false);
        break;
      case kDialling:
        if (now > deadline_)
          Fail("no connection to " + S().settings.phone + " within " + std::to_string(S().settings.modemTimeout) +
                   " s; the call was given up",
               true);
        break;
      case kOnline:
        if (hadPeer_ && peer_ != kLive) {
          if (!leftAt_) leftAt_ = now;
          if (now - leftAt_ > kLeftMs) {
            Report("Transport: the other side left and did not hang up; hanging up.\n");
            StartHangUp();
          }
        } else if (!serving_ && peer_ == kFree && !haveInfo_ && now - connectedAt_ > kNoServerMs) {
          Report("Transport: no game server speaks on the call to %s; hanging up.\n", S().settings.phone.c_str());
          failed_ = true;
          StartHangUp();
        }
        if (peer_ == kLive) hadPeer_ = true;
        break;
      case kEscapeGuard:
        if (now - lastSent_ >= kGuardMs) {
          Command("+++");
          call_ = kEscapeWait;
          deadline_ = now + kEscapeMs;
        }
        break;
      case kEscapeWait:
        if (now > deadline_) SendHangUp();
        break;
      case kHangUpWait:
        if (now > deadline_) HungUp();
        break;
      default: break;
    }
  }

 private:
  void CloseLine() {
    Close();
    call_ = kNone;
    text_.clear();
  }

  // Starts a call to the phone number; false (with a message) when it cannot.
  bool StartDial() {
    std::string digits;
    const std::string& phone = S().settings.phone;
    if (phone.empty()) {
      Report("Transport: there is no phone number to dial (net-modem-phone).\n");
      failed_ = true;
      return false;
    }
    if (!DialDigits(phone, &digits)) {
      Report("Transport: the phone number \"%s\" holds characters a modem does not dial.\n", phone.c_str());
      failed_ = true;
      return false;
    }
    if (!Open()) {
      failed_ = true;
      return false;
    }
    dial_ = digits;
    failed_ = false;
    haveInfo_ = false;
    ResetPeer();
    Command("AT\r");
    call_ = kInit;
    deadline_ = NowMs() + kCheckMs;
    return true;
  }

  // A result line of the modem in command mode.
  void Result(const std::string& line) {
    Log("Transport: %s says \"%s\".\n", device_.c_str(), line.c_str());
    bool ok = line == "OK";
    bool connect = line.compare(0, 7, "CONNECT") == 0;
    switch (call_) {
      case kCheck:
        if (ok) call_ = kAwaitRing;
        break;
      case kAwaitRing:
        if (line == "RING") {
          Command("ATA\r");
          call_ = kAnswering;
          deadline_ = NowMs() + S().settings.modemTimeout * 1000;
        }
        break;
      case kAnswering:
        if (connect) Online(line);
        else if (line == "NO CARRIER" || line == "ERROR") {
          Report("Transport: the call was not connected (%s); waiting for the next call.\n", line.c_str());
          call_ = kAwaitRing;
        }
        break;
      case kInit:
        if (ok) {
          Command("ATDT" + dial_ + "\r");
          call_ = kDialling;
          deadline_ = NowMs() + S().settings.modemTimeout * 1000;
        } else if (line == "ERROR") {
          Fail("the modem " + device_ + " refused \"AT\" (ERROR)", false);
        }
        break;
      case kDialling:
        if (connect) Online(line);
        else if (line == "BUSY") Fail("the line of " + S().settings.phone + " is busy (BUSY)", false);
        else if (line == "NO CARRIER") Fail("no carrier on the call to " + S().settings.phone + " (NO CARRIER)", false);
        else if (line == "NO ANSWER") Fail("nobody answered at " + S().settings.phone + " (NO ANSWER)", false);
        else if (line == "NO DIALTONE" || line == "NO DIAL TONE")
          Fail("the modem " + device_ + " has no dial tone (" + line + ")", false);
        else if (line == "ERROR") Fail("the modem " + device_ + " refused the dial command (ERROR)", false);
        break;
      case kEscapeWait:
        if (ok) SendHangUp();
        break;
      case kHangUpWait:
        if (ok) HungUp();
        break;
      default: break;
    }
  }

  void Online(const std::string& line) {
    Report("Transport: the call is up (%s).\n", line.c_str());
    connectRate_ = atoi(line.c_str() + 7);
    call_ = kOnline;
    afterConnect_ = true;
    leftAt_ = 0;
    connectedAt_ = NowMs();
    hadPeer_ = false;
    carrier_.clear();
    inFrame_.clear();
    escaped_ = overflow_ = false;
    ResetPeer();
  }

  // Watches the bytes of the call for the modem's "NO CARRIER".
  void Carrier(uint8_t b) {
    carrier_.push_back((char)b);
    if (carrier_.size() > 16) carrier_.erase(0, carrier_.size() - 16);
    size_t n = carrier_.size();
    if (n < 11 || (carrier_[n - 1] != '\r' && carrier_[n - 1] != '\n') ||
        carrier_.compare(n - 11, 10, "NO CARRIER") != 0)
      return;
    Report("Transport: the call ended (NO CARRIER).\n");
    if (peer_ == kLive) Lost();
    carrier_.clear();
    HungUp();
  }

  void Fail(const std::string& why, bool abort) {
    Report("Transport: %s.\n", why.c_str());
    if (abort) Command("\rATH\r");
    call_ = kNone;
    failed_ = true;
  }

  void StartHangUp() {
    if (call_ == kOnline) {
      Write();
      call_ = kEscapeGuard;
      lastSent_ = NowMs();
    } else if (call_ == kDialling || call_ == kAnswering || call_ == kInit) {
      Command("\r");
      SendHangUp();
    } else if (call_ != kEscapeGuard && call_ != kEscapeWait && call_ != kHangUpWait) {
      if (serving_ && call_ == kNone) call_ = kAwaitRing;
    }
  }

  void SendHangUp() {
    Command("ATH\r");
    call_ = kHangUpWait;
    deadline_ = NowMs() + kHangUpMs;
  }

  void HungUp() {
    connectRate_ = 0;
    hadPeer_ = false;
    haveInfo_ = false;
    call_ = serving_ ? kAwaitRing : kNone;
  }

  // Ends the call (the other side is told first) and waits for the hang-up.
  void EndCall(std::unique_lock<std::mutex>& lk) {
    if (fd_ < 0) return;
    if (call_ == kOnline && peer_ != kFree) {
      Frame(kBye, 0, nullptr, 0);
      Drain(lk);
    }
    bool serving = serving_;
    serving_ = false;  // the hang-up ends with no call, not with the next wait
    StartHangUp();
    WaitFor(lk, kGuardMs + kEscapeMs + kHangUpMs + 500, [&] { return call_ == kNone || call_ == kAwaitRing; });
    serving_ = serving;
    call_ = kNone;
  }

  void Command(const std::string& text) {
    if (fd_ < 0) return;
    size_t off = 0;
    int64_t until = NowMs() + 500;
    while (off < text.size() && NowMs() < until) {
      ssize_t n = write(fd_, text.data() + off, text.size() - off);
      if (n > 0) off += (size_t)n;
      else if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    }
    lastSent_ = NowMs();
  }

  std::string device_, dial_, text_, carrier_;
  Call call_ = kNone;
  int64_t deadline_ = 0, connectedAt_ = 0, leftAt_ = 0;
  int connectRate_ = 0;
  bool failed_ = false, hadPeer_ = false, afterConnect_ = false;
};

}  // namespace

std::unique_ptr<Driver> MakeModemDriver(int*) { return std::make_unique<ModemDriver>(); }

}  // namespace tp
