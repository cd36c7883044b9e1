/*
 * Does small float geometry on values that may arrive as 16.16 fixed point, which ToFloat scales
 * down first. Lengths come in two kinds: the line helpers use M_RoughDistance, while
 * M_NormalizeVec3 takes a true square root. Zero lengths are tested before dividing.
 */
#include "engine/core/base/m_vector.h"

#include <cmath>

#include "kv/fixed.h"

namespace {
float ToFloat(fixed_t v) { return v / static_cast<float>(FRACUNIT); }
}  // namespace

float M_RoughDistance(float x, float y) {
  x = std::fabs(x);
  y = std::fabs(y);
  // For (3, 4) this gives 7 - 1.5 = 5.5, where the true length is 5.
  return x + y - (x < y ? x : y) / 2;
}

void M_LineUnitVector(fixed_t dx, fixed_t dy, float out[2]) {
  float x = ToFloat(dx), y = ToFloat(dy);
  float len = M_RoughDistance(x, y);
  if (len != 0) {
    out[0] = x / len;
    out[1] = y / len;
  } else {
    out[0] = out[1] = 0;
  }
}

void M_ClosestPointOnLine(const fixed_t p[2], const fixed_t start[2], const fixed_t dir[2], float distance,
                          float out[2]) {
  float px = ToFloat(p[0]), py = ToFloat(p[1]);
  float ax = ToFloat(start[0]), ay = ToFloat(start[1]);
  float dx = ToFloat(dir[0]), dy = ToFloat(dir[1]);
  float den = dx * dx + dy * dy;
  if (den == 0) return;
  // t is 0 at start and 1 at start + dir; it is not clamped, so the foot may lie beyond either
  // end.
  float t = ((py - ay) * dy + (px - ax) * dx) / den;
  out[0] = ax + t * dx;
  out[1] = ay + t * dy;
  if (distance != 0) {
    float vx = out[0] - px, vy = out[1] - py;
    float d = M_RoughDistance(vx, vy);
    if (d != 0) {
      out[0] -= distance * vx / d;
      out[1] -= distance * vy / d;
    }
  }
}

float M_NormalizeVec3(float v[3]) {
  float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len != 0) {
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
  }
  return len;
}

float M_DotVec3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void M_CrossVec3(const float a[3], const float b[3], float out[3]) {
  // Computed in locals first, so out may be the same array as a or b.
  float x = a[1] * b[2] - a[2] * b[1];
  float y = a[2] * b[0] - a[0] * b[2];
  float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

void M_TriangleNormal(const float p1[3], const float p2[3], const float p3[3], float out[3]) {
  float a[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
  float b[3] = {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
  M_CrossVec3(a, b, out);
}

void M_RotateVecYawPitch(float v[3], float yaw, float pitch) {
  if (yaw != 0) {
    float r = yaw * static_cast<float>(M_PI) / 180;
    float c = std::cos(r), s = std::sin(r);
    // A yaw of 90 takes (1, 0, 0) to about (0, -1, 0).
    float x = v[0] * c + v[1] * s;
    float y = v[1] * c - v[0] * s;
    v[0] = x;
    v[1] = y;
  }
  if (pitch != 0) {
    float r = pitch * static_cast<float>(M_PI) / 180;
    float c = std::cos(r), s = std::sin(r);
    // Uses the x already turned by yaw; a pitch of 90 takes (1, 0, 0) to about (0, 0, 1).
    float z = v[2] * c + v[0] * s;
    float x = v[0] * c - v[2] * s;
    v[0] = x;
    v[2] = z;
  }
}
