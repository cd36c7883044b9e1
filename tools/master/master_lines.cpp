/*
 * Splits received bytes into lines and answers each one as text. Master_Receive gathers a client's
 * bytes in its in buffer and passes each whole line to Master_Line, which appends the answer to
 * out for the caller to send. ANNOUNCE stores an entry in the client itself, and LIST reads the
 * entries of all clients, so an entry is listed only while its client is in that vector.
 */
#include "tools/master/master_lines.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

namespace {
std::string Cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }
}  // namespace

bool Master_Number(const std::string& s, long lo, long hi) {
  // 11 characters are just enough for "-2147483648".
  if (s.empty() || s.size() > 11) return false;
  char* end = nullptr;
  errno = 0;
  long v = strtol(s.c_str(), &end, 10);
  return !errno && !*end && v >= lo && v <= hi;
}

void Master_Line(MasterClient& c, const std::string& line, const std::vector<MasterClient>& all) {
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  // The tabs are already gone after the split, so only stray control characters are refused here.
  for (const std::string& s : f)
    for (char ch : s)
      if ((unsigned char)ch < 32 || ch == 127) {
        c.out += "ERROR\tcontrol character\n";
        return;
      }
  if (f[0] == "ANNOUNCE") {
    if (f.size() != 9 || !Master_Number(f[1], 1, 65535) || !Master_Number(f[2], 0, 1 << 20) ||
        !Master_Number(f[3], 0, 1 << 20) || !Master_Number(f[4], 0, 1) ||
        !Master_Number(f[5], INT32_MIN, UINT32_MAX)) {
      c.out += "ERROR\tbad announcement\n";
      return;
    }
    // A second ANNOUNCE replaces the first; the cuts bound the text that LIST repeats.
    c.entry = f[1] + "\t" + f[2] + "\t" + f[3] + "\t" + f[4] + "\t" + f[5] + "\t" + Cut(f[6], 63) + "\t" +
              Cut(f[7], 127) + "\t" + Cut(f[8], 103);
    c.announced = true;
    c.out += "OK\n";
    return;
  }
  if (f[0] == "LIST") {
    int n = 0;
    for (const MasterClient& o : all) {
      if (!o.announced) continue;
      c.out += "SERVER\t" + o.address + "\t" + o.entry + "\n";
      n++;
    }
    c.out += "END\t" + std::to_string(n) + "\n";
    return;
  }
  c.out += "ERROR\tunknown command\n";
}

bool Master_Receive(MasterClient& c, const char* data, size_t n, const std::vector<MasterClient>& all) {
  for (size_t i = 0; i < n; i++) {
    char ch = data[i];
    if (ch == '\n') {
      if (!c.discarding) {
        if (!c.in.empty() && c.in.back() == '\r') c.in.pop_back();
        Master_Line(c, c.in, all);
      }
      c.in.clear();
      c.discarding = false;
    } else if (!c.discarding) {
      // A line of 1024 bytes passes; byte 1025 gives one error, and the rest is dropped up to the
      // line feed.
      if (c.in.size() >= kMasterMaxLine) {
        c.in.clear();
        c.discarding = true;
        c.out += "ERROR\tline too long\n";
      } else {
        c.in.push_back(ch);
      }
    }
  }
  return c.out.size() <= kMasterMaxOut;
}
