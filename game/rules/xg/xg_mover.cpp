// XG plane movers and stair builders.
#include "game/rules/xg/xg_mover.h"

#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/specials/p_spec.h"
#include "game/rules/xg/xg_line.h"
#include "game/rules/xg/xg_sector.h"
#include "kv/imports.h"
#include "kv/map.h"
#include "kv/zone_tags.h"

namespace {

// Moves floors and ceilings for XG lines with one thinker per moving plane. The starters get a
// mover from XG_NewPlaneMover, which first ends an earlier mover of the same plane, then fill it
// and append it to the thinker list. XG_PlaneMoverThinker moves the plane once any delay is over,
// and XG_MoverStopped tells the origin line about arrival or blocking. Stairs use the same movers
// and spread from sector to sector by mark bytes: reached in this pass, built, then spread from.
// The marks outlive a call, so sectors stay taken until the marks are cleared.
enum { MARK_BUILT = 0x1, MARK_THIS_PASS = 0x2, MARK_SPREAD = 0x4 };

ThinkFunc MoverFunc() { return reinterpret_cast<ThinkFunc>(&XG_PlaneMoverThinker); }

fixed_t& PlaneOf(Sector* s, int ceiling) { return ceiling ? s->ceilingHeight : s->floorHeight; }
fixed_t& OriginalOf(Sector* s, int ceiling) { return ceiling ? s->origCeiling : s->origFloor; }
void SetPlanePic(Sector* s, int ceiling, int texture) {
  if (ceiling) s->ceilingPic = static_cast<int16_t>(texture);
  else s->floorPic = static_cast<int16_t>(texture);
}

void Sound(Sector* s, int sound) {
  if (sound) P_SectorSound(s, sound);
}

// The sector must be an element of the Sectors() array, as the result indexes the stair marks.
int SectorIndex(const Sector* s) { return static_cast<int>(s - Sectors()); }

// Sectors of a reference and the largest of their specials and a start.
struct TypeScan {
  int type;
};
int LargestSpecial(Sector* s, int, void* data) {
  auto* scan = static_cast<TypeScan*>(data);
  if (s->special > scan->type) scan->type = s->special;
  return 1;
}

}  // namespace

XgPlaneMover* XG_NewPlaneMover(Sector* sector, int ceiling) {
  if (Thinker* head = engineTable.thinkerHead)
    for (Thinker* th = head->next; th && th != head;) {
      // Read before anything below can discard this thinker.
      Thinker* next = th->next;
      if (th->function == MoverFunc()) {
        auto* old = reinterpret_cast<XgPlaneMover*>(th);
        if (old->sector == sector && old->ceiling == ceiling) {
          XG_MoverStopped(old, 0);
          // XG_MoverStopped discards a blocked mover only when one of its block flags is set. One
          // without them still has its function here and is discarded now, so that two movers
          // never pull at the same plane.
          if (th->function == MoverFunc()) P_DiscardThinker(th);
        }
      }
      th = next;
    }
  auto* m = static_cast<XgPlaneMover*>(Z_MallocClear(sizeof(XgPlaneMover), ZONE_LEVEL, nullptr));
  m->thinker.function = MoverFunc();
  m->sector = sector;
  m->ceiling = ceiling;
  // The cleared block holds 0, which counts as a type to set on arrival, so "no change" needs a
  // negative number.
  m->setSectorType = -1;
  return m;
}

// Arrival picks the END flags and blocking the BLOCK flags. An arrived mover is discarded in any
// case; a blocked one without a BLOCK flag stays in the list and tries again on the next tick.
void XG_MoverStopped(XgPlaneMover* m, int arrived) {
  int32_t activate = arrived ? XGMF_END_ACTIVATE : XGMF_BLOCK_ACTIVATE;
  int32_t deactivate = arrived ? XGMF_END_DEACTIVATE : XGMF_BLOCK_DEACTIVATE;
  if (m->origin && m->origin->xg) {
    auto* xg = static_cast<XgLine*>(m->origin->xg);
    if (m->flags & activate) XG_ActivateLine(1, &xg->info, m->origin, 0, XG_DummyActivator());
    if (m->flags & deactivate) XG_ActivateLine(0, &xg->info, m->origin, 0, XG_DummyActivator());
  }
  if (arrived || (m->flags & (activate | deactivate))) P_DiscardThinker(&m->thinker);
}

void XG_PlaneMoverThinker(XgPlaneMover* m) {
  Sector* s = m->sector;
  fixed_t floor = s->floorHeight, ceil = s->ceilingHeight;
  // The timer is tested before it is lowered, so a delay of 35 tics ends on the 36th call. That
  // same call plays the start and move sounds and makes the first move.
  if (m->timer-- <= 0) {
    if (m->flags & XGMF_DELAYED) {
      m->flags &= ~XGMF_DELAYED;
      Sound(s, m->startSound);
    }
    m->timer = XG_RandomInt(m->minInterval, m->maxInterval);
    Sound(s, m->moveSound);
  }
  if (m->flags & XGMF_DELAYED) return;

  int c = m->ceiling;
  fixed_t here = c ? ceil : floor;
  int dir = m->destination > here ? 1 : -1;
  int crush = m->flags & XGMF_CRUSH;
  // The result is read as 1 for a blocked move and 2 for a plane that has reached its destination.
  int r = P_MovePlane(s, m->speed, m->destination, crush, c, dir);
  if (m->flags & XGMF_SET_ORIGINAL) OriginalOf(s, c) = PlaneOf(s, c);
  bool blocked = r == 1;
  if (m->flags & XGMF_FOLLOW) {
    // The gap is taken from the heights before this tick's move, so the other plane heads for a
    // destination just as far away. Floor 0, ceiling 128 and destination 64 send the ceiling to
    // 192; for a ceiling mover the gap is negative.
    fixed_t gap = (c ? floor : ceil) - here;
    int other = P_MovePlane(s, m->speed, m->destination + gap, crush, !c, dir);
    if (m->flags & XGMF_SET_ORIGINAL) OriginalOf(s, !c) = PlaneOf(s, !c);
    if (other == 1) blocked = true;
  }
  if (r == 2 && !blocked) {
    // Copied out first, because the mover must not be read once it has been discarded.
    int texture = m->setTexture, type = m->setSectorType, sound = m->endSound;
    XG_MoverStopped(m, 1);  // the mover is discarded here
    if (texture > 0) SetPlanePic(s, c, texture);
    if (type >= 0) XG_SetSectorType(s, type);
    Sound(s, sound);
    return;
  }
  if (!blocked) return;
  // A crushing mover is never turned back: it goes on at the crush speed, and keeps that speed
  // after the obstacle is gone.
  if (crush) {
    m->speed = m->crushSpeed;
    return;
  }
  // Both planes return to their heights from the start of the tick. The speed is the whole
  // distance, so a single call is enough.
  if (s->floorHeight != floor)
    P_MovePlane(s, std::abs(s->floorHeight - floor), floor, 0, 0, floor > s->floorHeight ? 1 : -1);
  if (s->ceilingHeight != ceil)
    P_MovePlane(s, std::abs(s->ceilingHeight - ceil), ceil, 0, 1, ceil > s->ceilingHeight ? 1 : -1);
  XG_MoverStopped(m, 0);
}

// Called once per sector of a line, with `state` carrying data from one call to the next: idata
// says whether sounds are still to be given out, fdata is the delay in seconds for this sector.
void XG_StartPlaneMover(Line* line, XgLine* state, Sector* sector, int ceiling, Mobj* activator) {
  const XgLineType* t = &state->info;
  const int32_t* v = t->iparm;
  const float* f = t->fparm;
  bool first = state->idata != 0;
  XgPlaneMover* m = XG_NewPlaneMover(sector, ceiling);
  m->origin = line;
  fixed_t height;
  int texture;
  if (!XG_GetPlane(line, sector, v[2], &height, &texture)) height = sector->floorHeight;
  // Values from the definitions, held to the ranges they are kept in.
  m->destination = FixedClamp(static_cast<int64_t>(height) + FixedFromUnits(f[2]));
  m->speed = FixedFromUnits(f[0]);
  m->crushSpeed = FixedFromUnits(f[1]);
  const double tics = f[3] * 35.0;
  m->minInterval = !(tics == tics) ? 0 : tics <= INT32_MIN ? INT32_MIN : tics >= INT32_MAX ? INT32_MAX : static_cast<int>(tics);
  m->maxInterval = static_cast<int>(f[4] * 35);
  m->flags = v[3] & 0xFF;
  m->startSound = 0;
  if (first) {
    m->endSound = v[5];
    m->moveSound = v[6];
  }
  m->setTexture = XG_GetPlane(line, sector, v[9], &height, &texture) ? texture : v[10];
  m->timer = XG_RandomInt(m->minInterval, m->maxInterval);
  if (state->fdata > 0) {
    m->timer = static_cast<int>(state->fdata * 35);
    m->flags |= XGMF_DELAYED;
  }
  // Each sector waits longer than the one before. With fdata at 1 and f[6] at 0.5, three sectors
  // get timers of 35, 52 and 70 tics.
  state->fdata += f[6];
  P_AppendThinker(&m->thinker);
  if (first) Sound(sector, v[4]);
  int now = XG_GetPlane(line, sector, v[7], &height, &texture) ? texture : v[8];
  if (now > 0) SetPlanePic(sector, ceiling, now);
  // `first` was read at the top, so this sector keeps its sounds and only the later ones go
  // without.
  if (v[3] & 0x100) state->idata = 0;
  // The scan starts at v[12], so smaller specials do not count: a start of 5 with specials 3 and 9
  // gives 9, with 3 and 4 it gives 5.
  TypeScan scan{v[12]};
  if (XG_TraverseSectors(line, v[11], v[12], LargestSpecial, &scan) && v[11]) XG_SetSectorType(sector, scan.type);
  scan.type = v[14];
  if (XG_TraverseSectors(line, v[13], v[14], LargestSpecial, &scan) && v[13]) m->setSectorType = scan.type;
}

// Step 0 stores the starting height in `base`, which later steps build on, so it has to run first.
// With f[1] at 8, step 0 goes to base + 8 and step 2 to base + 24. Returns 0 for a sector already
// built.
int XG_StairStep(Sector* sector, int ceiling, Line* line, const XgLineType* t, int n) {
  static fixed_t base;
  uint8_t* marks = XG_StairMarks();
  if (!marks) return 0;
  int index = SectorIndex(sector);
  if (marks[index] & MARK_BUILT) return 0;
  marks[index] |= MARK_THIS_PASS;
  XgPlaneMover* m = XG_NewPlaneMover(sector, ceiling);
  m->origin = line;
  const int32_t* v = t->iparm;
  const float* f = t->fparm;
  if (n == 0) base = PlaneOf(sector, ceiling);
  m->destination = base + static_cast<fixed_t>((n + 1) * f[1] * FRACUNIT);
  m->speed = static_cast<fixed_t>((n * f[6] + f[0]) * FRACUNIT);
  // With a negative f[6] the speed falls from step to step; this floor keeps late steps creeping
  // towards their destination.
  if (m->speed <= 0) m->speed = 65;
  m->minInterval = static_cast<int>(f[4] * 35);
  m->maxInterval = static_cast<int>(f[5] * 35);
  if (v[8]) m->flags |= XGMF_CRUSH;
  m->endSound = v[6];
  m->moveSound = v[7];
  float delay = n * f[3] + f[2];
  if (delay > 0) {
    m->timer = static_cast<int>(delay * 35);
    m->flags |= XGMF_DELAYED;
    m->startSound = v[5];
  } else {
    m->timer = XG_RandomInt(m->minInterval, m->maxInterval);
    Sound(sector, v[5]);
  }
  if (n == 0) Sound(sector, v[4]);
  P_AppendThinker(&m->thinker);
  return 1;
}

// Builds outwards in passes, where pass n starts the movers of step n. It ends when a pass finds
// no neighbour left to try.
void XG_SpreadStairs(Sector* sector, int ceiling, Line* line, const XgLineType* t) {
  uint8_t* marks = XG_StairMarks();
  if (!marks) return;
  int texture = ceiling ? sector->ceilingPic : sector->floorPic;
  XG_StairStep(sector, ceiling, line, t, 0);
  const int32_t* v = t->iparm;
  for (int n = 1; n <= NumSectors() + 1; n++) {  // each pass spreads from a new sector
    // Done before spreading, so that a sector reached during this pass waits for the next one and
    // its neighbours get the next step number.
    for (int i = 0; i < NumSectors(); i++)
      if (marks[i] & MARK_THIS_PASS) marks[i] = static_cast<uint8_t>((marks[i] & ~MARK_THIS_PASS) | MARK_BUILT);
    bool any = false;
    for (int i = 0; i < NumSectors(); i++) {
      if (!(marks[i] & MARK_BUILT) || (marks[i] & MARK_SPREAD)) continue;
      marks[i] |= MARK_SPREAD;
      Sector* s = &Sectors()[i];
      Sector* chosen = nullptr;
      int chosenLine = -1;
      for (int k = 0; k < s->lineCount; k++) {
        Line* l = s->lines[k];
        Sector* back = l->backSector;
        if (l->frontSector != s || !back) continue;
        int pic = ceiling ? back->ceilingPic : back->floorPic;
        // The texture compared is that of the starting sector, read before any step, not that of
        // the previous step.
        if ((v[2] && pic != texture) || (marks[SectorIndex(back)] & MARK_SPREAD)) continue;
        any = true;
        if (v[3]) {
          XG_StairStep(back, ceiling, line, t, n);
        } else {
          // Without v[3] one sector leads to at most one other. The lowest line number decides,
          // whatever the order of the sector's own line list.
          int li = static_cast<int>(l - Lines());
          if (chosenLine < 0 || li < chosenLine) chosenLine = li, chosen = back;
        }
      }
      if (chosen) XG_StairStep(chosen, ceiling, line, t, n);
    }
    if (!any) break;
  }
}

void XG_StartStairs(Line* line, XgLine* state, Sector* sector, int ceiling) {
  XG_SpreadStairs(sector, ceiling, line, &state->info);
}
