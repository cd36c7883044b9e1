// The status bar: number and icon widgets over the bar, the face and its
// expressions, the screen filter of damage, bonuses and the radiation suit,
// and the full-screen HUD of sprite icons.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/rules/player/p_player.h"
#include "game/rules/g_local.h"
#include "game/rules/game/g_qgl.h"
#include "game/ui/menus/m_local.h"
#include "game/ui/statusbar/st_local.h"
#include "kv/event.h"
#include "kv/imports.h"
#include "kv/sprite_info.h"
#include "kv/world.h"
#include "kv/values.h"

// Game tics and drawing meet here through shared state. ST_Ticker copies the console player's
// values into that state and advances the face; ST_Drawer then picks the bar or the full-screen
// HUD and refreshes the screen filter. The widgets hold pointers rather than values, so a draw
// reads whatever the player record holds at that moment. ST_Init has to load the patches before
// ST_Start wires the widgets to them. Until ST_Start has set the player, the ticker, the filter
// and the drawer return at once.
int32_t stFaceIndex = 0, stFacePriority = 0, stFaceCount = 0;
int32_t stFilter = -1;
int32_t stFragsCount = 0;
int32_t stKeyBoxes[3] = {-1, -1, -1};
int32_t stStatusBarOn = 0;
int32_t stMinusLump = -1;

namespace {
enum { AMMO_NONE = AM_NOAMMO };

PatchInfo tallNum[10], shortNum[10], tallPercent, keys[6], armsBackground, faceBackground, bar;
PatchInfo arms[6][2];
PatchInfo faces[ST_NUMFACES];

Player* stPlayer = nullptr;
int32_t weaponsOn = 0, fragsOn = 0, notDeathmatch = 1;
int32_t oldWeaponsOwned[NUM_WEAPONS];
// Tics of held attack left before the rampage face; -1 while attack is released.
int32_t lastAttackDown = -1;
// painOffset is the result for cachedHealth and is recomputed only when the capped health differs
// from it.
int32_t cachedHealth = -1, painOffset = 0;
int32_t oldHealth = -1;
int32_t tickRandom = 0;
// Stands in for an ammunition count when the ready weapon has none, so the number widget has a
// valid address to read.
int32_t blank = ST_BLANK;
const int32_t* readyAmmo = &blank;
int32_t stopped = 1;

StNumber wReady, wFrags;
StPercent wHealth, wArmor;
StBinIcon wArmsBackground;
StMultIcon wArms[6], wFace, wKeyBoxes[3];
StNumber wAmmo[4], wMaxAmmo[4];

// A number outside the player table becomes 0, so callers can index per-player arrays with the
// result unchecked.
int ConsolePlayer() {
  int n = static_cast<int>(BW_GetValue(EV_CONSOLEPLAYER));
  return n >= 0 && n < GAME_MAXPLAYERS ? n : 0;
}

// A negative lump number means there is no patch, and nothing is drawn.
void Draw(int x, int y, const PatchInfo& patch) {
  if (patch.lump >= 0) GL_DrawPatchPlain(x, y, patch.lump);
}

void Load(PatchInfo* info, const char* format, int a = 0, int b = 0) {
  char name[16];
  snprintf(name, sizeof(name), format, a, b);
  HU_LoadPatchInfo(info, name);
}

void RefreshValues() {
  Player& p = *stPlayer;
  int ready = p.readyWeapon;
  int type = ready >= 0 && ready < NUM_WEAPONS ? weaponInfo[ready].ammo : AMMO_NONE;
  // The pointer is chosen anew each tic because a weapon change moves it to another ammunition
  // slot. wReady keeps its own copy and must be updated with it.
  readyAmmo = type >= 0 && type < NUM_AMMO ? &p.ammo[type] : &blank;
  wReady.value = readyAmmo;
  // Key k and key k + 3 share box k, and the second wins: holding keys 1 and 4 gives box 1 icon 4.
  // With neither held, -1 leaves the box empty.
  for (int k = 0; k < 3; k++) {
    stKeyBoxes[k] = p.keys[k] ? k : -1;
    if (p.keys[k + 3]) stKeyBoxes[k] = k + 3;
  }
  ST_FaceTicker();
  notDeathmatch = !deathmatch;
  weaponsOn = stStatusBarOn && !deathmatch;
  fragsOn = stStatusBarOn && deathmatch;
  int console = ConsolePlayer();
  stFragsCount = 0;
  // The player's own entry counts against the total: entries of 3 and 2 for others and 1 for
  // oneself give 4.
  for (int i = 0; i < GAME_MAXPLAYERS; i++) stFragsCount += i == console ? -p.frags[i] : p.frags[i];
}

void DrawBar() {
  int size = G_StatusBarSize();
  bool scaled = size < 20 && gqgl.QG_MatrixMode;
  // Sizes below 20 shrink the bar about the bottom centre of the 320x200 screen. Size 10 gives f =
  // 0.5 and a shift of (80, 100), so point (160, 200) maps to 80 + 80 and 100 + 100, which is
  // itself.
  if (scaled) {
    float f = size * 0.05f;
    gqgl.QG_MatrixMode(QGL_MODELVIEW);
    gqgl.QG_PushMatrix();
    gqgl.QG_Translatef(160 - 160 * f, 200 * (1 - f), 0);
    gqgl.QG_Scalef(f, f, 1);
  }
  // The background comes first because everything after it is painted on top.
  Draw(0, 168, bar);
  if (BW_GetValue(EV_NETGAME)) Draw(143, 168, faceBackground);
  // Recomputed here because ST_Drawer may have switched the bar on or off since the last tic.
  weaponsOn = stStatusBarOn && !deathmatch;
  fragsOn = stStatusBarOn && deathmatch;
  STlib_DrawNumber(&wReady);
  for (int i = 0; i < 4; i++) {
    STlib_DrawNumber(&wAmmo[i]);
    STlib_DrawNumber(&wMaxAmmo[i]);
  }
  STlib_DrawPercent(&wHealth);
  STlib_DrawPercent(&wArmor);
  STlib_DrawBinIcon(&wArmsBackground);
  for (StMultIcon& w : wArms) STlib_DrawMultIcon(&w);
  STlib_DrawMultIcon(&wFace);
  for (StMultIcon& w : wKeyBoxes) STlib_DrawMultIcon(&w);
  STlib_DrawNumber(&wFrags);
  if (scaled) gqgl.QG_PopMatrix();
}

// A sprite's icon with its anchor: 1 right edge at x, 2 bottom-right
// corner, 3 bottom-left corner at (x, y). Returns its drawn width.
int DrawIcon(int sprite, float x, float y, int anchor) {
  SpriteFrameInfo info{};
  R_SpriteFrameInfo(sprite, 0, &info);
  float scale = sprite == 80 ? 2.0f / 3 : 1.0f;
  float w = info.width * scale, h = info.height * scale;
  // Uses the scaled size, so the anchored edge stays at the given point for the reduced sprite 80
  // too.
  if (anchor == 1 || anchor == 2) x -= w;
  if (anchor == 2 || anchor == 3) y -= h;
  // The drawing takes the frame's sprite lump, not the sprite's number.
  GL_DrawSprite2D(x, y, scale, 0, info.lumpIndex);
  return static_cast<int>(w);
}

// Must apply the same reduction as DrawIcon, or the layout drifts from what is drawn: a width of
// 32 for sprite 80 gives 21 in both.
int SpriteWidth(int sprite) {
  SpriteFrameInfo info{};
  R_SpriteFrameInfo(sprite, 0, &info);
  return sprite == 80 ? info.width * 2 / 3 : info.width;
}

void DrawFullscreenHud() {
  int display = static_cast<int>(BW_GetValue(EV_DISPLAYPLAYER));
  Player& p = players[display >= 0 && display < GAME_MAXPLAYERS ? display : 0];
  // A scale of zero or less falls back to 0.6, which also keeps the divisions below valid. At 0.6
  // the HUD's space is 533 by 333 units.
  float scale = cfg.hudScale > 0 ? cfg.hudScale : 0.6f;
  int W = static_cast<int>(320 / scale), H = static_cast<int>(200 / scale);
  const float* color = cfg.hudColor;
  char text[32];
  bool showHealth = cfg.hudShown[0], showArmor = cfg.hudShown[1], showAmmo = cfg.hudShown[2],
       showKeys = cfg.hudShown[3], showFrags = cfg.hudShown[4];
  if (BW_GetValue(EV_NETGAME) && deathmatch && showFrags) {
    // This text is drawn before the scaling, in 320x200 units. It moves up by the scaled height of
    // the row below when health or ammunition is there: at scale 0.6, 191 - 10.8 gives 180.
    int y = showHealth || showAmmo ? static_cast<int>(191 - scale * 18) : 191;
    snprintf(text, sizeof(text), "FRAGS:%i", stFragsCount);
    M_DrawText(2, y, text, hu_font_a, color[0], color[1], color[2]);
  }
  if (gqgl.QG_MatrixMode) {
    gqgl.QG_MatrixMode(QGL_MODELVIEW);
    gqgl.QG_PushMatrix();
    gqgl.QG_Scalef(scale, scale, 1);
  }
  // Stays 0 without the health block, so the ammunition takes its place at the left edge.
  int ammoStart = 0;
  if (showHealth) {
    GL_SetColorRGBA(1, 1, 1, 1);
    int w = DrawIcon(68, 2, H - 2, 3);
    snprintf(text, sizeof(text), "%i%%", p.health);
    M_DrawText(w + 4, H - 14, text, hu_font_b, color[0], color[1], color[2]);
    // The ammunition block follows; a health text that reaches past its
    // place (a wide font) pushes it right, leaving the gap between an icon
    // and its number.
    ammoStart = std::max(68, w + 4 + M_TextWidth(text, hu_font_b) + 2);
  }
  int ready = p.readyWeapon;
  int type = ready >= 0 && ready < NUM_WEAPONS ? weaponInfo[ready].ammo : AMMO_NONE;
  if (showAmmo && type >= 0 && type < NUM_AMMO) {
    static const int ammoSprites[4] = {79, 85, 82, 80};
    GL_SetColorRGBA(1, 1, 1, 1);
    int w = DrawIcon(ammoSprites[type], ammoStart + 2, H - 2, 3);
    snprintf(text, sizeof(text), "%i", p.ammo[type]);
    M_DrawText(ammoStart + w + 4, H - 14, text, hu_font_b, color[0], color[1], color[2]);
  }
  int pen = W - 2;
  if (showArmor) {
    int sprite = p.armorType == 2 ? 56 : 55;
    snprintf(text, sizeof(text), "%i%%", p.armorPoints);
    // A number wider than its place (200%, a wide font) moves the block
    // left, so that it ends 2 units before the right edge.
    int shift = std::max(0, M_TextWidth(text, hu_font_b) - 45);
    GL_SetColorRGBA(1, 1, 1, 1);
    DrawIcon(sprite, W - 49 - shift, H - 2, 2);
    M_DrawText(W - 47 - shift, H - 14, text, hu_font_b, color[0], color[1], color[2]);
    // Right edge for the keys, 9 units left of the armour icon: the icon starts at W - 49 - width
    // - shift. Without armour the keys start at W - 2 instead.
    pen = W - SpriteWidth(sprite) - 58 - shift;
  }
  if (showKeys) {
    static const int cards[3] = {62, 64, 63}, skulls[3] = {65, 67, 66};
    GL_SetColorRGBA(1, 1, 1, 1);
    int x = pen;
    // Two passes from right to left: first the icons of keys 3 to 5, then those of keys 0 to 2
    // over them. Only kinds that are held advance x, so no gaps appear.
    for (int k = 2; k >= 0; k--) {
      if (p.keys[k + 3]) DrawIcon(skulls[k], x, H - 2, 2);
      if (p.keys[k] || p.keys[k + 3]) x -= 20;
    }
    // Both passes must start and step alike, so that a card lands on the skull of its own kind, 6
    // units right and down.
    x = pen;
    for (int k = 2; k >= 0; k--) {
      if (p.keys[k]) {
        if (p.keys[k + 3]) DrawIcon(cards[k], x + 6, H + 4, 2);
        else DrawIcon(cards[k], x, H - 2, 2);
      }
      if (p.keys[k] || p.keys[k + 3]) x -= 20;
    }
  }
  // Same condition as the push above, which keeps the matrix stack balanced.
  if (gqgl.QG_MatrixMode) gqgl.QG_PopMatrix();
}
}  // namespace

// ---- Widgets

void STlib_DrawNumber(const StNumber* n) {
  if (!*n->on) return;
  int v = *n->value;
  bool negative = v < 0;
  if (negative) {
    // A negative value is limited to one digit fewer than the width, leaving room for the sign.
    if (n->width == 2 && v < -9) v = -9;
    else if (n->width == 3 && v < -99) v = -99;
    v = -v;
  }
  if (v == ST_BLANK) return;
  // The width of digit 0 serves for all digits, so the columns stay put as the value changes.
  int w = n->digits[0].width;
  int x = n->x;
  // Zero needs its own case, since the loop below stops as soon as no value is left.
  if (v == 0) {
    Draw(x - w, n->y, n->digits[0]);
    x -= w;
  }
  // Digits beyond the width are dropped from the high end.
  for (int i = 0; i < n->width && v; i++) {
    x -= w;
    Draw(x, n->y, n->digits[v % 10]);
    v /= 10;
  }
  // x is now the left edge of the leftmost digit.
  if (negative && stMinusLump >= 0) GL_DrawPatchPlain(x - 8, n->y, stMinusLump);
}

void STlib_DrawPercent(const StPercent* p) {
  if (!*p->number.on) return;
  // The number's x is its right edge, so the percent sign starts where the digits end.
  Draw(p->number.x, p->number.y, *p->percent);
  STlib_DrawNumber(&p->number);
}

void STlib_DrawMultIcon(const StMultIcon* m) {
  // Index -1 means no icon; any other value must lie inside the icon array.
  if (*m->on && *m->index != -1) Draw(m->x, m->y, m->icons[*m->index]);
}

void STlib_DrawBinIcon(const StBinIcon* b) {
  if (*b->on && *b->value) Draw(b->x, b->y, *b->icon);
}

// ---- The status bar

void ST_Init() {
  for (int i = 0; i < 10; i++) {
    Load(&tallNum[i], "STTNUM%d", i);
    Load(&shortNum[i], "STYSNUM%d", i);
  }
  Load(&tallPercent, "STTPRCNT");
  for (int i = 0; i < 6; i++) Load(&keys[i], "STKEYS%d", i);
  Load(&armsBackground, "STARMS");
  for (int i = 0; i < 6; i++) {
    Load(&arms[i][0], "STGNUM%d", i + 2);
    // The ownership value picks the column: 0 the STGNUM patch, 1 the short digit, which must
    // already be loaded.
    arms[i][1] = shortNum[i + 2];
  }
  Load(&faceBackground, "STFB%d", ConsolePlayer());
  Load(&bar, "STBAR");
  // The load order fixes the indices that ST_FaceTicker computes. Each of the 5 pain levels has 8
  // faces: 0 to 2 straight ahead, 3 and 4 turned, 5 ouch, 6 after a weapon change, 7 rampage. The
  // god and dead faces follow at 40 and 41.
  int f = 0;
  for (int pain = 0; pain < 5; pain++) {
    for (int s = 0; s < 3; s++) Load(&faces[f++], "STFST%d%d", pain, s);
    Load(&faces[f++], "STFTR%d0", pain);
    Load(&faces[f++], "STFTL%d0", pain);
    Load(&faces[f++], "STFOUCH%d", pain);
    Load(&faces[f++], "STFEVL%d", pain);
    Load(&faces[f++], "STFKILL%d", pain);
  }
  Load(&faces[f++], "STFGOD0");
  Load(&faces[f++], "STFDEAD0");
  // A dedicated server draws no status bar: it does without the sign.
  stMinusLump = BW_GetValue(EV_DEDICATED) ? W_FindNumForName("STTMINUS") : W_GetNumForName("STTMINUS");
}

void ST_LoadFaceBackground() {
  int console = ConsolePlayer();
  // The mask keeps the colour within the four backgrounds 0 to 3; colour 5 gives 1.
  Load(&faceBackground, "STFB%d", cfg.playerColor[console] & 3);
}

void ST_Stop() { stopped = 1; }

void ST_Start() {
  if (!stopped) ST_Stop();
  stPlayer = &players[ConsolePlayer()];
  Player& p = *stPlayer;
  stStatusBarOn = 1;
  stFaceIndex = 0;
  stFacePriority = 0;
  stFaceCount = 0;
  // Matches no filter number, so the next ST_UpdateFilter writes the player's filter even when it
  // is 0.
  stFilter = -1;
  oldHealth = -1;
  cachedHealth = -1;
  lastAttackDown = -1;
  // Weapons held at the start are recorded as known, so they do not set off the new-weapon face.
  memcpy(oldWeaponsOwned, p.weaponOwned, sizeof(oldWeaponsOwned));
  for (int32_t& k : stKeyBoxes) k = -1;
  notDeathmatch = !deathmatch;
  weaponsOn = !deathmatch;
  fragsOn = deathmatch != 0;

  int ready = p.readyWeapon;
  int type = ready >= 0 && ready < NUM_WEAPONS ? weaponInfo[ready].ammo : AMMO_NONE;
  readyAmmo = type >= 0 && type < NUM_AMMO ? &p.ammo[type] : &blank;
  wReady = {44, 171, 3, readyAmmo, &stStatusBarOn, tallNum};
  wHealth = {{90, 171, 3, &p.health, &stStatusBarOn, tallNum}, &tallPercent};
  wArmsBackground = {104, 168, &notDeathmatch, &stStatusBarOn, &armsBackground};
  // Two rows of three, 12 units apart across and 10 down. Entry 4 sits at (123, 182), shows
  // numeral 6 and follows weapon 5.
  for (int i = 0; i < 6; i++)
    wArms[i] = {111 + 12 * (i % 3), 172 + 10 * (i / 3), &p.weaponOwned[i + 1], &weaponsOn, arms[i]};
  wFrags = {138, 171, 2, &stFragsCount, &fragsOn, tallNum};
  wFace = {143, 168, &stFaceIndex, &stStatusBarOn, faces};
  wArmor = {{221, 171, 3, &p.armorPoints, &stStatusBarOn, tallNum}, &tallPercent};
  for (int k = 0; k < 3; k++) wKeyBoxes[k] = {239, 171 + 10 * k, &stKeyBoxes[k], &stStatusBarOn, keys};
  // Indexed by ammunition type, not by row: type 3 stands above type 2.
  static const int ammoY[4] = {173, 179, 191, 185};
  for (int i = 0; i < 4; i++) {
    wAmmo[i] = {288, ammoY[i], 3, &p.ammo[i], &stStatusBarOn, shortNum};
    wMaxAmmo[i] = {314, ammoY[i], 3, &p.maxAmmo[i], &stStatusBarOn, shortNum};
  }
  stopped = 0;
}

int ST_PainOffset(int health) {
  int h = health > 100 ? 100 : health;
  if (h != cachedHealth) {
    cachedHealth = h;
    // Gives level 0 to 4 for health 100 down to 0, times 8 faces a level. Health 60 gives 200 /
    // 101 = 1, so offset 8. Dividing by 101 keeps health 0 at level 4; with 100 it would reach 5,
    // past the pain faces.
    painOffset = 8 * ((100 - h) * 5 / 101);
  }
  return painOffset;
}

// The checks run from the most to the least urgent. Each may act only while the current face's
// priority is below its limit, and raising the priority shuts out the checks after it. When the
// count runs out, the last step drops the priority to 0 and opens the face to everything again.
void ST_FaceTicker() {
  Player& p = *stPlayer;
  int offset = ST_PainOffset(p.health);
  if (stFacePriority < 10 && p.health == 0) {
    stFacePriority = 9;
    stFaceIndex = ST_DEADFACE;
    stFaceCount = 0;
    return;
  }
  if (stFacePriority < 9 && p.bonusCount) {
    bool changed = false;
    // Goes through all weapons even after a difference, so that several picked up together cause
    // one reaction, not one each.
    for (int i = 0; i < NUM_WEAPONS; i++)
      if (oldWeaponsOwned[i] != p.weaponOwned[i]) {
        changed = true;
        oldWeaponsOwned[i] = p.weaponOwned[i];
      }
    if (changed) {
      stFacePriority = 8;
      stFaceCount = 70;
      stFaceIndex = offset + 6;
    }
  }
  MobjBase* own = p.plr ? p.plr->mo : nullptr;
  // The limit of 8 lets this face renew itself while the damage count runs, so it keeps following
  // the attacker.
  if (stFacePriority < 8 && p.damageCount && p.attacker && p.attacker != own) {
    stFacePriority = 7;
    stFaceCount = 35;
    if (p.health - oldHealth > 20) {
      stFaceIndex = offset + 5;
    } else if (own) {
      uint32_t toAttacker = R_AngleBetweenPoints(own->x, own->y, p.attacker->x, p.attacker->y);
      uint32_t angle = own->angle, diff;
      bool right;
      // Angles are unsigned 32-bit, a full turn being 2^32. A difference over half a turn means
      // the shorter way is the other one. Facing 0 with the attacker at 0x40000000, a quarter
      // turn, gives the left face; below 0x20000000, an eighth of a turn, the attacker counts as
      // ahead.
      if (toAttacker > angle) {
        diff = toAttacker - angle;
        right = diff > 0x80000000u;
      } else {
        diff = angle - toAttacker;
        right = diff <= 0x80000000u;
      }
      stFaceIndex = offset + (diff < 0x20000000u ? 7 : right ? 3 : 4);
    }
  }
  // Reached for damage without an attacker or from the player's own object, as the check above has
  // otherwise set priority 7.
  if (stFacePriority < 7 && p.damageCount) {
    if (p.health - oldHealth > 20) {
      stFacePriority = 7;
      stFaceIndex = offset + 5;
    } else {
      stFacePriority = 6;
      stFaceIndex = offset + 7;
    }
    stFaceCount = 35;
  }
  if (stFacePriority < 6) {
    if (p.attackDown) {
      if (lastAttackDown == -1) {
        lastAttackDown = 70;
      } else if (--lastAttackDown == 0) {
        stFacePriority = 5;
        stFaceIndex = offset + 7;
        stFaceCount = 1;
        // Left at 1, the countdown hits 0 again on the next tic, which holds the face for as long
        // as attack stays down.
        lastAttackDown = 1;
      }
    } else {
      lastAttackDown = -1;
    }
  }
  if (stFacePriority < 5 && ((p.cheats & CF_GODMODE) || p.powers[POW_INVULNERABILITY])) {
    stFacePriority = 4;
    stFaceIndex = ST_GODFACE;
    // With the count at 0, an ordinary face returns on the first tic after the protection ends.
    stFaceCount = 0;
    return;
  }
  if (stFaceCount == 0) {
    // Picks one of the three straight-ahead faces of the current pain level.
    stFaceIndex = offset + tickRandom % 3;
    stFaceCount = 16;
    stFacePriority = 0;
  } else {
    stFaceCount--;
  }
}

void ST_Ticker() {
  if (!stPlayer) return;
  tickRandom = M_Random() & 255;
  RefreshValues();
  // Stored only after the face has run, since the face compares the health with that of the
  // previous tic.
  oldHealth = stPlayer->health;
}

// Packs red in the lowest byte and alpha in the highest. Filters 1 to 8 are red, 9 to 12 pale
// gold, 13 green; within a range only the alpha grows, so 8 gives 8 * 255 / 9 = 226. Any other
// non-zero number is a fatal error.
uint32_t D_SetFilter(int n) {
  auto rgba = [](uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; };
  if (n == 0) return 0;
  if (n >= 1 && n <= 8) return rgba(255, 0, 0, static_cast<uint32_t>(n * 255 / 9));
  if (n >= 9 && n <= 12) return rgba(255, 204, 127, static_cast<uint32_t>((n - 8) * 255 / 16));
  if (n == 13) return rgba(0, 178, 0, 38);
  Con_FatalError("D_SetFilter: Real strange filter number: %d.\n", n);
  return 0;
}

void ST_UpdateFilter() {
  if (!stPlayer) return;
  Player& p = *stPlayer;
  int damage = p.damageCount;
  if (p.powers[POW_STRENGTH]) {
    // The tint weakens by one step for every 64 of the counter and is gone at 768. The stronger of
    // this and the real damage is shown.
    int fade = 12 - (p.powers[POW_STRENGTH] >> 6);
    if (fade > damage) damage = fade;
  }
  int filter = 0;
  if (damage > 0) {
    // Rounds up to steps of 8, so the slightest damage is visible: 1 to 8 gives filter 2, and
    // anything from 49 gives 8.
    int n = (damage + 7) >> 3;
    filter = (n > 7 ? 7 : n) + 1;
  } else if (p.bonusCount > 0) {
    int n = (p.bonusCount + 7) >> 3;
    // Same rounding with a cap of 3: a bonus count of 6 gives filter 10, and 12 is the strongest.
    filter = (n > 3 ? 3 : n) + 9;
  } else if (p.powers[POW_IRONFEET] > 128 || (p.powers[POW_IRONFEET] & 8)) {
    // Steady above 128. From there down, bit 3 switches the tint on and off every 8 counts, so it
    // blinks.
    filter = 13;
  }
  if (filter != stFilter) {
    stFilter = filter;
    if (p.plr) p.plr->filter = D_SetFilter(filter);
  }
}

void ST_Drawer(int fullscreen, int refresh) {
  if (!stPlayer) return;
  // The automap brings the bar back even in full screen. Set before drawing, because the widgets
  // read this flag.
  stStatusBarOn = !fullscreen || automapActive;
  ST_UpdateFilter();
  if (stStatusBarOn) DrawBar();
  else DrawFullscreenHud();
}

int ST_Responder(InputEvent* ev) {
  // The result is 0 whether or not the key completes a cheat.
  if (ev->type == EV_KEY_DOWN) CHT_Responder(ev->data1);
  return 0;
}
