// TCP/IP play over ENet, and the server search by UDP.
//
// Every ENet packet starts with a kind byte: 0 a message, 1 the sender's
// introduction (node id, 32-bit little-endian, then its name ending in a
// zero). Reliable messages use channel 0, unreliable ones channel 1.
//
// The search shares the host's UDP socket: a query is "KVTQ" and version 1;
// a server answers from its game port with "KVTA", version 1 and its
// 320-byte server record.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <string.h>

#include <mutex>

#include "platform/transport/tp_internal.h"

namespace tp {
namespace {

enum { kKindData = 0, kKindIntro = 1 };
enum { kChannels = 2, kIntroWaitMs = 3000, kConnectWaitMs = 5000, kDisconnectWaitMs = 1000 };
constexpr int kServeGapUs = 10000;  // a server with clients services every 10 ms, and when its game reads
enum { kPeerTimeoutMinMs = 10000, kPeerTimeoutMaxMs = 20000 };
// A server that answered stays listed through two lost answers in a row, since the third query
// comes before 3500 ms are over. An answer is 5 + 320 = 325 bytes.
enum { kQueryEveryMs = 1000, kFoundKeepMs = 3500, kMaxFound = 64, kAnswerBytes = 5 + kRecordBytes };
const uint8_t kQuery[5] = {'K', 'V', 'T', 'Q', 1};

// A client's node goes from free to dialing to introducing to live; a server's starts at
// introducing. A live node that leaves by itself is gone until its leave event is delivered, and
// then free again.
struct Node {
  NodeState state = kFree;
  ENetPeer* peer = nullptr;
  uint32_t id = 0;
  char name[81] = {};
  // When the present wait began, in NowMs time; it is set again on connecting, so the introduction
  // gets its full 3 seconds.
  int64_t since = 0;
  bool leaving = false;  // we asked for the disconnect: no leave event
};

struct FoundServer {
  ENetAddress address;
  TpServerRecord record;
  int64_t heard;
};

class EnetDriver;
// ENet's intercept callback is given the host and no pointer of ours, so it finds the driver here.
EnetDriver* g_driver = nullptr;  // one driver per process

std::string AddressText(const ENetAddress& a) {
  char ip[64] = "?";
  enet_address_get_host_ip(&a, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(a.port);
}

class EnetDriver : public Driver {
 public:
  bool Init() {
    static std::once_flag once;
    static int ok = -1;
    // ENet is set up once per process and the result is remembered, so later startups neither
    // repeat it nor try again after a failure.
    std::call_once(once, [] { ok = enet_initialize(); });
    if (ok != 0) return false;
    g_driver = this;
    ResolveTarget();
    return MakeClientHost();
  }

  ~EnetDriver() override {
    if (host_) enet_host_destroy(host_);
    g_driver = nullptr;
  }

  // The new host is made before the old one is given up. If no port can be had, the client host,
  // its search and the servers found remain as they were.
  int Serve(std::unique_lock<std::mutex>&, const char* name) override {
    ENetAddress addr;
    addr.host = ENET_HOST_ANY;
    addr.port = Port();
    // Every address, unless the operator named one; when that one is no
    // address of this computer, every address too.
    ENetHost* h = nullptr;
    const std::string& bind = S().settings.serveAddress;
    if (!bind.empty()) {
      if (enet_address_set_host(&addr, bind.c_str()) == 0)
        h = enet_host_create(&addr, TP_MAX_NODES, kChannels, 0, 0);
      if (!h) Log("Transport: cannot serve on \"%s\"; trying every address.\n", bind.c_str());
      // Undoes the named address, so that the second try below binds to every address on the same
      // port.
      addr.host = ENET_HOST_ANY;
    }
    if (!h) h = enet_host_create(&addr, TP_MAX_NODES, kChannels, 0, 0);
    if (!h) {
      Log("Transport: cannot serve on port %d.\n", addr.port);
      return 1;
    }
    if (host_) enet_host_destroy(host_);
    host_ = h;
    Setup(h);
    ClearNodes();
    found_.clear();
    CopyText(serverName_, sizeof serverName_, name);
    serving_ = true;
    return 0;
  }

  int StopServing(std::unique_lock<std::mutex>& lk) override {
    if (!serving_) return 1;
    bool any = false;
    for (Node& n : nodes_) {
      if (n.peer && n.state != kFree) {
        // Makes Handle clear the node without a leave event when the disconnect is confirmed.
        n.leaving = true;
        // After what is still queued for it: a plain disconnect would drop
        // the server's last messages (its goodbye among them).
        enet_peer_disconnect_later(n.peer, 0);
        any = true;
      }
    }
    if (any) {
      enet_host_flush(host_);
      // Ends when the service thread has handled each disconnect, which clears the peer, or after
      // one second. Peers still left then go with the host that MakeClientHost destroys.
      WaitFor(lk, kDisconnectWaitMs, [&] {
        for (Node& n : nodes_)
          if (n.peer) return false;
        return true;
      });
    }
    serving_ = false;
    DropNodeEvents();
    ClearNodes();
    return MakeClientHost() ? 0 : 1;
  }

  int ConnectFound(std::unique_lock<std::mutex>& lk, int index) override {
    // Entries expire only in Found and new ones go to the end, so an index from the last
    // Tp_FoundServers still fits unless serving or a changed address has cleared the list.
    if (index < 0 || index >= (int)found_.size()) return 1;
    return Connect(lk, found_[index].address);
  }

  int ConnectAddress(std::unique_lock<std::mutex>& lk, uint32_t ip, uint16_t port) override {
    ENetAddress a;
    // Takes the address in host order, while ENet keeps it in network order: 0x7F000001 is
    // 127.0.0.1.
    a.host = htonl(ip);
    a.port = port;
    return Connect(lk, a);
  }

  int Disconnect(std::unique_lock<std::mutex>& lk) override {
    Node& n = nodes_[0];
    if (serving_ || n.state == kFree || !n.peer) return 1;
    n.leaving = true;
    enet_peer_disconnect(n.peer, 0);
    enet_host_flush(host_);
    // A server that does not confirm within a second is forgotten without further notice, which
    // frees the host's single peer for the next connection.
    if (!WaitFor(lk, kDisconnectWaitMs, [&] { return n.peer == nullptr; }) && n.peer)
      enet_peer_reset(n.peer);
    n = Node();
    DropNodeEvents();
    return 0;
  }

  int Send(int node, const uint8_t* data, int size, bool reliable) override {
    // One byte more than the message, for the kind. The fragment flag keeps a large unreliable
    // message unreliable; without it ENet would send its pieces reliably.
    ENetPacket* pk = enet_packet_create(nullptr, (size_t)size + 1,
                                        reliable ? ENET_PACKET_FLAG_RELIABLE
                                                 : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
    if (!pk) return 1;
    pk->data[0] = kKindData;
    memcpy(pk->data + 1, data, (size_t)size);
    int channel = reliable ? 0 : 1;
    int sent = 0;
    if (node == TP_NODE_ALL || (!serving_ && (node == TP_NODE_SERVER || node == 0))) {
      for (Node& n : nodes_) {
        // All receivers share one packet, which ENet counts references to and frees after the last
        // use. Nodes that are not live yet are passed over.
        if (n.state == kLive && enet_peer_send(n.peer, (enet_uint8)channel, pk) == 0) sent++;
        if (!serving_) break;
      }
    } else if (serving_ && node >= 0 && node < TP_MAX_NODES && nodes_[node].state == kLive) {
      if (enet_peer_send(nodes_[node].peer, (enet_uint8)channel, pk) == 0) sent++;
    }
    if (!sent) {
      // ENet has taken the packet over only if a send succeeded; otherwise it is still ours to
      // free.
      enet_packet_destroy(pk);
      return 1;
    }
    // Sends now rather than at the next service, which on a server may be 10 ms away.
    enet_host_flush(host_);
    return 0;
  }

  int Queued(int node, int* bytes) override {
    int count = 0;
    // Adds to the caller's byte count, which must start at zero. A 100-byte message is held as 101
    // bytes and counts as 100, without its kind byte.
    auto add = [&](Node& n) {
      if (n.state != kLive || !n.peer) return;
      ENetPacket* last = nullptr;
      for (ENetListIterator it = enet_list_begin(&n.peer->outgoingCommands);
           it != enet_list_end(&n.peer->outgoingCommands); it = enet_list_next(it)) {
        ENetOutgoingCommand* c = (ENetOutgoingCommand*)it;
        if (!c->packet || c->packet == last) continue;  // fragments share their packet
        last = c->packet;
        count++;
        *bytes += (int)c->packet->dataLength - 1;
      }
    };
    if (node == TP_NODE_ALL) {
      for (Node& n : nodes_) add(n);
    } else if (!serving_ && (node == TP_NODE_SERVER || node == 0)) {
      add(nodes_[0]);
    } else if (serving_ && node >= 0 && node < TP_MAX_NODES) {
      add(nodes_[node]);
    }
    return count;
  }

  int Found(TpServerRecord* buffer, int count) override {
    Expire();
    if (!buffer) {
      // With no server known the count is -1 during the first second of a search, meaning it is
      // too early to tell, and 0 after that.
      if (!found_.empty()) return (int)found_.size();
      return NowMs() - searchStart_ < kQueryEveryMs ? -1 : 0;
    }
    int n = 0;
    for (; n < count && n < (int)found_.size(); n++) buffer[n] = found_[n].record;
    return n;
  }

  void SettingChanged(int id) override {
    if (id == TP_IP_ADDRESS || id == TP_IP_PORT) {
      ResolveTarget();
      found_.clear();
      searchStart_ = NowMs();
      // Makes a query due at the next service instead of up to a second later.
      lastQuery_ = 0;
    }
  }

  void LeaveDelivered(int node) override {
    int i = node == TP_NODE_SERVER ? 0 : node;
    // Only a node that is gone is freed, so a late call cannot wipe one that is in use.
    if (i >= 0 && i < TP_MAX_NODES && nodes_[i].state == kGone) nodes_[i] = Node();
  }

  bool Serving() const override { return serving_; }

  TpServerRecord Record() override {
    // Counts nodes still introducing themselves and those whose leave is not delivered, since they
    // hold a place too. So the record says open exactly when a newcomer would find a free node.
    int live = 0;
    for (Node& n : nodes_)
      if (n.state != kFree) live++;
    return OwnRecord(serverName_, live, live < TP_MAX_NODES);
  }

  int Latency() override {
    int sum = 0, n = 0;
    for (Node& node : nodes_) {
      if (node.state == kLive && node.peer) {
        // Half the round trip stands for one way: round trips of 40 and 80 ms give 20 and 40, so
        // 30 on average.
        sum += (int)node.peer->roundTripTime / 2;
        n++;
      }
    }
    return n ? sum / n : 0;
  }
  int Bandwidth() override { return 0; }
  // IPv4 20, UDP 8, ENet header 4, send command 6, kind byte 1.
  int HeaderBytes() override { return 39; }

  void Service() override {
    if (!host_) return;
    ENetEvent ev;
    // One service reads every datagram waiting; the events it queued are
    // taken without asking the socket again for each.
    while (enet_host_service(host_, &ev, 0) > 0) {
      Handle(ev);
      while (host_ && enet_host_check_events(host_, &ev) > 0) Handle(ev);
    }
    int64_t now = NowMs();
    for (int i = 0; i < TP_MAX_NODES; i++) {
      Node& n = nodes_[i];
      if (n.state == kIntroducing && now - n.since > kIntroWaitMs) {
        // Logged before the node is cleared, since the address comes from its peer.
        Log("Transport: node %d (%s) sent no introduction and was dropped.\n", i,
            AddressText(n.peer->address).c_str());
        // This form of disconnect raises no event here, so the node has to be cleared by hand. It
        // was never announced, so no leave event is due.
        enet_peer_disconnect_now(n.peer, 0);
        n = Node();
      }
    }
    // Searching stops while a connection exists or is being made. The query goes out through the
    // host's own socket, so the answers come back to it and reach Raw.
    if (!serving_ && nodes_[0].state == kFree && now - lastQuery_ >= kQueryEveryMs) {
      lastQuery_ = now;
      if (targetValid_) {
        ENetBuffer b = {(void*)kQuery, sizeof kQuery};
        enet_socket_send(host_->socket, &target_, &b, 1);
      }
    }
    enet_host_flush(host_);
  }

  int WaitFd() override { return host_ ? (int)host_->socket : -1; }
  // A server hears from every client each tic, and its game takes the
  // messages once a tic (servicing the host as it asks): a wake-up for each
  // datagram, or every few of them, is work for nothing.
  int ServiceGapUs() override {
    // A gap of 0 makes the service thread wait on the descriptor, so a client is serviced as soon
    // as something arrives.
    if (!serving_) return 0;
    for (const Node& n : nodes_)
      if (n.state != kFree) return kServeGapUs;
    return 0;  // nobody to hear from: the descriptor wakes it for a newcomer
  }

  // ENet calls this for each datagram before reading it: 1 means it was handled here, 0 leaves it
  // to ENet.
  static int ENET_CALLBACK Intercept(ENetHost* host, ENetEvent*) {
    return g_driver ? g_driver->Raw(host) : 0;
  }

 private:
  uint16_t Port() const { return (uint16_t)(S().settings.port ? S().settings.port : TP_DEFAULT_PORT); }

  void Setup(ENetHost* h) {
    h->maximumPacketSize = 65536;  // larger ones are refused by us, with a message
    h->intercept = Intercept;
    // The system refuses to send to the broadcast address, which the search uses when no address
    // is set, unless the socket allows it.
    enet_socket_set_option(h->socket, ENET_SOCKOPT_BROADCAST, 1);
  }

  // Makes a host with one peer on a port the system picks, and starts the search anew. On failure
  // host_ is null, which Service and WaitFd check for.
  bool MakeClientHost() {
    if (host_) enet_host_destroy(host_);
    host_ = enet_host_create(nullptr, 1, kChannels, 0, 0);
    if (!host_) {
      Log("Transport: cannot open a UDP socket.\n");
      return false;
    }
    Setup(host_);
    searchStart_ = NowMs();
    lastQuery_ = 0;
    return true;
  }

  void ClearNodes() {
    for (Node& n : nodes_) n = Node();
  }

  void ResolveTarget() {
    const std::string& a = S().settings.address;
    target_.port = Port();
    targetValid_ = true;
    if (a.empty()) target_.host = ENET_HOST_BROADCAST;
    else if (enet_address_set_host(&target_, a.c_str()) != 0) {
      Log("Transport: unknown address \"%s\"; no search.\n", a.c_str());
      targetValid_ = false;
    }
    target_.port = Port();
  }

  void Expire() {
    int64_t now = NowMs();
    // After an erase the next entry has moved to index i, so i advances only when nothing was
    // removed.
    for (size_t i = 0; i < found_.size();) {
      if (now - found_[i].heard > kFoundKeepMs) found_.erase(found_.begin() + (long)i);
      else i++;
    }
  }

  int Connect(std::unique_lock<std::mutex>& lk, const ENetAddress& a) {
    Node& n = nodes_[0];
    // A node that is gone also refuses a new connection, until Tp_Receive has delivered its leave
    // event.
    if (n.state != kFree) return 1;
    ENetPeer* p = enet_host_connect(host_, &a, kChannels, 0);
    if (!p) return 1;
    n = Node();
    n.state = kDialing;
    n.peer = p;
    n.since = NowMs();
    enet_host_flush(host_);
    // Waits for the server's introduction, not just ENet's connection, so on success its id and
    // name are known. A refusal frees the node and ends the wait early.
    WaitFor(lk, kConnectWaitMs, [&] { return n.state == kLive || n.state == kFree; });
    if (n.state == kLive) return 0;
    Log("Transport: no answer from %s.\n", AddressText(a).c_str());
    if (n.peer) enet_peer_reset(n.peer);
    n = Node();
    return 1;
  }

  int NodeOf(ENetPeer* p) {
    for (int i = 0; i < TP_MAX_NODES; i++)
      if (nodes_[i].peer == p && nodes_[i].state != kFree) return i;
    return -1;
  }
  // On a client the sole peer sits in entry 0 but is known to the game by the server's node
  // number.
  int Number(int i) const { return serving_ ? i : TP_NODE_SERVER; }

  void SendIntro(ENetPeer* p) {
    const std::string& name = S().settings.playerName;
    size_t len = strnlen(name.c_str(), 80);
    // Kind, id, name and ending zero: "near end" makes 14 bytes. Being reliable on channel 0, it
    // arrives before any reliable message sent after it; unreliable ones on channel 1 may overtake
    // it.
    ENetPacket* pk = enet_packet_create(nullptr, 5 + len + 1, ENET_PACKET_FLAG_RELIABLE);
    if (!pk) return;
    pk->data[0] = kKindIntro;
    PutU32(pk->data + 1, S().ownNodeId);
    memcpy(pk->data + 5, name.c_str(), len);
    pk->data[5 + len] = 0;
    enet_peer_send(p, 0, pk);
  }

  void Handle(ENetEvent& ev) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        int i = -1;
        if (serving_) {
          // Takes the lowest free node. Nodes that are gone still hold their number, so this can
          // fail although ENet had a peer to spare.
          for (int k = 0; k < TP_MAX_NODES && i < 0; k++)
            if (nodes_[k].state == kFree) i = k;
          if (i < 0) {
            Log("Transport: %s refused: every node is taken.\n", AddressText(ev.peer->address).c_str());
            enet_peer_disconnect_now(ev.peer, 0);
            return;
          }
          nodes_[i] = Node();
          nodes_[i].peer = ev.peer;
        } else {
          i = NodeOf(ev.peer);
          // A connection that is not the one being dialed is closed at once.
          if (i < 0) {
            enet_peer_disconnect_now(ev.peer, 0);
            return;
          }
        }
        nodes_[i].state = kIntroducing;
        nodes_[i].since = NowMs();
        // A peer that answers nothing for a while is dropped; a process that
        // gets no processor time for a few seconds on a busy machine is not.
        enet_peer_timeout(ev.peer, 32, kPeerTimeoutMinMs, kPeerTimeoutMaxMs);
        SendIntro(ev.peer);
        return;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        int i = NodeOf(ev.peer);
        // Receive copies what it keeps, so the packet is freed here in each case, also when its
        // peer has no node.
        if (i >= 0) Receive(i, ev.packet);
        enet_packet_destroy(ev.packet);
        return;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        int i = NodeOf(ev.peer);
        if (i < 0) return;
        Node& n = nodes_[i];
        // Only a node whose arrival was announced gets a leave event. It then keeps its number as
        // gone, while in the other cases the node is free at once.
        if (n.state == kLive && !n.leaving) {
          Log("Transport: node %d (%s) left.\n", Number(i), n.name);
          PushLeave(Number(i), n.id, n.name);
          n.state = kGone;
          n.peer = nullptr;
        } else {
          n = Node();
        }
        return;
      }
      default: return;
    }
  }

  void Receive(int i, ENetPacket* pk) {
    Node& n = nodes_[i];
    const uint8_t* d = pk->data;
    size_t len = pk->dataLength;
    if (len < 1) return;
    if (len > 1 + (size_t)TP_MAX_MESSAGE) {
      Log("Transport: a message of %d bytes from node %d was dropped (at most %d).\n", (int)len - 1,
          Number(i), TP_MAX_MESSAGE);
      return;
    }
    if (d[0] == kKindData) {
      if (n.state != kLive) {
        Log("Transport: a message from node %d before its introduction was dropped.\n", Number(i));
        return;
      }
      // A packet with nothing after its kind byte is ignored, since a size of 0 tells the game
      // that no message is waiting.
      if (len > 1) PushData(Number(i), d + 1, len - 1);
      return;
    }
    if (d[0] == kKindIntro) {
      // A second introduction is ignored, so a node arrives once and keeps its id and name.
      if (n.state != kIntroducing) return;
      // The shortest valid one is 6 bytes: kind, id and the zero of an empty name. The zero must
      // lie within the first 81 bytes of the text, which limits the name to 80.
      if (len < 6 || !Terminated((const char*)d + 5, len - 5 < 81 ? len - 5 : 81) ||
          GetU32(d + 1) == 0) {
        Log("Transport: node %d sent a bad introduction and was dropped.\n", Number(i));
        enet_peer_disconnect_now(n.peer, 0);
        n = Node();
        return;
      }
      n.id = GetU32(d + 1);
      CopyText(n.name, sizeof n.name, (const char*)d + 5);
      // Messages are taken only from here on, so in the queue a node's arrival stands before its
      // first message.
      n.state = kLive;
      PushArrive(Number(i), n.id, n.name);
      return;
    }
    Log("Transport: a packet of unknown kind %d from node %d was dropped.\n", d[0], Number(i));
  }

  int Raw(ENetHost* h) {
    const uint8_t* d = h->receivedData;
    size_t len = h->receivedDataLength;
    if (len < 4) return 0;
    if (memcmp(d, "KVTQ", 4) == 0) {
      // A query is swallowed even when it is not answered, so that ENet does not try to read it as
      // its own protocol.
      if (serving_ && len == sizeof kQuery && d[4] == 1) {
        TpServerRecord rec = Record();
        uint8_t answer[kAnswerBytes] = {'K', 'V', 'T', 'A', 1};
        WriteRecord(answer + 5, rec);
        ENetBuffer b = {answer, sizeof answer};
        enet_socket_send(h->socket, &h->receivedAddress, &b, 1);
      }
      return 1;
    }
    if (memcmp(d, "KVTA", 4) == 0) {
      if (serving_) return 1;
      TpServerRecord rec;
      // The length is tested first, so the version and the record are read only from a datagram of
      // exactly 325 bytes.
      if (len != kAnswerBytes || d[4] != 1 || !ReadRecord(d + 5, &rec)) {
        Log("Transport: a bad server record from %s was dropped.\n",
            AddressText(h->receivedAddress).c_str());
        return 1;
      }
      for (FoundServer& f : found_) {
        // Host and port together identify a server, so two on one computer are listed apart, and a
        // repeated answer refreshes its entry in place.
        if (f.address.host == h->receivedAddress.host && f.address.port == h->receivedAddress.port) {
          f.record = rec;
          f.heard = NowMs();
          return 1;
        }
      }
      // With 64 servers listed, further ones are ignored until an entry expires.
      if (found_.size() < kMaxFound) found_.push_back({h->receivedAddress, rec, NowMs()});
      return 1;
    }
    return 0;
  }

  ENetHost* host_ = nullptr;
  bool serving_ = false;
  // As long as the record's name field: a longer name is cut to 63 bytes.
  char serverName_[64] = {};
  // Indexed by node number on a server; a client uses entry 0 alone.
  Node nodes_[TP_MAX_NODES];
  std::vector<FoundServer> found_;
  ENetAddress target_ = {};
  bool targetValid_ = false;
  int64_t searchStart_ = 0, lastQuery_ = 0;
};

}  // namespace

std::unique_ptr<Driver> MakeEnetDriver(int* error) {
  auto d = std::make_unique<EnetDriver>();
  if (!d->Init()) {
    *error = TP_START_FAILED;
    // Returning destroys the half-made driver, whose destructor also clears g_driver.
    return nullptr;
  }
  return d;
}

}  // namespace tp
