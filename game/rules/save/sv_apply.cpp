// Applying a decoded save to the level that its header set up: players,
// sectors and lines with their XG states, map objects and XG plane movers
// (linked back in the order they had), boss targets and the object
// pointers of targets and XG activators. Everything here was checked while
// decoding, so nothing can refuse any more.
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/save/sv_local.h"
#include "game/rules/specials/p_spec.h"
#include "game/rules/xg/xg_line.h"
#include "game/rules/xg/xg_mover.h"
#include "game/rules/xg/xg_sector.h"
#include "kv/game_api.h"
#include "kv/imports.h"
#include "kv/zone_tags.h"

// Turns the decoded records of a save into the live state of a level that has already been
// started. SV_LoadGame drives a fixed order: players, then sectors and lines, then thinkers,
// specials, object pointers and boss targets. Thinkers pass between these steps in the shared list
// pending: P_UnArchiveThinkers fills it, SV_AppendNextThinker hands out its entries one by one,
// and SV_RelinkThings walks it beside the records and empties it. Object pointers travel as
// archive numbers, so they can be resolved only once the objects have been made and registered.
void SV_ApplyPlayer(const PlayerRec& r, Player* p) {
  State* states = *engineTable.states;
  EnginePlayer* e = p->plr;
  p->playerState = r.playerState;
  if (e) {
    e->viewZ = r.viewZ;
    e->viewHeight = r.viewHeight;
    e->deltaViewHeight = r.deltaViewHeight;
    e->lookDir = r.lookDir;
    e->extraLight = r.extraLight;
    e->fixedColormap = r.fixedColormap;
    e->reserved2[0] = r.gameByte;
    // MakeMobj sets the new object later, so a game load must apply the players before the
    // thinkers; SV_LoadClient puts its own object back after the call.
    e->mo = nullptr;
    e->flags |= EPF_FIXANGLES | EPF_FIXPOS;
  }
  p->bob = r.bob;
  p->health = r.health;
  p->armorPoints = r.armorPoints;
  p->armorType = r.armorType;
  memcpy(p->powers, r.powers, sizeof p->powers);
  memcpy(p->keys, r.keys, sizeof p->keys);
  p->backpack = r.backpack;
  for (int i = 0; i < 4; i++) p->frags[i] = r.frags[i];
  p->readyWeapon = r.readyWeapon;
  p->pendingWeapon = r.pendingWeapon;
  memcpy(p->weaponOwned, r.weaponOwned, sizeof p->weaponOwned);
  memcpy(p->ammo, r.ammo, sizeof p->ammo);
  memcpy(p->maxAmmo, r.maxAmmo, sizeof p->maxAmmo);
  p->attackDown = r.attackDown;
  p->useDown = r.useDown;
  p->cheats = r.cheats;
  p->refire = r.refire;
  p->killCount = r.killCount;
  p->itemCount = r.itemCount;
  p->secretCount = r.secretCount;
  p->damageCount = r.damageCount;
  p->bonusCount = r.bonusCount;
  p->spare = r.spare;
  for (int i = 0; i < 2; i++) {
    const PlayerSpriteRec& s = r.psprites[i];
    // State 0 means no state and becomes null; another number is an index into the engine's state
    // table, so 5 gives states + 5.
    p->psprites[i].state = s.state ? states + s.state : nullptr;
    p->psprites[i].tics = s.tics;
    p->psprites[i].sx = s.sx;
    p->psprites[i].sy = s.sy;
  }
  p->didSecret = r.didSecret;
  // The record carries no pointers, and what these pointed at may be gone with the old level, so
  // both start empty.
  p->message = nullptr;
  p->attacker = nullptr;
  p->update = 0x37F7;
}

namespace {
void ApplyXGSector(Sector* s, const XgSectorRec& x) {
  // The type is set first because the saved state is written into the xg record found on the
  // sector afterwards; without such a record there is nothing to restore into.
  XG_SetSectorType(s, x.id);
  auto* xg = static_cast<XgSector*>(s->xg);
  if (!xg) return;
  memcpy(xg->info.count, x.count, sizeof x.count);
  memcpy(xg->chainTimer, x.chainTimer, sizeof x.chainTimer);
  xg->timer = x.timer;
  xg->disabled = x.disabled;
  for (int i = 0; i < XGSP_COUNT; i++) {
    XgFunc& f = xg->funcs[i];
    const XgFuncRec& r = x.funcs[i];
    int length = f.func ? static_cast<int>(strlen(f.func)) : 0;
    f.reserved = r.reserved;
    // With a text of 5 characters a saved position of 12 becomes 5, the terminator; a missing text
    // counts as length 0.
    f.pos = std::min<int>(r.pos, length);  // never past the end of the text
    f.repeat = r.repeat;
    f.timer = r.timer;
    f.maxTimer = r.maxTimer;
    f.value = r.value;
    f.oldValue = r.oldValue;
  }
}

void ApplyXGLine(Line* l, const XgLineRec& x) {
  XG_SetLineType(l, x.id);
  auto* xg = static_cast<XgLine*>(l->xg);
  if (!xg) return;
  xg->info.actCount = x.count;
  xg->active = x.active;
  xg->disabled = x.disabled;
  xg->timer = x.timer;
  xg->tickerTimer = x.tickerTimer;
  xg->activator = XG_DummyActivator();  // the thing follows once the things are read
  xg->idata = x.idata;
  xg->fdata = x.fdata;
  xg->chIdx = x.chIdx;
  xg->chTimer = x.chTimer;
}
}  // namespace

void P_UnArchiveWorld(const SaveImage& image) {
  for (int i = 0; i < NumSectors(); i++) {
    Sector* s = &Sectors()[i];
    const SectorRec& r = image.sectors[i];
    s->floorHeight = r.floorHeight;
    s->ceilingHeight = r.ceilingHeight;
    // A target equal to the height and a speed of 0 leave the plane at rest where it was saved,
    // with no movement left over from level setup.
    s->planes[0].target = s->floorHeight;
    s->planes[1].target = s->ceilingHeight;
    s->planes[0].speed = s->planes[1].speed = 0;
    s->floorPic = static_cast<int16_t>(r.floorPic);
    s->ceilingPic = static_cast<int16_t>(r.ceilingPic);
    s->lightLevel = static_cast<int16_t>(r.light);
    // A version 1 save leaves the sector with the rgb values that it already has.
    if (image.header.version > 1) memcpy(s->rgb, r.rgb, 3);
    s->special = r.special;
    s->tag = r.tag;
    memcpy(s->flatOffset, r.flatOffset, sizeof s->flatOffset);
    s->soundTarget = nullptr;
    if (r.kind == 2) {
      ApplyXGSector(s, r.xg);
    } else if (s->xg) {  // the saved sector had no XG state
      // Level setup may have attached a state of its own; the pointer is cleared with it so that
      // nothing reaches the freed memory.
      Z_Free(s->xg);
      s->xg = nullptr;
    }
  }
  for (int i = 0; i < NumLines(); i++) {
    Line* l = &Lines()[i];
    const LineRec& r = image.lines[i];
    l->flags = r.flags;
    l->special = r.special;
    l->tag = r.tag;
    for (int side = 0; side < 2; side++) {
      // A negative number means that the line has no such side, so there is no Side to write to.
      if (l->sideNum[side] < 0) continue;
      Side& s = Sides()[l->sideNum[side]];
      const SideRec& sr = r.sides[side];
      s.textureOffset = sr.textureOffset;
      s.rowOffset = sr.rowOffset;
      s.topTexture = static_cast<int16_t>(sr.top);
      s.bottomTexture = static_cast<int16_t>(sr.bottom);
      s.midTexture = static_cast<int16_t>(sr.mid);
    }
    if (r.hasXg) ApplyXGLine(l, r.xg);
  }
}

namespace {
// The records of the map-object section, made but not yet on the thinker
// list, in their order; the specials section appends them in turn.
std::vector<Thinker*> pending;
size_t pendingNext = 0;
}  // namespace

bool SV_IsFreedThinker(Thinker* th);

// Uses up one entry per call, null or not, which keeps the calls in step with the saved records:
// for the entries A, null, B the first call appends A, the second nothing and the third B. Calls
// past the end do nothing.
void SV_AppendNextThinker() {
  if (pendingNext < pending.size()) {
    Thinker* th = pending[pendingNext++];
    if (th) P_AppendThinker(th);
  }
}

namespace {
// Every thinker of the level goes: map objects by their rule, the records
// of the specials and XG movers are freed, others (the engine's particle
// generators) are only dropped from the list; then the list is emptied.
void RemoveAllThinkers() {
  // Gathered first and destroyed after the walk, because removing a thinker during it could take
  // away the link that the walk follows next.
  std::vector<Mobj*> mobjs;
  std::vector<Thinker*> freed;
  SV_ForEachThinker([&](Thinker* th) {
    if (Mobj* mo = P_MobjOfThinker(th)) mobjs.push_back(mo);
    else if (SV_IsFreedThinker(th)) freed.push_back(th);
  });
  for (Mobj* mo : mobjs) P_DestroyMobj(mo);
  P_ClearActiveCeilings();
  P_ClearActivePlats();
  for (Thinker* th : freed) Z_Free(th);
  P_ResetThinkers();
  for (int i = 0; i < NumSectors(); i++) {
    Sector& s = Sectors()[i];
    // These may point to movers that were freed above and would otherwise dangle.
    s.specialData[0] = s.specialData[1] = s.specialData[2] = nullptr;
    s.soundTarget = nullptr;
  }
  for (Player& p : players)
    if (p.plr) p.plr->mo = nullptr;
  // The destroyed items queued themselves for a respawn: not this level's.
  itemRespawnHead = itemRespawnTail = 0;
}

// Builds an object from its record but links it neither into the map nor onto the thinker list;
// both happen later. Type and state index the engine's tables directly and rely on the checks made
// while decoding. The target stays null from the cleared allocation until SV_RelinkThings. Returns
// null when the object belongs to a player who is not in this game.
Mobj* MakeMobj(const MobjRec& r, const int mapping[16]) {
  State* states = *engineTable.states;
  MobjInfo* info = *engineTable.mobjInfo;
  auto* mo = static_cast<Mobj*>(Z_MallocClear(sizeof(Mobj), ZONE_LEVEL, nullptr));
  mo->x = r.x, mo->y = r.y, mo->z = r.z;
  mo->angle = static_cast<angle_t>(r.angle);
  mo->sprite = r.sprite, mo->frame = r.frame;
  mo->floorz = r.floorz, mo->ceilingz = r.ceilingz, mo->dropOffZ = r.dropOffZ;
  mo->gear = r.gear;
  mo->radius = r.radius, mo->height = r.height;
  mo->momx = r.momx, mo->momy = r.momy, mo->momz = r.momz;
  mo->gameValue = r.gameValue;
  mo->type = r.type;
  mo->info = &info[r.type];
  mo->tics = r.tics;
  mo->state = &states[r.state];
  mo->flags = r.flags;
  mo->health = r.health;
  mo->fakeFloorSector = r.fakeFloorSector;
  mo->moveDir = r.moveDir, mo->moveCount = r.moveCount;
  mo->reactionTime = r.reactionTime, mo->threshold = r.threshold;
  mo->lastLook = r.lastLook;
  memcpy(&mo->spawnPoint, r.spawnPoint, sizeof(MapThing));
  mo->intFlags = r.intFlags;
  // The upper 16 bits of the angle: 0x40000000 gives 0x4000.
  mo->visAngle = static_cast<int16_t>(mo->angle >> 16);
  mo->thinker.function = reinterpret_cast<ThinkFunc>(&P_MobjThinker);
  // The saved player number counts from 1, with 0 for none: 3 looks up mapping[2], which holds a
  // current player's index or -1.
  if (r.player > 0) {
    int k = mapping[r.player - 1];
    Player* p = k >= 0 ? &players[k] : nullptr;
    if (!p || !p->plr || !p->plr->inGame) {  // its player is not in this game
      // Nothing refers to the object yet, so freeing its memory is all the undoing it needs.
      Z_Free(mo);
      return nullptr;
    }
    mo->player = p;
    mo->dplayer = p->plr;
    p->plr->mo = mo;
    p->plr->clAngle = mo->angle;
    p->plr->clLookDir = 0;
  }
  P_UpdateEngineFlags(mo);
  return mo;
}

XgPlaneMover* MakeMover(const XgMoverRec& r) {
  auto* m = static_cast<XgPlaneMover*>(Z_MallocClear(sizeof(XgPlaneMover), ZONE_LEVEL, nullptr));
  m->thinker.function = reinterpret_cast<ThinkFunc>(&XG_PlaneMoverThinker);
  m->sector = &Sectors()[r.sector];
  m->ceiling = r.plane;
  m->flags = r.flags;
  m->origin = r.origin ? &Lines()[r.origin - 1] : nullptr;
  m->destination = r.destination, m->speed = r.speed, m->crushSpeed = r.crushSpeed;
  m->setTexture = r.setTexture, m->setSectorType = r.setSectorType;
  m->startSound = r.startSound, m->endSound = r.endSound, m->moveSound = r.moveSound;
  m->minInterval = r.minInterval, m->maxInterval = r.maxInterval, m->timer = r.timer;
  return m;
}
}  // namespace

// Replaces the thinkers of the fresh level with the saved ones. Objects are registered under their
// archive numbers here, but their targets wait for SV_RelinkThings, since a target may come later
// in the save than the object that names it.
void P_UnArchiveThinkers(const SaveImage& image, const int mapping[16]) {
  RemoveAllThinkers();
  SV_ClearThingArchive();
  pending.clear();
  pendingNext = 0;
  std::vector<std::pair<int, Mobj*>> toLink;  // (archive number, object)
  for (const ThinkerRec& t : image.thinkers) {
    if (t.cls == TC_XGMOVER) {
      pending.push_back(&MakeMover(t.mover)->thinker);
      continue;
    }
    Mobj* mo = MakeMobj(t.mobj, mapping);
    // A dropped object leaves a null behind, so that pending[i] still belongs to
    // image.thinkers[i].
    pending.push_back(mo ? &mo->thinker : nullptr);
    if (!mo) continue;
    SV_SetArchiveThing(mo, t.mobj.archiveNum);
    // Objects without a number sort behind the numbered ones: the numbers 3, 0, 1 are linked as 1,
    // 3 and then the unnumbered object.
    int number = t.mobj.archiveNum > 0 ? t.mobj.archiveNum : SV_MAX_ARCHIVED_THINGS + 1;
    toLink.emplace_back(number, mo);
  }
  // Linked in the order they were last linked: number order (a stable sort
  // keeps the thinker order of equal numbers).
  std::stable_sort(toLink.begin(), toLink.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [number, mo] : toLink) P_LinkMobj(mo);
}

// Has to run after the specials have appended their thinkers, because it empties pending, and
// while the thing archive still holds the loaded objects.
void SV_RelinkThings(const SaveImage& image) {
  size_t i = 0;
  for (Thinker* th : pending) {
    const ThinkerRec& t = image.thinkers[i++];
    if (!th || t.cls != TC_MOBJ) continue;
    // The cast back relies on thinker being the first member of Mobj. Number 0, or that of a
    // dropped object, gives a null target.
    reinterpret_cast<Mobj*>(th)->target = SV_GetArchiveThing(t.mobj.targetNum);
  }
  for (int l = 0; l < NumLines(); l++) {
    const LineRec& r = image.lines[l];
    auto* xg = static_cast<XgLine*>(Lines()[l].xg);
    if (!r.hasXg || !xg) continue;
    // If the activator cannot be found, the dummy set by ApplyXGLine stays in place.
    if (Mobj* mo = SV_GetArchiveThing(r.xg.activator)) xg->activator = mo;
  }
  pending.clear();
  pendingNext = 0;
}

void P_UnArchiveBrain(const SaveImage& image) {
  numBossTargets = 0;
  memset(bossTargets, 0, sizeof bossTargets);
  for (int16_t number : image.bossTargets)
    if (numBossTargets < MAX_BOSS_TARGETS) bossTargets[numBossTargets++] = SV_GetArchiveThing(number);
  // Wraps the saved cursor into the list: 5 with 3 targets becomes 2. The test for an empty list
  // avoids a division by zero.
  bossTargetNext = numBossTargets ? image.bossNext % numBossTargets : 0;
}
