// Patches composed into paletted images.
//
// Patch lumps are checked before use: the header must fit, the column
// offsets must lie inside the lump, and a post that runs past the end of the
// lump ends its column.
#pragma once

#include <cstddef>
#include <cstdint>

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
