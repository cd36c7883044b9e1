// The frame values of the world renderer, set by Rend_ViewTransform each
// frame and read by the clipper, the render lists and the walls.
#pragma once

#include <cstdint>

struct RendView {
  float viewX, viewY, viewZ;  // map units; viewZ after the deep-water adjustment
  float yaw, pitch;           // degrees
  float viewCos, viewSin;     // of the view angle, for RL_ViewDepth
  uint32_t viewTint;          // packed RGBA, 0 none
  uint32_t underwaterTint;    // the tint remembered below a deep-water floor
};
extern RendView rendView;
