// The sky sphere's settings, its two layers and its vertex table, set up by
// the level preparation. Export: R_ConfigureSky (105).
#pragma once

#include <cstdint>
#include <vector>

#include "kv/engine_exports.h"

constexpr int SKY_LAYERS = 2;
constexpr int SLF_ACTIVE = 0x1;
constexpr int SLF_MASKED = 0x2;

struct SkyLayer {
  int flags;
  int texture;  // -1 none
  float offset;  // texels
  float fadeColor[3];
  int16_t fadeFlag;
  float colorLimit;
};

// Sphere settings (rend-sky-detail, rend-sky-rows, rend-sky-distance,
// rend-sky-full, rend-sky-simple) and the two angles, in radians.
extern int skyDetail, skyRows;
extern float skyDistance;
extern int skyFull, skySimple;
extern float skyHeightAngle, skyHorizonOffset;

extern SkyLayer skyLayers[SKY_LAYERS];
extern int skyFirstLayer;  // -1 when none is active
extern int skyActiveLayers;

// (rows + 1) x columns points of x, y, z; columns = 4 x detail.
extern std::vector<float> skyVertices;
extern int skyColumns;

void Rend_InitSky();
void Rend_ShutdownSky();
// Rebuilds the vertex table from the settings.
// The most detail and rows the sphere is built with, as the console
// variables rend-sky-detail and rend-sky-rows allow.
constexpr int SKY_DETAIL_MAX = 7;
constexpr int SKY_ROWS_MAX = 8;
// Rebuilds the sphere; detail and rows are kept within 1 and their maximum.
void Rend_SkyDetail(int detail, int rows);
void R_SkyParams(int layer, int param, float value);
// Draws the sphere around the viewer: bit 0 the upper, bit 1 the lower half.
void Rend_RenderSky(int hemispheres);
int CCmdSkyDetail(int argc, char** argv);
int CCmdSkyRows(int argc, char** argv);
