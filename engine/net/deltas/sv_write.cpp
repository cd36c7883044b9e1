// Writing the delta sets of a frame into the message buffer (the format is
// in sv_delta_wire.h).
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/defs/def_main.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/modules/bw_values.h"
#include "engine/net/deltas/sv_delta_vars.h"
#include "engine/net/deltas/sv_pool.h"
#include "engine/net/msgbuf/net_msg.h"
#include "kv/console.h"
#include "kv/defs.h"

namespace {
// WriteMobj with each field present comes to 33 bytes if a packed short takes two. A new field
// must keep the longest entry within this limit, as WriteSet tests the room before an entry and
// not inside it.
constexpr int MAX_ENTRY = 48;        // bytes of the longest entry of any kind
constexpr int SET_TERMINATORS = 8;   // bytes of the six section ends
constexpr int INDEX_LIMIT = 32766;   // largest index a packed short "index + 1" carries

int Room() { return NETBUFFER_MAXDATA - Net_MessageOffset(); }

// A null pointer or one outside the table gives 0, the same as the first state. WritePsprite adds
// one to keep "none" apart.
int StateIndex(const State* st) {
  if (!st || !states) return 0;
  ptrdiff_t i = st - states;
  return i >= 0 && i < countStates.num ? static_cast<int>(i) : 0;
}

// Three bytes: the whole part and the upper eight fraction bits. 0x00123480 goes as 0x0012 and
// 0x34, and the low 0x80 is lost.
void WriteFixed(fixed_t v) {
  Net_WriteShort(v >> 16);
  Net_WriteByte(v >> 8);
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// A float texture movement as the 16.16 value the wire carries, >> 8.
int TexMoveShort(float v) { return static_cast<int32_t>(v * 65536.0f) >> 8; }

// The entry carries no length: the flags word alone tells which fields follow, so the order of the
// writes below is part of the format.
void WriteMobj(const Delta* d) {
  const MobjBase& mo = d->mobj;
  int start = Net_MessageOffset();
  Net_WriteShort(mo.thinker.id);
  if (d->flags & MDF_GONE) {
    // A removal is the id and a zero flags word, with no fields after it.
    Net_WriteShort(0);
  } else {
    uint32_t f = d->flags & 0xFFFF;
    // The top byte of the selector travels only when it is not zero, and the flag for it is added
    // before the flags go out. 0x02000005 goes as the packed short 5 and the byte 2.
    if ((f & MDF_SELECTOR) && (static_cast<uint32_t>(mo.selector) >> 24)) f |= MDF_SELSPEC;
    Net_WriteShort(static_cast<int>(f));
    if (f & MDF_POS_X) WriteFixed(mo.x);
    if (f & MDF_POS_Y) WriteFixed(mo.y);
    if (f & MDF_POS_Z) WriteFixed(mo.z);
    // Eight fraction bits are kept, so the short spans momenta from -128 to just under 128 units:
    // 1.5 goes as 0x180.
    if (f & MDF_MOM_X) Net_WriteShort(mo.momx >> 8);
    if (f & MDF_MOM_Y) Net_WriteShort(mo.momy >> 8);
    if (f & MDF_MOM_Z) Net_WriteShort(mo.momz >> 8);
    if (f & MDF_ANGLE) Net_WriteShort(static_cast<int>(mo.angle >> 16));
    if (f & MDF_SELECTOR) Net_WritePackedShort(mo.selector & 0x7FFF);
    if (f & MDF_SELSPEC) Net_WriteByte(static_cast<int>(static_cast<uint32_t>(mo.selector) >> 24));
    if (f & MDF_STATE) Net_WritePackedShort(StateIndex(mo.state));
    if (f & MDF_FLAGS) Net_WriteLong(static_cast<int32_t>(mo.ddflags & DELTA_MOBJ_FLAG_MASK));
    if (f & MDF_RADIUS) Net_WriteByte(mo.radius >> 16);
    if (f & MDF_HEIGHT) Net_WriteByte(mo.height >> 16);
    // Quarter units: a floorclip of 10 units goes as 40.
    if (f & MDF_FLOORCLIP) Net_WriteByte(mo.floorclip >> 14);
  }
  if (deltaShow) Con_Print("- mo %i (%x) [%i b]\n", mo.thinker.id, d->flags, Net_MessageOffset() - start);
}

void WritePsprite(const EnginePlayerSprite& s, uint32_t f) {
  // Written even when zero, so that the entry of each sprite can be told apart from what follows.
  Net_WriteByte(static_cast<int>(f));
  // 0 stands for no state, so a real index goes one higher.
  if (f & PSDF_STATE) Net_WritePackedShort(s.state ? StateIndex(s.state) + 1 : 0);
  if (f & PSDF_LIGHT) Net_WriteByte(Clamp(static_cast<int>(s.light * 255), 0, 255));
  if (f & PSDF_ALPHA) Net_WriteByte(Clamp(static_cast<int>(s.alpha * 255), 0, 255));
  if (f & PSDF_STATEPOS) Net_WriteByte(Sv_PspritePositionState(s));
  if (f & PSDF_OFFSET) {
    // Half units in a signed byte: 100 goes as 50, and offsets beyond -256..254 are held at the
    // ends.
    Net_WriteByte(Clamp(static_cast<int>(s.x / 2), -128, 127));
    Net_WriteByte(Clamp(static_cast<int>(s.y / 2), -128, 127));
  }
}

void WritePlayer(const Delta* d) {
  const PlayerDeltaBody& p = d->player;
  // Only the flags of the format: the first byte can never be the end mark.
  const uint32_t f = d->flags & (0xFFFF00FFu | PDF_CLYAW | PDF_CLPITCH | PDF_PSPRITES);
  // The low half holds the player number and the high half flag bits 12 to 15: player 3 with bit
  // 12 set gives 0x13. The bits from 16 up travel in the flag bytes of the sprites.
  Net_WriteByte(p.player | ((f >> 8) & 0xF0));
  Net_WriteByte(static_cast<int>(f & 0xFF));
  if (f & PDF_MOBJ) Net_WriteShort(p.mobjId);
  if (f & PDF_FORWARDMOVE) Net_WriteByte(p.forwardMove);
  if (f & PDF_SIDEMOVE) Net_WriteByte(p.sideMove);
  if (f & PDF_ANGLE) Net_WriteByte(static_cast<int>(p.angle >> 24));
  if (f & PDF_TURN) Net_WriteByte(static_cast<int32_t>(p.turn) >> 20);
  if (f & PDF_FRICTION) Net_WriteByte(p.friction >> 8);
  // Two values share the byte: the upper five bits of extraLight and a colormap of 0 to 7. An
  // extraLight of 0x2B with colormap 9 gives 0x28 | 7 = 0x2F.
  if (f & PDF_EXTRALIGHT) Net_WriteByte((p.extraLight & 0xF8) | Clamp(p.fixedColormap, 0, 7));
  if (f & PDF_FILTER) Net_WriteLong(static_cast<int32_t>(p.filter));
  if (f & PDF_CLYAW) Net_WriteShort(static_cast<int>(p.clAngle >> 16));
  if (f & PDF_CLPITCH) Net_WriteShort(static_cast<int>(p.lookDir * DELTA_LOOK_TO_SHORT));
  if (f & PDF_PSPRITES) {
    WritePsprite(p.psprites[0], (f >> PDF_PSPRITE0_SHIFT) & 0xFF);
    // The offset flag is cleared for the second sprite, so its offset is neither announced nor
    // written.
    WritePsprite(p.psprites[1], (f >> PDF_PSPRITE1_SHIFT) & 0xFF & ~PSDF_OFFSET);
  }
  if (deltaShow) Con_Print("- pl %i (%x)\n", p.player, f);
}

void WriteLump(const Delta* d) {
  int lump = d->lump.lump;
  Net_WritePackedShort(lump);
  char name[DELTA_LUMP_NAME_SIZE] = {};
  // The name fills its whole field and need not end in a zero. A number outside the directory goes
  // with a name of zeros.
  if (lump >= 0 && lump < numlumps) memcpy(name, lumpinfo[lump].name, sizeof name);
  Net_WriteBlock(name, sizeof name);
}

// A plane speed as its byte; a speed too slow for the coarse byte goes as
// the fine one with its flag set.
int SpeedByte(fixed_t speed, uint32_t* flags, uint32_t fineFlag) {
  // The magnitude is taken unsigned, so the most negative speed does not overflow. The sign does
  // not travel.
  uint32_t a = speed < 0 ? 0u - static_cast<uint32_t>(speed) : static_cast<uint32_t>(speed);
  int coarse = static_cast<int>((a >> DELTA_SPEED_SHIFT) & 0xFF);
  // A speed of 0 also falls through to the fine byte: it goes as 0 with the fine flag set.
  if (coarse) return coarse;
  *flags |= fineFlag;
  return static_cast<int>((a >> DELTA_SPEED_FINE_SHIFT) & 0xFF);
}

void WriteSector(const Delta* d) {
  const SectorDeltaBody& s = d->sector;
  uint32_t f = d->flags & 0xFFF;
  int floorSpeed = 0, ceilSpeed = 0;
  // Both speeds are worked out before the flags are written, because SpeedByte may add a fine flag
  // to them.
  if (f & SDF_FLOOR_SPEED) floorSpeed = SpeedByte(s.planes[0].speed, &f, SDF_FLOOR_SPEED_FINE);
  if (f & SDF_CEIL_SPEED) ceilSpeed = SpeedByte(s.planes[1].speed, &f, SDF_CEIL_SPEED_FINE);
  // One higher than the index, so that sector 0 goes as 1 and 0 is never an index.
  Net_WritePackedShort(s.index + 1);
  Net_WritePackedShort(static_cast<int>(f));
  if (f & SDF_FLOORPIC) Net_WritePackedShort(s.floorPic);
  if (f & SDF_CEILPIC) Net_WritePackedShort(s.ceilingPic);
  if (f & SDF_LIGHT) Net_WriteByte(s.lightLevel);
  if (f & SDF_FLOOR_TARGET) Net_WriteShort(s.planes[0].target >> 16);
  if (f & SDF_FLOOR_SPEED) Net_WriteByte(floorSpeed);
  if (f & SDF_FLOOR_TEXMOVE) {
    // TexMoveShort keeps eight fraction bits: 1.5 becomes 98304 >> 8 = 384.
    Net_WriteShort(TexMoveShort(s.planes[0].texMove[0]));
    Net_WriteShort(TexMoveShort(s.planes[0].texMove[1]));
  }
  if (f & SDF_CEIL_TARGET) Net_WriteShort(s.planes[1].target >> 16);
  if (f & SDF_CEIL_SPEED) Net_WriteByte(ceilSpeed);
  if (f & SDF_CEIL_TEXMOVE) {
    Net_WriteShort(TexMoveShort(s.planes[1].texMove[0]));
    Net_WriteShort(TexMoveShort(s.planes[1].texMove[1]));
  }
  if (f & SDF_COLOR_RED) Net_WriteByte(s.rgb[0]);
  if (f & SDF_COLOR_GREEN) Net_WriteByte(s.rgb[1]);
  if (f & SDF_COLOR_BLUE) Net_WriteByte(s.rgb[2]);
  if (deltaShow) Con_Print("- sec %i (%x)\n", s.index, f);
}

void WriteSide(const Delta* d) {
  const SideDeltaBody& s = d->side;
  const uint32_t f = d->flags & 0x7;
  Net_WritePackedShort(s.index + 1);
  Net_WriteByte(static_cast<int>(f));
  if (f & SIDF_TOPTEX) Net_WritePackedShort(s.topTexture);
  if (f & SIDF_MIDTEX) Net_WritePackedShort(s.midTexture);
  if (f & SIDF_BOTTOMTEX) Net_WritePackedShort(s.bottomTexture);
  if (deltaShow) Con_Print("- sid %i (%x)\n", s.index, f);
}

void WritePoly(const Delta* d) {
  const PolyDeltaBody& p = d->poly;
  uint32_t f = d->flags & 0x1F;
  // A destination angle of all ones means turning without end. Swapping the flags before they are
  // written sends that as a flag alone, with no angle after it.
  if ((f & PODF_DEST_ANGLE) && p.destAngle == 0xFFFFFFFFu) f = (f & ~PODF_DEST_ANGLE) | PODF_PERPETUAL_ROTATE;
  Net_WritePackedShort(p.index + 1);
  Net_WriteByte(static_cast<int>(f));
  if (f & PODF_DEST_X) WriteFixed(p.destX);
  if (f & PODF_DEST_Y) WriteFixed(p.destY);
  if (f & PODF_SPEED) Net_WriteShort(p.speed >> 8);
  if (f & PODF_DEST_ANGLE) Net_WriteShort(static_cast<int>(p.destAngle >> 16));
  if (f & PODF_ANGSPEED) Net_WriteShort(static_cast<int>(p.angleSpeed >> 16));
  if (deltaShow) Con_Print("- po %i (%x)\n", p.index, f);
}

// Whether an entry of this delta can travel at all.
bool Writable(const Delta* d) {
  switch (d->kind) {
    case DT_SECTOR: return d->sector.index >= 0 && d->sector.index <= INDEX_LIMIT;
    case DT_SIDE: return d->side.index >= 0 && d->side.index <= INDEX_LIMIT;
    case DT_POLY: return d->poly.index >= 0 && d->poly.index <= INDEX_LIMIT;
    // A lump number is written as it is, without the added one, so its range lies one higher than
    // that of the indexes above.
    case DT_LUMP: return d->lump.lump > 0 && d->lump.lump <= INDEX_LIMIT + 1;
    case DT_PLAYER: return d->player.player >= 0 && d->player.player < MAXPLAYERS;
    case DT_MOBJ: return d->mobj.thinker.id != 0;  // 0 would end the section
    default: return true;
  }
}

struct Section {
  uint8_t bit;
  int kind;
  void (*write)(const Delta*);
  void (*end)();
};

void EndShort() { Net_WriteShort(DSET_END_MOBJS); }
void EndPlayers() { Net_WriteByte(DSET_END_PLAYERS); }
void EndByte() { Net_WriteByte(DSET_END_OTHERS); }

// The order of the rows is the order of the sections in the message. Each row ties a bit of the
// set's mask to the kind, its writer and its end mark.
const Section sections[] = {
    {DSET_MOBJS, DT_MOBJ, WriteMobj, EndShort},     {DSET_PLAYERS, DT_PLAYER, WritePlayer, EndPlayers},
    {DSET_LUMPS, DT_LUMP, WriteLump, EndByte},      {DSET_SECTORS, DT_SECTOR, WriteSector, EndByte},
    {DSET_SIDES, DT_SIDE, WriteSide, EndByte},      {DSET_POLYS, DT_POLY, WritePoly, EndByte},
};

// Writes one set: the deltas from `first` up to (not including) `end`, all
// of the set `id`. Returns false when the buffer had no room left for it.
bool WriteSet(uint8_t id, Delta* first, Delta* end) {
  // Tested before the first byte, so that a false return leaves the buffer as it was.
  if (Room() < DSET_HEADER_SIZE + SET_TERMINATORS) return false;
  std::vector<Delta*> bySection[DT_KIND_COUNT];
  uint8_t mask = 0;
  for (Delta* d = first; d != end; d = d->next) {
    if (!Writable(d)) continue;
    // Entries are grouped by kind, and within a kind they keep the order of the pending list.
    bySection[d->kind].push_back(d);
  }
  for (const Section& s : sections)
    if (!bySection[s.kind].empty()) mask |= s.bit;
  if (deltaShow) Con_Print("----WDS %i\n", id);
  // The mask is out before any entry is tried, so a section it names must get its end mark even if
  // none of its entries fits.
  Net_WriteByte(mask);
  Net_WriteByte(id);
  int endsLeft = SET_TERMINATORS;
  for (const Section& s : sections) {
    if (!(mask & s.bit)) continue;
    endsLeft -= 2;
    for (Delta* d : bySection[s.kind]) {
      // Room is kept for this section's end and those after it: in the first section written,
      // endsLeft is 6 and an entry needs 48 + 6 + 2 = 56 free bytes. The break leaves only this
      // section; later ones are still tried.
      if (Room() < MAX_ENTRY + endsLeft + 2) break;  // the rest waits for a later frame
      s.write(d);
      // Only written entries are stamped. One left out keeps its older stamp, which
      // Sv_WriteDeltaSets reads when it looks for sets that are due.
      d->sentTic = bw_values.gameTic;
    }
    s.end();
  }
  return true;
}
}  // namespace

// Sends the older sets that are due and then the current one, so new changes come last in the
// message. Nothing leaves the pending list here.
void Sv_WriteDeltaSets(int player) {
  if (player < 0 || player >= MAXPLAYERS) return;
  DeltaPool& pool = deltaPools[player];
  const int now = bw_values.gameTic;
  // Sets waiting too long, oldest first: the pending list holds each set's
  // deltas together.
  Delta* current = nullptr;
  for (Delta* d = pool.head; d;) {
    uint8_t id = d->setId;
    Delta* end = d;
    bool due = false;
    while (end && end->setId == id) {
      // One late delta makes its whole set due. With deltaResendTics at 20 and the tic at 100, a
      // stamp of 79 is late (21 > 20) and one of 80 is not.
      if (now - end->sentTic > deltaResendTics) due = true;
      end = end->next;
    }
    if (id == pool.setId) {
      current = d;
    } else if (due && !WriteSet(id, d, end)) {
      // Without room for an older set the current one is not tried either; both stay pending for a
      // later call.
      return;
    }
    d = end;
  }
  Delta* end = current;
  while (end && end->setId == pool.setId) end = end->next;
  // With nothing pending under the current id both pointers are null, and the set goes out as a
  // zero mask and its id.
  WriteSet(pool.setId, current, end);
}
