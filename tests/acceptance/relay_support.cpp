#include "relay_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {
int UdpSocket(int port) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

int PortOf(int s) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

// One direction's datagram held back until the next one has gone.
struct Held {
  std::string data;
  int64_t since = 0;
  bool full = false;
};

// A client as the relay knows it: its address and its socket to the server.
struct Peer {
  sockaddr_in client;
  int upstream;
  Held toServer, toClient;
};
}  // namespace

LossyRelay::LossyRelay(int serverPort, double dropShare, double reorderShare, uint32_t seed)
    : serverPort_(serverPort), drop_(dropShare), reorder_(reorderShare), seed_(seed) {
  listen_ = UdpSocket(0);
  if (listen_ < 0) return;
  port_ = PortOf(listen_);
  thread_ = std::thread([this] { Run(); });
}

LossyRelay::~LossyRelay() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_ >= 0) close(listen_);
}

void LossyRelay::Run() {
  std::mt19937 random(seed_);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  std::vector<Peer> peers;
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  server.sin_port = htons(static_cast<uint16_t>(serverPort_));
  auto now = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  // Sends, drops or holds one datagram; a held one goes after the next.
  auto pass = [&](int sock, const sockaddr_in& to, Held& held, const char* data, size_t size) {
    passed_++;
    if (share(random) < drop_) {
      dropped_++;
      return;
    }
    if (!held.full && share(random) < reorder_) {
      held.data.assign(data, size);
      held.since = now();
      held.full = true;
      return;
    }
    sendto(sock, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (held.full) {
      sendto(sock, held.data.data(), held.data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      held.full = false;
      reordered_++;
    }
  };
  char buf[65536];
  while (!stop_) {
    std::vector<pollfd> fds = {{listen_, POLLIN, 0}};
    for (Peer& p : peers) fds.push_back({p.upstream, POLLIN, 0});
    poll(fds.data(), fds.size(), 10);
    if (fds[0].revents & POLLIN) {
      sockaddr_in from{};
      socklen_t n = sizeof from;
      ssize_t got = recvfrom(listen_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n);
      if (got > 0) {
        Peer* peer = nullptr;
        for (Peer& p : peers)
          if (p.client.sin_port == from.sin_port && p.client.sin_addr.s_addr == from.sin_addr.s_addr) peer = &p;
        if (!peer) {
          int up = UdpSocket(0);
          if (up >= 0) {
            peers.push_back({from, up, {}, {}});
            peer = &peers.back();
          }
        }
        if (peer) pass(peer->upstream, server, peer->toServer, buf, static_cast<size_t>(got));
      }
    }
    for (size_t i = 0; i + 1 < fds.size(); i++) {  // a peer new in this round waits for the next
      Peer& p = peers[i];
      if (!(fds[i + 1].revents & POLLIN)) continue;
      ssize_t got = recv(p.upstream, buf, sizeof buf, 0);
      if (got > 0) pass(listen_, p.client, p.toClient, buf, static_cast<size_t>(got));
    }
    // A held datagram with nothing after it goes out late, not never.
    for (Peer& p : peers) {
      if (p.toServer.full && now() - p.toServer.since > 40) {
        sendto(p.upstream, p.toServer.data.data(), p.toServer.data.size(), 0, reinterpret_cast<sockaddr*>(&server),
               sizeof server);
        p.toServer.full = false;
      }
      if (p.toClient.full && now() - p.toClient.since > 40) {
        sendto(listen_, p.toClient.data.data(), p.toClient.data.size(), 0, reinterpret_cast<sockaddr*>(&p.client),
               sizeof p.client);
        p.toClient.full = false;
      }
    }
  }
  for (Peer& p : peers) close(p.upstream);
}
