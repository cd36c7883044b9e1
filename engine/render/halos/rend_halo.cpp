// Halos and lens flares.
#include "engine/render/halos/rend_halo.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/console/con_main.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/view/r_view.h"
#include "engine/render/lighttex/gl_lighttex.h"
#include "engine/render/world/rend_view.h"
#include "engine/render/world/rend_world.h"
#include "engine/world/thinkers/p_think.h"
#include "kv/qgl.h"

// Draws the glow around a light source and the chain of lens flares that runs from it across the
// view. Rend_DrawHalo turns a vissprite into a HaloSource, and Rend_DrawHaloAt works out
// visibility, fading and position before drawing textured quads. Entry 0 of this table is the halo
// itself, drawn by a primary call that sets and restores the blending state. The others belong to
// a secondary call, which leaves that state to its caller. Console variables and the flareconfig
// command change the same globals the drawing reads, so changes show at the next draw.
FlareEntry flares[NUM_FLARES] = {
    {0, 1, 1, 0}, {1, 0.41f, 0.5f, 0}, {1.5f, 0.29f, 0.333f, 1}, {-0.6f, 0.24f, 0.333f, 0}, {0.4f, 0.29f, 0.25f, 0},
};

int haloBright = 50;
float haloSecondaryLimit = 1;
// Fading runs from here to haloFadeFar; a far distance of 0 turns it off.
float haloFadeNear = 0;
float haloZMagDiv = 100;
float haloMinRadius = 20;
// This and haloDimEnd are ratios of distance to flare size, not distances.
float haloDimStart = 10;
float haloDimEnd = 100;

namespace {

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero vector is left as it is, which avoids dividing by zero when the source lies on the view
// axis.
void Normalize(float* v) {
  const float len = std::sqrt(Dot(v, v));
  if (len != 0)
    for (int i = 0; i < 3; i++) v[i] /= len;
}

}  // namespace

// Turning the state off sets fixed values rather than the ones found before, so code that needs
// other blending must set it again.
void Rend_HaloState(int on) {
  if (on) {
    if (GL_FogEnabled()) qgl.QG_Disable(QGL_FOG);
    qgl.QG_Disable(QGL_DEPTH_WRITE);
    qgl.QG_Disable(QGL_ALPHA_TEST);
    // Additive blending: halos brighten what is behind them. With depth writes off they do not
    // hide later drawing.
    qgl.QG_Func(QGL_BLENDING, QGL_SRC_ALPHA, QGL_ONE);
  } else {
    if (GL_FogEnabled()) qgl.QG_Enable(QGL_FOG);
    qgl.QG_Enable(QGL_DEPTH_WRITE);
    qgl.QG_Enable(QGL_ALPHA_TEST);
    qgl.QG_Func(QGL_BLENDING, QGL_SRC_ALPHA, QGL_ONE_MINUS_SRC_ALPHA);
  }
}

void Rend_DrawHaloAt(const HaloSource& src, int primary) {
  LuminousObject* lum = src.lum;
  const float d = src.distance;
  if (!lum || (lum->flags & LUMF_NOHALO) || d == 0) return;
  const float s0 = static_cast<float>(lum->flareSize);

  // Fading with distance.
  float fade = 1;
  if (haloFadeFar != 0) {
    if (d > haloFadeFar) return;
    // With near 0 and far 1000, a distance of 250 gives 0.75. Equal limits skip the division and
    // leave a hard cut.
    if (haloFadeFar != haloFadeNear && d >= haloFadeNear && d < haloFadeFar)
      fade = (haloFadeFar - d) / (haloFadeFar - haloFadeNear);
  }

  // Seen or hidden: the first step of the change at once.
  MobjBase* mo = lum->thing;
  // The low 7 bits hold the brightness and bit 0x80 tells that the source was last seen. A step is
  // taken only when that bit disagrees with the clipped flag, so a second call in the same state
  // does not step again. With a speed of 48, a source at 0xFF that becomes hidden goes to 127 - 48
  // = 79, stored without the bit.
  int intensity = mo->halo & 0x7F;
  const bool hidden = lum->flags & LUMF_CLIPPED;
  if (hidden && (mo->halo & 0x80)) {
    intensity = std::max(0, intensity - haloOccludeSpeed);
    mo->halo = static_cast<uint8_t>(intensity);
  } else if (!hidden && !(mo->halo & 0x80)) {
    intensity = std::min(127, intensity + haloOccludeSpeed);
    mo->halo = static_cast<uint8_t>(0x80 | intensity);
  }
  if (intensity == 0) return;
  // Maps the brightness to a range from just over 0.5 up to 1, used for both opacity and size.
  const float o = (intensity / 127.0f + 1) / 2;

  const float c[3] = {lum->rgb[0] / 255.0f, lum->rgb[1] / 255.0f, lum->rgb[2] / 255.0f};
  // Runs from 0.25 for black to 1 for white, so even a dark light keeps some strength.
  const float B = (c[0] + c[1] + c[2] + 1) / 4;
  // Every early return is above this point, so the state set here and the matrix pushed below are
  // always restored.
  if (primary) Rend_HaloState(1);

  // The centre in renderer space (map x, height, map y).
  float centre[3] = {src.pos[0] + src.visOff[0], src.pos[2] + src.visOff[2] + lum->center, src.pos[1] + src.visOff[1]};
  for (int i = 0; i < 3; i++) centre[i] -= lum->xOff * viewSideVec[i];
  const float eye[3] = {rendView.viewX, rendView.viewZ, rendView.viewY};
  float v[3], n[3];
  for (int i = 0; i < 3; i++) n[i] = v[i] = centre[i] - eye[i];
  Normalize(n);
  const float k = Dot(n, viewFrontVec);
  const float depth = Dot(v, viewFrontVec);
  const float ff = Dot(viewFrontVec, viewFrontVec);
  float mirror[3], m[3];
  // Twice the way from the source to the nearest point on the view axis. A flare position of 0.5
  // lies on the axis, and 1 is the source mirrored through it.
  for (int i = 0; i < 3; i++) m[i] = mirror[i] = 2 * (viewFrontVec[i] * (ff != 0 ? depth / ff : 0) - v[i]);
  Normalize(m);
  const float up = Dot(m, viewUpVec);
  // Rounding can push the product just past 1, where acos is undefined. Since acos covers only
  // half a turn, the side vector supplies the sign.
  float angle = up > 1 ? 0 : up < -1 ? static_cast<float>(M_PI) : std::acos(up);
  if (Dot(m, viewSideVec) < 0) angle = -angle;

  qgl.QG_MatrixMode(QGL_TEXTURE);
  qgl.QG_PushMatrix();
  qgl.QG_LoadIdentity();
  // Moves the texture centre to the origin for the turn and back again, so the picture rotates
  // while the quad stays upright.
  qgl.QG_Translatef(0.5f, 0.5f, 0);
  qgl.QG_Rotatef(angle * 180 / static_cast<float>(M_PI), 0, 0, 1);
  qgl.QG_Translatef(-0.5f, -0.5f, 0);

  const float f = s0 != 0 ? d / s0 : 0;
  float dim = 1;
  // With limits 10 and 100, a ratio of 55 gives 0.5. Past 100 the value is negative and the alpha
  // test in the loop stops the drawing.
  if (haloDimStart != 0 && haloDimStart < haloDimEnd && f > haloDimStart)
    dim = 1 - (f - haloDimStart) / (haloDimEnd - haloDimStart);

  for (int i = primary ? 0 : 1; i < rendHalo && i < NUM_FLARES; i++) {
    if (primary && i > 0) break;
    const FlareEntry& fl = flares[i];
    // Secondary flares weaken with distance: size 40, limit 1 and distance 160 give 0.25.
    const float s = i == 0 ? 1 : std::min(1.0f, s0 * haloSecondaryLimit / d);
    // A white, fully visible, undimmed halo at brightness 50 gets 1.2 * 50 * 0.008 = 0.48.
    float alpha = (o * fl.alpha * fade + 0.2f * B * B) * dim * s * haloBright * 0.008f;
    // k is the cosine between the view direction and the source when the view vector has unit
    // length. For white light the factor is 0.2 at k = 0.9 and reaches 0 at 0.875, so flares
    // vanish as the source leaves the middle of the view.
    if (i > 0) alpha *= B - 8 * (1 - k);
    if (alpha <= 0) break;
    // The distance term partly offsets perspective: white light of size 30 at distance 1000 gives
    // 20 + 10 = 30. The console variable's minimum of 1 keeps the divisor from being 0.
    float size = (1 - B / 3) * s0 + d / haloZMagDiv;
    size = std::max(size, haloMinRadius) * o;
    const float rgba[4] = {c[0], c[1], c[2], alpha};
    qgl.QG_Color4fv(rgba);
    unsigned tex;
    // Large sources, and smaller ones that are nearly white, use a flare texture on a smaller quad
    // instead of the plain light texture.
    if (s0 > 45 || (B > 0.9f && s0 > 20)) {
      size *= 0.65f;
      tex = GL_PrepareFlareTexture(i == 0 ? 2 : fl.texture);
    } else {
      tex = i == 0 ? GL_SetLightTexture() : GL_PrepareFlareTexture(fl.texture);
    }
    GL_BindTexture(tex);
    // The rotation carries the corners outside 0 to 1, and clamping keeps the picture from
    // repeating there.
    qgl.QG_TexParameter(QGL_WRAP_S, QGL_CLAMP);
    qgl.QG_TexParameter(QGL_WRAP_T, QGL_CLAMP);
    // Both are half extents: a width of 60 gives a quad 120 across and 100 high.
    const float width = size * fl.size, half = 0.8333333f * width;
    float at[3];
    for (int j = 0; j < 3; j++) at[j] = centre[j] + (i > 0 ? mirror[j] * fl.pos : 0);
    auto corner = [&](float upSign, float sideSign, float s, float t) {
      qgl.QG_TexCoord2f(s, t);
      qgl.QG_Vertex3f(at[0] + upSign * half * viewUpVec[0] + sideSign * width * viewSideVec[0],
                      at[1] + upSign * half * viewUpVec[1] + sideSign * width * viewSideVec[1],
                      at[2] + upSign * half * viewUpVec[2] + sideSign * width * viewSideVec[2]);
    };
    qgl.QG_Begin(QGL_QUADS);
    corner(1, -1, 0, 0);
    corner(1, 1, 1, 0);
    corner(-1, 1, 1, 1);
    corner(-1, -1, 0, 1);
    qgl.QG_End();
  }

  qgl.QG_MatrixMode(QGL_TEXTURE);
  qgl.QG_PopMatrix();
  // The drawing that follows works on the model-view matrix again.
  qgl.QG_MatrixMode(QGL_MODELVIEW);
  if (primary) Rend_HaloState(0);
}

int CCmdFlareConfig(int argc, char** argv) {
  if (argc == 2) {
    if (!strcasecmp(argv[1], "list"))
      for (int i = 0; i < NUM_FLARES; i++)
        Con_Print("%i: pos:%f s:%.2f a:%.2f tex:%i\n", i, flares[i].pos, flares[i].size, flares[i].alpha,
                  flares[i].texture);
    return 1;
  }
  if (argc == 4) {
    const int num = atoi(argv[1]);
    if (num < 0 || num >= NUM_FLARES) return 0;
    // Text that is not a number becomes 0, and a texture value loses its fraction: 2.9 selects 2.
    const float value = static_cast<float>(strtod(argv[3], nullptr));
    FlareEntry& fl = flares[num];
    if (!strcasecmp(argv[2], "pos")) fl.pos = value;
    else if (!strcasecmp(argv[2], "size")) fl.size = value;
    else if (!strcasecmp(argv[2], "alpha")) fl.alpha = value;
    else if (!strcasecmp(argv[2], "tex")) fl.texture = static_cast<int32_t>(value);
    return 1;
  }
  Con_Print("Usage:\n");
  Con_Print("  %s list\n", argv[0]);
  Con_Print("  %s (num) pos/size/alpha/tex (val)\n", argv[0]);
  return 1;
}

void Rend_RegisterHaloCvars() {
  static const Cvar vars[] = {
      {"rend-halo-zmag-div", CVF_NO_MAX, CVT_FLOAT, &haloZMagDiv, 1, 0, "Halo Z magnification."},
      {"rend-halo-radius-min", CVF_NO_MAX, CVT_FLOAT, &haloMinRadius, 0, 0, "Minimum halo radius."},
      {"rend-halo-dim-near", CVF_NO_MAX, CVT_FLOAT, &haloDimStart, 0, 0, "Halo dimming relative start distance."},
      {"rend-halo-dim-far", CVF_NO_MAX, CVT_FLOAT, &haloDimEnd, 0, 0, "Halo dimming relative end distance."},
      {nullptr, 0, 0, nullptr, 0, 0, nullptr}};
  Con_RegisterVariables(vars);
}

void Rend_RegisterHalos() {
  static const Cvar vars[] = {
      {"rend-halo-bright", 0, CVT_INT, &haloBright, 0, 100, "Halo/flare brightness."},
      {"rend-halo-size", 0, CVT_INT, &haloSize, 0, 100, "Size of halos."},
      {"rend-halo-secondary-limit", CVF_NO_MAX, CVT_FLOAT, &haloSecondaryLimit, 0, 0, "Minimum halo size."},
      {"rend-halo-fade-far", CVF_NO_MAX, CVT_FLOAT, &haloFadeFar, 0, 0, "Distance at which halos are no longer visible."},
      {"rend-halo-fade-near", CVF_NO_MAX, CVT_FLOAT, &haloFadeNear, 0, 0, "Distance to begin fading halos."},
      {nullptr, 0, 0, nullptr, 0, 0, nullptr}};
  static const Ccmd commands[] = {{"flareconfig", CCmdFlareConfig, "Configure lens flares."}, {nullptr, nullptr, nullptr}};
  Con_RegisterVariables(vars);
  Con_RegisterCommands(commands);
}

void Rend_DrawHalo(VisSprite* spr, int primary) {
  if (!spr || spr->type != VSPR_MAP_OBJECT) return;
  const VisSpriteObject& o = spr->data.mo;
  // Map positions are 16.16 fixed point: 6553600 becomes 100. The visual offset is passed on
  // unscaled, and a sprite without a light is turned away in Rend_DrawHaloAt.
  const float fix = 1 / 65536.0f;
  HaloSource src{{o.gx * fix, o.gy * fix, o.gz * fix}, {o.visOff[0], o.visOff[1], o.visOff[2]}, spr->distance, o.light};
  Rend_DrawHaloAt(src, primary);
}
