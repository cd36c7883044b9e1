// Sectors, sides and polyobjects as the server sends them, and the movers
// that glide sector planes and polyobjects towards their targets.
#include <cstdlib>
#include <cstring>

#include "engine/net/client/cl_main.h"
#include "engine/net/clworld/cl_internal.h"
#include "engine/net/deltas/sv_delta_wire.h"
#include "engine/net/msgbuf/net_msg.h"
#include "engine/render/data/r_data.h"
#include "engine/world/map/p_mapdata.h"
#include "kv/fixed.h"
#include "kv/zone_tags.h"

namespace {
// Applies the server's changes to sectors, sides and polyobjects, and runs the thinkers that carry
// planes and polyobjects to their targets over several tics. The section readers store targets and
// speeds in the map's own structures, then StartPlaneMover or StartPolyMover sets up a mover in a
// table of CL_MAX_MOVERS slots. A plane mover carries its own target and speed, while a polyobject
// mover reads them from the Polyobj each tic, so later entries steer it without a restart. A mover
// removes itself once it arrives.
struct PlaneMover {
  // Must stay the first member: PlaneThink casts the thinker pointer it receives straight to
  // PlaneMover. PolyMover relies on the same layout.
  Thinker thinker;
  Sector* sector;
  int32_t sectorIndex;
  int32_t plane;  // 0 floor, 1 ceiling
  // Points at the sector's floor or ceiling height, so PlaneThink needs no case for the plane.
  fixed_t* height;
  fixed_t target;
  fixed_t speed;  // signed
};

// The flags move and turn are set while that part of the motion is still under way; the mover
// lives until both are 0.
struct PolyMover {
  Thinker thinker;
  int32_t index;
  int32_t move;
  int32_t turn;
};

PlaneMover* planeMovers[CL_MAX_MOVERS];
PolyMover* polyMovers[CL_MAX_MOVERS];

template <typename T>
void Remove(T** table, T* m) {
  // The slot is emptied first, so the table does not keep a pointer to a discarded mover.
  for (int i = 0; i < CL_MAX_MOVERS; i++)
    if (table[i] == m) table[i] = nullptr;
  P_DiscardThinker(&m->thinker);
}

void PlaneThink(void* thinker) {
  auto* m = static_cast<PlaneMover*>(thinker);
  if (!Cl_InGame()) return;
  const fixed_t left = P_WrapSub(m->target, *m->height);
  bool done = false;
  // The last step lands on the target instead of passing it: from 0 to 10 at speed 4 the heights
  // are 4, 8, 10. The 64-bit llabs also holds the magnitude of the lowest 32-bit value.
  if (llabs(left) <= llabs(m->speed)) {
    *m->height = m->target;
    done = true;
  } else {
    *m->height = P_WrapAdd(*m->height, m->speed);
  }
  P_ClientChangeSector(m->sector);
  // Last, because m->sector is still read above.
  if (done) Remove(planeMovers, m);
}

void PolyThink(void* thinker) {
  auto* m = static_cast<PolyMover*>(thinker);
  if (m->index < 0 || m->index >= bw_map.numPolyobjs) {
    Remove(polyMovers, m);
    return;
  }
  Polyobj* po = P_PolyobjAt(m->index);
  const int num = static_cast<int>(static_cast<uint32_t>(m->index) | 0x80000000u);
  if (m->move) {
    fixed_t dx = P_WrapSub(po->destX, po->startSpot.x), dy = P_WrapSub(po->destY, po->startSpot.y);
    // A step is the way left, scaled to the length of speed. With 100 units to go along x at speed
    // 8, twelve steps cover 96 and the thirteenth takes the last 4. A speed of 0 covers the whole
    // distance in one step.
    const fixed_t dist = P_QuickDistance(dx, dy);
    const fixed_t speed = abs(po->speed);
    if (dist > speed && speed != 0) {
      dx = FixedMul(FixedDiv(dx, dist), speed);
      dy = FixedMul(FixedDiv(dy, dist), speed);
    } else {
      m->move = 0;
    }
    PO_MovePolyobj(num, dx, dy);
  }
  if (m->turn) {
    // The unsigned difference read as signed gives the way left within half a turn either side,
    // even across angle 0.
    const int32_t left = static_cast<int32_t>(po->destAngle - po->angle);
    const int32_t speed = static_cast<int32_t>(po->angleSpeed);
    angle_t step = po->angleSpeed;
    // The last step turns by exactly what is left: with 30 degrees to go at 45 per tic, it turns
    // 30 and stops. A destAngle of -1 marks endless rotation, which this test ends only when the
    // speed is 0. The shift by 4 keeps abs away from the lowest int, which a half turn would give.
    if (!speed || (po->destAngle != static_cast<angle_t>(-1) && abs(speed >> 4) >= abs(left >> 4))) {
      step = static_cast<angle_t>(left);
      m->turn = 0;
    }
    PO_RotatePolyobj(num, step);
  }
  if (!m->move && !m->turn) Remove(polyMovers, m);
}

// Takes the first free slot, or returns null when there is none. The thinker is already in the
// list when this returns, so the caller must fill in the remaining fields at once.
template <typename T>
T* NewMover(T** table, ThinkFunc think) {
  for (int i = 0; i < CL_MAX_MOVERS; i++) {
    if (table[i]) continue;
    auto* m = static_cast<T*>(Z_Malloc(sizeof(T), ZONE_LEVEL, nullptr));
    memset(m, 0, sizeof(T));
    m->thinker.function = think;
    P_AppendThinker(&m->thinker);
    table[i] = m;
    return m;
  }
  return nullptr;
}

void StartPlaneMover(int sectorIndex, int plane, fixed_t target, fixed_t speed) {
  if (sectorIndex < 0 || sectorIndex >= bw_map.numSectors) return;
  Sector* sec = P_SectorAt(sectorIndex);
  // A plane has one mover at most; an older one would keep pulling the height towards its old
  // target.
  for (PlaneMover* m : planeMovers)
    if (m && m->sectorIndex == sectorIndex && m->plane == plane) Remove(planeMovers, m);
  fixed_t* height = plane ? &sec->ceilingHeight : &sec->floorHeight;
  if (!speed) {
    *height = target;
    P_ClientChangeSector(sec);
    return;
  }
  PlaneMover* m = NewMover(planeMovers, PlaneThink);
  if (!m) return;  // every slot busy: this change is dropped
  m->sector = sec;
  m->sectorIndex = sectorIndex;
  m->plane = plane;
  m->height = height;
  m->target = target;
  // The sign comes from the direction and not from the caller: from height 128 to target 64, a
  // speed of 2 is stored as -2.
  m->speed = target < *height ? -abs(speed) : abs(speed);
}

void StartPolyMover(int index, bool move, bool turn) {
  PolyMover* m = nullptr;
  // A running mover is reused and its flags are only added to, so a new turn does not stop a move
  // under way.
  for (PolyMover* p : polyMovers)
    if (p && p->index == index) m = p;
  if (!m) m = NewMover(polyMovers, PolyThink);
  if (!m) return;
  m->index = index;
  if (move) m->move = 1;
  if (turn) m->turn = 1;
}

bool ValidTexture(int t) { return t == 0 || t < numtextures; }

// Within the blockmap's extent along x or y: where a polyobject of the map
// can go.
bool InsideMap(fixed_t v, fixed_t origin, int32_t cells) {
  // The far edge is computed in 64 bits, since the extent of a wide map can exceed a 32-bit
  // fixed-point value. Both edges count as inside.
  return v >= origin && static_cast<int64_t>(v) <= origin + (static_cast<int64_t>(cells) << MAPBLOCKSHIFT);
}
}  // namespace

bool Cl_ReadSectorSection(FrameRead& r) {
  for (;;) {
    // Indices travel plus one, which frees 0 to end the section: 5 on the wire is sector 4.
    const int index = Net_ReadPackedShort() - 1;
    if (netBuffer.readShort) return r.Fail("sectors cut short");
    if (index < 0) return true;
    const int flags = Net_ReadPackedShort();
    int floorPic = 0, ceilPic = 0, light = 0, rgb[3] = {};
    fixed_t target[2] = {}, speed[2] = {}, texMove[2][2] = {};
    if (flags & SDF_FLOORPIC) floorPic = Net_ReadPackedShort();
    if (flags & SDF_CEILPIC) ceilPic = Net_ReadPackedShort();
    if (flags & SDF_LIGHT) light = Net_ReadByte();
    static const uint32_t targetFlag[2] = {SDF_FLOOR_TARGET, SDF_CEIL_TARGET};
    static const uint32_t speedFlag[2] = {SDF_FLOOR_SPEED, SDF_CEIL_SPEED};
    static const uint32_t fineFlag[2] = {SDF_FLOOR_SPEED_FINE, SDF_CEIL_SPEED_FINE};
    static const uint32_t moveFlag[2] = {SDF_FLOOR_TEXMOVE, SDF_CEIL_TEXMOVE};
    // On the wire, all of the floor's fields come before the ceiling's.
    for (int p = 0; p < 2; p++) {
      if (flags & targetFlag[p]) target[p] = static_cast<fixed_t>(static_cast<uint32_t>(Net_ReadShort()) << 16);
      if (flags & speedFlag[p])
        speed[p] = Net_ReadByte() << ((flags & fineFlag[p]) ? DELTA_SPEED_FINE_SHIFT : DELTA_SPEED_SHIFT);
      if (flags & moveFlag[p]) {
        texMove[p][0] = Net_ReadShort() * 256;
        texMove[p][1] = Net_ReadShort() * 256;
      }
    }
    static const uint32_t colorFlag[3] = {SDF_COLOR_RED, SDF_COLOR_GREEN, SDF_COLOR_BLUE};
    for (int c = 0; c < 3; c++)
      if (flags & colorFlag[c]) rgb[c] = Net_ReadByte();
    // Checked before the index and the values are used, because a read past the end of the packet
    // gives nothing to rely on.
    if (netBuffer.readShort) return r.Fail("a sector cut short");
    if (index >= bw_map.numSectors) return r.Fail("a sector index beyond the map");
    if (!r.apply) continue;

    Sector* sec = P_SectorAt(index);
    if (flags & SDF_FLOORPIC) sec->floorPic = static_cast<int16_t>(Cl_TranslateLump(floorPic));
    if (flags & SDF_CEILPIC) sec->ceilingPic = static_cast<int16_t>(Cl_TranslateLump(ceilPic));
    if (flags & SDF_LIGHT) sec->lightLevel = static_cast<int16_t>(light);
    for (int p = 0; p < 2; p++) {
      SectorPlane& plane = sec->planes[p];
      if (flags & targetFlag[p]) plane.target = target[p];
      if (flags & speedFlag[p]) plane.speed = speed[p];
      if (flags & moveFlag[p]) {
        plane.texMove[0] = texMove[p][0] / 65536.0f;
        plane.texMove[1] = texMove[p][1] / 65536.0f;
      }
    }
    for (int c = 0; c < 3; c++)
      if (flags & colorFlag[c]) sec->rgb[c] = static_cast<uint8_t>(rgb[c]);
    // Runs after the fields are stored, so an entry with only a speed heads for the last target
    // sent, and one with only a target uses the last speed.
    for (int p = 0; p < 2; p++)
      if (flags & (targetFlag[p] | speedFlag[p])) StartPlaneMover(index, p, sec->planes[p].target, sec->planes[p].speed);
  }
}

bool Cl_ReadSideSection(FrameRead& r) {
  for (;;) {
    const int index = Net_ReadPackedShort() - 1;
    if (netBuffer.readShort) return r.Fail("sides cut short");
    if (index < 0) return true;
    const int flags = Net_ReadByte();
    int top = 0, mid = 0, bottom = 0;
    if (flags & SIDF_TOPTEX) top = Net_ReadPackedShort();
    if (flags & SIDF_MIDTEX) mid = Net_ReadPackedShort();
    if (flags & SIDF_BOTTOMTEX) bottom = Net_ReadPackedShort();
    if (netBuffer.readShort) return r.Fail("a side cut short");
    if (index >= bw_map.numSides) return r.Fail("a side index beyond the map");
    // Textures are used as sent, without the lump translation, so they are checked against the
    // local count. Fields that were not sent are 0 and pass.
    if (!ValidTexture(top) || !ValidTexture(mid) || !ValidTexture(bottom)) return r.Fail("a side's texture out of range");
    if (!r.apply) continue;
    Side* side = P_SideAt(index);
    if (flags & SIDF_TOPTEX) side->topTexture = static_cast<int16_t>(top);
    if (flags & SIDF_MIDTEX) side->midTexture = static_cast<int16_t>(mid);
    if (flags & SIDF_BOTTOMTEX) side->bottomTexture = static_cast<int16_t>(bottom);
  }
}

bool Cl_ReadPolySection(FrameRead& r) {
  for (;;) {
    const int index = Net_ReadPackedShort() - 1;
    if (netBuffer.readShort) return r.Fail("polyobjects cut short");
    if (index < 0) return true;
    const int flags = Net_ReadByte();
    fixed_t destX = 0, destY = 0, speed = 0;
    angle_t destAngle = 0, angleSpeed = 0;
    if (flags & PODF_DEST_X) destX = Cl_ReadFixed();
    if (flags & PODF_DEST_Y) destY = Cl_ReadFixed();
    if (flags & PODF_SPEED) speed = Net_ReadShort() * 256;
    if (flags & PODF_DEST_ANGLE) destAngle = static_cast<angle_t>(Net_ReadShort()) << 16;
    if (flags & PODF_ANGSPEED) angleSpeed = static_cast<angle_t>(Net_ReadShort()) << 16;
    if (netBuffer.readShort) return r.Fail("a polyobject cut short");
    if (index >= bw_map.numPolyobjs) return r.Fail("a polyobject index beyond the map");
    // Only coordinates that were sent are tested; an unsent one is 0 here, which may lie outside
    // the map.
    if (((flags & PODF_DEST_X) && !InsideMap(destX, bw_map.blockmapOriginX, bw_map.blockmapWidth)) ||
        ((flags & PODF_DEST_Y) && !InsideMap(destY, bw_map.blockmapOriginY, bw_map.blockmapHeight)))
      return r.Fail("a polyobject's destination outside the map");
    Polyobj* po = P_PolyobjAt(index);
    if (!r.apply) continue;
    if (flags & PODF_DEST_X) po->destX = destX;
    if (flags & PODF_DEST_Y) po->destY = destY;
    if (flags & PODF_SPEED) po->speed = speed;
    if (flags & PODF_DEST_ANGLE) po->destAngle = destAngle;
    if (flags & PODF_ANGSPEED) po->angleSpeed = angleSpeed;
    // Must follow the store of the sent angle, so that endless rotation wins when both flags are
    // set.
    if (flags & PODF_PERPETUAL_ROTATE) po->destAngle = static_cast<angle_t>(-1);
    StartPolyMover(index, (flags & (PODF_DEST_X | PODF_DEST_Y | PODF_SPEED)) != 0,
                   (flags & (PODF_DEST_ANGLE | PODF_ANGSPEED | PODF_PERPETUAL_ROTATE)) != 0);
  }
}

void Cl_ClearMovers(bool discard) {
  for (int i = 0; i < CL_MAX_MOVERS; i++) {
    // With discard false the movers are only forgotten and their thinkers are left untouched.
    if (discard && planeMovers[i]) P_DiscardThinker(&planeMovers[i]->thinker);
    if (discard && polyMovers[i]) P_DiscardThinker(&polyMovers[i]->thinker);
    planeMovers[i] = nullptr;
    polyMovers[i] = nullptr;
  }
}

int Cl_PlaneMoverCount() {
  int n = 0;
  for (PlaneMover* m : planeMovers) n += m != nullptr;
  return n;
}
int Cl_PolyMoverCount() {
  int n = 0;
  for (PolyMover* m : polyMovers) n += m != nullptr;
  return n;
}
