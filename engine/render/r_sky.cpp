/*
 * Keeps the settings of a two-layer sky and turns them into a table of points on a unit sphere.
 * R_ConfigureSky takes layer 0 or 1 straight to R_SkyParams, while layer -1 changes the sphere or,
 * for other parameters, applies the value to both layers. Each sphere change made there ends in
 * Rend_SkyDetail, which rebuilds skyVertices so that table and settings agree. Layer changes
 * refresh derived state instead: the active count and first active layer, or the fade colour. The
 * texture manager's functions are weak symbols, so each is tested before it is called.
 */
#include "engine/render/r_sky.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "engine/core/modules/bw_values.h"
#include "engine/core/console/con_msg.h"

int skyDetail = 6, skyRows = 3;
float skyDistance = 1600;
int skyFull = 0, skySimple = 0;
float skyHeightAngle = static_cast<float>(M_PI / 3), skyHorizonOffset = 0;

SkyLayer skyLayers[SKY_LAYERS] = {{0, -1, 0, {0, 0, 0}, 0, 0.3f}, {0, -1, 0, {0, 0, 0}, 0, 0.3f}};
int skyFirstLayer = 0;
int skyActiveLayers = 0;

std::vector<float> skyVertices;
int skyColumns = 0;

namespace {

enum SkyParam {
  SP_OFF = 0,
  SP_ON = 1,
  SP_MASKING = 2,
  SP_TEXTURE = 5,
  SP_OFFSET = 6,
  SP_HEIGHT = 7,
  SP_DETAIL = 8,
  SP_ROWS = 9,
  SP_COLOR_LIMIT = 10,
  SP_HORIZON_OFFSET = 26,
};

// The value truncated toward zero, kept inside the int range.
int Truncate(float v) {
  // The negated test also catches NaN, which fails every ordered comparison; v != v then separates
  // it (0) from values at or below the int minimum.
  if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483648.0f) return INT32_MAX;
  return static_cast<int>(v);
}

// Recounts from the flags, so switching a layer on twice does not count it twice. With only layer
// 1 active the results are 1 and 1; with none, -1 and 0.
void UpdateActiveLayers() {
  skyFirstLayer = -1;
  skyActiveLayers = 0;
  for (int i = 0; i < SKY_LAYERS; i++) {
    if (!(skyLayers[i].flags & SLF_ACTIVE)) continue;
    if (skyFirstLayer < 0) skyFirstLayer = i;
    skyActiveLayers++;
  }
}

void UpdateFade(SkyLayer& layer) {
  uint8_t rgb[3] = {0, 0, 0};
  if (GL_GetSkyColor) GL_GetSkyColor(layer.texture, rgb);
  layer.fadeFlag = 0;
  for (int i = 0; i < 3; i++) {
    layer.fadeColor[i] = rgb[i] / 255.0f;
    // One channel above the limit is enough: with a limit of 0.3, 77/255 (0.302) sets the flag and
    // 76/255 (0.298) does not.
    if (layer.fadeColor[i] > layer.colorLimit) layer.fadeFlag = 1;
  }
}

}  // namespace

void Rend_SkyDetail(int detail, int rows) {
  skyDetail = detail < 1 ? 1 : detail;
  skyRows = rows < 1 ? 1 : rows;
  skyColumns = 4 * skyDetail;
  skyVertices.assign(static_cast<size_t>(skyRows + 1) * skyColumns * 3, 0.0f);
  for (int r = 0; r <= skyRows; r++) {
    for (int c = 0; c < skyColumns; c++) {
      double yaw = 2 * M_PI * c / skyColumns;
      // Row 0 is the highest ring and the last row lies at the horizon offset. The defaults of 60
      // degrees and 3 rows give rings at 60, 40, 20 and 0 degrees.
      double pitch = static_cast<double>(skyRows - r) * skyHeightAngle / skyRows + skyHorizonOffset;
      float* p = &skyVertices[(static_cast<size_t>(r) * skyColumns + c) * 3];
      p[0] = static_cast<float>(std::cos(yaw) * std::cos(pitch));
      p[1] = static_cast<float>(std::sin(pitch));
      p[2] = static_cast<float>(std::cos(pitch) * std::sin(yaw));
    }
  }
}

void Rend_InitSky() {
  skyFirstLayer = 0;
  Rend_SkyDetail(skyDetail, skyRows);
  for (SkyLayer& layer : skyLayers) {
    layer.texture = -1;
    layer.colorLimit = 0.3f;
  }
}

void Rend_ShutdownSky() {
  skyVertices.clear();
  skyVertices.shrink_to_fit();
  skyColumns = 0;
}

void R_SkyParams(int layerIndex, int param, float value) {
  if (layerIndex < 0 || layerIndex >= SKY_LAYERS) return;
  SkyLayer& layer = skyLayers[layerIndex];
  switch (param) {
    case SP_OFF:
      layer.flags &= ~SLF_ACTIVE;
      UpdateActiveLayers();
      break;
    case SP_ON:
      layer.flags |= SLF_ACTIVE;
      UpdateActiveLayers();
      break;
    case SP_MASKING: {
      int masked = value == 3.0f ? SLF_MASKED : 0;
      if ((layer.flags & SLF_MASKED) != masked) {
        layer.flags = (layer.flags & ~SLF_MASKED) | masked;
        // The masking is an argument of GL_PrepareSky, so a texture prepared with the other
        // setting is dropped.
        if (layer.texture >= 0 && GL_DeleteWallTexture) GL_DeleteWallTexture(layer.texture);
      }
      break;
    }
    case SP_TEXTURE:
      layer.texture = Truncate(value);
      if (GL_PrepareSky) GL_PrepareSky(layer.texture, (layer.flags & SLF_MASKED) != 0);
      UpdateFade(layer);
      break;
    case SP_OFFSET:
      layer.offset = value;
      break;
    case SP_COLOR_LIMIT:
      layer.colorLimit = value;
      UpdateFade(layer);
      break;
    default:
      Con_FatalError("R_SkyParams: Bad parameter (%d).\n", param);
  }
}

void R_ConfigureSky(int layer, int param, float value) {
  if (bw_values.dedicated) return;
  if (layer == 0 || layer == 1) {
    R_SkyParams(layer, param, value);
    return;
  }
  if (layer != -1) return;
  switch (param) {
    case SP_HEIGHT:
      // The value is a fraction of a quarter circle: 0.5 gives 45 degrees.
      skyHeightAngle = static_cast<float>(value * M_PI / 2);
      Rend_SkyDetail(skyDetail, skyRows);
      break;
    case SP_DETAIL:
      Rend_SkyDetail(Truncate(value), skyRows);
      break;
    case SP_ROWS:
      Rend_SkyDetail(skyDetail, Truncate(value));
      break;
    case SP_HORIZON_OFFSET:
      skyHorizonOffset = static_cast<float>(value * M_PI / 2);
      Rend_SkyDetail(skyDetail, skyRows);
      break;
    default:
      for (int i = 0; i < SKY_LAYERS; i++) R_SkyParams(i, param, value);
  }
}
