// The server with 16 clients: a dedicated server in this process and 16
// client processes (small scripted clients that speak the protocol: hello,
// handshake, ready, a tic command every tic, and an acknowledgement of every
// frame's sets, walked as a client reads them) on 127.0.0.1 for a minute
// (KV_BENCH_SECONDS to change it). The entries 1..15 take 15 of them; the
// 16th finds no free entry and stays without a player, as the protocol has
// it. The world: argument 0 the largest map of Vorn2.wad with an object on
// every thing's spot, argument 1 a grid of 48 x 48 rooms with 1,500 objects;
// a quarter of the objects wander and change state, every player's object
// walks, and a few sectors flicker. The figure is the server's processor
// time per tic (the whole process: reading the clients' packets, the tic's
// network work, building and writing the frames) and, of it, the frames'.
// Each run is a process of its own, as a server program is.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_maps.h"
#include "engine/core/base/m_args.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/main/bw_main.h"
#include "engine/core/modules/bw_values.h"
#include "engine/net/core/net_main.h"
#include "engine/net/core/net_send.h"
#include "engine/net/deltas/sv_delta.h"
#include "engine/net/deltas/tests/delta_walk_support.h"
#include "engine/net/frontend/n_frontend.h"
#include "engine/net/msgbuf/net_msg.h"
#include "engine/net/server/sv_frame.h"
#include "engine/net/server/sv_main.h"
#include "engine/world/links/p_links.h"
#include "engine/world/tests/world_map.h"
#include "kv/defs.h"
#include "kv/zone_tags.h"
#include "platform/transport/transport.h"

namespace {

using namespace bench_maps;

constexpr int CLIENTS = 16;
constexpr int BASE_PORT = 13377;  // and the next ones, one a run
int port = BASE_PORT;
constexpr int CMD_SIZE = 8;

double Now(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

int Seconds() {
  const char* env = getenv("KV_BENCH_SECONDS");
  return env && atoi(env) > 0 ? atoi(env) : 60;
}

struct Lcg {
  uint32_t s = 4242;
  int Next(int n) {
    s = s * 1664525u + 1013904223u;
    return static_cast<int>((s >> 8) % static_cast<uint32_t>(n));
  }
};

// ---- the scripted client

void SendTo(const std::vector<uint8_t>& m, bool reliable) {
  Tp_Send(TP_NODE_SERVER, m.data(), static_cast<int>(m.size()), reliable, 0, 0, nullptr);
}

[[noreturn]] void RunClient(int index, int seconds) {
  if (Tp_Startup(TP_PROTOCOL_TCPIP) != TP_START_OK) _exit(3);
  Tp_SetText(TP_IP_ADDRESS, "127.0.0.1");
  Tp_SetInt(TP_IP_PORT, port);
  Tp_SetText(TP_PLAYER_NAME, ("bot" + std::to_string(index)).c_str());
  const double start = Now(CLOCK_MONOTONIC);
  while (Tp_FoundServers(nullptr, 0) < 1) {
    if (Now(CLOCK_MONOTONIC) - start > 20) _exit(4);
    usleep(2000);
  }
  if (Tp_ConnectFound(0) != 0) _exit(5);
  std::vector<uint8_t> hello = {pcl_hello, static_cast<uint8_t>(index), 0, 0, 0x70};
  SendTo(hello, true);
  std::vector<uint8_t> buf(TP_MAX_MESSAGE);
  const double deadline = start + 40 + seconds;
  double nextTic = Now(CLOCK_MONOTONIC);
  uint8_t stamp = 0;
  bool ready = false;
  while (Now(CLOCK_MONOTONIC) < deadline) {
    int from = 0, n;
    while ((n = Tp_Receive(&from, buf.data(), static_cast<int>(buf.size()))) > 0) {
      if (buf[0] == psv_handshake) {
        SendTo({pcl_ack_shake}, true);
        SendTo({pcl_ready}, true);
        ready = true;
      } else if (buf[0] == psv_frame && n > 2) {
        uint8_t ids[DELTA_MAX_ACKS];
        int sets = WalkDeltaSets(buf.data() + 2, n - 2, ids, DELTA_MAX_ACKS);
        if (sets > 0) {
          std::vector<uint8_t> acks = {pcl_acks};
          acks.insert(acks.end(), ids, ids + (sets < DELTA_MAX_ACKS ? sets : DELTA_MAX_ACKS));
          SendTo(acks, false);
        }
      } else if (buf[0] == psv_server_close) {
        Tp_Disconnect();
        _exit(0);
      }
    }
    if (ready && Now(CLOCK_MONOTONIC) >= nextTic) {
      nextTic += 1.0 / 35;
      std::vector<uint8_t> cmd = {pcl_commands, 1, stamp++, 25, 0, 0, 0, 0, 0, 0};
      SendTo(cmd, false);
    }
    usleep(1000);
  }
  Tp_Disconnect();
  _exit(0);
}

// ---- the server's world

State benchStates[8];
std::unique_ptr<WorldMap> grid;

// The running level: a map object on every thing's spot of the largest map
// of Vorn2.wad, or the grid; the objects in `things`.
bool MakeWorld(int which, std::vector<MobjBase*>& things) {
  things.clear();
  if (which == 0) {
    if (!LoadIwads()) return false;
    int map = LargestMap("Vorn2.wad");
    char name[9] = {};
    if (map < 0) return false;
    memcpy(name, lumpinfo[map].name, 8);
    int gl = GLMarker(name, "Vorn2.gwa");
    if (gl < 0) return false;
    WorldResetForTest();
    MapData m;
    std::string error;
    if (!ReadMap(map, gl, m, error, [&] {
          P_InitLinkStructures();
          P_CacheRejectMatrix(map + 9);
        }))
      return false;
    LumpBytes spots = Lump(map + 1);
    for (size_t i = 0; i + MAPTHING_SIZE <= spots.size; i += MAPTHING_SIZE) {
      const uint8_t* p = spots.data + i;
      int x = static_cast<int16_t>(p[0] | (p[1] << 8)), y = static_cast<int16_t>(p[2] | (p[3] << 8));
      things.push_back(&SpawnTestMobj(x, y, 0, 20, 56, DDMF_SOLID)->base);
    }
  } else {
    if (!LoadIwads() && !Z_Zone()) Z_InitWithSize(96 << 20);
    Z_FreeTagRange(ZONE_LEVEL, 99);
    WorldResetForTest();
    grid = std::make_unique<WorldMap>(GridLayout{.columns = 48, .rows = 48});
    grid->Publish();
    for (int r = 0; r < 48; r++)
      for (int c = 0; c < 48; c++) {
        int32_t* box = grid->SectorRec(grid->Room(c, r))->blockBox;
        box[BOXTOP] = box[BOXBOTTOM] = r;
        box[BOXLEFT] = box[BOXRIGHT] = c;
      }
    Lcg rnd;
    for (int i = 0; i < 1500; i++)
      things.push_back(&SpawnTestMobj(16 + rnd.Next(48 * 128 - 32), 16 + rnd.Next(48 * 128 - 32), 0, 20, 56)->base);
  }
  for (int i = 0; i < 8; i++) benchStates[i] = State{0, 0, 0, 6, nullptr, (i + 1) % 8};
  states = benchStates;
  countStates.num = 8;
  for (MobjBase* mo : things) mo->state = &benchStates[0];
  return !things.empty();
}

void Relink(MobjBase* mo, fixed_t x, fixed_t y) {
  P_DetachMobj(mo);
  mo->x = x;
  mo->y = y;
  P_AttachMobj(mo, DDLINK_SECTOR | DDLINK_BLOCKMAP);
}

// One tic of a world that changes: wanderers and walking players move,
// states run, a few sectors flicker.
void WorldTic(std::vector<MobjBase*>& things, Lcg& rnd, int tic) {
  for (size_t i = 0; i < things.size(); i += 4) {
    MobjBase* mo = things[i];
    if (tic % 35 == static_cast<int>(i % 35)) {
      mo->momx = (rnd.Next(17) - 8) << 16;
      mo->momy = (rnd.Next(17) - 8) << 16;
      mo->angle = static_cast<angle_t>(rnd.Next(8)) << 29;
    }
    if (mo->momx || mo->momy) Relink(mo, mo->x + mo->momx, mo->y + mo->momy);
    if (--mo->tics <= 0) {
      mo->state = &states[mo->state->nextState];
      mo->tics = mo->state->tics;
    }
  }
  for (int p = 1; p < MAXPLAYERS; p++) {
    EnginePlayer* pl = BW_GetPlayerRecord(p);
    if (!pl->inGame || !pl->mo) continue;
    MobjBase* mo = pl->mo;
    if (tic % 70 == p) mo->angle += 0x20000000u * static_cast<uint32_t>(rnd.Next(8));
    const int dx = (mo->angle >> 29) & 1 ? 4 : -4, dy = (mo->angle >> 30) & 1 ? 4 : -4;
    Relink(mo, mo->x + dx * FRACUNIT, mo->y + dy * FRACUNIT);
  }
  for (int s = 0; s < bw_map.numSectors; s += 40) P_SectorAt(s)->lightLevel = static_cast<int16_t>(100 + (tic + s) % 60);
}

struct Result {
  bool ok;
  int lines, objects, admitted, clientsAtEnd, tics;
  double cpuPerTic, framesPerTic;
};

// One run: the world, the server and its clients, the measured minute.
Result RunServer(int which) {
  Result out{};
  std::vector<MobjBase*> things;
  bool world = false;
  Quietly([&] { world = MakeWorld(which, things); });
  if (!world) return out;
  const int seconds = Seconds();
  {
    // The clients first: a forked copy of a running transport would not start its own.
    std::vector<pid_t> pids;
    for (int i = 0; i < CLIENTS; i++) {
      pid_t pid = fork();
      if (pid == 0) RunClient(i, seconds);
      pids.push_back(pid);
    }
    Quietly([&] {
      ArgInit("Kelvarne");
      gx.ticcmdSize = CMD_SIZE;
      bw_values.dedicated = 1;
      BW_InitConsole();
      Net_AllocBuffers();
      Net_InitGame();
      Con_ExecuteLine(("server-ip-address 127.0.0.1; net-ip-port " + std::to_string(port)).c_str(), 1);
      Con_ExecuteLine("net init tcpip; net server start", 1);
    });
    Sv_ResetDeltaPools();
    Lcg rnd;
    bw_values.gameReady = 1;
    auto serveTic = [&](int tic, double* frameCpu) {
      Net_ExchangeTics();
      for (int p = 1; p < MAXPLAYERS; p++) {
        EnginePlayer* pl = BW_GetPlayerRecord(p);
        if (pl->inGame && !pl->mo) {
          MobjBase* spot = things[static_cast<size_t>(rnd.Next(static_cast<int>(things.size())))];
          MobjBase* mo = &SpawnTestMobj(spot->x >> 16, spot->y >> 16, 0, 16, 56, DDMF_SOLID)->base;
          mo->dplayer = pl;
          mo->state = &states[0];
          pl->mo = mo;
        }
      }
      WorldTic(things, rnd, tic);
      bw_values.gameTic++;
      Net_TicUpdate();
      Sv_TicUpdate();
      const double f0 = Now(CLOCK_THREAD_CPUTIME_ID);
      Sv_SendFrames();
      *frameCpu += Now(CLOCK_THREAD_CPUTIME_ID) - f0;
    };
    // Admission: until the 15 entries are taken and ready (or 30 s).
    double unused = 0;
    int tic = 0;
    double next = Now(CLOCK_MONOTONIC);
    auto readyCount = [] {
      int n = 0;
      for (int i = 1; i < MAXPLAYERS; i++) n += netClients[i].ready;
      return n;
    };
    while (readyCount() < MAXPLAYERS - 1 && Now(CLOCK_MONOTONIC) - next < 30) {
      Quietly([&] { serveTic(tic++, &unused); });
      usleep(1000000 / 35);
    }
    out.admitted = readyCount();
    // The measured minute, at 35 tics a second.
    const int tics = seconds * 35;
    double frameCpu = 0;
    const double cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    next = Now(CLOCK_MONOTONIC);
    Quietly([&] {
      for (int i = 0; i < tics; i++) {
        serveTic(tic++, &frameCpu);
        next += 1.0 / 35;
        const double wait = next - Now(CLOCK_MONOTONIC);
        if (wait > 0) usleep(static_cast<useconds_t>(wait * 1e6));
      }
    });
    const double cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    out.tics = tics;
    out.cpuPerTic = cpu / tics;
    out.framesPerTic = frameCpu / tics;
    for (int i = 1; i < MAXPLAYERS; i++) out.clientsAtEnd += netClients[i].ready;
    Quietly([&] {
      Con_ExecuteLine("net server close", 1);
      for (int i = 0; i < 35; i++) {
        Net_ExchangeTics();
        usleep(20000);
      }
    });
    for (pid_t pid : pids) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) != pid) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
      } else if (WIFEXITED(status) && WEXITSTATUS(status)) {
        fprintf(stderr, "client %d ended with %d\n", static_cast<int>(pid), WEXITSTATUS(status));
      }
    }
    Quietly([&] {
      N_ShutdownDriver();
      Net_Teardown();
      Con_Shutdown();
      ArgShutdown();
    });
  }
  out.ok = true;
  out.lines = bw_map.numLines;
  out.objects = static_cast<int>(things.size());
  return out;
}

// Each run in a process of its own, as a server program runs: the figures
// come back through a pipe.
void ServerWithClients(benchmark::State& state) {
  Result r{};
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) break;
    port++;
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      Result mine = RunServer(static_cast<int>(state.range(0)));
      if (write(fds[1], &mine, sizeof mine) != static_cast<ssize_t>(sizeof mine)) _exit(1);
      _exit(0);
    }
    close(fds[1]);
    if (read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) r.ok = false;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
  }
  if (!r.ok) {
    state.SkipWithError("game data not found (set KV_GAME_DATA), or the run failed");
    return;
  }
  state.SetLabel(std::to_string(r.lines) + " lines, " + std::to_string(r.objects) + " objects, " +
                 std::to_string(r.admitted) + " clients admitted of " + std::to_string(CLIENTS));
  state.counters["server_us_per_tic"] = r.cpuPerTic * 1e6;
  state.counters["frames_us_per_tic"] = r.framesPerTic * 1e6;
  state.counters["tics"] = r.tics;
  state.counters["clients_at_end"] = r.clientsAtEnd;
}

BENCHMARK(ServerWithClients)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
