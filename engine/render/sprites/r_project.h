// Inner steps of the projection of map objects, for the masked pass and
// the tests.
#pragma once

#include "engine/render/sprites/r_sprite.h"
#include "kv/types.h"

// Engine flags read by the sprite code.
enum {
  DDMF_SHADOW_FLAG = 0x2,         // drawn at alpha 51
  DDMF_ALTSHADOW_FLAG = 0x4,      // drawn at alpha 160
  DDMF_BRIGHTSHADOW_FLAG = 0x8,   // additive with rend-sprite-blend
  DDMF_VIEWALIGN_FLAG = 0x10,
  DDMF_FITTOP_FLAG = 0x20,        // a top above the ceiling comes down
  DDMF_NOFITBOTTOM_FLAG = 0x40,   // a bottom below the floor stays
  DDMF_ALWAYSLIT_FLAG = 0x800000,
  DDMF_TRANSLATED = 0x1C000000,   // bits 26 to 28: the translation number
};

// The frame of the sprite, or NULL (reported once per sprite) when the
// sprite or frame is outside the tables.
const SpriteFrame* R_VisibleSpriteFrame(int sprite, int frame);
// Forgets which sprites were reported.
void R_ResetSpriteReports();
// The rotation entry (0..7) shown of an object seen at the angle toObject
// from the viewer; 0 for a frame of one picture or a model.
int R_SpriteRotation(const SpriteFrame* frame, angle_t toObject, angle_t objectAngle, int haveModel);
