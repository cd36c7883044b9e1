// Convex polygons in map units (floats): clipping a polygon by partition
// lines, the start vertex of a triangle fan that leaves no slivers, and the
// box and midpoint of a polygon.
#pragma once

#include <cstdint>

// The vertex count is a signed byte in the subsector record: at most 127.
constexpr int MAX_POLY_VERTICES = 127;

struct PolyVertex {
  float x, y;
};

// A line through (x, y) running along (dx, dy); its right side is the inside.
struct Partition {
  float x, y, dx, dy;
};

// 1 when the point is on the right of the partition or on it.
int R_FloatPointOnSide(const PolyVertex& p, const Partition& part);
// Where the line from a to b crosses the partition.
PolyVertex R_FloatCross(const PolyVertex& a, const PolyVertex& b, const Partition& part);

// Clips the polygon (room for MAX_POLY_VERTICES) by each partition in turn,
// keeping the right side; then drops every vertex equal to the one before
// it. A polygon that would need more vertices is a fatal error.
void R_ClipPolygon(PolyVertex* poly, int* count, const Partition* parts, int numParts);

// The first vertex from which a fan covers the polygon without a triangle
// of 0.1 square units or less; 0 for a triangle, -1 when there is none.
int R_FanStart(const PolyVertex* poly, int count);

struct PolyBounds {
  float minX, minY, maxX, maxY;
  float midX, midY;
};
PolyBounds R_PolygonBounds(const PolyVertex* poly, int count);
