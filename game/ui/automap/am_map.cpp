// The automap: the level's lines as coloured vectors over a translucent
// background, followed or panned and zoomed by fixed keys, with the
// players' arrows, the things under the cheat, a grid, marks, counters and
// the frags table of deathmatch.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/game/g_qgl.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/player/p_player.h"
#include "game/ui/automap/am_local.h"
#include "game/ui/hud/hu_local.h"
#include "game/ui/menus/m_local.h"
#include "game/ui/statusbar/st_local.h"
#include "kv/event.h"
#include "kv/fixed.h"
#include "kv/imports.h"
#include "kv/map.h"
#include "kv/tables.h"
#include "kv/values.h"
#include "kv/world.h"

// Keeps a window in map coordinates and draws what lies in it through a scale from map to frame.
// Opening measures the level when the map has changed, then sizes and centres the window. After
// that, keys only set pan steps and zoom factors, the ticker applies them once per tic, and the
// drawer projects lines, arrows and marks. The window's size, amScale and its reciprocal
// scaleFrameToMap describe one view, so code that changes one must bring the others along. Input,
// ticking and drawing do nothing unless both the automap's own flag and the game's flag are set.
int amCheating = 0;
int amActive = 0;
int amFollow = 1;
int amGrid = 0;
fixed_t amScale = 0x3333;  // 0.2
fixed_t amMinScale = 0, amMaxScale = 0;
fixed_t amWindowX = 0, amWindowY = 0, amWindowW = 0, amWindowH = 0;
fixed_t amMapMin[2] = {0, 0}, amMapMax[2] = {0, 0};
AmPoint amMarks[AM_NUMMARKS];
int amNextMark = 0;
// Worked out again at each draw from the status bar's scale: 200 - 20 * 32 / 20 = 168.
float amFrameHeight = 168;

namespace {
constexpr fixed_t kUnit = FRACUNIT;
// Factors per tic: 66846 / 65536 is about 1.02 and 64250 / 65536 about 0.98, so zooming in and
// then out for equal times comes back almost to the same scale.
constexpr fixed_t kZoomIn = 66846, kZoomOut = 64250;
constexpr int kKeyRight = 128, kKeyLeft = 129, kKeyUp = 130, kKeyDown = 131;

enum { ML_SECRET = 0x20, ML_DONTDRAW = 0x80, ML_MAPPED = 0x100 };

int stopped = 1;
// The level last measured; while it stays the same, opening the map keeps its marks and scale.
int lastMap = -1, lastEpisode = -1;
fixed_t scaleFrameToMap = FRACUNIT * 5;
fixed_t frameWidth = 320;
Player* followed = nullptr;
// INT_MAX stands for "no position yet" and makes the next tic centre the window again.
fixed_t lastFollowX = INT_MAX, lastFollowY = 0;
// Map distance moved per tic; 0 when no arrow key is held.
fixed_t panX = 0, panY = 0;
fixed_t zoomMapToFrame = FRACUNIT, zoomFrameToMap = FRACUNIT;
int wholeMap = 0;
// The window as it was before the whole-map view, for the way back.
fixed_t savedX, savedY, savedW, savedH;
int markLumps[AM_NUMMARKS];

// 128 / 7, about 18.3 map units. The arrows point along +x, which is angle 0, so DrawShape can
// turn them by a plain angle.
constexpr fixed_t R = 8388608 / 7;
const AmLine kPlayerArrow[] = {
    {{-R + R / 8, 0}, {R, 0}},
    {{R, 0}, {R - R / 2, R / 4}},
    {{R, 0}, {R - R / 2, -R / 4}},
    {{-R + R / 8, 0}, {-R - R / 8, R / 4}},
    {{-R + R / 8, 0}, {-R - R / 8, -R / 4}},
    {{-R + 3 * R / 8, 0}, {-R + R / 8, R / 4}},
    {{-R + 3 * R / 8, 0}, {-R + R / 8, -R / 4}},
};
// The callers pass the number of lines as a literal (16 here, 7 for the plain arrow, 3 for the
// triangle), so a line added here needs the count changed there.
const AmLine kCheatArrow[] = {
    {{-R + R / 8, 0}, {R, 0}},
    {{R, 0}, {R - R / 2, R / 6}},
    {{R, 0}, {R - R / 2, -R / 6}},
    {{-R + R / 8, 0}, {-R - R / 8, R / 6}},
    {{-R + R / 8, 0}, {-R - R / 8, -R / 6}},
    {{-R + 3 * R / 8, 0}, {-R + R / 8, R / 6}},
    {{-R + 3 * R / 8, 0}, {-R + R / 8, -R / 6}},
    {{-R / 2, 0}, {-R / 2, -R / 6}},
    {{-R / 2, -R / 6}, {-R / 2 + R / 6, -R / 6}},
    {{-R / 2 + R / 6, -R / 6}, {-R / 2 + R / 6, R / 4}},
    {{-R / 6, 0}, {-R / 6, -R / 6}},
    {{-R / 6, -R / 6}, {0, -R / 6}},
    {{0, -R / 6}, {0, R / 4}},
    {{R / 6, R / 4}, {R / 6, -R / 7}},
    {{R / 6, -R / 7}, {R / 6 + R / 32, -R / 7 - R / 32}},
    {{R / 6 + R / 32, -R / 7 - R / 32}, {R / 6 + R / 10, -R / 7}},
};
// About one unit in size; DrawThings enlarges it 16 times, which puts the tip 16 map units ahead
// of the thing.
const AmLine kTriangle[] = {
    {{-32768, -45875}, {65536, 0}},
    {{65536, 0}, {-32768, 45875}},
    {{-32768, 45875}, {-32768, -45875}},
};

// A number out of range becomes 0, so the result can index players[] directly.
int ConsolePlayer() {
  int n = static_cast<int>(BW_GetValue(EV_CONSOLEPLAYER));
  return n >= 0 && n < GAME_MAXPLAYERS ? n : 0;
}
bool InGame(int i) { return players[i].plr && players[i].plr->inGame; }
// Open, and not closed behind its back by a new game (which clears the
// game's flag only).
bool Shown() { return amActive && automapActive; }

fixed_t FrameHeightFixed() { return static_cast<fixed_t>(amFrameHeight) << 16; }

// Resizes the window about its centre, which must therefore be taken before the size changes.
void ApplyScale() {
  fixed_t cx = amWindowX + amWindowW / 2, cy = amWindowY + amWindowH / 2;
  // frameWidth is a whole number in spite of its type, hence the shift: at 5.0 map units per frame
  // unit, 320 gives a window 1600 units wide.
  amWindowW = AM_FixedMul(frameWidth << 16, scaleFrameToMap);
  amWindowH = AM_FixedMul(FrameHeightFixed(), scaleFrameToMap);
  amWindowX = cx - amWindowW / 2;
  amWindowY = cy - amWindowH / 2;
}

void SetScale(fixed_t scale) {
  amScale = scale;
  scaleFrameToMap = AM_FixedDiv(FRACUNIT, amScale);
  ApplyScale();
}

void ZoomAllOut() { SetScale(amMinScale); }
void ZoomAllIn() { SetScale(amMaxScale); }

// The whole-map view: the window at the smallest scale, centred on the
// map's box, so that every line of the level is in the frame (centred on
// the player it would cut off the side of the map away from the player).
void CentreOnMap() {
  // Summed in 64 bits, as two map coordinates together can pass the range of fixed_t.
  int64_t cx = (static_cast<int64_t>(amMapMin[0]) + amMapMax[0]) / 2;
  int64_t cy = (static_cast<int64_t>(amMapMin[1]) + amMapMax[1]) / 2;
  amWindowX = static_cast<fixed_t>(cx - amWindowW / 2);
  amWindowY = static_cast<fixed_t>(cy - amWindowH / 2);
}

void CentreOn(const MobjBase* mo) {
  amWindowX = mo->x - amWindowW / 2;
  amWindowY = mo->y - amWindowH / 2;
}

// NULL without a player or a body; a result that is not NULL also proves that followed and its plr
// are set.
MobjBase* FollowedObject() { return followed && followed->plr ? followed->plr->mo : nullptr; }

void MoveWindow() {
  if (panX || panY) {
    // A pan ends following; otherwise the next movement of the player would pull the window back.
    amFollow = 0;
    lastFollowX = INT_MAX;
  }
  amWindowX += panX;
  amWindowY += panY;
  // The centre is held inside the map's box, not the edges: with a box from 0 to 1024 and a window
  // 1600 wide, amWindowX stops at 1024 - 800 = 224.
  if (amWindowX + amWindowW / 2 > amMapMax[0]) amWindowX = amMapMax[0] - amWindowW / 2;
  else if (amWindowX + amWindowW / 2 < amMapMin[0]) amWindowX = amMapMin[0] - amWindowW / 2;
  if (amWindowY + amWindowH / 2 > amMapMax[1]) amWindowY = amMapMax[1] - amWindowH / 2;
  else if (amWindowY + amWindowH / 2 < amMapMin[1]) amWindowY = amMapMin[1] - amWindowH / 2;
}

void SaveWindow() {
  savedX = amWindowX, savedY = amWindowY, savedW = amWindowW, savedH = amWindowH;
}

void RestoreWindow() {
  amWindowW = savedW;
  amWindowH = savedH;
  // While following, the saved position may be out of date because the object can have moved, so
  // only the saved size is used.
  MobjBase* mo = FollowedObject();
  if (amFollow && mo) {
    CentreOn(mo);
  } else {
    amWindowX = savedX;
    amWindowY = savedY;
  }
  // No scale was saved, so it comes from the width: 320 over 1600 gives 0.2. Zooming done in the
  // whole-map view is thus dropped.
  amScale = AM_FixedDiv(frameWidth << 16, amWindowW);
  scaleFrameToMap = AM_FixedDiv(FRACUNIT, amScale);
}

void InitView() {
  amActive = 1;
  wholeMap = 0;  // a view that opens follows the player, whatever closed the last one
  zoomMapToFrame = zoomFrameToMap = FRACUNIT;
  panX = panY = 0;
  lastFollowX = INT_MAX;
  // Sized from the scale that is already set, so a map opened again on the same level keeps its
  // zoom.
  amWindowW = AM_FixedMul(frameWidth << 16, scaleFrameToMap);
  amWindowH = AM_FixedMul(FrameHeightFixed(), scaleFrameToMap);
  int console = ConsolePlayer();
  int pick = console;
  // When the console's player is not in the game, the first player who is gets followed; with
  // nobody in the game the console's slot stays.
  if (!InGame(console))
    for (int i = 0; i < GAME_MAXPLAYERS; i++)
      if (InGame(i)) {
        pick = i;
        break;
      }
  followed = &players[pick];
  // Centred on the object even when following is off; the MoveWindow call after it, with no pan
  // set, only holds the centre in the box.
  if (MobjBase* mo = FollowedObject()) CentreOn(mo);
  MoveWindow();
  SaveWindow();
}

void AddMark() {
  amMarks[amNextMark] = {amWindowX + amWindowW / 2, amWindowY + amWindowH / 2};
  // The slots form a ring: after slot 9 comes (9 + 1) % 10 = 0, and the oldest mark is
  // overwritten.
  amNextMark = (amNextMark + 1) % AM_NUMMARKS;
}

void ClearMarks() {
  // An x of -1 means an empty slot; y is not looked at then and keeps its old value.
  for (AmPoint& m : amMarks) m.x = -1;
  amNextMark = 0;
}

void Message(int text) {
  if (followed) P_SetPlayerMessage(followed, G_Text(text));
}

// ---- Drawing

void SetLineColor(int index) {
  // The palette call takes no alpha, so the colour it set is read back and set again with the
  // configured line alpha.
  GL_SetPaletteColor(index);
  int rgb[3] = {255, 255, 255};
  if (gqgl.QG_GetIntegerv) gqgl.QG_GetIntegerv(QGL_CURRENT_COLOR, rgb);
  if (gqgl.QG_Color4ub)
    gqgl.QG_Color4ub(static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]), static_cast<uint8_t>(rgb[2]),
                     static_cast<uint8_t>(cfg.automapLineAlpha * 255));
}

void EmitVertex(fixed_t x, fixed_t y) {
  float fx = static_cast<float>(AM_FixedMul(x - amWindowX, amScale)) / 65536.0f;
  // Map y grows upwards and frame y downwards: a point on the window's lower edge lands at
  // amFrameHeight, one on the upper edge at about 0.
  float fy = amFrameHeight - static_cast<float>(AM_FixedMul(y - amWindowY, amScale)) / 65536.0f;
  gqgl.QG_Vertex2f(fx, fy);
}

void DrawLine(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2, int color) {
  // Gives only two vertexes, so the caller must have begun a QGL_LINES run and must end it.
  SetLineColor(color);
  EmitVertex(x1, y1);
  EmitVertex(x2, y2);
}

void DrawShape(const AmLine* lines, int count, fixed_t scale, angle_t angle, int color, fixed_t x, fixed_t y) {
  gqgl.QG_Begin(QGL_LINES);
  // The angle's top bits index the sine tables. At 90 degrees the sine is about 1 and the cosine
  // about 0, which turns (R, 0) into about (0, R).
  int fine = static_cast<int>(angle >> ANGLETOFINESHIFT);
  fixed_t s = finesine[fine], c = finecosine[fine];
  for (int i = 0; i < count; i++) {
    AmPoint a = lines[i].a, b = lines[i].b;
    // A scale of 0 means the shape's own size, not a shape shrunk to nothing.
    if (scale) {
      a = {AM_FixedMul(a.x, scale), AM_FixedMul(a.y, scale)};
      b = {AM_FixedMul(b.x, scale), AM_FixedMul(b.y, scale)};
    }
    AmPoint ra = {AM_FixedMul(a.x, c) - AM_FixedMul(a.y, s), AM_FixedMul(a.x, s) + AM_FixedMul(a.y, c)};
    AmPoint rb = {AM_FixedMul(b.x, c) - AM_FixedMul(b.y, s), AM_FixedMul(b.x, s) + AM_FixedMul(b.y, c)};
    // The position is added after turning, so the shape turns about its own origin and not about
    // the map's.
    DrawLine(ra.x + x, ra.y + y, rb.x + x, rb.y + y, color);
  }
  gqgl.QG_End();
}

// The first grid line at or after a window edge.
fixed_t GridStart(fixed_t edge, fixed_t origin) {
  const fixed_t step = 128 * kUnit;
  // The remainder takes the sign of the distance. With origin 0, an edge at 200 leaves 72 and
  // gives 200 - 72 + 128 = 256; an edge at -200 leaves -72 and gives -128.
  fixed_t rem = (edge - origin) % step;
  if (rem == 0) return edge;
  return edge - rem + (rem > 0 ? step : 0);
}

void DrawGrid() {
  // The grid starts from the blockmap's origin, so its 128-unit squares match the blocks; without
  // an origin it starts from 0.
  fixed_t ox = engineTable.blockmapOriginX ? *engineTable.blockmapOriginX : 0;
  fixed_t oy = engineTable.blockmapOriginY ? *engineTable.blockmapOriginY : 0;
  gqgl.QG_Begin(QGL_LINES);
  for (fixed_t x = GridStart(amWindowX, ox); x < amWindowX + amWindowW; x += 128 * kUnit)
    DrawLine(x, amWindowY, x, amWindowY + amWindowH, 104);
  for (fixed_t y = GridStart(amWindowY, oy); y < amWindowY + amWindowH; y += 128 * kUnit)
    DrawLine(amWindowX, y, amWindowX + amWindowW, y, 104);
  gqgl.QG_End();
}

// The colour of a line, -1 when it is not drawn.
int WallColor(const Line& line) {
  if (amCheating == 0 && !(line.flags & ML_MAPPED)) {
    // The all-map power shows lines not seen yet in a colour of their own, but not those flagged
    // against drawing.
    if (followed && followed->powers[POW_ALLMAP] && !(line.flags & ML_DONTDRAW)) return 99;
    return -1;
  }
  if ((line.flags & ML_DONTDRAW) && amCheating == 0) return -1;
  // Must come before the height tests, which read the back sector.
  if (!line.backSector) return 176;
  if (line.special == 39) return 184;
  // Drawn in the colour of a one-sided wall, so the map does not give the secret away.
  if (line.flags & ML_SECRET) return 176;
  // A floor step goes before a ceiling step: with floors 0 and 24 and ceilings 128 and 120 the
  // line gets 64, not 231.
  if (line.backSector->floorHeight != line.frontSector->floorHeight) return 64;
  if (line.backSector->ceilingHeight != line.frontSector->ceilingHeight) return 231;
  // Two-sided lines with equal heights on both sides show only under the cheat.
  return amCheating ? 96 : -1;
}

void DrawWalls() {
  Line* lines = Lines();
  if (!lines) return;
  gqgl.QG_Begin(QGL_LINES);
  for (int i = 0; i < NumLines(); i++) {
    const Line& line = lines[i];
    int color = WallColor(line);
    if (color >= 0) DrawLine(line.v1->x, line.v1->y, line.v2->x, line.v2->y, color);
  }
  gqgl.QG_End();
}

void DrawPlayers() {
  static const int netColors[4] = {112, 96, 64, 176};
  if (!BW_GetValue(EV_NETGAME)) {
    MobjBase* mo = FollowedObject();
    if (!mo) return;
    angle_t angle = followed->plr->clAngle;
    if (amCheating) DrawShape(kCheatArrow, 16, 0, angle, 209, mo->x, mo->y);
    else DrawShape(kPlayerArrow, 7, 0, angle, 209, mo->x, mo->y);
    return;
  }
  int console = ConsolePlayer();
  for (int i = 0; i < GAME_MAXPLAYERS; i++) {
    Player& p = players[i];
    // In a net game each player in the game with a body gets an arrow, but deathmatch leaves only
    // the followed one, so opponents stay hidden.
    if (!InGame(i) || !p.plr->mo) continue;
    if (deathmatch && &p != followed) continue;
    // The mask keeps the configured colour within the table's four entries.
    int color = p.powers[POW_INVISIBILITY] ? 246 : netColors[cfg.playerColor[i] & 3];
    // The console's player uses the client's own view angle, the others the angle of their body.
    angle_t angle = i == console ? p.plr->clAngle : p.plr->mo->angle;
    DrawShape(kPlayerArrow, 7, 0, angle, color, p.plr->mo->x, p.plr->mo->y);
  }
}

void DrawThings() {
  Sector* sectors = Sectors();
  if (!sectors) return;
  for (int i = 0; i < NumSectors(); i++)
    for (MobjBase* mo = sectors[i].thingList; mo; mo = mo->snext)
      DrawShape(kTriangle, 3, 16 * kUnit, mo->angle, 112, mo->x, mo->y);
}

void DrawMarks() {
  for (int i = 0; i < AM_NUMMARKS; i++) {
    if (amMarks[i].x == -1 || markLumps[i] < 0) continue;
    int fx = AM_FixedMul(amMarks[i].x - amWindowX, amScale) >> 16;
    int fy = static_cast<int>((amFrameHeight - (AM_FixedMul(amMarks[i].y - amWindowY, amScale) >> 16)) * 0.8333333f);
    // Skips a mark that would not leave 5 units to the right edge and 6 to the bottom.
    if (fx >= 0 && fx <= frameWidth - 5 && fy >= 0 && fy <= amFrameHeight - 6) GL_DrawPatchPlain(fx, fy, markLumps[i]);
  }
}

void DrawCounters() {
  if (!followed) return;
  const int counts[3] = {followed->killCount, followed->itemCount, followed->secretCount};
  const int totals[3] = {totalKills, totalItems, totalSecret};
  int y = 12;
  GL_SetColorRGBA(1, 1, 1, 1);
  for (int k = 0; k < 3; k++) {
    char text[80];
    AM_CounterText(k, counts[k], totals[k], text, sizeof(text));
    if (!text[0]) continue;
    M_DrawSmallText(0, y, text);
    // Moves down only after a line that was drawn, so a counter switched off leaves no gap.
    y += 8;
  }
}

void DrawFragsTable() {
  int total[GAME_MAXPLAYERS] = {};
  bool shown[GAME_MAXPLAYERS] = {};
  int inGame = 0;
  for (int i = 0; i < GAME_MAXPLAYERS; i++) {
    if (!InGame(i)) continue;
    inGame++;
    // Frags on oneself count against the player: 5 on others and 2 on oneself make 3.
    for (int k = 0; k < GAME_MAXPLAYERS; k++) total[i] += k == i ? -players[i].frags[k] : players[i].frags[k];
  }
  // Starts 8 units higher for each player so that the table grows upwards, and lower when the
  // status bar is smaller: a scale of 10 adds 16.
  int y = (20 - cfg.sbarScale) * 32 / 20 - 8 * inGame - hu_font[0].height + 175;
  static const float colors[4][3] = {{0, 0.8f, 0}, {0.45f, 0.45f, 0.45f}, {0.7f, 0.5f, 0.4f}, {1, 0, 0}};
  for (int n = 0; n < inGame; n++) {
    int best = -1;
    for (int i = 0; i < GAME_MAXPLAYERS; i++)
      if (InGame(i) && !shown[i] && (best < 0 || total[i] > total[best])) best = i;
    if (best < 0) break;
    shown[best] = true;
    const float* c = colors[cfg.playerColor[best] & 3];
    const char* name = Net_ClientName(best);
    if (!name) name = "";
    // Names end at 284, the colon stands at 285 and the totals start at 290, which keeps the
    // columns in line for names of different widths.
    M_DrawText(284 - M_TextWidth(name, hu_font_a), y, name, hu_font_a, c[0], c[1], c[2]);
    M_DrawText(285, y, ":", hu_font_a, c[0], c[1], c[2]);
    char text[16];
    snprintf(text, sizeof(text), "%i", total[best]);
    M_DrawText(290, y, text, hu_font_a, 1, 1, 1);
    y += 8;
  }
}
}  // namespace

fixed_t AM_FixedMul(fixed_t a, fixed_t b) { return static_cast<fixed_t>((static_cast<int64_t>(a) * b) >> 16); }

fixed_t AM_FixedDiv(fixed_t a, fixed_t b) {
  // Clamps quotients of about 16384 and more, well before they could overflow: (1 << 30) / 1 gives
  // INT_MAX. A divisor of 0 is caught here too, and the operands' signs choose the limit. Widening
  // comes before abs because INT_MIN has no positive counterpart in 32 bits.
  if ((std::abs(static_cast<int64_t>(a)) >> 14) >= std::abs(static_cast<int64_t>(b)))
    return (a ^ b) < 0 ? INT_MIN : INT_MAX;
  return static_cast<fixed_t>((static_cast<int64_t>(a) << 16) / b);
}

void AM_InitLevel() {
  frameWidth = 320;
  ClearMarks();
  Vertex* v = Vertexes();
  int n = NumVertexes();
  // Started at the opposite extremes, so the first vertex sets both ends. The tests below are
  // separate, without else, because one vertex can be both a new minimum and a new maximum.
  amMapMin[0] = amMapMin[1] = INT_MAX;
  amMapMax[0] = amMapMax[1] = -INT_MAX;
  for (int i = 0; i < n; i++) {
    if (v[i].x < amMapMin[0]) amMapMin[0] = v[i].x;
    if (v[i].x > amMapMax[0]) amMapMax[0] = v[i].x;
    if (v[i].y < amMapMin[1]) amMapMin[1] = v[i].y;
    if (v[i].y > amMapMax[1]) amMapMax[1] = v[i].y;
  }
  if (n == 0) amMapMin[0] = amMapMin[1] = amMapMax[0] = amMapMax[1] = 0;
  // A map wider or higher than 32767 units has a span beyond 16.16.
  int64_t w = static_cast<int64_t>(amMapMax[0]) - amMapMin[0], h = static_cast<int64_t>(amMapMax[1]) - amMapMin[1];
  // A span of 0 is taken as 1, which clamps to INT_MAX and lets the other axis decide. A span of
  // 40000 units takes the wide division: 320 * 65536 / 40000 = 524.
  auto fit = [](fixed_t frame, int64_t span) {
    if (span <= INT_MAX) return AM_FixedDiv(frame, span ? static_cast<fixed_t>(span) : 1);
    return static_cast<fixed_t>((static_cast<int64_t>(frame) << 16) / span);
  };
  fixed_t a = fit(frameWidth << 16, w), b = fit(FrameHeightFixed(), h);
  // The smaller scale fits both axes: a 1024 by 512 map in a 320 by 168 frame gives 0.3125 and
  // 0.328, so 0.3125 is used.
  amMinScale = a < b ? a : b;
  // At the closest zoom 32 map units fill the frame's height: 168 / 32 = 5.25.
  amMaxScale = AM_FixedDiv(FrameHeightFixed(), 32 * kUnit);
  // 45875 is 0.7 in 16.16, so the first view spans 70% of what the whole-map scale shows: 0.3125
  // becomes about 0.446. On a tiny map this can pass the maximum, and the whole-map scale is used.
  amScale = AM_FixedDiv(amMinScale, 45875);
  if (amScale > amMaxScale) amScale = amMinScale;
  scaleFrameToMap = AM_FixedDiv(FRACUNIT, amScale);
}

void AM_Start() {
  if (!stopped) AM_Stop();
  stopped = 0;
  if (lastMap != gameMap || lastEpisode != gameEpisode) {
    // Has to run before InitView, which sizes the window from the scale set here and clamps it to
    // the box.
    AM_InitLevel();
    lastMap = gameMap;
    lastEpisode = gameEpisode;
  }
  InitView();
  for (int i = 0; i < AM_NUMMARKS; i++) {
    char name[16];
    snprintf(name, sizeof(name), "AMMNUM%d", i);
    markLumps[i] = W_GetNumForName(name);
  }
  automapActive = 1;
}

void AM_Stop() {
  // Marks, scale and follow mode are left alone, so opening the map again on the same level takes
  // them up where they were.
  amActive = 0;
  automapActive = 0;
  stopped = 1;
}

int AM_Responder(InputEvent* ev) {
  if (!Shown()) return 0;
  // Repeats are swallowed whatever the key; holding a key works through the state its first press
  // set.
  if (ev->type == EV_KEY_REPEAT) return 1;
  if (ev->type == EV_KEY_DOWN) {
    int key = ev->data1;
    // 4 frame units turned into map units, so panning looks equally fast at different zooms: at
    // 5.0 map units per frame unit the step is 20.
    fixed_t step = AM_FixedMul(4 * kUnit, scaleFrameToMap);
    int eaten = 1;
    switch (key) {
      // While following, the arrows are not eaten and stay free for the game.
      case kKeyRight: if (amFollow) eaten = 0; else panX = step; break;
      case kKeyLeft: if (amFollow) eaten = 0; else panX = -step; break;
      case kKeyUp: if (amFollow) eaten = 0; else panY = step; break;
      case kKeyDown: if (amFollow) eaten = 0; else panY = -step; break;
      case '-':
        // The ticker multiplies amScale by the first factor; it uses the second only as a sign
        // that a zoom is going on.
        zoomMapToFrame = kZoomOut;
        zoomFrameToMap = kZoomIn;
        break;
      case '=':
        zoomMapToFrame = kZoomIn;
        zoomFrameToMap = kZoomOut;
        break;
      case '0':
        wholeMap = !wholeMap;
        if (wholeMap) {
          // The order matters: the window is saved before the zoom changes it, and centring needs
          // the size the zoom gives.
          SaveWindow();
          ZoomAllOut();
          CentreOnMap();
        } else {
          RestoreWindow();
        }
        break;
      case 'f':
        amFollow = !amFollow;
        lastFollowX = INT_MAX;
        Message(amFollow ? 224 : 225);
        break;
      case 'g':
        amGrid = !amGrid;
        Message(amGrid ? 226 : 227);
        break;
      case 'm': {
        char text[80];
        const char* label = G_Text(228);
        // The number is read before AddMark moves it on, so the message names the slot about to be
        // filled.
        snprintf(text, sizeof(text), "%s %d", label ? label : "", amNextMark);
        if (followed) P_SetPlayerMessage(followed, text);
        AddMark();
        break;
      }
      case 'c':
        ClearMarks();
        Message(229);
        break;
      default: eaten = 0; break;
    }
    // Outside deathmatch each key press goes to the cheat check, even one handled above. A
    // completed cheat steps 0, 1, 2 and back to 0, and its last key is passed on.
    if (!deathmatch && CHT_AutomapKey(key)) {
      amCheating = (amCheating + 1) % 3;
      eaten = 0;
    }
    return eaten;
  }
  // Releases stop the pan or zoom but are reported as not eaten, so other handlers see them as
  // well.
  if (ev->type == EV_KEY_UP) {
    switch (ev->data1) {
      case kKeyRight: case kKeyLeft: if (!amFollow) panX = 0; break;
      case kKeyUp: case kKeyDown: if (!amFollow) panY = 0; break;
      case '-': case '=': zoomMapToFrame = zoomFrameToMap = FRACUNIT; break;
      default: break;
    }
  }
  return 0;
}

void AM_Ticker() {
  if (!Shown()) return;
  if (amFollow && !wholeMap) {  // the whole-map view stays on the map
    MobjBase* mo = FollowedObject();
    // Centres again only after a movement or after lastFollowX was reset.
    if (mo && (mo->x != lastFollowX || mo->y != lastFollowY)) {
      CentreOn(mo);
      lastFollowX = mo->x;
      lastFollowY = mo->y;
    }
  }
  if (zoomFrameToMap != FRACUNIT) {
    // One step per tic for as long as the key is held. Past a limit the exact limit is set, so the
    // scale cannot creep beyond it.
    amScale = AM_FixedMul(amScale, zoomMapToFrame);
    scaleFrameToMap = AM_FixedDiv(FRACUNIT, amScale);
    if (amScale < amMinScale) ZoomAllOut();
    else if (amScale > amMaxScale) ZoomAllIn();
    else ApplyScale();
  }
  if (panX || panY) MoveWindow();
}

void AM_CounterText(int which, int count, int total, char* out, int size) {
  static const char* const labels[3] = {"Kills: ", "Items: ", "Secret: "};
  // Bits 0 to 2 ask for the counts and bits 3 to 5 for the percentages. With 9 (1 + 8) the kills
  // read "3/10 (30%)"; with 8 alone the brackets are left out.
  bool low = cfg.counterCheat & (1 << which), high = cfg.counterCheat & (8 << which);
  out[0] = 0;
  if (!low && !high) return;
  // n adds up the lengths written, so the buffer must hold the label and the counts for size - n
  // to stay positive.
  int n = snprintf(out, size, "%s", labels[which]);
  if (low) n += snprintf(out + n, size - n, "%i/%i ", count, total);
  // A total of 0 reads as 100%, which also avoids dividing by it.
  if (high)
    snprintf(out + n, size - n, "%s%i%%%s", low ? "(" : "", total ? count * 100 / total : 100, low ? ")" : "");
}

void AM_Drawer() {
  if (!Shown()) return;
  amFrameHeight = static_cast<float>(200 - cfg.sbarScale * 32 / 20);
  int fh = static_cast<int>(amFrameHeight);
  GL_RequestUpdate(0x80);
  GL_UnbindTexture();
  GL_DrawColorRect(0, 0, 320, amFrameHeight, 0, 0, 0, cfg.automapAlpha);
  GL_SetColorRGBA(1, 1, 1, 1);
  float s = cfg.sbarScale * 0.05f;
  // The strip left out of the tiling narrows with the status bar about the middle of the screen:
  // scale 20 gives x 1 and width 318, scale 10 gives 81 and 158.
  int boxX = static_cast<int>(161 - 160 * s), boxW = static_cast<int>(320 * s - 2);
  int flat = W_FindNumForName(gameMode == GM_BREVANE ? "GRNROCK" : "FLOOR7_2");
  if (flat >= 0) {
    GL_BindFlat(flat);
    GL_DrawTiledRectCutOut(0, fh + 3, 320, 197 - fh, 64, 64, boxX, fh, boxW, 200 - fh);
  }
  int border = W_FindNumForName("brdr_b");
  if (border >= 0) {
    GL_BindPatch(border);
    GL_DrawTiledRectCutOut(0, fh, 320, 3, 16, 3, boxX, fh, boxW, 3);
  }
  if (!gqgl.QG_Begin) return;

  // The scissor's state and box are kept here and put back at the end, so later drawing is not cut
  // to the map's frame.
  int scissorWasOn = gqgl.QG_GetInteger ? gqgl.QG_GetInteger(QGL_SCISSOR_TEST) : 0;
  int box[4] = {0, 0, 0, 0};
  gqgl.QG_GetIntegerv(QGL_SCISSOR_BOX, box);
  int screenW = static_cast<int>(BW_GetValue(EV_SCREEN_WIDTH)), screenH = static_cast<int>(BW_GetValue(EV_SCREEN_HEIGHT));
  // 0.005 is 1 / 200, turning the frame's height into screen pixels: 168 on a screen 600 high
  // gives 504.
  gqgl.QG_Scissor(0, 0, screenW, static_cast<int>(amFrameHeight * screenH * 0.005f));
  gqgl.QG_Enable(QGL_SCISSOR_TEST);
  gqgl.QG_MatrixMode(QGL_MODELVIEW);
  gqgl.QG_PushMatrix();
  // The calls act on a vertex in reverse order: the frame's middle moves to the origin, is turned,
  // squeezed in y and moved back, so the view turns about its middle.
  gqgl.QG_Translatef(160, 83.5f, 0);
  gqgl.QG_Scalef(1, 0.8333333f, 1);
  if (cfg.automapRotate && amFollow && followed && followed->plr)
    gqgl.QG_Rotatef(static_cast<float>(followed->plr->clAngle * 360.0 / 4294967296.0 - 90), 0, 0, 1);
  gqgl.QG_Translatef(-160, -83.5f, 0);

  gqgl.QG_Disable(QGL_TEXTURING);
  if (amGrid) DrawGrid();
  DrawWalls();
  DrawPlayers();
  if (amCheating == 2) DrawThings();
  gqgl.QG_Enable(QGL_TEXTURING);
  // Resets the colour and alpha left by the last line, which would otherwise carry over to the
  // marks.
  GL_SetColorRGBA(1, 1, 1, 1);
  DrawMarks();

  gqgl.QG_PopMatrix();
  if (!scissorWasOn) gqgl.QG_Disable(QGL_SCISSOR_TEST);
  gqgl.QG_Scissor(box[0], box[1], box[2], box[3]);

  // Drawn after the matrix is restored, so the texts neither turn nor get squeezed with the map.
  if (cfg.counterCheat) DrawCounters();
  if (deathmatch) DrawFragsTable();
}

int CCmdAutomap(int argc, char** argv) {
  if (gameState != GS_LEVEL) return 1;
  // Shown() tests both flags, so after a new game cleared the game's flag alone this opens the map
  // instead of closing it.
  if (Shown()) {
    wholeMap = 0;
    viewActive = 1;
    AM_Stop();
  } else {
    AM_Start();
    viewActive = 0;
  }
  return 1;
}
