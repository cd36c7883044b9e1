// XG lines: their states, events, activation, class actions and ticker.
#include "game/rules/xg/xg_line.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/inter/p_inter.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/specials/p_spec.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/xg/xg_active.h"
#include "game/rules/xg/xg_sector.h"
#include "game/rules/xg/xg_types.h"
#include "kv/fixed.h"
#include "kv/imports.h"
#include "kv/map.h"
#include "kv/tables.h"
#include "kv/values.h"
#include "kv/zone_tags.h"

namespace {

// Keeps a small on/off state machine for each map line whose special names an XG type. Crossing,
// using, shooting, hitting, chains and the ticker feed XG_LineEvent, which tests the type's flags
// and conditions and, when they pass, has XG_ActivateLine flip the state, change textures, alert
// lines of the same tag and run the class action. Actions reach other lines and sectors through
// the two traverse functions, which call a visitor for each match. XG_Init must run before events
// are useful, as it gives lines their states; XG_Ticker then advances timers, sequences and
// scrolling once per tic. The dummy activator, the chain depth and the list of XG lines are shared
// by the whole module.
Mobj dummyActivator;
int chainDepth = 0;
// The lines with an XG state, for the ticker.
XgActiveList xgLines;
// The console's longest command line.
constexpr size_t kConsoleLineMax = 255;

// Indexed by key number, in the same order as the key bits that CheckKeys tests.
const char* const kKeyNames[NUM_KEYS] = {"BLUE KEYCARD",   "YELLOW KEYCARD",   "RED KEYCARD",
                                         "BLUE SKULL KEY", "YELLOW SKULL KEY", "RED SKULL KEY"};

// Null for a line without an XG state, so callers check the result before using it.
XgLine* LineState(const Line* line) { return static_cast<XgLine*>(line->xg); }
int LineIndex(const Line* line) { return static_cast<int>(line - Lines()); }

bool IsMissile(const Mobj* mo) { return mo && (mo->flags & MF_MISSILE); }
bool IsMonster(const Mobj* mo) { return mo && (mo->flags & MF_COUNTKILL); }

// The A (activate) and D (deactivate) bits of Flags an event offers.
int32_t EventBits(int event, const Mobj* mo, bool deactivate) {
  // The result is a set of alternatives: one match with the type's flags is enough. A missile
  // crossing offers 0x20 | 0x100 = 0x120, and for deactivation 0x120 << 13 = 0x240000.
  const Player* p = mo ? mo->player : nullptr;
  int32_t a = 0;
  switch (event) {
    case XLE_USE: a = p ? 0x2 : 0x4; break;
    case XLE_SHOOT: a = p ? 0x8 : 0x10; break;
    case XLE_CROSS:
      a = 0x20;
      if (IsMonster(mo)) a |= 0x40;
      if (p) a |= 0x80;
      if (IsMissile(mo)) a |= 0x100;
      break;
    case XLE_HIT:
      a = 0x2000 | (p ? 0x200 : 0x400);
      if (IsMonster(mo)) a |= 0x800;
      if (IsMissile(mo)) a |= 0x1000;
      break;
    default: return 0;
  }
  return deactivate ? a << 13 : a;  // each D bit is its A bit moved up 13 places
}

// Walks the circular thinker list once, from the head's successor until the head comes round
// again. Thinkers that yield no Mobj are passed over, and a corpse of the type does not count.
bool LivingThingOfType(int type) {
  Thinker* head = engineTable.thinkerHead;
  if (!head) return false;
  for (Thinker* th = head->next; th && th != head; th = th->next) {
    Mobj* mo = P_MobjOfThinker(th);
    if (mo && mo->type == type && mo->health > 0) return true;
  }
  return false;
}

// The visitor can only clear ok, so it has to start as true; a reference that matches no line
// therefore passes.
struct RefCheck {
  bool wantActive;
  bool ok;
};
// A line without an XG state fails the check whether active or inactive lines are wanted.
// Returning 0 ends the traversal at the first failure.
int CheckRefLine(Line* line, void* data) {
  auto* c = static_cast<RefCheck*>(data);
  XgLine* xg = LineState(line);
  if (!xg || (xg->active != 0) != c->wantActive) {
    c->ok = false;
    return 0;
  }
  return 1;
}

// Key k is required by bit 0x20 << k, so the six keys take 0x20 to 0x400. The first missing key
// decides the message and sound, and an activator that is no player fails as soon as one key is
// required.
bool CheckKeys(Player* p, int32_t flags2) {
  for (int k = 0; k < NUM_KEYS; k++) {
    if (!(flags2 & (0x20 << k))) continue;
    if (!p) return false;
    if (p->keys[k]) continue;
    // Static, so the text outlives this call; the next refusal overwrites it.
    static char message[40];
    snprintf(message, sizeof message, "YOU NEED A %s.", kKeyNames[k]);
    P_SetPlayerMessage(p, message);
    S_PlaySoundForPlayer(34, p->plr ? p->plr->mo : nullptr, static_cast<int>(p - players));
    return false;
  }
  return true;
}

// Every condition of the type's Flags2 and the game's mode and skill.
bool Conditions(int event, const XgLineType* t, const XgLine* xg, Line* line, Mobj* act) {
  Player* p = act ? act->player : nullptr;
  int32_t f2 = t->flags2;
  // A count of 0 is used up. A negative count never gets there, since XG_LineEvent lowers only
  // counts above 0, so it means no limit.
  if (xg->info.actCount == 0 && event != XLE_CHAIN) return false;  // chains do not use the count
  // The health and armor limits are strict: with aparm[0] at 50, an activator with 50 health is
  // refused and one with 51 passes.
  if ((f2 & 0x4000) && (!act || act->health <= t->aparm[0])) return false;
  if ((f2 & 0x8000) && (!act || act->health >= t->aparm[1])) return false;
  if ((f2 & 0x10000) && (!p || p->armorPoints <= t->aparm[2])) return false;
  if ((f2 & 0x20000) && (!p || p->armorPoints >= t->aparm[3])) return false;
  // aparm[4] and aparm[5] are the reference and value of a traversal; every line it finds must be
  // active. The next block asks the same of aparm[6] and aparm[7] for inactive lines.
  if (f2 & 0x800) {
    RefCheck c{true, true};
    XG_TraverseLines(line, t->aparm[4], t->aparm[5], CheckRefLine, &c);
    if (!c.ok) return false;
  }
  if (f2 & 0x1000) {
    RefCheck c{false, true};
    XG_TraverseLines(line, t->aparm[6], t->aparm[7], CheckRefLine, &c);
    if (!c.ok) return false;
  }
  // A net game needs at least one of the two bits in 0x180000, any other game needs 0x40000. A
  // type with none of the three never passes.
  if (BW_GetValue(EV_NETGAME) ? !(f2 & 0x180000) : !(f2 & 0x40000)) return false;
  // Skills 0 and 1 share a bit, 2 has its own, and 3 and up share the last.
  int32_t skillBit = gameSkill <= 1 ? 0x200000 : gameSkill == 2 ? 0x400000 : 0x800000;
  if (!(f2 & skillBit)) return false;
  if (f2 & 0x2000) {
    if (!p || !act || static_cast<int32_t>((act->flags & MF_TRANSLATION) >> MF_TRANSSHIFT) != t->aparm[8]) return false;
  }
  // Checked last because it is the one condition that shows a message and plays a sound; the
  // player hears about a key only when nothing else stands in the way.
  return CheckKeys(p, f2);
}

// With toAll the activator is not needed and may be null. Otherwise a missile passes the text on
// to the player in its target field, and for other things that are no player nothing is shown.
void Message(Mobj* act, const char* text, bool toAll) {
  if (!text || !*text) return;
  if (toAll) {
    for (Player& p : players)
      if (p.plr && p.plr->inGame) P_SetPlayerMessage(&p, text);
    return;
  }
  if (!act) return;
  if (act->player) P_SetPlayerMessage(act->player, text);
  else if (IsMissile(act) && act->target && act->target->player) P_SetPlayerMessage(act->target->player, text);
}

// Null when the line has no such side or its number is out of range. XG_DoChain relies on this: it
// sets both side numbers to -1 to keep textures untouched.
Side* SideOf(Line* line, int side) {
  int n = line->sideNum[side ? 1 : 0];
  return n >= 0 && n < NumSides() ? &Sides()[n] : nullptr;
}

// SW1 names become SW2 and the reverse; a partner that is no texture
// leaves the texture as it is.
void FlipSwitchTexture(int16_t* tex) {
  if (*tex <= 0) return;
  const char* name = R_GetTextureName(*tex);
  if (!name) return;
  // One byte longer than the eight copied, so the zeroed last byte ends even a name of full
  // length.
  char partner[9] = {};
  strncpy(partner, name, 8);
  if (strncasecmp(partner, "SW1", 3) == 0) partner[2] = '2';
  else if (strncasecmp(partner, "SW2", 3) == 0) partner[2] = '1';
  else return;
  int num = R_LookupTextureNum(partner);
  if (num < 0) {
    Con_Log("XG: switch texture %s has no partner %s; left as it is.\n", name, partner);
    return;
  }
  *tex = static_cast<int16_t>(num);
}

// The activate field is the state the line has just taken, which the tag mates are to follow.
struct LineEventArgs {
  Line* self;
  Mobj* activator;
  int activate;
};

// Type id 0 makes the mate use its own type. Mates already in the wanted state are skipped,
// because an event flips the state and would turn them the wrong way.
int TagMateChain(Line* other, void* data) {
  auto* a = static_cast<LineEventArgs*>(data);
  XgLine* xg = LineState(other);
  if (other != a->self && xg && xg->active != a->activate) XG_LineEvent(XLE_CHAIN, 0, other, 0, a->activator);
  return 1;
}
// Copies the state without messages, sounds or actions. The timer of -1 halts the mate's counters
// in XG_LineTicker, so it does not flip back by time until a real change sets the timer to 0
// again.
int TagMateSet(Line* other, void* data) {
  auto* a = static_cast<LineEventArgs*>(data);
  XgLine* xg = LineState(other);
  if (other != a->self && xg) {
    xg->active = a->activate;
    xg->timer = -1;
  }
  return 1;
}

// The same tag as the line, in index order.
int ForEachTagMate(Line* line, XgLineVisitor visit, void* data) {
  // The line itself is visited as well; the visitors compare with self to leave it out.
  for (int i = 0; i < NumLines(); i++)
    if (Lines()[i].tag == line->tag && !visit(&Lines()[i], data)) return 0;
  return 1;
}

// Handed to the visitors below as their data pointer. The type may be a chained one and so differ
// from the info held in the state.
struct ActionArgs {
  Line* line;
  XgLine* state;
  XgLineType* type;
  int side;
  Mobj* activator;
};

int ActLineType(Line* l, void* d) {
  XG_SetLineType(l, static_cast<ActionArgs*>(d)->type->iparm[2]);
  return 1;
}
int ActToggle(Line* l, void* d) {
  XG_LineEvent(XLE_CHAIN, 0, l, 0, static_cast<ActionArgs*>(d)->activator);
  return 1;
}
// With iparm[2] set, iparm[3] replaces the count, otherwise it is added: a count of 2 with
// iparm[3] at 3 becomes 3 or 5.
int ActLineCount(Line* l, void* d) {
  auto* a = static_cast<ActionArgs*>(d);
  if (XgLine* xg = LineState(l)) {
    if (a->type->iparm[2]) xg->info.actCount = a->type->iparm[3];
    else xg->info.actCount += a->type->iparm[3];
  }
  return 1;
}
// Copies the acting line's state, so activation disables the targets and deactivation frees them.
// This needs XG_ActivateLine to store the new state before it runs the action. ActEnable is the
// reverse.
int ActDisable(Line* l, void* d) {
  if (XgLine* xg = LineState(l)) xg->disabled = static_cast<ActionArgs*>(d)->state->active;
  return 1;
}
int ActEnable(Line* l, void* d) {
  if (XgLine* xg = LineState(l)) xg->disabled = !static_cast<ActionArgs*>(d)->state->active;
  return 1;
}
// A texture number of 0 leaves that part alone. The middle texture is replaced only where one
// exists already, unless iparm[6] allows adding one, so that open two-sided lines are not filled
// by accident.
int ActWallTextures(Line* l, void* d) {
  const int32_t* v = static_cast<ActionArgs*>(d)->type->iparm;
  Side* s = SideOf(l, v[2]);
  if (!s) return 1;
  if (v[3]) s->topTexture = static_cast<int16_t>(v[3]);
  if (v[4] && (s->midTexture || v[6])) s->midTexture = static_cast<int16_t>(v[4]);
  if (v[5]) s->bottomTexture = static_cast<int16_t>(v[5]);
  return 1;
}
int ActPlaneMove(Sector* s, int ceiling, void* d) {
  auto* a = static_cast<ActionArgs*>(d);
  XG_StartPlaneMover(a->line, a->state, s, ceiling, a->activator);
  return 1;
}
int ActStairs(Sector* s, int ceiling, void* d) {
  auto* a = static_cast<ActionArgs*>(d);
  XG_StartStairs(a->line, a->state, s, ceiling);
  return 1;
}
int ActSectorType(Sector* s, int, void* d) {
  XG_SetSectorType(s, static_cast<ActionArgs*>(d)->type->iparm[2]);
  return 1;
}
int ActLight(Sector* s, int, void* d) {
  XG_ChangeSectorLight(static_cast<ActionArgs*>(d)->line, s, static_cast<ActionArgs*>(d)->type);
  return 1;
}
int ActPlaneTexture(Sector* s, int ceiling, void* d) {
  XG_ChangePlaneTexture(static_cast<ActionArgs*>(d)->line, s, ceiling, static_cast<ActionArgs*>(d)->type);
  return 1;
}
int ActSectorSound(Sector* s, int, void* d) {
  int sound = static_cast<ActionArgs*>(d)->type->iparm[2];
  if (sound) P_SectorSound(s, sound);
  return 1;
}

// The map's command may not write files or end the game: the engine
// refuses those with a message that names the line.
void RunConsoleCommand(const char* text, const Line* line, int type) {
  if (!text || !*text) return;
  // Exactly 255 characters still run; a longer command is dropped whole and not cut, since a cut
  // one could mean something else.
  if (strlen(text) > kConsoleLineMax) {
    Con_Log("XG: a line's console command is longer than %zu characters; not run.\n", kConsoleLineMax);
    return;
  }
  if (ArgPresent("-verbose")) Con_Log("XG: running the map's console command \"%s\".\n", text);
  char source[64];
  snprintf(source, sizeof source, "the map's line %ld (XG type %d)", line ? static_cast<long>(line - Lines()) : -1L,
           type);
  // The run record points at the local source buffer, so both are valid only until this function
  // returns.
  MapConsoleLine run{text, source, 1};
  BW_SetValue(EV_MAP_CONSOLE_LINE, reinterpret_cast<intptr_t>(&run));
}

void FineDirection(float degrees, fixed_t* cosine, fixed_t* sine) {
  // A full turn is 2^32, so 90 degrees gives 0x40000000. Going through a 64-bit integer lets
  // negative angles and angles past 360 wrap, where a direct conversion to an unsigned type would
  // be undefined.
  angle_t angle = static_cast<angle_t>(static_cast<int64_t>(degrees / 360.0 * 4294967296.0));
  *cosine = finecosine[angle >> ANGLETOFINESHIFT];
  *sine = finesine[angle >> ANGLETOFINESHIFT];
}

}  // namespace

Mobj* XG_DummyActivator() { return &dummyActivator; }

// Both ends are included. M_Random gives 0 to 255, and dividing by 256 keeps the fraction below 1:
// for 5 to 14, a draw of 255 gives 5 + int(9.96) = 14. Equal bounds draw no random number.
int XG_RandomInt(int min, int max) {
  if (min == max) return min;
  int r = M_Random();
  return min + static_cast<int>(r / 256.0 * (max - min + 1));
}

// The draw is spread over -1 to 1, so a value of 10 with 20 percent ends between 8 and 12. A
// number is drawn even at 0 percent.
float XG_RandomPercent(float value, int percent) {
  int r = M_Random();
  return value * (1 + percent / 100.0f * (2 * r / 255.0f - 1));
}

// Reference 0 is the line itself, 1 a tag, 2 the line's own tag, 3 the activation tag of the XG
// state, 4 an index and 5 every line. The result is 0 only when a visitor stopped the walk; an
// unknown reference or a bad index visits nothing and returns 1.
int XG_TraverseLines(Line* line, int reference, int value, XgLineVisitor visit, void* data) {
  Line* lines = Lines();
  int count = NumLines();
  switch (reference) {
    case 0: return visit(line, data) ? 1 : 0;
    case 4:
      if (value >= 0 && value < count && !visit(&lines[value], data)) return 0;
      return 1;
    default: break;
  }
  if (reference < 1 || reference > 5) return 1;
  for (int i = 0; i < count; i++) {
    Line* l = &lines[i];
    bool take = false;
    switch (reference) {
      case 1: take = l->tag == value; break;
      // A nonzero value leaves the line itself out.
      case 2: take = l->tag == line->tag && (value == 0 || l != line); break;
      case 3: take = LineState(l) && LineState(l)->info.actTag == value; break;
      case 5: take = true; break;
    }
    if (take && !visit(l, data)) return 0;
  }
  return 1;
}

int XG_TraverseSectors(Line* line, int reference, int value, XgSectorVisitor visit, void* data) {
  // References 7 to 12 repeat 1 to 6 for the ceiling: 9 becomes 3, the sectors with the line's
  // tag, with ceiling set to 1.
  int ceiling = reference >= 7 && reference <= 12;
  if (ceiling) reference -= 6;
  Sector* sectors = Sectors();
  int count = NumSectors();
  switch (reference) {
    case 1:
      if (line->frontSector && !visit(line->frontSector, ceiling, data)) return 0;
      return 1;
    case 5:
      if (value >= 0 && value < count && !visit(&sectors[value], ceiling, data)) return 0;
      return 1;
    case 2: case 3: case 4: case 6: break;
    default: return 1;
  }
  for (int i = 0; i < count; i++) {
    Sector* s = &sectors[i];
    bool take = false;
    switch (reference) {
      case 2: take = s->tag == value; break;
      case 3: take = s->tag == line->tag; break;
      case 6: take = true; break;
    }
    if (reference == 4) {
      int32_t tag;
      take = XG_SectorActTag(s, &tag) && tag == value;
    }
    if (take && !visit(s, ceiling, data)) return 0;
  }
  return 1;
}

// An unknown id leaves the line as it was. A line that already has a state keeps the memory but
// loses count, timers and activator, and takes its first active state from the lowest bit of the
// type's flags.
void XG_SetLineType(Line* line, int id) {
  XgLineType* type = XG_GetLineType(id);
  if (!type) return;
  line->special = static_cast<int16_t>(id);
  if (!line->xg) line->xg = Z_Malloc(sizeof(XgLine), ZONE_LEVEL, nullptr);
  XgLine* xg = LineState(line);
  memset(xg, 0, sizeof *xg);
  xg->info = *type;
  xg->active = type->flags & 1;
  xg->activator = &dummyActivator;
  Line* lines = Lines();
  const int count = NumLines();
  // XG_DoChain passes lines that are local copies, for which line - lines would be meaningless.
  // Only a line inside the map's array goes on the ticker's list; the addresses are compared as
  // integers because pointers into unrelated objects have no defined order.
  auto at = reinterpret_cast<uintptr_t>(line), first = reinterpret_cast<uintptr_t>(lines);
  if (lines && at >= first && at < first + sizeof(Line) * static_cast<size_t>(count))
    xgLines.Add(lines, count, static_cast<int>(line - lines));
}

void XG_Init() {
  memset(static_cast<void*>(&dummyActivator), 0, sizeof dummyActivator);
  // Must come before the loop, since the list takes an index only when it already stands for this
  // array.
  xgLines.Reset(Lines(), NumLines());
  for (int i = 0; i < NumLines(); i++) {
    Line* line = &Lines()[i];
    XG_SetLineType(line, line->special);
  }
  XG_InitSectors();
}

// This and the next three turn a contact with the line into an event of the line's own type (id
// 0). They return 1 when the event took effect and 0 when it was refused or the line has no state.
int XG_CrossLine(Line* line, int side, Mobj* thing) {
  return line->xg ? XG_LineEvent(XLE_CROSS, 0, line, side, thing) : 0;
}
int XG_UseLine(Line* line, int side, Mobj* thing) {
  return line->xg ? XG_LineEvent(XLE_USE, 0, line, side, thing) : 0;
}
int XG_ShootLine(Line* line, int side, Mobj* thing) {
  return line->xg ? XG_LineEvent(XLE_SHOOT, 0, line, side, thing) : 0;
}
int XG_HitLine(Line* line, int side, Mobj* thing) {
  return line->xg ? XG_LineEvent(XLE_HIT, 0, line, side, thing) : 0;
}

// A nonzero typeId judges and runs the event by that type while still using this line's state and
// count. The result is 1 when the line, or the type it forwards to, accepted the event.
int XG_LineEvent(int event, int typeId, Line* line, int side, Mobj* activator) {
  XgLine* xg = LineState(line);
  if (!xg || xg->disabled) return 0;
  if (chainDepth >= XG_MAX_CHAIN_DEPTH) {
    Con_Log("XG: line %i: chains of lines run deeper than %i; the event is dropped.\n", LineIndex(line),
            XG_MAX_CHAIN_DEPTH);
    return 0;
  }
  // The destructor lowers the depth on every return below; a missed one would use up the limit for
  // good.
  struct DepthGuard {
    DepthGuard() { chainDepth++; }
    ~DepthGuard() { chainDepth--; }
  } guard;

  XgLineType chained;
  XgLineType* t = &xg->info;
  if (typeId) {
    XgLineType* found = XG_GetLineType(typeId);
    if (!found) return 0;
    chained = *found;
    t = &chained;
  }
  int active = xg->active;
  // The forwarded type gets the event first and, if it accepts, this type does nothing more. If it
  // refuses, this type has its own try.
  if (t->evChain && XG_LineEvent(event, t->evChain, line, side, activator)) return 1;
  // Type 0 takes events only while inactive and type 1 only while active; the way back is left to
  // the timer in XG_LineTicker.
  if ((active && t->actType == 0) || (!active && t->actType == 1)) return 0;

  // Ticker events have a flag bit for each direction. Chain events skip the flag test altogether,
  // but still face the conditions below.
  if (event == XLE_TICKER) {
    if (!(t->flags & (active ? 0x10000000 : 0x8000000))) return 0;
  } else if (event != XLE_CHAIN) {
    if (!(t->flags & EventBits(event, activator, active)) && !(active && (t->flags & 0x10000000))) return 0;
  }
  Player* p = activator ? activator->player : nullptr;
  if ((t->flags & 0x40000000) && event == XLE_USE && !p && (line->flags & ML_SECRET)) return 0;
  // Both tests share aparm[9]: the first refuses while a living thing of that type remains, the
  // second wants the activator to be of that type.
  if ((t->flags & 0x20000000) && LivingThingOfType(t->aparm[9])) return 0;
  if ((t->flags & 0x80000000) && (!activator || activator->type != t->aparm[9])) return 0;
  if ((event == XLE_CROSS || event == XLE_USE || event == XLE_SHOOT) && side == 1 && !(t->flags2 & 0x2000000))
    return 0;
  if (!Conditions(event, t, xg, line, activator)) return 0;

  // Lowered before the change, so the test for a count of 1 in XG_ActivateLine sees what is left:
  // with a count of 2, the first event leaves 1 and the second leaves 0.
  if (xg->info.actCount > 0 && event != XLE_CHAIN) xg->info.actCount--;
  XG_ActivateLine(!active, t, line, side, activator);
  return 1;
}

// Does nothing when the line is already in the wanted state. It tests no conditions and leaves the
// count alone, so timers call it directly to bypass both.
void XG_ActivateLine(int activate, XgLineType* t, Line* line, int side, Mobj* activator) {
  XgLine* xg = LineState(line);
  if (!xg || xg->disabled || xg->active == activate) return;
  xg->activator = activator;
  Side* sd = SideOf(line, side);
  int chain;
  int section = t->wallSection;
  int tex = activate ? t->actTex : t->deactTex;
  if (activate) {
    Message(activator, t->actMsg, t->flags2 & 0x4000000);
    if (t->actSound && line->frontSector) S_PlaySoundShared(t->actSound, reinterpret_cast<MobjBase*>(&line->frontSector->soundOrg));
    chain = t->actChain;
  } else {
    Message(activator, t->deactMsg, t->flags2 & 0x8000000);
    if (t->deactSound && line->frontSector) S_PlaySoundShared(t->deactSound, reinterpret_cast<MobjBase*>(&line->frontSector->soundOrg));
    chain = t->deactChain;
  }
  if (sd && section && tex) {
    if (section == 1) sd->midTexture = static_cast<int16_t>(tex);
    else if (section == 2) sd->topTexture = static_cast<int16_t>(tex);
    else if (section == 3) sd->bottomTexture = static_cast<int16_t>(tex);
  }
  // Runs while xg->active still holds the old state, so the chained type makes the same change as
  // this one. After the assignment below it would turn the line back.
  if (chain) XG_LineEvent(XLE_CHAIN, chain, line, side, activator);
  if (sd) {
    FlipSwitchTexture(&sd->midTexture);
    FlipSwitchTexture(&sd->topTexture);
    FlipSwitchTexture(&sd->bottomTexture);
  }
  // Stored before the tag mates are told: a mate that signals back finds this line already in the
  // new state and skips it, so the exchange ends.
  xg->active = activate;
  xg->timer = 0;
  LineEventArgs args{line, activator, activate};
  if ((activate && (t->flags2 & 0x10000000)) || (!activate && (t->flags2 & 0x20000000)))
    ForEachTagMate(line, TagMateChain, &args);
  if (t->flags2 & 0x1000000) ForEachTagMate(line, TagMateSet, &args);
  // Bit 0x1 runs the action on activation and 0x2 on deactivation; 0x10 limits it to the moment
  // when the count stands at 1.
  if ((t->flags2 & (activate ? 0x1 : 0x2)) && (!(t->flags2 & 0x10) || xg->info.actCount == 1))
    XG_DoLineAction(t, line, side, activator);
}

// The meaning of iparm, fparm and sparm depends on lineClass, so the same slot can be a reference
// in one class and an amount in another.
void XG_DoLineAction(XgLineType* t, Line* line, int side, Mobj* act) {
  XgLine* xg = LineState(line);
  const int32_t* v = t->iparm;
  const float* f = t->fparm;
  Player* p = act ? act->player : nullptr;
  ActionArgs a{line, xg, t, side, act};
  switch (t->lineClass) {
    case 1:
      // The sequence starts at 1 because iparm[0] holds its options and fparm[0] the random
      // percentage. XG_LineTicker does the rest.
      xg->chIdx = 1;
      xg->chTimer = XG_RandomPercent(f[1], static_cast<int>(f[0]));
      break;
    case 2:
      // Reset before the traversal, since all sectors started by this action share these two
      // fields of the line's state.
      xg->fdata = f[5];
      xg->idata = 1;
      XG_TraverseSectors(line, v[0], v[1], ActPlaneMove, &a);
      break;
    case 3:
      // Cleared once for the whole action, not per sector, so the staircases started by one
      // traversal share their marks.
      XG_ClearStairMarks();
      XG_TraverseSectors(line, v[0], v[1], ActStairs, &a);
      break;
    case 4:
      if (act && act != &dummyActivator && act->health > v[2]) {
        int d = XG_RandomInt(v[0], v[1]);
        if (d > 0) {
          P_InflictDamage(act, nullptr, nullptr, d);
        } else if (d < 0) {
          // A negative amount heals: 50 health with d = -10 gives 60, capped at v[3]. The player's
          // own health is kept equal to that of its Mobj.
          int health = act->health - d;
          if (health > v[3]) health = v[3];
          act->health = health;
          if (p) {
            p->health = health;
            p->update |= 0x2;
          }
        }
      }
      break;
    case 5:
      if (p) {
        int armor = p->armorPoints + XG_RandomInt(v[0], v[1]);
        if (armor > v[3]) armor = v[3];
        // Applied after the upper limit, so the lower one wins if the two conflict.
        if (armor < v[2]) armor = v[2];
        p->armorPoints = armor;
      }
      break;
    case 6: XG_TraverseLines(line, v[0], v[1], ActLineType, &a); break;
    case 7: XG_TraverseSectors(line, v[0], v[1], ActSectorType, &a); break;
    case 8: XG_TraverseSectors(line, v[0], v[1], ActLight, &a); break;
    case 9: XG_TraverseLines(line, v[0], v[1], ActToggle, &a); break;
    case 10:
      if (p)
        for (int k = 0; k < NUM_KEYS; k++) {
          if (v[0] & (1 << k)) P_GiveKey(p, k);
          if (v[1] & (1 << k)) p->keys[k] = 0;
        }
      break;
    case 11: S_StartMusicByIndex(v[0], v[1]); break;
    case 12: XG_TraverseLines(line, v[0], v[1], ActLineCount, &a); break;
    case 13:
      if (v[0]) G_RequestSecretExit();
      else G_RequestExit();
      break;
    case 14: XG_TraverseLines(line, v[0], v[1], ActDisable, &a); break;
    case 15: XG_TraverseLines(line, v[0], v[1], ActEnable, &a); break;
    case 16:
      if (act && act != &dummyActivator) {
        act->momx = act->momy = act->momz = 0;
        P_MissileExplode(act);
      }
      break;
    case 17: XG_TraverseSectors(line, v[0], v[1], ActPlaneTexture, &a); break;
    case 18: XG_TraverseLines(line, v[0], v[1], ActWallTextures, &a); break;
    case 19: RunConsoleCommand(t->sparm[0], line, t->id); break;
    case 20: XG_TraverseSectors(line, v[0], v[1], ActSectorSound, &a); break;
    default: break;
  }
}

// Runs a type on copies of the line and its state, so changes to the line's own state are dropped
// at the end. The copy starts opposite to the wanted state, because the event flips it, and
// enabled, because a disabled line refuses events.
void XG_DoChain(Line* line, int typeId, int activating, Mobj* activator) {
  XgLine* real = LineState(line);
  if (!real) return;
  Line copy = *line;
  XgLine state = *real;
  copy.sideNum[0] = copy.sideNum[1] = -1;
  copy.xg = &state;
  state.active = !activating;
  state.disabled = 0;
  XG_LineEvent(XLE_CHAIN, typeId, &copy, 0, activator);
}

void XG_LineTicker(Line* line) {
  XgLine* xg = LineState(line);
  if (!xg || xg->disabled) return;
  XgLineType* t = &xg->info;
  // A timer of -1 stops both counters, not just its own.
  if (xg->timer >= 0) {
    xg->timer++;
    xg->tickerTimer++;
  }
  float seconds = leveltime / 35.0f;
  // A tickerEnd of 0 or less means no time window. The interval must be exceeded: with 35, the
  // counter has to reach 36.
  if ((t->tickerEnd <= 0 || (seconds >= t->tickerStart && seconds <= t->tickerEnd)) &&
      xg->tickerTimer > t->tickerInterval) {
    if (t->flags & (0x8000000 | 0x10000000)) {
      xg->tickerTimer = 0;
      XG_LineEvent(XLE_TICKER, 0, line, 0, &dummyActivator);
    }
    // Reads the active field afresh, since the ticker event just above may have changed it.
    if (((t->flags2 & 0x4) && xg->active) || ((t->flags2 & 0x8) && !xg->active))
      if (!(t->flags2 & 0x10) || xg->info.actCount == 1) XG_DoLineAction(t, line, 0, xg->activator);
  }
  if (t->lineClass == 1 && xg->active) {
    xg->chTimer -= 1 / 35.0f;
    if (xg->chTimer < 0) {
      // Slots 1 to 19 hold the chain types, and a 0 ends the sequence early.
      if (xg->chIdx >= 1 && xg->chIdx < 20 && t->iparm[xg->chIdx]) {
        XG_DoChain(line, t->iparm[xg->chIdx], 1, xg->activator);
        xg->chIdx++;
      }
      bool exhausted = xg->chIdx < 1 || xg->chIdx >= 20 || !t->iparm[xg->chIdx];
      // Option 0x2 starts over. With iparm 2, 101, 102, 0 the types 101 and 102 run, index 3 is
      // empty, and the index returns to 1 to wait fparm[1] again. An empty slot 1 still counts as
      // exhausted, so there is nothing to repeat.
      if (exhausted && (t->iparm[0] & 0x2)) {
        xg->chIdx = 1;
        exhausted = !t->iparm[1];
      }
      if (!exhausted) {
        xg->chTimer = XG_RandomPercent(t->fparm[xg->chIdx], static_cast<int>(t->fparm[0]));
      } else if (t->iparm[0] & 0x1) {
        XG_ActivateLine(0, t, line, 0, xg->activator);
      }
    }
  }
  // A negative actTime means no timed return. Types 0 and 3 fall back from active, 1 and 4 from
  // inactive. An actTime of 1 is 35 tics, so the change comes when the timer reaches 36.
  if (t->actTime >= 0) {
    bool due = false;
    switch (t->actType) {
      case 0: case 3: due = xg->active; break;
      case 1: case 4: due = !xg->active; break;
    }
    if (due && xg->timer > static_cast<int>(t->actTime * 35))
      XG_ActivateLine(!xg->active, t, line, 0, &dummyActivator);
  }
  if (t->texMoveSpeed != 0) {
    fixed_t c, s;
    FineDirection(t->texMoveAngle, &c, &s);
    fixed_t speed = static_cast<fixed_t>(t->texMoveSpeed * FRACUNIT);
    // Scrolls both sides, skipping a missing one. At angle 0 and speed 1 the horizontal offset
    // falls by about one unit per tic.
    for (int k = 0; k < 2; k++)
      if (Side* sd = SideOf(line, k)) {
        sd->textureOffset -= FixedMul(c, speed);
        sd->rowOffset += FixedMul(s, speed);
      }
  }
}

void XG_Ticker() {
  Line* lines = Lines();
  const int count = NumLines();
  // The list also goes stale when the map's array is replaced, so it is rebuilt here before the
  // first use of an index.
  if (!xgLines.For(lines, count)) {
    xgLines.Reset(lines, count);
    for (int i = 0; i < count; i++)
      if (lines[i].xg) xgLines.indexes.push_back(i);
  }
  // In index order; a line that gets its state during the pass is ticked in
  // it when it comes after the line that gave it.
  for (int i = xgLines.Next(-1); i >= 0; i = xgLines.Next(i))
    if (lines[i].xg) XG_LineTicker(&lines[i]);
  XG_SectorTickers();
}
