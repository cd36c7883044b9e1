/*
 * Works on small convex polygons held in caller-owned float arrays. Clipping classifies every
 * vertex against a partition, inserts a crossing point on each edge that changes side, then drops
 * the vertices on the left. The fan search and the bounds only read a polygon, so they can run on
 * the clipped result or on one from elsewhere.
 */
#include "engine/render/bsp/r_polygon.h"

#include <cmath>
#include <cstring>

#include "engine/core/console/con_msg.h"

// The sign of a cross product decides the side. For a partition through (0, 0) along (0, 1), the
// point (1, 0) gives 1 and is inside. A partition of zero length gives 0 for every finite point,
// so it clips nothing.
int R_FloatPointOnSide(const PolyVertex& p, const Partition& part) {
  return (part.y - p.y) * part.dx - (part.x - p.x) * part.dy >= 0;
}

PolyVertex R_FloatCross(const PolyVertex& a, const PolyVertex& b, const Partition& part) {
  // a + t (b - a) lies on the partition.
  float ex = b.x - a.x, ey = b.y - a.y;
  float den = part.dx * ey - part.dy * ex;
  // The edge is parallel to the partition, and dividing would give no usable t.
  if (den == 0) return a;
  float t = -(part.dx * (a.y - part.y) - part.dy * (a.x - part.x)) / den;
  return {a.x + t * ex, a.y + t * ey};
}

void R_ClipPolygon(PolyVertex* poly, int* count, const Partition* parts, int numParts) {
  // One slot beyond the limit, so that reaching it can be told.
  PolyVertex work[MAX_POLY_VERTICES + 1];
  int side[MAX_POLY_VERTICES + 1];
  int n = *count;
  // The caller's count must not exceed MAX_POLY_VERTICES, as nothing checks it before this copy.
  memcpy(work, poly, sizeof(PolyVertex) * n);
  for (int p = 0; p < numParts && n > 0; p++) {
    const Partition& part = parts[p];
    for (int i = 0; i < n; i++) side[i] = R_FloatPointOnSide(work[i], part);
    for (int j = 0; j < n; j++) {
      int k = j + 1 == n ? 0 : j + 1;
      if (side[j] == side[k]) continue;
      // The count here still includes vertices that this same partition is about to remove.
      if (n == MAX_POLY_VERTICES) Con_FatalError("Too many points in clipper.\n");
      PolyVertex cross = R_FloatCross(work[j], work[k], part);
      memmove(work + j + 2, work + j + 1, sizeof(PolyVertex) * (n - j - 1));
      memmove(side + j + 2, side + j + 1, sizeof(int) * (n - j - 1));
      work[j + 1] = cross;
      // Crossing points lie on the partition, so they are marked as inside and survive the filter
      // below.
      side[j + 1] = 1;
      n++;
      // Otherwise an edge leaving the inside would be cut again between the new point and the
      // outside vertex.
      j++;  // continue after the new point
    }
    int kept = 0;
    for (int i = 0; i < n; i++)
      if (side[i]) work[kept++] = work[i];
    n = kept;
  }
  // Drop vertices equal to their predecessor (the last one precedes vertex 0).
  int kept = 0;
  // Neighbours are compared in work, so writing to poly doesn't disturb the test. If all vertices
  // coincide, none is kept.
  for (int i = 0; i < n; i++) {
    const PolyVertex& prev = work[i == 0 ? n - 1 : i - 1];
    if (work[i].x == prev.x && work[i].y == prev.y) continue;
    poly[kept++] = work[i];
  }
  *count = kept;
}

int R_FanStart(const PolyVertex* poly, int count) {
  if (count == 3) return 0;
  if (count < 3) return -1;
  // Tries each vertex as the centre of count - 2 triangles. For (0,0), (2,0), (4,0), (4,4), (0,4),
  // vertex 0 fails on a flat first triangle, while vertex 1 gives areas 4, 8 and 4 and is
  // returned.
  for (int j = 0; j < count; j++) {
    bool fine = true;
    for (int k = 1; k <= count - 2 && fine; k++) {
      const PolyVertex& a = poly[j];
      const PolyVertex& b = poly[(j + k) % count];
      const PolyVertex& c = poly[(j + k + 1) % count];
      float area = std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
      // Written as a negation so that a NaN area is rejected too.
      if (!(area > 0.1f)) fine = false;
    }
    if (fine) return j;
  }
  return -1;
}

PolyBounds R_PolygonBounds(const PolyVertex* poly, int count) {
  PolyBounds b{};
  if (count <= 0) return b;
  b.minX = b.maxX = poly[0].x;
  b.minY = b.maxY = poly[0].y;
  float sx = poly[0].x, sy = poly[0].y;
  for (int i = 1; i < count; i++) {
    if (poly[i].x < b.minX) b.minX = poly[i].x;
    if (poly[i].x > b.maxX) b.maxX = poly[i].x;
    if (poly[i].y < b.minY) b.minY = poly[i].y;
    if (poly[i].y > b.maxY) b.maxY = poly[i].y;
    sx += poly[i].x;
    sy += poly[i].y;
  }
  // The midpoint is the mean of the vertices, not the centre of the box: (0,0), (3,0), (0,3) gives
  // (1,1), where the box centre is (1.5,1.5).
  b.midX = sx / count;
  b.midY = sy / count;
  return b;
}
