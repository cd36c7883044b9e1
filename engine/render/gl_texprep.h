// Texture preparation and binding: the renderer textures of wall textures,
// flats, sky textures, patches and raw full-screen pictures, made on first
// use and kept with the record of what they show, and the facts of the
// texture prepared or bound last.
//
// Exports declared in kv/engine_exports.h: GL_BindFlat (117),
// GL_BindWallTexture (118), GL_BindRawScreen (119), GL_BindPatch (196).
// Every bind goes through the one bind cache (GL_BindTexture).
//
// Patch lumps are checked before use: the header must fit, the column
// offsets must lie inside the lump, and a post that runs past the end of the
// lump ends its column.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/render/r_data.h"

// Facts of the current texture, set by every prepare and bind.
struct TexFacts {
  float width, height;  // texels of the WAD graphic
  int masked;           // the texture has transparent texels
  DetailTexInfo* detail;
};
extern TexFacts glTex;

constexpr int PATCH_HEADER_SIZE = 8;

// Width, height and offsets of a patch lump; 0 when the header or the column
// offsets do not fit in the lump.
struct PatchHeader {
  int width, height, leftOffset, topOffset;
};
int R_ReadPatchHeader(const uint8_t* patch, size_t length, PatchHeader* out);

// Composes a patch into a paletted image of width x height indexes followed
// by an alpha plane of the same size. Returns, with the check flag, 1 when
// the image is masked (see the tolerance of large pictures), else 0.
int GL_DrawPatchInto(uint8_t* image, int width, int height, const uint8_t* patch, size_t length, int originX,
                     int originY, int maskZero, const uint8_t* translation, int check);
// Transparent texels next to opaque ones take their palette index.
void GL_BleedColors(uint8_t* image, int width, int height);
// Mean colour of the counted texels, scaled so its largest component is 255.
void GL_ScaledAverage(const long sums[3], long count, uint8_t* rgb);

unsigned GL_PrepareTexture(int texture);
unsigned GL_PrepareFlat(int lump);
void GL_GetFlatColor(int lump, uint8_t* rgb);
unsigned GL_PrepareSky(int texture, int masked);
void GL_GetSkyColor(int texture, uint8_t* rgb);
unsigned GL_GetPatchSecondPart(int lump);
void GL_DeleteRawScreens();
void GL_DeleteWallTexture(int texture);
unsigned GL_GetSkyTextureName(int texture);
// Empties the sky colour cache (texture manager shutdown).
void GL_ClearSkyColors();
