// Fixed-point geometry of the map (sides of points and boxes, crossings of
// divlines, line openings), the float helpers of the renderer and the audio,
// and the path traversal: every line and map object a trace crosses, handed
// to a callback nearest first.
#pragma once

#include "kv/engine_exports.h"
#include "kv/world.h"

// Distance from the listener to an emitter object or a point (float
// x, y, z in map units), in map units; 0 without a listener or either.
float P_EmitterDistance(MobjBase* listener, MobjBase* emitter, const float* point);

// 1 when the point is on the right of the partition or on it, else 0.
int P_FloatDivlineSide(const float* point, const FloatDivline* d);
// Where the segment p1-p2 crosses the partition (into out); the fraction.
float P_FloatDivlineCross(const float* p1, const float* p2, const FloatDivline* d, float* out);
// The float box (min x, min y, max x, max y) over the first vertex of each
// of the sector's lines, in whole map units; untouched without lines.
void P_FloatSectorBounds(const Sector* sector, float* box);

// The trace line of the current traversal.
extern Divline trace;

// The intercepts collected by the current traversal.
Intercept* P_Intercepts(int* count);
// Calls fn for the collected intercepts nearest first, up to maxfrac;
// 0 when fn stopped it.
int P_TraverseIntercepts(InterceptFunc fn, fixed_t maxfrac);
