// Messages per second and round-trip time of the transport layer over
// loopback: the layer is a client of an echo server made of plain ENet in a
// thread of this process.
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/transport/transport.h"

namespace {

// Measures message throughput and round-trip time by sending batches through the transport layer
// and waiting for their echoes. An ENet host on its own thread answers the layer's search, greets
// each new peer and returns its data. The benchmarks share one connection, made on first use, and
// one receive buffer, so every echo has to be drained before the next batch starts.
class EchoServer {
 public:
  EchoServer() {
    enet_initialize();
    ENetAddress a;
    enet_address_set_host_ip(&a, "127.0.0.1");
    // Port 0 lets the system pick a free port; the bound address read back below tells which.
    a.port = 0;
    host_ = enet_host_create(&a, 1, 2, 0, 0);
    host_->intercept = AnswerSearch;
    ENetAddress bound;
    enet_socket_get_address(host_->socket, &bound);
    port_ = bound.port;
    // Started last, because Run uses host_ at once.
    thread_ = std::thread([this] { Run(); });
  }
  ~EchoServer() {
    stop_ = true;
    // The thread must have left Run before the host it services is destroyed.
    thread_.join();
    enet_host_destroy(host_);
  }
  int Port() const { return port_; }

 private:
  // Answers the layer's server search ("KVTQ", version 1) with an empty record.
  static int ENET_CALLBACK AnswerSearch(ENetHost* host, ENetEvent*) {
    if (host->receivedDataLength != 5 || memcmp(host->receivedData, "KVTQ\1", 5) != 0) return 0;
    // The 320 bytes after the five-byte header are zero-initialized.
    unsigned char answer[5 + 320] = {'K', 'V', 'T', 'A', 1};
    ENetBuffer b = {answer, sizeof answer};
    enet_socket_send(host->socket, &host->receivedAddress, &b, 1);
    return 1;
  }

  void Run() {
    ENetEvent ev;
    while (!stop_) {
      // Waits at most 1 ms, so a set stop_ is noticed soon even without traffic.
      if (enet_host_service(host_, &ev, 1) <= 0) continue;
      if (ev.type == ENET_EVENT_TYPE_CONNECT) {
        unsigned char intro[] = {1, 1, 0, 0, 0, 'e', 'c', 'h', 'o', 0};
        enet_peer_send(ev.peer, 0, enet_packet_create(intro, sizeof intro, ENET_PACKET_FLAG_RELIABLE));
      } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        if (ev.packet->dataLength > 0 && ev.packet->data[0] == 0) {
          bool reliable = ev.packet->flags & ENET_PACKET_FLAG_RELIABLE;
          // The echo keeps the delivery kind: reliable on channel 0, unreliable on channel 1. The
          // data is copied, so the received packet can be destroyed below.
          enet_peer_send(ev.peer, reliable ? 0 : 1,
                         enet_packet_create(ev.packet->data, ev.packet->dataLength,
                                            reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
        }
        enet_packet_destroy(ev.packet);
      }
    }
  }
  ENetHost* host_ = nullptr;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

std::vector<unsigned char> g_buf(TP_MAX_MESSAGE);

// Connects the layer to the echo server once for all benchmarks.
bool Connected() {
  static EchoServer* server = nullptr;
  static bool ok = false;
  // A failed first attempt is remembered too and not repeated.
  if (server) return ok;
  server = new EchoServer;
  Tp_Startup(TP_PROTOCOL_TCPIP);
  Tp_SetText(TP_IP_ADDRESS, "127.0.0.1");
  Tp_SetInt(TP_IP_PORT, server->Port());
  // Polls up to 5000 times with 1 ms sleeps, so at least 5 s before giving up.
  for (int i = 0; i < 5000 && Tp_FoundServers(nullptr, 0) < 1; i++) {
    struct timespec ts = {0, 1000000};
    nanosleep(&ts, nullptr);
  }
  ok = Tp_ConnectFound(0) == 0;
  int from;
  // Empties the queue, since Drain would count leftovers as echoes.
  while (ok && Tp_Receive(&from, g_buf.data(), (int)g_buf.size()) > 0) {
  }
  return ok;
}

// Spins without a time limit until the wanted number of messages has arrived.
void Drain(int wanted) {
  int got = 0, from;
  while (got < wanted)
    if (Tp_Receive(&from, g_buf.data(), (int)g_buf.size()) > 0) got++;
}

void BM_ReliableMessages(benchmark::State& state) {
  if (!Connected()) {
    state.SkipWithError("no connection");
    return;
  }
  const int batch = 64;
  std::vector<unsigned char> m((size_t)state.range(0), 'm');
  for (auto _ : state) {
    for (int i = 0; i < batch; i++) Tp_Send(TP_NODE_SERVER, m.data(), (int)m.size(), 1, 0, 0, nullptr);
    Drain(batch);
  }
  state.SetItemsProcessed(state.iterations() * batch);
  // Counts one direction only: 64 messages of 1400 bytes are 89,600 bytes an iteration.
  state.SetBytesProcessed(state.iterations() * batch * (int64_t)m.size());
}
BENCHMARK(BM_ReliableMessages)->Arg(64)->Arg(1400)->Arg(TP_MAX_MESSAGE)->UseRealTime();

void BM_RoundTrip(benchmark::State& state) {
  if (!Connected()) {
    state.SkipWithError("no connection");
    return;
  }
  std::vector<unsigned char> m(32, 'p');
  for (auto _ : state) {
    Tp_Send(TP_NODE_SERVER, m.data(), (int)m.size(), (int)state.range(0), 0, 0, nullptr);
    Drain(1);
  }
}
// The argument is the reliable flag: 0 unreliable, 1 reliable.
BENCHMARK(BM_RoundTrip)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
