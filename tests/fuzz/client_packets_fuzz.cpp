// Fuzz target: the client's readers of what the server sends: psv_frame
// (every delta section, applied to the client's copy of a small world of two
// sectors, four sides, one polyobject and a few states) and psv_sound. The
// frame is followed by a few tics of prediction and the movers. Whatever the
// bytes, nothing is read or written outside the message, the world's arrays
// and the client's own records; an accepted frame leaves only objects whose
// ids are marked in use.
// fuzz-sources: -DKV_ENGINE=1 engine/net/msgbuf/net_msg.cpp engine/net/msgbuf/net_packets.cpp engine/net/clworld/cl_frame.cpp engine/net/clworld/cl_mobj.cpp engine/net/clworld/cl_player.cpp engine/net/clworld/cl_movers.cpp engine/net/clworld/cl_lumps.cpp engine/net/client/cl_tic.cpp engine/world/clmove/p_clmove.cpp
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/defs/def_main.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/net/client/cl_main.h"
#include "engine/net/clworld/cl_world.h"
#include "engine/net/clworld/cl_world_vars.h"
#include "engine/net/core/net_main.h"
#include "engine/net/core/net_send.h"
#include "engine/net/msgbuf/net_packets.h"
#include "engine/render/data/r_data.h"
#include "engine/world/thinkers/p_think.h"
#include "zone_stubs.h"
#define KV_FUZZ_NO_SOUND
#include "absent_engine.h"

// ---- the engine around the client's readers
BwValues bw_values;
BwMapData bw_map;
GameApiTable gx;
int32_t validCount = 1;
State* states;
DefCount countStates;
MobjInfo** stateOwners;
DefCount countStateOwners;
MobjInfo* mobjInfo;
DefCount countMobjInfo;
DefCount countSounds;
int numtextures = 8;
int numlumps = 0;
int clientPredictTics = 70;
NetClient netClients[MAXPLAYERS];

namespace {
EnginePlayer players[MAXPLAYERS];
Sector sectors[2];
Side sides[4];
Subsector subsector;
Polyobj polyobj;
State stateTable[4];
MobjInfo infoTable[2];
MobjInfo* owners[4];
// One bit for each 16-bit id: 8192 bytes hold 65536 marks. P_SetThinkerIdInUse writes them and
// CheckCopies compares them with the client's list.
uint8_t ids[8192];
int sentAcks = 0;
}  // namespace

extern "C" EnginePlayer* BW_GetPlayerRecord(int i) { return i >= 0 && i < MAXPLAYERS ? &players[i] : nullptr; }
extern "C" void Con_Log(const char*, ...) {}
extern "C" void Con_FatalError(const char*, ...) { abort(); }
extern "C" int ArgPresent(const char*) { return 0; }
// One name resolves and the others fail, so both outcomes of a lookup can be reached.
extern "C" int W_FindNumForName(const char* name) { return strcmp(name, "FLAT") == 0 ? 3 : -1; }
// Any point lies in the same subsector, which SetUpWorld ties to sector 0.
extern "C" Subsector* R_SubsectorAtPoint(fixed_t, fixed_t) { return &subsector; }
extern "C" angle_t R_AngleBetweenPoints(fixed_t, fixed_t, fixed_t x2, fixed_t y2) {
  return static_cast<angle_t>(x2 ^ y2);
}
extern "C" void P_AttachMobj(MobjBase* mo, int) { mo->subsector = &subsector; }
extern "C" void P_DetachMobj(MobjBase* mo) { mo->subsector = nullptr; }
// The iterators return 1 without calling their callback, so predicted movement meets no objects or
// lines.
extern "C" int P_ForEachMobjInBlock(int, int, MobjIterFunc, void*) { return 1; }
extern "C" int P_ForEachLineInBlock(int, int, LineIterFunc, void*) { return 1; }
extern "C" int P_ForEachMobjOfSector(Sector*, MobjIterFunc, void*) { return 1; }
extern "C" int P_TraversePath(fixed_t, fixed_t, fixed_t, fixed_t, int, InterceptFunc) { return 1; }
extern "C" void P_ComputeLineOpening(const Line*) {}
extern "C" int P_LineBoxSide(const fixed_t*, const Line*) { return 0; }
extern "C" int P_LinePointSide(fixed_t, fixed_t, const Line*) { return 0; }
// Larger distance plus half the smaller: 8 and -6 give 8 + 6 - 3 = 11. Negation is done in 64 bits
// because the lowest 32-bit value has no positive counterpart in 32 bits.
extern "C" fixed_t P_QuickDistance(fixed_t dx, fixed_t dy) {
  uint32_t ax = static_cast<uint32_t>(dx < 0 ? -static_cast<int64_t>(dx) : dx);
  uint32_t ay = static_cast<uint32_t>(dy < 0 ? -static_cast<int64_t>(dy) : dy);
  return static_cast<fixed_t>(ax + ay - ((ax < ay ? ax : ay) >> 1));
}
extern "C" int PO_MovePolyobj(int num, fixed_t dx, fixed_t dy) {
  // The top bit of the number is ignored. What remains must be 0, the index of the only
  // polyobject, so any other number that gets this far stops the run.
  if ((num & 0x7FFFFFFF) != 0) abort();
  // Added as unsigned values, since deltas taken from arbitrary bytes may wrap and signed overflow
  // is undefined.
  polyobj.startSpot.x = static_cast<fixed_t>(static_cast<uint32_t>(polyobj.startSpot.x) + static_cast<uint32_t>(dx));
  polyobj.startSpot.y = static_cast<fixed_t>(static_cast<uint32_t>(polyobj.startSpot.y) + static_cast<uint32_t>(dy));
  return 1;
}
extern "C" int PO_RotatePolyobj(int num, angle_t delta) {
  if ((num & 0x7FFFFFFF) != 0) abort();
  polyobj.angle += delta;
  return 1;
}
// The index must already be valid here: a caller that passes on an unchecked state number, such as
// the -1 that follows state 3, aborts.
extern "C" void P_ApplyMobjState(MobjBase* mo, int n) {
  if (n < 0 || n >= countStates.num) abort();
  mo->state = &states[n];
  mo->tics = states[n].tics;
  mo->sprite = states[n].sprite;
}
// The movers' thinkers: run by TickThinkers, freed once discarded.
std::vector<Thinker*>& Thinkers() {
  static std::vector<Thinker*> list;
  return list;
}
extern "C" int P_AppendThinker(Thinker* th) {
  Thinkers().push_back(th);
  return 0;
}
// Only marks the thinker. The memory is released in the second loop of TickThinkers, so a thinker
// may discard itself while its own function is running.
extern "C" void P_DiscardThinker(Thinker* th) { th->function = ThinkerRemoved(); }
void TickThinkers() {
  std::vector<Thinker*>& list = Thinkers();
  // Goes by index and rereads the size, because a thinker may append another and make the vector
  // reallocate, which would invalidate iterators.
  for (size_t i = 0; i < list.size(); i++)
    if (list[i]->function && list[i]->function != ThinkerRemoved()) list[i]->function(list[i]);
  // The index stays put after an erase, as the next thinker has moved into the freed slot.
  for (size_t i = 0; i < list.size();) {
    if (list[i]->function == ThinkerRemoved()) {
      Z_Free(list[i]);
      list.erase(list.begin() + static_cast<long>(i));
    } else {
      i++;
    }
  }
}
void P_SetThinkerIdInUse(uint16_t id, int used) {
  // Id 10, for example, is bit 2 of byte 1.
  if (used) ids[id >> 3] |= static_cast<uint8_t>(1 << (id & 7));
  else ids[id >> 3] &= static_cast<uint8_t>(~(1 << (id & 7)));
}
bool Cl_InGame() { return true; }
// Nothing is sent. Acknowledgements are only counted, for the check after each frame.
void Net_TransmitBuffer(int, uint32_t) {
  netBuffer.length = Net_MessageOffset();
  if (netBuffer.type == pcl_acks) sentAcks++;
}

namespace {
void SetUpWorld() {
  static bool done = false;
  if (done) return;
  done = true;
  gx.sectorSize = sizeof(Sector);
  gx.sideSize = sizeof(Side);
  gx.polyobjSize = sizeof(Polyobj);
  gx.ticcmdSize = 8;
  bw_map.sectors = sectors;
  bw_map.numSectors = 2;
  bw_map.sides = sides;
  bw_map.numSides = 4;
  bw_map.polyobjs = &polyobj;
  bw_map.numPolyobjs = 1;
  // In 16.16 fixed point 1 << 23 is 128 units, one block, so the map starts 64 blocks below zero
  // and its 128 blocks centre on the origin.
  bw_map.blockmapOriginX = bw_map.blockmapOriginY = -(64 << 23);
  bw_map.blockmapWidth = bw_map.blockmapHeight = 128;
  subsector.sector = &sectors[0];
  sectors[0].ceilingHeight = sectors[1].ceilingHeight = 128 << 16;
  // The states cover the awkward cases: 0 follows itself with -1 tics, 1 lasts no time and leads
  // to 2, 2 leads back to 1 after 3 tics, and 3 has no valid successor.
  const int next[4] = {0, 2, 1, -1}, tics[4] = {-1, 0, 3, 5};
  for (int i = 0; i < 4; i++) {
    stateTable[i].nextState = next[i];
    stateTable[i].tics = tics[i];
    // State 0 has no owner, so code that looks one up must cope with null.
    owners[i] = i ? &infoTable[i & 1] : nullptr;
  }
  states = stateTable;
  countStates.num = countStateOwners.num = 4;
  stateOwners = owners;
  mobjInfo = infoTable;
  countMobjInfo.num = 2;
  countSounds.num = 30;
  // Eight bytes, to match the ticcmdSize set above.
  static uint8_t lastCommand[8];
  netClients[1].lastCommand = lastCommand;
  bw_values.consolePlayer = 1;
  bw_values.gravity = 1 << 16;
  bw_values.playerThrustMul = 1 << 16;
}

// Every copy in the list has its id marked and every marked id a copy; a
// mirror is one player's.
void CheckCopies() {
  int mirrors[MAXPLAYERS] = {};
  int marked = 0;
  for (int id = 1; id < 65536; id++) {
    if (!ids[id >> 3]) {
      // An empty byte is skipped whole: at id 16 this gives 23, and the loop's increment goes on
      // to 24.
      id |= 7;
      continue;
    }
    if (!(ids[id >> 3] & (1 << (id & 7)))) continue;
    marked++;
    ClientMobj* c = Cl_FindMobj(id);
    if (!c) abort();
    if (c->mo.dplayer) mirrors[c->mo.dplayer - players]++;
    if (c->mo.state && (c->mo.state < states || c->mo.state >= states + countStates.num)) abort();
  }
  // Each marked id was found to have a copy, so equal counts also rule out copies whose id is
  // unmarked.
  if (marked != Cl_MobjCount()) abort();
  for (int i = 0; i < MAXPLAYERS; i++)
    if (mirrors[i] > 1 || (Cl_PlayerState(i)->cmo && mirrors[i] != 1)) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  SetUpWorld();
  Cl_ResetLumpTranslation();
  // Bit 0 of the first byte selects a sound packet or frames; the remaining bytes are the message.
  if (data[0] & 1) {
    if (!Net_SetReceived(&netBuffer, data + 1, static_cast<int>(size - 1))) return 0;
    netBuffer.type = psv_sound;
    EnginePacket p;
    if (!Net_ReadPacket(&p, 8, true)) Cl_Sound(p.sound);
  } else {
    static MobjBase realObjects[2];
    for (int i = 0; i < 2; i++) {
      realObjects[i] = MobjBase{};
      realObjects[i].dplayer = &players[i];
      realObjects[i].height = 56 << 16;
      realObjects[i].radius = 16 << 16;
      players[i].mo = &realObjects[i];
    }
    // With bit 1 of the first byte, two frames from one input: the second
    // sees the first one's copies.
    size_t half = (data[0] & 2) ? (size - 1) / 2 : size - 1;
    // With 11 bytes and bit 1 set, both parts get 5; with it clear, the first gets all 10 and the
    // second frame is just its type byte.
    const uint8_t* parts[2] = {data + 1, data + 1 + half};
    size_t sizes[2] = {half, size - 1 - half};
    for (int f = 0; f < 2; f++) {
      uint8_t message[1 + 4096];
      size_t n = sizes[f] < 4096 ? sizes[f] : 4096;
      message[0] = psv_frame;
      memcpy(message + 1, parts[f], n);
      if (!Net_SetReceived(&netBuffer, message, static_cast<int>(n + 1))) continue;
      // Reset for each frame, since one frame may send at most one acknowledgement.
      sentAcks = 0;
      Cl_ReadFrame();
      if (Net_MessageOffset() > netBuffer.length) abort();
      if (sentAcks > 1) abort();
      CheckCopies();
      // The lists are checked again after every tic, because prediction and movers go on changing
      // the world once the frame is read.
      for (int tic = 0; tic < 3; tic++) {
        Cl_TicUpdate();
        TickThinkers();
        CheckCopies();
      }
    }
    // The order matters: destroying the world copy comes first, then one more pass frees the
    // thinkers discarded by it, and any still listed after that counts as a leak.
    Cl_DestroyWorldCopy();
    TickThinkers();
    if (!Thinkers().empty()) abort();
    // Clears the player records so that nothing from this input, including the pointers to
    // realObjects, reaches the next.
    for (EnginePlayer& pl : players) pl = EnginePlayer{};
  }
  return 0;
}
