// Building the deltas of a frame: the live world against the register plus
// the oldest pending delta of each thing.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/defs/def_main.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_values.h"
#include "engine/net/core/net_main.h"
#include "engine/net/deltas/sv_delta_vars.h"
#include "engine/net/deltas/sv_pool.h"
#include "engine/net/deltas/sv_watch.h"
#include "engine/world/map/p_mapdata.h"
#include "engine/world/sight/p_sight.h"
#include "engine/world/thinkers/p_think.h"
#include "kv/defs.h"

namespace {
constexpr int OBJECT_RANGE = 1500;  // map units around the view object
constexpr int SIDE_CELLS = 4;       // 9 x 9 cells
constexpr int POLY_CELLS = 5;       // 11 x 11 cells

angle_t lastAngles[MAXPLAYERS];
}  // namespace

uint32_t Sv_SectorDifferences(const SectorDeltaBody& a, const SectorDeltaBody& b) {
  uint32_t f = 0;
  if (a.floorPic != b.floorPic) f |= SDF_FLOORPIC;
  if (a.ceilingPic != b.ceilingPic) f |= SDF_CEILPIC;
  if (a.lightLevel != b.lightLevel) f |= SDF_LIGHT;
  if (a.planes[0].target != b.planes[0].target) f |= SDF_FLOOR_TARGET;
  if (a.planes[0].speed != b.planes[0].speed) f |= SDF_FLOOR_SPEED;
  if (memcmp(a.planes[0].texMove, b.planes[0].texMove, sizeof a.planes[0].texMove)) f |= SDF_FLOOR_TEXMOVE;
  if (a.planes[1].target != b.planes[1].target) f |= SDF_CEIL_TARGET;
  if (a.planes[1].speed != b.planes[1].speed) f |= SDF_CEIL_SPEED;
  if (memcmp(a.planes[1].texMove, b.planes[1].texMove, sizeof a.planes[1].texMove)) f |= SDF_CEIL_TEXMOVE;
  if (a.rgb[0] != b.rgb[0]) f |= SDF_COLOR_RED;
  if (a.rgb[1] != b.rgb[1]) f |= SDF_COLOR_GREEN;
  if (a.rgb[2] != b.rgb[2]) f |= SDF_COLOR_BLUE;
  return f;
}

uint32_t Sv_SideDifferences(const SideDeltaBody& now, const SideDeltaBody& base) {
  uint32_t f = 0;
  if (now.topTexture != base.topTexture) f |= SIDF_TOPTEX;
  if (now.midTexture != base.midTexture) f |= SIDF_MIDTEX;
  if (now.bottomTexture != base.bottomTexture) f |= SIDF_BOTTOMTEX;
  return f;
}

namespace {

// What a build works with.
struct Build {
  int player;
  DeltaPool* pool;
  MobjBase* view;
  uint32_t forced;
  uint32_t exclusion;
};

bool WithinRange(const MobjBase* view, fixed_t x, fixed_t y) {
  return (P_QuickDistance(P_WrapSub(x, view->x), P_WrapSub(y, view->y)) >> 16) <= OBJECT_RANGE;
}

// The start of a delta: the register entry with the oldest pending delta of
// the thing on top (what the client will have once that one arrives).
void Base(DeltaPool& pool, Delta* base, int kind, int32_t key, const Delta* registered) {
  *base = registered ? *registered : Sv_BlankDelta(kind);
  base->kind = kind;
  if (const Delta* pending = Sv_OldestPending(pool, kind, key)) Sv_ApplyDelta(base, pending);
}

// flags = forced | (differences & ~exclusion); a nonzero result becomes a
// pending delta of the current set.
void Finish(Build& b, const Delta& body, uint32_t differences, uint32_t forced, uint32_t exclusion) {
  uint32_t flags = forced | (differences & ~exclusion);
  if (!flags) return;
  Delta* live = Sv_NewDelta(body.kind);
  *live = body;
  live->flags = flags;
  live->setId = b.pool->setId;
  live->sentTic = bw_values.gameTic - deltaResendTics - 1;  // due at once if it misses this frame
  Sv_AppendPending(*b.pool, live);
  Sv_WatchNote(body.kind, Sv_DeltaKey(live));
}

uint32_t MobjDifferences(const MobjBase& a, const MobjBase& b) {
  uint32_t f = 0;
  if (a.x != b.x) f |= MDF_POS_X;
  if (a.y != b.y) f |= MDF_POS_Y;
  if (a.z != b.z) f |= MDF_POS_Z;
  if (a.momx != b.momx) f |= MDF_MOM_X;
  if (a.momy != b.momy) f |= MDF_MOM_Y;
  if (a.momz != b.momz) f |= MDF_MOM_Z;
  if (a.angle != b.angle) f |= MDF_ANGLE;
  if (a.selector != b.selector) f |= MDF_SELECTOR;
  if (a.state != b.state && !Def_IsStateInSequence(a.state, b.state)) f |= MDF_STATE;
  if (a.radius != b.radius) f |= MDF_RADIUS;
  if (a.height != b.height) f |= MDF_HEIGHT;
  if ((a.ddflags & DELTA_MOBJ_FLAG_MASK) != (b.ddflags & DELTA_MOBJ_FLAG_MASK)) f |= MDF_FLAGS;
  if (a.floorclip != b.floorclip) f |= MDF_FLOORCLIP;
  return f;
}

void MobjDelta(Build& b, MobjBase* mo, uint32_t forced, uint32_t exclusion) {
  uint16_t id = mo->thinker.id;
  RegisterMobj* known = Sv_FindRegistered(*b.pool, id);
  if (!forced && !Sv_OldestPending(*b.pool, DT_MOBJ, id)) {
    // Nothing on the way: the client has the registered image (or none), and
    // an object that did not change from it needs no delta built.
    static const MobjBase blank = [] {
      MobjBase m;
      memset(static_cast<void*>(&m), 0, sizeof m);
      return m;
    }();
    if (!(MobjDifferences(*mo, known ? Sv_RegisterImage(*b.pool, *known) : blank) & ~exclusion)) return;
  }
  Delta base;
  Delta reg;
  const Delta* registered = nullptr;
  if (known) {
    reg = Sv_BlankDelta(DT_MOBJ);
    reg.mobj = Sv_RegisterImage(*b.pool, *known);
    registered = &reg;
  }
  Base(*b.pool, &base, DT_MOBJ, id, registered);
  Delta live = Sv_BlankDelta(DT_MOBJ);
  live.mobj = *mo;
  Finish(b, live, MobjDifferences(*mo, base.mobj), forced, exclusion);
}

// A map object that can travel (it has an identity and is not local), with
// what the walk of a build reads of it first.
struct Traveller {
  MobjBase* mo;
  fixed_t x, y;
  uint16_t id;
  bool hidden;
  bool player;
};

bool Travels(const MobjBase* mo) {
  // An object without an identity (every id was in use) cannot travel.
  return !(mo->ddflags & DDMF_LOCAL) && mo->thinker.id;
}

Traveller TravellerOf(MobjBase* mo) {
  return Traveller{mo, mo->x, mo->y, mo->thinker.id, (mo->ddflags & DDMF_DONTDRAW) != 0, mo->dplayer != nullptr};
}

void VisitMobj(Build& b, const Traveller& t) {
  MobjBase* mo = t.mo;
  if (mo == b.view || WithinRange(b.view, t.x, t.y) || (bw_values.sendAllPlayers && t.player)) {
    uint32_t exclusion = 0, forced = 0;
    if (mo == b.view) {
      if (BW_GetPlayerRecord(b.player)->flags & EPF_FIXPOS) {
        exclusion = 0xF80;
        forced = MDF_POS | MDF_MOM;
      } else {
        exclusion = 0xFBF;
      }
    }
    if (t.hidden) exclusion |= 0xFC0;
    MobjDelta(b, mo, forced, exclusion);
    return;
  }
  // Where the client has it (the image itself runs its tics when a delta
  // is built against it).
  const MobjSlot* slot = Sv_MobjSlot(*b.pool, t.id);
  if (!slot || !slot->known) return;
  fixed_t x, y;
  Sv_ImagePlace(*b.pool, *slot, &x, &y);
  if (WithinRange(b.view, x, y)) MobjDelta(b, mo, 0, t.hidden ? 0xFC0 : 0);  // the client sees it leave
}

template <typename T>
void PrefetchRecord(const T* p) {
  const char* c = reinterpret_cast<const char*>(p);
  for (size_t at = 0; at < sizeof(T); at += 64) __builtin_prefetch(c + at);
  __builtin_prefetch(c + sizeof(T) - 1);
}

void PrefetchSlot(Build& b, const Traveller& t) {
  if (const MobjSlot* slot = Sv_MobjSlot(*b.pool, t.id)) PrefetchRecord(slot);
}

// What the visit of a traveller will read when it builds a delta (nothing
// is asked for an object out of range whose image is out of range too).
void PrefetchImage(Build& b, const Traveller& t) {
  const MobjSlot* slot = Sv_MobjSlot(*b.pool, t.id);
  if (!slot || !slot->known) return;
  if (!WithinRange(b.view, t.x, t.y) && t.mo != b.view) {
    fixed_t x, y;
    Sv_ImagePlace(*b.pool, *slot, &x, &y);
    if (!WithinRange(b.view, x, y)) return;
  }
  PrefetchRecord(slot->known);
  PrefetchRecord(t.mo);
}

int VisitThinker(Thinker* th, void* data) {
  auto* mo = reinterpret_cast<MobjBase*>(th);
  if (Travels(mo)) VisitMobj(*static_cast<Build*>(data), TravellerOf(mo));
  return 1;
}

// The travelling objects in the order of the thinkers, found by the first
// build of a pass for every build of it (the world stands still in a pass).
std::vector<Traveller> travellers;
uint32_t travellersPass = 0;

int CollectTraveller(Thinker* th, void*) {
  auto* mo = reinterpret_cast<MobjBase*>(th);
  if (Travels(mo)) travellers.push_back(TravellerOf(mo));
  return 1;
}

void MobjDeltas(Build& b) {
  const uint32_t pass = Sv_FramePass();
  if (!pass) {
    P_IterateThinkers(1, VisitThinker, &b);
    return;
  }
  if (travellersPass != pass) {
    travellersPass = pass;
    travellers.clear();
    P_IterateThinkers(1, CollectTraveller, nullptr);
  }
  // The slots, register images and objects a visit reads lie anywhere in
  // memory: each is asked for some visits ahead of its turn, the slot
  // first, then what the slot leads to.
  const size_t count = travellers.size();
  constexpr size_t SLOT_AHEAD = 16, IMAGE_AHEAD = 8;
  for (size_t k = 0; k < count; k++) {
    if (k + SLOT_AHEAD < count) PrefetchSlot(b, travellers[k + SLOT_AHEAD]);
    if (k + IMAGE_AHEAD < count) PrefetchImage(b, travellers[k + IMAGE_AHEAD]);
    VisitMobj(b, travellers[k]);
  }
}

void GoneObjects(Build& b) {
  // No identity freed since the last look: only an object that came into
  // the register since may be gone, and with none of those gone, none is.
  DeltaPool& pool = *b.pool;
  const uint32_t letGo = P_ThinkerIdsLetGo();
  if (!pool.goneDue && pool.goneChecked == letGo) {
    bool fresh = false;
    for (uint16_t id : pool.goneFresh) fresh = fresh || (Sv_FindRegistered(pool, id) && !P_ThinkerIdInUse(id));
    pool.goneFresh.clear();
    if (!fresh) return;
  }
  // In the register's order, as the deltas of the set go.
  pool.goneDue = false;
  pool.goneChecked = letGo;
  pool.goneFresh.clear();
  for (auto it = b.pool->mobjs.begin(); it != b.pool->mobjs.end();) {
    if (P_ThinkerIdInUse(it->first)) {
      ++it;
      continue;
    }
    Delta gone = Sv_BlankDelta(DT_MOBJ);
    gone.mobj.thinker.id = it->first;
    Finish(b, gone, 0, MDF_GONE, 0);
    if (MobjSlot* slot = Sv_MobjSlot(*b.pool, it->first)) slot->known = nullptr;
    it = b.pool->mobjs.erase(it);
  }
}

PlayerDeltaBody PlayerImage(int i) {
  EnginePlayer* p = BW_GetPlayerRecord(i);
  MobjBase* mo = p->mo;
  PlayerDeltaBody b{};
  b.player = i;
  b.mobjId = static_cast<int16_t>(mo->thinker.id);
  const uint8_t* cmd = netClients[i].lastCommand;
  if (cmd && gx.ticcmdSize >= 3) {
    b.forwardMove = static_cast<int8_t>(cmd[1]);
    b.sideMove = static_cast<int8_t>(cmd[2]);
  }
  b.angle = mo->angle;
  b.turn = mo->angle - lastAngles[i];
  b.friction = GX_MobjFriction(mo);
  b.extraLight = p->extraLight;
  b.fixedColormap = p->fixedColormap;
  b.filter = p->filter;
  b.clAngle = mo->angle;
  b.lookDir = p->lookDir;
  b.psprites[0] = p->psprites[0];
  b.psprites[1] = p->psprites[1];
  return b;
}

uint32_t PspriteDifferences(const EnginePlayerSprite& a, const EnginePlayerSprite& b, bool offsets) {
  uint32_t f = 0;
  if (a.state != b.state) f |= PSDF_STATE;
  if (a.light != b.light) f |= PSDF_LIGHT;
  if (a.alpha != b.alpha) f |= PSDF_ALPHA;
  if (Sv_PspritePositionState(a) != Sv_PspritePositionState(b)) f |= PSDF_STATEPOS;
  if (offsets && (a.x != b.x || a.y != b.y)) f |= PSDF_OFFSET;
  return f;
}

uint32_t PlayerDifferences(const PlayerDeltaBody& a, const PlayerDeltaBody& b) {
  uint32_t f = 0;
  if (a.mobjId != b.mobjId) f |= PDF_MOBJ;
  if (a.forwardMove != b.forwardMove) f |= PDF_FORWARDMOVE;
  if (a.sideMove != b.sideMove) f |= PDF_SIDEMOVE;
  if (a.angle != b.angle) f |= PDF_ANGLE;
  if (a.turn != b.turn) f |= PDF_TURN;
  if (a.friction != b.friction) f |= PDF_FRICTION;
  if (a.extraLight != b.extraLight || a.fixedColormap != b.fixedColormap) f |= PDF_EXTRALIGHT;
  if (a.filter != b.filter) f |= PDF_FILTER;
  if (a.clAngle != b.clAngle) f |= PDF_CLYAW;
  if (a.lookDir != b.lookDir) f |= PDF_CLPITCH;
  uint32_t s0 = PspriteDifferences(a.psprites[0], b.psprites[0], true);
  uint32_t s1 = PspriteDifferences(a.psprites[1], b.psprites[1], false);
  f |= s0 << PDF_PSPRITE0_SHIFT | s1 << PDF_PSPRITE1_SHIFT;
  if (s0 | s1) f |= PDF_PSPRITES;
  return f;
}

void PlayerDeltas(Build& b) {
  for (int i = 0; i < MAXPLAYERS; i++) {
    EnginePlayer* p = BW_GetPlayerRecord(i);
    if (!p->inGame || !p->mo) continue;
    const bool own = i == b.player;
    if (!bw_values.sendAllPlayers && !own && !WithinRange(b.view, p->mo->x, p->mo->y)) continue;
    uint32_t exclusion = 0x70DE;
    if (own) exclusion = (p->flags & EPF_FIXANGLES) ? 0x1E : 0x301E;
    Delta reg;
    const Delta* registered = nullptr;
    if (b.pool->playerKnown[i]) {
      reg = Sv_BlankDelta(DT_PLAYER);
      reg.player = b.pool->players[i];
      registered = &reg;
    }
    Delta base;
    Base(*b.pool, &base, DT_PLAYER, i, registered);
    Delta live = Sv_BlankDelta(DT_PLAYER);
    live.player = PlayerImage(i);
    uint32_t differences = PlayerDifferences(live.player, base.player);
    if (exclusion & PDF_PSPRITES) differences &= 0xFFFF;  // no weapon sprites without their section flag
    Finish(b, live, differences, 0, exclusion);
    if (own) p->flags &= ~(EPF_FIXANGLES | EPF_FIXPOS);
  }
}

void LumpDelta(Build& b, int lump) {
  if (lump <= 0 || Sv_LumpKnown(b.player, lump) || Sv_OldestPending(*b.pool, DT_LUMP, lump)) return;
  Delta d = Sv_BlankDelta(DT_LUMP);
  d.lump.lump = lump;
  Finish(b, d, 1, 0, 0);
}

void SectorDelta(Build& b, int index, uint32_t exclusion) {
  if (static_cast<size_t>(index) >= b.pool->sectors.size()) return;
  if (!Sv_OldestPending(*b.pool, DT_SECTOR, index) &&
      !(Sv_SectorDifferences(Sv_SectorImage(index), b.pool->sectors[static_cast<size_t>(index)]) & ~exclusion))
    return;
  Delta reg = Sv_BlankDelta(DT_SECTOR);
  reg.sector = b.pool->sectors[static_cast<size_t>(index)];
  Delta base;
  Base(*b.pool, &base, DT_SECTOR, index, &reg);
  Delta live = Sv_BlankDelta(DT_SECTOR);
  live.sector = Sv_SectorImage(index);
  const SectorDeltaBody& body = live.sector;
  uint32_t flags = Sv_SectorDifferences(body, base.sector) & ~exclusion;
  int floorPic = body.floorPic, ceilingPic = body.ceilingPic;
  Finish(b, live, flags, 0, 0);
  if (flags & SDF_FLOORPIC) LumpDelta(b, floorPic);
  if (flags & SDF_CEILPIC) LumpDelta(b, ceilingPic);
}

bool InsideBox(const int32_t* box, int bx, int by, int n) {
  return bx >= box[BOXLEFT] - n && bx <= box[BOXRIGHT] + n && by >= box[BOXBOTTOM] - n && by <= box[BOXTOP] + n;
}

void SectorDeltas(Build& b) {
  const Sector* own = b.view->subsector ? b.view->subsector->sector : nullptr;
  const int bx = P_BlockColumn(b.view->x), by = P_BlockRow(b.view->y);
  auto visit = [&](int i) {
    const Sector* r = P_SectorAt(i);
    if (r == own) {
      SectorDelta(b, i, 0);
      return;
    }
    if (!InsideBox(r->blockBox, bx, by, sectorMaxCells)) return;
    if (InsideBox(r->blockBox, bx, by, sectorMinCells)) {
      SectorDelta(b, i, 0);
    } else if (!own || P_RejectAllows(own, r)) {
      SectorDelta(b, i, InsideBox(r->blockBox, bx, by, sectorFullCells) ? 0u : static_cast<uint32_t>(SDF_LIGHT));
    }
  };
  // In a pass only the sectors that changed somewhere can give a delta, in
  // the same order.
  if (Sv_WatchReady()) {
    for (int i : Sv_WatchSectors())
      if (i < bw_map.numSectors) visit(i);
  } else {
    for (int i = 0; i < bw_map.numSectors; i++) visit(i);
  }
}

void SideDelta(Build& b, int index) {
  if (index < 0 || static_cast<size_t>(index) >= b.pool->sides.size()) return;
  // Nothing on the way and nothing changed from what the client has: no delta.
  if (!Sv_OldestPending(*b.pool, DT_SIDE, index) &&
      !Sv_SideDifferences(Sv_SideImage(index), b.pool->sides[static_cast<size_t>(index)]))
    return;
  Delta reg = Sv_BlankDelta(DT_SIDE);
  reg.side = b.pool->sides[static_cast<size_t>(index)];
  Delta base;
  Base(*b.pool, &base, DT_SIDE, index, &reg);
  Delta live = Sv_BlankDelta(DT_SIDE);
  live.side = Sv_SideImage(index);
  Finish(b, live, Sv_SideDifferences(live.side, base.side), 0, 0);
}

// Whether a side held by a line of the cells around (bx, by) may give a
// delta: outside a pass, always.
bool SidesDue(Build& b, int bx, int by) {
  if (!Sv_WatchReady()) return true;
  for (int s : Sv_WatchSides()) {
    if (static_cast<size_t>(s) >= b.pool->sides.size() ||
        !Sv_WatchSideIn(s, bx - SIDE_CELLS, by - SIDE_CELLS, bx + SIDE_CELLS, by + SIDE_CELLS))
      continue;
    if (Sv_OldestPending(*b.pool, DT_SIDE, s) ||
        Sv_SideDifferences(Sv_WatchSide(s), b.pool->sides[static_cast<size_t>(s)]))
      return true;
  }
  return false;
}

int VisitLine(Line* line, void* data) {
  Build& b = *static_cast<Build*>(data);
  SideDelta(b, line->sideNum[0]);
  SideDelta(b, line->sideNum[1]);
  return 1;
}

int VisitPolyobj(Polyobj* po, void* data) {
  Build& b = *static_cast<Build*>(data);
  int index = P_RecordIndex(bw_map.polyobjs, gx.polyobjSize, po);
  if (index < 0 || static_cast<size_t>(index) >= b.pool->polys.size()) return 1;
  Delta reg = Sv_BlankDelta(DT_POLY);
  reg.poly = b.pool->polys[static_cast<size_t>(index)];
  Delta base;
  Base(*b.pool, &base, DT_POLY, index, &reg);
  Delta live = Sv_BlankDelta(DT_POLY);
  live.poly = Sv_PolyImage(index);
  uint32_t f = 0;
  if (live.poly.destX != base.poly.destX) f |= PODF_DEST_X;
  if (live.poly.destY != base.poly.destY) f |= PODF_DEST_Y;
  if (live.poly.speed != base.poly.speed) f |= PODF_SPEED;
  if (live.poly.destAngle != base.poly.destAngle) f |= PODF_DEST_ANGLE;
  if (live.poly.angleSpeed != base.poly.angleSpeed) f |= PODF_ANGSPEED;
  Finish(b, live, f, 0, 0);
  return 1;
}

}  // namespace

void Sv_StorePlayerAngles() {
  for (int i = 0; i < MAXPLAYERS; i++) {
    EnginePlayer* p = BW_GetPlayerRecord(i);
    if (p->inGame && p->mo) lastAngles[i] = p->mo->angle;
  }
}

void Sv_BuildDeltas(int player) {
  if (player < 0 || player >= MAXPLAYERS) return;
  int viewPlayer = netClients[player].viewPlayer;
  if (viewPlayer < 0 || viewPlayer >= MAXPLAYERS) viewPlayer = player;
  MobjBase* view = BW_GetPlayerRecord(viewPlayer)->mo;
  if (!view) return;
  DeltaPool& pool = deltaPools[player];
  Sv_BeginDeltaSet(pool);
  Build b{player, &pool, view, 0, 0};

  GoneObjects(b);
  MobjDeltas(b);
  PlayerDeltas(b);
  SectorDeltas(b);

  const int bx = P_BlockColumn(view->x), by = P_BlockRow(view->y);
  P_NewValidCount();
  if (SidesDue(b, bx, by))
    for (int y = by - SIDE_CELLS; y <= by + SIDE_CELLS; y++)
      for (int x = bx - SIDE_CELLS; x <= bx + SIDE_CELLS; x++) P_ForEachLineInBlock(x, y, VisitLine, &b);
  if (bw_map.numPolyobjs > 0) {
    P_NewValidCount();
    for (int y = by - POLY_CELLS; y <= by + POLY_CELLS; y++)
      for (int x = bx - POLY_CELLS; x <= bx + POLY_CELLS; x++) P_ForEachPolyobjInBlock(x, y, VisitPolyobj, &b);
  }
}
