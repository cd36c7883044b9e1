// The master program's line protocol: what it reads from a connection and
// the lines it answers with. No sockets here: the caller moves the bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum { kMasterMaxClients = 64, kMasterMaxLine = 1024, kMasterMaxOut = 256 * 1024 };

struct MasterClient {
  int fd = -1;
  std::string address;
  std::string in, out;
  bool discarding = false;
  bool announced = false;
  std::string entry;  // the fields after the address of its SERVER line
};

// A whole number of at most 11 characters between lo and hi.
bool Master_Number(const std::string& s, long lo, long hi);
// Answers one line (without its line feed) of client c; all holds every
// connection, c among them, for LIST.
void Master_Line(MasterClient& c, const std::string& line, const std::vector<MasterClient>& all);
// Takes n received bytes of client c: whole lines are answered, over-long
// ones refused. False when the client is to be closed (its answers pile up).
bool Master_Receive(MasterClient& c, const char* data, size_t n, const std::vector<MasterClient>& all);
