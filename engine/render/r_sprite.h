// The sprite lump table: one record per distinct sprite lump, which the
// sprite tables are built from and the texture manager fills.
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
