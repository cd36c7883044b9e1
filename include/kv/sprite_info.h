// What the engine reports of a sprite frame to the game module (export 94).
#pragma once

#include <cstddef>
#include <cstdint>

struct SpriteFrameInfo {
  int32_t lumpIndex;   // sprite lump record of rotation 1
  int32_t lump;        // its lump number
  int32_t flip;        // 1: drawn mirrored
  int32_t offX, offY;  // left and top offset
  int32_t width, height;
  int32_t numFrames;   // frames of the sprite
};
static_assert(sizeof(SpriteFrameInfo) == 32 && offsetof(SpriteFrameInfo, offX) == 12 &&
                  offsetof(SpriteFrameInfo, numFrames) == 28,
              "SpriteFrameInfo layout");
