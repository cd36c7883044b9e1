// Sprite tables made in memory for the tests of the sprite code: sprite
// lump records of given sizes and sprite sets of given frames, published
// as the renderer's tables while the fixture lives.
#pragma once

#include <vector>

#include "engine/render/sprites/r_sprite.h"

struct SpriteTablesFixture {
  std::vector<SpriteLump> lumps;
  std::vector<std::vector<SpriteFrame>> frames;
  std::vector<SpriteSet> sets;

  // A sprite lump record (no lump behind it, no texture); its index.
  int Lump(int width, int height, int left, int top) {
    SpriteLump l{};
    l.lump = -1;
    l.width = static_cast<int16_t>(width);
    l.height = static_cast<int16_t>(height);
    l.offX = static_cast<int16_t>(left);
    l.offY = static_cast<int16_t>(top);
    l.texS = l.texT = 1;
    lumps.push_back(l);
    return static_cast<int>(lumps.size()) - 1;
  }
  // A frame of one picture, or of eight (rotations 1 to 8).
  static SpriteFrame OnePicture(int lump, bool flip = false) {
    SpriteFrame f{};
    for (int r = 0; r < 8; r++) {
      f.lump[r] = lump;
      f.flip[r] = flip;
    }
    return f;
  }
  static SpriteFrame Rotations(const int (&lump)[8], const bool (&flip)[8]) {
    SpriteFrame f{};
    f.rotate = 1;
    for (int r = 0; r < 8; r++) {
      f.lump[r] = lump[r];
      f.flip[r] = flip[r];
    }
    return f;
  }
  // A sprite of the frames; its number.
  int Sprite(std::vector<SpriteFrame> f, bool replaced = false) {
    frames.push_back(std::move(f));
    sets.push_back(SpriteSet{static_cast<int32_t>(frames.back().size()), nullptr, static_cast<uint8_t>(replaced)});
    return static_cast<int>(sets.size()) - 1;
  }
  void Publish() {
    for (size_t i = 0; i < sets.size(); i++) sets[i].frames = frames[i].empty() ? nullptr : frames[i].data();
    spritelumps = lumps.data();
    numspritelumps = static_cast<int>(lumps.size());
    sprites = sets.data();
    numsprites = static_cast<int>(sets.size());
  }
  ~SpriteTablesFixture() {
    spritelumps = nullptr;
    numspritelumps = 0;
    sprites = nullptr;
    numsprites = 0;
  }
};
