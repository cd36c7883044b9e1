// Texture preparation and binding: the renderer textures of wall textures,
// flats, sky textures, patches and raw full-screen pictures, made on first
// use and kept with the record of what they show, and the facts of the
// texture prepared or bound last.
//
// Exports declared in kv/engine_exports.h: GL_BindFlat (117),
// GL_BindWallTexture (118), GL_BindRawScreen (119), GL_BindPatch (196),
// GL_BindSprite (116).
// Every bind goes through the one bind cache (GL_BindTexture).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/render/textures/gl_patch.h"
#include "engine/render/data/r_data.h"

// Facts of the current texture, set by every prepare and bind.
struct TexFacts {
  float width, height;  // texels of the WAD graphic
  int masked;           // the texture has transparent texels
  DetailTexInfo* detail;
};
extern TexFacts glTex;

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
// Sprites of the sprite lump table, plain or recoloured through a
// translation table (the last prepared translation's analysis stays in the
// record).
unsigned GL_PrepareSprite(int sprite);
unsigned GL_PrepareTranslatedSprite(int sprite, const uint8_t* table);
void GL_BindTranslatedSprite(int sprite, const uint8_t* table);
void GL_GetSpriteColor(int sprite, uint8_t* rgb);
void GL_DeleteSpriteTexture(int sprite);
// The translated sprite list: deleted and emptied; refiltered.
void GL_ClearTranslatedSprites();
void GL_SetTranslatedSpriteFilters(int minify, int magnify);
// Empties the sky colour cache (texture manager shutdown).
void GL_ClearSkyColors();
