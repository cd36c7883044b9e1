/*
 * Draws the 3D world of one frame and holds the console command for fog. Rend_DrawWorld sets up
 * the eye and the clipper, then Rend_WalkNode goes through the BSP tree from near to far. Each
 * subsector it reaches settles its heights, sectors and light in the shared rendPlanes, hands over
 * its sprites and walls, and stores its floor and ceiling in the render lists, which are drawn at
 * the end. Rend_ViewTransform has to run before the walk, because it may move rendEyeZ, and the
 * choice of water level and of visible planes depends on that height.
 */
#include "engine/render/world/rend_world.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "engine/core/base/m_args.h"
#include "engine/core/console/con_msg.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/modules/bw_values.h"
#include "engine/render/bsp/r_subsector.h"
#include "engine/render/clip/c_clipper.h"
#include "engine/render/draw2d/gl_draw.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/textures/gl_texprep.h"
#include "engine/render/lights/lum_main.h"
#include "engine/render/particles/rend_particle.h"
#include "engine/render/shadows/rend_shadow.h"
#include "engine/render/bsp/r_bsp.h"
#include "engine/render/data/r_data.h"
#include "engine/render/sky/r_sky.h"
#include "engine/render/world/rend_view.h"
#include "kv/qgl.h"
#include "kv/world.h"

RendView rendView;
PlaneState rendPlanes;
int rendLight = 1, rendHalo = 5, rendSpriteLit = 1, rendLightAmbient = 0;
int rendFrameCount;
angle_t rendViewAngle;
fixed_t rendEyeX, rendEyeY, rendEyeZ;
float rendLookDir;
MobjBase* rendViewMobj;
bool lumAllow = false;
bool rendCullHidden = true;

namespace {

constexpr fixed_t UNIT = 0x10000;
bool firstSubsector = false;
// The sector pointers in rendPlanes can point here, so what they show lasts only until
// Rend_LinkedSector is next called with this buffer.
Sector subsectorCopy;  // the substitute sector of the subsector being drawn
std::vector<int> nodeFrame;  // the frame each node was last walked in

// The box (min x, min y, max x, max y) of the polygons of each BSP child,
// so that the walk passes by a child whose polygons all lie in directions
// already hidden: none of them would be drawn. A node on a cycle of the
// tree gets an endless box and is always walked.
struct ChildBox {
  float box[4];
};
// The first five fields record what the boxes were made from. Rend_DrawWorld compares them with
// the current map each frame and remakes the boxes when one differs.
struct NodeBoxes {
  const BspNode* nodes = nullptr;
  const Subsector* subsectors = nullptr;
  int numNodes = -1, numSubsectors = -1;
  unsigned polygons = 0;
  std::vector<ChildBox> node;        // by node
  std::vector<ChildBox> subsector;   // by subsector
  std::vector<uint8_t> state;        // 0 not yet, 1 being made, 2 made
} nodeBoxes;

// The minimum lies above the maximum, so widening this box by another gives exactly the other box,
// and ChildHidden can tell that nothing was ever added.
constexpr float kEmptyBox[4] = {1e30f, 1e30f, -1e30f, -1e30f};
constexpr float kEndlessBox[4] = {-1e30f, -1e30f, 1e30f, 1e30f};

void Widen(float* box, const float* other) {
  box[0] = std::min(box[0], other[0]);
  box[1] = std::min(box[1], other[1]);
  box[2] = std::max(box[2], other[2]);
  box[3] = std::max(box[3], other[3]);
}

const float* ChildBoxOf(uint32_t child);

// Works out a node's box from its two children, depth first, and keeps it, so later calls just
// return it. State 1 marks the nodes on the current recursion path; meeting one again means the
// tree loops.
const float* NodeBoxOf(uint32_t n) {
  NodeBoxes& b = nodeBoxes;
  ChildBox& own = b.node[n];
  if (b.state[n] == 2) return own.box;
  if (b.state[n] == 1) {  // a cycle: every node on it is walked
    std::copy(kEndlessBox, kEndlessBox + 4, own.box);
    return own.box;
  }
  b.state[n] = 1;
  float box[4];
  std::copy(kEmptyBox, kEmptyBox + 4, box);
  for (int side = 0; side < 2; side++) Widen(box, ChildBoxOf(static_cast<uint32_t>(bw_map.nodes[n].children[side])));
  std::copy(box, box + 4, own.box);  // endless when a child led back here
  b.state[n] = 2;
  return own.box;
}

// Reads a child index the way Rend_WalkNode does: with the subsector bit set it is a subsector,
// and 0xFFFFFFFF stands for subsector 0. An index out of range gets the empty box, which matches
// the walk, where it draws nothing.
const float* ChildBoxOf(uint32_t child) {
  if (child & NF_SUBSECTOR) {
    uint32_t s = child == 0xFFFFFFFFu ? 0 : child & ~NF_SUBSECTOR;
    return s < static_cast<uint32_t>(bw_map.numSubsectors) ? nodeBoxes.subsector[s].box : kEmptyBox;
  }
  return child < static_cast<uint32_t>(bw_map.numNodes) ? NodeBoxOf(child) : kEmptyBox;
}

// The subsector boxes must be complete before the first NodeBoxOf call, since node boxes are
// joined from them and then kept. A subsector without a polygon keeps the empty box and adds
// nothing to its parents.
void MakeNodeBoxes() {
  NodeBoxes& b = nodeBoxes;
  b.nodes = bw_map.nodes;
  b.subsectors = bw_map.subsectors;
  b.numNodes = bw_map.numNodes;
  b.numSubsectors = bw_map.numSubsectors;
  b.polygons = subsectorPolygonsMade;
  b.subsector.assign(static_cast<size_t>(std::max(0, bw_map.numSubsectors)), ChildBox{});
  for (int i = 0; i < bw_map.numSubsectors; i++) {
    float* box = b.subsector[i].box;
    std::copy(kEmptyBox, kEmptyBox + 4, box);
    const Subsector& s = bw_map.subsectors[i];
    const PolyVertex* poly = SubsectorPoly(&s);
    for (int k = 0; poly && k < s.numVerts; k++) {
      const float v[4] = {poly[k].x, poly[k].y, poly[k].x, poly[k].y};
      Widen(box, v);
    }
  }
  const size_t nodes = static_cast<size_t>(std::max(0, bw_map.numNodes));
  b.node.assign(nodes, ChildBox{});
  b.state.assign(nodes, 0);
  for (size_t n = 0; n < nodes; n++) NodeBoxOf(static_cast<uint32_t>(n));
}

// Whether every polygon of the child lies in directions the clipper has
// hidden whole. Far enough from the box (the angles of points are rounded),
// its directions are those of its corners, widened by a margin.
bool ChildHidden(uint32_t child) {
  const float* box = ChildBoxOf(child);
  if (box[0] > box[2] || box[1] > box[3]) return true;  // no polygons
  // kNear is in map units. kMargin is in 16-bit angle units, where 65536 is a full turn, so 64 is
  // about a third of a degree on either side.
  constexpr float kNear = 64;
  constexpr int kMargin = 64;
  const float x = rendView.viewX, y = rendView.viewY;
  if (x > box[0] - kNear && x < box[2] + kNear && y > box[1] - kNear && y < box[3] + kNear) return false;
  // Corner angles are taken as signed distances from the first corner, so a box lying across angle
  // 0 still gives one short span. With first at 65500 and another corner at 100 the distance is
  // 136, not -65400.
  const uint16_t first = C_MapPointAngle(box[0], box[1]);
  int low = 0, high = 0;
  for (int k = 1; k < 4; k++) {
    const uint16_t a = C_MapPointAngle(box[k & 1 ? 2 : 0], box[k & 2 ? 3 : 1]);
    const int d = static_cast<int16_t>(static_cast<uint16_t>(a - first));
    low = std::min(low, d);
    high = std::max(high, d);
  }
  // The signed distances can be trusted only while the span stays below half a turn (0x8000). A
  // span near that size counts as visible, which costs some drawing but loses nothing.
  if (high - low + 2 * kMargin >= 0x7000) return false;
  return !C_IsSpanOpen(static_cast<uint16_t>(first + low - kMargin), static_cast<uint16_t>(first + high + kMargin));
}

bool IsLineClassHidden(int c) { return c == 1 || c == 32 || c == 34 || c == 35 || c == 36 || c == 58 || c == 63; }

// Prefers the subsector already stored in the viewer's map object and searches the tree by eye
// position only without one. The result is null when the map has no subsectors.
const Sector* ViewerSector() {
  if (rendViewMobj && rendViewMobj->subsector) return rendViewMobj->subsector->sector;
  if (!bw_map.subsectors) return nullptr;
  Subsector* s = R_SubsectorAtPoint(rendEyeX, rendEyeY);
  return s ? s->sector : nullptr;
}

// Links between sectors are plain indices. One that is negative or past the end means no link, so
// callers test the pointer instead of the index.
Sector* SectorAt(int index) {
  return index >= 0 && index < bw_map.numSectors ? &bw_map.sectors[index] : nullptr;
}

// The deep-water sector of the viewer's sector, if any.
Sector* ViewerHeightSector() {
  const Sector* v = ViewerSector();
  return v ? SectorAt(v->heightSector) : nullptr;
}

// Copies just the SectorBase part. Whatever Sector adds to it stays in the copy as it was.
void CopyBase(Sector* copy, const Sector* from) {
  *static_cast<SectorBase*>(copy) = *static_cast<const SectorBase*>(from);
}

void DrawPlanes(Subsector* s, int index);

}  // namespace

int Rend_IsSkyFlat(int flat) { return flat == skyflatnum; }

// The tint is handed over as a function, not a value, so a later caller gets the tint that
// Rend_ViewTransform set most recently.
void Rend_StartUp() {
  C_InitPools();
  RL_InitAllLists();
  Rend_InitSky();
  lumAllow = ArgPresent("-lumAllow") != 0;
  glViewTint = []() { return rendView.viewTint; };
}

void Rend_ResetGraphics() {
  GL_ClearTextureMemory();
  RL_FreeAllLists();
  Lum_ClearAll();
}

// Full bright wins over everything; otherwise the level is raised to the ambient light and cut at
// 255. With an ambient light of 96, level 40 becomes 96 and level 300 becomes 255. StorePlane
// narrows the result to a byte and relies on that cap.
int Rend_ClampLight(int level) {
  if (bw_values.fullBright) return 255;
  if (level < rendLightAmbient) level = rendLightAmbient;
  return level > 255 ? 255 : level;
}

// A plane may borrow its light from another sector. The link is followed one step: the other
// sector's own light links are not looked at.
int16_t Rend_PlaneLight(const Sector* sector, int ceiling) {
  const Sector* from = SectorAt(ceiling ? sector->ceilingLightSector : sector->floorLightSector);
  return (from ? from : sector)->lightLevel;
}

// A null sector leaves that plane as it is. The floor light goes into floorLightOverride, which
// DrawPlanes moves to floorLight later, while the ceiling light takes effect at once.
void Rend_SetPlaneSectors(Sector* floor, Sector* ceiling) {
  PlaneState& p = rendPlanes;
  if (floor) {
    p.floorSector = floor;
    p.floorHeight = floor->floorHeight;
    p.floorLightOverride = Rend_PlaneLight(floor, 0);
  }
  if (ceiling) {
    p.ceilingSector = ceiling;
    p.ceilingHeight = ceiling->ceilingHeight;
    p.ceilingLight = Rend_PlaneLight(ceiling, 1);
  }
}

// Picks the layer of a sector with a height sector h that the viewer is in. Take a sector from 0
// to 128, h from 40 to 100 and no sky flats, with the viewer's own height sector at the same
// levels: an eye at 30 gets 0 to 40, an eye at 60 gets 40 to 100, and an eye at 110 gets 100 to
// 128. Without h the sector itself is returned and copy is not written.
Sector* Rend_LinkedSector(Sector* sector, Sector* copy, int16_t* floorLight, int16_t* ceilingLight) {
  if (floorLight) *floorLight = Rend_PlaneLight(sector, 0);
  if (ceilingLight) *ceilingLight = Rend_PlaneLight(sector, 1);
  Sector* h = SectorAt(sector->heightSector);
  if (!h) {
    rendPlanes.underwater = false;
    return sector;
  }
  // The layer is decided by the height sector of the viewer's own sector, not by h, so the whole
  // view agrees on whether the eye is under water.
  Sector* v = ViewerHeightSector();
  rendPlanes.underwater = v && rendEyeZ <= v->floorHeight;
  CopyBase(copy, sector);
  // A null floorLight asks for heights alone. When it is given, ceilingLight must be given too,
  // because lightsFromH writes through both.
  bool full = floorLight != nullptr;
  auto lightsFromH = [&]() {
    if (!full) return;
    copy->lightLevel = h->lightLevel;
    *floorLight = Rend_PlaneLight(h, 0);
    *ceilingLight = Rend_PlaneLight(h, 1);
  };
  if (rendPlanes.underwater) {
    copy->ceilingHeight = h->floorHeight;
    if (full) {
      copy->floorPic = h->floorPic;
      copy->flatOffset[0] = h->flatOffset[0];
      copy->flatOffset[1] = h->flatOffset[1];
    }
    // With a sky ceiling in h, floor and ceiling meet at the same height. The layer then has no
    // room in it, and Rend_DrawSubsector stops early unless its line class exception applies.
    if (Rend_IsSkyFlat(h->ceilingPic)) {
      copy->floorHeight = h->floorHeight;
      if (full) {
        copy->ceilingPic = copy->floorPic;
        copy->flatOffset[2] = copy->flatOffset[0];
        copy->flatOffset[3] = copy->flatOffset[1];
      }
    } else if (full) {
      copy->ceilingPic = h->ceilingPic;
      copy->flatOffset[2] = h->flatOffset[2];
      copy->flatOffset[3] = h->flatOffset[3];
    }
    lightsFromH();
  } else if (v && rendEyeZ >= v->ceilingHeight && sector->ceilingHeight > h->ceilingHeight) {
    copy->floorHeight = copy->ceilingHeight = h->ceilingHeight;
    if (full) {
      copy->floorPic = copy->ceilingPic = h->ceilingPic;
      copy->flatOffset[0] = copy->flatOffset[2] = h->flatOffset[2];
      copy->flatOffset[1] = copy->flatOffset[3] = h->flatOffset[3];
    }
    if (!Rend_IsSkyFlat(h->floorPic)) {
      copy->ceilingHeight = sector->ceilingHeight;
      if (full) {
        copy->floorPic = h->floorPic;
        copy->flatOffset[0] = h->flatOffset[0];
        copy->flatOffset[1] = h->flatOffset[1];
      }
    }
    lightsFromH();
  } else {
    // Between the two levels only the heights change; flats and light stay those of the sector
    // itself.
    copy->floorHeight = h->floorHeight;
    copy->ceilingHeight = h->ceilingHeight;
  }
  rendPlanes.substituted = true;
  return copy;
}

// For callers that need the heights of some other sector while a subsector is being drawn.
// DrawPlanes still has to know whether the drawn subsector was substituted, so that flag is put
// back.
Sector* Rend_LinkedHeights(Sector* sector, Sector* copy) {
  bool was = rendPlanes.substituted;
  Sector* s = Rend_LinkedSector(sector, copy, nullptr, nullptr);
  rendPlanes.substituted = was;
  return s;
}

// Looks through the two-sided lines of the subsector for a sector whose planes should be drawn in
// place of its own, and returns its index or -1. Seg order matters, as several cases end the
// search at once.
int Rend_FindRenderSector(const Subsector* s, int own, fixed_t* tracker12, fixed_t* tracker32) {
  int result = -1;
  if (s->firstSeg + s->segCount > bw_map.numSegs) return -1;
  for (int i = 0; i < s->segCount; i++) {
    const Seg& seg = bw_map.segs[s->firstSeg + i];
    const Line* line = seg.line;
    if (!line || !line->backSector) continue;
    if ((s->analysisFlags & 0x4) && line->lineClass != 57 && line->frontSector == line->backSector &&
        line->frontSector != s->sector) {
      if (line->renderSector >= 0) return line->renderSector;
      if (line->frontSector->ceilingHeight <= s->sector->ceilingHeight)
        return static_cast<int>(line->frontSector - bw_map.sectors);
    }
    // Classes 12 and 32 note a floor height for the caller and end the search with the candidate
    // found so far, which may still be -1.
    switch (line->lineClass) {
      case 12:
        *tracker12 = line->frontSector->floorHeight;
        return result;
      case 32:
        *tracker32 = line->frontSector->floorHeight;
        return result;
      case 13: {
        const Sector* r = SectorAt(line->renderSector);
        return r && r->floorHeight == s->lowestFloor ? line->renderSector : line->renderSector2;
      }
      default:
        break;
    }
    if (line->renderSector >= 0 && line->renderSector != own) {
      if (result < 0) {
        result = line->renderSector;
      } else if (line->renderSector != result) {
        const Sector* a = SectorAt(result);
        const Sector* b = SectorAt(line->renderSector);
        // The first candidate is kept unless a later one has the same floor and a lower ceiling.
        // If sector 5 spans 0 to 128 and sector 9 spans 0 to 96, sector 9 is returned.
        if (a && b && a->floorHeight == b->floorHeight && b->ceilingHeight < a->ceilingHeight) return line->renderSector;
      }
    }
  }
  return result;
}

// Adds an occlusion plane at each step in floor or ceiling height that can hide something from the
// eye. With a front floor at 0, a back floor at 24 and the eye at 16, the plane lies at 24; with
// the eye at 30 none is added. Segs facing the other way have their ends swapped to keep one
// winding.
void Rend_SubsectorOcclusion(const Subsector* s, int facing) {
  const Sector* f = s->sector;
  float vz = rendView.viewZ;
  for (int i = 0; i < s->segCount; i++) {
    const Seg& seg = bw_map.segs[s->firstSeg + i];
    if (!seg.line || !seg.backSector) continue;
    if (Rend_SegFacesViewer(seg.v1, seg.v2) != facing) continue;
    const Sector* b = seg.backSector;
    PolyVertex first{seg.v1->x / 65536.0f, seg.v1->y / 65536.0f}, second{seg.v2->x / 65536.0f, seg.v2->y / 65536.0f};
    if (!facing) std::swap(first, second);
    float ff = f->floorHeight / 65536.0f, bf = b->floorHeight / 65536.0f;
    float fc = f->ceilingHeight / 65536.0f, bc = b->ceilingHeight / 65536.0f;
    if (!(Rend_IsSkyFlat(f->floorPic) && Rend_IsSkyFlat(b->floorPic)) &&
        ((bf > ff && vz < bf) || (bf < ff && vz > ff)))
      C_AddOcclusionPlane(first, second, std::max(ff, bf), 0);
    if (!(Rend_IsSkyFlat(f->ceilingPic) && Rend_IsSkyFlat(b->ceilingPic)) &&
        ((bc < fc && vz > bc) || (bc > fc && vz < fc)))
      C_AddOcclusionPlane(first, second, std::min(fc, bc), 1);
  }
}

void Rend_ViewTransform(int pitchFlag) {
  fixed_t eyeZ = rendEyeZ;
  Sector* h = ViewerHeightSector();
  if (h) {
    // Keeps the eye at least one unit from the water level. With the level at 40 and the eye at
    // 40.5, a rising or resting viewer is moved to 42 and a falling one to 39. A second call would
    // not move it again.
    fixed_t d = std::abs(h->floorHeight - eyeZ);
    if (d < UNIT) {
      bool rising = !rendViewMobj || rendViewMobj->momz >= 0;
      eyeZ = rising ? eyeZ + d + UNIT : eyeZ - d - UNIT;
    }
    uint32_t tint = eyeZ < h->floorHeight ? h->tintBelow : eyeZ > h->ceilingHeight ? h->tintAbove : h->tintBetween;
    if (eyeZ < h->floorHeight) {
      // A height sector without a tint below water keeps the last underwater tint in use.
      if (tint) rendView.underwaterTint = tint;
      rendView.viewTint = rendView.underwaterTint;
    } else {
      rendView.viewTint = tint;
    }
  } else {
    rendView.viewTint = 0;
  }
  rendEyeZ = eyeZ;
  rendView.viewX = rendEyeX / 65536.0f;
  rendView.viewY = rendEyeY / 65536.0f;
  rendView.viewZ = eyeZ / 65536.0f;
  // Map angles start at east and grow towards north, so north (0x40000000, 90 degrees) gives a yaw
  // of 0 and east gives -90.
  rendView.yaw = static_cast<float>(rendViewAngle * 360.0 / 4294967296.0 - 90);
  qgl.QG_MatrixMode(QGL_MODELVIEW);
  qgl.QG_LoadIdentity();
  if (pitchFlag) {
    rendView.pitch = rendLookDir * 0.7727272727f;
    qgl.QG_Rotatef(rendView.pitch, 1, 0, 0);
    qgl.QG_Rotatef(rendView.yaw, 0, 1, 0);
  }
  // OpenGL applies these calls to a point in reverse order: first the move to the eye, then the
  // vertical stretch, then the rotations. Map z is height, which is y in renderer space.
  qgl.QG_Scalef(1, 1.2f, 1);
  qgl.QG_Translatef(-rendView.viewX, -rendView.viewZ, -rendView.viewY);
}

void Rend_WalkNode(uint32_t n) {
  while (!C_IsFull()) {
    // The first subsector is drawn whatever the clipper says; after it a
    // hidden child is passed by.
    if (rendCullHidden && !firstSubsector && ChildHidden(n)) return;
    if (n & NF_SUBSECTOR) {
      uint32_t s = n == 0xFFFFFFFFu ? 0 : n & ~NF_SUBSECTOR;
      if (s < static_cast<uint32_t>(bw_map.numSubsectors)) Rend_DrawSubsector(static_cast<int>(s));
      return;
    }
    // A child index that leaves the tree or comes back to a node walked in
    // this frame ends the walk there.
    if (n >= static_cast<uint32_t>(bw_map.numNodes) || nodeFrame[n] == rendFrameCount) return;
    nodeFrame[n] = rendFrameCount;
    const BspNode* node = &bw_map.nodes[n];
    // The side holding the eye is walked first by recursion, so its walls can close the clipper
    // before the loop goes on with the far side.
    int side = R_PointOnNodeSide(rendEyeX, rendEyeY, node);
    Rend_WalkNode(static_cast<uint32_t>(node->children[side]));
    n = static_cast<uint32_t>(node->children[side ^ 1]);
  }
}

void Rend_DrawSubsector(int index) {
  Subsector* s = &bw_map.subsectors[index];
  if (!s->sector) return;
  // The drawn polygon must still be open in the clipper. The first subsector skips this test as
  // well as the one on its box.
  if (!firstSubsector && !C_IsPolygonOpen(SubsectorPoly(s), s->numVerts)) return;
  firstSubsector = false;
  PlaneState& p = rendPlanes;
  p.substituted = false;
  // Rend_LinkedSector sets the substituted flag but does not clear it, so it has to be cleared
  // just before. A substituted sector also rules out the search for a render sector below.
  p.floorSector = p.ceilingSector = Rend_LinkedSector(s->sector, &subsectorCopy, &p.floorLight, &p.ceilingLight);
  p.tracker12 = p.tracker32 = INT_MAX;
  if (!p.substituted && (s->analysisFlags & 0x8)) {
    int own = static_cast<int>(s->sector - bw_map.sectors);
    int r = Rend_FindRenderSector(s, own, &p.tracker12, &p.tracker32);
    if (Sector* rs = SectorAt(r)) {
      p.floorSector = p.ceilingSector = Rend_LinkedSector(rs, &subsectorCopy, &p.floorLight, &p.ceilingLight);
    }
  }
  p.neighbour = nullptr;
  p.neighbourFlag = 0;
  p.floorLightOverride = -1;
  // DrawPlanes reads these two bits to mark the floor and the ceiling as dynamically lit. They are
  // cleared before this frame's lights are looked at, or old lighting would remain.
  s->analysisFlags &= ~0x3;
  bool segsOk = s->firstSeg + s->segCount <= bw_map.numSegs;
  if (segsOk)
    for (int i = 0; i < s->segCount; i++) bw_map.segs[s->firstSeg + i].renderFlags &= ~0x3;
  p.floorHeight = p.floorSector->floorHeight;
  p.ceilingHeight = p.floorSector->ceilingHeight;
  if (p.ceilingHeight - p.floorHeight <= 0) {
    const Sector* own = s->sector;
    bool class24 = own->lineCount >= 3 && own->lines[0]->lineClass == 24;
    if (!class24) return;
  }
  int own = static_cast<int>(s->sector - bw_map.sectors);
  if (sectorInfo && own < numSectorInfo) sectorInfo[own].flags |= SIF_VISIBLE;

  SurfacePoly poly{};
  if (rendLight && !p.underwater) Lum_LightSubsector(&poly, p.floorSector, s);
  if (lumAllow) {
    // Lights are tested between the two passes. The near edges of the subsector, turned away from
    // the viewer, can hide a light inside it; the edges facing the viewer lie behind the light and
    // matter for what is drawn later.
    Rend_SubsectorOcclusion(s, 0);
    for (LuminousObject* l = Lum_SubsectorList(index); l; l = l->ssNext) {
      l->flags &= ~LUMF_CLIPPED;
      const MobjBase* t = l->thing;
      if (!C_IsPointOpen(t->x / 65536.0f, t->y / 65536.0f, t->z / 65536.0f + l->center)) l->flags |= LUMF_CLIPPED;
    }
    Rend_SubsectorOcclusion(s, 1);
  }
  PG_SectorVisible(static_cast<int>(s->sector - bw_map.sectors));
  R_AddSprites(s->sector);
  if (segsOk)
    for (int i = 0; i < s->segCount; i++) {
      Seg* seg = &bw_map.segs[s->firstSeg + i];
      if (seg->line && !IsLineClassHidden(seg->line->lineClass)) Rend_WallSeg(seg, seg->frontSector);
    }
  // Planes come after walls, so that changes made to rendPlanes during the wall pass are seen.
  DrawPlanes(s, index);
}

namespace {

// One static polygon serves every plane, so a field left unset would carry over from the plane
// before. That is why the sky branch fills in the texture fields too.
void StorePlane(Subsector* s, Sector* from, fixed_t height, int16_t light, int flat, const float* offsets, uint16_t flags,
                int reverse) {
  static SurfacePoly poly;
  poly.flags = flags;
  poly.type = RP_FLAT;
  if (Rend_IsSkyFlat(flat)) {
    poly.flags |= RPF_SKY_MASK;
    poly.tex = 0;
    poly.texw = poly.texh = 64;
    poly.detail = nullptr;
  } else {
    if (R_FlatGlowFlags(flat) & TXF_GLOW) poly.flags |= RPF_GLOW;
    // The size and detail are read from glTex straight after the flat is prepared, before another
    // texture can replace them.
    poly.tex = static_cast<int32_t>(GL_PrepareFlat(flat));
    poly.texw = static_cast<int32_t>(glTex.width);
    poly.texh = static_cast<int32_t>(glTex.height);
    poly.detail = glTex.detail;
  }
  poly.texoffx = offsets[0];
  poly.texoffy = offsets[1];
  poly.top = height / 65536.0f;
  poly.vertices[0].color[0] = static_cast<uint8_t>(Rend_ClampLight(light));
  RL_BuildPlanePoly(&poly, 0, nullptr, reverse, s);
  // The shading used the subsector's sector colour; a plane of another sector takes its own.
  if (from && from != s->sector && !(poly.flags & RPF_LIGHT))
    RL_ShadeVertices(&poly, static_cast<int16_t>(Rend_ClampLight(light)), from->rgb);
  RL_StorePoly(&poly);
}

void DrawPlanes(Subsector* s, int) {
  PlaneState& p = rendPlanes;
  // A neighbour found for this subsector comes before the light overrides: once this branch is
  // entered they are skipped, even when neither inner case fits.
  if (p.neighbourFlag > 0 && p.neighbour && !p.substituted) {
    Sector* n = p.neighbour;
    if (n == p.ceilingSector) {
      p.floorSector = n;
      p.floorLight = Rend_PlaneLight(n, 0);
    } else if (!Rend_IsSkyFlat(n->ceilingPic) && Rend_IsSkyFlat(p.ceilingSector->ceilingPic) &&
               n->floorHeight == p.ceilingSector->floorHeight && p.ceilingSector->ceilingHeight >= n->ceilingHeight) {
      p.floorSector = p.ceilingSector = n;
      p.ceilingHeight = n->ceilingHeight;
      p.floorLight = p.ceilingLight = n->lightLevel;
    }
  } else if (p.floorLightOverride >= 0) {
    p.floorLight = p.floorLightOverride;
  } else if (s->lightOverride >= 0) {
    p.floorLight = s->lightOverride;
  }
  Sector* link = nullptr;
  // INT_MIN for the ceiling source and INT_MAX for the floor source mean that none is set.
  if (p.ceilingSector->ceilingSource > INT_MIN) p.ceilingHeight = p.ceilingSector->ceilingSource;
  if (p.floorSector->floorSource < INT_MAX) {
    p.floorHeight = p.floorSector->floorSource;
  } else if (Sector* l = SectorAt(p.floorSector->floorLinkSector)) {
    // The linked floor replaces the real one when both ceilings match and it lies higher, yet
    // below the eye. With a floor at 0, a linked floor at 24 and the eye at 41, the floor is drawn
    // at 24; with the eye at 20 it stays at 0.
    if (p.ceilingHeight == l->ceilingHeight && l->floorHeight > p.floorHeight && l->floorHeight < rendEyeZ) {
      p.floorHeight = l->floorHeight;
      link = l;
    }
  }
  if (Sector* c = SectorAt(p.floorSector->ceilingLinkSector)) {
    p.ceilingSector = c;
    p.ceilingHeight = c->ceilingHeight;
    p.ceilingLight = Rend_PlaneLight(c, 1);
  }
  // Floor.
  if (rendEyeZ > p.floorHeight) {
    uint16_t flags = (s->analysisFlags & 0x1) ? RPF_DLIT : 0;
    Sector* from = p.floorSector;
    int16_t light = p.floorLight;
    if (link && link->ceilingHeight == p.floorSector->ceilingHeight) {
      from = link;
      light = Rend_PlaneLight(link, 0);
    } else if (light == 0 && p.floorSector != s->sector) {
      light = p.floorSector->lightLevel;
    }
    if (Rend_IsSkyFlat(from->floorPic)) rlSkyVisible |= 0x2;
    StorePlane(s, from, p.floorHeight, light, from->floorPic, &from->flatOffset[0], flags, 0);
  }
  // Second floor.
  if (Sector* g = SectorAt(s->lightSector)) {
    // A second floor is stored besides the first, not in place of it, when the light sector's
    // floor is at another height.
    if (g->floorHeight != p.floorSector->floorHeight) {
      p.floorSector = g;
      p.floorHeight = g->floorHeight;
      if (rendEyeZ > p.floorHeight) {
        uint16_t flags = (s->analysisFlags & 0x1) ? RPF_DLIT : 0;
        if (Rend_IsSkyFlat(g->floorPic)) rlSkyVisible |= 0x2;
        StorePlane(s, g, p.floorHeight, Rend_PlaneLight(g, 0), g->floorPic, &g->flatOffset[0], flags, 0);
      }
    }
  }
  // This comes after the other ceiling choices and so has the last word.
  if (Sector* c = SectorAt(s->ceilingOverride)) {
    p.ceilingSector = c;
    p.ceilingHeight = c->ceilingHeight;
    p.ceilingLight = Rend_PlaneLight(c, 1);
  }
  // Ceiling.
  fixed_t height = p.ceilingHeight;
  uint16_t flags = (s->analysisFlags & 0x2) ? RPF_DLIT : 0;
  if (Rend_IsSkyFlat(p.ceilingSector->ceilingPic)) {
    // The sky mask is lifted in a local height, so rendPlanes keeps the real ceiling height. Under
    // water the ceiling is the water surface and is not lifted.
    if (!p.underwater) height += p.ceilingSector->skyMaskHeight;
    rlSkyVisible |= 0x1;
  }
  if (rendEyeZ < height)
    StorePlane(s, p.ceilingSector, height, p.ceilingLight, p.ceilingSector->ceilingPic, &p.ceilingSector->flatOffset[2],
               flags, 1);
}

}  // namespace

void Rend_DrawWorld() {
  rendFrameCount++;
  lumReady = false;
  qgl.QG_Clear(QGL_DEPTH_BUFFER);
  Rend_ViewTransform(1);
  RL_BeginFrame();
  C_ClearAll();
  R_ClearSectorFlags();
  if (rendLight || rendHalo || rendSpriteLit) Lum_BeginFrame();

  // Beyond this pitch straight up or down comes into view and any direction may be visible, so
  // nothing is hidden in advance.
  float c = 90 - viewFovY / 2;
  float pitch = rendView.pitch;
  if (-c <= pitch && pitch <= c) {
    // Half the field of view in 16-bit angles, as 91.022224 is 65536 / 720. A field of 90 degrees
    // gives 8192, or 45 degrees. Looking level, everything beyond 45 degrees to either side is
    // closed; the open part widens with pitch until it reaches twice that at the limit.
    uint16_t h = static_cast<uint16_t>(static_cast<int>(cameraFov * 91.022224f));
    uint16_t e = static_cast<uint16_t>(static_cast<int>((std::fabs(pitch) / c + 1) * h));
    uint16_t a = static_cast<uint16_t>(rendViewAngle >> 16);
    C_AddAngleRange(static_cast<uint16_t>(a + e), static_cast<uint16_t>(a + 0x8000));
    C_AddAngleRange(static_cast<uint16_t>(a + 0x8000), static_cast<uint16_t>(a + 0x10000 - e));
  }
  firstSubsector = true;
  double yaw = rendViewAngle * (2 * M_PI / 4294967296.0);
  rendView.viewCos = static_cast<float>(std::cos(yaw));
  rendView.viewSin = static_cast<float>(std::sin(yaw));
  // The frame counter was raised above, so a fresh -1 does not match the current frame and every
  // node can be walked.
  if (static_cast<int>(nodeFrame.size()) != bw_map.numNodes) nodeFrame.assign(bw_map.numNodes > 0 ? bw_map.numNodes : 0, -1);
  const NodeBoxes& boxes = nodeBoxes;
  if (boxes.nodes != bw_map.nodes || boxes.subsectors != bw_map.subsectors || boxes.numNodes != bw_map.numNodes ||
      boxes.numSubsectors != bw_map.numSubsectors || boxes.polygons != subsectorPolygonsMade)
    MakeNodeBoxes();
  // The root is the last node. A map without nodes gives 0xFFFFFFFF here, which the walk takes as
  // subsector 0.
  if (bw_map.subsectors && bw_map.numSubsectors > 0) Rend_WalkNode(static_cast<uint32_t>(bw_map.numNodes - 1));
  Rend_DrawShadows();
  RL_DrawAll();
}

// Returns 1 when the command was carried out or the help was printed, and 0 for an unknown
// command, an unknown mode or a wrong number of arguments.
int CCmdFog(int argc, char** argv) {
  if (argc < 2) {
    Con_Print("Usage: %s (cmd) (args)\n", argv[0]);
    Con_Print("Commands: on, off, mode, color, start, end, density.\n");
    Con_Print("Modes: linear, exp, exp2.\n");
    Con_Print("Color is given as RGB (0-255).\n");
    Con_Print("Start and end are for linear fog, density for exponential.\n");
    return 1;
  }
  const char* cmd = argv[1];
  if (!strcasecmp(cmd, "on")) {
    GL_EnableFog(1);
    Con_Print("Fog is now active.\n");
    return 1;
  }
  if (!strcasecmp(cmd, "off")) {
    GL_EnableFog(0);
    Con_Print("Fog is now disabled.\n");
    return 1;
  }
  if (!strcasecmp(cmd, "mode") && argc == 3) {
    static const struct {
      const char* name;
      int mode;
    } modes[] = {{"linear", QGL_LINEAR}, {"exp", QGL_EXP}, {"exp2", QGL_EXP2}};
    for (const auto& m : modes)
      if (!strcasecmp(argv[2], m.name)) {
        qgl.QG_Fog(QGL_FOG_MODE, static_cast<float>(m.mode));
        Con_Print("Fog mode set to %s.\n", m.name);
        return 1;
      }
    return 0;
  }
  if (!strcasecmp(cmd, "color") && argc == 5) {
    uint8_t rgba[4];
    // Base 0 also takes hexadecimal such as 0x80. Text that is not a number gives 0, and larger
    // values keep their low byte, so 256 becomes 0.
    for (int i = 0; i < 3; i++) rgba[i] = static_cast<uint8_t>(strtol(argv[2 + i], nullptr, 0));
    rgba[3] = 1;
    qgl.QG_Fogv(QGL_FOG_COLOR, rgba);
    Con_Print("Fog color set.\n");
    return 1;
  }
  static const struct {
    const char* name;
    int pname;
    const char* message;
  } values[] = {{"start", QGL_FOG_START, "Fog start distance set.\n"},
                {"end", QGL_FOG_END, "Fog end distance set.\n"},
                {"density", QGL_FOG_DENSITY, "Fog density set.\n"}};
  // These settings change a fog parameter without switching fog on. A value that is not a number
  // is read as 0.
  for (const auto& v : values)
    if (!strcasecmp(cmd, v.name) && argc == 3) {
      qgl.QG_Fog(v.pname, static_cast<float>(strtod(argv[2], nullptr)));
      Con_Print("%s", v.message);
      return 1;
    }
  return 0;
}
