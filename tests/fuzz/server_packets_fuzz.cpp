// Fuzz target: what a client can make the server read, and what it makes of
// it in a client's delta pool. The input is a script of steps: deltas as a
// frame's build would add them, messages from the client read through the
// packet reader the server uses (its acknowledgements applied to the pool),
// frames written, and tics passing. After every step the pool's lists and
// chains hold together and every frame written stays inside the message
// buffer and parses to its end with the layout of the delta sets.
// fuzz-sources: engine/net/msgbuf/net_msg.cpp engine/net/msgbuf/net_packets.cpp engine/net/deltas/sv_pool.cpp engine/net/deltas/sv_write.cpp engine/net/deltas/sv_delta_vars.cpp engine/net/deltas/tests/delta_walk_support.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/defs/def_main.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/net/deltas/sv_delta_vars.h"
#include "engine/net/deltas/sv_pool.h"
#include "engine/net/msgbuf/net_msg.h"
#include "engine/net/msgbuf/net_packets.h"
#include "engine/net/deltas/tests/delta_walk_support.h"
#define KV_FUZZ_QUIET_CONSOLE
#include "absent_engine.h"

// What the pool and the writer read of the engine.
GameApiTable gx;
BwMapData bw_map;
BwValues bw_values;
State* states = nullptr;
DefCount countStates;
LumpInfo* lumpinfo = nullptr;
int numlumps = 0;
namespace {
EnginePlayer players[MAXPLAYERS];
State fuzzStates[8];
LumpInfo fuzzLumps[40];
}  // namespace
extern "C" EnginePlayer* BW_GetPlayerRecord(int i) { return &players[i & 15]; }
// The frames' look over the sides and sectors, which the pool's reset
// starts again: no world here, nothing to look over.
void Sv_WatchReset() {}

namespace {
constexpr int PLAYER = 1;

struct Input {
  const uint8_t* p;
  size_t left;
  int Byte() {
    if (!left) return -1;
    left--;
    return *p++;
  }
  int Short() {
    int lo = Byte(), hi = Byte();
    return lo < 0 || hi < 0 ? -1 : lo | hi << 8;
  }
};

void CheckPool() {
  DeltaPool& pool = deltaPools[PLAYER];
  int n = 0;
  const Delta* prev = nullptr;
  for (const Delta* d = pool.head; d; d = d->next) {
    if (d->prev != prev || !d->flags || d->kind < 0 || d->kind >= DT_KIND_COUNT) abort();
    const DeltaChain* chain = Sv_PendingChain(pool, d->kind, Sv_DeltaKey(d));
    if (!chain) abort();
    const Delta* first = d;
    while (first->samePrev) first = first->samePrev;
    const Delta* last = d;
    while (last->sameNext) last = last->sameNext;
    if (first != chain->first || last != chain->last) abort();
    prev = d;
    n++;
  }
  if (prev != pool.tail || n != pool.count) abort();
  // The slots find the register's entries, and only them.
  for (auto& [id, entry] : pool.mobjs)
    if (Sv_FindRegistered(pool, id) != &entry) abort();
  size_t known = 0;
  for (int id = 0; id < 65536; id++) known += Sv_FindRegistered(pool, static_cast<uint16_t>(id)) != nullptr;
  if (known != pool.mobjs.size()) abort();
  for (int id = 0; id < 256; id++) {
    int inSet = 0;
    const Delta* first = nullptr;
    for (const Delta* d = pool.head; d; d = d->next)
      if (d->setId == id) {
        if (!first) first = d;
        inSet++;
      }
    if (inSet != pool.setCount[id] || first != pool.setFirst[id]) abort();
    for (const Delta* d = first; inSet; d = d->next, inSet--)
      if (!d || d->setId != id) abort();  // a set's deltas stand together
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = false;
  if (!once) {
    once = true;
    for (int i = 0; i < 8; i++) fuzzStates[i] = State{0, 0, 0, 3, nullptr, (i + 1) % 8};
    for (int i = 0; i < 40; i++) memcpy(fuzzLumps[i].name, "FLATNAME", 8);
  }
  states = fuzzStates;
  countStates.num = 8;
  lumpinfo = fuzzLumps;
  numlumps = 40;
  bw_values.gameTic = 0;
  deltaResendTics = 70;
  players[PLAYER].inGame = 1;
  Sv_ResetDeltaPools();

  Input in{data, size};
  while (in.left) {
    int op = in.Byte();
    switch (op & 3) {
      case 0: {  // a frame's build adds deltas
        DeltaPool& pool = deltaPools[PLAYER];
        Sv_BeginDeltaSet(pool);
        int n = in.Byte();
        for (int i = 0; i < (n & 31) && in.left; i++) {
          int kind = in.Byte() % DT_KIND_COUNT, key = in.Short(), flags = in.Short();
          if (key < 0 || flags <= 0) break;
          Delta* d = Sv_NewDelta(kind);
          switch (kind) {
            case DT_MOBJ: d->mobj.thinker.id = static_cast<uint16_t>(key), d->mobj.state = &states[key & 7]; break;
            case DT_PLAYER: d->player.player = key & 15, d->player.psprites[0].state = &states[key & 7]; break;
            case DT_SECTOR: d->sector.index = key; break;
            case DT_SIDE: d->side.index = key; break;
            case DT_POLY: d->poly.index = key, d->poly.destAngle = (key & 1) ? 0xFFFFFFFFu : 0; break;
            default: d->lump.lump = key; break;
          }
          d->flags = static_cast<uint32_t>(flags) | (op & 0x80 ? MDF_GONE : 0);
          d->setId = pool.setId;
          d->sentTic = bw_values.gameTic - deltaResendTics - 1;
          Sv_AppendPending(pool, d);
        }
        break;
      }
      case 1: {  // a message from the client, as the server reads it
        int length = in.Byte();
        if (length <= 0 || static_cast<size_t>(length) > in.left) return 0;
        if (Net_SetReceived(&netBuffer, in.p, length)) {
          EnginePacket p;
          if (!Net_ReadPacket(&p, 8, false)) {
            if (Net_MessageOffset() > netBuffer.length) abort();
            if (p.type == pcl_acks) {
              if (p.ackCount < 0 || p.ackCount > netBuffer.length) abort();
              for (int i = 0; i < p.ackCount; i++) Sv_AckDeltaSet(PLAYER, p.acks[i]);
            }
            Net_FreePacket(&p);
          }
        }
        in.p += length;
        in.left -= static_cast<size_t>(length);
        break;
      }
      case 2: {  // a frame written
        Net_BeginMessage(psv_frame);
        Net_WriteByte(bw_values.gameTic);
        Sv_WriteDeltaSets(PLAYER);
        if (netBuffer.overflowed || Net_MessageOffset() > NETBUFFER_MAXDATA) abort();
        uint8_t ids[DELTA_MAX_ACKS];
        if (WalkDeltaSets(netBuffer.data + 1, Net_MessageOffset() - 1, ids, DELTA_MAX_ACKS) < 1) abort();
        break;
      }
      default: bw_values.gameTic += in.Byte() & 0x7F; break;
    }
    CheckPool();
  }
  Sv_ResetDeltaPools();
  return 0;
}
