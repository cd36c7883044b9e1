// Refresh data: wall textures composed of patches (PNAMES, TEXTURE1/2),
// flats made on first use, the texture and flat translations that
// animations change, animation groups, the 21 colour translation tables,
// the lump texture table and the sky flat.
//
// Exports declared in kv/engine_exports.h: R_FlatNumForName (95),
// R_LookupTextureNum (96), R_TextureNumForName (97), R_GetTextureName (98),
// R_SwapFlatTranslation (99), R_SwapTextureTranslation (100),
// R_AssignAnimGroup (232), R_CacheTextureGroup (236), R_CacheFlatGroup (237).
//
// Every count and offset of PNAMES and TEXTURE1/2 is checked against the
// lump's length before it is used; a bad lump is a fatal error that names it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kv/engine_exports.h"

enum {
  ZONE_TEXTURES = 11,
  ZONE_TRANSLATIONS = 13,
  ZONE_FLATS = 15,
};

// Colour translation tables: class x 7 + (translation - 1), classes 0..2.
enum { NUM_TRANSLATION_TABLES = 21 };

struct DetailTexInfo {
  uint32_t tex;  // renderer texture of the detail, 0 none
  int32_t width, height;
  float strength, scale, maxDist;
};
static_assert(sizeof(DetailTexInfo) == 24);

struct TexturePatch {
  int32_t originX, originY;
  int32_t lump;
};

// TXF_TOO_LARGE: more texels than R_MAX_TEXTURE_PIXELS; never composed or drawn.
enum { TXF_MASKED = 0x1, TXF_GLOW = 0x2, TXF_TOO_LARGE = 0x4 };
// The most texels a wall texture composed from patches may have: a map
// texture's sizes allow 32767 x 32767, which no memory holds.
constexpr int64_t R_MAX_TEXTURE_PIXELS = 2048 * 2048;

struct WallTexture {
  char name[8];  // not terminated when 8 long
  int16_t width, height;
  int32_t flags;
  int16_t patchCount;
  uint32_t tex;      // 0 until prepared
  uint8_t holed;     // the composed picture has transparent texels
  DetailTexInfo detail;
  int32_t group;     // animation group, 0 none
  TexturePatch patches[1];  // patchCount records
};

struct Flat {
  int32_t lump;
  int32_t translation;  // lump of the flat drawn in its place
  uint8_t flags;        // TXF_GLOW
  uint8_t spare;
  uint8_t color[3];     // average colour
  DetailTexInfo detail;
  int32_t group;
};

// The textures of one lump: flats, patches and raw screens.
struct LumpTexture {
  uint32_t tex[2];     // the first and the second part
  uint16_t width[2];
  uint16_t height;
  int16_t offX, offY;  // the patch's negated left and top offsets
  uint8_t spare[2];
};
static_assert(sizeof(LumpTexture) == 20);

extern int numtextures;
extern WallTexture** textures;
extern int* texturetranslation;      // numtextures + 1 entries
extern uint8_t* textureScaleX;       // scale bytes, 8 stored as 0
extern uint8_t* textureScaleY;
extern Flat* flats;
extern int numflats;
extern int* flatIndex;               // one per lump: index into flats or -1
extern int flatIndexCount;
extern LumpTexture* lumptexinfo;     // one per lump
extern int lumptexCount;
extern unsigned lumptexGeneration;   // counts the lump texture tables made (each data change)
extern uint8_t* translationtables;   // 21 tables of 256, aligned to 256; engine value 0x4001
extern int skyflatnum;
extern int rendGlow;                 // rend-glow

// Reading the textures from the loaded lumps.
void R_InitTextures();
// The same over lump bytes (texture2 may be NULL); patch names are turned
// into lump numbers by lookup.
void R_ReadTextures(const uint8_t* pnames, size_t pnamesLength, const uint8_t* texture1, size_t length1,
                    const uint8_t* texture2, size_t length2, int (*lookup)(const char* name));
void R_InitFlats();
void R_InitLumpTextures();
void R_InitData();
void R_UpdateData();
void R_InitTranslationTables();
void R_ResetTranslationTables();
void R_InitSkyFlat();
// Frees every refresh table (the program ends or a test starts over).
void R_ShutdownData();

Flat* R_GetFlat(int lump);
int R_TextureGlowFlags(int texture);
int R_FlatGlowFlags(int lump);
// For the engine values: a texture's height << 16, its has-holes byte (0
// for a number out of range), and a glow change (bits 0-15 the number,
// bit 31 texture else flat, bit 16 on else off; out of range: nothing).
int R_TextureHeight(int texture);
int R_TextureHoled(int texture);
void R_SetGlowFlag(uint32_t packed);
// Number of lumps in the directory (0 without one).
int R_LumpCount();
