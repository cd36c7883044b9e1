// The sky sphere's settings, its two layers and its vertex table, set up by
// the level preparation. Export: R_ConfigureSky (105).
//
// Drawing the sphere belongs to the world renderer, which is not in this
// build; the settings and the table are kept for it.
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
void Rend_SkyDetail(int detail, int rows);
void R_SkyParams(int layer, int param, float value);

// What the sky calls of the texture manager (weak while it is not in the
// program).
unsigned int GL_PrepareSky(int texture, int masked) __attribute__((weak));
void GL_GetSkyColor(int texture, uint8_t* rgb) __attribute__((weak));
void GL_DeleteWallTexture(int texture) __attribute__((weak));
