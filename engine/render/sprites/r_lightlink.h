// What the sprite code reads of the dynamic lights: their settings and a
// light's source. The light code owns both; until it is in the program the
// settings keep the values the light code starts them with and no light
// is near any sprite (Lum_ForEachNear is absent).
#pragma once

#include <cstdint>

#include "engine/render/sprites/r_vissprite.h"

// rend-light-bright, rend-light-radius-max, rend-glow-wall, rend-glow-height.
extern float lightBright __attribute__((weak));
extern int lightRadiusMax __attribute__((weak));
extern int glowWallOn __attribute__((weak));
extern int glowHeight __attribute__((weak));

inline float R_LightBright() { return &lightBright ? lightBright : 0.6f; }
inline int R_LightRadiusMax() { return &lightRadiusMax ? lightRadiusMax : 256; }
inline int R_GlowWall() { return &glowWallOn ? glowWallOn : 1; }
inline int R_GlowHeight() { return &glowHeight ? glowHeight : 100; }

// A light as the sprite lighter sees it: the source's position (map units,
// the light's z offset added), radius and colour.
struct SpriteLightSource {
  float pos[3];
  float radius;
  uint8_t rgb[3];
};
// Fills the source of a luminous object; 0 when it cannot be read.
inline int R_LightSourceOf(const LuminousObject*, SpriteLightSource*) { return 0; }
