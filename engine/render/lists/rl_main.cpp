/*
 * Collects the polygons of a frame into lists and draws them afterwards in passes, so that
 * surfaces sharing a texture are drawn together and lights, shadows and details can be laid over
 * the finished world. RL_BeginFrame rewinds the lists, RL_StorePoly picks a list by the polygon's
 * flags or texture and appends a packed entry, and RL_DrawAll plays the lists back.
 * RL_BuildPlanePoly and RL_ShadeVertices fill in a polygon's vertices and colours before it is
 * stored. Masked walls skip the lists and become vissprites for the masked pass. RL_InitAllLists
 * must have run before the first frame.
 */
#include "engine/render/lists/rl_main.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/base/z_zone.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/render/bsp/r_subsector.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/textures/gl_texprep.h"
#include "engine/render/lights/lum_main.h"
#include "engine/render/particles/rend_particle.h"
#include "engine/render/sprites/r_vissprite.h"
#include "engine/render/world/rend_view.h"
#include "engine/render/world/rend_world.h"
#include "kv/qgl.h"
#include "kv/zone_tags.h"

// 0 draws dynamically lit surfaces as light first and multiplies the texture in afterwards, 3
// leaves out the light pass, and other values add the lights over the textured world.
int rlLightBlend = 0;
int rlTexDetail = 1;
float rlDetailScale = 4, rlDetailStrength = 0.5f;
// A surface whose nearest vertex is this far away or farther gets no detail. It is also the fade
// distance for a detail without its own maxDist.
int rlDetailFar = 256;
int rlParticles = 1;
int rlSkyVisible;
int rlExtraLight;
// 0 is off. Otherwise RL_ShadeVertices uses it to set a least brightness, and a lower number is
// brighter.
int rlFixedColormap;

namespace {

// One stored polygon, followed by its wall or plane data. Entries are
// 8-byte aligned; an entry of size 0 ends the list.
struct EntryHeader {
  // Must stay the first field: the end mark is a lone int32_t zero read at this place, and walking
  // a list adds this size to reach the next entry.
  int32_t size;
  // Points into the list's own memory and is set anew in each drawing pass, so it means nothing
  // once the list has grown or been rewound.
  EntryHeader* link;  // chains divided walls while drawing
  uint16_t flags;
  uint8_t kind;
  uint8_t spare;
  // Texture offsets on ordinary surfaces. The light, glow and shadow passes read them in their own
  // ways, glow walls even taking s as a signed height.
  float s, t;
  // The entry does not record which member is in use: the shadow pass reads shadowSize and the
  // light pass reads lum.
  union {
    void* lum;
    int32_t shadowSize;
  } light;
};

struct WallBody {
  float length, top, bottom;
  RendVertex v[2];
  // Divided walls: two counts, then the heights of both divisions.
};

struct PlaneBody {
  float height;
  int32_t count;
  // count RendVertex records follow.
};

// Rounds up to a multiple of 8: 13 gives 20 & ~7 = 16, and 16 stays 16.
constexpr size_t Align8(size_t n) { return (n + 7) & ~size_t(7); }
constexpr size_t kHeaderSize = Align8(sizeof(EntryHeader));
constexpr size_t kPlaneVerticesAt = Align8(sizeof(PlaneBody));
// The largest entry: a plane with every vertex a polygon may have, or a
// wall with both divisions full; and the end mark after it.
constexpr size_t kMaxEntry =
    kHeaderSize +
    std::max(kPlaneVerticesAt + sizeof(RendVertex) * RL_MAX_POLY_VERTICES,
             sizeof(WallBody) + 2 * sizeof(int32_t) + 2 * RL_MAX_DIVISIONS * sizeof(float)) +
    sizeof(int32_t);
constexpr size_t kGrowStep = 20840;

}  // namespace

// Entries lie back to back in data, and cursor stands on the end mark, where the next entry goes.
// The memory is kept from frame to frame, so size is what is allocated, not what is used.
struct PolyList {
  int32_t isPlanes;
  int32_t tex;
  int32_t texw, texh;
  DetailTexInfo* detail;
  int32_t size;
  uint8_t* data;
  uint8_t* cursor;
  EntryHeader* last;
  int32_t flags;  // 0x1 dynamically lit entries, 0x2 detail entries
};

namespace {

// Summaries of the entries' flags, which let DrawList skip a whole list without walking it.
enum { PLF_DLIT = 0x1, PLF_DETAIL = 0x2 };

PolyList textureLists[RL_MAX_TEXTURE_LISTS];
int numTextureLists;
PolyList skyMaskPlanes, skyMaskWalls, lightPlanes, lightWalls, glowWalls, shadowPlanes;

// Masked and translucent walls waiting for the masked pass while the sprite
// code is not in the program.
void FreeList(PolyList& l) {
  if (l.data) Z_Free(l.data);
  l = PolyList{};
}

// Old entries stay in memory. The null last pointer is what makes the list empty, so it has to be
// tested before any walk from data.
void ResetList(PolyList& l) {
  l.cursor = l.data;
  l.last = nullptr;
  l.flags = 0;
}

// Walls and flats with the same texture get separate lists, because their entries are laid out
// differently and one list is walked as one kind.
PolyList* TextureList(const SurfacePoly* poly) {
  int isPlanes = poly->type == RP_FLAT;
  for (int i = 0; i < numTextureLists; i++)
    if (textureLists[i].tex == poly->tex && textureLists[i].isPlanes == isPlanes) return &textureLists[i];
  if (numTextureLists == RL_MAX_TEXTURE_LISTS) return &textureLists[RL_MAX_TEXTURE_LISTS - 1];
  PolyList* l = &textureLists[numTextureLists++];
  *l = PolyList{};
  l->isPlanes = isPlanes;
  l->tex = poly->tex;
  // Size and detail come from the first polygon with this texture; later ones join without
  // changing them.
  l->texw = poly->texw;
  l->texh = poly->texh;
  l->detail = poly->detail;
  return l;
}

// Room for one more entry of at most the given size and the end mark.
void Reserve(PolyList& l, size_t bytes) {
  // Positions are kept as offsets, since Z_Resize may move the block and leave cursor and last
  // pointing into the old one.
  size_t used = l.data ? static_cast<size_t>(l.cursor - l.data) : 0;
  if (l.data && used + bytes + sizeof(int32_t) <= static_cast<size_t>(l.size)) return;
  size_t lastAt = l.last ? static_cast<size_t>(reinterpret_cast<uint8_t*>(l.last) - l.data) : 0;
  // Grows by whole steps until entry and end mark fit. With 20800 of 20840 bytes used, a 100-byte
  // entry needs 20904, so the list grows to 41680.
  size_t newSize = static_cast<size_t>(l.size);
  while (used + bytes + sizeof(int32_t) > newSize) newSize += kGrowStep;
  l.data = static_cast<uint8_t*>(Z_Resize(l.data, newSize, ZONE_STATIC));
  l.size = static_cast<int32_t>(newSize);
  l.cursor = l.data + used;
  if (l.last) l.last = reinterpret_cast<EntryHeader*>(l.data + lastAt);
}

// Glowing surfaces are drawn at full white whatever their light. Alpha is forced to 255, since
// listed surfaces are opaque or blended by colour.
void FinishVertexColors(RendVertex* v, int count, uint16_t flags) {
  for (int i = 0; i < count; i++) {
    if (flags & RPF_GLOW) v[i].color[0] = v[i].color[1] = v[i].color[2] = 255;
    v[i].color[3] = 255;
  }
}

void WriteEntry(PolyList& l, const SurfacePoly* poly) {
  size_t body;
  if (poly->type == RP_FLAT) {
    body = kPlaneVerticesAt + sizeof(RendVertex) * poly->numvertices;
  } else {
    body = sizeof(WallBody);
    if (poly->type == RP_DIVQUAD) body += 2 * sizeof(int32_t) + (poly->divs[0].num + poly->divs[1].num) * sizeof(float);
  }
  // The size is rounded up so that the next header starts aligned, which its pointers need.
  size_t size = Align8(kHeaderSize + body);
  Reserve(l, size);
  EntryHeader* e = reinterpret_cast<EntryHeader*>(l.cursor);
  // Clears the padding and the link as well as the fields.
  memset(e, 0, size);
  e->size = static_cast<int32_t>(size);
  e->flags = poly->flags;
  e->kind = static_cast<uint8_t>(poly->type);
  e->s = poly->texoffx;
  e->t = poly->texoffy;
  e->light.lum = poly->light.lum;
  uint8_t* b = l.cursor + kHeaderSize;
  if (poly->type == RP_FLAT) {
    PlaneBody* p = reinterpret_cast<PlaneBody*>(b);
    p->height = poly->top;
    p->count = poly->numvertices;
    RendVertex* v = reinterpret_cast<RendVertex*>(b + kPlaneVerticesAt);
    memcpy(v, poly->vertices, sizeof(RendVertex) * poly->numvertices);
    FinishVertexColors(v, poly->numvertices, poly->flags);
  } else {
    WallBody* w = reinterpret_cast<WallBody*>(b);
    w->length = poly->length;
    w->top = poly->top;
    w->bottom = poly->bottom;
    memcpy(w->v, poly->vertices, sizeof(w->v));
    FinishVertexColors(w->v, 2, poly->flags);
    if (poly->type == RP_DIVQUAD) {
      // The counts lie straight after the WallBody, then the first edge's heights, then the
      // second's. DrawDivided finds them by the same arithmetic, so both must change together.
      int32_t* counts = reinterpret_cast<int32_t*>(w + 1);
      counts[0] = poly->divs[0].num;
      counts[1] = poly->divs[1].num;
      float* heights = reinterpret_cast<float*>(counts + 2);
      memcpy(heights, poly->divs[0].pos, sizeof(float) * poly->divs[0].num);
      memcpy(heights + poly->divs[0].num, poly->divs[1].pos, sizeof(float) * poly->divs[1].num);
    }
  }
  // The next entry will overwrite this end mark; Reserve has already counted its four bytes.
  l.cursor += size;
  *reinterpret_cast<int32_t*>(l.cursor) = 0;
  l.last = e;
  if (poly->flags & RPF_DLIT) l.flags |= PLF_DLIT;
}

bool ListEmpty(const PolyList& l) { return !l.last; }

// ---- drawing ----

enum PassKind { PK_SKYMASK, PK_PLAIN, PK_DIVIDED, PK_LIT_SHADE, PK_LIT_TEXTURE, PK_LIGHTS, PK_DETAIL, PK_SHADOWS };

// s0 and t0 belong to the first vertex's edge and the top, s1 and t1 to the second vertex's edge
// and the bottom.
struct TexCoords {
  float s0, t0, s1, t1;
};

float listTexW = 1, listTexH = 1;

TexCoords WallCoords(int pass, const EntryHeader* e, const WallBody* w, const PolyList& l) {
  TexCoords c{};
  float height = w->top - w->bottom;
  if (pass == PK_LIGHTS && (e->flags & RPF_LIGHT) && (e->flags & RPF_WALL_GLOW)) {
    // The glow's height, with its sign giving the direction. With offset 16 and a wall 32 high, 64
    // gives t0 = 0.25 and t1 = 0.75, while -64 gives t0 = 0.75 and t1 = 0.25, the same strip
    // upside down. At 0 both stay 0.
    float g = e->s;
    c.s0 = 0;
    c.s1 = 1;
    if (g > 0) {
      c.t0 = e->t / g;
      c.t1 = c.t0 + height / g;
    } else if (g < 0) {
      c.t1 = -(e->t / g);
      c.t0 = c.t1 - height / g;
    }
    return c;
  }
  if (pass == PK_LIGHTS && (e->flags & RPF_LIGHT)) {
    const auto* lum = static_cast<const LuminousObject*>(e->light.lum);
    float D = lum ? 2.0f * lum->radius : 1;
    if (D <= 0) D = 1;
    // The light image covers one diameter along the wall but ten elevenths of it in height. For
    // radius 100 that is 200 by about 181.8 units, so e->s = -50 on a wall 100 long gives s from
    // 0.25 to 0.75.
    const float V = D * 0.9090909f;
    c.s0 = -e->s / D;
    c.t0 = e->t / V;
    c.s1 = c.s0 + w->length / D;
    c.t1 = c.t0 + height / V;
    return c;
  }
  float tw = listTexW, th = listTexH, scale = 1;
  if (pass == PK_DETAIL && l.detail) {
    tw = static_cast<float>(l.detail->width);
    th = static_cast<float>(l.detail->height);
    // Both scales multiply: a 128-wide detail with scale 2 and rlDetailScale 4 repeats 8 times in
    // 128 units, once every 16.
    scale = rlDetailScale * l.detail->scale;
  }
  if (tw == 0) tw = 1;
  if (th == 0) th = 1;
  // One repeat per texture width: offset 16 on a 64-wide texture and a wall of 128 gives s from
  // 0.25 to 2.25.
  c.s0 = e->s / tw;
  c.t0 = e->t / th;
  c.s1 = c.s0 + w->length / tw;
  c.t1 = c.t0 + height / th;
  if (pass == PK_DETAIL) {
    c.s0 *= scale;
    c.t0 *= scale;
    c.s1 *= scale;
    c.t1 *= scale;
  }
  return c;
}

// Passes left out here rely on a colour set elsewhere: PassState sets white for the lit texture
// pass, and the light pass takes one colour for the whole polygon.
bool VertexColors(int pass) { return pass == PK_PLAIN || pass == PK_DIVIDED || pass == PK_LIT_SHADE || pass == PK_SHADOWS; }
bool TexCoordsOn(int pass) { return pass != PK_SKYMASK && pass != PK_LIT_SHADE && pass != PK_DETAIL; }

void DetailShade(const RendVertex& v, const PolyList& l) {
  float far = l.detail && l.detail->maxDist ? l.detail->maxDist : static_cast<float>(rlDetailFar);
  float fade = far ? 1 - v.dist / far : 0;
  // A polygon qualifies by its nearest vertex, so others may lie beyond the limit, where the fade
  // would turn negative. At distance 64 of 256 the fade is 0.75.
  fade = std::clamp(fade, 0.0f, 1.0f);
  // A detail strength of 0.5 with the default 0.5 gives 0.25; with the fade of 0.75, a white
  // vertex gets 0.1875.
  float strength = (l.detail ? l.detail->strength : 1) * rlDetailStrength;
  float rgb[3];
  for (int i = 0; i < 3; i++) rgb[i] = fade * strength * v.color[i] / 255.0f;
  qgl.QG_Color3fv(rgb);
}

void VertexColor(int pass, const RendVertex& v, const PolyList& l) {
  if (VertexColors(pass))
    qgl.QG_Color4ubv(v.color);
  else if (pass == PK_DETAIL)
    DetailShade(v, l);
}

// Must run between QG_Begin(QGL_QUADS) and QG_End. The corners go bottom and top of the first
// edge, then top and bottom of the second, and one colour call serves both corners of an edge.
void DrawQuad(int pass, const EntryHeader* e, const PolyList& l) {
  const WallBody* w = reinterpret_cast<const WallBody*>(reinterpret_cast<const uint8_t*>(e) + kHeaderSize);
  TexCoords c = WallCoords(pass, e, w, l);
  bool tex = TexCoordsOn(pass) || pass == PK_DETAIL;
  if (pass == PK_LIGHTS) qgl.QG_Color3ubv(w->v[0].color);
  VertexColor(pass, w->v[0], l);
  if (tex) qgl.QG_TexCoord2f(c.s0, c.t1);
  qgl.QG_Vertex3f(w->v[0].pos[0], w->bottom, w->v[0].pos[1]);
  if (tex) qgl.QG_TexCoord2f(c.s0, c.t0);
  qgl.QG_Vertex3f(w->v[0].pos[0], w->top, w->v[0].pos[1]);
  VertexColor(pass, w->v[1], l);
  if (tex) qgl.QG_TexCoord2f(c.s1, c.t0);
  qgl.QG_Vertex3f(w->v[1].pos[0], w->top, w->v[1].pos[1]);
  if (tex) qgl.QG_TexCoord2f(c.s1, c.t1);
  qgl.QG_Vertex3f(w->v[1].pos[0], w->bottom, w->v[1].pos[1]);
}

// Draws a wall whose edges have extra vertices at given heights, using two fans that together
// cover the quad. The heights are used in stored order, so the first edge's must run upward and
// the second's downward.
void DrawDivided(int pass, const EntryHeader* e, const PolyList& l) {
  const WallBody* w = reinterpret_cast<const WallBody*>(reinterpret_cast<const uint8_t*>(e) + kHeaderSize);
  const int32_t* counts = reinterpret_cast<const int32_t*>(w + 1);
  const float* first = reinterpret_cast<const float*>(counts + 2);
  const float* second = first + counts[0];
  TexCoords c = WallCoords(pass, e, w, l);
  bool tex = TexCoordsOn(pass) || pass == PK_DETAIL;
  float height = w->top - w->bottom;
  // Runs from t1 at the bottom to t0 at the top: on a wall from 0 to 128 with t0 = 0 and t1 = 1,
  // height 32 gives 0.75. A wall without height takes t1, which avoids dividing by zero.
  auto divT = [&](float z) { return height ? ((z - w->bottom) / height) * (c.t0 - c.t1) + c.t1 : c.t1; };
  if (pass == PK_LIGHTS) qgl.QG_Color3ubv(w->v[0].color);
  // Fan 1: from the first vertex's top down the second vertex's edge.
  qgl.QG_Begin(QGL_TRIANGLE_FAN);
  VertexColor(pass, w->v[0], l);
  if (tex) qgl.QG_TexCoord2f(c.s0, c.t0);
  qgl.QG_Vertex3f(w->v[0].pos[0], w->top, w->v[0].pos[1]);
  VertexColor(pass, w->v[1], l);
  if (tex) qgl.QG_TexCoord2f(c.s1, c.t0);
  qgl.QG_Vertex3f(w->v[1].pos[0], w->top, w->v[1].pos[1]);
  for (int i = 0; i < counts[1]; i++) {
    if (tex) qgl.QG_TexCoord2f(c.s1, divT(second[i]));
    qgl.QG_Vertex3f(w->v[1].pos[0], second[i], w->v[1].pos[1]);
  }
  if (tex) qgl.QG_TexCoord2f(c.s1, c.t1);
  qgl.QG_Vertex3f(w->v[1].pos[0], w->bottom, w->v[1].pos[1]);
  qgl.QG_End();
  // Fan 2: from the second vertex's bottom up the first vertex's edge.
  qgl.QG_Begin(QGL_TRIANGLE_FAN);
  VertexColor(pass, w->v[1], l);
  if (tex) qgl.QG_TexCoord2f(c.s1, c.t1);
  qgl.QG_Vertex3f(w->v[1].pos[0], w->bottom, w->v[1].pos[1]);
  VertexColor(pass, w->v[0], l);
  if (tex) qgl.QG_TexCoord2f(c.s0, c.t1);
  qgl.QG_Vertex3f(w->v[0].pos[0], w->bottom, w->v[0].pos[1]);
  for (int i = 0; i < counts[0]; i++) {
    if (tex) qgl.QG_TexCoord2f(c.s0, divT(first[i]));
    qgl.QG_Vertex3f(w->v[0].pos[0], first[i], w->v[0].pos[1]);
  }
  if (tex) qgl.QG_TexCoord2f(c.s0, c.t0);
  qgl.QG_Vertex3f(w->v[0].pos[0], w->top, w->v[0].pos[1]);
  qgl.QG_End();
}

void DrawPlane(int pass, const EntryHeader* e, const PolyList& l) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(e) + kHeaderSize;
  const PlaneBody* p = reinterpret_cast<const PlaneBody*>(b);
  const RendVertex* v = reinterpret_cast<const RendVertex*>(b + kPlaneVerticesAt);
  float tw = listTexW ? listTexW : 1, th = listTexH ? listTexH : 1, scale = 1;
  if (pass == PK_DETAIL && l.detail) {
    tw = static_cast<float>(l.detail->width ? l.detail->width : 1);
    th = static_cast<float>(l.detail->height ? l.detail->height : 1);
    scale = rlDetailScale * l.detail->scale;
  }
  bool tex = TexCoordsOn(pass) || pass == PK_DETAIL;
  // Lights and shadows have one colour for the whole plane, taken from the first vertex.
  if (pass == PK_LIGHTS || pass == PK_SHADOWS) qgl.QG_Color3ubv(v[0].color);
  qgl.QG_Begin(QGL_TRIANGLE_FAN);
  for (int i = 0; i < p->count; i++) {
    if (pass != PK_SHADOWS) VertexColor(pass, v[i], l);
    if (tex) {
      float s, t;
      if (pass == PK_SHADOWS) {
        float size = e->light.shadowSize ? static_cast<float>(e->light.shadowSize) : 1;
        // With shadow size 64 and an origin of 132, a vertex at 100 gets (132 - 100) / 64 = 0.5,
        // the middle of the image.
        s = (e->s - v[i].pos[0]) / size;
        t = (e->t - v[i].pos[1]) / size;
      } else if (pass == PK_LIGHTS && (e->flags & RPF_LIGHT) && e->light.lum) {
        const auto* lum = static_cast<const LuminousObject*>(e->light.lum);
        const float r = static_cast<float>(lum->radius), D = r > 0 ? 2 * r : 1;
        // Thing positions are 16.16 fixed point, hence the division. A vertex right at the light
        // gets r / 2r = 0.5, one at a radius less in x gets 1, and one at a radius more gets 0.
        s = (lum->thing->x / 65536.0f + r - v[i].pos[0]) / D;
        t = (lum->thing->y / 65536.0f + r - v[i].pos[1]) / D;
      } else {
        // Flats are mapped by world position, so neighbouring polygons join without a seam. At x =
        // 96 a 64-wide flat gives s = 1.5; t uses -y and so falls as y grows.
        s = (e->s + v[i].pos[0]) / tw * scale;
        t = (-v[i].pos[1] - e->t) / th * scale;
      }
      qgl.QG_TexCoord2f(s, t);
    }
    qgl.QG_Vertex3f(v[i].pos[0], p->height, v[i].pos[1]);
  }
  qgl.QG_End();
}

// The divided pass leaves out the dynamically lit entries, which DrawList then draws as plain
// light; the plain pass takes them along with the rest.
bool EntryPasses(int pass, const EntryHeader* e) {
  if (pass == PK_LIT_SHADE || pass == PK_LIT_TEXTURE) return e->flags & RPF_DLIT;
  if (pass == PK_DETAIL) return e->flags & RPF_DETAIL;
  if (pass == PK_DIVIDED) return !(e->flags & RPF_DLIT);
  return true;
}

void BindFor(int pass, PolyList& l) {
  switch (pass) {
    // These passes draw with texturing off and need no texture or size.
    case PK_SKYMASK:
    case PK_LIT_SHADE:
      return;
    case PK_DETAIL:
      GL_BindTexture(l.detail ? l.detail->tex : 0);
      return;
    default:
      GL_BindTexture(static_cast<unsigned>(l.tex));
      listTexW = static_cast<float>(l.texw);
      listTexH = static_cast<float>(l.texh);
  }
}

void DrawList(int pass, PolyList& l) {
  if ((pass == PK_LIT_SHADE || pass == PK_LIT_TEXTURE) && !(l.flags & PLF_DLIT)) return;
  if (pass == PK_DETAIL && !(l.flags & PLF_DETAIL)) return;
  if (ListEmpty(l)) return;
  BindFor(pass, l);
  bool litSetAside = false;
  if (l.isPlanes) {
    for (uint8_t* at = l.data; *reinterpret_cast<int32_t*>(at); at += *reinterpret_cast<int32_t*>(at)) {
      EntryHeader* e = reinterpret_cast<EntryHeader*>(at);
      // Lit entries are noted here and drawn after the walk, because they need texturing switched
      // off.
      if (pass == PK_DIVIDED && (e->flags & RPF_DLIT)) litSetAside = true;
      if (EntryPasses(pass, e)) DrawPlane(pass, e, l);
    }
  } else {
    // Divided walls need triangle fans, which can't be started inside the open QGL_QUADS block, so
    // they are chained and drawn after it. The tail pointer keeps them in stored order.
    EntryHeader* divided = nullptr;
    EntryHeader** tail = &divided;
    qgl.QG_Begin(QGL_QUADS);
    for (uint8_t* at = l.data; *reinterpret_cast<int32_t*>(at); at += *reinterpret_cast<int32_t*>(at)) {
      EntryHeader* e = reinterpret_cast<EntryHeader*>(at);
      if (pass == PK_DIVIDED && (e->flags & RPF_DLIT)) litSetAside = true;
      if (!EntryPasses(pass, e)) continue;
      if (e->kind == RP_DIVQUAD) {
        // A list is drawn several times in a frame, so the link from an earlier pass has to be
        // cleared.
        e->link = nullptr;
        *tail = e;
        tail = &e->link;
        continue;
      }
      DrawQuad(pass, e, l);
    }
    qgl.QG_End();
    for (EntryHeader* e = divided; e; e = e->link) DrawDivided(pass, e, l);
  }
  // Lays down just the light of the dynamically lit surfaces; PK_LIT_TEXTURE multiplies their
  // texture in later. The call goes one level deep, since PK_LIT_SHADE never sets litSetAside.
  if (litSetAside) {
    qgl.QG_Disable(QGL_TEXTURING);
    DrawList(PK_LIT_SHADE, l);
    qgl.QG_Enable(QGL_TEXTURING);
  }
}

// Called before and after a pass, and what the first call changes the second puts back. A state
// added to one branch needs its counterpart in the other, or it leaks into the passes that follow.
void PassState(int pass, bool before, bool fog) {
  switch (pass) {
    case PK_SKYMASK:
      if (before) {
        qgl.QG_Disable(QGL_TEXTURING);
        // Zero times the source plus the whole of the frame leaves the colours as they are, so the
        // mask shows no colour of its own.
        qgl.QG_Func(QGL_BLENDING, QGL_ZERO, QGL_ONE);
      } else {
        qgl.QG_Func(QGL_BLENDING, QGL_SRC_ALPHA, QGL_ONE_MINUS_SRC_ALPHA);
        qgl.QG_Enable(QGL_TEXTURING);
      }
      break;
    case PK_PLAIN:
    case PK_DIVIDED:
      if (before) {
        // With rendLight on, the world gets a different depth bias from the light, lit texture and
        // detail passes, which draw over the same surfaces at 0.
        qgl.QG_ZBias(rendLight ? 2 : 0);
        qgl.QG_Disable(QGL_BLENDING);
      } else {
        qgl.QG_ZBias(0);
        qgl.QG_Enable(QGL_BLENDING);
      }
      break;
    case PK_LIT_TEXTURE:
      qgl.QG_ZBias(0);
      if (before) {
        qgl.QG_Func(QGL_ALPHA_TEST, QGL_GEQUAL, 0);
        // Multiplies the frame by the texture: a surface lit to 0.5 under a texel of 0.8 ends at
        // 0.4.
        qgl.QG_Func(QGL_BLENDING, QGL_ZERO, QGL_SRC_COLOR);
        qgl.QG_Color3f(1, 1, 1);
      } else {
        qgl.QG_Func(QGL_ALPHA_TEST, QGL_GREATER, 0);
        qgl.QG_Func(QGL_BLENDING, QGL_SRC_ALPHA, QGL_ONE_MINUS_SRC_ALPHA);
      }
      break;
    case PK_LIGHTS:
    case PK_SHADOWS:
      if (before) {
        qgl.QG_ZBias(pass == PK_SHADOWS ? 2 : 0);
        // Fog would mix its colour into each light or shadow polygon and so change the frame once
        // more for each one laid over it.
        if (fog) qgl.QG_Disable(QGL_FOG);
        qgl.QG_Disable(QGL_DEPTH_WRITE);
        qgl.QG_Func(QGL_ALPHA_TEST, QGL_GEQUAL, 0);
        // Shadows scale the frame by one minus their colour, and lights are added to it.
        if (pass == PK_SHADOWS)
          qgl.QG_Func(QGL_BLENDING, QGL_ZERO, QGL_ONE_MINUS_SRC_COLOR);
        else
          qgl.QG_Func(QGL_BLENDING, QGL_ONE, QGL_ONE);
      } else {
        qgl.QG_ZBias(0);
        if (fog) qgl.QG_Enable(QGL_FOG);
        qgl.QG_Enable(QGL_DEPTH_WRITE);
        qgl.QG_Func(QGL_ALPHA_TEST, QGL_GREATER, 0);
        qgl.QG_Func(QGL_BLENDING, QGL_SRC_ALPHA, QGL_ONE_MINUS_SRC_ALPHA);
      }
      break;
    case PK_DETAIL:
      qgl.QG_ZBias(0);
      if (before) {
        qgl.QG_Func(QGL_ALPHA_TEST, QGL_GEQUAL, 0);
      } else {
        // Undoes the enabling that DrawPass does before this state is set.
        qgl.QG_Disable(QGL_DETAIL_TEXTURE_MODE);
        qgl.QG_Func(QGL_ALPHA_TEST, QGL_GREATER, 0);
      }
      break;
    default:
      break;
  }
}

// Names the pass that the library's frame statistics count the drawing to.
void MarkPass(const char* name) {
  // The library gets the string's address as a number, so names must be strings that last, as the
  // literals used here do.
  if (qgl.QG_SetInteger) qgl.QG_SetInteger(QGL_STATS_PASS, reinterpret_cast<intptr_t>(name));
}

const char* PassName(int pass) {
  // Indexed by PassKind, so the order must match that enum; the plain and divided passes are both
  // counted as the world.
  static const char* const names[] = {"skymask", "world", "world", "lit shade", "lit texture", "lights", "detail", "shadows"};
  return pass >= 0 && pass <= PK_SHADOWS ? names[pass] : "other";
}

void DrawPass(int pass, PolyList* const* lists, int count) {
  // The short fixed sets are often empty, and this spares their state changes. Longer sets rely on
  // the test in the loop below.
  if (count <= 3) {
    bool any = false;
    for (int i = 0; i < count; i++) any |= !ListEmpty(*lists[i]);
    if (!any) return;
  }
  // A zero result means the detail mode can't be had, so the pass ends before any state has
  // changed.
  if (pass == PK_DETAIL && !qgl.QG_Enable(QGL_DETAIL_TEXTURE_MODE)) return;
  // Read once, so that both PassState calls agree on whether fog is to be put back.
  bool fog = GL_FogEnabled();
  MarkPass(PassName(pass));
  PassState(pass, true, fog);
  for (int i = 0; i < count; i++)
    if (!ListEmpty(*lists[i])) DrawList(pass, *lists[i]);
  PassState(pass, false, fog);
}

void DrawTextureLists(int pass) {
  PolyList* lists[RL_MAX_TEXTURE_LISTS];
  for (int i = 0; i < numTextureLists; i++) lists[i] = &textureLists[i];
  DrawPass(pass, lists, numTextureLists);
}

// Masked walls far to near over the opaque world, as the masked pass does.
}  // namespace

// Forgets the lists without freeing their memory, so lists that hold any must go through
// RL_FreeAllLists first.
void RL_InitAllLists() {
  for (PolyList& l : textureLists) l = PolyList{};
  numTextureLists = 0;
  for (PolyList* l : {&skyMaskPlanes, &skyMaskWalls, &lightPlanes, &lightWalls, &glowWalls, &shadowPlanes}) *l = PolyList{};
}

void RL_FreeAllLists() {
  for (PolyList& l : textureLists) FreeList(l);
  numTextureLists = 0;
  for (PolyList* l : {&skyMaskPlanes, &skyMaskWalls, &lightPlanes, &lightWalls, &glowWalls, &shadowPlanes}) FreeList(*l);
}

int RL_TextureListCount() { return numTextureLists; }

void RL_BeginFrame() {
  // Texture lists keep their texture and memory, and their number does not drop, so a surface seen
  // again finds its old list.
  for (int i = 0; i < numTextureLists; i++) ResetList(textureLists[i]);
  for (PolyList* l : {&skyMaskPlanes, &skyMaskWalls, &lightPlanes, &lightWalls, &glowWalls, &shadowPlanes}) ResetList(*l);
  // Set every frame because RL_InitAllLists and RL_FreeAllLists clear the whole record, and the
  // kind decides how a list is walked.
  skyMaskPlanes.isPlanes = lightPlanes.isPlanes = shadowPlanes.isPlanes = 1;
  skyMaskWalls.isPlanes = lightWalls.isPlanes = glowWalls.isPlanes = 0;
  // The object shadows darken the frame by the dynamic light texture too.
  lightPlanes.tex = lightWalls.tex = shadowPlanes.tex = static_cast<int32_t>(Lum_LightTexture());
  glowWalls.tex = static_cast<int32_t>(Lum_GlowTexture());
  rlSkyVisible = 0;
}

// Depth along the view direction, not the straight distance: looking along +x from the origin, the
// point (100, 50) is 100 away.
float RL_ViewDepth(float x, float y) {
  return std::fabs((x - rendView.viewX) * rendView.viewCos + (y - rendView.viewY) * rendView.viewSin);
}

// Changes the caller's polygon: walls in texture lists get their vertex distances filled in, and
// near surfaces gain RPF_DETAIL.
void RL_StorePoly(SurfacePoly* poly) {
  if (poly->flags & RPF_MASKED) {
    RL_WallToSprite(poly);
    return;
  }
  if (poly->type == RP_FLAT && poly->numvertices < 3) return;
  PolyList* list;
  // The order of the tests matters: a glow wall can carry RPF_LIGHT too and must be caught before
  // the light test.
  uint16_t f = poly->flags;
  if (f & RPF_SHADOW)
    list = &shadowPlanes;
  else if (f & RPF_SKY_MASK)
    list = poly->type == RP_QUAD || poly->type == RP_DIVQUAD ? &skyMaskWalls : &skyMaskPlanes;
  else if (f & RPF_WALL_GLOW)
    list = &glowWalls;
  else if (f & RPF_LIGHT)
    list = poly->type == RP_QUAD ? &lightWalls : &lightPlanes;
  else
    list = TextureList(poly);
  if (!(f & (RPF_SKY_MASK | RPF_LIGHT | RPF_WALL_GLOW | RPF_SHADOW))) {
    float nearest = 0;
    for (int i = 0; i < poly->numvertices; i++) {
      // Planes are left alone here, since RL_BuildPlanePoly has already set their distances.
      if (poly->type != RP_FLAT) poly->vertices[i].dist = RL_ViewDepth(poly->vertices[i].pos[0], poly->vertices[i].pos[1]);
      if (i == 0 || poly->vertices[i].dist < nearest) nearest = poly->vertices[i].dist;
    }
    if (nearest < rlDetailFar) {
      // Has to be set before WriteEntry, which copies the flags into the entry.
      poly->flags |= RPF_DETAIL;
      if (poly->detail) list->flags |= PLF_DETAIL;
    }
  }
  WriteEntry(*list, poly);
}

void RL_ShadeVertices(SurfacePoly* poly, int16_t lightLevel, const uint8_t* rgb) {
  int light = lightLevel;
  if (poly->numvertices == 2 && poly->length > 0) {
    // Shifts a wall's light by up to 18 with its direction, so that corners show. At level 160 a
    // wall running along +y gets 178, along -y 142, and one along x stays at 160.
    light = static_cast<int>(light + 18 * (poly->vertices[1].pos[1] - poly->vertices[0].pos[1]) / poly->length);
    light = std::clamp(light, 0, 255);
  }
  float l = light / 255.0f;
  // The darkest the distance may make this light: level 0.5 gives 0.25 - 0.065 = 0.185.
  float floorValue = l * l + (l - 0.63f) * 0.5f;
  for (int i = 0; i < poly->numvertices; i++) {
    RendVertex& v = poly->vertices[i];
    float d = v.dist;
    // Dark places fade faster, and full light does not fade at all. At level 0.5, distance 544
    // gives 0.5 - 0.5 * 0.5 = 0.25, and 1056 would give 0, so the floor of 0.185 is used.
    float r = l - ((d - 32) / 1024) * (1 - l);
    if (r < floorValue) r = floorValue;
    r += rlExtraLight * 0.0625f;
    bool white = false;
    if (rlFixedColormap) {
      // With colormap 1 the least brightness is 0.5 at distance 768 and reaches 1 at 512. Where it
      // wins, the sector's colour is ignored.
      float t = ((1024 - d) * (1 / 512.0f)) * (16 - rlFixedColormap) * (1 / 15.0f);
      if (r < t) {
        r = t;
        white = true;
      }
    }
    r = std::clamp(r, 0.0f, 1.0f);
    for (int c = 0; c < 3; c++) v.color[c] = static_cast<uint8_t>((white ? 255 : rgb[c]) * r);
  }
}

void RL_BuildPlanePoly(SurfacePoly* poly, int count, const PolyVertex* vertices, int reverse, const Subsector* s) {
  // The caller passes the light level in the first vertex's colour, so it is read before anything
  // can overwrite it.
  int16_t light = poly->vertices[0].color[0];
  // Without a polygon from the caller, the subsector's own outline is used.
  if (!count || !vertices) {
    count = s->numVerts;
    vertices = SubsectorPoly(s);
  }
  poly->type = RP_FLAT;
  if (count <= 0 || !vertices) {
    poly->numvertices = 0;
    return;
  }
  if (count > MAX_POLY_VERTICES) count = MAX_POLY_VERTICES;
  bool lightPoly = poly->flags & RPF_LIGHT;
  auto put = [&](int at, float x, float y) {
    poly->vertices[at].pos[0] = x;
    poly->vertices[at].pos[1] = y;
    // Light polygons skip distance and shading and keep the colours the caller gave them.
    if (!lightPoly) poly->vertices[at].dist = RL_ViewDepth(x, y);
  };
  // Reversing keeps vertex 0 first and turns the rest: four vertices come out as 0, 3, 2, 1. The
  // remainder maps k = 0 back to 0.
  auto source = [&](int k) -> const PolyVertex& { return reverse ? vertices[(count - k) % count] : vertices[k]; };
  // The fan starts at the midpoint and needs the first outline vertex again at the end to close,
  // so four outline vertices become six.
  if (!lightPoly && (s->analysisFlags & SSF_MIDPOINT_FAN)) {
    put(0, s->midPoint[0], s->midPoint[1]);
    for (int k = 0; k < count; k++) {
      const PolyVertex& v = reverse ? vertices[count - 1 - k] : vertices[k];
      put(1 + k, v.x, v.y);
    }
    put(count + 1, poly->vertices[1].pos[0], poly->vertices[1].pos[1]);
    poly->numvertices = count + 2;
  } else {
    for (int k = 0; k < count; k++) put(k, source(k).x, source(k).y);
    poly->numvertices = count;
  }
  if (!lightPoly) RL_ShadeVertices(poly, light, s->sector ? s->sector->rgb : nullptr);
}

namespace {
// A masked wall handed to the masked pass as a vissprite.
void WallToSprite(const SurfacePoly* poly, int kind, uint8_t alpha, int masked) {
  VisSprite* vis = R_NewVisSprite();
  vis->type = kind;
  // The whole wall gets one distance, the mean of its ends, so both vertices must have theirs set
  // by now.
  vis->distance = (poly->vertices[0].dist + poly->vertices[1].dist) / 2;
  VisSpriteWall& w = vis->data.wall;
  w.texture = static_cast<uint32_t>(poly->tex);
  w.masked = masked;
  w.top = poly->top;
  w.bottom = poly->bottom;
  uint8_t* rgba[2] = {w.rgba1, w.rgba2};
  float* ends[2] = {w.v1, w.v2};
  for (int i = 0; i < 2; i++) {
    ends[i][0] = poly->vertices[i].pos[0];
    ends[i][1] = poly->vertices[i].pos[1];
    // Three bytes are copied because the alpha comes from the kind of wall, not from the vertex.
    memcpy(rgba[i], poly->vertices[i].color, 3);
    rgba[i][3] = alpha;
  }
  float tw = poly->texw ? static_cast<float>(poly->texw) : 1, th = poly->texh ? static_cast<float>(poly->texh) : 1;
  w.texc[0][0] = poly->texoffx / tw;
  w.texc[1][0] = w.texc[0][0] + poly->length / tw;
  w.texc[0][1] = poly->texoffy / th;
  w.texc[1][1] = w.texc[0][1] + (poly->top - poly->bottom) / th;
}
}  // namespace

// Takes the masked state from the current texture facts, so this wall's texture must still be the
// last one prepared.
void RL_WallToSprite(SurfacePoly* poly) { WallToSprite(poly, VSPR_MASKED_WALL, 255, glTex.masked); }

// 0x8E is 142 of 255, so the wall covers about 56 percent of what is behind it.
void RL_TranslucentWallToSprite(SurfacePoly* poly, int, int) { WallToSprite(poly, VSPR_TRANSLUCENT_WALL, 0x8E, 0); }

void RL_DrawAll() {
  MarkPass("sky");
  Rend_RenderSky(rlSkyVisible);
  PolyList* sky[] = {&skyMaskPlanes, &skyMaskWalls};
  DrawPass(PK_SKYMASK, sky, 2);
  // Modulated, a shade of 0.3 plus a light of 0.4 under a texel of 0.5 gives 0.35; otherwise the
  // textured 0.15 plus 0.4 gives 0.55. Fog rules out the first way, because the texture would be
  // multiplied into the fog colour too.
  bool modulated = rlLightBlend == 0 && !GL_FogEnabled();
  DrawTextureLists(modulated ? PK_DIVIDED : PK_PLAIN);
  PolyList* shadows[] = {&shadowPlanes};
  DrawPass(PK_SHADOWS, shadows, 1);
  if (rlLightBlend != 3) {
    PolyList* lights[] = {&lightPlanes, &lightWalls, &glowWalls};
    DrawPass(PK_LIGHTS, lights, 3);
  }
  // Has to follow the lights, so that the texture multiplies their sum with the shade.
  if (modulated) DrawTextureLists(PK_LIT_TEXTURE);
  if (rlTexDetail) DrawTextureLists(PK_DETAIL);
  MarkPass("masked");
  // Masked walls and particles come after the opaque passes, since they are laid over the finished
  // world.
  Rend_DrawMasked();
  MarkPass("particles");
  if (rlParticles) PG_Render();
  MarkPass("other");
}
