// Object shadows: a dark blob on the floor under every map object in a
// sector seen this frame, drawn by the render lists' shadow pass.
#pragma once

#include <cstdint>

#include "kv/map.h"
#include "kv/world.h"

// rend-shadow, rend-shadow-darkness, rend-shadow-far, rend-shadow-radius-max.
extern int useShadows;
extern float shadowFactor;
extern int shadowMaxDist;
extern int shadowMaxRad;

// The blob of one object in the sector: centre, radius, height above the
// floor and grey level.
struct ObjectShadow {
  float x, y, radius, height;
  uint8_t grey;
};
// 0 when the object casts no shadow.
int Rend_ShadowOf(MobjBase* mo, const Sector* sector, ObjectShadow* out);
void Rend_ObjectShadow(MobjBase* mo, const Sector* sector);
// After the BSP walk: the shadows of the objects of every visible sector.
void Rend_DrawShadows();
void Rend_RegisterShadows();
