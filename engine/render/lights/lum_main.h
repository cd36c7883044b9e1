// Dynamic lights: every frame each map object that shows a bright sprite
// frame (or is always lit) becomes a luminous object, kept in a blockmap of
// 128-unit cells and in per-subsector chains. The world renderer asks which
// of them light a subsector's planes and walls (light polygons into the
// render lists); glowing flats light the walls beside them; the sprite,
// model and halo code find the lights near a point.
#pragma once

#include <cstdint>

#include "engine/render/lists/rl_main.h"
#include "kv/map.h"
#include "kv/world.h"

// Flags of a luminous object (and the light definition's flag value).
enum {
  LUMF_USED = 0x1,
  LUMF_RENDERED = 0x2,  // in a subsector drawn this frame (while halos are on)
  LUMF_CLIPPED = 0x4,   // hidden: set at creation, cleared by the visibility test
  LUMF_NOHALO = 0x100,
};

struct LuminousObject {
  LuminousObject* next;        // in the blockmap cell
  LuminousObject* ssNext;      // in the subsector
  int32_t flags;
  MobjBase* thing;
  float center;                // z offset: height of the light above the object's z
  int32_t radius;              // map units
  int32_t patch;               // the sprite lump shown
  fixed_t distance;            // from the viewer (with rend-light-num or rend-halo-fade-far)
  int32_t flareSize;           // halo size
  uint8_t rgb[3];
  uint8_t spare;
  float xOff;                  // horizontal offset of the light centre in the sprite
  float haloFactor;
};

// Settings.
extern int lumClip;            // rend-light-clip
extern float lumBright;        // rend-light-bright
extern int lumMaxNum;          // rend-light-num
extern float lumShrink;        // rend-light-shrink
extern float lumRadiusScale;   // rend-light-radius-scale
extern int lumRadiusMax;       // rend-light-radius-max
extern int lumGlowWall;        // rend-glow-wall
extern int lumGlowHeight;      // rend-glow-height
extern int haloSize;           // rend-halo-size
extern float haloFadeFar;      // rend-halo-fade-far

// The frame's objects, in order of creation.
extern LuminousObject* luminousList;
extern int numLuminous;
// Set by Lum_BeginFrame, cleared by the world renderer at each frame start.
extern bool lumReady;

void Lum_StartMap();
void Lum_ClearAll();
void Lum_BeginFrame();
// The objects of the cells the box (fixed: min x, min y, max x, max y)
// overlaps; in the border cells only objects inside the box. 0 when a
// callback stopped the walk.
int Lum_ForEachInBox(const fixed_t box[4], void* data, int (*callback)(LuminousObject* lum, void* data));
// Every object whose P_QuickDistance from (x, y) is at most range (fixed);
// the callback gets it with that distance (fixed). 0 when one stopped it.
int Lum_ForEachNear(fixed_t x, fixed_t y, fixed_t range, int (*callback)(LuminousObject* lum, fixed_t distance));
// The light polygons of a subsector's planes and walls.
void Lum_LightSubsector(SurfacePoly* poly, Sector* sector, Subsector* s);
// The first object of a subsector's chain (NULL none).
LuminousObject* Lum_SubsectorList(int subsector);
// The light and glow textures for the render lists (0 when not made and
// their lumps are missing).
unsigned Lum_LightTexture();
unsigned Lum_GlowTexture();
void Lum_Register();
// Where the light polygons go: RL_StorePoly (tests watch them here).
extern void (*lumStorePoly)(SurfacePoly* poly);
