// The game screen and the game's input: the view window, what each game
// state draws, the level title, the invulnerability tint, the input state
// that the tic commands read, and looking around with the hat.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/game/g_qgl.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/ui/automap/am_local.h"
#include "game/ui/statusbar/st_local.h"
#include "game/ui/intermission/wi_local.h"
#include "game/ui/finale/f_local.h"
#include "game/ui/menus/m_local.h"
#include "kv/event.h"
#include "kv/imports.h"
#include "kv/values.h"

// Draws each frame according to the game state and turns input events into held keys, buttons,
// axes and summed mouse motion. G_Drawer lays out the view window first, then draws a level from
// back to front: the view, its tint, the automap, the title, the status bar and the messages.
// G_Responder offers an event to the screen parts before recording it here. The hat links both
// halves: G_Responder stores its direction, G_PovLookTic eases povLook towards it, and G_Drawer
// passes povLook on as a view angle offset.
int gameKeyDown[256];
int mouseButtons[6];
int joyButtons[32];
int mouseX = 0, mouseY = 0;
int joyAxes[8];
// Eighths of a turn from 0 up; -1 means the hat is centred.
int povDirection = -1;
// Both are fractions of a full turn, so 0.25 is a quarter turn; G_PovLookTic keeps the target
// between -0.5 and 0.5 for directions 0 to 7.
float povLookTarget = 0, povLook = 0;

namespace {
int lastDrawState = -1;

bool IsCamera(int player) {
  return player >= 0 && player < GAME_MAXPLAYERS && players[player].plr && (players[player].plr->flags & EPF_CAMERA);
}

// Mouse motion is gathered until the next tic command; it keeps at most
// kMouseMost either way, far more than one tic can turn or move by, so that
// no sensitivity (the setting has no upper limit) or motion overflows.
constexpr int64_t kMouseMost = 1 << 20;
// The motion is clamped before the 64-bit product and the sum after it, so the result fits an int
// again. With sensitivity 5 a motion of 12 adds 15 * 12 / 6 = 30; with sensitivity 0 a motion of 1
// adds 5 / 6, which truncates to 0.
void AddMotion(int& sum, int sensitivity, int motion) {
  const int64_t step = std::clamp<int64_t>(motion, -kMouseMost, kMouseMost);
  const int64_t total = sum + (static_cast<int64_t>(sensitivity) * 2 + 5) * step / 6;
  sum = static_cast<int>(std::clamp(total, -kMouseMost, kMouseMost));
}

void DrawInvulTint(int power) {
  if (!power) return;
  float c = G_InvulTint(power);
  auto clamp = [](float v) { return v < 0 ? 0.0f : v > 1 ? 1.0f : v; };
  // The renderer library may lack an entry, which then stays NULL, so each one is tested before
  // its call.
  if (gqgl.QG_Disable) gqgl.QG_Disable(0x5000);
  if (gqgl.QG_Func) gqgl.QG_Func(0x5001, 0x6003, 0x6007);
  // The offsets make red rise first, then green, then blue: a tint of 0.1 gives 0.2, 0, 0 and a
  // tint of 0.7 gives 1, 1, 0.6.
  GL_DrawColorRect(0, 0, 320, 200, clamp(2 * c), clamp(2 * c - 0.4f), clamp(2 * c - 0.8f), 1.0f);
  if (gqgl.QG_Func) gqgl.QG_Func(0x5001, 0x6008, 0x6009);
  if (gqgl.QG_Enable) gqgl.QG_Enable(0x5000);
}
}  // namespace

void G_ViewWindow(int size, int statusSize, bool full, int* x, int* y, int* w, int* h) {
  // Sizes forced past their settings' ranges are laid out as the nearest.
  statusSize = std::clamp(statusSize, 1, 20);
  size = std::max(size, 3);
  if (full || size >= 11) {
    *x = 0, *y = 0, *w = 320, *h = 200;
    return;
  }
  // The status bar takes up to 32 of the 200 rows. At statusSize 20 the height is 168, so size 9
  // gives x 16, y 8, width 288 and height 151, and size 10 fills the area above the bar.
  int height = 200 - 32 * statusSize / 20;
  *x = 160 - 16 * size;
  *y = (height - height * size / 10) / 2;
  *w = 32 * size;
  *h = height * size / 10;
}

// Ramps up over 1 to 29, so 15 gives 0.5, and ramps down from 1021 to 0 at 1050. From 30 to 127 it
// alternates every 8 counts: 64 to 71 give 0.7, 72 to 79 give 1. Counts past 1050 go negative,
// which DrawInvulTint clamps.
float G_InvulTint(int p) {
  if (p < 30) return p / 30.0f;
  if (p < 128 && !(p & 8)) return 0.7f;
  if (p > 1020) return (1050 - p) / 30.0f;
  return 1.0f;
}

// Fades in over 35 tics, holds until 175 and reaches 0 at 210, the last tic DrawLevelTitle draws.
// Tic 14 gives 0.4 and tic 189 gives 0.6.
float G_LevelTitleAlpha(int time) {
  if (time < 35) return time / 35.0f;
  if (time > 175) return 1 - (time - 175) / 35.0f;
  return 1.0f;
}

namespace {
void DrawLevelTitle() {
  if (!cfg.levelTitle || mapTime > 210) return;
  float alpha = G_LevelTitleAlpha(mapTime);
  const char* title = reinterpret_cast<const char*>(BW_GetValue(EV_MAP_NAME));
  const char* author = reinterpret_cast<const char*>(BW_GetValue(EV_MAP_AUTHOR));
  // The name tables are indexed with gameMap - 1, so a map outside 1 to 32 gets no title instead
  // of a read past them.
  bool editionMap = gameMap >= 1 && gameMap <= 32;
  if (gameMission == MI_KESSARIN) {
    title = editionMap ? mapNamesKessarin[gameMap - 1] : nullptr;
    author = kessarinAuthor;
  } else if (gameMission == MI_QEX) {
    title = editionMap ? mapNamesQex[gameMap - 1] : nullptr;
    author = "Team Qex";
  }
  if (title) {
    // Only the part after the first colon is shown: "map 3: the yard" is drawn as "the yard".
    const char* colon = strchr(title, ':');
    if (colon) {
      title = colon + 1;
      while (*title == ' ' || *title == '\t') title++;
    }
  }
  if (author && cfg.hideAuthorNebbit && !strcasecmp(author, "nebbit works")) author = nullptr;
  if (gqgl.QG_MatrixMode) {
    gqgl.QG_MatrixMode(0x4000);
    gqgl.QG_PushMatrix();
    // Moving to (160, 12), scaling and moving back keeps that point fixed, so the text shrinks
    // around the top centre; row 26 lands at 12 + 14 * 0.75 = 22.5.
    gqgl.QG_Translatef(160, 12, 0);
    gqgl.QG_Scalef(0.75f, 0.75f, 1);
    gqgl.QG_Translatef(-160, -12, 0);
  }
  int y = 12;
  if (title) {
    GL_SetColorRGBA(1, 1, 1, alpha);
    M_DrawText(160 - M_TextWidth(title, hu_font_b) / 2, y, title, hu_font_b, -1, -1, -1);
    y = 26;
  }
  // y has moved down only if a title was drawn, so an author alone takes the top row.
  if (author) {
    GL_SetColorRGBA(0.5f, 0.5f, 0.5f, alpha);
    M_DrawText(160 - M_TextWidth(author, hu_font) / 2, y, author, hu_font, -1, -1, -1);
  }
  if (gqgl.QG_MatrixMode) gqgl.QG_PopMatrix();
}
}  // namespace

void G_Drawer() {
  int display = static_cast<int>(BW_GetValue(EV_DISPLAYPLAYER));
  if (display < 0 || display >= GAME_MAXPLAYERS) display = 0;
  bool camera = IsCamera(display);
  // view-size set from the console ("view-size force n") is laid out as the
  // viewsize command and the menu's slider lay it out; beyond its limits it
  // takes the nearest size.
  int wanted = viewSizeVar < 3 ? 3 : viewSizeVar > 11 ? 11 : viewSizeVar;
  if (wanted != viewSize) G_SetViewSize(wanted, 0);
  int x, y, w, h;
  G_ViewWindow(viewSize, G_StatusBarSize(), camera, &x, &y, &w, &h);
  R_SetViewWindow(x, y, w, h);

  switch (gameState) {
    case GS_LEVEL: {
      bool client = BW_GetValue(EV_CLIENT) != 0;
      if (client && !(BW_GetValue(EV_GOTFRAME_GAMESTATE) && BW_GetValue(EV_GOTFRAME))) break;
      // Leaving the switch early still reaches the update request and the pause sign below.
      if (leveltime <= 1) break;
      Player& p = players[display];
      // A fully opaque automap would cover the view, so the view is not drawn at all.
      if (!(automapActive && cfg.automapAlpha >= 1.0f)) {
        if (client) P_UpdateAllEngineFlags();
        if (p.plr && p.plr->mo) p.plr->mo->ddflags |= DDMF_VIEWSELF;  // not drawn in its own view
        // A full turn is 2^32 angle units. Looking back at -0.5 gives 2147483648, one too many for
        // 32 signed bits, so the value passes through 64 bits and wraps to the same half turn.
        BW_SetValue(EV_VIEWANGLE_OFFSET, static_cast<intptr_t>(static_cast<int32_t>(
                                             static_cast<int64_t>(-povLook * 4294967296.0))));
        if (p.plr) GL_SetScreenFilter(p.plr->filter);
        // Above 128 powers[5] lights the view steadily; below that it blinks with bit 8, on for
        // 120 to 127 and off for 112 to 119.
        BW_SetValue(EV_FULLBRIGHT, p.powers[5] > 128 || (p.powers[5] & 8) || p.powers[0] > 30);
        if (p.plr) R_DrawPlayerView(p.plr);
        DrawInvulTint(p.powers[0]);
        if (!camera) HU_DrawCrosshair();
      }
      if (automapActive) AM_Drawer();
      DrawLevelTitle();
      if (!camera) {
        bool full = BW_GetValue(EV_VIEWWINDOW_HEIGHT) == 200;
        bool refresh = BW_GetValue(EV_VIEWWINDOW_WIDTH) != 320;
        ST_Drawer(full, refresh);
      }
      HU_Drawer();
      if (lastDrawState != gameState || BW_GetValue(EV_VIEWWINDOW_WIDTH) != 320 || menuActive || G_StatusBarSize() < 20)
        GL_RequestUpdate(1);
      break;
    }
    case GS_INTERMISSION: WI_Drawer(); break;
    case GS_DEMOSCREEN: G_DrawTitlePage(); break;
    case GS_WAITING:
      if (gqgl.QG_Clear) gqgl.QG_Clear(1);
      M_DrawText(5, 188, "WAITING... PRESS ESC FOR MENU", hu_font, 1, 0, 0);
      break;
    case GS_INFINE: FI_Drawer(); break;
    default: break;
  }
  GL_RequestUpdate(128);
  // Must stay after the switch, which compares the state with that of the previous frame.
  lastDrawState = gameState;

  if (paused) {
    int lump = W_FindNumForName("M_PAUSE");
    int py = automapActive ? 4 : 4 + static_cast<int>(BW_GetValue(EV_VIEWWINDOW_Y));
    if (lump >= 0) GL_DrawPatchPlain(126, py, lump);
  }
}

int G_Responder(InputEvent* ev) {
  // Here a press of a key, mouse button or joystick button only opens the menu; nothing is
  // recorded, so the held states do not change.
  if (gameAction == GAV_NOTHING && (BW_GetValue(EV_PLAYBACK) || gameState == GS_DEMOSCREEN)) {
    if (ev->type == 0 || ev->type == 4 || ev->type == 8) M_OpenMenu();
    return 0;
  }
  if (gameState == GS_LEVEL) {
    // The first part that takes the event ends the chain, and the event is then not recorded
    // below.
    if (HU_Responder(ev) || ST_Responder(ev) || AM_Responder(ev)) return 1;
  } else if (gameState == GS_INFINE) {
    if (FI_Responder(ev)) return 1;
  }
  switch (ev->type) {
    case 0:
      if (ev->data1 >= 0 && ev->data1 < 256) gameKeyDown[ev->data1] = 1;
      return 0;
    case 1:
      if (ev->data1 >= 0 && ev->data1 < 256) gameKeyDown[ev->data1] = 0;
      return 0;
    case 3:
      AddMotion(mouseX, cfg.mouseSensiX, ev->data1);
      AddMotion(mouseY, cfg.mouseSensiY, ev->data2);
      return 1;
    // data1 is a bit mask and only its set bits change: 5 with type 4 presses buttons 0 and 2 and
    // leaves the others as they are.
    case 4:
    case 5:
      for (int i = 0; i < 6; i++)
        if (ev->data1 & (1 << i)) mouseButtons[i] = ev->type == 4;
      return 0;
    case 6: {
      const int32_t words[6] = {ev->data1, ev->data2, ev->data3, ev->data4, ev->data5, ev->data6};
      for (int i = 0; i < 6; i++) joyAxes[i] = words[i];
      return 1;
    }
    case 7:
      joyAxes[6] = ev->data1;
      joyAxes[7] = ev->data2;
      return 1;
    case 8:
    case 9:
      for (int i = 0; i < 32; i++)
        if (static_cast<uint32_t>(ev->data1) & (1u << i)) joyButtons[i] = ev->type == 8;
      return 0;
    case 10:
      povDirection = ev->data1;
      // The direction is kept even when looking around is off, but the event counts as used only
      // when it is on.
      return (cfg.povLookAround & 0xFF) != 0;
    case 11:
      povDirection = -1;
      return (cfg.povLookAround & 0xFF) != 0;
    default: return 0;
  }
}

void G_PovLookTic() {
  povLookTarget = povDirection < 0 ? 0.0f : povDirection * 0.125f;
  // Straight back is half a turn either way, so it takes the side the view is already on;
  // directions beyond it go the short way round, as 6 turns from 0.75 to -0.25.
  if (povLookTarget == 0.5f && povLook < 0) povLookTarget = -0.5f;
  else if (povLookTarget > 0.5f) povLookTarget -= 1;
  if (povLookTarget != povLook && (cfg.povLookAround & 0xFF)) {
    // Covers half the remaining way, at most 0.075 a tic: towards 0.25 the view passes 0.075,
    // 0.15, 0.2 and 0.225.
    float step = (povLookTarget - povLook) / 2;
    if (step > 0.075f) step = 0.075f;
    if (step < -0.075f) step = -0.075f;
    povLook += step;
  }
}

void G_ClearInput() {
  memset(gameKeyDown, 0, sizeof(gameKeyDown));
  memset(joyAxes, 0, sizeof(joyAxes));
  mouseX = mouseY = 0;
  paused = 0;
  pauseRequest = 0;
  memset(mouseButtons, 0, sizeof(mouseButtons));
  memset(joyButtons, 0, sizeof(joyButtons));
}
