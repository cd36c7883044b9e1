// Shared state of the transport layer: settings, the event queue that the
// main thread drains, the drivers' common interface and the service thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/transport/transport.h"

namespace tp {

int64_t NowMs();

// Writes a message of the layer (only while verbose is set). From the service
// thread the message waits for the main thread's next Tp_Receive.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes a message the user must see (a call that failed), verbose or not.
// It waits for the main thread's next call into the layer, which writes it
// after letting the layer's lock go.
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the waiting messages; never called with the layer's lock held.
void FlushLogs();

// Copies text into a field of size bytes, cut and always terminated.
void CopyText(char* field, size_t size, const char* text);
// True when a field of size bytes holds a terminating zero.
bool Terminated(const char* field, size_t size);

// Little-endian helpers for the wire formats.
void PutU16(uint8_t* p, uint16_t v);
void PutU32(uint8_t* p, uint32_t v);
uint16_t GetU16(const uint8_t* p);
uint32_t GetU32(const uint8_t* p);
uint32_t Crc32(const uint8_t* data, size_t size);

// The server record on the wire: its fields in order, little-endian.
enum { kRecordBytes = 320 };
void WriteRecord(uint8_t out[kRecordBytes], const TpServerRecord& rec);
// False when a string of the record is not terminated inside its field.
bool ReadRecord(const uint8_t in[kRecordBytes], TpServerRecord* rec);

// The record of this computer's server, from the settings.
TpServerRecord OwnRecord(const char* serverName, int players, int open);

// One thing for the main thread: a node arrived or left, or a message.
struct Event {
  enum Kind { kArrive, kLeave, kData } kind;
  int node;
  uint32_t id;
  char name[81];
  std::vector<uint8_t> data;
};

// Node states kept by the drivers.
enum NodeState {
  kFree,        // no peer
  kDialing,     // the link is being set up
  kIntroducing, // linked, waiting for the other side's id and name
  kLive,        // arrived (the arrive event is queued or delivered)
  kGone,        // left; the slot is reused once the leave is delivered
};

class Driver {
 public:
  virtual ~Driver() = default;
  // The calls below run with the layer's lock held (lk); those that wait
  // release it while they wait.
  virtual int Serve(std::unique_lock<std::mutex>& lk, const char* name) = 0;
  virtual int StopServing(std::unique_lock<std::mutex>& lk) = 0;
  virtual int ConnectFound(std::unique_lock<std::mutex>& lk, int index) = 0;
  virtual int ConnectAddress(std::unique_lock<std::mutex>& lk, uint32_t ip, uint16_t port) = 0;
  virtual int Disconnect(std::unique_lock<std::mutex>& lk) = 0;
  virtual int Send(int node, const uint8_t* data, int size, bool reliable) = 0;
  virtual int Queued(int node, int* bytes) = 0;
  virtual int Found(TpServerRecord* buffer, int count) = 0;
  virtual void SettingChanged(int id) = 0;
  virtual void LeaveDelivered(int node) = 0;
  virtual bool Serving() const = 0;
  // This computer's server record while it serves.
  virtual TpServerRecord Record() = 0;
  virtual int Latency() = 0;
  virtual int Bandwidth() = 0;
  virtual int HeaderBytes() = 0;
  // Run with the lock held, by the service thread (and by Tp_Receive for a
  // driver with a gap): reads the line, queues events, sends what is due.
  // WaitFd is the descriptor the thread waits on.
  virtual void Service() = 0;
  virtual int WaitFd() = 0;
  // When not 0, the thread services every so many microseconds instead of
  // waking on the descriptor, and the main thread's Tp_Receive services too
  // when its queue is empty: what came in meanwhile is read in one service
  // instead of one wake-up each, and the game takes it as soon as it asks.
  virtual int ServiceGapUs() { return 0; }
  // The device of an open modem line, "" when none.
  virtual std::string ModemDevice() { return ""; }
};

std::unique_ptr<Driver> MakeEnetDriver(int* error);
std::unique_ptr<Driver> MakeSerialDriver(int* error);
std::unique_ptr<Driver> MakeModemDriver(int* error);

struct Settings {
  std::string address, serveAddress, phone, playerName = "Player", serverInfo, gameId, masterAddress;
  std::string modemDevices = TP_DEFAULT_MODEM_DEVICES;
  int port = 0, modem = 0, serialPort = 1, serialBaud = 57600, stopBits = 0, parity = 0,
      flow = 4, gameDataId = 0, masterPort = 0, modemTimeout = TP_DEFAULT_MODEM_TIMEOUT,
      hostPlayers = 0;
};

struct State {
  std::mutex lock;
  std::condition_variable serviced;  // signalled after every service pass
  Settings settings;
  uint32_t ownNodeId = 0;
  int protocol = 0;
  std::unique_ptr<Driver> driver;
  std::deque<Event> events;
  size_t eventBytes = 0;
};

State& S();

// The modem list: the devices named by the modem-devices setting (paths and
// patterns) that answer "AT" with "OK", at most TP_MAX_MODEMS. A device the
// modem driver holds open is listed without being asked. Runs without the
// layer's lock; takes it to read the settings.
std::vector<std::string> ProbeModems(const std::string& patterns, const std::string& inUse);
// The device of the modem driver's open line, "" when none (lock held).
std::string ModemInUse();
// The device of the chosen modem (setting 4) in the last list, "" when the
// list has no such entry (lock held).
std::string ChosenModem();

// Queueing of events, with the lock held.
void PushArrive(int node, uint32_t id, const char* name);
void PushLeave(int node, uint32_t id, const char* name);
void PushData(int node, const uint8_t* data, size_t size);
// Forgets the queued events of every node (own disconnect or server stop).
void DropNodeEvents();

// Waits (releasing the lock) until pred holds or ms pass; true when it holds.
template <typename Pred>
bool WaitFor(std::unique_lock<std::mutex>& lk, int ms, Pred pred) {
  return S().serviced.wait_for(lk, std::chrono::milliseconds(ms), pred);
}

// The master client's readable settings (32, 33; 0 for other ids). Runs
// on the main thread with the layer's lock held; takes no lock itself.
int MasterInt(int id);
// Connects to a server by address (host byte order), for master entries.
int ConnectAddress(uint32_t ip, uint16_t port);

}  // namespace tp
