// Model drawing.
#include "engine/render/model/rend_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/base/m_vector.h"
#include "engine/core/console/con_main.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/modules/bw_values.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/lists/rl_main.h"
#include "engine/render/view/r_view.h"
#include "engine/render/lighttex/gl_skins.h"
#include "engine/render/world/rend_view.h"
#include "engine/render/world/rend_world.h"
#include "kv/qgl.h"

// Draws one sub-model of a vissprite in a single call: it settles frame, skin, alpha and light,
// computes the vertices its detail level uses into a shared buffer, then sends them through up to
// two passes over the model's command list. The light table and the lit object's height range are
// file state, because the light search reports to a callback that has no other access to them;
// they must be set before the search starts. Blending and matrix changes are undone before the
// call ends. The settings below are console variables.
int modelInter = 1;
// Counts the world light too, so 4 leaves room for at most three dynamic lights; 0 turns
// per-vertex lighting off.
int modelLights = 4;
int modelShinyNear = 500;
int modelShinyFar = 750;
float modelLOD = 256;
int modelTriCount;

namespace {

constexpr int MAX_MODEL_LIGHTS = 10;
constexpr float FIX = 1 / 65536.0f;
constexpr float PI = static_cast<float>(M_PI);

// One light on the model being drawn. The vector points towards the light and is turned into the
// model's own axes; lum stays null for the world light and glows.
struct ModelLight {
  int used;
  fixed_t dist;
  LuminousObject* lum;
  float vector[3];
  float color[3];
};

// Indexed by the model's vertex number. The shiny and color fields are filled only when the
// current draw needs them, otherwise they hold old values.
struct WorkVertex {
  float pos[3];  // x, height, y
  float shiny[2];
  float color[3];
  float normal[3];
};

// Slot 0 is the world light, then come glowing planes, then dynamic lights.
ModelLight g_lights[MAX_MODEL_LIGHTS];
int g_numLights;
// The object being lit while the light search runs.
fixed_t g_litZ, g_litTop;
std::vector<WorkVertex> g_work;

// A 16-bit angle of (y, x) in radians, taken into -pi..pi.
float Angle16(float y, float x) {
  // A full turn is 65536, so 49152 becomes 1.5 pi and then -0.5 pi. The casts drop fractions,
  // which is why callers scale small vectors by 512 first.
  float a = M_VectorAngle16(static_cast<int>(y), static_cast<int>(x)) * (2 * PI / 65536);
  if (a > PI) a -= 2 * PI;
  return a;
}

// Keeps the nearest lights by replacing the farthest slot. With slots at 100, 300 and 200, a light
// at 150 takes the place of 300, and one at 350 is dropped. Glow slots keep distance 0 from the
// clearing, so a light cannot push them out.
int ModelLighter(LuminousObject* lum, fixed_t d) {
  const fixed_t dz = (g_litZ + g_litTop) / 2 - (lum->thing->z + static_cast<fixed_t>(lum->center * 65536));
  const fixed_t dist = P_QuickDistance(d, dz);
  if (dist > (lumRadiusMax << 16)) return 1;
  int farthest = -1;
  for (int i = 1; i < modelLights && i < MAX_MODEL_LIGHTS; i++)
    if (farthest < 0 || g_lights[i].dist > g_lights[farthest].dist) farthest = i;
  if (farthest >= 0 && dist < g_lights[farthest].dist) {
    g_lights[farthest].dist = dist;
    g_lights[farthest].lum = lum;
  }
  return 1;
}

bool IsWeapon(const VisSprite* spr) { return spr >= visPSprites && spr < visPSprites + 2; }

}  // namespace

// Takes the larger value rather than the sum, so repeated calls never darken or overflow a
// component: 255 at factor 0.5 lifts 0.2 to 0.5 but leaves 0.7 alone.
void Rend_RaiseColor(float* rgb, const uint8_t* color, float factor) {
  factor = std::clamp(factor, 0.0f, 1.0f);
  for (int i = 0; i < 3; i++) rgb[i] = std::max(rgb[i], color[i] * factor / 255);
}

void Rend_GlowColor(float* rgb, const uint8_t* color, float factor) {
  rgb[0] = rgb[1] = rgb[2] = 0;
  Rend_RaiseColor(rgb, color, factor);
}

ModelFrame* R_GetVisibleFrame(StateModel* mf, int sub, int mobjId) {
  const SubModel& sm = mf->sub[sub];
  ModelFile* file = R_ModelForIndex(sm.model);
  int frame = sm.frame;
  // Objects sharing a definition get different frames by id. A range of 0 counts as 1, which
  // avoids a division by zero.
  if (mf->flags & MFF_IDFRAME) frame += mobjId % (sm.frameRange ? sm.frameRange : 1);
  if (!file || frame < 0 || frame >= file->info.numFrames) {
    Con_FatalError("R_GetVisibleFrame: Frame index out of bounds.\n  (Model: %s)\n", file ? file->fileName : "");
    return nullptr;
  }
  return &file->frames[frame];
}

// Every early return comes before the matrix push and the blending changes, so those paths have
// nothing to restore.
void Rend_RenderSubmodel(VisSprite* spr, int n) {
  VisSpriteObject& vo = spr->data.mo;
  StateModel* d = vo.mf;
  if (!d || n < 0 || n >= MODEL_MAX_SUBS) return;
  const SubModel& sm = d->sub[n];
  ModelFile* mf = R_ModelForIndex(sm.model);
  // Model index 0 means this sub-model has no model.
  if (!sm.model || !mf) return;
  const SubModelDef* smd = d->def ? &d->def->sub[n] : nullptr;
  const bool weapon = IsWeapon(spr);

  // 1. Frame.
  ModelFrame* frame = R_GetVisibleFrame(d, n, vo.id);

  // 2. Shininess fades with distance.
  float shininess = smd ? smd->shiny : 0;
  // A shininess of exactly 1 never fades. Otherwise 0.5 at distance 625, between 500 and 750,
  // becomes 0.5 * (1 - 125/250) = 0.25.
  if (shininess > 0 && shininess < 1 && spr->distance > modelShinyNear) {
    if (spr->distance >= modelShinyFar)
      shininess = 0;
    else if (modelShinyFar > modelShinyNear)
      shininess *= 1 - (spr->distance - modelShinyNear) / static_cast<float>(modelShinyFar - modelShinyNear);
  }

  // 3. Skin.
  int skin = sm.skin;
  if ((sm.flags & MFF_SELSKIN) && smd) {
    // The top 8 bits of the selector choose the skin: they are masked, then shifted right for a
    // positive shift or left for a negative one. Selector 0x05000000 with mask 0x0C and shift 2
    // gives 4 >> 2 = 1.
    int i = (static_cast<uint32_t>(vo.selector) >> 24) & smd->selSkinBits[0];
    const int shift = static_cast<int8_t>(smd->selSkinBits[1]);
    i = shift > 0 ? i >> shift : i << -shift;
    skin = smd->selSkins[std::clamp(i, 0, 7)];
  }
  // Cycles by object id or by time. With skinTics 4, a range of 3 and tic 10, the step is 2, so
  // the skin moves on by 2. skinTics must not be 0 here.
  if (sm.skinRange > 1) {
    const unsigned step = (sm.flags & MFF_IDSKIN) ? static_cast<unsigned>(vo.id)
                                                  : static_cast<unsigned>(bw_values.gameTic) / static_cast<unsigned>(d->skinTics);
    skin += static_cast<int>(step % sm.skinRange);
  }

  // 4. The fraction between this definition and the next.
  float inter = vo.inter;
  // Stretches the part of the state between two marks to 0..1: with marks 0 and 0.5, 0.2 becomes
  // 0.4. The last definition in a chain runs to 1.
  if (d->interRange[0] == 0 && d->interRange[1] == 1) {
    const float nextMark = d->interNext ? d->interNext->interMark : 1;
    inter = nextMark != d->interMark ? (inter - d->interMark) / (nextMark - d->interMark) : 0;
  }

  // 5. Nothing at a zero scale.
  if (d->scale[0] == 0 && d->scale[1] == 0 && d->scale[2] == 0) return;

  // 6. The next frame.
  ModelFrame* nextFrame = nullptr;
  // Vertices are paired by number, so frames blend only within the same model. A null nextFrame
  // shows the current frame alone.
  if (modelInter && vo.nextmf && !(sm.flags & MFF_DONTLERP) && vo.nextmf->sub[n].model == sm.model)
    nextFrame = R_GetVisibleFrame(vo.nextmf, n, vo.id);

  // 7. Translated skin.
  if (sm.flags & MFF_SKINTRANS) skin = (vo.flags >> 26) & 7;

  // 8. Alpha and blending.
  enum { BLEND_NORMAL, BLEND_ADD, BLEND_SUBTRACT } blend = BLEND_NORMAL;
  float alpha = 1 - sm.alpha / 255.0f;
  // The first match wins, so additive blending beats the shadow flags. Branches that set alpha
  // discard the sub-model's own value; the others keep it.
  if (rendSpriteBlend && ((vo.flags & 0x8) || (sm.flags & MFF_BRIGHTSHADOW))) {
    blend = BLEND_ADD;
    alpha = 0.8f;
  } else if (sm.flags & MFF_BRIGHTSHADOW2) {
    blend = BLEND_ADD;
  } else if (sm.flags & MFF_DARKSHADOW) {
    blend = BLEND_SUBTRACT;
  } else if ((vo.flags & 0x2) || (sm.flags & MFF_SHADOW2)) {
    alpha = 0.2f;
  } else if ((vo.flags & 0x4) || (sm.flags & MFF_SHADOW1)) {
    alpha = 0.62f;
  }
  // A negative vissprite alpha means it has none of its own.
  if (vo.alpha >= 0) alpha *= vo.alpha;
  if (alpha <= 0) return;

  // 9. The skin.
  if (shininess < 1) GL_BindTexture(GL_PrepareSkin(mf, skin));

  // 10. The lighting centre (map x, map y, height).
  const float centre[3] = {static_cast<float>(vo.gx >> 16) + vo.visOff[0] + d->offset[0],
                           static_cast<float>(vo.gy >> 16) + vo.visOff[1] + d->offset[2],
                           static_cast<float>((static_cast<int64_t>(vo.gz) + vo.gzt) >> 17) + vo.visOff[2] + d->offset[1]};

  // 11. Colour.
  bool vertexLight = false;
  float ambient[3] = {0, 0, 0};
  if (vo.lightLevel < 0 || (sm.flags & MFF_FULLBRIGHT)) {
    qgl.QG_Color4f(1, 1, 1, alpha);
  } else {
    // A one-vertex polygon is enough to get a single shaded colour for the whole model from the
    // shared shading code.
    SurfacePoly shade{};
    shade.numvertices = 1;
    shade.vertices[0].dist = spr->distance;
    RL_ShadeVertices(&shade, static_cast<int16_t>(Rend_ClampLight(vo.lightLevel)), vo.rgb);
    const uint8_t* shaded = shade.vertices[0].color;
    // Dividing by 150 saturates early: 75 gives 0.5, and 150 or more gives full brightness.
    for (int i = 0; i < 3; i++) ambient[i] = std::min(1.0f, shaded[i] / 150.0f);
    if (modelLights == 0) {
      qgl.QG_Color4ub(shaded[0], shaded[1], shaded[2], static_cast<uint8_t>(alpha * 255));
    } else {
      vertexLight = true;
      // Clears lights left by the previous model; the zeroed used, lum and dist fields are relied
      // on below.
      memset(g_lights, 0, sizeof(g_lights));
      ModelLight& world = g_lights[0];
      world.used = 1;
      world.vector[0] = 0.267261f, world.vector[1] = 0.534522f, world.vector[2] = 0.801783f;
      // The world light gets the full colour and the ambient floor half of it, so a shade of 0.8
      // leaves sides turned away at 0.4.
      for (int i = 0; i < 3; i++) world.color[i] = ambient[i], ambient[i] /= 2;
      // Turning the light backwards by the object's angles lets the stored normals be used without
      // rotating each one.
      M_RotateVecYawPitch(world.vector, -vo.yaw, -vo.pitch);
      g_numLights = 1;
      if (vo.hasGlow) {
        auto glow = [&](const uint8_t* c, float dirZ, float f) {
          if (!c[0] && !c[1] && !c[2]) return;
          if (g_numLights >= MAX_MODEL_LIGHTS) return;
          ModelLight& l = g_lights[g_numLights++];
          l.used = 1;
          l.vector[2] = dirZ;
          M_RotateVecYawPitch(l.vector, -vo.yaw, -vo.pitch);
          Rend_GlowColor(l.color, c, f);
          Rend_RaiseColor(ambient, c, f / 3);
        };
        const float g = lumGlowHeight ? static_cast<float>(lumGlowHeight) : 1;
        // Strength falls with the gap to the plane: a top 32 units below the ceiling with a glow
        // height of 128 gives 0.75. Values outside 0..1 are clamped in Rend_RaiseColor.
        glow(vo.ceilGlow, 1, 1 - (vo.secCeil - vo.gzt * FIX) / g);
        glow(vo.floorGlow, -1, 1 - (vo.gz * FIX - vo.secFloor) / g);
      }
      if (g_numLights < modelLights && lumReady) {
        // The largest distance makes free slots count as the farthest, so they fill before a found
        // light is replaced.
        for (int i = g_numLights; i < MAX_MODEL_LIGHTS; i++) g_lights[i].dist = 0x7FFFFFFF;
        g_litZ = vo.gz;
        g_litTop = vo.gzt;
        Lum_ForEachNear(vo.gx, vo.gy, lumRadiusMax << 16, ModelLighter);
        for (int i = g_numLights; i < MAX_MODEL_LIGHTS; i++) {
          ModelLight& l = g_lights[i];
          if (!l.lum) continue;
          const float dist = l.dist * FIX;
          // Full strength up to the light's radius, then fading to nothing at twice that: for
          // radius 100, a distance of 150 gives 0.5.
          float f = 2 * (1 - dist / (2.0f * l.lum->radius));
          if (f < 0 || f == 0) continue;
          if (f > 1) f = 1;
          l.used = 1;
          const float lightPos[3] = {static_cast<float>(l.lum->thing->x >> 16), static_cast<float>(l.lum->thing->y >> 16),
                                     static_cast<float>(l.lum->thing->z >> 16) + l.lum->center};
          for (int k = 0; k < 3; k++) {
            // A zero distance gives a zero vector, whose dot product adds no light, instead of a
            // division by zero.
            l.vector[k] = dist != 0 ? (lightPos[k] - centre[k]) / dist : 0;
            l.color[k] = l.lum->rgb[k] * f / 255;
          }
          M_RotateVecYawPitch(l.vector, -vo.yaw, -vo.pitch);
        }
      }
    }
  }

  // 12. The model's place, turn and size.
  qgl.QG_MatrixMode(QGL_MODELVIEW);
  qgl.QG_PushMatrix();
  // Height is the second axis here, so map y goes third. The calls take effect on a vertex in
  // reverse order: sub-model offset, scale, pitch, yaw, then place, so the sub-model offset is
  // scaled too.
  qgl.QG_Translatef(vo.gx * FIX + vo.visOff[0] + d->offset[0], vo.gz * FIX - vo.floorClip * FIX + vo.visOff[2] + d->offset[1],
                    vo.gy * FIX + vo.visOff[1] + d->offset[2]);
  qgl.QG_Rotatef(vo.yaw, 0, 1, 0);
  qgl.QG_Rotatef(vo.pitch, 0, 0, 1);
  qgl.QG_Scalef(d->scale[0], d->scale[1], d->scale[2]);
  qgl.QG_Translatef(sm.offset[0], sm.offset[1], sm.offset[2]);
  if (blend == BLEND_ADD) qgl.QG_Func(QGL_BLENDING, QGL_SRC_ALPHA, QGL_ONE);
  if (blend == BLEND_SUBTRACT) qgl.QG_Func(QGL_BLENDING, QGL_DST_COLOR, QGL_ONE_MINUS_SRC_ALPHA);

  // 13. Shiny set-up.
  float shinyA = 0, shinyB = 0, offV = 0, offH = 0;
  if (shininess > 0) {
    // Degrees become whole turns, which are then wrapped so the texture offsets stay small.
    shinyA = (weapon ? vo.v2[0] : vo.yaw) / 360;
    shinyB = (weapon ? vo.v2[1] : vo.pitch) / 360;
    while (shinyA < 0) shinyA += 1;
    while (shinyA > 1) shinyA -= 1;
    while (shinyB < 0) shinyB += 1;
    while (shinyB > 1) shinyB -= 1;
    const float dx = centre[0] - rendView.viewX, dy = centre[1] - rendView.viewY, dz = centre[2] - rendView.viewZ;
    // The viewing direction shifts the shiny texture, so the shine slides as the viewer moves; 0.5
    // means level with the model's centre.
    offV = Angle16(dz * 512, M_RoughDistance(dx, dy) * 512) / PI + 0.5f;
    offH = Angle16(dy * 512, dx * 512) / (2 * PI);
  }

  // 14. Level of detail.
  int level = 0;
  const int lods = std::clamp(mf->info.numLODs, 1, MODEL_MAX_LODS);
  if (lods > 1 && modelLOD != 0) {
    // At width 640, field of view 90 and modelLOD 256, q is 256, so distance 600 picks level 2 if
    // the model has it. A wider screen keeps detail for longer.
    const float q = screenWidth * modelLOD / 640 / (cameraFov / 90);
    const float factor = q != 0 ? 1 / q : 0;
    level = std::clamp(static_cast<int>(factor * spr->distance), 0, lods - 1);
  }

  // 15. The vertices, once each.
  const int numVertices = mf->info.numVertices;
  g_work.resize(static_cast<size_t>(numVertices));
  const uint8_t bit = static_cast<uint8_t>(1 << level);
  for (int v = 0; v < numVertices; v++) {
    // Skipped entries keep old data, so the usage bits must cover each vertex that this level's
    // commands name.
    if (mf->vertexUsage && !(mf->vertexUsage[v] & bit)) continue;
    WorkVertex& w = g_work[static_cast<size_t>(v)];
    const ModelVertex& cur = frame->vertices[v];
    float normal[3] = {cur.norm[0], cur.norm[1], cur.norm[2]};
    float xyz[3] = {cur.xyz[0], cur.xyz[1], cur.xyz[2]};
    if (nextFrame) {
      const ModelVertex& nx = nextFrame->vertices[v];
      if (memcmp(nx.norm, cur.norm, sizeof(cur.norm)) != 0) {
        for (int k = 0; k < 3; k++) normal[k] = inter * nx.norm[k] + (1 - inter) * cur.norm[k];
        // Blending shortens normals, so they are scaled back using an approximate length.
        const float len = M_RoughDistance(M_RoughDistance(normal[0], normal[1]), normal[2]);
        if (len != 0)
          for (float& c : normal) c /= len;
      }
      for (int k = 0; k < 3; k++) xyz[k] = inter * nx.xyz[k] + (1 - inter) * cur.xyz[k];
    }
    memcpy(w.normal, normal, sizeof(normal));
    if (shininess > 0) {
      // Wraps u into the one-turn window ending at offH, so the seam follows the viewer: with offH
      // 0.25, 0.75 becomes -0.25.
      float u = Angle16(normal[1] * 512, normal[0] * 512) / (2 * PI) - shinyA;
      while (u > offH) u -= 1;
      while (u <= offH - 1) u += 1;
      w.shiny[0] = 2 * u - offH;
      // The approximate length can leave a component slightly beyond 1, where asin would return
      // NaN.
      const float wv = std::asin(std::clamp(-normal[2], -1.0f, 1.0f)) / PI + 0.5f - shinyB;
      w.shiny[1] = 2 * wv - offV;
    }
    if (vertexLight) {
      float rgb[3] = {0, 0, 0};
      for (int i = 0; i < MAX_MODEL_LIGHTS; i++) {
        const ModelLight& l = g_lights[i];
        if (!l.used) continue;
        const float dot = M_DotVec3(l.vector, normal);
        if (dot <= 0) continue;
        // The 1.25 gain reaches full strength at a dot product of 0.8, before the surface faces
        // the light squarely.
        const float f = std::min(1.0f, 1.25f * dot);
        for (int k = 0; k < 3; k++) rgb[k] += l.color[k] * f;
      }
      // Ambient is a floor, not an addition, so lit sides are not brightened twice.
      for (int k = 0; k < 3; k++) w.color[k] = std::max(rgb[k], ambient[k]);
    }
    w.pos[0] = xyz[0];
    w.pos[1] = xyz[2];
    w.pos[2] = xyz[1];
  }

  // 16, 17. The passes over the level's command list.
  const int32_t* commands = mf->lods[level].glCommands;
  // Each command is a count, positive for a strip and negative for a fan, followed by that many
  // triples of s, t and vertex number. A zero count ends the list.
  auto walk = [&](bool shinyPass) {
    if (!commands) return;
    for (const int32_t* c = commands; *c;) {
      const int count = *c++;
      qgl.QG_Begin(count > 0 ? QGL_TRIANGLE_STRIP : QGL_TRIANGLE_FAN);
      const int entries = count > 0 ? count : -count;
      // Both passes count, so a partly shiny model adds its triangles twice.
      modelTriCount += entries - 2;
      for (int e = 0; e < entries; e++, c += 3) {
        float st[2];
        // s and t are float bits stored in integers; copying them avoids both a numeric conversion
        // and an aliasing violation.
        memcpy(st, c, sizeof(st));
        const WorkVertex& w = g_work[static_cast<size_t>(c[2])];
        if (!shinyPass) {
          qgl.QG_TexCoord2fv(st);
          if (vertexLight) {
            const float rgba[4] = {w.color[0], w.color[1], w.color[2], alpha};
            qgl.QG_Color4fv(rgba);
          }
        } else {
          qgl.QG_TexCoord2fv(w.shiny);
        }
        qgl.QG_Vertex3fv(w.pos);
      }
      qgl.QG_End();
    }
  };
  // At full shininess the shiny pass replaces the skin pass instead of covering it.
  if (shininess < 1) walk(false);
  if (shininess > 0) {
    GL_BindTexture(GL_PrepareShinySkin(d, n));
    // Lets texels with zero alpha through as well; the usual test is put back after the pass.
    qgl.QG_Func(QGL_ALPHA_TEST, QGL_GEQUAL, 0);
    qgl.QG_Func(QGL_BLENDING, QGL_SRC_ALPHA, (sm.flags & MFF_SHINY_SPECULAR) ? QGL_ONE : QGL_ONE_MINUS_SRC_ALPHA);
    float rgba[4] = {1, 1, 1, shininess};
    if (smd)
      for (int k = 0; k < 3; k++) rgba[k] = smd->shinyColor[k] * ((sm.flags & MFF_SHINY_LIT) ? ambient[k] : 1);
    qgl.QG_Color4fv(rgba);
    walk(true);
    // 18.
    qgl.QG_Func(QGL_ALPHA_TEST, QGL_GREATER, 0);
    // Other blend modes are left to the reset after the matrix pop.
    if (blend == BLEND_NORMAL) qgl.QG_Func(QGL_BLENDING, QGL_SRC_ALPHA, QGL_ONE_MINUS_SRC_ALPHA);
  }
  qgl.QG_PopMatrix();
  if (blend != BLEND_NORMAL) qgl.QG_Func(QGL_BLENDING, QGL_SRC_ALPHA, QGL_ONE_MINUS_SRC_ALPHA);
}

void Rend_RegisterModelDrawing() {
  // Old and new names share one variable, so either changes the same setting. The upper limit of
  // 10 lights matches the light table's size, and the null name ends the list.
  static const Cvar vars[] = {
      {"ModelInter", CVF_OLD_NAME, CVT_INT, &modelInter, 0, 1, nullptr},
      {"rend-model-inter", 0, CVT_INT, &modelInter, 0, 1, "1=Interpolate frames."},
      {"ModelLight", CVF_OLD_NAME, CVT_INT, &modelLights, 0, 10, nullptr},
      {"rend-model-lights", 0, CVT_INT, &modelLights, 0, 10, "Maximum number of light sources on models."},
      {"rend-model-shiny-near", CVF_NO_MAX, CVT_INT, &modelShinyNear, 0, 0, "Shiny effect starts to fade at this distance."},
      {"rend-model-shiny-far", CVF_NO_MAX, CVT_INT, &modelShinyFar, 0, 0, "Shiny effect is not drawn from this distance."},
      {"rend-model-lod", CVF_NO_MAX, CVT_FLOAT, &modelLOD, 0, 0, "Level of detail factor (0=disabled)."},
      {nullptr, 0, 0, nullptr, 0, 0, nullptr}};
  Con_RegisterVariables(vars);
}
