/*
 * Emulates two modems wired to each other, each behind a pseudo-terminal that a program opens as
 * its serial device. One thread does the work: Run polls both lines and hands what it reads to
 * Input, which passes it to the other line while online, and otherwise echoes it and gathers
 * commands for Execute. Connect and EndCall change both ends of a call. Run holds lock_ while it
 * handles a pass, so the functions it calls must not take the lock again; the calls made by tests
 * take it themselves.
 */
#include "modem_emulator.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace {

constexpr long long kGuardMs = 800;    // silence around "+++"
constexpr long long kRingMs = 2000;    // between two "RING"s
// How long a dial rings the other line before it gives up.
constexpr long long kNoAnswerMs = 30000;

long long Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

ModemEmulator::ModemEmulator() {
  ok_ = true;
  for (Line& l : lines_) {
    l.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (l.master < 0 || grantpt(l.master) != 0 || unlockpt(l.master) != 0 || !ptsname(l.master)) {
      ok_ = false;
      continue;
    }
    l.device = ptsname(l.master);
    // Lets Send give up after its time limit instead of blocking in write while the lock is held.
    fcntl(l.master, F_SETFL, O_NONBLOCK);
    // An end kept open (in raw mode) so that the line stays up between the
    // program's opens, as a modem's does.
    l.keep = open(l.device.c_str(), O_RDWR | O_NOCTTY);
    struct termios t;
    if (l.keep < 0 || tcgetattr(l.keep, &t) != 0) {
      ok_ = false;
      continue;
    }
    cfmakeraw(&t);
    tcsetattr(l.keep, TCSANOW, &t);
  }
  // The thread starts last, and only if both lines opened, so the setup above needs no lock.
  if (ok_) thread_ = std::thread([this] { Run(); });
}

ModemEmulator::~ModemEmulator() {
  stop_ = true;
  // The thread uses the descriptors, so it must end before they are closed.
  if (thread_.joinable()) thread_.join();
  for (Line& l : lines_) {
    if (l.keep >= 0) close(l.keep);
    if (l.master >= 0) close(l.master);
  }
}

// The number must be in the form Execute looks up: upper case, without spaces or the leading T or
// P. "ATDT 555 1234" is looked up as "5551234".
void ModemEmulator::OnDial(const std::string& number, Answer answer) {
  std::lock_guard<std::mutex> g(lock_);
  answers_[number] = answer;
}

std::vector<std::string> ModemEmulator::Commands(int line) const {
  std::lock_guard<std::mutex> g(lock_);
  return lines_[line].commands;
}

int ModemEmulator::HangUps(int line) const {
  std::lock_guard<std::mutex> g(lock_);
  return lines_[line].hangUps;
}

void ModemEmulator::AnswerAfter(int ms) {
  std::lock_guard<std::mutex> g(lock_);
  answerMs_ = ms;
}

// Only result texts are delayed by answerMs_; the echo and the data of a call go straight through
// Send.
void ModemEmulator::Say(int i, const char* result) {
  std::string text = std::string("\r\n") + result + "\r\n";
  if (answerMs_ > 0) later_.push_back({Now() + answerMs_, i, text});
  else Send(i, text);
}

// Retries partial writes for up to a second, then drops the rest, so a program that does not read
// cannot stall the thread for good.
void ModemEmulator::Send(int i, const std::string& text) {
  size_t off = 0;
  long long until = Now() + 1000;
  while (off < text.size() && Now() < until) {
    ssize_t n = write(lines_[i].master, text.data() + off, text.size() - off);
    if (n > 0) off += (size_t)n;
    else usleep(500);
  }
}

void ModemEmulator::Run() {
  char buf[4096];
  while (!stop_) {
    pollfd p[2] = {{lines_[0].master, POLLIN, 0}, {lines_[1].master, POLLIN, 0}};
    // Waits before taking the lock, so tests can get in between passes; the 5 ms limit keeps the
    // timers below running without input.
    poll(p, 2, 5);
    std::lock_guard<std::mutex> g(lock_);
    long long now = Now();
    for (size_t k = 0; k < later_.size();) {
      if (later_[k].at > now) {
        k++;
        continue;
      }
      Send(later_[k].line, later_[k].text);
      // The next entry moves into place k, so k stays as it is.
      later_.erase(later_.begin() + (long)k);
    }
    for (int i = 0; i < 2; i++) {
      if (p[i].revents & POLLIN) {
        ssize_t n = read(lines_[i].master, buf, sizeof buf);
        if (n > 0) Input(i, buf, (size_t)n);
      }
      Line& l = lines_[i];
      // "+++" followed by a second of silence: command mode, the call stays.
      if (l.online && l.plus == 3 && now - l.plusAt >= kGuardMs) {
        l.online = false;
        l.plus = 0;
        Say(i, "OK");
      }
      if (l.ringing && !l.inCall && now >= l.nextRing) {
        Say(i, "RING");
        l.nextRing = now + kRingMs;
        // With auto-answer on, the first RING is followed at once by the connection; the caller is
        // the other line.
        if (l.autoAnswer) Connect(1 - i);
      }
      if (l.dialling && now >= l.dialGivesUp) {
        l.dialling = false;
        // The other line rings only as long as this dial lasts, so both flags are cleared
        // together.
        lines_[1 - i].ringing = false;
        Say(i, "NO ANSWER");
      }
    }
  }
}

void ModemEmulator::Input(int i, const char* data, size_t size) {
  Line& l = lines_[i];
  long long now = Now();
  if (l.online) {
    for (size_t k = 0; k < size; k++) {
      // The first plus counts only after 800 ms without input; the next two may follow at once,
      // and any other byte starts the count again. With the last input at 4000 and "+++" read at
      // 5000, Run answers OK from 5800 on if nothing else arrives.
      if (data[k] == '+' && l.plus < 3 && (l.plus > 0 || now - l.lastIn >= kGuardMs)) {
        if (l.plus == 0) l.plusAt = now;
        l.plus++;
        l.plusAt = now;
      } else {
        l.plus = 0;
      }
    }
    l.lastIn = now;
    std::string bytes(data, size);
    // The plus signs are passed on to the other end as well.
    Send(1 - i, bytes);
    return;
  }
  l.lastIn = now;
  // Tested once per read, before the bytes are parsed: a line feed read together with the dial
  // command's carriage return leaves the new dial alone, but one that arrives in a later read ends
  // it.
  if (l.dialling) {  // any key ends a dial
    l.dialling = false;
    lines_[1 - i].ringing = false;
    Say(i, "NO CARRIER");
  }
  Send(i, std::string(data, size));  // the echo
  for (size_t k = 0; k < size; k++) {
    char c = data[k];
    if (c == '\r' || c == '\n') {
      std::string command;
      command.swap(l.command);
      // Either end-of-line character runs the command, so the second one of a CR LF pair finds it
      // empty and is skipped.
      if (!command.empty()) Execute(i, command);
    } else if (l.command.size() < 256) {
      l.command.push_back(c);
    }
  }
}

void ModemEmulator::Execute(int i, std::string command) {
  Line& l = lines_[i];
  std::string upper = command;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  upper.erase(std::remove(upper.begin(), upper.end(), ' '), upper.end());
  if (upper.compare(0, 2, "AT") != 0) {
    Say(i, "ERROR");
    return;
  }
  // Logged in normalized form: "at s0=1" is kept as "ATS0=1". Lines without AT are not logged.
  l.commands.push_back(upper);
  std::string rest = upper.substr(2);
  if (rest.empty() || rest[0] == 'Z' || rest[0] == 'E' || rest[0] == 'V' || rest[0] == 'Q' || rest[0] == 'M' ||
      rest[0] == 'L' || rest[0] == '&') {
    // Only the first letter is looked at, so a chain such as "ATE0V1" gets a single OK.
    Say(i, "OK");
    return;
  }
  if (rest.compare(0, 3, "S0=") == 0) {
    // "ATS0=1" turns auto-answer on and "ATS0=0" turns it off; the number of rings is not counted.
    l.autoAnswer = atoi(rest.c_str() + 3) > 0;
    Say(i, "OK");
    return;
  }
  switch (rest[0]) {
    case 'D': {
      if (l.inCall) {
        Say(i, "ERROR");
        return;
      }
      std::string number = rest.substr(1);
      if (!number.empty() && (number[0] == 'T' || number[0] == 'P')) number.erase(0, 1);
      auto it = answers_.find(number);
      // A number without a set answer rings the other line.
      Answer a = it == answers_.end() ? kRingOther : it->second;
      Line& other = lines_[1 - i];
      // A line that is in a call, dialling or already ringing cannot be rung.
      if (a == kRingOther && (other.inCall || other.dialling || other.ringing)) a = kBusy;
      switch (a) {
        case kBusy: Say(i, "BUSY"); return;
        case kNoCarrier: Say(i, "NO CARRIER"); return;
        case kNoAnswer: Say(i, "NO ANSWER"); return;
        case kSilent: return;  // the dial never ends by itself
        case kRingOther:
          l.dialling = true;
          l.dialGivesUp = Now() + kNoAnswerMs;
          other.ringing = true;
          other.nextRing = Now();
          return;
      }
      return;
    }
    case 'A':
      if (l.ringing && lines_[1 - i].dialling) Connect(1 - i);
      else Say(i, "NO CARRIER");
      return;
    case 'H':
      if (l.inCall) {
        // Counts only hang-ups that end a call; without one the command still gets OK.
        l.hangUps++;
        EndCall(i, true);
      }
      Say(i, "OK");
      return;
    case 'O':
      if (l.inCall) {
        // Goes back to the data of a call that "+++" had left in command mode.
        l.online = true;
        Say(i, "CONNECT 57600");
      } else {
        Say(i, "NO CARRIER");
      }
      return;
    default: Say(i, "OK"); return;
  }
}

void ModemEmulator::Connect(int caller) {
  for (int i : {caller, 1 - caller}) {
    Line& l = lines_[i];
    l.dialling = l.ringing = false;
    l.inCall = l.online = true;
    l.plus = 0;
    // Restarts the silence count, so a "+++" sent right after connecting is taken as data.
    l.lastIn = Now();
    Say(i, "CONNECT 57600");
  }
}

void ModemEmulator::EndCall(int i, bool tellOther) {
  Line& l = lines_[i];
  l.inCall = l.online = false;
  l.plus = 0;
  Line& other = lines_[1 - i];
  if (tellOther && other.inCall) {
    other.inCall = other.online = false;
    other.plus = 0;
    // The other end learns of the hang-up this way, before the line that hung up gets its OK.
    Say(1 - i, "NO CARRIER");
  }
}
