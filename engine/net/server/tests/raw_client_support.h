// A client that speaks the engine's packets by hand, in a forked process,
// for the server's tests: it connects to a server on 127.0.0.1, sends and
// awaits messages by a script and hands every message it received back to
// the test through a pipe.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct RawStep {
  bool send;                  // send the message, else await a message of its type
  std::vector<uint8_t> message;  // type byte and body
  bool reliable = true;
  std::string untilFile;      // else: receive until this file exists (at most two minutes)
};
RawStep Send(int type, const std::vector<uint8_t>& body, bool reliable = true);
RawStep Await(int type);
// Keeps receiving (and handing on) until the test makes the file.
RawStep AwaitFile(const std::string& path);

// Little-endian bodies.
void PutLong(std::vector<uint8_t>& b, uint32_t v);
void PutShort(std::vector<uint8_t>& b, uint16_t v);
void PutText(std::vector<uint8_t>& b, const std::string& text);  // with its NUL

class RawClient {
 public:
  // Forks: the child connects (the server must be started by the parent
  // within 10 seconds), runs the script, listens lingerMs more, disconnects.
  RawClient(int port, const std::string& name, const std::vector<RawStep>& script, int lingerMs = 300);
  ~RawClient();
  // The child's exit code, -1 while it runs.
  int Poll();
  // Every message it received, type byte first (after it ended).
  std::vector<std::vector<uint8_t>> Received();
  // The received messages of one type.
  std::vector<std::vector<uint8_t>> OfType(int type);

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = -1;
  std::vector<std::vector<uint8_t>> received_;
  bool read_ = false;
};
