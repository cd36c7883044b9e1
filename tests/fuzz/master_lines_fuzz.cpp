// Fuzz target: the master program's line protocol. Whatever three clients
// send, each line gets one answer of the protocol's kinds, a SERVER line has
// its ten fields without control characters, unfinished lines stay within
// their limit and a client whose answers pile up is closed.
// fuzz-sources: tools/master/master_lines.cpp
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/master/master_lines.h"

namespace {
void CheckAnswers(const std::string& out) {
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) abort();  // every answer is a whole line
    std::string line = out.substr(start, end - start);
    start = end + 1;
    int tabs = 0;
    for (char c : line) {
      if (c == '\t') tabs++;
      else if (static_cast<unsigned char>(c) < 32 || c == 127) abort();
    }
    if (line == "OK" || line.rfind("ERROR\t", 0) == 0 || line.rfind("END\t", 0) == 0) continue;
    if (line.rfind("SERVER\t", 0) != 0 || tabs != 9) abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::vector<MasterClient> clients(3);
  for (size_t i = 0; i < clients.size(); i++) clients[i].address = "10.0.0." + std::to_string(i + 1);
  // Pieces: a byte choosing the client and the piece's length, then the bytes.
  size_t at = 0;
  while (at < size) {
    uint8_t head = data[at++];
    MasterClient& c = clients[head % 3];
    size_t n = std::min<size_t>(size - at, (head >> 2) * 37 + 1);
    bool keep = Master_Receive(c, reinterpret_cast<const char*>(data + at), n, clients);
    at += n;
    if (c.in.size() > kMasterMaxLine) abort();
    CheckAnswers(c.out);
    if (!keep) {
      if (c.out.size() <= kMasterMaxOut) abort();
      c = MasterClient{};  // closed; another connection takes its place
    }
    c.out.clear();  // sent
  }
  return 0;
}
