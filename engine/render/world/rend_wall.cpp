// Wall segments: the sections of one seg (one-sided middle, sky strips,
// two-sided middle, upper and lower) into the render lists, solid walls
// clipped out of the angle clipper, and the plane adjustments of the line
// classes that the map analysis leaves.
#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/modules/bw_game.h"
#include "engine/render/bsp/r_subsector.h"
#include "engine/render/clip/c_clipper.h"
#include "engine/render/textures/gl_texprep.h"
#include "engine/render/data/r_data.h"
#include "engine/render/world/rend_view.h"
#include "engine/render/world/rend_world.h"

namespace {

// Turns one seg at a time into wall polygons for the render lists and, where the wall blocks the
// view, into a range of the angle clipper. Rend_WallSeg first lets the line's class change the
// shared rendPlanes, then drops segs facing away, and then builds the middle, sky, upper and lower
// sections in one reused polygon. The plane changes come before the facing test, so a wall that is
// never drawn can still move the floor or ceiling of its subsector. Heights are 16.16 fixed point
// in the map data and are multiplied by FIX to get map units.
constexpr float FIX = 1 / 65536.0f;

// Front and back need separate buffers because both results of Rend_LinkedHeights are used side by
// side until the end of Rend_WallSeg. Class 24 keeps its resulting pointer in rendPlanes after the
// call returns, so its buffer can't be a local variable.
Sector wallFrontCopy, wallBackCopy, class24Copy;

enum Section { SECTION_UPPER, SECTION_MIDDLE, SECTION_LOWER };

// An index outside the map, such as -1, gives null, so callers use the result as the test for
// whether a link exists.
Sector* SectorAt(int index) { return index >= 0 && index < bw_map.numSectors ? &bw_map.sectors[index] : nullptr; }

Side* LineSide(const Line* line, int which) {
  int n = line->sideNum[which];
  return n >= 0 && n < bw_map.numSides ? &bw_map.sides[n] : nullptr;
}

// Unlike SetCeiling, this leaves the light alone; a caller that wants the new sector's floor light
// sets floorLight or floorLightOverride itself.
void SetFloor(Sector* s) {
  rendPlanes.floorSector = s;
  rendPlanes.floorHeight = s->floorHeight;
}

void SetCeiling(Sector* s) {
  rendPlanes.ceilingSector = s;
  rendPlanes.ceilingHeight = s->ceilingHeight;
  rendPlanes.ceilingLight = Rend_PlaneLight(s, 1);
}

// Glow and dynamic-light marks of a wall section.
void GlowMarks(SurfacePoly* poly, const Line* line, const Seg* seg, const Sector* s, int texture, bool byTexture) {
  if (rendPlanes.underwater || !line->glowClass) return;
  // A glowing texture marks the wall only if the sector's floor flat doesn't glow as well.
  if (byTexture && (R_TextureGlowFlags(texture) & TXF_GLOW) && !(R_FlatGlowFlags(s->floorPic) & TXF_GLOW))
    poly->flags |= RPF_GLOW;
  if (seg->renderFlags & 0x1) poly->flags |= RPF_DLIT;
}

// The scale goes into the polygon's size only: a 128 wide texture with sx 0.5 gets texw 64, while
// glTex.width stays 128. Callers read glTex.height and glTex.masked afterwards, so they must do it
// before the next texture or flat is prepared.
void PrepareWallTexture(SurfacePoly* poly, int texture, float sx, float sy) {
  poly->tex = static_cast<int32_t>(GL_PrepareTexture(texture));
  poly->texw = static_cast<int32_t>(sx * glTex.width);
  poly->texh = static_cast<int32_t>(sy * glTex.height);
  poly->detail = glTex.detail;
}

void PrepareWallFlat(SurfacePoly* poly, int flat) {
  poly->tex = static_cast<int32_t>(GL_PrepareFlat(flat));
  poly->texw = static_cast<int32_t>(glTex.width);
  poly->texh = static_cast<int32_t>(glTex.height);
  poly->detail = glTex.detail;
}

void AddSolid(const Seg* seg) {
  C_AddSegRange(seg->v1->x * FIX, seg->v1->y * FIX, seg->v2->x * FIX, seg->v2->y * FIX);
}

// Class table A: returns false when the seg ends there.
bool ClassPlaneAdjustments(int cls, Seg* seg, Sector* s, Sector* k, float ff, float bf, float fc, float bc) {
  // Returning false makes Rend_WallSeg leave without drawing the seg, but changes already made to
  // the planes stay. For classes 26, 30, 41, 42, 43 and 49, missingParts bits 0x10 and 0x20 act
  // from the front sector and 0x40 and 0x80 from the back; 0x10 and 0x40 move the floor, 0x20 and
  // 0x80 the ceiling.
  PlaneState& p = rendPlanes;
  Line* line = seg->line;
  Sector* f = line->frontSector;
  Sector* b = line->backSector;
  int m = line->missingParts;
  Side* frontSide = LineSide(line, 0);
  Side* backSide = LineSide(line, 1);
  Side* side = seg->side;
  auto names = [](const Side* sd, int what) { return sd && (sd->texturesGiven & what); };
  switch (cls) {
    case 2:
    case 40:
      if (!p.substituted && !s->tag) p.floorLightOverride = Rend_PlaneLight(s, 0);
      break;
    case 3:
      if (side && side->rowOffset < 0 && line->frontSector != &bw_map.sectors[0]) p.neighbourFlag = 1;
      break;
    case 7:
      if (k && s == b && backSide) p.ceilingHeight = backSide->sector->ceilingHeight;
      break;
    case 11:
    case 20:
      p.neighbourFlag = 1;
      break;
    case 23:
    case 31:
      if (m & 0x10) {
        SetFloor(f);
        p.floorLightOverride = Rend_PlaneLight(f, 0);
      } else if ((m & 0x40) && b) {
        SetFloor(b);
        p.floorLightOverride = Rend_PlaneLight(b, 0);
      }
      // Class 23 ends here even if neither bit moved the floor; class 31 goes on to draw its
      // walls.
      if (cls == 23) return false;
      break;
    case 26:
    case 30:
    case 41:
    case 49:
      if (!b || SectorAt(f->heightSector) || SectorAt(b->heightSector)) break;
      // A ceiling whose sector is already linked to another one stays as it is; the floor has the
      // same guard below.
      if (!SectorAt(p.ceilingSector->ceilingLinkSector)) {
        if (s == f && (m & 0x20)) {
          Sector* c = b;
          // Class 41 keeps its own ceiling when its own side names a bottom texture and the
          // ceiling across the line isn't sky.
          if (cls == 41 && names(frontSide, TG_BOTTOM) && !Rend_IsSkyFlat(b->ceilingPic)) c = f;
          SetCeiling(c);
          if (names(backSide, TG_BOTTOM)) SetFloor(f);
        } else if (s == b && (m & 0x80)) {
          Sector* c = f;
          if (cls == 41 && names(backSide, TG_BOTTOM) && !Rend_IsSkyFlat(f->ceilingPic)) c = b;
          SetCeiling(c);
          if (names(frontSide, TG_BOTTOM)) SetFloor(b);
        }
      }
      if (!SectorAt(p.floorSector->floorLinkSector)) {
        // With bit 0x4 set the floor may only rise or stay level: from ff 32, a back floor of 64
        // is taken and one of 0 is not.
        if (s == f && (m & 0x10) && (!(m & 0x4) || ff <= b->floorHeight * FIX)) {
          SetFloor(b);
          if (names(backSide, TG_TOP)) {
            p.floorLight = Rend_PlaneLight(b, 0);
            SetCeiling(f);
          }
        } else if (s == b && (m & 0x40) && (!(m & 0x1) || ff <= f->floorHeight * FIX)) {
          SetFloor(f);
          if (names(frontSide, TG_TOP)) {
            p.floorLight = Rend_PlaneLight(f, 0);
            SetCeiling(b);
          }
        }
      }
      break;
    case 27: {
      Side* sd = (m & 0xC0) ? frontSide : backSide;
      Sector* from = (m & 0xC0) ? f : b;
      if (!(m & 0xF0) || !from) break;
      // The other sector's ceiling is taken only if it is no higher than both sides, and its floor
      // below only if it is no lower than both, so this can narrow the space but not widen it.
      if (!names(sd, TG_TOP) && from->ceilingHeight * FIX <= std::min(fc, bc)) {
        SetCeiling(from);
        p.floorLightOverride = Rend_PlaneLight(from, 0);
      }
      if (!names(sd, TG_BOTTOM) && from->floorHeight * FIX >= std::max(ff, bf)) {
        SetFloor(from);
        p.floorLightOverride = Rend_PlaneLight(from, 0);
      }
      // With no texture named on either side there is no wall to draw.
      if (!names(frontSide, TG_TOP | TG_MIDDLE | TG_BOTTOM) && !names(backSide, TG_TOP | TG_MIDDLE | TG_BOTTOM))
        return false;
      break;
    }
    case 28:
      if (!p.substituted && b) {
        if ((m & 0x10) && (m & 0x80)) {
          Rend_SetPlaneSectors(b, f);
          return false;
        }
        if ((m & 0x40) && (m & 0x20)) {
          Rend_SetPlaneSectors(f, b);
          return false;
        }
      }
      break;
    case 29:
      if (!p.substituted && (m & 0x20)) p.ceilingHeight = f->ceilingHeight;
      break;
    case 39:
      if (p.neighbourFlag == 0 && b) {
        Sector* h = SectorAt(b->heightSector);
        if (h && s->floorHeight <= h->floorHeight && frontSide) {
          p.floorSector = frontSide->sector;
          p.floorHeight = h->floorHeight;
          // Setting -1 makes the check above fail for later segs, so the first matching seg
          // decides the floor as long as the flag stands.
          p.neighbourFlag = -1;
          return false;
        }
      }
      break;
    case 42:
    case 43:
      if (!p.substituted && b) {
        if (s == f) {
          if (m & 0x20) SetCeiling(b);
          if ((m & 0x10) && b->floorHeight * FIX > ff) SetFloor(b);
        } else if (s == b) {
          if (m & 0x80) SetCeiling(f);
          if ((m & 0x40) && f->floorHeight * FIX > ff) SetFloor(f);
        }
        // Unsubstituted segs with a back sector end here. Substituted ones go on to Rend_WallSeg,
        // which takes both plane heights from the height sector instead.
        return false;
      }
      break;
    case 60:
      if (!b) break;
      // Class 60 compares the whole value, so a line with two bits set, such as 0x30, moves
      // nothing.
      if (s == b && m == 0x20) SetCeiling(f);
      if (s == f && m == 0x80) SetCeiling(b);
      if (s == b && m == 0x10) SetFloor(f);
      if (s == f && m == 0x40) SetFloor(b);
      return false;
    case 61:
      if (!p.substituted && !s->tag) p.floorLightOverride = Rend_PlaneLight(s, 0);
      if (s->floorSource == INT_MAX) return false;
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

// The sign of a cross product tells the side: for a seg from (0,0) to (64,0), a viewer at (32,-10)
// gives 64 * 10 = 640, so the right-hand side is the front. A viewer exactly on the line gives 0
// and counts as behind.
int Rend_SegFacesViewer(const Vertex* v1, const Vertex* v2) {
  float x1 = v1->x * FIX, y1 = v1->y * FIX, x2 = v2->x * FIX, y2 = v2->y * FIX;
  return ((y1 - y2) * (x1 - rendView.viewX) + (x2 - x1) * (y1 - rendView.viewY)) > 0;
}

// The stored scale is in eighths and is inverted here: 16 gives 0.5 and 4 gives 2. A zero entry,
// an invalid texture number or a missing table leaves the factor at 1.
void Rend_TextureScale(int texture, float* sx, float* sy) {
  *sx = *sy = 1;
  if (texture <= 0 || texture >= numtextures || !textureScaleX) return;
  if (textureScaleX[texture]) *sx = 8.0f / textureScaleX[texture];
  if (textureScaleY[texture]) *sy = 8.0f / textureScaleY[texture];
}

// Splits the two vertical edges of a wall at the floor and ceiling heights of other sectors that
// share its end vertices, so that neighbouring walls meet at common points instead of leaving
// cracks. For a wall from 0 to 128, a neighbour with floor 32 and ceiling 128 adds only 32, since
// heights on the wall's own ends don't count.
void Rend_WallDivisions(SurfacePoly* poly, const Seg* seg, const Sector* front, const Sector* back, int section) {
  if (rendPlanes.substituted || !vertexOwners) return;
  float lo = front->floorHeight * FIX, hi = front->ceilingHeight * FIX;
  if (back && section == SECTION_UPPER) lo = std::max(lo, back->ceilingHeight * FIX);
  if (back && section == SECTION_LOWER) hi = std::min(hi, back->floorHeight * FIX);
  poly->divs[0].num = poly->divs[1].num = 0;
  const Vertex* ends[2] = {seg->v1, seg->v2};
  for (int d = 0; d < 2; d++) {
    long vi = ends[d] - bw_map.vertexes;
    // A seg end that isn't in the map's vertex array has no owner list, so that edge stays whole.
    if (vi < 0 || vi >= bw_map.numVertexes) continue;
    const VertexOwners& own = vertexOwners[vi];
    if (own.count < 2) continue;
    RendDivisions& div = poly->divs[d];
    for (int i = 0; i < own.count; i++) {
      const Sector* o = &bw_map.sectors[own.sectors[i]];
      if (o == front || o == back) continue;
      for (float z : {o->ceilingHeight * FIX, o->floorHeight * FIX}) {
        // Once the edge is full, further heights are dropped rather than written past the array.
        if (!(z > lo && z < hi) || div.num >= RL_MAX_DIVISIONS) continue;
        if (std::find(div.pos, div.pos + div.num, z) != div.pos + div.num) continue;
        div.pos[div.num++] = z;
        poly->type = RP_DIVQUAD;
      }
    }
  }
  // The v1 edge runs upward and the v2 edge downward, so the two lists together go around the quad
  // in one direction.
  std::sort(poly->divs[0].pos, poly->divs[0].pos + poly->divs[0].num);
  std::sort(poly->divs[1].pos, poly->divs[1].pos + poly->divs[1].num, std::greater<float>());
}

void Rend_WallSeg(Seg* seg, Sector* s) {
  if (!seg->v1 || !seg->v2 || !s || !seg->side) return;
  PlaneState& p = rendPlanes;
  Line* line = seg->line;
  Side* side = seg->side;
  Sector* k = seg->backSector;
  int cls = line->lineClass;
  int m = line->missingParts;

  // While the tracker is on, each lower floor replaces the last, so the plane ends up at the
  // lowest floor met among the segs.
  if (p.tracker32 != INT_MAX && s->floorHeight < p.tracker32) {
    p.tracker32 = p.floorHeight = s->floorHeight;
    p.floorSector = s;
  }
  Sector* fs = Rend_LinkedHeights(s, &wallFrontCopy);
  float ff = fs->floorHeight * FIX, fc = fs->ceilingHeight * FIX;
  float bf = 0, bc = 0;
  Sector* ks = nullptr;
  if (k) {
    ks = Rend_LinkedHeights(k, &wallBackCopy);
    bf = ks->floorHeight * FIX;
    bc = ks->ceilingHeight * FIX;
  }
  if (p.tracker12 != INT_MAX && s->floorHeight < p.tracker12) {
    p.tracker12 = p.floorHeight = fs->floorHeight;
    p.floorSector = s;
  }
  if (!ClassPlaneAdjustments(cls, seg, s, k, ff, bf, fc, bc)) return;
  float stepHeight = 0;
  if (cls != 8 && line->partnerLine >= 0 && line->partnerLine < bw_map.numLines) {
    if (s == line->frontSector) {
      SetFloor(line->frontSector);
    } else {
      // Seen from behind, the lower section is shortened by the height of the partner line's front
      // middle texture; the amount is applied where its top is set.
      const Side* partnerFront = LineSide(&bw_map.lines[line->partnerLine], 0);
      if (side->bottomTexture && partnerFront && partnerFront->midTexture > 0 && partnerFront->midTexture < numtextures)
        stepHeight = textures[partnerFront->midTexture]->height;
    }
  }
  if (!p.neighbour && k && k != s && side->rowOffset >= 0) p.neighbour = s;

  // Being static, the polygon still holds the previous seg's values, so whatever a section relies
  // on must be set again.
  static SurfacePoly poly;
  poly.type = RP_QUAD;
  poly.flags = 0;
  poly.numvertices = 2;
  poly.divs[0].num = poly.divs[1].num = 0;
  poly.vertices[0].pos[0] = seg->v1->x * FIX;
  poly.vertices[0].pos[1] = seg->v1->y * FIX;
  poly.vertices[1].pos[0] = seg->v2->x * FIX;
  poly.vertices[1].pos[1] = seg->v2->y * FIX;
  if (!Rend_SegFacesViewer(seg->v1, seg->v2)) return;

  int midTex = side->midTexture, topTex = side->topTexture, bottomTex = side->bottomTexture;
  float r0 = side->rowOffset * FIX;
  if (line->sideNum[0] != 0 && line->sideNum[1] != 0) {
    Sector* f = line->frontSector;
    Sector* b = line->backSector;
    if (cls == 24 && b) {
      Sector* lower = f->floorHeight <= b->floorHeight ? f : b;
      int16_t fl, cl;
      Sector* r = Rend_LinkedSector(lower, &class24Copy, &fl, &cl);
      p.floorSector = p.ceilingSector = r;
      p.floorHeight = r->floorHeight;
      p.ceilingHeight = r->ceilingHeight;
      return;
    }
    // Seen from the front, class 25 is drawn with the heights of the two sides exchanged and the
    // back side's middle texture and row offset; the top and bottom textures stay its own.
    if (cls == 25 && !p.substituted && s == f && k) {
      std::swap(ff, bf);
      std::swap(fc, bc);
      if (const Side* back = LineSide(line, 1)) {
        midTex = back->midTexture;
        r0 = back->rowOffset * FIX;
      }
    }
    if ((cls == 42 || cls == 43) && b) {
      if (p.substituted) {
        Sector* h = SectorAt((m & 0xC0) ? b->heightSector : f->heightSector);
        if (h) {
          p.floorHeight = h->floorHeight;
          p.ceilingHeight = h->ceilingHeight;
        }
      }
      return;
    }
  }

  for (RendVertex& v : poly.vertices) v.dist = 0;
  poly.vertices[0].dist = RL_ViewDepth(poly.vertices[0].pos[0], poly.vertices[0].pos[1]);
  poly.vertices[1].dist = RL_ViewDepth(poly.vertices[1].pos[0], poly.vertices[1].pos[1]);
  // Set only past the facing test and the class exits, so a seg seen from behind doesn't put its
  // line on the automap.
  line->flags |= ML_MAPPED;
  float sx, sy;
  Rend_TextureScale(midTex ? midTex : topTex ? topTex : bottomTex, &sx, &sy);
  poly.length = seg->length;
  // Only the side's offset is scaled, not the distance along the line: with sx 0.5, offset 32 and
  // seg offset 64 give 80.
  float offsetS = side->textureOffset * FIX * sx + seg->offset * FIX;
  float r = r0 * sy;
  poly.texoffx = offsetS;
  RL_ShadeVertices(&poly, static_cast<int16_t>(Rend_ClampLight(p.substituted ? p.floorLight : s->lightLevel)), s->rgb);
  // Light is computed once, and reset() gives each later section these same ends. It does not
  // touch texoffy, top, bottom or the texture, which the sections must set themselves.
  const RendVertex shaded[2] = {poly.vertices[0], poly.vertices[1]};
  auto reset = [&]() {
    poly.type = RP_QUAD;
    poly.flags = 0;
    poly.texoffx = offsetS;
    poly.divs[0].num = poly.divs[1].num = 0;
    poly.vertices[0] = shaded[0];
    poly.vertices[1] = shaded[1];
  };
  bool lowerUnpegged = line->flags & ML_DONTPEGBOTTOM, upperUnpegged = line->flags & ML_DONTPEGTOP;

  // One-sided middle.
  if (midTex && !k) {
    PrepareWallTexture(&poly, midTex, sx, sy);
    float h = glTex.height;
    // Unpegged at the bottom, the texture's last row sits on the floor: a 128 high texture on a 72
    // high wall starts at row 56.
    poly.texoffy = lowerUnpegged ? h - (fc - ff) + r : r;
    GlowMarks(&poly, line, seg, s, midTex, true);
    poly.top = fc;
    poly.bottom = ff;
    Rend_WallDivisions(&poly, seg, fs, nullptr, SECTION_MIDDLE);
    RL_StorePoly(&poly);
    AddSolid(seg);
  }
  // Sky strip above the ceiling.
  float skyK = s->skyMaskHeight * FIX;
  // The strip is needed only where the sky reaches higher here than behind the seg: with fc 128
  // and skyK 64, a back sector whose sky top is 128 leaves 128 to 192 to cover.
  if (skyK != 0 && (!k || k->skyMaskHeight * FIX + bc < skyK + fc)) {
    reset();
    poly.flags = RPF_SKY_MASK;
    poly.bottom = fc;
    poly.top = fc + skyK;
    RL_StorePoly(&poly);
  }
  if (!k) return;

  bool drawBottom = bf > ff && !(Rend_IsSkyFlat(s->floorPic) && Rend_IsSkyFlat(k->floorPic));
  bool drawTop = bc < fc;
  float opening = bc - bf;
  bool clipped = false;
  if (opening <= 0 || bc <= ff || bf >= fc) {
    bool topGapMissing = bc < fc && !topTex && midTex;
    bool bottomGapMissing = bf > ff && !bottomTex && midTex;
    // A closed opening normally blocks the view. If an upper or lower gap has no texture while a
    // middle one exists, the seg stays out of the clipper, so what lies behind it is still drawn.
    if (!topGapMissing && !bottomGapMissing) {
      AddSolid(seg);
      clipped = true;
    }
  }
  if (opening <= 0 && m != 0x80 && Rend_IsSkyFlat(s->ceilingPic) && skyK + fc > bc &&
      (!topTex || Rend_IsSkyFlat(k->ceilingPic))) {
    reset();
    poly.flags = RPF_SKY_MASK;
    poly.top = fc + skyK;
    poly.bottom = bc;
    RL_StorePoly(&poly);
  }
  if (cls == 55) return;

  // Two-sided middle.
  if (midTex) {
    reset();
    // ot and ob bound the opening both sectors share, and bt is the top of the lower wall, held at
    // or below the front ceiling.
    float ot = std::min(bc, fc), ob = std::max(bf, ff), bt = std::min(fc, bf);
    PrepareWallTexture(&poly, midTex, sx, sy);
    bool holed = glTex.masked;
    float h = glTex.height;
    if (holed) poly.flags |= RPF_MASKED;
    poly.texoffy = 0;
    Sector* F = line->frontSector;
    Sector* B = line->backSector ? line->backSector : k;
    float top = 0, bottom = 0;
    bool place = true, storeNow = false;
    switch (cls) {
      case 3: case 4: case 5: case 6: case 8: case 12: case 13: case 14: case 33: case 38: case 59:
        if (lowerUnpegged) {
          // These classes hang the texture at its full height without cropping it to the opening.
          // The base is the front sector's own height measured down from fc: with a front sector
          // from 0 to 128 and fc 128 it is 0, or 32 if the back floor is 32 higher.
          bottom = F->floorHeight * FIX - F->ceilingHeight * FIX + fc + r0;
          if (B->floorHeight > F->floorHeight) bottom += (B->floorHeight - F->floorHeight) * FIX;
          top = bottom + h;
        } else {
          top = (p.substituted ? B->ceilingHeight * FIX : ot) + r0;
          if (s->flags & 0x10) top = std::max(top, p.substituted ? B->floorHeight * FIX : ob);
          bottom = top - h;
        }
        break;
      case 16:
        top = ot;
        bottom = ob;
        break;
      case 17: {
        const Side* bs = LineSide(line, 1);
        const Side* fsd = LineSide(line, 0);
        if (m == 0 && bs) {
          top = (bs->sector->ceilingHeight - bs->sector->floorHeight) * FIX + fc;
          if (topTex) top -= h;
          bottom = top - (fc - ff);
        } else if (fsd) {
          top = (fsd->sector->ceilingHeight - fsd->sector->floorHeight) * FIX + fc;
          bottom = top - opening;
        }
        break;
      }
      case 18:
        bottom = ff;
        top = ff + r0;
        break;
      case 19:
        if (const Side* bs = LineSide(line, 1)) {
          bottom = bs->sector->ceilingHeight * FIX;
          top = bottom + h;
        }
        break;
      case 29:
      case 45:
        if (lowerUnpegged) {
          bottom = ob + r;
          top = bottom + h;
        } else {
          top = ot + r;
          bottom = top - h;
        }
        // This drops the upper section; class 45 can still get a lower one, while class 29 leaves
        // before it.
        drawTop = false;
        break;
      default: {
        if (ot <= ob) {
          place = false;
          break;
        }
        if (lowerUnpegged) {
          bottom = ob + r;
          top = bottom + h;
        } else {
          top = ot + r;
          bottom = top - h;
        }
        if (bottom < ob) bottom = ob;
        // Rows cut off at the top must be skipped in the texture too, or the picture would slide:
        // a top of 144 in an opening ending at 128 gives texoffy 16. Cutting the bottom needs no
        // offset, as rows count from the top.
        if (top > ot) {
          poly.texoffy = top - ot;
          top = ot;
        }
        const Side* fsd = LineSide(line, 0);
        const Side* bsd = LineSide(line, 1);
        bool named = (fsd && (fsd->texturesGiven & (TG_TOP | TG_BOTTOM))) || (bsd && (bsd->texturesGiven & (TG_TOP | TG_BOTTOM)));
        if (cls == 21) {
          poly.texoffy = 0;
        } else if (cls == 22) {
          poly.texoffy = h;
        } else if (!named) {
          if (top - bottom == h) {
            poly.texoffy = 0;
          } else if ((s->flags & 0x4) && fsd && !fsd->bottomTexture) {
            top = bottom + h;
            poly.texoffy = 0;
          }
        }
        GlowMarks(&poly, line, seg, s, midTex, true);
        // The same texture continues below, so the middle is carried down to the floor; storeNow
        // then passes by the translucent and clipper cases.
        if (!topTex && midTex == bottomTex && bottom == bt) {
          bottom = ff;
          storeNow = true;
        }
        break;
      }
    }
    if (place) {
      // Keeps the middle from overlapping the lower section, which is drawn later.
      if (!storeNow && bottomTex && drawBottom && bottom < bt) bottom = bt;
      poly.top = top;
      poly.bottom = bottom;
      if (storeNow) {
        RL_StorePoly(&poly);
      } else if (line->lineFlagsEx & LFX_TRANSLUCENT) {
        if (r != 0 && !(cls >= 16 && cls <= 19)) {
          const Side* fsd = LineSide(line, 0);
          const Side* bsd = LineSide(line, 1);
          if (static_cast<int>(r) & 1) {
            poly.texoffy = 0;
          } else if (ot - ob >= 8 && fsd && bsd && fsd->rowOffset != bsd->rowOffset) {
            poly.texoffy = r;
            poly.top = std::min(poly.top - r, ot);
            poly.bottom = std::max(poly.bottom + r, ob);
          }
        }
        poly.flags &= ~RPF_MASKED;
        RL_TranslucentWallToSprite(&poly, 0, line->lineFlagsEx);
      } else {
        if (holed) {
          if (cls == 29) {
            if (Sector* rs = SectorAt(line->renderSector)) poly.bottom = std::max(poly.bottom, rs->floorHeight * FIX);
          }
        } else if (!clipped && line->frontSector != line->backSector && poly.top >= ot && ob >= poly.bottom) {
          // A middle without holes that fills the whole opening hides everything behind it, so it
          // clips like a one-sided wall. The clipped flag prevents adding the range twice.
          AddSolid(seg);
        }
        RL_StorePoly(&poly);
      }
    }
  }
  if (cls == 29 || cls == 33) return;

  float sxU = sx, syU = sy, sxL = sx, syL = sy;
  // With neither a middle nor a top texture, sx and sy already came from the bottom texture, so no
  // second lookup is needed.
  if ((midTex || topTex) && topTex) Rend_TextureScale(topTex, &sxU, &syU);
  if ((midTex || topTex) && bottomTex) Rend_TextureScale(bottomTex, &sxL, &syL);
  if (cls == 44) {
    if (k->flags & 0x1) {
      reset();
      PrepareWallTexture(&poly, topTex, sxU, syU);
      // The texture hangs from one opening height above the ceiling: fc 128, opening 64 and a 64
      // high texture give 128 to 192.
      poly.top = fc + opening;
      poly.bottom = poly.top - glTex.height;
      poly.texoffx = std::fabs(side->textureOffset * FIX);
      poly.texoffy = 0;
      RL_StorePoly(&poly);
      return;
    }
  }
  // Upper section.
  if (cls != 56 && drawTop && !(Rend_IsSkyFlat(s->ceilingPic) && Rend_IsSkyFlat(k->ceilingPic))) {
    reset();
    poly.texoffy = r;
    if (topTex) {
      PrepareWallTexture(&poly, topTex, sxU, syU);
      // By default the texture's last row meets the back ceiling: a 128 high texture on a 40 high
      // section starts at row 88.
      if (!upperUnpegged) poly.texoffy = glTex.height - (fc - bc) + r;
      GlowMarks(&poly, line, seg, s, topTex, true);
    } else {
      // Without a texture the gap is filled with the back sector's ceiling flat; the lower section
      // uses its floor flat in the same way.
      PrepareWallFlat(&poly, k->ceilingPic);
      GlowMarks(&poly, line, seg, s, 0, false);
    }
    poly.top = fc;
    poly.bottom = std::max(bc, ff);
    Rend_WallDivisions(&poly, seg, fs, ks, SECTION_UPPER);
    RL_StorePoly(&poly);
  }
  // Lower section.
  if (cls == 61) {
    // Class 61 replaces the usual lower section with a band from this sector's floorSource up to
    // the back floor, drawn only where the back sector has no source of its own.
    if (s->floorSource < INT_MAX && k->floorSource == INT_MAX && bf > s->floorSource * FIX) {
      reset();
      PrepareWallFlat(&poly, k->floorPic);
      poly.texoffy = r;
      poly.top = bf;
      poly.bottom = s->floorSource * FIX;
      RL_StorePoly(&poly);
    }
    return;
  }
  if (drawBottom) {
    reset();
    poly.texoffy = r;
    int lower = bottomTex;
    const Side* backSide = LineSide(line, 1);
    if (!lower && s == line->frontSector && backSide && backSide->bottomTexture > 0) lower = backSide->bottomTexture;
    bool holed = false;
    if (lower) {
      PrepareWallTexture(&poly, lower, sxL, syL);
      holed = glTex.masked;
      GlowMarks(&poly, line, seg, s, lower, true);
    } else {
      PrepareWallFlat(&poly, k->floorPic);
      GlowMarks(&poly, line, seg, s, 0, false);
    }
    // Unpegged, the texture is lined up with the front ceiling: with fc 128 and bf 32 the section
    // starts at row 96 plus the row offset.
    if (lowerUnpegged && !(holed && upperUnpegged)) poly.texoffy += fc - bf;
    float top;
    if (bf > fc) {
      // A back floor above the front ceiling is cut at the ceiling, and the rows cut off are
      // skipped: bf 160 and fc 128 add 32.
      poly.texoffy += bf - fc;
      top = fc;
    } else {
      top = bf;
    }
    poly.top = top - stepHeight;
    poly.bottom = ff;
    // A step as high as the section leaves nothing to draw: bf 32, ff 0 and a step of 32 would
    // give an empty polygon.
    if (poly.top > poly.bottom) {
      Rend_WallDivisions(&poly, seg, fs, ks, SECTION_LOWER);
      RL_StorePoly(&poly);
    }
  }
}
