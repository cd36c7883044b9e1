// Object shadows: a dark round blob on the floor under every map object in
// a sector seen this frame, handed to the render lists' shadow pass.
#include "engine/render/shadows/rend_shadow.h"

#include <algorithm>

#include "engine/core/modules/bw_game.h"
#include "engine/render/bsp/r_subsector.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/lists/rl_main.h"
#include "engine/render/sprites/r_project.h"
#include "engine/render/sprites/r_vissprite.h"
#include "kv/console.h"
#include "kv/defs.h"
#include "kv/engine_exports.h"
#include "kv/world.h"

int useShadows = 1;
float shadowFactor = 0.5f;
int shadowMaxDist = 1000;
int shadowMaxRad = 80;

namespace {
constexpr float kFix = 1.0f / 65536;
}  // namespace

int Rend_ShadowOf(MobjBase* mo, const Sector* sector, ObjectShadow* out) {
  float x = mo->x * kFix, y = mo->y * kFix;
  // The depth is measured at the object's real position, before the smoothing offset below is
  // added.
  if (RL_ViewDepth(x, y) > shadowMaxDist) return 0;
  if (rendSmoothMove && mo->state && mo->tics >= 0 && mo->state->tics > 0) {
    // The offset shrinks as the state's tics run down: with 1 of 4 tics left, a visOffset of 512
    // moves the blob by 0.25 * 512 / 256 = 0.5 units.
    float f = static_cast<float>(mo->tics) / mo->state->tics;
    x += f * mo->visOffset[0] / 256.0f;
    y += f * mo->visOffset[1] / 256.0f;
  }
  // The subtraction is done in 64 bits because two heights at opposite ends of the fixed range
  // differ by more than an int32 holds.
  float h = static_cast<float>(static_cast<int64_t>(mo->z) - mo->floorz) * kFix;
  // An object of height zero counts as one unit high, which keeps the division in the fade below
  // from being by zero.
  float height = mo->height ? mo->height * kFix : 1;
  if (h > height || static_cast<int64_t>(mo->z) + mo->height < mo->floorz) return 0;
  float a = sector->lightLevel * shadowFactor / 255;
  // Full strength up to half the object's height, then a linear fade to nothing at its full
  // height. For height 56 and h = 42 the factor is 1 - 14 / 28 = 0.5.
  if (h > height / 2) a *= 1 - (h - height / 2) / (height - height / 2);
  if (GL_FogEnabled()) a /= 2;
  if (a <= 0) return 0;
  // A shadowFactor above 1 could push the strength past 1, and a * 255 must fit the grey byte.
  a = std::min(a, 1.0f);
  int r = R_VisualRadius(mo);
  if (r <= 0) return 0;
  r = std::min(r, shadowMaxRad);
  // The record is written only from here on, so a caller that gets 0 must not read it.
  out->x = x;
  out->y = y;
  out->radius = static_cast<float>(r);
  // The small lift keeps the blob from lying in the same plane as the floor.
  out->height = mo->floorz * kFix + 0.1f;
  out->grey = static_cast<uint8_t>(a * 255);
  return 1;
}

void Rend_ObjectShadow(MobjBase* mo, const Sector* sector) {
  ObjectShadow s;
  if (!Rend_ShadowOf(mo, sector, &s)) return;
  static SurfacePoly poly;
  // The polygon is static and reused, so this clears what the previous object left in it.
  poly = SurfacePoly{};
  poly.type = RP_FLAT;
  poly.flags = RPF_SHADOW;
  // The texture starts at the corner with the largest x and y and spans the blob's full width, 2 *
  // radius.
  poly.texoffx = s.x + s.radius;
  poly.texoffy = s.y + s.radius;
  poly.light.shadowSize = static_cast<int32_t>(2 * s.radius);
  poly.top = s.height;
  poly.numvertices = 4;
  const float xs[4] = {-1, 1, 1, -1}, ys[4] = {1, 1, -1, -1};
  for (int i = 0; i < 4; i++) {
    RendVertex& v = poly.vertices[i];
    v.pos[0] = s.x + xs[i] * s.radius;
    v.pos[1] = s.y + ys[i] * s.radius;
    v.color[0] = v.color[1] = v.color[2] = s.grey;
    v.color[3] = 255;
  }
  RL_StorePoly(&poly);
}

void Rend_DrawShadows() {
  if (!useShadows || !bw_map.sectors || !sectorInfo) return;
  // The smaller count bounds both arrays, since one index is used for the two of them.
  int n = std::min(bw_map.numSectors, numSectorInfo);
  for (int i = 0; i < n; i++) {
    if (!(sectorInfo[i].flags & SIF_VISIBLE)) continue;
    Sector* sector = &bw_map.sectors[i];
    for (MobjBase* mo = sector->thingList; mo; mo = mo->snext) {
      if ((mo->frame & 0x8000) || (mo->ddflags & (DDMF_DONTDRAW | DDMF_ALWAYSLIT_FLAG))) continue;
      Rend_ObjectShadow(mo, sector);
    }
  }
}

void Rend_RegisterShadows() {
  static const Cvar variables[] = {
      {"rend-shadow", 0, CVT_INT, &useShadows, 0, 1, "1=Render shadows under objects."},
      {"rend-shadow-darkness", 0, CVT_FLOAT, &shadowFactor, 0, 1, "Darkness factor for object shadows."},
      {"rend-shadow-far", CVF_NO_MAX, CVT_INT, &shadowMaxDist, 0, 0, "Maximum distance where shadows are visible."},
      {"rend-shadow-radius-max", CVF_NO_MAX, CVT_INT, &shadowMaxRad, 0, 0, "Maximum radius of object shadows."},
      {nullptr, 0, 0, nullptr, 0, 0, nullptr}};
  Con_RegisterVariables(variables);
}
