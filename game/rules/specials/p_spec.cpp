// Line and sector specials: the tag chains, the sector-neighbour searches,
// crossing and shooting special lines, the sector effects on players, the
// level start and the per-tic update of the specials.
#include "game/rules/specials/p_spec.h"

#include "game/rules/specials/p_classic.h"

#include <cstdlib>

#include "game/rules/g_local.h"
#include "game/rules/xg/xg_line.h"
#include "game/rules/inter/p_inter.h"
#include "game/rules/level/p_setup.h"
#include "kv/imports.h"
#include "kv/values.h"
#include "kv/zone_tags.h"

// Finds the sectors and lines that a special acts on and decides whether a thing may set it off. A
// crossed or shot line goes first to the generalized families, picked by number range, and
// otherwise to the classic table; a crossing is offered to XG before either. Searches over tag
// chains and neighbouring sectors supply the targets and destination heights for movers, which
// claim a sector through its specialData slots. P_StartLevelSpecials has to run before the first
// P_TickSpecials of a level, since it resets the timer, the buttons and the active lists that
// outlive a level.
int levelTimerOn = 0, levelTimerTics = 0;

namespace {
// Start value for the minimum and maximum searches, 32000 map units in fixed point. A search that
// meets no candidate returns it, or its negative, unchanged, so callers must expect it as a
// result.
constexpr fixed_t kNoHeight = 32000 * FRACUNIT;
constexpr int POW_IRONFEET = 3;
constexpr int CF_GODMODE = 0x2;
}  // namespace

// ---- Small accessors
int P_SectorIndex(const Sector* sector) { return static_cast<int>(sector - Sectors()); }

// Out-of-range numbers, such as -1 for a missing side, give null, so callers have to test the
// result.
Side* P_SideOfNumber(int sideNum) {
  return sideNum >= 0 && sideNum < NumSides() ? &Sides()[sideNum] : nullptr;
}

// A line with the same sector on both sides gives null, just like a one-sided line, so a sector is
// not its own neighbour.
Sector* P_OtherSector(const Line* line, const Sector* sector) {
  if (line->frontSector && line->frontSector != sector) return line->frontSector;
  if (line->backSector && line->backSector != sector) return line->backSector;
  return nullptr;
}

void P_SectorSound(Sector* sector, int sound) {
  // The sector's own soundOrg is passed as if it were the head of a map object. The stop call
  // comes first so that it cannot catch the sound started after it.
  MobjBase* origin = reinterpret_cast<MobjBase*>(&sector->soundOrg);
  S_StopMatchingSounds(0, origin);
  S_PlaySoundShared(sound, origin);
}

int P_SectorMoverBusy(int kind, const Sector* sector) {
  // An unknown kind counts as busy, which keeps a caller from starting a mover and also keeps the
  // index inside specialData.
  if (kind < MOVER_FLOOR || kind > MOVER_LIGHT) return 1;
  return sector->specialData[kind] != nullptr;
}

Side* P_LineSide(Sector* sector, int i, int side) {
  return P_SideOfNumber(sector->lines[i]->sideNum[side]);
}
Sector* P_LineSideSector(Sector* sector, int i, int side) {
  Side* s = P_LineSide(sector, i, side);
  return s ? s->sector : nullptr;
}
int P_SectorLineTwoSided(Sector* sector, int i) { return (sector->lines[i]->flags & ML_TWOSIDED) != 0; }

// ---- Tag chains. The head of a tag's chain is stored in the record at
// (unsigned) tag mod count; a map without records has no chains.
namespace {
// A negative start enters the chain at its head; otherwise the walk resumes behind start, so
// feeding the result back in visits the matches one by one until -1. The tag is made unsigned
// before the modulo: with 100 records, tag -1 becomes 65535 and uses head 35 instead of a negative
// index.
int NextTagged(int16_t tag, int start, int count, int (*head)(int), int (*next)(int), int16_t (*tagOf)(int)) {
  if (count <= 0) return -1;
  int i = start < 0 ? head(static_cast<int>(static_cast<uint16_t>(tag) % static_cast<unsigned>(count)))
                    : (start < count ? next(start) : -1);
  // Tags that share a head also share a chain, hence the comparison of the tag itself. The step
  // limit ends the walk even if the links form a loop.
  for (int steps = 0; i >= 0 && i < count && steps <= count; steps++, i = next(i))
    if (tagOf(i) == tag) return i;
  return -1;
}
}  // namespace

int P_NextTaggedSector(const Line* line, int start) {
  return NextTagged(
      line->tag, start, NumSectors(), [](int i) { return Sectors()[i].tagHead; },
      [](int i) { return Sectors()[i].tagNext; }, [](int i) { return Sectors()[i].tag; });
}

int P_NextTaggedLine(const Line* line, int start) {
  return NextTagged(
      line->tag, start, NumLines(), [](int i) { return Lines()[i].tagHead; },
      [](int i) { return Lines()[i].tagNext; }, [](int i) { return Lines()[i].tag; });
}

int P_LineTagAllowed(const Line* line) {
  // Tag 0 would match the untagged sectors of the map, so an untagged line passes just for the
  // specials listed here.
  if (line->tag) return 1;
  switch (P_LineSpecial(line)) {
    case 1: case 11: case 12: case 13: case 17: case 26: case 27: case 28: case 31: case 32: case 33:
    case 34: case 35: case 39: case 48: case 51: case 52: case 79: case 80: case 81: case 85: case 97:
    case 104: case 117: case 118: case 124: case 125: case 126: case 138: case 139: case 156: case 157:
    case 169: case 170: case 171: case 172: case 173: case 174: case 192: case 193: case 194: case 195:
    case 197: case 198: case 207: case 208: case 209: case 210:
      return 1;
    default:
      return 0;
  }
}

// ---- Neighbour searches
namespace {
// A neighbour that shares several lines with the sector is visited once per line. That does no
// harm to a minimum or maximum, but a sum or count built on this would be too high.
template <typename F>
void ForNeighbours(Sector* s, F f) {
  for (int i = 0; i < s->lineCount; i++)
    if (Sector* o = P_OtherSector(s->lines[i], s)) f(o);
}
}  // namespace

fixed_t P_LowestNeighborFloor(Sector* s) {
  // Starts from the sector's own floor, so the result is at most that height, and equals it when
  // there are no neighbours.
  fixed_t h = s->floorHeight;
  ForNeighbours(s, [&](Sector* o) { if (o->floorHeight < h) h = o->floorHeight; });
  return h;
}
fixed_t P_HighestNeighborFloor(Sector* s) {
  // Unlike the lowest-floor search, the sector's own floor does not take part, so the result can
  // lie below it.
  fixed_t h = -kNoHeight;
  ForNeighbours(s, [&](Sector* o) { if (o->floorHeight > h) h = o->floorHeight; });
  return h;
}
fixed_t P_NextHigherNeighborFloor(Sector* s, fixed_t height) {
  // The flag is needed because best starts at height itself, and no higher floor could beat that
  // as a minimum. With height 0 and neighbours at 0, 64 and 24 the result is 24; with nothing
  // higher, height comes back and a mover has no distance to go.
  bool found = false;
  fixed_t best = height;
  ForNeighbours(s, [&](Sector* o) {
    if (o->floorHeight > height && (!found || o->floorHeight < best)) best = o->floorHeight, found = true;
  });
  return best;
}
fixed_t P_NextLowerNeighborFloor(Sector* s, fixed_t height) {
  // Mirror of the upward search: from height 64 with neighbours at 0 and 24 the result is 24.
  bool found = false;
  fixed_t best = height;
  ForNeighbours(s, [&](Sector* o) {
    if (o->floorHeight < height && (!found || o->floorHeight > best)) best = o->floorHeight, found = true;
  });
  return best;
}
fixed_t P_LowestNeighborCeiling(Sector* s) {
  // The sector's own ceiling is left out, so a sector without neighbours yields 32000 units.
  fixed_t h = kNoHeight;
  ForNeighbours(s, [&](Sector* o) { if (o->ceilingHeight < h) h = o->ceilingHeight; });
  return h;
}
fixed_t P_HighestNeighborCeiling(Sector* s) {
  fixed_t h = -kNoHeight;
  ForNeighbours(s, [&](Sector* o) { if (o->ceilingHeight > h) h = o->ceilingHeight; });
  return h;
}
fixed_t P_NextLowerNeighborCeiling(Sector* s, fixed_t height) {
  bool found = false;
  fixed_t best = height;
  ForNeighbours(s, [&](Sector* o) {
    if (o->ceilingHeight < height && (!found || o->ceilingHeight > best)) best = o->ceilingHeight, found = true;
  });
  return best;
}
fixed_t P_NextHigherNeighborCeiling(Sector* s, fixed_t height) {
  bool found = false;
  fixed_t best = height;
  ForNeighbours(s, [&](Sector* o) {
    if (o->ceilingHeight > height && (!found || o->ceilingHeight < best)) best = o->ceilingHeight, found = true;
  });
  return best;
}
int P_LowestNeighborLight(Sector* s, int max) {
  // The caller's max caps the answer and is also what a sector without darker neighbours gets.
  int l = max;
  ForNeighbours(s, [&](Sector* o) { if (o->lightLevel < l) l = o->lightLevel; });
  return l;
}
int P_HighestNeighborLight(Sector* s, int min) {
  int l = min;
  ForNeighbours(s, [&](Sector* o) { if (o->lightLevel > l) l = o->lightLevel; });
  return l;
}

namespace {
fixed_t TextureHeight(int texture) {
  // The query goes out through one engine value and the answer comes back through another, so no
  // other query may be put between the two calls.
  BW_SetValue(EV_TEXTURE_HEIGHT_QUERY, texture);
  return static_cast<fixed_t>(BW_GetValue(EV_QUERY_RESULT));
}
fixed_t ShortestTexture(Sector* s, bool upper) {
  // Looks at both sides of the two-sided lines, the sector's own side included. If no texture
  // qualifies the result stays at 32000 units.
  fixed_t best = kNoHeight;
  for (int i = 0; i < s->lineCount; i++) {
    if (!P_SectorLineTwoSided(s, i)) continue;
    for (int side = 0; side < 2; side++) {
      Side* sd = P_LineSide(s, i, side);
      if (!sd) continue;
      int t = upper ? sd->topTexture : sd->bottomTexture;
      if (upper ? t <= 0 : t == 0) continue;
      fixed_t h = TextureHeight(t);
      if (h < best) best = h;
    }
  }
  return best;
}
Sector* ModelSector(fixed_t height, Sector* s, bool ceiling) {
  for (int i = 0; i < s->lineCount; i++) {
    if (!P_SectorLineTwoSided(s, i)) continue;
    // Either side of the line may face the sector, so side 1 is tried when side 0 turns out to be
    // the sector itself. The first match in line order wins, which makes the order of the sector's
    // lines significant.
    Sector* o = P_LineSideSector(s, i, 0);
    if (o == s) o = P_LineSideSector(s, i, 1);
    if (o && o != s && (ceiling ? o->ceilingHeight : o->floorHeight) == height) return o;
  }
  return nullptr;
}
}  // namespace

fixed_t P_ShortestLowerTexture(Sector* s) { return ShortestTexture(s, false); }
fixed_t P_ShortestUpperTexture(Sector* s) { return ShortestTexture(s, true); }
Sector* P_FloorModelSector(fixed_t height, Sector* s) { return ModelSector(height, s, false); }
Sector* P_CeilingModelSector(fixed_t height, Sector* s) { return ModelSector(height, s, true); }

// ---- Donut and elevators
int P_StartDonut(Line* line) {
  int started = 0;
  for (int i = P_NextTaggedSector(line, -1); i >= 0; i = P_NextTaggedSector(line, i)) {
    Sector* s1 = &Sectors()[i];
    // A sector whose floor already moves is passed over, and the line count is tested because
    // lines[0] is read next.
    if (s1->specialData[MOVER_FLOOR] || s1->lineCount < 1) continue;
    // The tagged sector s1 is the middle, s2 the ring across its first line, and s3 the model
    // beyond the ring.
    Sector* s2 = P_OtherSector(s1->lines[0], s1);
    if (!s2 || s2->specialData[MOVER_FLOOR]) continue;
    for (int k = 0; k < s2->lineCount; k++) {
      // The model is taken from the back of the ring's line, so the direction of the line matters.
      // The first back sector other than s1 starts the pair of movers and ends the search.
      Sector* s3 = s2->lines[k]->backSector;
      if (!s3 || s3 == s1) continue;
      Floor* rise = P_NewFloor(s2);
      rise->type = 15;
      rise->direction = 1;
      rise->speed = FRACUNIT / 2;
      rise->texture = s3->floorPic;
      rise->newSpecial = 0;
      // Ring and middle head for the same height, the model's floor: one rises while the other
      // falls, both at half a unit per tic.
      rise->destHeight = s3->floorHeight;
      Floor* fall = P_NewFloor(s1);
      fall->type = 0;
      fall->direction = -1;
      fall->speed = FRACUNIT / 2;
      fall->destHeight = s3->floorHeight;
      started = 1;
      break;
    }
  }
  return started;
}

int P_StartElevator(Line* line, int kind) {
  int started = 0;
  for (int i = P_NextTaggedSector(line, -1); i >= 0; i = P_NextTaggedSector(line, i)) {
    Sector* s = &Sectors()[i];
    // An elevator moves both planes, so a mover on either one rules the sector out.
    if (s->specialData[MOVER_FLOOR] || s->specialData[MOVER_CEILING]) continue;
    Elevator* e = static_cast<Elevator*>(Z_MallocClear(sizeof(Elevator), ZONE_LEVEL_SPECIAL, nullptr));
    e->thinker.function = P_ElevatorThinker;
    P_AppendThinker(&e->thinker);
    // One record fills both slots, so neither a floor nor a ceiling mover that checks its slot can
    // start while the elevator runs.
    s->specialData[MOVER_FLOOR] = s->specialData[MOVER_CEILING] = e;
    e->type = kind;
    e->sector = s;
    e->speed = 4 * FRACUNIT;
    switch (kind) {
      case 0:
        // Without a higher neighbour the destination is the present floor, yet the elevator still
        // starts and counts as started.
        e->floorDest = P_NextHigherNeighborFloor(s, s->floorHeight);
        e->direction = 1;
        break;
      case 1:
        e->floorDest = P_NextLowerNeighborFloor(s, s->floorHeight);
        e->direction = -1;
        break;
      default:
        // Kinds other than 0 and 1 go to the floor height in front of the triggering line. Equal
        // heights choose direction -1.
        e->floorDest = line->frontSector->floorHeight;
        e->direction = s->floorHeight < e->floorDest ? 1 : -1;
        break;
    }
    // The ceiling travels the same distance as the floor, which keeps the room's height: floor 0,
    // ceiling 128 and floor destination 64 give ceiling destination 192.
    e->ceilingDest = s->ceilingHeight + (e->floorDest - s->floorHeight);
    started = 1;
  }
  return started;
}

// ---- Crossing a line
namespace {
bool IsProjectileType(int type) { return type == 16 || (type >= 31 && type <= 35); }

bool MonsterMayWalk(unsigned special) {
  switch (special) {
    case 4: case 10: case 39: case 88: case 97: case 125: case 126: case 207: case 208: case 243: case 244:
      return true;
    default:
      return special >= 262 && special <= 269;
  }
}

// Things that are not players pass as alive, so this test holds back dead players alone.
bool PlayerAlive(const Mobj* thing) { return !thing->player || thing->player->health >= 1; }

}  // namespace

GenStarter P_GenStarter(unsigned special) {
  // The bases are tested from the highest down, so the first one reached names the family: 0x3405
  // fails GEN_LOCKED and matches GEN_LIFT. A new family must be put in at its place in this order.
  if (special >= GEN_FLOOR) return P_StartGenFloor;
  if (special >= GEN_CEILING) return P_StartGenCeiling;
  if (special >= GEN_DOOR) return P_StartGenDoor;
  if (special >= GEN_LOCKED) return P_StartGenLockedDoor;
  if (special >= GEN_LIFT) return P_StartGenLift;
  if (special >= GEN_STAIRS) return P_StartGenStairs;
  if (special >= GEN_CRUSHER) return P_StartGenCrusher;
  return nullptr;
}

int P_GenAllowed(Line* line, Mobj* thing, int how) {
  unsigned special = P_LineSpecial(line);
  // The low three bits hold the trigger. The callers take 0 and 1 as walking, 2 and 3 as switches,
  // 4 and 5 as guns, 6 and 7 as doors used by hand; in each pair the even one works once.
  int trigger = special & 7;
  bool manual = trigger == 6 || trigger == 7;
  if (special >= GEN_CEILING) {
    // This branch serves floors as well as ceilings. A monster needs bit 0x20 set and both bits of
    // 0xC00 clear.
    if (!thing->player && ((special & 0xC00) || !(special & 0x20))) return 0;
  } else if (special >= GEN_DOOR) {
    if (!thing->player && (!(special & 0x80) || (line->flags & ML_SECRET))) return 0;
  } else if (special >= GEN_LOCKED) {
    if (!thing->player) return 0;
    // The trigger is compared before the keys, so that walking over or shooting a locked line
    // meant for another trigger does not run the key check.
    if (how == 0 && trigger != 0 && trigger != 1) return 0;
    if (how == 1 && trigger != 4 && trigger != 5) return 0;
    if (!P_CheckDoorKeys(line, thing)) return 0;
  } else if (!thing->player && !(special & 0x20)) {
    return 0;
  }
  // A line without a tag works just when it is used by hand: 0x3C06 with tag 0 passes for how 2
  // and is refused for how 0.
  if (!line->tag && !(how == 2 && manual)) return 0;
  return 1;
}

void P_CrossLineSpecial(Line* line, int side, Mobj* thing) {
  // XG comes before the projectile test, so its lines get to see projectiles too.
  if (XG_CrossLine(line, side, thing)) return;
  if (!thing->player && IsProjectileType(thing->type)) return;
  unsigned special = P_LineSpecial(line);
  if (GenStarter start = P_GenStarter(special)) {
    if (!P_GenAllowed(line, thing, 0)) return;
    int trigger = special & 7;
    if (trigger == 0) {
      // The special is cleared after a successful start, so a one-time line that found its sectors
      // busy can be tried again.
      if (start(line)) line->special = 0;
    } else if (trigger == 1) {
      start(line);
    }
    return;
  }
  if (!thing->player && !MonsterMayWalk(special)) return;
  if (!P_LineTagAllowed(line)) return;
  const ClassicSpecial* c = P_ClassicSpecial(CT_WALK, special);
  if (!c || ((c->flags & CS_MONSTERS_ONLY) && thing->player)) return;
  if ((c->action == CA_EXIT || c->action == CA_SECRET_EXIT) && !PlayerAlive(thing)) return;
  int result = P_RunClassicSpecial(*c, line, side, thing);
  // CS_ALWAYS uses up a one-time line even when the action reports that nothing started.
  if ((c->flags & CS_ONCE) && (result || (c->flags & CS_ALWAYS))) line->special = 0;
}

// ---- Shooting a line
void P_ShootLineSpecial(Mobj* thing, Line* line) {
  unsigned special = P_LineSpecial(line);
  if (GenStarter start = P_GenStarter(special)) {
    // Here the starter's result decides whether the switch flips; trigger 4 then clears the
    // special, and trigger 5 sets a button to flip it back.
    if (!P_GenAllowed(line, thing, 1)) return;
    int trigger = special & 7;
    if (trigger == 4) {
      if (start(line)) P_FlipSwitch(line, 0);
    } else if (trigger == 5) {
      if (start(line)) P_FlipSwitch(line, 1);
    }
    return;
  }
  if (!thing->player && special != 46) return;
  if (!P_LineTagAllowed(line)) return;
  const ClassicSpecial* c = P_ClassicSpecial(CT_SHOOT, special);
  if (!c) return;
  if ((c->action == CA_EXIT || c->action == CA_SECRET_EXIT) && thing->player && thing->player->health < 1) return;
  P_FlipClassicSwitch(*c, line, P_RunClassicSpecial(*c, line, 0, thing));
}

// ---- What the dispatch knows
int P_KnownLineSpecial(unsigned special) {
  if (special == 0 || P_GenStarter(special)) return 1;
  for (int trigger : {CT_WALK, CT_USE, CT_SHOOT})
    if (P_ClassicSpecial(trigger, special)) return 1;
  // Level-long effects: scrollers, friction and pushers; and the lines that
  // the map records and the map analysis read at level setup (light and sky
  // transfers, deep water, translucency).
  switch (special) {
    case 48: case 85: case 223: case 224: case 225: case 226: return 1;
    case 213: case 242: case 260: case 261: case 271: case 272: return 1;
    default: return (special >= 214 && special <= 218) || (special >= 245 && special <= 255);
  }
}

int P_KnownSectorSpecial(int special) {
  // Bits 0x7000 are refused here and skipped at level start as well, so both places must keep the
  // same mask.
  if (special < 0 || (special & 0x7000)) return 0;
  int low = special & 31;
  // Started at level start: lights, timed doors (and 0: none).
  bool atStart = low == 0 || low == 1 || low == 2 || low == 3 || low == 4 || low == 8 || low == 10 || low == 12 ||
                 low == 13 || low == 14 || low == 17;
  // On a player: damage, secrets and the exit; above 31 the damage and
  // secret are bits 5-7.
  if (special < 32) return atStart || low == 5 || low == 7 || low == 9 || low == 11 || low == 16;
  // Above 31 the low values 5, 7, 11 and 16 have no effect of their own: 37 (32 + 5) is unknown,
  // while 41 (32 + 9) is accepted.
  return atStart || low == 9;
}

// ---- Sector effects on a player
namespace {
void FoundSecret(Player* player) {
  // The count rises with or without the message. Callers clear the sector's secret mark, otherwise
  // the next tic would count it again.
  player->secretCount++;
  if (cfg.secretMsg) {
    P_SetPlayerMessage(player, "You've found a secret area!");
    S_PlaySoundForPlayer(SFX_SECRET, nullptr, static_cast<int>(player - players));
  }
}
}  // namespace

void P_SectorEffectsOnPlayer(Player* player) {
  Mobj* mo = player->plr ? static_cast<Mobj*>(player->plr->mo) : nullptr;
  if (!mo || !mo->subsector) return;
  Sector* sector = P_MobjSector(mo);
  // The height must match exactly, so a player in the air above the sector is unaffected.
  if (mo->z != sector->floorHeight) return;
  // Runs on tics 0, 32, 64 and so on, so the damage comes a little over once a second at 35 tics.
  bool damageTic = (leveltime & 31) == 0;
  bool suit = player->powers[POW_IRONFEET] != 0;
  auto hurt = [&](int amount) {
    if (damageTic) P_InflictDamage(mo, nullptr, nullptr, amount);
  };
  // 20 damage unless the suit is on; with it a random byte each tic decides.
  auto hurtHard = [&]() {
    // The random byte is drawn while the suit is on, even on tics that do no damage. Moving the
    // draw behind the damage test would shift the sequence of random numbers.
    if (!suit || P_Random() < 5) hurt(20);
  };
  int special = sector->special;
  switch (special) {
    case 5:
      if (!suit) hurt(10);
      return;
    case 7:
      if (!suit) hurt(5);
      return;
    case 4:
    case 16:
      hurtHard();
      return;
    case 9:
      sector->special = 0;
      FoundSecret(player);
      return;
    case 11:
      // God mode goes off before the damage. The health test below stands outside the damage tic,
      // so a player who arrives with 10 health or less ends the level at once.
      player->cheats &= ~CF_GODMODE;
      hurt(20);
      if (player->health <= 10) G_RequestExit();
      return;
    default:
      break;
  }
  if (special < 32) return;
  // Bits 5 and 6 choose the damage: 0x20 gives 5, 0x40 gives 10 and 0x60 the hard kind.
  switch ((special >> 5) & 3) {
    case 1:
      if (!suit) hurt(5);
      break;
    case 2:
      if (!suit) hurt(10);
      break;
    case 3:
      hurtHard();
      break;
    default:
      break;
  }
  if (special & 0x80) {
    int rest = special & ~0x80;
    // Removing the secret bit may leave a number below 32, which would then be read as a classic
    // special: 137 (0x80 + 9) would turn into secret 9 and count twice. Such a rest becomes 0,
    // while 0xA0 keeps its damage as 0x20.
    sector->special = static_cast<int16_t>(rest < 32 ? 0 : rest);
    FoundSecret(player);
  }
}

// ---- Level start and tic
void P_MarkAnimatedDoorLines();
int P_IsFirstTextureFrame(int texture);

void P_MarkAnimatedDoorLines() {
  for (int i = 0; i < NumLines(); i++) {
    Line& l = Lines()[i];
    if (!l.backSector) continue;
    switch (P_LineSpecial(&l)) {
      case 1: case 26: case 27: case 28: case 117: break;
      default: continue;
    }
    Side* front = P_SideOfNumber(l.sideNum[0]);
    Side* back = P_SideOfNumber(l.sideNum[1]);
    // Just the plain door look qualifies: an upper texture alone on the front and no texture on
    // the back.
    if (!front || !back || front->texturesGiven != TG_TOP || back->texturesGiven != 0) continue;
    if (P_IsFirstTextureFrame(front->topTexture)) l.lineClass = 44;
  }
}

void P_StartLevelSpecials() {
  levelTimerOn = 0;
  if (deathmatch) {
    // 42000 tics are 20 minutes at 35 tics a second. A -timer argument is read afterwards and
    // wins; its minutes count 2100 tics each, so 5 gives 10500.
    if (ArgFind("-avg")) levelTimerOn = 1, levelTimerTics = 42000;
    if (int i = ArgFind("-timer"); i && i + 1 < ArgCount()) {
      levelTimerOn = 1;
      levelTimerTics = atoi(Argv(i + 1)) * 2100;
    }
  }
  for (int i = 0; i < NumSectors(); i++) {
    Sector* s = &Sectors()[i];
    if (!s->special || (s->special & 0x7000)) continue;
    // The low five bits choose the light or door, so these also start in sectors that carry damage
    // or secret bits.
    switch (s->special & 31) {
      case 1: P_AddLightFlash(s); break;
      case 2: P_AddStrobe(s, 15, 0); break;
      case 3: P_AddStrobe(s, 35, 0); break;
      case 4:
        P_AddStrobe(s, 15, 0);
        // Adds the hard damage bits after the strobe is set up, so the sector hurts through bits 5
        // and 6 in P_SectorEffectsOnPlayer.
        s->special |= 0x60;
        break;
      case 8: P_AddGlow(s); break;
      case 9:
        if (s->special < 32) totalSecret++;
        break;
      case 10: P_SpawnDoorCloseIn30(s); break;
      case 12: P_AddStrobe(s, 35, 1); break;
      case 13: P_AddStrobe(s, 15, 1); break;
      case 14: P_SpawnDoorRaiseIn5Mins(s); break;
      case 17: P_AddFireFlicker(s); break;
      default: break;
    }
  }
  P_MarkAnimatedDoorLines();
  // The lists still point into the records of the previous level. They are emptied after the
  // sector loop, so a case added there must not put a ceiling or platform on them.
  P_ClearActiveCeilings();
  P_ClearActivePlats();
  P_ClearButtons();
  P_StartScrollers();
  P_StartFriction();
  P_StartPushers();
  XG_Init();
}

void P_TickPicAnims();

void P_TickSpecials() {
  XG_Ticker();
  // The count runs down just while the flag is on, and clearing the flag makes the exit request a
  // single one.
  if (levelTimerOn && --levelTimerTics <= 0) {
    levelTimerOn = 0;
    G_RequestExit();
  }
  P_TickPicAnims();
  P_TickButtons();
}
