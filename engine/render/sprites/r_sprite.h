// The sprite tables: one record per distinct sprite lump, which the
// texture manager fills, and one sprite set per run-time sprite name, built
// from the lumps between the markers S_START and S_END.
//
// Export declared in kv/engine_exports.h: R_SpriteFrameInfo (94).
#pragma once

#include <cstdint>

enum { ZONE_SPRITES = 20 };

struct SpriteLump {
  int32_t lump;
  int16_t width, height, offX, offY;  // from the lump's patch header
  // Kept by the texture manager:
  float lightX, lightY;  // centre of the bright texels, in texels
  float texS, texT;      // extents of the image inside its texture
  uint32_t tex;          // 0 until prepared
  float lightSize;       // 0-1
  uint8_t color[3];      // average colour of the bright texels
};

extern SpriteLump* spritelumps;
extern int numspritelumps;

// Adds a zero-filled record for the lump with its patch header's sizes and
// offsets (a lump that holds no patch gets zero sizes); returns its index.
int R_NewSpriteLump(int lump);
// Forgets every record (the zone blocks of tag 20 are freed by the caller).
void R_ClearSpriteLumps();

// One frame of a sprite: a picture for all directions (rotate 0) or one for
// each of eight rotations (rotate 1); -1 only while the tables are built.
struct SpriteFrame {
  int32_t rotate;
  int32_t lump[8];  // sprite lump records of rotations 1 to 8
  uint8_t flip[8];  // 1: drawn mirrored
};
static_assert(sizeof(SpriteFrame) == 44, "SpriteFrame layout");

// The frames of one sprite name (zone tag 20).
struct SpriteSet {
  int32_t numFrames;    // 0 when no lump of the sprite was found
  SpriteFrame* frames;  // numFrames records (zone tag 20), NULL when none
  uint8_t replaced;     // a lump of the sprite replaces an earlier one
};

// One set per run-time sprite name; the array pointer becomes NULL when its
// zone block is freed.
extern SpriteSet* sprites;
extern int numsprites;

// Builds the sprite sets and adds the sprite lump records they use; missing
// frames and rotations are fatal errors. The caller has freed zone tag 20
// and cleared the sprite lump table first (R_InitSpriteData does both).
void R_InitSprites();
// Sizes and offsets of every sprite lump record from its patch header.
void R_ReadSpriteLumpHeaders();
// Frees zone tag 20 and builds the sprite tables again.
void R_InitSpriteData();
