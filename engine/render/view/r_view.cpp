/*
 * Turns a player's position and look into the frame's viewer, paints the border around a reduced
 * view window, and runs the drawing of the 3D view. R_DrawPlayerView drives a frame: R_SetupFrame
 * fills the shared viewer, smoothed between game tics if asked, and repaints a border flagged as
 * stale; the eye values are then copied for the world renderer. Border names must be set through
 * R_SetViewBorderPatches before a border is drawn, since the border thickness comes from the top
 * patch. Border coordinates are in a 320 x 200 space.
 */
#include "engine/render/view/r_view.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kv/engine_exports.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/system/sys_timer.h"
#include "engine/render/model/rend_model.h"
#include "engine/render/draw2d/gl_draw.h"
#include "engine/render/data/r_data.h"
#include "engine/render/particles/rend_particle.h"
#include "engine/render/sprites/r_vissprite.h"
#include "engine/render/world/rend_world.h"
#include "kv/qgl.h"
#include "kv/tables.h"
#include "kv/world.h"

double R_TicTimeBase = 0;

Viewer viewer;
EnginePlayer* viewPlayer;
fixed_t viewSin, viewCos;
// Ordered x, height, y: the vertical component is at index 1.
float viewFrontVec[3], viewUpVec[3], viewSideVec[3];
int frameCount;
int cameraSmooth = 0;
uint8_t infoTris = 0;

char viewBorderNames[NUM_BORDER_PARTS][9];
int viewBorderSize = 0;


namespace {
constexpr int PU_CACHE = 101;
constexpr fixed_t UNIT = 0x10000;

// The smoothing state: the previous and the latest tic's viewer, the tic
// time the latest was sampled at, the game tic last seen.
Viewer prevViewer, lastViewer;
double sampledTime;
int lastGameTic = -1;
bool resetViewer = true;
// Last frame's cameraSmooth, so that switching smoothing on starts from a fresh sample and not
// from a stale one.
bool wasSmooth = false;

// A full turn is 2^32 angle units, so 2^31 is pi; a pitch of 110 means 85 degrees. The side vector
// is front x up: angle 0 and pitch 0 give front (1, 0, 0), up (0, 1, 0) and side (0, 0, 1).
void ViewVectors() {
  double yaw = viewer.angle * (M_PI / 2147483648.0);
  double pitch = viewer.pitch * 85.0 / 110.0 * M_PI / 180.0;
  float front[3] = {static_cast<float>(std::cos(yaw) * std::cos(pitch)), static_cast<float>(std::sin(pitch)),
                    static_cast<float>(std::sin(yaw) * std::cos(pitch))};
  float up[3] = {static_cast<float>(-std::sin(pitch) * std::cos(yaw)), static_cast<float>(std::cos(pitch)),
                 static_cast<float>(-std::sin(pitch) * std::sin(yaw))};
  for (int i = 0; i < 3; i++) {
    viewFrontVec[i] = front[i];
    viewUpVec[i] = up[i];
  }
  viewSideVec[0] = front[1] * up[2] - front[2] * up[1];
  viewSideVec[1] = front[2] * up[0] - front[0] * up[2];
  viewSideVec[2] = front[0] * up[1] - front[1] * up[0];
}

void TileFlat(int x, int y, int w, int h) { GL_DrawTiledRect(x, y, w, h, 64, 64); }

int PatchLump(int part) { return W_GetNumForName(viewBorderNames[part]); }

// A lump too short for both sizes yields 0 x 0.
void PatchSize(int lump, int* w, int* h) {
  *w = *h = 0;
  if (W_LumpLength(lump) < 4) return;
  const uint8_t* p = static_cast<const uint8_t*>(W_CacheLumpNum(lump, PU_CACHE));
  *w = static_cast<int16_t>(p[0] | p[1] << 8);
  *h = static_cast<int16_t>(p[2] | p[3] << 8);
}

// The patch sets the thickness of the edge, so a horizontal edge ignores h and a vertical one
// ignores w. Along the edge the pattern repeats every 16 units.
void TileEdge(int part, int x, int y, int w, int h, bool horizontal) {
  int lump = PatchLump(part), pw, ph;
  PatchSize(lump, &pw, &ph);
  GL_BindPatch(lump);
  if (horizontal)
    GL_DrawTiledRect(x, y, w, ph, 16, ph);
  else
    GL_DrawTiledRect(x, y, pw, h, pw, 16);
}
}  // namespace

void R_SetViewWindow(int x, int y, int w, int h) { viewWindow = {x, y, w, h}; }

void R_SetViewBorderPatches(const char* const* names) {
  for (int i = 0; i < NUM_BORDER_PARTS; i++) {
    const char* name = names ? names[i] : nullptr;
    // A missing name, or a null list, becomes "-"; longer names are cut to 8 characters to leave
    // room for the terminator.
    snprintf(viewBorderNames[i], sizeof(viewBorderNames[i]), "%.8s", name ? name : "-");
  }
  R_InitViewBorder();
}

// Each early return leaves the previous viewBorderSize in force.
void R_InitViewBorder() {
  int lump = W_FindNumForName(viewBorderNames[BORDER_TOP]);
  if (lump < 0) return;
  // A patch header begins with its width and height (int16 each).
  if (W_LumpLength(lump) < 4) return;
  const uint8_t* patch = static_cast<const uint8_t*>(W_CacheLumpNum(lump, PU_CACHE));
  if (!patch) return;
  viewBorderSize = static_cast<int16_t>(patch[2] | patch[3] << 8);
}

// Takes effect in the next R_SetupFrame, which then jumps to the new sample without blending.
void R_ResetViewer() { resetViewer = true; }

void R_SetupFrame(EnginePlayer* player) {
  qgl.QG_GetInteger(QGL_TRIANGLES_DRAWN);
  viewPlayer = player;
  MobjBase* mo = player->mo;
  Viewer sample{};
  bool client = bw_values.isClient != 0;
  sample.angle = (client ? player->clAngle : mo->angle) + bw_values.viewAngleOffset;
  sample.pitch = client ? player->clLookDir : player->lookDir;
  sample.x = mo->x + bw_values.viewOffsetX;
  sample.y = mo->y + bw_values.viewOffsetY;
  sample.z = player->viewZ + bw_values.viewOffsetZ;
  // The floor clamp comes last and wins in low spaces: with floor 0 and ceiling 6 the eye is first
  // lowered to 2, then raised to 4.
  if (sample.z > mo->ceilingz - 4 * UNIT) sample.z = mo->ceilingz - 4 * UNIT;
  if (sample.z < mo->floorz + 4 * UNIT) sample.z = mo->floorz + 4 * UNIT;

  double now = Sys_ElapsedTicsF();
  if (!cameraSmooth || resetViewer || !wasSmooth) {
    resetViewer = false;
    viewer = sample;
    sampledTime = now;
    prevViewer = lastViewer = sample;
    lastGameTic = bw_values.gameTic;
  } else {
    if (bw_values.gameTic != lastGameTic) {
      lastGameTic = bw_values.gameTic;
      // Advancing by whole tics keeps the fraction: sampled at 10.0 and now 11.3, the sample time
      // becomes 11.0 and the blend starts at 0.3.
      int n = static_cast<int>(now - sampledTime);
      prevViewer = lastViewer;
      sampledTime += n;
      lastViewer = sample;
      // A move of more than 32 units on either axis within a tic is shown as a jump, not as a
      // slide across the map.
      if (std::abs(prevViewer.x - sample.x) > 32 * UNIT || std::abs(prevViewer.y - sample.y) > 32 * UNIT) {
        prevViewer.x = sample.x;
        prevViewer.y = sample.y;
        prevViewer.z = sample.z;
      }
      // The signed difference measures the shorter way round; turns of 45 degrees or more snap.
      // Widening to 64 bits keeps abs defined for a half turn.
      if (std::abs(static_cast<int64_t>(static_cast<int32_t>(sample.angle - prevViewer.angle))) >= 0x20000000)
        prevViewer.angle = sample.angle;
    }
    // When no new tic arrives in time, the blend holds at the current sample and does not run past
    // it.
    if (now - sampledTime > 1) sampledTime = now - 1;
    double f = now - sampledTime;
    if (f > 1) f = 1;
    viewer.x = static_cast<fixed_t>((1 - f) * prevViewer.x + f * sample.x);
    viewer.y = static_cast<fixed_t>((1 - f) * prevViewer.y + f * sample.y);
    viewer.z = static_cast<fixed_t>((1 - f) * prevViewer.z + f * sample.z);
    // Blending the signed difference crosses zero correctly: halfway from 0xFF000000 to 0x01000000
    // is 0, not half a turn away.
    viewer.angle = prevViewer.angle +
                   static_cast<angle_t>(static_cast<int32_t>(f * static_cast<int32_t>(sample.angle - prevViewer.angle)));
    viewer.pitch = static_cast<float>((1 - f) * prevViewer.pitch + f * sample.pitch);
  }
  wasSmooth = cameraSmooth != 0;
  bw_values.viewX = viewer.x;
  bw_values.viewY = viewer.y;
  bw_values.viewZ = viewer.z;
  bw_values.viewAngle = viewer.angle;
  rlExtraLight = player->extraLight;
  rlFixedColormap = player->fixedColormap;
  viewSin = finesine[viewer.angle >> ANGLETOFINESHIFT];
  viewCos = finecosine[viewer.angle >> ANGLETOFINESHIFT];
  frameCount++;

  // A whole repaint includes the top, so it clears both flags.
  if (updateWholeBorder) {
    R_DrawViewBorder();
    updateWholeBorder = updateTopBorder = false;
    updateBits |= 8;
  } else if (updateTopBorder) {
    if (viewWindow.x > 0) R_DrawViewBorderTop();
    updateTopBorder = false;
    updateBits |= 4;
  }
  ViewVectors();
}

void R_DrawViewBorder() {
  if (viewWindow.width == 320 && viewWindow.height == 200) return;
  const ViewWindow& w = viewWindow;
  int size = viewBorderSize;
  qgl.QG_Color4f(1, 1, 1, 1);
  GL_BindFlat(R_FlatNumForName(viewBorderNames[BORDER_BACKGROUND]));
  // The hole spans the window plus the border thickness on all sides, where the edges and corners
  // go.
  GL_DrawTiledRectCutOut(0, 0, 320, 200, 64, 64, w.x - size, w.y - size, w.width + 2 * size, w.height + 2 * size);
  TileEdge(BORDER_TOP, w.x, w.y - size, w.width, 0, true);
  TileEdge(BORDER_BOTTOM, w.x, w.y + w.height, w.width, 0, true);
  TileEdge(BORDER_LEFT, w.x - size, w.y, 0, w.height, false);
  TileEdge(BORDER_RIGHT, w.x + w.width, w.y, 0, w.height, false);
  // With offsets off, a corner's top left lands exactly on the given point. The switch is shared
  // state, so it must be turned back on afterwards.
  GL_UsePatchOffsets(0);
  GL_DrawPatchPlain(w.x - size, w.y - size, PatchLump(BORDER_TOP_LEFT));
  GL_DrawPatchPlain(w.x + w.width, w.y - size, PatchLump(BORDER_TOP_RIGHT));
  GL_DrawPatchPlain(w.x + w.width, w.y + w.height, PatchLump(BORDER_BOTTOM_RIGHT));
  GL_DrawPatchPlain(w.x - size, w.y + w.height, PatchLump(BORDER_BOTTOM_LEFT));
  GL_UsePatchOffsets(1);
}

void R_DrawViewBorderTop() {
  if (viewWindow.width == 320 && viewWindow.height == 200) return;
  const ViewWindow& w = viewWindow;
  int size = viewBorderSize;
  qgl.QG_Color4f(1, 1, 1, 1);
  GL_BindFlat(R_FlatNumForName(viewBorderNames[BORDER_BACKGROUND]));
  TileFlat(0, 0, 320, 64);
  // The strip repainted above covers rows 0 to 63, so a window starting at 65 or lower needs no
  // edges redrawn.
  if (w.y >= 65) return;
  TileEdge(BORDER_TOP, w.x, w.y - size, w.width, 0, true);
  GL_UsePatchOffsets(0);
  // Two side pieces, 16 units apart, restore the upper ends of the left and right edges.
  GL_DrawPatchPlain(w.x - size, w.y, PatchLump(BORDER_LEFT));
  GL_DrawPatchPlain(w.x + w.width, w.y, PatchLump(BORDER_RIGHT));
  GL_DrawPatchPlain(w.x - size, w.y + 16, PatchLump(BORDER_LEFT));
  GL_DrawPatchPlain(w.x + w.width, w.y + 16, PatchLump(BORDER_RIGHT));
  GL_DrawPatchPlain(w.x - size, w.y - size, PatchLump(BORDER_TOP_LEFT));
  GL_DrawPatchPlain(w.x + w.width, w.y - size, PatchLump(BORDER_TOP_RIGHT));
  GL_UsePatchOffsets(1);
}

void R_DrawPlayerView(EnginePlayer* player) {
  if (!player || !player->mo) return;
  // Must precede the copies below, which read the viewer it computes.
  R_SetupFrame(player);
  modelTriCount = 0;
  R_ClearVisSprites();
  R_SetupPlayerSprites();
  PG_InitForNewFrame();
  GL_SwitchTo3D(1);
  rendEyeX = viewer.x;
  rendEyeY = viewer.y;
  rendEyeZ = viewer.z;
  rendViewAngle = viewer.angle;
  rendLookDir = viewer.pitch;
  rendViewMobj = player->mo;
  Rend_DrawWorld();
  GL_Restore2DState(1);
  Rend_DrawPlayerSprites();
  GL_Restore2DState(2);
  if (psp3d) {
    GL_SwitchTo3D(0);
    Rend_DrawPlayerModels();
    GL_Restore2DState(2);
  }
  GL_Restore2DState(3);
  if (infoTris) Con_Print("Tris: %-4i (Mdl=%-4i)\n", qgl.QG_GetInteger(QGL_TRIANGLES_DRAWN), modelTriCount);
}
