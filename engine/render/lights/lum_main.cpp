// Dynamic lights: the frame's luminous objects, their blockmap and
// subsector chains, and the light polygons of planes and walls.
#include "engine/render/lights/lum_main.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/core/console/con_main.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/modules/bw_game.h"
#include "engine/render/bsp/r_subsector.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_texprep.h"
#include "engine/render/model/r_modeldefs.h"
#include "engine/render/bsp/r_bsp.h"
#include "engine/render/data/r_data.h"
#include "engine/render/sprites/r_sprite.h"
#include "engine/render/view/r_view.h"
#include "engine/render/lighttex/gl_lighttex.h"
#include "engine/render/world/rend_view.h"
#include "engine/render/world/rend_world.h"
#include "kv/defs.h"

int lumClip = 1;
float lumBright = 0.6f;
int lumMaxNum = 0;
float lumShrink = 0.025f;
float lumRadiusScale = 3;
// Caps an object's radius in AddObject and also widens the search box in Lum_LightSubsector; the
// two uses must agree, or lights near a subsector's edge would be missed.
int lumRadiusMax = 256;
int lumGlowWall = 1;
int lumGlowHeight = 100;
int haloSize = 50;
float haloFadeFar = 0;

// One growing array for the frame's lights. Growing and sorting move its elements, so pointers
// into it are handed out once Lum_BeginFrame has finished both, and they last until the next frame
// begins.
LuminousObject* luminousList;
int numLuminous;
bool lumReady;
// Receives each finished light polygon. The same SurfacePoly is refilled after the call, so a
// replacement must take what it needs before it returns.
void (*lumStorePoly)(SurfacePoly* poly) = RL_StorePoly;

namespace {

// Turns 16.16 fixed point into map units.
constexpr float FIX = 1 / 65536.0f;
constexpr float V_FACTOR = 0.9090909f;

// Entries allocated in luminousList; numLuminous says how many of them are in use.
int g_capacity;
fixed_t g_originX, g_originY;
int g_width, g_height;
// Row by row, cell (cx, cy) at cy * g_width + cx. Each cell heads a list chained through next,
// while g_subsectorHeads does the same through ssNext.
std::vector<LuminousObject*> g_cells;
std::vector<LuminousObject*> g_subsectorHeads;
// The cells and subsectors that Link gave a list, cleared by the next Link
// rather than clearing every cell and subsector of the map each frame.
std::vector<size_t> g_linkedCells, g_linkedSubsectors;

// Dropping 23 bits removes the 16 fraction bits and divides by 128, so cells are 128 units wide: a
// point 300 units right of the origin falls in column 2. Points outside the grid give false, and
// so does a map without a grid.
bool InGrid(fixed_t x, fixed_t y, int* cx, int* cy) {
  if (!g_width || !g_height) return false;
  *cx = (x - g_originX) >> 23;
  *cy = (y - g_originY) >> 23;
  return *cx >= 0 && *cy >= 0 && *cx < g_width && *cy < g_height;
}

// The array grows by 16 entries at a time and may move, so a pointer returned here holds until the
// next call.
LuminousObject* NewLuminous() {
  if (numLuminous == g_capacity) {
    g_capacity += 16;
    luminousList = static_cast<LuminousObject*>(realloc(luminousList, sizeof(LuminousObject) * g_capacity));
  }
  LuminousObject* l = &luminousList[numLuminous++];
  *l = LuminousObject{};
  return l;
}

// The low 15 bits of frame are the index and bit 0x8000 is the bright mark, so it is masked off.
// Sprites or frames out of range give null, and the object then gives no light.
const SpriteFrame* FrameOf(const MobjBase* mo) {
  if (!sprites || mo->sprite < 0 || mo->sprite >= numsprites) return nullptr;
  const SpriteSet& set = sprites[mo->sprite];
  const int f = mo->frame & 0x7FFF;
  if (!set.frames || f >= set.numFrames) return nullptr;
  return &set.frames[f];
}

void AddObject(MobjBase* mo) {
  // A bright frame gives light unless ddflags has 0x1; with 0x800000 the object gives light
  // whatever its frame.
  const bool bright = (mo->frame & 0x8000) && !(mo->ddflags & 0x1);
  if (!bright && !(mo->ddflags & 0x800000)) return;
  const SpriteFrame* frame = FrameOf(mo);
  if (!frame) return;
  int rot = 0;
  // The top three bits choose one of eight views. 0x90000000 is half a turn plus half a 45-degree
  // step, which centres each view on its direction: an object facing the viewer has a difference
  // of 0x80000000, the sum wraps to 0x10000000, and the view is 0.
  if (frame->rotate) rot = static_cast<int>((R_PointToAngle(mo->x, mo->y) - mo->angle + 0x90000000u) >> 29);
  const int lump = frame->lump[rot];
  if (!spritelumps || lump < 0 || lump >= numspritelumps) return;
  LuminousObject* l = NewLuminous();
  l->thing = mo;
  l->flags = LUMF_CLIPPED;
  l->patch = lump;
  GL_PrepareSprite(lump);
  const SpriteLump& sl = spritelumps[lump];
  float size = sl.lightSize;
  float xOff = sl.lightX - sl.width / 2.0f;
  float yOff = sl.lightY;
  const LightDef* def = mo->state ? mo->state->light : nullptr;
  if (def) {
    // Zero in the definition means not given, so the value from the sprite stays.
    if (def->size) size = def->size;
    if (def->xOffset) xOff = def->xOffset;
    if (def->yOffset) yOff = def->yOffset;
    l->flags |= def->flagsValue;
  }
  l->xOff = xOff;
  // Height of the light above the object's z. With offY 56, yOff 16 and no floorclip, it lies 40
  // units up.
  l->center = sl.offY - mo->floorclip * FIX - yOff;
  if (!(mo->ddflags & 0x40) && mo->subsector && mo->subsector->sector) {
    // t is how far the sprite's lower edge lies above the floor; when negative, the light is
    // raised by as much as the sprite sinks in. With z and floor at 0, offY 50 and height 56, t is
    // -6 and the centre rises by 6.
    const float t = mo->z * FIX + sl.offY - sl.height - mo->subsector->sector->floorHeight * FIX;
    if (t < 0) l->center -= t;
  }
  // Settings forced past their ranges count as the nearest value they can
  // take; the products stay floats until they are known to fit.
  const float most = static_cast<float>(std::max(32, lumRadiusMax));
  const float wanted = lumRadiusScale * size * 40;
  // With the default settings, size 1 gives 120 and size 3 is held to 256. The negated comparison
  // also sends a NaN to 32 instead of into the integer cast.
  int radius = static_cast<int>(!(wanted > 32) ? 32 : wanted < most ? wanted : most);
  const float flare = (std::clamp(haloSize, 0, 100) + 50) * size * 0.6f;
  l->flareSize = !(flare > 8) ? 8 : static_cast<int>(std::min(flare, 1e6f));
  // Two bits of ddflags take off a quarter each step: value 3 turns 120 into 30. It comes after
  // the limits, so a dimmed light may go below 32.
  radius = static_cast<int>(radius * (1 - ((mo->ddflags >> 7) & 3) * 0.25f));
  l->radius = radius;
  // An all-black colour in the definition counts as not given, and the sprite's own colour is
  // used.
  if (def && (def->color[0] || def->color[1] || def->color[2])) {
    for (int c = 0; c < 3; c++) l->rgb[c] = static_cast<uint8_t>(std::clamp(def->color[c], 0.0f, 1.0f) * 255);
  } else {
    GL_GetSpriteColor(lump, l->rgb);
  }
  // Worked out when the light limit or the halo fade needs it; otherwise the distance stays 0.
  if ((lumMaxNum || haloFadeFar)) l->distance = P_QuickDistance(mo->x - viewer.x, mo->y - viewer.y);
  l->haloFactor = 1;
}

// Rebuilds both sets of chains from the final array. Objects are put in front, so a list runs from
// the last added to the first. An object outside the grid can still be listed under its subsector.
void Link() {
  // The indices come from the previous Link, so they are checked against the present table sizes.
  for (size_t c : g_linkedCells)
    if (c < g_cells.size()) g_cells[c] = nullptr;
  for (size_t k : g_linkedSubsectors)
    if (k < g_subsectorHeads.size()) g_subsectorHeads[k] = nullptr;
  g_linkedCells.clear();
  g_linkedSubsectors.clear();
  for (int i = 0; i < numLuminous; i++) {
    LuminousObject* l = &luminousList[i];
    int cx, cy;
    if (InGrid(l->thing->x, l->thing->y, &cx, &cy)) {
      const size_t c = static_cast<size_t>(cy) * g_width + cx;
      LuminousObject*& head = g_cells[c];
      // A cell is noted once, when its list gets its first object.
      if (!head) g_linkedCells.push_back(c);
      l->next = head;
      head = l;
    }
    const Subsector* s = l->thing->subsector;
    // The pointer must lie inside the current subsector array before its index can be taken by
    // subtraction.
    if (s && bw_map.subsectors && s >= bw_map.subsectors && s < bw_map.subsectors + bw_map.numSubsectors) {
      const size_t k = static_cast<size_t>(s - bw_map.subsectors);
      if (k < g_subsectorHeads.size()) {
        if (!g_subsectorHeads[k]) g_linkedSubsectors.push_back(k);
        l->ssNext = g_subsectorHeads[k];
        g_subsectorHeads[k] = l;
      }
    }
  }
}

// Algorithm 6: the light colour for a factor.
void LightColor(const LuminousObject* l, float f, uint8_t* out) {
  // Callers pass up to 1.5, so the clamp gives an area of full brightness before the fading
  // starts. With lumBright 0.6 and factor 1, a component of 200 becomes 120, or 60 in fog.
  f = std::clamp(f, 0.0f, 1.0f) * lumBright;
  if (GL_FogEnabled()) f *= 0.5f;
  for (int c = 0; c < 3; c++) out[c] = static_cast<uint8_t>(l->rgb[c] * f);
}

// The fields a light polygon uses, cleared (the vertices are written by
// the caller or RL_BuildPlanePoly; the whole record is large).
void ResetPoly(SurfacePoly* poly, int type, uint16_t flags) {
  poly->type = type;
  poly->flags = flags;
  poly->texw = poly->texh = 0;
  poly->texoffx = poly->texoffy = 0;
  poly->tex = 0;
  poly->detail = nullptr;
  poly->light.lum = nullptr;
  poly->top = poly->bottom = poly->length = 0;
  poly->numvertices = 0;
  poly->divs[0].num = poly->divs[1].num = 0;
  for (int i = 0; i < 2; i++) poly->vertices[i] = RendVertex{};
}

// Relies on numvertices, so it must be called after the vertices are in place.
void SetColors(SurfacePoly* poly, const uint8_t* rgb) {
  for (int i = 0; i < poly->numvertices && i < RL_MAX_POLY_VERTICES; i++)
    for (int c = 0; c < 3; c++) poly->vertices[i].color[c] = rgb[c];
}

// Algorithm 7: the polygon clipped to the square of half side r around (cx, cy).
int ClipToSquare(const PolyVertex* in, int count, float cx, float cy, float r, PolyVertex* out) {
  PolyBounds b = R_PolygonBounds(in, count);
  // A polygon whose bounds already fit in the square is copied unchanged, which skips the four
  // passes.
  if (b.minX >= cx - r && b.maxX <= cx + r && b.minY >= cy - r && b.maxY <= cy + r) {
    std::copy(in, in + count, out);
    return count;
  }
  // Kept from call to call: the clipping of a frame's lights allocates nothing.
  static std::vector<PolyVertex> cur, next;
  cur.assign(in, in + count);
  // Each edge: axis (0 x, 1 y), bound, keep the side above (1) or below (-1).
  const struct {
    int axis;
    float bound;
    // 1 keeps points at or above the bound, 0 keeps those at or below it.
    int keepAbove;
  } edges[] = {{1, cy - r, 1}, {1, cy + r, 0}, {0, cx - r, 1}, {0, cx + r, 0}};
  // Each pass cuts the outcome of the pass before against one edge, keeping inside points and
  // adding one wherever a side crosses the bound.
  for (const auto& e : edges) {
    next.clear();
    const size_t n = cur.size();
    for (size_t i = 0; i < n; i++) {
      const PolyVertex& a = cur[i];
      const PolyVertex& c = cur[(i + 1) % n];
      const float av = e.axis ? a.y : a.x, cv = e.axis ? c.y : c.x;
      const bool aIn = e.keepAbove ? av >= e.bound : av <= e.bound;
      const bool cIn = e.keepAbove ? cv >= e.bound : cv <= e.bound;
      if (aIn) next.push_back(a);
      if (aIn != cIn) {
        // The ends lie on different sides of the bound, so cv - av cannot be zero. From 10 to 30
        // with the bound at 15, t is 0.25.
        const float t = (e.bound - av) / (cv - av);
        next.push_back({a.x + (c.x - a.x) * t, a.y + (c.y - a.y) * t});
      }
    }
    cur.swap(next);
    if (cur.empty()) return 0;
  }
  // Clipping can add corners, so the result is held to the room that the caller's array has.
  const int n = std::min(static_cast<int>(cur.size()), MAX_POLY_VERTICES);
  std::copy(cur.begin(), cur.begin() + n, out);
  return n;
}

bool Holed(int texture) { return texture > 0 && R_TextureHoled(texture); }

// Travels as the void pointer through Lum_ForEachInBox to PlaneLight. Heights come from
// floorSector, polygon and segs from s.
struct SubsectorWork {
  SurfacePoly* poly;
  Sector* floorSector;
  Subsector* s;
  bool floorOk, ceilingOk;
};

// Two buffers for Rend_LinkedHeights, because WallLight needs the front and back results at the
// same time.
Sector g_frontCopy, g_backCopy;

// Algorithm 9: the light of one object on one seg's wall sections.
void WallLight(Seg* seg, LuminousObject* l, SurfacePoly* poly) {
  Line* line = seg->line;
  if (!line || !line->glowClass || !seg->side || !seg->frontSector) return;
  const Side* side = seg->side;
  Sector* front = Rend_LinkedHeights(seg->frontSector, &g_frontCopy);
  Sector* back = seg->backSector ? Rend_LinkedHeights(seg->backSector, &g_backCopy) : nullptr;
  const float fc = front->ceilingHeight * FIX, ff = front->floorHeight * FIX;
  const float bc = back ? back->ceilingHeight * FIX : 0, bf = back ? back->floorHeight * FIX : 0;
  // Over an opening, a middle texture with holes gets no light polygon, since a full quad would
  // also light the gaps.
  bool middle = side->midTexture && line->glowClass != 2 && (!back || !Holed(side->midTexture));
  // Between two sky ceilings the upper wall is not lit.
  bool upper = back && fc > bc && side->topTexture &&
               !(Rend_IsSkyFlat(front->ceilingPic) && Rend_IsSkyFlat(back->ceilingPic));
  bool lower = back && ff < bf && side->bottomTexture;
  if (!middle && !upper && !lower) return;
  if (!Rend_SegFacesViewer(seg->v1, seg->v2)) return;

  const float x1 = seg->v1->x * FIX, y1 = seg->v1->y * FIX;
  const float dx = seg->v2->x * FIX - x1, dy = seg->v2->y * FIX - y1;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len <= 0) return;
  const float ux = dx / len, uy = dy / len;
  const float px = l->thing->x * FIX, py = l->thing->y * FIX;
  const float r = static_cast<float>(l->radius);
  // For a seg running along +x, an object 64 units below it on the map gives d = 64; one above it
  // gives a negative d and is behind the wall.
  const float d = (px - x1) * uy - (py - y1) * ux;  // in front: on the right
  if (d < 0 || d > r) return;
  const float D = 2 * r;
  // The light's image is 2r wide and V high: a radius of 120 gives 240 x 218.
  const float V = std::trunc(2 * r * V_FACTOR);
  // Where the image's left edge falls along the seg, measured from v1. An object 100 units along
  // with radius 120 gives c = -20, so the quad starts at v1 with offS -20 and is at most 220 long.
  // At 300 units along, c is 180 and the quad starts there.
  const float c = (px - x1) * ux + (py - y1) * uy - r;
  const float length = seg->length > 0 ? seg->length : len;
  if (c > length || c < -2 * r) return;
  float start = 0, wallLength, offS;
  if (c > 0) {
    start = c;
    wallLength = std::min(D, length - c);
    offS = 0;
  } else {
    wallLength = std::min(length, D + c);
    offS = c;
  }
  uint8_t rgb[3];
  // Full strength up to a third of the radius, then falling to nothing at r; halfway out the
  // factor is 0.75.
  LightColor(l, 1.5f - 1.5f * d / r, rgb);

  struct Section {
    bool on;
    float top, bottom;
  } sections[3] = {{middle, 0, 0}, {upper, fc, bc}, {lower, bf, ff}};
  if (middle) {
    if (back) {
      // The opening runs from the higher floor to the lower ceiling. The texture is placed in it
      // once, not repeated, so the lit part must end where the texture does.
      float top = std::min(fc, bc), bottom = std::max(ff, bf);
      const float texH = static_cast<float>(R_TextureHeight(side->midTexture) >> 16);
      const float row = side->rowOffset * FIX;
      float t2, b2;
      // Line flag 0x10 places the texture from the bottom up. In an opening from 0 to 128, a
      // 72-high texture covers 0 to 72 with the flag and 56 to 128 without it.
      if (line->flags & 0x10) {
        b2 = bottom + row;
        t2 = b2 + texH;
      } else {
        t2 = top + row;
        b2 = t2 - texH;
      }
      sections[0].top = std::clamp(t2, bottom, top);
      sections[0].bottom = std::clamp(b2, bottom, top);
    } else {
      sections[0].top = fc;
      sections[0].bottom = ff;
    }
  }
  // Height of the image's upper edge; the image reaches from L down to L - V.
  const float L = l->thing->z * FIX + V_FACTOR * r + l->center;
  for (const Section& sec : sections) {
    if (!sec.on) continue;
    float top = sec.top, bottom = sec.bottom;
    if (L < bottom || L - V > top) continue;
    // When the section cuts the image's top off, the offset skips the lost part: L = 150 and top =
    // 128 give 22. When L is lower than top, the quad starts at L and the offset goes back to 0.
    float offT = L - top;
    if (bottom < L - V) bottom = L - V;
    if (L < top) {
      top = L;
      offT = 0;
    }
    ResetPoly(poly, RP_QUAD, RPF_LIGHT);
    poly->texw = static_cast<int32_t>(D);
    poly->texh = static_cast<int32_t>(V);
    poly->texoffx = offS;
    poly->texoffy = offT;
    poly->light.lum = l;
    poly->top = top;
    poly->bottom = bottom;
    poly->length = wallLength;
    poly->numvertices = 2;
    poly->vertices[0].pos[0] = x1 + ux * start;
    poly->vertices[0].pos[1] = y1 + uy * start;
    poly->vertices[1].pos[0] = poly->vertices[0].pos[0] + ux * wallLength;
    poly->vertices[1].pos[1] = poly->vertices[0].pos[1] + uy * wallLength;
    SetColors(poly, rgb);
    lumStorePoly(poly);
    // Marks that the seg has received at least one light polygon.
    seg->renderFlags |= 0x1;
  }
}

// Algorithm 5: the planes (and walls) of a subsector lit by one object.
int PlaneLight(LuminousObject* l, void* data) {
  SubsectorWork& w = *static_cast<SubsectorWork*>(data);
  Subsector* s = w.s;
  Sector* F = w.floorSector;
  // Set just when the object's own subsector is being lit, not when its light reaches a neighbour.
  if (rendHalo && l->thing->subsector == s) l->flags |= LUMF_RENDERED;
  const float z = l->thing->z * FIX + l->center;
  const int r = l->radius;
  // A light that has passed through a plane fades over a quarter of its radius instead of
  // vanishing at once. With radius 120 the band is 30, so a light 15 above the ceiling keeps half
  // its strength. A band of at least 1 avoids dividing by zero.
  int qi = r / 4;
  const float q = static_cast<float>(qi ? qi : 1);
  const float ceil = F->ceilingHeight * FIX, floor = F->floorHeight * FIX;
  float cf = z < ceil ? 1 : z - ceil < q ? 1 - (z - ceil) / q : 0;
  float ff = z > floor ? 1 : floor - z < q ? 1 - (floor - z) / q : 0;
  if (!w.ceilingOk) cf = 0;
  if (!w.floorOk) ff = 0;
  PolyVertex clipped[MAX_POLY_VERTICES];
  int count = 0;
  const PolyVertex* verts = nullptr;
  if (lumClip && (cf > 0 || ff > 0) && s->numVerts > 0) {
    count = ClipToSquare(SubsectorPoly(s), s->numVerts, l->thing->x * FIX, l->thing->y * FIX,
                         static_cast<float>(r), clipped);
    // The light's square misses the subsector altogether, so its walls are skipped as well.
    if (!count) return 1;
    verts = clipped;
  }
  SurfacePoly* poly = w.poly;
  // Adds one light polygon for a plane, where h is the light's distance from it. The colours are
  // set after RL_BuildPlanePoly because SetColors needs the finished vertex count.
  auto plane = [&](float height, float h, float factor, int reverse, uint8_t mark) {
    if (factor <= 0 || h >= r) return;
    uint8_t rgb[3];
    LightColor(l, (1.5f - 1.5f * h / r) * factor, rgb);
    ResetPoly(poly, RP_FLAT, RPF_LIGHT);
    poly->top = height;
    poly->light.lum = l;
    RL_BuildPlanePoly(poly, count, verts, reverse, s);
    SetColors(poly, rgb);
    lumStorePoly(poly);
    s->analysisFlags |= mark;
  };
  plane(ceil, std::max(0.0f, ceil - z), cf, 1, 0x2);
  plane(floor, std::max(0.0f, z - floor), ff, 0, 0x1);
  // The seg range is checked as a whole before the loop indexes bw_map.segs.
  if (s->firstSeg + s->segCount <= bw_map.numSegs)
    for (int i = 0; i < s->segCount; i++) {
      Seg* seg = &bw_map.segs[s->firstSeg + i];
      if (seg->line) WallLight(seg, l, poly);
    }
  return 1;
}

// Algorithm 8: the glow of a glowing floor or ceiling on one seg.
void WallGlow(Seg* seg, Sector* F, SurfacePoly* poly) {
  Line* line = seg->line;
  if (!line || !line->glowClass || !seg->side) return;
  if (!Rend_SegFacesViewer(seg->v1, seg->v2)) return;
  const Side* side = seg->side;
  const float fc = F->ceilingHeight * FIX, ff = F->floorHeight * FIX;
  struct Section {
    float top, bottom;
  };
  static std::vector<Section> sections;  // kept from seg to seg
  sections.clear();
  if (!seg->backSector) {
    sections.push_back({fc, ff});
  } else {
    // Held within the front sector's heights so that no section turns upside down. With the front
    // from 0 to 128 and a back floor at -16, bf is 0; the lower section is then empty and dropped
    // further down.
    const float bc = std::clamp(seg->backSector->ceilingHeight * FIX, ff, fc);
    const float bf = std::clamp(seg->backSector->floorHeight * FIX, ff, fc);
    if (side->midTexture && !Holed(side->midTexture) && line->glowClass != 2) sections.push_back({bc, bf});
    if (side->topTexture && line->glowClass != 3) sections.push_back({fc, bc});
    if (side->bottomTexture) sections.push_back({bf, ff});
  }
  const float G = static_cast<float>(lumGlowHeight);
  const float x1 = seg->v1->x * FIX, y1 = seg->v1->y * FIX;
  const float dx = seg->v2->x * FIX - x1, dy = seg->v2->y * FIX - y1;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len <= 0) return;
  const float ux = dx / len, uy = dy / len;
  for (int ceiling = 1; ceiling >= 0; ceiling--) {
    const int flat = ceiling ? F->ceilingPic : F->floorPic;
    // Ceiling and floor are handled separately, so a wall between two glowing planes can get two
    // quads.
    if (!(R_FlatGlowFlags(flat) & TXF_GLOW)) continue;
    GL_PrepareFlat(flat);
    uint8_t flatRgb[3];
    GL_GetFlatColor(flat, flatRgb);
    float f = lumBright * (GL_FogEnabled() ? 0.4f : 1);
    uint8_t rgb[3];
    for (int c = 0; c < 3; c++) rgb[c] = static_cast<uint8_t>(flatRgb[c] * f);
    // Taken by copy: trimming a section for the ceiling's glow must not shorten it for the floor's
    // pass.
    for (Section sec : sections) {
      if (ceiling) {
        if (sec.top < fc - G) continue;
        // The glow reaches G units from its plane: with a ceiling at 128 and G = 100, the quad
        // ends at 28 or at the section's own lower edge, whichever is higher.
        sec.bottom = std::max(sec.bottom, fc - G);
      } else {
        if (sec.bottom > ff + G) continue;
        sec.top = std::min(sec.top, ff + G);
      }
      if (sec.top <= sec.bottom) continue;
      ResetPoly(poly, RP_QUAD, RPF_LIGHT | RPF_WALL_GLOW);
      const float length = seg->length > 0 ? seg->length : len;
      // The quad is drawn in by lumShrink at both ends and at top and bottom; a 64-unit seg gives
      // 63.95 with the default.
      poly->length = length - 2 * lumShrink;
      poly->vertices[0].pos[0] = x1 + ux * lumShrink;
      poly->vertices[0].pos[1] = y1 + uy * lumShrink;
      poly->vertices[1].pos[0] = x1 + ux * (length - lumShrink);
      poly->vertices[1].pos[1] = y1 + uy * (length - lumShrink);
      poly->numvertices = 2;
      poly->top = sec.top - lumShrink;
      poly->bottom = sec.bottom + lumShrink;
      // The sign tells a ceiling's glow from a floor's, and the size is the glow height. texoffy
      // is the distance from the glowing plane to the section's nearer edge.
      poly->texoffx = ceiling ? G : -G;
      poly->texoffy = ceiling ? fc - sec.top : sec.bottom - ff;
      SetColors(poly, rgb);
      lumStorePoly(poly);
      seg->renderFlags |= 0x1;
    }
  }
}

}  // namespace

// Fits the grid to the map's vertexes and empties every chain head, so old list heads do not
// survive into the new map.
void Lum_StartMap() {
  const int numSubsectors = bw_map.subsectors ? bw_map.numSubsectors : 0;
  g_subsectorHeads.assign(static_cast<size_t>(numSubsectors > 0 ? numSubsectors : 0), nullptr);
  g_width = g_height = 0;
  g_cells.clear();
  g_linkedCells.clear();
  g_linkedSubsectors.clear();
  // Without vertexes the grid stays 0 x 0, and the grid queries then return 1 without calling
  // back.
  if (!bw_map.vertexes || bw_map.numVertexes <= 0) return;
  fixed_t minX = bw_map.vertexes[0].x, minY = bw_map.vertexes[0].y, maxX = minX, maxY = minY;
  for (int i = 1; i < bw_map.numVertexes; i++) {
    minX = std::min(minX, bw_map.vertexes[i].x);
    minY = std::min(minY, bw_map.vertexes[i].y);
    maxX = std::max(maxX, bw_map.vertexes[i].x);
    maxY = std::max(maxY, bw_map.vertexes[i].y);
  }
  g_originX = minX;
  g_originY = minY;
  // Taken in 64 bits because a map from -16384 to 16384 units spans 2^31 in fixed point, too much
  // for an int. That span gives 257 columns; the added one holds vertexes lying exactly on the far
  // edge.
  g_width = static_cast<int>((static_cast<int64_t>(maxX) - minX) >> 23) + 1;
  g_height = static_cast<int>((static_cast<int64_t>(maxY) - minY) >> 23) + 1;
  g_cells.assign(static_cast<size_t>(g_width) * g_height, nullptr);
  numLuminous = 0;
}

void Lum_ClearAll() {
  free(luminousList);
  luminousList = nullptr;
  // The capacity must fall to zero together with the list, so that the next NewLuminous allocates
  // again.
  numLuminous = g_capacity = 0;
  g_cells.clear();
  g_linkedCells.clear();
  g_linkedSubsectors.clear();
  g_subsectorHeads.clear();
  g_width = g_height = 0;
}

// Gathers the lights, cuts them to the limit, then stores pointers and links chains. That order
// matters, as growing and sorting both move the array's elements.
void Lum_BeginFrame() {
  lumReady = true;
  numLuminous = 0;
  if (!bw_map.sectors) return;
  for (int i = 0; i < bw_map.numSectors; i++)
    for (MobjBase* mo = bw_map.sectors[i].thingList; mo; mo = mo->snext) {
      // Cleared for each object first, so those that give no light, or are dropped by the limit,
      // end up with null.
      mo->lumObj = nullptr;
      AddObject(mo);
    }
  if (lumMaxNum > 0 && numLuminous > lumMaxNum) {
    // The nearest lights are kept. AddObject has filled in the distances because lumMaxNum is set,
    // and the stable sort keeps equally distant lights in their order from frame to frame.
    std::stable_sort(luminousList, luminousList + numLuminous,
                     [](const LuminousObject& a, const LuminousObject& b) { return a.distance < b.distance; });
    numLuminous = lumMaxNum;
  }
  for (int i = 0; i < numLuminous; i++) luminousList[i].thing->lumObj = &luminousList[i];
  Link();
}

// The box is min x, min y, max x, max y in fixed point. A callback returning 0 ends the walk and
// makes the result 0; a completed walk gives 1, even when nothing was found.
int Lum_ForEachInBox(const fixed_t box[4], void* data, int (*callback)(LuminousObject* lum, void* data)) {
  if (!g_width || !g_height) return 1;
  const int64_t x0 = (static_cast<int64_t>(box[0]) - g_originX) >> 23, y0 = (static_cast<int64_t>(box[1]) - g_originY) >> 23;
  const int64_t x1 = (static_cast<int64_t>(box[2]) - g_originX) >> 23, y1 = (static_cast<int64_t>(box[3]) - g_originY) >> 23;
  if (x1 < 0 || y1 < 0 || x0 >= g_width || y0 >= g_height) return 1;
  const int cx0 = static_cast<int>(std::max<int64_t>(x0, 0)), cy0 = static_cast<int>(std::max<int64_t>(y0, 0));
  const int cx1 = static_cast<int>(std::min<int64_t>(x1, g_width - 1)), cy1 = static_cast<int>(std::min<int64_t>(y1, g_height - 1));
  for (int y = cy0; y <= cy1; y++)
    for (int x = cx0; x <= cx1; x++) {
      // Inner cells lie wholly inside the box, so objects are compared with its edges just in the
      // outermost cells visited.
      const bool border = x == cx0 || x == cx1 || y == cy0 || y == cy1;
      for (LuminousObject* l = g_cells[static_cast<size_t>(y) * g_width + x]; l; l = l->next) {
        const MobjBase* t = l->thing;
        if (border && (t->x < box[0] || t->x > box[2] || t->y < box[1] || t->y > box[3])) continue;
        if (!callback(l, data)) return 0;
      }
    }
  return 1;
}

// Needs no early test for a square beyond the grid, since clamping leaves the loops empty: with 3
// columns and x0 = 5, cx0 is 5 and cx1 is 2.
int Lum_ForEachNear(fixed_t x, fixed_t y, fixed_t range, int (*callback)(LuminousObject* lum, fixed_t distance)) {
  if (!g_width || !g_height) return 1;
  const int64_t x0 = (static_cast<int64_t>(x) - range - g_originX) >> 23, y0 = (static_cast<int64_t>(y) - range - g_originY) >> 23;
  const int64_t x1 = (static_cast<int64_t>(x) + range - g_originX) >> 23, y1 = (static_cast<int64_t>(y) + range - g_originY) >> 23;
  const int cx0 = static_cast<int>(std::max<int64_t>(x0, 0)), cy0 = static_cast<int>(std::max<int64_t>(y0, 0));
  const int cx1 = static_cast<int>(std::min<int64_t>(x1, g_width - 1)), cy1 = static_cast<int>(std::min<int64_t>(y1, g_height - 1));
  for (int cy = cy0; cy <= cy1; cy++)
    for (int cx = cx0; cx <= cx1; cx++)
      for (LuminousObject* l = g_cells[static_cast<size_t>(cy) * g_width + cx]; l; l = l->next) {
        const fixed_t d = P_QuickDistance(l->thing->x - x, l->thing->y - y);
        // The cells cover a square and may hold objects farther off than range, so each distance
        // is checked before the callback sees it.
        if (d <= range && !callback(l, d)) return 0;
      }
  return 1;
}

void Lum_LightSubsector(SurfacePoly* poly, Sector* F, Subsector* s) {
  if (!F || !s) return;
  SubsectorWork w{poly, F, s, false, false};
  // A plane gets light when it is not sky and the eye is on its visible side: at or above the
  // floor, at or below the ceiling.
  w.floorOk = !Rend_IsSkyFlat(F->floorPic) && rendEyeZ >= F->floorHeight;
  w.ceilingOk = !Rend_IsSkyFlat(F->ceilingPic) && rendEyeZ <= F->ceilingHeight;
  poly->flags = RPF_LIGHT;
  const float m = static_cast<float>(lumRadiusMax);
  // Lights outside the subsector can still reach into it, so its bounds are widened by the largest
  // radius: an upper bound of 256 with the default becomes 512.
  const fixed_t box[4] = {static_cast<fixed_t>((s->bbox[0] - m) * 65536), static_cast<fixed_t>((s->bbox[1] - m) * 65536),
                          static_cast<fixed_t>((s->bbox[2] + m) * 65536), static_cast<fixed_t>((s->bbox[3] + m) * 65536)};
  Lum_ForEachInBox(box, &w, PlaneLight);
  // Plane glow depends on the flats and not on objects, so it is added even when no light is near.
  if (lumGlowWall && ((R_FlatGlowFlags(F->floorPic) & TXF_GLOW) || (R_FlatGlowFlags(F->ceilingPic) & TXF_GLOW)) &&
      s->firstSeg + s->segCount <= bw_map.numSegs)
    for (int i = 0; i < s->segCount; i++) {
      Seg* seg = &bw_map.segs[s->firstSeg + i];
      if (seg->line) WallGlow(seg, F, poly);
    }
}

// Gives the head of a chain to follow through ssNext, or null for an empty subsector or an index
// out of range. The chain lasts until the next frame's lights are gathered.
LuminousObject* Lum_SubsectorList(int subsector) {
  if (subsector < 0 || static_cast<size_t>(subsector) >= g_subsectorHeads.size()) return nullptr;
  return g_subsectorHeads[static_cast<size_t>(subsector)];
}

// Returns 0 when the lump is absent, so the texture code is not asked for it; the glow texture
// below follows the same rule.
unsigned Lum_LightTexture() { return W_FindNumForName("DLIGHT") >= 0 ? GL_SetLightTexture() : 0; }
unsigned Lum_GlowTexture() { return W_FindNumForName("WDLIGHT") >= 0 ? GL_PrepareGlowTexture() : 0; }

void Lum_Register() {
  // Old names point at the same variables as the new ones, so either name changes the same
  // setting. A pair's ranges must be kept equal, and the null row ends the table.
  static const Cvar vars[] = {
      {"dlClip", CVF_OLD_NAME, CVT_INT, &lumClip, 0, 1, nullptr},
      {"rend-light-clip", 0, CVT_INT, &lumClip, 0, 1, "1=Clip dynamic light polygons to the light's square."},
      {"dlFactor", CVF_OLD_NAME, CVT_FLOAT, &lumBright, 0, 1, nullptr},
      {"rend-light-bright", 0, CVT_FLOAT, &lumBright, 0, 1, "Intensity factor for dynamic lights."},
      {"MaxDl", CVF_OLD_NAME | CVF_NO_MAX, CVT_INT, &lumMaxNum, 0, 0, nullptr},
      {"rend-light-num", CVF_NO_MAX, CVT_INT, &lumMaxNum, 0, 0, "The maximum number of dynamic lights. 0=no limit."},
      {"rend-light-shrink", 0, CVT_FLOAT, &lumShrink, 0, 1, "Shrink dynamic light wall polygons horizontally."},
      {"r_dlRadFactor", CVF_OLD_NAME, CVT_FLOAT, &lumRadiusScale, 0.1f, 10, nullptr},
      {"rend-light-radius-scale", 0, CVT_FLOAT, &lumRadiusScale, 0.1f, 10, "A multiplier for dynlight radii."},
      {"r_dlMaxRad", CVF_OLD_NAME, CVT_INT, &lumRadiusMax, 64, 512, nullptr},
      {"rend-light-radius-max", 0, CVT_INT, &lumRadiusMax, 64, 512, "Maximum radius of dynamic lights."},
      {"WallGlow", CVF_OLD_NAME, CVT_INT, &lumGlowWall, 0, 1, nullptr},
      {"rend-glow-wall", 0, CVT_INT, &lumGlowWall, 0, 1, "1=Glowing planes light the walls."},
      {"GlowHeight", CVF_OLD_NAME, CVT_INT, &lumGlowHeight, 0, 1024, nullptr},
      {"rend-glow-height", 0, CVT_INT, &lumGlowHeight, 0, 1024, "Height of wall glow."},
      {nullptr, 0, 0, nullptr, 0, 0, nullptr}};
  Con_RegisterVariables(vars);
}
