// The masked pass: masked and translucent walls, map-object sprites as lit
// billboards and models, far to near, with the halos of their lights; and
// the viewing player's weapon as 2D sprites or as models.
#include "engine/render/masked/rend_masked.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/modules/bw_qgl.h"
#include "engine/core/modules/bw_values.h"
#include "engine/render/draw2d/gl_draw.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/textures/gl_texprep.h"
#include "engine/render/halos/rend_halo.h"
#include "engine/render/lists/rl_main.h"
#include "engine/render/model/rend_model.h"
#include "engine/render/data/r_data.h"
#include "engine/render/sprites/r_sprite.h"
#include "engine/render/view/r_view.h"
#include "engine/render/sprites/r_lightlink.h"
#include "engine/render/sprites/r_modeldef.h"
#include "engine/render/sprites/r_project.h"
#include "engine/render/sprites/r_vissprite.h"
#include "engine/render/world/rend_view.h"
#include "engine/render/world/rend_world.h"
#include "kv/defs.h"
#include "kv/qgl.h"
#include "kv/sprite_info.h"
#include "kv/world.h"

namespace {

// Turns 16.16 fixed-point map coordinates into floats: 0x18000 becomes 1.5.
constexpr float kFix = 1.0f / 65536;

// The sprite being lit while the light search runs.
SpriteLighting* current;

bool White(const uint8_t* c) { return c[0] == 255 && c[1] == 255 && c[2] == 255; }

// Hands a light found by Lum_ForEachNear to Rend_SpriteLighter. The sprite comes through `current`
// because the callback has no parameter for it. An object that yields no light source returns 1,
// so the search goes on.
int SpriteLighterCallback(LuminousObject* lum, fixed_t distance) {
  SpriteLightSource source;
  if (!current || !R_LightSourceOf(lum, &source)) return 1;
  return Rend_SpriteLighter(current, source, distance * kFix);
}

// Lifts a channel to the scaled glow without adding to it or lowering it: glow 200 at f 0.5 gives
// 100, so a channel at 80 becomes 100 and one at 120 stays. Callers may pass an f outside 0..1, as
// it is clamped here.
void RaiseTo(uint8_t* c, const uint8_t* glow, float f) {
  if (f < 0) f = 0;
  if (f > 1) f = 1;
  for (int i = 0; i < 3; i++) {
    int g = static_cast<int>(glow[i] * f);
    if (c[i] < g) c[i] = static_cast<uint8_t>(g);
  }
}

// The translation table of a translated object, NULL for none.
const uint8_t* TranslationTable(const VisSpriteObject& o) {
  // Bits 26 to 28 hold the translation number; 0 means none.
  int translation = (o.flags >> 26) & 7;
  if (!translation || !translationtables || o.pclass < 0 || o.pclass > 2) return nullptr;
  // Seven tables of 256 bytes for each class: class 1 with translation 3 starts at 256 * (7 + 2) =
  // 2304.
  return translationtables + 256 * (o.pclass * 7 + translation - 1);
}

// A full circle is 65536 units and the result is signed: 49152 is 270 degrees and comes back as
// -90.
float Degrees16(int a) {
  float d = a * 360.0f / 65536;
  return d > 180 ? d - 360 : d;
}

}  // namespace

void Rend_StartSpriteLighting(const VisSpriteObject& o, const uint8_t start[3], SpriteLighting* lit) {
  lit->midZ = (o.gz + o.gzt) * 0.5f * kFix;
  lit->pos[0] = o.gx * kFix;
  lit->pos[1] = o.gy * kFix;
  lit->view[0] = lit->view[1] = 0;
  float dx = lit->pos[0] - rendView.viewX, dy = lit->pos[1] - rendView.viewY;
  float len = std::sqrt(dx * dx + dy * dy);
  // A sprite exactly at the viewer keeps a zero direction. Dot and cross are then 0 in
  // Rend_SpriteLighter, and no light reaches its edges.
  if (len != 0) {
    lit->view[0] = dx / len;
    lit->view[1] = dy / len;
  }
  for (auto& c : lit->rgb) memcpy(c, start, 3);
}

int Rend_SpriteLighter(SpriteLighting* lit, const SpriteLightSource& light, float d) {
  // d is a divisor below, so a light on the very spot of the sprite is passed over and the search
  // continues.
  if (d == 0) return 1;
  if (White(lit->rgb[0]) && White(lit->rgb[1])) return 0;
  float z = (lit->midZ - light.pos[2]) / static_cast<float>(R_LightRadiusMax());
  if (std::fabs(z) > 1) return 1;
  // Full strength up to half the maximum radius above or below the light, then a linear fall to 0
  // at the whole radius.
  float zf = std::min(1.0f, 2 * (1 - std::fabs(z)));
  float ux = (lit->pos[0] - light.pos[0]) / d, uy = (lit->pos[1] - light.pos[1]) / d;
  // Falls linearly to 0 at twice the light's radius: radius 200 and d 50 give 1 - 50 / 400 =
  // 0.875.
  float df = light.radius > 0 ? std::min(1.0f, 1 - d / (2 * light.radius)) : 0;
  float f = zf * df;
  float dot = lit->view[0] * ux + lit->view[1] * uy;
  // The sign gives the side: above 0 the light lies to the right of the line of sight, nearer to
  // rgb[1].
  float cross = lit->view[0] * uy - lit->view[1] * ux;
  float factor[2];
  // A light on the viewer's side gives the edge nearer to it full strength and the other edge dot.
  // One behind the sprite reaches just the edge on its own side, by how far it stands off the line
  // of sight.
  if (dot > 0) {
    factor[0] = cross > 0 ? dot : 1;
    factor[1] = cross > 0 ? 1 : dot;
  } else {
    factor[0] = cross > 0 ? 0 : -cross;
    factor[1] = cross > 0 ? cross : 0;
  }
  for (int e = 0; e < 2; e++) {
    float k = factor[e] * f;
    // Beyond twice the radius k is negative, and adding it would darken the edge.
    if (k <= 0) continue;
    for (int i = 0; i < 3; i++)
      lit->rgb[e][i] = static_cast<uint8_t>(std::min(255, static_cast<int>(light.rgb[i] * k + lit->rgb[e][i])));
  }
  return 1;
}

void Rend_SpriteEdgeColors(const VisSprite* spr, uint8_t edge1[3], uint8_t edge2[3]) {
  const VisSpriteObject& o = spr->data.mo;
  // A negative level means full bright: shade, nearby lights and glow are all skipped.
  if (o.lightLevel < 0) {
    memset(edge1, 255, 3);
    memset(edge2, 255, 3);
    return;
  }
  // A polygon of one vertex lets RL_ShadeVertices, which works on surface polygons, shade the
  // sprite's position.
  static SurfacePoly shade;
  SurfacePoly* poly = &shade;
  poly->numvertices = 1;
  poly->vertices[0].pos[0] = static_cast<float>(o.gx >> 16);
  poly->vertices[0].pos[1] = static_cast<float>(o.gy >> 16);
  poly->vertices[0].dist = RL_ViewDepth(poly->vertices[0].pos[0], poly->vertices[0].pos[1]);
  // The ambient level is a lower bound for the object's own level.
  RL_ShadeVertices(poly, static_cast<int16_t>(std::max<int>(o.lightLevel, rendLightAmbient)), o.rgb);
  SpriteLighting lit;
  Rend_StartSpriteLighting(o, poly->vertices[0].color, &lit);
  if (rendSpriteLit) {
    // SpriteLighterCallback reads this, so it must be set for the whole search; lit is a local, so
    // the pointer is cleared before it goes out of scope.
    current = &lit;
    Lum_ForEachNear(o.gx, o.gy, R_LightRadiusMax() << 16, SpriteLighterCallback);
    current = nullptr;
    int height = R_GlowHeight();
    if (o.hasGlow && height > 0) {
      // Full glow at the plane, none at the glow height: a bottom 25 units above the floor with
      // height 100 gives 0.75. Both edges get the same glow.
      float f = 1 - (o.gz * kFix - o.secFloor) / height;
      for (auto& c : lit.rgb) RaiseTo(c, o.floorGlow, f);
      f = 1 - (o.secCeil - o.gzt * kFix) / height;
      for (auto& c : lit.rgb) RaiseTo(c, o.ceilGlow, f);
    }
  }
  memcpy(edge1, lit.rgb[0], 3);
  memcpy(edge2, lit.rgb[1], 3);
}

uint8_t Rend_SpriteAlpha(const VisSpriteObject& o, int* additive) {
  int a;
  *additive = 0;
  // Tested first, so with blending on it wins over the other two flags. With blending off the
  // object falls through to them and may end up opaque.
  if (rendSpriteBlend && (o.flags & DDMF_BRIGHTSHADOW_FLAG)) {
    a = 204;
    *additive = 1;
  } else if (o.flags & DDMF_SHADOW_FLAG) {
    a = 51;
  } else if (o.flags & DDMF_ALTSHADOW_FLAG) {
    a = 160;
  } else {
    a = 255;
  }
  // A negative alpha means none is set; otherwise it scales the flag's value, so 160 at 0.5 gives
  // 80.
  if (o.alpha >= 0) a = static_cast<int>(a * std::min(1.0f, o.alpha));
  return static_cast<uint8_t>(a);
}

void Rend_SpriteHeights(const VisSpriteObject& o, float height, float* top, float* bottom) {
  float t = o.gzt * kFix;
  // Only an opening taller than the sprite can hold it, so in a lower one neither end is moved.
  // This also means that lowering the top to the ceiling can't push the bottom through the floor.
  if (o.secCeil - o.secFloor > height) {
    if ((o.flags & DDMF_FITTOP_FLAG) && t > o.secCeil) t = o.secCeil;
    if (!(o.flags & DDMF_NOFITBOTTOM_FLAG) && t - height < o.secFloor) t = o.secFloor + height;
  }
  // Comes after the fitting, which would otherwise lift the sunk sprite back onto the floor.
  t -= o.floorClip * kFix;
  *top = t;
  *bottom = t - height;
}

void Rend_RenderSprite(VisSprite* spr) {
  VisSpriteObject& o = spr->data.mo;
  if (o.patch < 0 || o.patch >= numspritelumps) return;
  const uint8_t* table = TranslationTable(o);
  if (table)
    GL_BindTranslatedSprite(o.patch, table);
  else
    GL_BindSprite(o.patch);
  const SpriteLump& sl = spritelumps[o.patch];
  float height = sl.height;

  int additive;
  uint8_t alpha = Rend_SpriteAlpha(o, &additive);
  uint8_t edge[2][3];
  Rend_SpriteEdgeColors(spr, edge[0], edge[1]);
  // Otherwise the colour set next holds for all four corners.
  bool twoColours = rendSpriteLit && o.lightLevel >= 0;
  qgl.QG_Color4ub(edge[0][0], edge[0][1], edge[0][2], alpha);

  float top, bottom;
  Rend_SpriteHeights(o, height, &top, &bottom);

  bool offset = o.visOff[0] != 0 || o.visOff[1] != 0 || o.visOff[2] != 0;
  if (offset) {
    qgl.QG_MatrixMode(QGL_MODELVIEW);
    qgl.QG_PushMatrix();
    // The renderer's second axis is height, so map x, y, z go in as x, z, y here and in the
    // vertices.
    qgl.QG_Translatef(o.visOff[0], o.visOff[2], o.visOff[1]);
  }
  bool tilted = o.viewAligned || rendSpriteAlign >= 2;
  if (tilted) {
    float cx = (o.v1[0] + o.v2[0]) / 2, cy = (o.v1[1] + o.v2[1]) / 2, cz = (top + bottom) / 2;
    qgl.QG_MatrixMode(QGL_MODELVIEW);
    qgl.QG_PushMatrix();
    // The tilt turns about the middle of the quad: the last translation moves that point to the
    // origin, the rotation acts there, and this one moves it back.
    qgl.QG_Translatef(cx, cz, cy);
    if (o.viewAligned) {
      // The axis is horizontal and at right angles to the view direction.
      qgl.QG_Rotatef(rendView.pitch, -rendView.viewSin, 0, rendView.viewCos);
    } else if (rendSpriteAlign == 2) {
      float dx = cx - rendView.viewX, dy = cy - rendView.viewY;
      int horizontal = static_cast<int>(std::sqrt(dx * dx + dy * dy));
      float a = Degrees16(M_VectorAngle16(static_cast<int>(cz - rendView.viewZ), horizontal));
      // Only the part of the angle beyond the limit is turned: with a limit of 45, 60 gives 15 and
      // -60 gives -15. Within the limit the sprite stays upright.
      if (std::fabs(a) > rendSpriteAlignAngle)
        qgl.QG_Rotatef(a > 0 ? a - rendSpriteAlignAngle : a + rendSpriteAlignAngle, o.v1[0] - o.v2[0], 0,
                       o.v1[1] - o.v2[1]);
    } else {
      qgl.QG_Rotatef(rendView.pitch / 2, o.v1[0] - o.v2[0], 0, o.v1[1] - o.v2[1]);
    }
    qgl.QG_Translatef(-cx, -cz, -cy);
  }
  if (additive) qgl.QG_Func(QGL_BLENDING, QGL_SRC_ALPHA, QGL_ONE);

  float s = sl.texS, t = sl.texT;
  // Swapping the ends mirrors the picture within its used part of the texture.
  float s0 = o.flip ? s : 0, s1 = o.flip ? 0 : s;
  qgl.QG_Begin(QGL_QUADS);
  qgl.QG_TexCoord2f(s0, t);
  qgl.QG_Vertex3f(o.v1[0], bottom, o.v1[1]);
  qgl.QG_TexCoord2f(s0, 0);
  qgl.QG_Vertex3f(o.v1[0], top, o.v1[1]);
  // Set between the v1 and v2 corners, so the light runs across the sprite from one edge colour to
  // the other.
  if (twoColours) qgl.QG_Color4ub(edge[1][0], edge[1][1], edge[1][2], alpha);
  qgl.QG_TexCoord2f(s1, 0);
  qgl.QG_Vertex3f(o.v2[0], top, o.v2[1]);
  qgl.QG_TexCoord2f(s1, t);
  qgl.QG_Vertex3f(o.v2[0], bottom, o.v2[1]);
  qgl.QG_End();

  if (tilted) qgl.QG_PopMatrix();
  if (offset) qgl.QG_PopMatrix();
  // Later sprites and walls count on normal blending; left additive, they would be added to the
  // picture too.
  if (additive) qgl.QG_Func(QGL_BLENDING, QGL_SRC_ALPHA, QGL_ONE_MINUS_SRC_ALPHA);
}

namespace {
// texc[0] belongs to the top at v1 and texc[1] to the bottom at v2; the other two corners mix
// them. Each end has its own colour.
void WallQuad(const VisSpriteWall& w) {
  qgl.QG_Begin(QGL_QUADS);
  qgl.QG_Color4ubv(w.rgba1);
  qgl.QG_TexCoord2f(w.texc[0][0], w.texc[1][1]);
  qgl.QG_Vertex3f(w.v1[0], w.bottom, w.v1[1]);
  qgl.QG_TexCoord2f(w.texc[0][0], w.texc[0][1]);
  qgl.QG_Vertex3f(w.v1[0], w.top, w.v1[1]);
  qgl.QG_Color4ubv(w.rgba2);
  qgl.QG_TexCoord2f(w.texc[1][0], w.texc[0][1]);
  qgl.QG_Vertex3f(w.v2[0], w.top, w.v2[1]);
  qgl.QG_TexCoord2f(w.texc[1][0], w.texc[1][1]);
  qgl.QG_Vertex3f(w.v2[0], w.bottom, w.v2[1]);
  qgl.QG_End();
}
}  // namespace

void Rend_RenderMaskedWall(VisSprite* spr) {
  const VisSpriteWall& w = spr->data.wall;
  GL_BindTexture(w.texture);
  if (w.masked) {
    float s0 = w.texc[0][0], s1 = w.texc[1][0];
    // Clamping keeps filtering from bringing in texels of the opposite side at the ends. The mode
    // stays with the bound texture, so it is set either way, and after the bind.
    bool inside = s0 >= 0 && s0 <= 1 && s1 >= 0 && s1 <= 1;
    qgl.QG_TexParameter(QGL_WRAP_S, inside ? QGL_CLAMP : QGL_REPEAT);
  }
  WallQuad(w);
}

void Rend_RenderTranslucentWall(VisSprite* spr) {
  GL_BindTexture(spr->data.wall.texture);
  WallQuad(spr->data.wall);
}

void Rend_RenderModel(VisSprite* spr) {
  const StateModel* mf = spr->data.mo.mf;
  if (!mf) return;
  // Such a model is still tested against the depth buffer but does not hide what is drawn after
  // it. Writing is turned on again after each submodel.
  bool noDepth = R_ModelDefFlags(mf) & MFF_DISABLE_Z_WRITE;
  for (int n = 0; n < 4; n++) {
    if (!R_ModelDefHasSubmodel(mf, n)) continue;
    if (noDepth) qgl.QG_Disable(QGL_DEPTH_WRITE);
    Rend_RenderSubmodel(spr, n);
    if (noDepth) qgl.QG_Enable(QGL_DEPTH_WRITE);
  }
}

void Rend_DrawMasked() {
  R_SortVisSprites();
  if (!R_VisSpriteCount()) return;
  bool haloDrawn = false;
  // The head is a sentinel of a ring, not a sprite; reaching it again ends the walk.
  VisSprite* head = &visSprSortedHead;
  for (VisSprite* spr = head->next; spr != head; spr = spr->next) {
    switch (spr->type) {
      case VSPR_MASKED_WALL:
        Rend_RenderMaskedWall(spr);
        break;
      case VSPR_TRANSLUCENT_WALL:
        Rend_RenderTranslucentWall(spr);
        break;
      case VSPR_MAP_OBJECT:
        if (spr->data.mo.mf) {
          Rend_RenderModel(spr);
        } else {
          if (rendSpriteNoZ) qgl.QG_Disable(QGL_DEPTH_WRITE);
          Rend_RenderSprite(spr);
          if (rendSpriteNoZ) qgl.QG_Enable(QGL_DEPTH_WRITE);
        }
        if (lumAllow && spr->data.mo.light) {
          Rend_DrawHalo(spr, 1);
          haloDrawn = true;
        }
        break;
      default:
        break;
    }
  }
  // The second halo pass needs a light seen in the first and a halo setting above 1.
  if (!haloDrawn || rendHalo <= 1) return;
  Rend_HaloState(1);
  // Runs after the whole list is drawn, so these halos lie over the nearer sprites as well.
  for (VisSprite* spr = head->next; spr != head; spr = spr->next)
    if (spr->type == VSPR_MAP_OBJECT && spr->data.mo.light) Rend_DrawHalo(spr, 0);
  Rend_HaloState(0);
}

void Rend_WeaponColor(const EnginePlayerSprite& psp, int bright, const uint8_t* sectorRgb, float out[4]) {
  auto clamp01 = [](float v) { return v < 0 ? 0.0f : v > 1 ? 1.0f : v; };
  float light = bright ? 1 : psp.light;
  // A bright frame ignores both the sector's colour and the light. Otherwise sector 204 at light
  // 0.5 gives 0.8 * 0.5 = 0.4.
  for (int i = 0; i < 3; i++) out[i] = clamp01(bright ? 1 : sectorRgb[i] / 255.0f * light);
  out[3] = clamp01(psp.alpha);
}

void Rend_DrawPlayerSprites() {
  EnginePlayer* player = viewPlayer;
  if (!player || (player->flags & EPF_CAMERA)) return;
  static const uint8_t white[3] = {255, 255, 255};
  const uint8_t* rgb = player->mo && player->mo->subsector && player->mo->subsector->sector
                           ? player->mo->subsector->sector->rgb
                           : white;
  for (EnginePlayerSprite& psp : player->psprites) {
    if ((psp.flags & 1) || !psp.state) continue;
    // Marked before the frame is checked, so a bad frame is not tried again until the flag is
    // cleared.
    psp.flags |= 1;
    const State* st = psp.state;
    // The top bit of the frame is the full-bright mark, not part of its number.
    if (!R_VisibleSpriteFrame(st->sprite, st->frame & 0x7FFF)) continue;
    SpriteFrameInfo info{};
    R_SpriteFrameInfo(st->sprite, st->frame, &info);
    if (info.lumpIndex < 0) continue;
    float c[4];
    Rend_WeaponColor(psp, (st->frame & 0x8000) || bw_values.fullBright, rgb, c);
    GL_SetColorRGBA(c[0], c[1], c[2], c[3]);
    // The offsets are in sixteenths: a value of 8 shifts the weapon by half a unit.
    GL_DrawSprite2D(psp.x - info.offX + bw_values.pspriteOffsetX / 16.0f,
                    psp.y - info.offY + bw_values.pspriteOffsetY / 16.0f, 1, info.flip, info.lumpIndex);
  }
}

void Rend_DrawPlayerModels() {
  Rend_ViewTransform(1);
  // Without this, walls close to the viewer would cut into the weapon, as the world's depths are
  // still in the buffer.
  qgl.QG_Clear(QGL_DEPTH_BUFFER);
  bool fog = GL_FogEnabled() != 0;
  if (fog) qgl.QG_Disable(QGL_FOG);
  for (VisSprite& v : visPSprites)
    if (v.type != VSPR_UNUSED) Rend_RenderModel(&v);
  if (fog) qgl.QG_Enable(QGL_FOG);
}
