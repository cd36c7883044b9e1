// Switches and buttons: the switch pairs of SWITCHES, flipping a switch's
// texture, the button timers that flip repeatable switches back, and the
// dispatch of a used line to its special.
#include <cstring>
#include <vector>

#include "game/rules/g_local.h"
#include "game/rules/xg/xg_line.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/specials/p_spec.h"
#include "game/rules/specials/p_classic.h"
#include "kv/imports.h"
#include "kv/zone_tags.h"

// Turns a used line into its action and keeps the switch textures in step with it. P_ReadSwitches
// must fill the pair list first; P_FlipSwitch then swaps a line's texture for its partner and, for
// repeatable switches, takes a slot here. P_TickButtons counts the slots down and puts the old
// texture back. A slot is free when its timer is 0.
ButtonSlot buttonSlots[BUTTON_SLOTS];

namespace {
// Partners sit at an even index and the odd one after it, so i ^ 1 finds the other texture from
// either side (6 and 7, for instance).
std::vector<int> switchList;  // pairs of texture numbers, then -1
int numSwitches = 0;

MobjBase* FrontOrigin(Line* line) { return reinterpret_cast<MobjBase*>(&line->frontSector->soundOrg); }

// Returns the address of the field so that a texture can be written through it; values other than
// top and middle mean the bottom.
int16_t* Place(Side* side, int where) {
  return where == BUTTON_TOP ? &side->topTexture : where == BUTTON_MIDDLE ? &side->midTexture : &side->bottomTexture;
}

// Puts a slot's texture back and frees the slot.
void FinishButton(ButtonSlot& b) {
  if (Side* side = P_SideOfNumber(b.line->sideNum[0])) *Place(side, b.where) = static_cast<int16_t>(b.texture);
  S_PlaySoundShared(SFX_SWTCHN, b.soundOrg);
  // The slot is emptied last, since the texture and the sound origin are read from it above.
  b = ButtonSlot{};
}
}  // namespace

void P_ReadSwitches() {
  int limit = gameMode == GM_BREVANE ? 3 : (gameMode == GM_QUINTARY || gameMode == GM_ALTIVOR) ? 2 : 1;
  int lump = W_GetNumForName("SWITCHES");
  int length = W_LumpLength(lump);
  const uint8_t* data = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZONE_STATIC));
  std::vector<int> list;
  // A record has 20 bytes: names at 0 and 9, a little-endian episode number at 18. Episode 0 ends
  // the list, and an incomplete record at the end is ignored.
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
  // Counted before the closing -1 is added: 5 pairs give 10 numbers and numSwitches 5.
  int used = static_cast<int>(list.size());
  list.push_back(-1);
  Z_Free(const_cast<uint8_t*>(data));
  switchList = std::move(list);
  numSwitches = used / 2;
}

// Drops the slots without restoring textures, because their line pointers belong to the level
// before.
void P_ClearButtons() { memset(buttonSlots, 0, sizeof(buttonSlots)); }

// With every slot busy the timer nearest its end is finished at once (its
// texture flips back early) and its slot is taken.
void P_StartButton(Line* line, int where, int texture, int tics) {
  // A line has one running button at most; a second would remember the flipped texture as the one
  // to restore.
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
  // The special is read before it is cleared, because the choice of sound below depends on it.
  unsigned special = P_LineSpecial(line);
  if (!useAgain) line->special = 0;
  Side* side = P_SideOfNumber(line->sideNum[0]);
  if (!side) return;
  // The first list entry found on the side wins, with top tested before middle and bottom, and one
  // texture is flipped per call.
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
    // Hands over t, the texture from before the flip, to be put back after 35 tics.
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

}  // namespace

int P_UseLineSpecial(Mobj* thing, Line* line, int side) {
  if (XG_UseLine(line, side, thing)) return 1;
  if (side != 0) return 0;
  unsigned special = P_LineSpecial(line);
  // Rewrites trigger 3 to 7 on the line itself, so 0x3853 becomes 0x3857. As a door used by hand
  // it needs no tag and flips no switch.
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
        // The use counts as handled even when nothing starts, but the special is cleared just on
        // success.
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
  const ClassicSpecial* c = P_ClassicSpecial(CT_USE, special);
  if (!c) return 1;
  if ((c->action == CA_EXIT || c->action == CA_SECRET_EXIT) && thing->player && thing->player->health <= 0) {
    S_PlaySoundShared(SFX_NOWAY, thing);
    return 0;
  }
  int result = P_RunClassicSpecial(*c, line, 0, thing);
  // Hand-used doors skip the flip, and with it the clearing of the special done in P_FlipSwitch.
  if (c->action != CA_MANUAL_DOOR) P_FlipClassicSwitch(*c, line, result);
  return 1;
}

void P_FlipClassicSwitch(const ClassicSpecial& c, Line* line, int result) {
  // CS_ALWAYS flips the switch even if the action started nothing; CS_ONCE passes 0, which clears
  // the special and sets no button.
  if (result || (c.flags & CS_ALWAYS)) P_FlipSwitch(line, (c.flags & CS_ONCE) ? 0 : 1);
}
