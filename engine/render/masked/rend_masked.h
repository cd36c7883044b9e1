// Inner steps of the masked pass and the weapon sprites (the pass itself is
// declared with the vissprites), for the tests.
#pragma once

#include <cstdint>

#include "engine/render/sprites/r_lightlink.h"
#include "engine/render/sprites/r_vissprite.h"
#include "kv/game_api.h"

// The lighting of a sprite while the lights near it are visited: its middle
// height and position, the direction from the viewer and its two edge
// colours.
struct SpriteLighting {
  float midZ;
  float pos[2];
  float view[2];
  uint8_t rgb[2][3];
};
// Both edges start at the colour.
void Rend_StartSpriteLighting(const VisSpriteObject& o, const uint8_t start[3], SpriteLighting* lit);
// One light near the sprite (distance d in map units); 0 stops the search
// (both edges are already white).
int Rend_SpriteLighter(SpriteLighting* lit, const SpriteLightSource& light, float d);
// The two edge colours of a sprite: its shade at its position, raised by
// the lights near it and the glow of its sector's planes.
void Rend_SpriteEdgeColors(const VisSprite* spr, uint8_t edge1[3], uint8_t edge2[3]);
// The alpha byte, and whether the sprite is drawn additively.
uint8_t Rend_SpriteAlpha(const VisSpriteObject& o, int* additive);
// Top and bottom of a billboard of the given height in its sector.
void Rend_SpriteHeights(const VisSpriteObject& o, float height, float* top, float* bottom);
// The colour of a weapon sprite (bright: full bright), each factor 0..1.
void Rend_WeaponColor(const EnginePlayerSprite& psp, int bright, const uint8_t* sectorRgb, float out[4]);
