/*
 * Sends players their frames of world changes, moves a player's object to the position its client
 * reports when that is believable, and forwards sounds to the players near enough to hear them.
 * Sv_SendFrames decides who is due and Sv_SendFrame builds, writes and transmits through the
 * shared message buffer; acknowledgements come back through Sv_HandleAcks. Sv_HandleCoords tests
 * distance, reach, path and spot in that order and touches the object only after the last. The
 * path and spot tests talk to their map callbacks through the one `check` record, so they cannot
 * be nested.
 */
#include "engine/net/server/sv_frame.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/base/m_args.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/system/sys_timer.h"
#include "engine/net/core/net_main.h"
#include "engine/net/core/net_send.h"
#include "engine/net/deltas/sv_delta.h"
#include "engine/net/demo/demo.h"
#include "engine/net/msgbuf/net_msg.h"
#include "engine/net/msgbuf/net_packets.h"
#include "engine/world/map/p_mapdata.h"
#include "kv/console.h"
#include "kv/fixed.h"

int svFrameInterval = 1;
// Whole map units; it is scaled to fixed point where it is used.
int svDifMax = 96;
uint8_t svRefreshShow = 0;

namespace {
constexpr fixed_t MAXMOVE = 30 * FRACUNIT;    // greatest move of an object per tic and axis
constexpr fixed_t MAXSTEP = 24 * FRACUNIT;    // highest step an object climbs
constexpr int SOUND_RANGE = 2025;             // map units
constexpr uint32_t FRAME_SEND_PARAM = 0xE000;
constexpr int SOUND_ALL_PLAYERS = 0x10;  // SEND_ALL_PLAYERS of the sound calls

EnginePlayer* Player(int i) { return BW_GetPlayerRecord(i); }

bool IsLocal(int i) { return (Player(i)->flags & EPF_LOCAL) != 0; }

// ---- position reports

struct Accepted {
  // While this is false the other fields mean nothing, and the next report is measured from the
  // server's object instead.
  bool known;
  fixed_t x, y;
  int tic;
};
Accepted accepted[MAXPLAYERS];

// The check of one spot and of the path to it.
struct Check {
  // The map iterators' callbacks take their input from here and leave their result here. SpotFree
  // refills the whole record, so floorZ and ceilingZ must be read before its next call.
  MobjBase* mo;
  fixed_t x, y, z;
  fixed_t box[4];
  fixed_t floorZ, ceilingZ;
  bool blocked;
};
Check check;

// Called for lines near the spot; 1 continues the scan and 0 ends it. Each crossed line can only
// lower the ceiling and raise the floor, so the order of the lines does not matter.
int SpotLine(Line* line, void*) {
  const fixed_t* b = check.box;
  // Boxes that merely touch do not overlap, so an object may stand flush against a wall.
  if (b[BOXRIGHT] <= line->bbox[BOXLEFT] || b[BOXLEFT] >= line->bbox[BOXRIGHT] || b[BOXTOP] <= line->bbox[BOXBOTTOM] ||
      b[BOXBOTTOM] >= line->bbox[BOXTOP])
    return 1;
  // The line's box can overlap while the line itself passes beside the object; only -1 means that
  // it crosses.
  if (P_LineBoxSide(b, line) != -1) return 1;
  if (!line->backSector || (line->flags & ML_BLOCKING)) {
    check.blocked = true;
    return 0;
  }
  P_ComputeLineOpening(line);
  if (bw_values.openTop < check.ceilingZ) check.ceilingZ = bw_values.openTop;
  if (bw_values.openBottom > check.floorZ) check.floorZ = bw_values.openBottom;
  return 1;
}

int SpotMobj(MobjBase* t, void*) {
  MobjBase* m = check.mo;
  if (t == m || !(t->ddflags & DDMF_SOLID)) return 1;
  // Objects are compared as squares: they are apart as soon as one axis is at least the sum of the
  // radii.
  fixed_t reach = t->radius + m->radius;
  if (abs(P_WrapSub(t->x, check.x)) >= reach || abs(P_WrapSub(t->y, check.y)) >= reach) return 1;
  if (check.z + m->height < t->z || t->z + t->height < check.z) return 1;  // over or under it
  // A top less than 24 units above the reported height is a step. With z at 40, an object whose
  // top is at 60 raises the floor to 60, while one with its top at 64 blocks.
  if (t->z + t->height - MAXSTEP < check.z) {  // it can stand on it
    if (t->z + t->height > check.floorZ) check.floorZ = t->z + t->height;
    return 1;
  }
  check.blocked = true;
  return 0;
}

// The spot is free for the object: its floor and ceiling in check.
bool SpotFree(MobjBase* mo, fixed_t x, fixed_t y, fixed_t z) {
  check = Check{mo, x, y, z, {}, 0, 0, false};
  check.box[BOXTOP] = y + mo->radius;
  check.box[BOXBOTTOM] = y - mo->radius;
  check.box[BOXLEFT] = x - mo->radius;
  check.box[BOXRIGHT] = x + mo->radius;
  Subsector* ss = R_SubsectorAtPoint(x, y);
  if (!ss || !ss->sector) return false;
  check.floorZ = ss->sector->floorHeight;
  check.ceilingZ = ss->sector->ceilingHeight;
  P_NewValidCount();
  // Objects centred outside the box can still reach into it, so this scan goes 32 units further on
  // each side. The line scan below needs no such margin.
  const int x0 = P_BlockColumn(check.box[BOXLEFT] - 32 * FRACUNIT), x1 = P_BlockColumn(check.box[BOXRIGHT] + 32 * FRACUNIT);
  const int y0 = P_BlockRow(check.box[BOXBOTTOM] - 32 * FRACUNIT), y1 = P_BlockRow(check.box[BOXTOP] + 32 * FRACUNIT);
  for (int by = y0; by <= y1 && !check.blocked; by++)
    for (int bx = x0; bx <= x1 && !check.blocked; bx++) P_ForEachMobjInBlock(bx, by, SpotMobj, nullptr);
  P_NewValidCount();
  const int lx0 = P_BlockColumn(check.box[BOXLEFT]), lx1 = P_BlockColumn(check.box[BOXRIGHT]);
  const int ly0 = P_BlockRow(check.box[BOXBOTTOM]), ly1 = P_BlockRow(check.box[BOXTOP]);
  for (int by = ly0; by <= ly1 && !check.blocked; by++)
    for (int bx = lx0; bx <= lx1 && !check.blocked; bx++) P_ForEachLineInBlock(bx, by, SpotLine, nullptr);
  return !check.blocked;
}

// A line on the way from the server's position to the report: the object
// must be able to pass it as a move would.
int PathLine(Intercept* in) {
  // Heights are measured from the object's present z on the server, not from the reported one. A
  // floor exactly 24 units higher is passed; anything above that blocks.
  if (!in->isaline) return 1;
  const Line* line = in->d.line;
  const MobjBase* mo = check.mo;
  if (!line->backSector || (line->flags & ML_BLOCKING)) {
    check.blocked = true;
    return 0;
  }
  P_ComputeLineOpening(line);
  if (bw_values.openRange < mo->height || bw_values.openTop - mo->z < mo->height ||
      bw_values.openBottom - mo->z > MAXSTEP) {
    check.blocked = true;
    return 0;
  }
  return 1;
}

// Follows the straight line of the object's centre from where the server has it. Only mo and
// blocked are set, as PathLine uses nothing else of the record.
bool PathOpen(MobjBase* mo, fixed_t x, fixed_t y) {
  check.mo = mo;
  check.blocked = false;
  P_TraversePath(mo->x, mo->y, x, y, PT_ADDLINES, PathLine);
  return !check.blocked;
}

// ---- sounds

bool InRange(const MobjBase* listener, fixed_t x, fixed_t y) {
  return (P_QuickDistance(P_WrapSub(x, listener->x), P_WrapSub(y, listener->y)) >> 16) <= SOUND_RANGE;
}

// The sector whose sound origin `origin` is, or -1.
int SoundOriginSector(const void* origin) {
  // The size of a sector is given by the game at run time, so the array is walked in bytes and not
  // by type.
  if (!bw_map.sectors || bw_map.numSectors <= 0 || gx.sectorSize <= 0) return -1;
  auto* base = reinterpret_cast<const char*>(bw_map.sectors);
  auto* p = static_cast<const char*>(origin);
  ptrdiff_t offset = p - base;
  if (offset < 0 || offset >= static_cast<ptrdiff_t>(bw_map.numSectors) * gx.sectorSize) return -1;
  // The pointer must hit soundOrg exactly, not just lie somewhere in a sector. With a sector size
  // of 200 and soundOrg at 40, offset 440 leaves 40 and is sector 2; offset 400 is refused.
  if (offset % gx.sectorSize != static_cast<ptrdiff_t>(offsetof(SectorBase, soundOrg))) return -1;
  return static_cast<int>(offset / gx.sectorSize);
}

// A point of the world that is no map object (a polyobject's start spot).
bool IsPolyobjSpot(const void* origin) {
  // Must be asked before an origin is treated as a map object: a polyobject has no dplayer field
  // to read.
  if (!bw_map.polyobjs || bw_map.numPolyobjs <= 0 || gx.polyobjSize <= 0) return false;
  auto* base = reinterpret_cast<const char*>(bw_map.polyobjs);
  ptrdiff_t offset = static_cast<const char*>(origin) - base;
  return offset >= 0 && offset < static_cast<ptrdiff_t>(bw_map.numPolyobjs) * gx.polyobjSize;
}
}  // namespace

void Sv_SendFrames() {
  if (!bw_values.gameReady || bw_values.isClient) return;
  int inGame = 0;
  for (int i = 0; i < MAXPLAYERS; i++)
    if (Player(i)->inGame) inGame++;
  const int interval = svFrameInterval;
  int k = 0;
  Sv_BeginFramePass();
  for (int i = 0; i < MAXPLAYERS; i++) {
    EnginePlayer* p = Player(i);
    if (!p->inGame) continue;
    const bool local = IsLocal(i);
    // A local player sees the server's world directly and needs frames only for a demo being
    // recorded.
    if (local && !Demo_IsRecording(i)) continue;
    k++;
    int target = bw_values.gameTic;
    // Spreads the players' frames over the interval. With interval 3 and four in the game, the
    // first three receivers are shifted by 0, 1 and 2 tics.
    if (interval > 0 && inGame > 1) target += interval * k / inGame;
    NetClient& c = netClients[i];
    // The shift is stored with the tic, so it cancels out while it stays the same. With interval 1
    // and no shift, a player last served at tic 10 waits at 11 and is due at 12.
    if (target <= c.lastFrameTic + interval) continue;
    // Noted even when the client cannot take a frame now; it is then tried again a full interval
    // later, not on the next pass.
    c.lastFrameTic = target;
    if (c.ready && c.active && Net_CanSendTo(i)) Sv_SendFrame(i);
    if (local) p->flags &= ~EPF_FIXPOS;
  }
  Sv_EndFramePass();
}

void Sv_SendFrame(int player) {
  if (player < 0 || player >= MAXPLAYERS || !Player(player)->mo) return;
  uint32_t start = Sys_ElapsedMs();
  Sv_BuildDeltas(player);
  Net_BeginMessage(psv_frame);
  // Only one byte of the tic travels: tic 300 goes out as 44.
  Net_WriteByte(bw_values.gameTic);
  Sv_WriteDeltaSets(player);
  int length = Net_MessageOffset();
  Net_TransmitBuffer(player, FRAME_SEND_PARAM);
  // No client will acknowledge a local player's set, so it counts as received at once.
  if (IsLocal(player)) Sv_AckDeltaSet(player, Sv_CurrentSetId(player));
  if (svRefreshShow)
    Con_Print("refresh %i: %i ms (len=%i b)\n", player, static_cast<int>(Sys_ElapsedMs() - start), length);
}

void Sv_HandleAcks(int from, const uint8_t* ids, int count) {
  if (from < 0 || from >= MAXPLAYERS || !netClients[from].ready) return;
  // Each id once, however often the packet names it.
  bool seen[256] = {};
  for (int i = 0; i < count; i++) {
    if (seen[ids[i]]) continue;
    seen[ids[i]] = true;
    Sv_AckDeltaSet(from, ids[i]);
  }
}

void Sv_ForgetReportedPosition(int player) {
  if (player >= 0 && player < MAXPLAYERS) accepted[player].known = false;
}

int Sv_HandleCoords(int from, const int16_t coords[3]) {
  if (from < 0 || from >= MAXPLAYERS) return 0;
  EnginePlayer* p = Player(from);
  MobjBase* mo = p->mo;
  if (!mo || !p->inGame || (p->flags & EPF_DEAD) || !netClients[from].ready) return 0;
  const fixed_t x = coords[0] * FRACUNIT, y = coords[1] * FRACUNIT, z = coords[2] * FRACUNIT;
  const fixed_t difMax = svDifMax * FRACUNIT;
  // Too far off to be believed: the flag asks for a correction of the client, and the old base is
  // dropped because it no longer describes where the client will be.
  if (abs(P_WrapSub(z, mo->z)) > difMax || P_QuickDistance(P_WrapSub(x, mo->x), P_WrapSub(y, mo->y)) > difMax) {
    p->flags |= EPF_FIXPOS;
    accepted[from].known = false;
    return 0;
  }
  // Until the correction is done, reports may still come from the client's old position and are
  // ignored even when they are near.
  if (p->flags & EPF_FIXPOS) return 0;
  // What its own movement could reach since the last accepted report.
  Accepted& last = accepted[from];
  // Four tics after the last accepted report the object may be 4 * 30 = 120 units away on each
  // axis. Two reports in the same tic still get one tic's worth.
  int tics = last.known ? bw_values.gameTic - last.tic : clientPosInterval + 2;
  if (tics < 1) tics = 1;
  // Needs 64 bits: in fixed point the product passes the 32-bit range from 1093 tics on.
  const int64_t reach = static_cast<int64_t>(MAXMOVE) * tics;
  const fixed_t fromX = last.known ? last.x : mo->x, fromY = last.known ? last.y : mo->y;
  if (llabs(static_cast<int64_t>(x) - fromX) > reach || llabs(static_cast<int64_t>(y) - fromY) > reach ||
      !PathOpen(mo, x, y)) {
    if (ArgPresent("-verbose")) Con_Log("Sv: position report of player %d out of its reach ignored.\n", from);
    return 0;
  }
  // SpotFree must run first, as it fills in the floor compared here. A floor 24 units or more
  // above the reported height is refused.
  if (!SpotFree(mo, x, y, z) || check.floorZ - z >= MAXSTEP) return 0;
  const fixed_t floorZ = check.floorZ, ceilingZ = check.ceilingZ;
  // The links depend on the position, so the object is taken out before its coordinates change and
  // put back after them.
  P_DetachMobj(mo);
  mo->x = x;
  mo->y = y;
  mo->z = z;
  P_AttachMobj(mo, DDLINK_SECTOR | DDLINK_BLOCKMAP);
  mo->floorz = floorZ;
  mo->ceilingz = ceilingZ;
  // Reports carry whole units, so on a floor at 40.5 a client may say 40; the object is lifted
  // back onto the floor.
  if (mo->subsector && mo->subsector->sector && mo->z < mo->subsector->sector->floorHeight)
    mo->z = mo->subsector->sector->floorHeight;
  last = Accepted{true, x, y, bw_values.gameTic};
  return 1;
}

// Builds one record and sends it to each chosen player in range. The low 24 bits of sound are the
// id and bit 31 asks for volume 255, whatever volume was passed.
void Sv_SoundAtVolume(int sound, MobjBase* origin, int volume, int recipients) {
  if (!bw_values.isServer || bw_values.isClient) return;  // single play too: a recorded demo keeps its sounds
  const uint32_t word = static_cast<uint32_t>(sound);
  const int id = static_cast<int>(word & 0xFFFFFF);
  if (!id) return;
  if (id >= countSounds.num) {
    Con_Log("Sv_SoundAtVolume: Out of bounds ID %i.\n", id);
    return;
  }
  if (id > 255) {  // the record carries one byte: the sound would be another one
    if (ArgPresent("-verbose")) Con_Log("Sv_SoundAtVolume: sound %i cannot travel to the clients.\n", id);
    return;
  }
  if (word & 0x80000000u) volume = 255;
  SoundRecord r{};
  r.sound = static_cast<uint8_t>(id);
  r.volume = 127;
  r.sector = -1;
  fixed_t ox = 0, oy = 0;
  if (origin) {
    // The origin may be a sector's sound point or a polyobject passed as an object pointer. What
    // it is gets settled by address first; until then only the x, y and z common to them are read.
    int sector = SoundOriginSector(origin);
    const auto* point = reinterpret_cast<const DegenMobj*>(origin);
    ox = point->x;
    oy = point->y;
    if (sector >= 0) {
      r.flags |= 2;
      r.sector = sector;
    } else if (!IsPolyobjSpot(origin) && origin->dplayer) {
      int player = -1;
      for (int i = 0; i < MAXPLAYERS; i++)
        if (Player(i) == origin->dplayer) player = i;
      // The player number sits above the flag bits: player 3 gives 0x34.
      if (player >= 0) r.flags |= static_cast<uint8_t>(4 | player << 4);
    }
    if (!(r.flags & 6)) {
      r.flags |= 1;
      r.x = static_cast<int16_t>(point->x >> 16);
      r.y = static_cast<int16_t>(point->y >> 16);
      r.z = static_cast<int16_t>(point->z >> 16);
    }
  }
  // 127 is what a receiver assumes, so that volume costs no byte.
  if (volume != 127) {
    r.flags |= 8;
    r.volume = static_cast<uint8_t>(volume < 0 ? 0 : volume > 255 ? 255 : volume);
  }
  for (int i = 0; i < MAXPLAYERS; i++) {
    if (recipients != SOUND_ALL_PLAYERS) {
      // Recipients 3 means player 3 alone; 0x80000003 means everybody but player 3.
      int who = recipients & 0x7FFFFFFF;
      bool allBut = (static_cast<uint32_t>(recipients) & 0x80000000u) != 0;
      if (allBut ? i == who : i != who) continue;
    }
    EnginePlayer* p = Player(i);
    if (!p->inGame || !p->mo) continue;
    // A sound without an origin has no place and reaches its recipients at any distance.
    if (origin && !InRange(p->mo, ox, oy)) continue;
    Net_BeginMessage(psv_sound);
    Net_WriteSoundRecord(r);
    Net_TransmitBuffer(i, 0);
  }
}

void Sv_SoundFullVolume(int sound, MobjBase* origin, int recipients) { Sv_SoundAtVolume(sound, origin, 127, recipients); }
