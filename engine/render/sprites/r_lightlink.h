// What the sprite code reads of the dynamic lights: their settings and a
// light's source.
#pragma once

#include <cstdint>

#include "engine/render/lights/lum_main.h"

// rend-light-bright, rend-light-radius-max, rend-glow-wall, rend-glow-height.
inline float R_LightBright() { return lumBright; }
inline int R_LightRadiusMax() { return lumRadiusMax; }
inline int R_GlowWall() { return lumGlowWall; }
inline int R_GlowHeight() { return lumGlowHeight; }

// A light as the sprite lighter sees it: the source's position (map units,
// the light's z offset added), radius and colour.
struct SpriteLightSource {
  float pos[3];
  float radius;
  uint8_t rgb[3];
};
// Fills the source of a luminous object; 0 when it has none.
inline int R_LightSourceOf(const LuminousObject* lum, SpriteLightSource* out) {
  if (!lum || !lum->thing) return 0;
  out->pos[0] = lum->thing->x / 65536.0f;
  out->pos[1] = lum->thing->y / 65536.0f;
  out->pos[2] = lum->thing->z / 65536.0f + lum->center;
  out->radius = static_cast<float>(lum->radius);
  for (int i = 0; i < 3; i++) out->rgb[i] = lum->rgb[i];
  return 1;
}
