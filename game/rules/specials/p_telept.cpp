// Teleports: to a destination marker with fog, silently to a marker keeping
// the motion relative to the lines, and silently from line to line.
#include <cstdlib>

#include "game/rules/g_local.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/player/p_player.h"
#include "game/rules/specials/p_spec.h"
#include "kv/imports.h"
#include "kv/tables.h"

namespace {
// Each of the three teleports turns away missiles and things coming from the back of the line,
// looks up a destination through the line's tag, then asks P_StompMove to place the thing. Height,
// angle and momentum change only after that move succeeds, and a return of 0 means no teleport
// took place. The silent variants read the height above the floor and the momentum before the move
// and apply them at the exit, turned by an angle taken from the lines.
constexpr int MT_TELEPORTMAN = 41;

fixed_t Sin(angle_t a) { return finesine[a >> ANGLETOFINESHIFT]; }
fixed_t Cos(angle_t a) { return finecosine[a >> ANGLETOFINESHIFT]; }

bool Refused(int side, const Mobj* thing) { return side != 0 || (thing->flags & MF_MISSILE); }

// The first marker lying in a sector tagged like the line (sectors in
// tag-chain order, markers in thinker order).
Mobj* FindMarker(const Line* line) {
  Thinker* head = engineTable.thinkerHead;
  // Passing -1 starts the tag chain and a negative result ends it.
  for (int i = P_NextTaggedSector(line, -1); i >= 0; i = P_NextTaggedSector(line, i)) {
    Sector* sector = &Sectors()[i];
    // The thinker list is a ring, so the walk is over when it comes back to the head.
    for (Thinker* th = head->next; th != head; th = th->next) {
      Mobj* mo = P_MobjOfThinker(th);
      if (mo && mo->type == MT_TELEPORTMAN && mo->subsector && mo->subsector->sector == sector) return mo;
    }
  }
  return nullptr;
}

// The player's object must point back to this thing, so another body that merely carries the same
// player leaves the view alone.
bool OwnObject(const Mobj* thing) { return thing->player && thing->player->plr && thing->player->plr->mo == thing; }

// The client takes the new angle; the view follows the new height.
void FixPlayerView(Mobj* thing) {
  // Needs a thing with a player, so callers test OwnObject first.
  EnginePlayer* plr = thing->player->plr;
  plr->clAngle = thing->angle;
  fixed_t delta = plr->deltaViewHeight;
  // Cleared for this one update and put back after it, so a view movement under way is not lost.
  plr->deltaViewHeight = 0;
  P_UpdateViewHeight(thing->player);
  plr->deltaViewHeight = delta;
}

// The old momentum comes in as arguments because momx is overwritten before momy is worked out.
// With (5, 0) and a turn of 270 degrees the result is (0, -5).
void Rotate(Mobj* thing, fixed_t mx, fixed_t my, fixed_t s, fixed_t c) {
  thing->momx = FixedMul(mx, c) - FixedMul(my, s);
  thing->momy = FixedMul(my, c) + FixedMul(mx, s);
}
}  // namespace

int P_TeleportToMarker(Line* line, int side, Mobj* thing) {
  if (Refused(side, thing)) return 0;
  Mobj* m = FindMarker(line);
  if (!m) return 0;
  // The departure fog needs the old place, which the move overwrites.
  fixed_t oldX = thing->x, oldY = thing->y, oldZ = thing->z;
  if (!P_StompMove(thing, m->x, m->y, 0)) return 0;
  thing->z = thing->floorz;
  if (thing->player) thing->player->plr->viewZ = thing->z + thing->player->plr->viewHeight;
  Mobj* fog = P_CreateMobj(oldX, oldY, oldZ, MT_TFOG);
  S_PlaySoundShared(SFX_TELEPT, fog);
  // The arrival fog stands 20 units in front of the marker: for one facing north, at y + 20.
  fog = P_CreateMobj(m->x + 20 * Cos(m->angle), m->y + 20 * Sin(m->angle), thing->z, MT_TFOG);
  S_PlaySoundShared(SFX_TELEPT, fog);
  thing->angle = m->angle;
  thing->momx = thing->momy = thing->momz = 0;
  if (thing->player) {
    thing->reactionTime = 18;
    EnginePlayer* plr = thing->player->plr;
    plr->clAngle = thing->angle;
    plr->clLookDir = 0;
    plr->lookDir = 0;
    plr->flags |= EPF_FIXANGLES;
  }
  return 1;
}

int P_SilentTeleportToMarker(Line* line, int side, Mobj* thing) {
  if (Refused(side, thing)) return 0;
  Mobj* m = FindMarker(line);
  if (!m) return 0;
  // Taken before the move, which changes floorz: 10 above a floor at 0 becomes 26 over a floor at
  // 16.
  fixed_t h = thing->z - thing->floorz;
  angle_t a = R_AngleBetweenPoints(0, 0, line->dx, line->dy) + ANG90 - m->angle;
  fixed_t s = Sin(a), c = Cos(a);
  fixed_t mx = thing->momx, my = thing->momy;
  if (!P_StompMove(thing, m->x, m->y, 0)) return 0;
  thing->angle += a;
  thing->z = h + thing->floorz;
  Rotate(thing, mx, my, s, c);
  if (OwnObject(thing)) FixPlayerView(thing);
  return 1;
}

int P_SilentLineTeleport(Line* line, int side, Mobj* thing, int reversed) {
  if (Refused(side, thing)) return 0;
  Line* exit = nullptr;
  for (int i = P_NextTaggedLine(line, -1); i >= 0; i = P_NextTaggedLine(line, i)) {
    Line* l = &Lines()[i];
    // The line may carry the same tag as its exit, so it must skip itself. One-sided lines are
    // passed over because both floors of the exit are read below.
    if (l != line && l->backSector) {
      exit = l;
      break;
    }
  }
  if (!exit) return 0;
  // Fraction of the way from v1, divided by the longer delta so that a horizontal or vertical line
  // never divides by zero.
  fixed_t pos = std::abs(line->dx) > std::abs(line->dy) ? FixedDiv(thing->x - line->v1->x, line->dx)
                                                          : FixedDiv(thing->y - line->v1->y, line->dy);
  if (reversed) pos = FRACUNIT - pos;
  angle_t a = (reversed ? 0 : ANG180) + R_AngleBetweenPoints(0, 0, exit->dx, exit->dy) -
              R_AngleBetweenPoints(0, 0, line->dx, line->dy);
  fixed_t s = Sin(a), c = Cos(a);
  // Measured back from v2, so a quarter along the entry comes out a quarter from the exit's v2.
  // With v2 at y 0 and dy -256 that is y 64, or 192 when reversed.
  fixed_t x = exit->v2->x - FixedMul(pos, exit->dx);
  fixed_t y = exit->v2->y - FixedMul(pos, exit->dy);
  bool own = OwnObject(thing);
  bool stepDown = exit->frontSector->floorHeight < exit->backSector->floorHeight;
  int exitSide = reversed || (own && stepDown) ? 1 : 0;
  // Rounding can leave the point on the wrong side of the exit, so it is nudged by 1/65536 of a
  // unit, ten times at most.
  for (int fudge = 0; fudge < 10 && P_LinePointSide(x, y, exit) != exitSide; fudge++) {
    if (std::abs(exit->dx) > std::abs(exit->dy))
      y += ((exit->dx < 0) != (exitSide != 0)) ? 1 : -1;
    else
      x += ((exit->dy < 0) != (exitSide != 0)) ? -1 : 1;
  }
  // A thing whose centre is past an end of the entry line gives a fraction outside 0 to 1; the box
  // holds it to the exit line.
  if (x < exit->bbox[BOXLEFT]) x = exit->bbox[BOXLEFT];
  if (x > exit->bbox[BOXRIGHT]) x = exit->bbox[BOXRIGHT];
  if (y < exit->bbox[BOXBOTTOM]) y = exit->bbox[BOXBOTTOM];
  if (y > exit->bbox[BOXTOP]) y = exit->bbox[BOXTOP];
  fixed_t height = thing->z - thing->floorz;
  fixed_t mx = thing->momx, my = thing->momy;
  if (!P_StompMove(thing, x, y, 0)) return 0;
  thing->angle += a;
  // Picks the side with the higher floor: with the front at 0 and the back at 16, a thing that
  // stood on the ground arrives at 16.
  Side* exitSideRec = P_SideOfNumber(exit->sideNum[stepDown ? 1 : 0]);
  Sector* floorSector = exitSideRec && exitSideRec->sector ? exitSideRec->sector : exit->frontSector;
  thing->z = height + floorSector->floorHeight;
  Rotate(thing, mx, my, s, c);
  if (own) FixPlayerView(thing);
  return 1;
}
