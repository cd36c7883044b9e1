// A small Hayes modem emulator for the tests of modem play: two lines, each
// a pseudo-terminal whose other end (Device) a program opens as its modem.
// In command mode a line echoes what it gets and answers AT commands: "AT"
// and settings with "OK"; "ATD<number>" rings the other line ("RING" every
// two seconds) unless the number is given another answer; "ATA" on a
// ringing line connects both ("CONNECT 57600"), after which the bytes of
// each line go to the other. A second of silence, "+++" and a second of
// silence return a line to command mode; "ATH" there hangs up, and the
// other line hears "NO CARRIER".
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ModemEmulator {
 public:
  enum Answer { kRingOther, kBusy, kNoCarrier, kNoAnswer, kSilent };

  ModemEmulator();
  ~ModemEmulator();
  bool ok() const { return ok_; }
  // The device a program opens as the modem of line 0 or 1.
  const std::string& Device(int line) const { return lines_[line].device; }
  // How a dial of the number is answered (numbers not given ring the other line).
  void OnDial(const std::string& number, Answer answer);
  // The commands a line was sent, in order ("ATDT5550100", "ATA", ...).
  std::vector<std::string> Commands(int line) const;
  // How many calls a line ended by hanging up ("ATH" during a call).
  int HangUps(int line) const;
  // The modems answer commands this late (a slow modem).
  void AnswerAfter(int ms);

 private:
  struct Line {
    int master = -1, keep = -1;
    std::string device, command;
    bool online = false;     // bytes pass to the other line
    bool inCall = false;     // connected (online or escaped to command mode)
    bool dialling = false;   // waits for the other line to answer
    bool ringing = false;    // the other line dials this one
    bool autoAnswer = false; // "ATS0=n" with n > 0
    long long lastIn = 0, nextRing = 0, dialGivesUp = 0, plusAt = 0;
    int plus = 0;            // '+' received after a silence
    std::vector<std::string> commands;
    int hangUps = 0;
  };

  void Run();
  void Input(int i, const char* data, size_t size);
  void Execute(int i, std::string command);
  void Connect(int caller);
  void EndCall(int i, bool tellOther);
  void Send(int i, const std::string& text);
  void Say(int i, const char* result);

  struct Later {
    long long at;
    int line;
    std::string text;
  };
  std::vector<Later> later_;
  int answerMs_ = 0;

  Line lines_[2];
  std::map<std::string, Answer> answers_;
  mutable std::mutex lock_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  bool ok_ = false;
};
