// The render lists: the world renderer hands over one polygon at a time; it
// is copied into a list chosen by its texture and kind, and when the BSP
// walk is over the lists are drawn pass by pass, each texture bound once per
// pass. Also the shading of surface vertices by light level and distance,
// the depth of a point along the view, and plane polygons.
#pragma once

#include <cstdint>

#include "engine/render/bsp/r_polygon.h"
#include "engine/render/data/r_data.h"
#include "kv/map.h"

// SurfacePoly kinds.
enum { RP_QUAD = 1, RP_DIVQUAD = 2, RP_FLAT = 3 };

// SurfacePoly flags.
enum {
  RPF_MASKED = 0x1,
  RPF_SKY_MASK = 0x4,
  RPF_LIGHT = 0x8,
  RPF_DLIT = 0x10,
  RPF_GLOW = 0x20,  // full bright: white vertices
  RPF_DETAIL = 0x40,
  RPF_WALL_GLOW = 0x80,
  RPF_SHADOW = 0x100,
};

// A plane may gain two vertices (the midpoint fan): room for them.
constexpr int RL_MAX_POLY_VERTICES = MAX_POLY_VERTICES + 3;
constexpr int RL_MAX_DIVISIONS = 128;
constexpr int RL_MAX_TEXTURE_LISTS = 1024;

struct RendVertex {
  float pos[2];
  uint8_t color[4];
  float dist;
};

struct RendDivisions {
  int32_t num;
  float pos[RL_MAX_DIVISIONS];
};

struct SurfacePoly {
  int32_t type;  // RP_*
  uint16_t flags;  // RPF_*
  int32_t texw, texh;
  float texoffx, texoffy;
  int32_t tex;
  DetailTexInfo* detail;
  union {
    void* lum;      // dynamic-light polygons: the luminous object
    int32_t shadowSize;
  } light;
  float top, bottom;
  float length;
  int32_t numvertices;
  RendVertex vertices[RL_MAX_POLY_VERTICES];
  RendDivisions divs[2];
};

struct PolyList;

// Settings (rend-light-blend, rend-tex-detail and its scale, strength and
// distance, rend-particle).
extern int rlLightBlend;
extern int rlTexDetail;
extern float rlDetailScale, rlDetailStrength;
extern int rlDetailFar;
extern int rlParticles;
// The frame's sky-visible bits: 0x1 a sky ceiling was seen, 0x2 a sky floor.
extern int rlSkyVisible;
// The frame's extra light and the view player's fixed colour map, for shading.
extern int rlExtraLight;
extern int rlFixedColormap;

void RL_InitAllLists();
void RL_FreeAllLists();
void RL_BeginFrame();
void RL_StorePoly(SurfacePoly* poly);
void RL_DrawAll();
void RL_ShadeVertices(SurfacePoly* poly, int16_t light, const uint8_t* rgb);
void RL_BuildPlanePoly(SurfacePoly* poly, int count, const PolyVertex* vertices, int reverse, const Subsector* s);
float RL_ViewDepth(float x, float y);
// The number of texture lists in use (they are kept until freed).
int RL_TextureListCount();

// What the lists call of the sprite, sky, masked-pass and particle code
// when those are in the program.
void RL_WallToSprite(SurfacePoly* poly);
void RL_TranslucentWallToSprite(SurfacePoly* poly, int unused, int lineFlags);
void Rend_RenderSky(int hemispheres);
