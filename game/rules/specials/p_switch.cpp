// Switches and buttons: the switch pairs of SWITCHES, flipping a switch's
// texture, the button timers that flip repeatable switches back, and the
// dispatch of a used line to its special.
#include <cstring>
#include <vector>

#include "game/rules/g_local.h"
#include "game/rules/g_unbuilt.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/specials/p_spec.h"
#include "kv/imports.h"
#include "kv/zone_tags.h"

ButtonSlot buttonSlots[BUTTON_SLOTS];

namespace {
std::vector<int> switchList;  // pairs of texture numbers, then -1
int numSwitches = 0;

MobjBase* FrontOrigin(Line* line) { return reinterpret_cast<MobjBase*>(&line->frontSector->soundOrg); }

int16_t* Place(Side* side, int where) {
  return where == BUTTON_TOP ? &side->topTexture : where == BUTTON_MIDDLE ? &side->midTexture : &side->bottomTexture;
}

// Puts a slot's texture back and frees the slot.
void FinishButton(ButtonSlot& b) {
  if (Side* side = P_SideOfNumber(b.line->sideNum[0])) *Place(side, b.where) = static_cast<int16_t>(b.texture);
  S_PlaySoundShared(SFX_SWTCHN, b.soundOrg);
  b = ButtonSlot{};
}
}  // namespace

void P_ReadSwitches() {
  int limit = gameMode == GM_BREVANE ? 3 : (gameMode == GM_QUINTARY || gameMode == GM_ALTIVOR) ? 2 : 1;
  int lump = W_GetNumForName("SWITCHES");
  int length = W_LumpLength(lump);
  const uint8_t* data = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZONE_STATIC));
  std::vector<int> list;
  for (int at = 0; at + 20 <= length; at += 20) {
    const uint8_t* r = data + at;
    int episode = static_cast<int16_t>(r[18] | r[19] << 8);
    if (episode == 0) break;
    if (episode > limit) continue;
    char a[9], b[9];
    memcpy(a, r, 8);
    memcpy(b, r + 9, 8);
    a[8] = b[8] = 0;
    list.push_back(R_TextureNumForName(a));
    list.push_back(R_TextureNumForName(b));
  }
  int used = static_cast<int>(list.size());
  list.push_back(-1);
  Z_Free(const_cast<uint8_t*>(data));
  switchList = std::move(list);
  numSwitches = used / 2;
}

void P_ClearButtons() { memset(buttonSlots, 0, sizeof(buttonSlots)); }

// With every slot busy the timer nearest its end is finished at once (its
// texture flips back early) and its slot is taken.
void P_StartButton(Line* line, int where, int texture, int tics) {
  for (const ButtonSlot& b : buttonSlots)
    if (b.timer && b.line == line) return;
  ButtonSlot* slot = nullptr;
  for (ButtonSlot& b : buttonSlots)
    if (!b.timer) {
      slot = &b;
      break;
    }
  if (!slot) {
    slot = &buttonSlots[0];
    for (ButtonSlot& b : buttonSlots)
      if (b.timer < slot->timer) slot = &b;
    FinishButton(*slot);
  }
  slot->line = line;
  slot->where = where;
  slot->texture = texture;
  slot->timer = tics;
  slot->soundOrg = FrontOrigin(line);
}

void P_FlipSwitch(Line* line, int useAgain) {
  unsigned special = P_LineSpecial(line);
  if (!useAgain) line->special = 0;
  Side* side = P_SideOfNumber(line->sideNum[0]);
  if (!side) return;
  for (int i = 0; i < numSwitches * 2; i++) {
    int t = switchList[i];
    int where;
    if (t == side->topTexture)
      where = BUTTON_TOP;
    else if (t == side->midTexture)
      where = BUTTON_MIDDLE;
    else if (t == side->bottomTexture)
      where = BUTTON_BOTTOM;
    else
      continue;
    S_PlaySoundShared(special == 11 ? SFX_SWTCHX : SFX_SWTCHN, FrontOrigin(line));
    *Place(side, where) = static_cast<int16_t>(switchList[i ^ 1]);
    if (useAgain) P_StartButton(line, where, t, BUTTON_TIME);
    return;
  }
}

void P_TickButtons() {
  for (ButtonSlot& b : buttonSlots)
    if (b.timer && --b.timer == 0) FinishButton(b);
}

namespace {
bool MonsterMayUse(unsigned special) {
  switch (special) {
    case 1: case 32: case 33: case 34: case 174: case 195: case 209: case 210: return true;
    default: return false;
  }
}

// A classic use special: -1 when not one of the table, else the starter's
// result; *kind is 0 switch once, 1 switch repeatable, 2 flips always
// (repeatable), 3 flips always once, 4 nothing flips.
int ClassicUse(Line* line, Mobj* thing, unsigned special, int* kind) {
  *kind = 4;
  auto s1 = [&](int r) { *kind = 0; return r; };
  auto sr = [&](int r) { *kind = 1; return r; };
  auto alwaysOnce = [&](int r) { *kind = 3; return r; };
  auto alwaysAgain = [&](int r) { *kind = 2; return r; };
  switch (special) {
    case 1: case 26: case 27: case 28: case 31: case 32: case 33: case 34: case 117: case 118:
      P_UseDoor(line, thing);
      return 1;
    case 29: return s1(P_StartDoors(line, 0));
    case 63: return sr(P_StartDoors(line, 0));
    case 175: return s1(P_StartDoors(line, 1));
    case 196: return sr(P_StartDoors(line, 1));
    case 50: return s1(P_StartDoors(line, 2));
    case 42: return sr(P_StartDoors(line, 2));
    case 103: return s1(P_StartDoors(line, 3));
    case 61: return sr(P_StartDoors(line, 3));
    case 111: return s1(P_StartDoors(line, 5));
    case 114: return sr(P_StartDoors(line, 5));
    case 112: return s1(P_StartDoors(line, 6));
    case 115: return sr(P_StartDoors(line, 6));
    case 113: return s1(P_StartDoors(line, 7));
    case 116: return sr(P_StartDoors(line, 7));
    case 133: case 135: case 137: return s1(P_UseLockedDoor(line, 6, thing));
    case 99: case 134: case 136: return sr(P_UseLockedDoor(line, 6, thing));
    case 23: return s1(P_StartFloors(line, 1));
    case 60: return sr(P_StartFloors(line, 1));
    case 102: return s1(P_StartFloors(line, 0));
    case 45: return sr(P_StartFloors(line, 0));
    case 71: return s1(P_StartFloors(line, 2));
    case 70: return sr(P_StartFloors(line, 2));
    case 159: return s1(P_StartFloors(line, 9));
    case 177: return sr(P_StartFloors(line, 9));
    case 221: return s1(P_StartFloors(line, 5));
    case 222: return sr(P_StartFloors(line, 5));
    case 101: return s1(P_StartFloors(line, 3));
    case 64: return sr(P_StartFloors(line, 3));
    case 55: return s1(P_StartFloors(line, 13));
    case 65: return sr(P_StartFloors(line, 13));
    case 18: return s1(P_StartFloors(line, 4));
    case 69: return sr(P_StartFloors(line, 4));
    case 131: return s1(P_StartFloors(line, 14));
    case 132: return sr(P_StartFloors(line, 14));
    case 158: return s1(P_StartFloors(line, 8));
    case 176: return sr(P_StartFloors(line, 8));
    case 161: return s1(P_StartFloors(line, 10));
    case 180: return sr(P_StartFloors(line, 10));
    case 160: return s1(P_StartFloors(line, 12));
    case 179: return sr(P_StartFloors(line, 12));
    case 140: return s1(P_StartFloors(line, 16));
    case 178: return sr(P_StartFloors(line, 16));
    case 189: return s1(P_ChangeFloorTextures(line, 0));
    case 190: return sr(P_ChangeFloorTextures(line, 0));
    case 241: return s1(P_ChangeFloorTextures(line, 1));
    case 78: return sr(P_ChangeFloorTextures(line, 1));
    case 41: return s1(P_StartCeilings(line, 0));
    case 43: return sr(P_StartCeilings(line, 0));
    case 166: case 186: {
      int r = P_StartCeilings(line, 1);
      if (!r) r = P_StartFloors(line, 1);
      return special == 166 ? s1(r) : sr(r);
    }
    case 203: return s1(P_StartCeilings(line, 2));
    case 205: return sr(P_StartCeilings(line, 2));
    case 204: return s1(P_StartCeilings(line, 3));
    case 206: return sr(P_StartCeilings(line, 3));
    case 167: return s1(P_StartCeilings(line, 4));
    case 187: return sr(P_StartCeilings(line, 4));
    case 49: return s1(P_StartCeilings(line, 5));
    case 184: return sr(P_StartCeilings(line, 5));
    case 164: return s1(P_StartCeilings(line, 6));
    case 183: return sr(P_StartCeilings(line, 6));
    case 165: return s1(P_StartCeilings(line, 7));
    case 185: return sr(P_StartCeilings(line, 7));
    case 168: return s1(P_StopCeilings(line));
    case 188: return sr(P_StopCeilings(line));
    case 21: return s1(P_StartPlats(line, 1, 0));
    case 62: return sr(P_StartPlats(line, 1, 0));
    case 122: return s1(P_StartPlats(line, 4, 0));
    case 123: return sr(P_StartPlats(line, 4, 0));
    case 162: return s1(P_StartPlats(line, 0, 0));
    case 181: return alwaysAgain(P_StartPlats(line, 0, 0));
    case 20: return s1(P_StartPlats(line, 3, 0));
    case 68: return sr(P_StartPlats(line, 3, 0));
    case 15: return s1(P_StartPlats(line, 2, 24));
    case 66: return sr(P_StartPlats(line, 2, 24));
    case 14: return s1(P_StartPlats(line, 2, 32));
    case 67: return sr(P_StartPlats(line, 2, 32));
    case 211: return sr(P_StartPlats(line, 7, 0));
    case 163: P_StopPlats(line); return alwaysOnce(1);
    case 182: P_StopPlats(line); return alwaysAgain(1);
    case 7: return s1(P_BuildStairs(line, 1));
    case 127: return s1(P_BuildStairs(line, 2));
    case 259: return sr(P_BuildStairs(line, 2));
    case 258: return sr(P_BuildStairs(line, 0));
    case 9: return s1(P_StartDonut(line));
    case 191: return sr(P_StartDonut(line));
    case 229: return s1(P_StartElevator(line, 0));
    case 230: return sr(P_StartElevator(line, 0));
    case 233: return s1(P_StartElevator(line, 1));
    case 234: return sr(P_StartElevator(line, 1));
    case 237: return s1(P_StartElevator(line, 2));
    case 238: return sr(P_StartElevator(line, 2));
    case 169: P_LightTaggedSectors(line, 0); return alwaysOnce(1);
    case 192: P_LightTaggedSectors(line, 0); return alwaysAgain(1);
    case 171: P_LightTaggedSectors(line, 255); return alwaysOnce(1);
    case 138: P_LightTaggedSectors(line, 255); return alwaysAgain(1);
    case 170: P_LightTaggedSectors(line, 35); return alwaysOnce(1);
    case 139: P_LightTaggedSectors(line, 35); return alwaysAgain(1);
    case 173: P_DimTaggedLights(line); return alwaysOnce(1);
    case 194: P_DimTaggedLights(line); return alwaysAgain(1);
    case 172: P_StrobeTaggedLights(line); return alwaysOnce(1);
    case 193: P_StrobeTaggedLights(line); return alwaysAgain(1);
    case 174: return s1(P_TeleportToMarker(line, 0, thing));
    case 195: return sr(P_TeleportToMarker(line, 0, thing));
    case 209: return s1(P_SilentTeleportToMarker(line, 0, thing));
    case 210: return sr(P_SilentTeleportToMarker(line, 0, thing));
    default:
      return -1;
  }
}
}  // namespace

int P_UseLineSpecial(Mobj* thing, Line* line, int side) {
  if (XG_UseLine(line, side, thing)) return 1;
  if (side != 0) return 0;
  unsigned special = P_LineSpecial(line);
  if ((special & ~0xFu) == 0x3850 && (special & 7) == 3) line->special = static_cast<int16_t>(special | 4);
  special = P_LineSpecial(line);
  if (GenStarter start = P_GenStarter(special)) {
    if (!P_GenAllowed(line, thing, 2)) return 0;
    switch (special & 7) {
      case 2:
        if (start(line)) P_FlipSwitch(line, 0);
        return 1;
      case 3:
        if (start(line)) P_FlipSwitch(line, 1);
        return 1;
      case 6:
        if (start(line)) line->special = 0;
        return 1;
      case 7:
        start(line);
        return 1;
      default:
        return 0;
    }
  }
  if (!thing->player && ((line->flags & ML_SECRET) || !MonsterMayUse(special))) return 0;
  if (!P_LineTagAllowed(line)) return 0;
  if (special == 11 || special == 51) {
    if (thing->player && thing->player->health <= 0) {
      S_PlaySoundShared(SFX_NOWAY, thing);
      return 0;
    }
    P_FlipSwitch(line, 0);
    if (special == 11)
      G_RequestExit();
    else
      G_RequestSecretExit();
    return 1;
  }
  int kind;
  int result = ClassicUse(line, thing, special, &kind);
  if (result < 0) return 1;
  switch (kind) {
    case 0:
      if (result) P_FlipSwitch(line, 0);
      break;
    case 1:
      if (result) P_FlipSwitch(line, 1);
      break;
    case 2:
      P_FlipSwitch(line, 1);
      break;
    case 3:
      P_FlipSwitch(line, 0);
      break;
    default:
      break;
  }
  return 1;
}
