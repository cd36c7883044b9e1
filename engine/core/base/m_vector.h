// Float vector helpers for the renderer and the sound positioning.
#pragma once

#include "kv/types.h"

// |x| + |y| - min(|x|, |y|) / 2: a quick stand-in for the length.
float M_RoughDistance(float x, float y);

// The unit direction of a line from its dx, dy (16.16), scaled by the rough
// distance; (0, 0) when that is 0.
void M_LineUnitVector(fixed_t dx, fixed_t dy, float out[2]);

// The foot of the perpendicular from point p onto the line through start
// with direction dir (16.16 pairs), moved back toward p by distance when
// that is not 0. Nothing is written when dir is (0, 0).
void M_ClosestPointOnLine(const fixed_t p[2], const fixed_t start[2], const fixed_t dir[2], float distance,
                          float out[2]);

// Divides the vector by its length unless that is 0; returns the former length.
float M_NormalizeVec3(float v[3]);
float M_DotVec3(const float a[3], const float b[3]);
void M_CrossVec3(const float a[3], const float b[3], float out[3]);
// (p2 - p1) x (p3 - p1), not normalised.
void M_TriangleNormal(const float p1[3], const float p2[3], const float p3[3], float out[3]);
// Turns the vector by yaw about z, then by pitch in the x-z plane (degrees).
void M_RotateVecYawPitch(float v[3], float yaw, float pitch);
