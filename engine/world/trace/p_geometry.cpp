/*
 * Works out where points, boxes and crossings lie relative to map lines in 16.16 fixed point, and
 * offers float variants of some of these tests. The side tests answer 1 for left of the direction
 * of travel or exactly on the line, and 0 for right. P_LineToDivline turns a map line into a start
 * plus delta, the form that P_DivlinePointSide and P_DivlineIntercept take. P_ComputeLineOpening
 * returns nothing and leaves its result in the shared bw_values, so a caller must read it before
 * the next call overwrites it.
 */
#include "engine/world/trace/p_geometry.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/base/m_vector.h"
#include "engine/core/modules/bw_values.h"
#include "engine/world/map/p_mapdata.h"
#include "kv/fixed.h"

namespace {
// The negation goes through unsigned because negating the lowest int32 overflows; that value comes
// back unchanged, and P_QuickDistance then reads it as 0x80000000.
inline fixed_t Abs(fixed_t v) { return v < 0 ? static_cast<fixed_t>(0u - static_cast<uint32_t>(v)) : v; }
}  // namespace

extern "C" float P_FixedVectorLength(fixed_t dx, fixed_t dy) {
  long double x = dx / 65536.0L, y = dy / 65536.0L;
  return static_cast<float>(sqrtl(x * x + y * y));
}

extern "C" fixed_t P_QuickDistance(fixed_t dx, fixed_t dy) {
  uint32_t ax = static_cast<uint32_t>(Abs(dx)), ay = static_cast<uint32_t>(Abs(dy));
  uint32_t least = ax < ay ? ax : ay;
  // The longer leg plus half the shorter one stands in for the square root: legs of 3 and 4 give
  // 5.5 where the true length is 5.
  return static_cast<fixed_t>(ax + ay - (static_cast<uint32_t>(static_cast<int32_t>(least) >> 1)));
}

extern "C" int P_LinePointSide(fixed_t x, fixed_t y, const Line* line) {
  const Vertex* v1 = line->v1;
  const fixed_t dx = line->dx, dy = line->dy;
  if (!dx) return v1->x < x ? dy < 0 : dy > 0;
  if (!dy) return v1->y < y ? dx > 0 : dx < 0;
  // The line's delta is cut to whole map units so the products stay small, which means a
  // fractional part of dx or dy has no influence on the side.
  fixed_t left = FixedMul(P_WrapSub(y, v1->y), dx >> 16);
  fixed_t right = FixedMul(dy >> 16, P_WrapSub(x, v1->x));
  return left >= right ? 1 : 0;
}

// Only two opposite corners are tested, picked by slope so that the diagonal between them runs
// across the line. If they agree the whole box is on that side; otherwise the answer is -1.
extern "C" int P_LineBoxSide(const fixed_t* box, const Line* line) {
  int p1, p2;
  switch (line->slopeType) {
    case ST_VERTICAL: {
      const int p = box[BOXRIGHT] < line->v1->x;
      if ((box[BOXLEFT] < line->v1->x) == p) return p ^ (line->dy < 0);
      return -1;
    }
    case ST_POSITIVE:
      p1 = P_LinePointSide(box[BOXLEFT], box[BOXTOP], line);
      p2 = P_LinePointSide(box[BOXRIGHT], box[BOXBOTTOM], line);
      break;
    case ST_NEGATIVE:
      p1 = P_LinePointSide(box[BOXRIGHT], box[BOXTOP], line);
      p2 = P_LinePointSide(box[BOXLEFT], box[BOXBOTTOM], line);
      break;
    default: {
      const int p = line->v1->y < box[BOXTOP];
      if ((line->v1->y < box[BOXBOTTOM]) == p) return p ^ (line->dx < 0);
      return -1;
    }
  }
  return p1 == p2 ? p1 : -1;
}

extern "C" void P_LineToDivline(const Line* line, Divline* out) {
  out->x = line->v1->x;
  out->y = line->v1->y;
  out->dx = line->dx;
  out->dy = line->dy;
}

extern "C" int P_DivlinePointSide(fixed_t x, fixed_t y, const Divline* d) {
  if (!d->dx) return d->x < x ? d->dy < 0 : d->dy > 0;
  if (!d->dy) return d->y < y ? d->dx > 0 : d->dx < 0;
  const fixed_t ex = P_WrapSub(x, d->x), ey = P_WrapSub(y, d->y);
  // If the two products below would have different signs, the signs alone decide and no precision
  // is lost. A negative dy * ex means the other product is the larger, hence 1.
  if ((d->dy ^ d->dx ^ ex ^ ey) < 0) return (d->dy ^ ex) < 0 ? 1 : 0;
  fixed_t left = FixedMul(ey >> 8, d->dx >> 8);
  fixed_t right = FixedMul(d->dy >> 8, ex >> 8);
  return left >= right ? 1 : 0;
}

extern "C" fixed_t P_DivlineIntercept(const Divline* a, const Divline* b) {
  // The shifts by 8 keep the products in range, and the scale cancels in the division. For a trace
  // 100 units to the right and a wall 20 high at x 25, den is 512000 and num 128000, giving
  // 0x4000, a quarter of the way.
  fixed_t den = P_WrapSub(FixedMul(b->dy >> 8, a->dx), FixedMul(b->dx >> 8, a->dy));
  if (den == 0) return 0;
  fixed_t num = P_WrapAdd(FixedMul(P_WrapSub(b->x, a->x) >> 8, b->dy), FixedMul(P_WrapSub(a->y, b->y) >> 8, b->dx));
  return FixedDiv(num, den);
}

extern "C" void P_ComputeLineOpening(const Line* line) {
  BwValues& v = bw_values;
  if (!line->backSector) {
    v.openRange = 0;
    return;
  }
  const Sector* front = line->frontSector;
  const Sector* back = line->backSector;
  v.openTop = front->ceilingHeight < back->ceilingHeight ? front->ceilingHeight : back->ceilingHeight;
  if (front->floorHeight > back->floorHeight) {
    v.openBottom = front->floorHeight;
    v.lowFloor = back->floorHeight;
  } else {
    v.openBottom = back->floorHeight;
    v.lowFloor = front->floorHeight;
  }
  // The range is negative when one sector's ceiling lies below the other's floor.
  v.openRange = P_WrapSub(v.openTop, v.openBottom);
}

float P_EmitterDistance(MobjBase* listener, MobjBase* emitter, const float* point) {
  if (!listener) return 0;
  if (emitter) {
    fixed_t d = P_QuickDistance(P_QuickDistance(P_WrapSub(emitter->x, listener->x), P_WrapSub(emitter->y, listener->y)),
                                P_WrapSub(emitter->z, listener->z));
    return d / 65536.0f;
  }
  if (point) {
    float x = listener->x / 65536.0f, y = listener->y / 65536.0f, z = listener->z / 65536.0f;
    return M_RoughDistance(M_RoughDistance(point[0] - x, point[1] - y), point[2] - z);
  }
  return 0;
}

int P_FloatDivlineSide(const float* p, const FloatDivline* d) {
  return (d->y - p[1]) * d->dx - (d->x - p[0]) * d->dy >= 0 ? 1 : 0;
}

float P_FloatDivlineCross(const float* p1, const float* p2, const FloatDivline* d, float* out) {
  const float x3 = d->x, y3 = d->y;
  const float x4 = d->x + d->dx, y4 = d->y + d->dy;
  // The fraction runs along p1-p2 and is not clamped, so a crossing beyond either end gives a
  // value outside 0 to 1.
  float r = ((p1[1] - y3) * (x4 - x3) - (p1[0] - x3) * (y4 - y3)) /
            ((p2[0] - p1[0]) * (y4 - y3) - (p2[1] - p1[1]) * (x4 - x3));
  out[0] = p1[0] + (p2[0] - p1[0]) * r;
  out[1] = p1[1] + (p2[1] - p1[1]) * r;
  return r;
}

void P_FloatSectorBounds(const Sector* sector, float* box) {
  if (sector->lineCount <= 0) return;
  const Vertex* v = sector->lines[0]->v1;
  // The shift rounds towards minus infinity, so a vertex at -0.5 counts as -1.
  box[0] = box[2] = static_cast<float>(v->x >> 16);
  box[1] = box[3] = static_cast<float>(v->y >> 16);
  for (int i = 1; i < sector->lineCount; ++i) {
    v = sector->lines[i]->v1;
    float x = static_cast<float>(v->x >> 16), y = static_cast<float>(v->y >> 16);
    if (x < box[0]) box[0] = x;
    if (x > box[2]) box[2] = x;
    if (y < box[1]) box[1] = y;
    if (y > box[3]) box[3] = y;
  }
}
