// XG sectors: function strings, chains, ambient sounds, flat scrolling,
// wind, gravity and friction, and the sector side of the line classes.
#include "game/rules/xg/xg_sector.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/specials/p_spec.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/xg/xg_active.h"
#include "game/rules/xg/xg_line.h"
#include "game/rules/xg/xg_types.h"
#include "kv/imports.h"
#include "kv/map.h"
#include "kv/tables.h"
#include "kv/values.h"
#include "kv/zone_tags.h"

namespace {

// Gives sectors their XG behaviour. XG_InitSectors records the original heights, light and colour
// and then sets each type; XG_SetSectorType copies the type record into a state block on the
// sector, so that counts and angles can change per sector. XG_SectorTickers runs XG_SectorThinker
// on the listed sectors: it steps the function strings, copies linked values, applies the results,
// then handles chains, sound, scrolling and wind. The remaining functions serve line classes and
// movement with plane references, light, textures, gravity, friction and stair marks.
XgSector* SectorState(const Sector* s) { return static_cast<XgSector*>(s->xg); }

// The sectors with an XG state, for the ticker.
XgActiveList xgSectors;

// ---- Neighbours and plane references

Sector* Neighbour(const Sector* s, int i) {
  const Line* l = s->lines[i];
  // A one-sided line has no neighbour; callers skip the null.
  if (!l->backSector) return nullptr;
  return l->frontSector == s ? l->backSector : l->frontSector;
}

fixed_t PlaneHeight(const Sector* s, bool ceiling) { return ceiling ? s->ceilingHeight : s->floorHeight; }
int PlanePic(const Sector* s, bool ceiling) { return ceiling ? s->ceilingPic : s->floorPic; }

int TextureHeight(int texture) {
  // The query takes two calls: the first names the texture, the second fetches the answer, so
  // nothing may come between them.
  BW_SetValue(EV_TEXTURE_HEIGHT_QUERY, texture);
  return static_cast<int>(BW_GetValue(EV_QUERY_RESULT));
}

// Null for numbers out of range, such as the -1 of a missing side.
Side* SideNum(int n) { return n >= 0 && n < NumSides() ? &Sides()[n] : nullptr; }

// Lowest (or highest) of the heights that the lower (0), middle (1) or
// upper (2) textures of the sector's lines give; 0 when none does.
bool TextureHeightOf(const Sector* sector, int part, bool highest, fixed_t* out) {
  bool found = false;
  for (int i = 0; i < sector->lineCount; i++) {
    const Line* l = sector->lines[i];
    Side* front = SideNum(l->sideNum[0]);
    Side* back = SideNum(l->sideNum[1]);
    fixed_t h;
    int tex = 0;
    if (l->backSector && front && back) {
      const Sector* fs = l->frontSector;
      const Sector* bs = l->backSector;
      if (part == 0) {
        bool backLower = bs->floorHeight < fs->floorHeight;
        // A lower texture shows on the side whose floor is lower, and its height counts up from
        // that floor: floors at 0 and 64 with a texture 72 high give 72.
        tex = (backLower ? back : front)->bottomTexture;
        h = std::min(fs->floorHeight, bs->floorHeight) + (TextureHeight(tex) << FRACBITS);
      } else if (part == 2) {
        bool backHigher = bs->ceilingHeight > fs->ceilingHeight;
        // The upper texture belongs to the side with the higher ceiling, and its height is taken
        // down from that ceiling.
        tex = (backHigher ? back : front)->topTexture;
        h = std::max(fs->ceilingHeight, bs->ceilingHeight) - (TextureHeight(tex) << FRACBITS);
      } else {
        tex = front->midTexture;
        h = std::max(fs->floorHeight, bs->floorHeight) + (TextureHeight(tex) << FRACBITS);
      }
    } else if (!l->backSector && front && part == 1) {
      tex = front->midTexture;
      h = l->frontSector->floorHeight + (TextureHeight(tex) << FRACBITS);
    }
    // Lines without a fitting texture leave `tex` at 0 and `h` unset, so they must be dropped
    // before the comparison.
    if (tex <= 0) continue;
    if (!found || (highest ? h > *out : h < *out)) *out = h;
    found = true;
  }
  return found;
}

// ---- Function strings

bool IsValueChar(char c) { return isalpha(static_cast<unsigned char>(c)) || c == '/' || c == '%'; }

// Letters of either case run from 0 for a to 1 for z, so m is 12 / 25 = 0.48. After '/' or '%' the
// number itself is the value; other characters count as 0.
float ValueAt(const char* f, int pos) {
  char c = f[pos];
  if (c >= 'a' && c <= 'z') return (c - 'a') / 25.0f;
  if (c >= 'A' && c <= 'Z') return (c - 'A') / 25.0f;
  if (c == '/' || c == '%') return static_cast<float>(strtod(f + pos + 1, nullptr));
  return 0;
}

// The position after a number that starts at pos.
int PastNumber(const char* f, int pos) {
  char* end;
  strtod(f + pos, &end);
  return static_cast<int>(end - f);
}
int NumberAt(const char* f, int pos, int* after) {
  char* end;
  long n = strtol(f + pos, &end, 10);
  *after = static_cast<int>(end - f);
  return static_cast<int>(n);
}

// Finds the position that follows `pos`. With `acting` set it also carries out what it passes:
// repeats, chains and timer changes. Without it nothing changes, which lets StepFunc look ahead
// for the value to ramp towards. Returns the text length when the string has run out.
int NextStop(Sector* sector, XgFunc* fn, int pos, bool acting) {
  // While repeats remain the position stays put, and a look ahead finds the same value, so the
  // output holds steady.
  if (fn->repeat > 0) {
    if (acting) fn->repeat--;
    return pos;
  }
  const char* f = fn->func;
  int len = static_cast<int>(strlen(f));
  int start = pos;
  if (pos < len) pos = f[pos] == '/' || f[pos] == '%' ? PastNumber(f, pos + 1) : pos + 1;
  // A string whose jumps never come back to the start still ends: the
  // scan gives up at the end of the text after this many steps.
  for (int steps = 0; steps < 4 * len + 16; steps++) {
    if (pos >= len) return len;
    // A loop that comes back to where it began has only this one stop.
    if (pos == start) return pos;
    char c = f[pos];
    if (isdigit(static_cast<unsigned char>(c))) {
      int n = NumberAt(f, pos, &pos);
      // The stop now begun counts as the first, so a number of 3 leaves 2 more intervals at the
      // same position.
      if (acting) fn->repeat = n - 1;
      return pos;
    }
    if (c == '!' || c == '#' || c == '?') {
      int n = NumberAt(f, pos + 1, &pos);
      if (acting) {
        if (c == '!') XG_SectorChain(sector, 5, n, XG_DummyActivator());
        else {
          // This overrides the interval that StepFunc drew just before the call: '#' sets exactly
          // n tics, '?' a random number up to n.
          fn->timer = 0;
          fn->maxTimer = c == '#' ? n : XG_RandomInt(0, n);
        }
      }
      continue;
    }
    if (c == '<') {
      // Jumps to just after the nearest '>' on the left, or to the start of the text when there is
      // none. In "ab>cd<" the value after d is c again.
      int back = pos - 1;
      while (back >= 0 && f[back] != '>') back--;
      pos = back + 1;
      continue;
    }
    if (c == '.' && !acting) return pos;
    if (acting && ((c >= 'a' && c <= 'z') || c == '/')) {
      // A ramp target followed by '.' is not a stop of its own. In "az.C" the value ramps from a
      // to z, then this look ahead from z finds the '.' and the function goes straight to C. The
      // probe is a copy without repeats, so that the look ahead really moves on.
      XgFunc probe = *fn;
      probe.repeat = 0;
      int n = NextStop(sector, &probe, pos, false);
      if (n < len && f[n] == '.') {
        pos = n + 1;
        continue;
      }
    }
    if (IsValueChar(c)) return pos;
    pos++;
  }
  return len;
}

// Moves one function on by a tick. Linked functions are left alone, as the thinker copies their
// values afterwards, and a text that has ended keeps its last value.
void StepFunc(Sector* sector, XgFunc* fn) {
  fn->oldValue = fn->value;
  if (!fn->func || !fn->func[fn->pos] || fn->link) return;
  if (fn->timer++ >= fn->maxTimer) {
    fn->timer = 0;
    // Drawn before NextStop, because a '#' or '?' in the text may replace it.
    fn->maxTimer = XG_RandomInt(fn->minInterval, fn->maxInterval);
    fn->pos = NextStop(sector, fn, fn->pos, true);
  }
  const char* f = fn->func;
  char c = f[fn->pos];
  if (!c) return;
  float value;
  if ((c >= 'A' && c <= 'Z') || c == '%') {
    value = ValueAt(f, fn->pos);
  } else {
    int n = NextStop(sector, fn, fn->pos, false);
    float e = 0;
    // Only a lower-case letter or '/' as the next stop is ramped to; before the others the value
    // holds and then jumps. With maxTimer 4, going from a to z gives 0, 0.25, 0.5, 0.75 and 1, and
    // the step after that moves the position on.
    if ((f[n] >= 'a' && f[n] <= 'z') || f[n] == '/') e = fn->maxTimer ? fn->timer / static_cast<float>(fn->maxTimer) : 0;
    value = ValueAt(f, n) * e + ValueAt(f, fn->pos) * (1 - e);
  }
  fn->value = fn->scale * value + fn->offset;
}

// True for a link or for a text not yet at its end. The thinker leaves planes, light and colour
// alone when this is false.
bool FuncRuns(const XgFunc& fn) { return fn.link || (fn.func && fn.func[fn.pos]); }

// Sets up a function; a text that names no function or preset is refused
// with a message and the sector goes without that function.
void InitFunc(Sector* sector, XgFunc* fn, const char* text, int minTics, int maxTics, float scale, float offset) {
  XgSector* xg = SectorState(sector);
  memset(fn, 0, sizeof *fn);
  if (!text || !*text) return;
  if (text[0] == '=') {
    const char* letters = "rgbfcl";
    const int which[] = {XGSP_RED, XGSP_GREEN, XGSP_BLUE, XGSP_FLOOR, XGSP_CEILING, XGSP_LIGHT};
    // strchr would also find the terminating zero and give an index past the end of `which`, so a
    // lone '=' has to be caught first.
    const char* at = text[1] ? strchr(letters, tolower(static_cast<unsigned char>(text[1]))) : nullptr;
    if (!at) {
      Con_Log("XF_Init: Bad linked func (%s); the function is not used.\n", text);
      return;
    }
    fn->link = &xg->funcs[which[at - letters]];
    return;
  }
  // A '+' preset makes the values relative to the sector's original state, with heights in map
  // units. The originals must therefore be recorded before the type is set.
  if (text[0] == '+') {
    switch (text[1]) {
      case 'r': offset += sector->origRgb[0]; break;
      case 'g': offset += sector->origRgb[1]; break;
      case 'b': offset += sector->origRgb[2]; break;
      case 'l': offset += sector->origLight; break;
      case 'f': offset += sector->origFloor / static_cast<float>(FRACUNIT); break;
      case 'c': offset += sector->origCeiling / static_cast<float>(FRACUNIT); break;
      default: Con_Log("XF_Init: Bad preset offset (%s); the function is not used.\n", text); return;
    }
    text += 2;
  }
  // The text is not copied, so the type's strings have to outlive the sector state.
  fn->func = text;
  // The first step raises this to 0, so the first position gets its tick even when the interval is
  // 0.
  fn->timer = -1;
  fn->minInterval = minTics;
  fn->maxInterval = maxTics;
  fn->maxTimer = XG_RandomInt(minTics, maxTics);
  fn->scale = scale;
  fn->offset = offset;
  fn->oldValue = offset - scale;
}

// ---- Chains and things

bool ThingQualifies(const Mobj* mo, int32_t flags) {
  if (flags & (0x10 | 0x20 | 0x400 | 0x800)) return true;
  if ((flags & 0x41) && mo->player) return true;
  if ((flags & 0x82) && !mo->player) return true;
  if ((flags & 0x104) && (mo->flags & MF_COUNTKILL)) return true;
  if ((flags & 0x208) && (mo->flags & MF_MISSILE)) return true;
  return false;
}

// Tells which way a qualifying thing triggers the chain: it activates unless a deactivating bit
// for its kind, or 0x400 for all kinds, is set. With flags 0x48 a missile activates and a player
// deactivates.
bool ThingActivates(const Mobj* mo, int32_t flags) {
  int32_t d = 0x400;
  if (mo->player) d |= 0x40;
  else {
    d |= 0x80;
    if (mo->flags & MF_COUNTKILL) d |= 0x100;
    if (mo->flags & MF_MISSILE) d |= 0x200;
  }
  return !(flags & d);
}

fixed_t FineCos(float degrees) {
  // A full turn is 2 to the 32nd, so 90 degrees become 0x40000000. Going through a 64-bit integer
  // lets negative angles and those past 360 wrap round: -90 gives 0xC0000000.
  angle_t a = static_cast<angle_t>(static_cast<int64_t>(degrees / 360.0 * 4294967296.0));
  return finecosine[a >> ANGLETOFINESHIFT];
}
fixed_t FineSin(float degrees) {
  angle_t a = static_cast<angle_t>(static_cast<int64_t>(degrees / 360.0 * 4294967296.0));
  return finesine[a >> ANGLETOFINESHIFT];
}

// The speed is the whole distance, so the plane follows the function within one tick. If something
// stops it short, the next tick tries again from where it stands.
void MoveFuncPlane(Sector* sector, const XgFunc& fn, int which, bool crush) {
  if (!FuncRuns(fn)) return;
  fixed_t target = FixedFromUnits(fn.value);
  fixed_t now = which ? sector->ceilingHeight : sector->floorHeight;
  if (target == now) return;
  P_MovePlane(sector, std::abs(target - now), target, crush, which, target > now ? 1 : -1);
}

uint8_t Clamp255(float v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

uint8_t* stairMarks = nullptr;  // XGSM_* per sector

}  // namespace

// Resolves a plane reference to a height and a texture. Both outputs are set in all cases, first
// to the sector's own floor. A result of 0 means that the reference names no plane, and callers
// then use a fallback of their own.
int XG_GetPlane(Line* line, Sector* sector, int ref, fixed_t* height, int* texture) {
  *height = sector->floorHeight;
  *texture = sector->floorPic;
  switch (ref) {
    case 0: return 0;
    case 1: case 2:
      if (!line || !line->frontSector) return 0;
      *height = PlaneHeight(line->frontSector, ref == 2);
      *texture = PlanePic(line->frontSector, ref == 2);
      return 1;
    case 3: *height = sector->origFloor; *texture = sector->floorPic; return 1;
    case 4: *height = sector->origCeiling; *texture = sector->ceilingPic; return 1;
    case 5: case 6:
      *height = PlaneHeight(sector, ref == 6);
      *texture = PlanePic(sector, ref == 6);
      return 1;
    case 15: case 16: case 17: case 18: case 19: case 20: {
      // 15 to 17 take the lowest of the lower, middle and upper textures, 18 to 20 the highest.
      // The texture output stays that of the sector's floor.
      int part = (ref - 15) % 3;
      fixed_t h;
      if (!TextureHeightOf(sector, part, ref >= 18, &h)) return 1;
      *height = h;
      return 1;
    }
    default: break;
  }
  if (ref < 7 || ref > 14) {
    // Any other number: the first neighbour's floor (the sector's own without neighbours).
    for (int i = 0; i < sector->lineCount; i++)
      if (Sector* n = Neighbour(sector, i)) {
        *height = n->floorHeight;
        *texture = n->floorPic;
        return 1;
      }
    return 1;
  }
  // Odd numbers look at floors, even ones at ceilings. With the own floor at 64 and neighbours at
  // 0, 96 and 128, reference 7 gives 128, 9 gives 0, 11 the next higher 96 and 13 the next lower
  // 0.
  bool ceiling = ref % 2 == 0;
  fixed_t own = PlaneHeight(sector, ceiling);
  bool any = false, found = false;
  for (int i = 0; i < sector->lineCount; i++) {
    Sector* n = Neighbour(sector, i);
    if (!n) continue;
    any = true;
    fixed_t h = PlaneHeight(n, ceiling);
    bool better = false;
    switch (ref) {
      case 7: case 8: better = !found || h > *height; break;
      case 9: case 10: better = !found || h < *height; break;
      case 11: case 12: better = h > own && (!found || h < *height); break;
      case 13: case 14: better = h < own && (!found || h > *height); break;
    }
    if (better) {
      *height = h;
      *texture = PlanePic(n, ceiling);
      found = true;
    }
  }
  if (!any) {  // its own only neighbour
    *height = own;
    *texture = PlanePic(sector, ceiling);
    // Highest and lowest can fall back on the own plane, but there is no next higher or next lower
    // one without neighbours.
    return ref <= 10 ? 1 : 0;
  }
  return found || ref <= 10 ? 1 : 0;
}

// Returns 0 and leaves `tag` untouched for a sector without XG state.
int XG_SectorActTag(const Sector* sector, int32_t* tag) {
  XgSector* xg = SectorState(sector);
  if (!xg) return 0;
  *tag = xg->info.actTag;
  return 1;
}

// Sets or replaces the type at any time. An unknown id drops the state; a known one reuses the
// block but clears it, so functions start over and chain timers are 0 again.
void XG_SetSectorType(Sector* sector, int id) {
  XgSectorType* type = XG_GetSectorType(id);
  sector->special = static_cast<int16_t>(id);
  if (!type) {
    if (sector->xg) Z_Free(sector->xg);
    sector->xg = nullptr;
    return;
  }
  if (!sector->xg) sector->xg = Z_Malloc(sizeof(XgSector), ZONE_LEVEL, nullptr);
  Sector* sectors = Sectors();
  const int count = NumSectors();
  // A sector outside the level's array must not be listed, as its index would mean nothing. The
  // addresses are compared as integers because ordering pointers into different objects is not
  // defined.
  auto at = reinterpret_cast<uintptr_t>(sector), first = reinterpret_cast<uintptr_t>(sectors);
  if (sectors && at >= first && at < first + sizeof(Sector) * static_cast<size_t>(count))
    xgSectors.Add(sectors, count, static_cast<int>(sector - sectors));
  XgSector* xg = SectorState(sector);
  memset(xg, 0, sizeof *xg);
  // A copy, since chain counts run down and angles are changed below for this sector alone.
  xg->info = *type;
  XgSectorType& t = xg->info;
  xg->timer = XG_RandomInt(static_cast<int>(t.soundInterval[0] * 35), static_cast<int>(t.soundInterval[1] * 35));
  // The scale of 255 maps letters to the full light range, a to 0 and z to 255. Function intervals
  // are in tics already, unlike the sound intervals in seconds above.
  InitFunc(sector, &xg->funcs[XGSP_LIGHT], t.lightFunc, t.lightInterval[0], t.lightInterval[1], 255, 0);
  for (int c = 0; c < 3; c++)
    InitFunc(sector, &xg->funcs[XGSP_RED + c], t.colFunc[c], t.colInterval[c][0], t.colInterval[c][1], 255, 0);
  InitFunc(sector, &xg->funcs[XGSP_FLOOR], t.floorFunc, t.floorInterval[0], t.floorInterval[1], t.floorMul,
           t.floorOff);
  InitFunc(sector, &xg->funcs[XGSP_CEILING], t.ceilFunc, t.ceilInterval[0], t.ceilInterval[1], t.ceilMul,
           t.ceilOff);
  if (t.flags & (0x80 | 0x100)) {
    float degrees = 0;
    for (int i = 0; i < NumLines(); i++) {
      Line* l = &Lines()[i];
      // The first line with the type's act tag that borders this sector gives the direction. If
      // there is none, the angle is 0.
      if (l->tag != t.actTag || (l->frontSector != sector && l->backSector != sector)) continue;
      angle_t a = R_AngleBetweenPoints(0, 0, l->dx, l->dy);
      degrees = static_cast<float>(a / 4294967296.0 * 360.0);
      break;
    }
    if (t.flags & 0x80) t.texMoveAngle[0] = t.texMoveAngle[1] = degrees;
    if (t.flags & 0x100) t.windAngle = degrees;
  }
}

void XG_InitSectors() {
  int count = NumSectors();
  // At least one byte is allocated, which XG_ClearStairMarks counts on when there are no sectors.
  stairMarks = static_cast<uint8_t*>(Z_MallocClear(count > 0 ? count : 1, ZONE_LEVEL, nullptr));
  xgSectors.Reset(Sectors(), count);
  for (int i = 0; i < count; i++) {
    Sector* s = &Sectors()[i];
    // The originals come before the type, because setting it reads them for the '+' presets.
    s->origFloor = s->floorHeight;
    s->origCeiling = s->ceilingHeight;
    s->origLight = s->lightLevel;
    memcpy(s->origRgb, s->rgb, 3);
    XG_SetSectorType(s, s->special);
  }
}

// Fires a chain as an event on a made-up line. For c from 0 to 3 the type comes from the sector's
// chain slot and `activating` is a truth value; for c = 5 `activating` is itself the line type.
void XG_SectorChain(Sector* sector, int c, int activating, Mobj* activator) {
  XgSector* xg = SectorState(sector);
  if (!xg) return;
  XgSectorType& t = xg->info;
  int typeId;
  if (c >= 0 && c < 4) {
    float seconds = leveltime / 35.0f;
    // A count of 0 turns the chain off, a positive one goes down with each event that succeeds,
    // and a negative one never runs out. The time window is in seconds of level time, and an end
    // of 0 leaves it open.
    if (t.count[c] == 0 || seconds < t.start[c] || (t.end[c] > 0 && seconds > t.end[c])) return;
    xg->chainTimer[c] =
        XG_RandomInt(static_cast<int>(t.interval[c][0] * 35), static_cast<int>(t.interval[c][1] * 35));
    typeId = t.chain[c];
  } else {
    typeId = activating;  // c = 5: the function string's type
  }
  XgLineType* type = XG_GetLineType(typeId);
  if (!type) return;
  Line line{};
  XgLine state{};
  // The line has no sides, so side lookups must find numbers that are out of range.
  line.sideNum[0] = line.sideNum[1] = -1;
  line.frontSector = sector;
  line.tag = sector->tag;
  line.special = static_cast<int16_t>(typeId);
  line.xg = &state;
  state.info = *type;
  state.activator = activator;
  // The line starts in the state opposite to the one asked for, so that the event has something to
  // change.
  state.active = c != 5 && !activating;
  if (XG_LineEvent(XLE_CHAIN, 0, &line, 0, activator) && c < 4 && t.count[c] > 0) t.count[c]--;
}

void XG_SectorThinker(Sector* sector) {
  XgSector* xg = SectorState(sector);
  if (!xg || xg->disabled) return;
  XgSectorType& t = xg->info;
  for (int k : {XGSP_FLOOR, XGSP_CEILING, XGSP_LIGHT, XGSP_RED, XGSP_GREEN, XGSP_BLUE})
    StepFunc(sector, &xg->funcs[k]);
  // Links are copied after all functions have stepped, so they see this tick's values. A link to
  // another link depends on this order: a floor linked to a red that is itself linked to green
  // gets red's value before red is refreshed, one tick late.
  for (int k : {XGSP_FLOOR, XGSP_RED, XGSP_CEILING, XGSP_GREEN, XGSP_BLUE, XGSP_LIGHT})
    if (xg->funcs[k].link) xg->funcs[k].value = xg->funcs[k].link->value;

  bool crush = t.flags & 0x4;
  MoveFuncPlane(sector, xg->funcs[XGSP_FLOOR], 0, crush);
  MoveFuncPlane(sector, xg->funcs[XGSP_CEILING], 1, crush);
  if (FuncRuns(xg->funcs[XGSP_LIGHT])) {
    int light = static_cast<int>(xg->funcs[XGSP_LIGHT].value);
    sector->lightLevel = static_cast<int16_t>(light < 0 ? 0 : light > 255 ? 255 : light);
  }
  for (int c = 0; c < 3; c++)
    if (FuncRuns(xg->funcs[XGSP_RED + c])) sector->rgb[c] = Clamp255(xg->funcs[XGSP_RED + c].value);

  for (int c = 0; c < 4; c++) xg->chainTimer[c]--;
  for (int c = 0; c < 3; c++) {
    // The timer is tested once per chain and not per thing, so all qualifying things in the sector
    // can fire it in the same tick.
    if (!t.chain[c] || xg->chainTimer[c] > 0) continue;
    for (MobjBase* base = sector->thingList; base;) {
      Mobj* mo = static_cast<Mobj*>(base);
      base = base->snext;  // the chain may move or remove the thing
      if (!ThingQualifies(mo, t.chainFlags[c])) continue;
      // Chain 0 needs a thing on the floor, chain 1 one that touches the ceiling, and chain 2 just
      // one in the sector.
      bool fires = c == 2 || (c == 0 && mo->z <= mo->floorz) || (c == 1 && mo->z + mo->height >= mo->ceilingz);
      if (fires) XG_SectorChain(sector, c, ThingActivates(mo, t.chainFlags[c]), mo);
      // The state block has been freed by then, and `xg` and `t` still point into it, so nothing
      // more may be read.
      if (!sector->xg) return;  // the chain changed the sector's type
    }
  }
  // The fourth chain needs no thing: it runs on its timer alone, with the dummy activator, and bit
  // 0x800 makes it deactivate.
  if (t.chain[3] && xg->chainTimer[3] <= 0)
    XG_SectorChain(sector, 3, !(t.chainFlags[3] & 0x800), XG_DummyActivator());
  if (!sector->xg) return;

  if (t.ambientSound) {
    if (xg->timer-- < 0) {
      xg->timer =
          XG_RandomInt(static_cast<int>(t.soundInterval[0] * 35), static_cast<int>(t.soundInterval[1] * 35));
      P_SectorSound(sector, t.ambientSound);
    }
  }
  for (int p = 0; p < 2; p++) {
    if (t.texMoveSpeed[p] == 0) continue;
    double a = t.texMoveAngle[p] * M_PI / 180;
    // The angle is in degrees and the offset shrinks along it on every tick: at angle 0 and speed
    // 1 the first offset of the pair drops by 1 and the second stays.
    sector->flatOffset[2 * p] -= static_cast<float>(cos(a) * t.texMoveSpeed[p]);
    sector->flatOffset[2 * p + 1] -= static_cast<float>(sin(a) * t.texMoveSpeed[p]);
  }
  if (t.windSpeed != 0 || t.verticalWind != 0) {
    fixed_t wx = FixedFromUnits(FineCos(t.windAngle) / 65536.0 * t.windSpeed);
    fixed_t wy = FixedFromUnits(FineSin(t.windAngle) / 65536.0 * t.windSpeed);
    fixed_t wz = FixedFromUnits(t.verticalWind);
    for (MobjBase* base = sector->thingList; base; base = base->snext) {
      Mobj* mo = static_cast<Mobj*>(base);
      // Each flag admits one kind of thing and a single match is enough, so a monster is blown by
      // either 0x10 or 0x20.
      bool kind = (mo->player && (t.flags & 0x8)) || (!mo->player && (t.flags & 0x10)) ||
                  ((mo->flags & MF_COUNTKILL) && (t.flags & 0x20)) || ((mo->flags & MF_MISSILE) && (t.flags & 0x40));
      if (!kind) continue;
      // These two flags narrow the choice: 0x200 to things on the floor, 0x400 to things that
      // reach the ceiling. With both set a thing must touch both.
      if ((t.flags & 0x200) && mo->z > mo->floorz) continue;
      if ((t.flags & 0x400) && mo->z + mo->height < mo->ceilingz) continue;
      // Wind is added to the momentum on every tick, so it speeds things up and does not set a
      // fixed speed.
      mo->momx += wx;
      mo->momy += wy;
      mo->momz += wz;
    }
  }
}

void XG_SectorTickers() {
  Sector* sectors = Sectors();
  const int count = NumSectors();
  // When the list does not belong to the current sectors, it is built again from those that have a
  // state.
  if (!xgSectors.For(sectors, count)) {
    xgSectors.Reset(sectors, count);
    for (int i = 0; i < count; i++)
      if (sectors[i].xg) xgSectors.indexes.push_back(i);
  }
  // A sector stays listed after XG_SetSectorType has dropped its state, hence the check before
  // each call.
  for (int i = xgSectors.Next(-1); i >= 0; i = xgSectors.Next(i))
    if (sectors[i].xg) XG_SectorThinker(&sectors[i]);
}

// Sets light when v[2] is set and colour when v[3] is, each as a chosen base plus an offset held
// to 0..255. A base light of 200 with an offset of 100 ends at 255.
void XG_ChangeSectorLight(Line* line, Sector* sector, const XgLineType* type) {
  const int32_t* v = type->iparm;
  if (v[2]) {
    int cur = sector->lightLevel, base = cur;
    switch (v[4]) {
      case 0: base = 0; break;
      case 1: base = line && line->frontSector ? line->frontSector->lightLevel : cur; break;
      case 2: base = sector->origLight; break;
      case 3: base = cur; break;
      case 4: case 5: case 6: case 7: {
        bool found = false;
        for (int i = 0; i < sector->lineCount; i++) {
          Sector* n = Neighbour(sector, i);
          if (!n) continue;
          int l = n->lightLevel;
          bool take = false;
          // With the own light at 128 and neighbours at 96, 160 and 192, case 4 gives 192, 5 gives
          // 96, 6 the next brighter 160 and 7 the next darker 96. If no neighbour fits, the
          // sector's current light is the base.
          switch (v[4]) {
            case 4: take = !found || l > base; break;
            case 5: take = !found || l < base; break;
            case 6: take = l > cur && (!found || l < base); break;
            case 7: take = l < cur && (!found || l > base); break;
          }
          if (take) base = l, found = true;
        }
        if (!found) base = cur;
        break;
      }
      default: break;
    }
    int light = base + static_cast<int16_t>(v[5]);
    sector->lightLevel = static_cast<int16_t>(light < 0 ? 0 : light > 255 ? 255 : light);
  }
  if (v[3]) {
    // Black is the base unless v[6] picks the front sector of the line or the original colour.
    uint8_t base[3] = {0, 0, 0};
    if (v[6] == 1 && line && line->frontSector) memcpy(base, line->frontSector->rgb, 3);
    else if (v[6] == 2) memcpy(base, sector->origRgb, 3);
    for (int c = 0; c < 3; c++) {
      int value = base[c] + v[7 + c];
      sector->rgb[c] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    }
  }
}

void XG_ChangePlaneTexture(Line* line, Sector* sector, int ceiling, const XgLineType* type) {
  fixed_t height;
  int texture;
  // The texture number in iparm[3] is used only when the reference names no plane.
  if (!XG_GetPlane(line, sector, type->iparm[2], &height, &texture)) texture = type->iparm[3];
  if (ceiling) sector->ceilingPic = static_cast<int16_t>(texture);
  else sector->floorPic = static_cast<int16_t>(texture);
}

// The type's own gravity counts only with flag 0x1; a null sector or one without state gets the
// global value.
fixed_t XG_SectorGravity(Sector* sector) {
  XgSector* xg = sector ? SectorState(sector) : nullptr;
  if (xg && (xg->info.flags & 0x1)) return FixedFromUnits(xg->info.gravity);
  return static_cast<fixed_t>(BW_GetValue(EV_GRAVITY));
}

fixed_t XG_SectorFriction(Sector* sector) {
  XgSector* xg = sector ? SectorState(sector) : nullptr;
  if (xg && (xg->info.flags & 0x2)) return FixedFromUnits(xg->info.friction);
  // Normal friction, 0.90625 in fixed point. XG_SectorMoveFactor treats the same number as the
  // limit of normal ground.
  return 0xE800;
}

// Tells how well a thing can push itself along. Up to normal friction the factor is a full 1, and
// from friction 1 on it is 0. In between the curve falls from one to the other, so that slippery
// ground gives less grip: friction 0.95 yields about 0.78.
fixed_t XG_SectorMoveFactor(Sector* sector) {
  fixed_t f = XG_SectorFriction(sector);
  if (f <= 0xE800) return 0x10000;
  if (f >= 0x10000) return 0;
  double x = f / 65536.0;
  return static_cast<fixed_t>(((208.0448223 - x * 114.7338958) * x - 93.31092643) * 65536);
}

// Frees all sectors for a new stair build. Until this runs, XG_StairStep refuses those built
// earlier.
void XG_ClearStairMarks() {
  if (stairMarks) memset(stairMarks, 0, NumSectors() > 0 ? NumSectors() : 1);
}

// Null until XG_InitSectors has run; the stair builders check for that and do nothing.
uint8_t* XG_StairMarks() { return stairMarks; }
