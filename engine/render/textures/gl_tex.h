// The core of the texture manager: images in memory become renderer
// textures with power-of-two sides, scaled by the texture quality, with
// mipmaps, optionally as palette indexes; the game palette, the texture
// gamma levels and the 18-to-8 colour table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kv/engine_exports.h"

// An image handed to GL_UploadTexture; the pixels stay the caller's.
struct UploadImage {
  uint8_t* pixels;  // palette indexes (then an alpha plane with isAlpha), or RGB(A)
  int width;
  int height;
  int isAlpha;   // the image has transparency
  int mipmap;    // mipmaps wanted
  int isRGB;     // pixels are 3 bytes (4 with isAlpha) per pixel
  int noScale;   // placed unscaled in the top-left of a power-of-two canvas
};

constexpr int PAL18TO8_SIZE = 64 * 64 * 64;

// Settings (the console variables rend-tex-*).
extern int texQuality;       // rend-tex-quality 0-8
extern int texMipmapMode;    // rend-tex-mipmap 0-5
extern int texFilterRaw;     // rend-tex-filter-raw 0-1
extern int texFilterSprite;  // rend-tex-filter-sprite 0-1
extern uint8_t texPaletted;  // rend-tex-paletted 0-1
extern int texGamma;         // rend-tex-gamma 0-4

// Limits set at graphics start-up.
extern int glMaxTexSize;     // the largest texture side
extern int glRatioLimit;     // 0 none; 8 when the largest side is 256
extern bool glPalettedMode;  // textures go up as palette indexes

// One of the five gamma levels (0-4; others are clamped): 256 entries by colour component.
const uint8_t* GL_GammaTable(int level);
// The 18-to-8 table: index r/4 + (g/4) * 64 + (b/4) * 4096 gives the nearest palette index.
extern uint8_t pal18To8[PAL18TO8_SIZE];
// The minification filters of the six mipmap modes.
extern const int mipmapFilters[6];
// The filter of a mode, one below 0 or above 5 (a value forced past the
// setting's range) taken as the nearest mode.
int GL_MipmapFilter(int mode);

int CeilPow2(int n);
int FloorPow2(int n);
int WeightedPow2(int n, float threshold);

// Steps 1 and 2 of the upload: the texture's sides. noScale may be cleared
// when a side had to be cut to the largest texture side.
void GL_TextureSize(int width, int height, int* outWidth, int* outHeight, int* noScale);

void GL_ScaleLine(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int dstCount, int srcCount,
                  int comps);
void GL_ScaleImage(const uint8_t* src, int width, int height, uint8_t* dst, int newWidth, int newHeight, int comps);
void GL_DownMipmap(uint8_t* pixels, int width, int height, int comps);

// The nearest palette index of every 18-bit colour; equal distances keep the lower index.
void GL_BuildPal18To8(const uint8_t* palette, uint8_t* table);
// Takes the table from a PAL18TO8 lump when its size is right, else builds
// it from the palette (a lump of another size is reported). Returns 1 when
// the lump was used.
int GL_PreparePal18To8(const uint8_t* lump, size_t lumpSize, const uint8_t* palette);
// Writes the table to "Pal18to8.lmp" in the current folder; 1 on success.
int GL_DumpPal18To8(const uint8_t* table);

// Uploads through the renderer library; a refused image is fatal.
unsigned GL_UploadTexture(const UploadImage* image);

// The game palette (768 bytes of PLAYPAL) for uploads and the library.
void GL_SetGamePalette(const uint8_t* palette);
const uint8_t* GL_GamePalette();
void GL_LoadPalette();
void GL_GetPaletteColor(const uint8_t* palette, int index, uint8_t* rgb);
// Tries paletted mode when rend-tex-paletted or -paltex asks for it.
void GL_StartPalettedMode();

// The one bind cache. Every bind of the engine goes through GL_BindTexture,
// which skips the library call when the name is the one bound last; an
// upload leaves its new texture bound and the cache knows it. A bind that
// must go around the cache is followed by GL_ForgetBoundTexture.
void GL_BindTexture(unsigned name);
void GL_ForgetBoundTexture();
// What the cache holds (~0u when unknown).
unsigned GL_BoundTexture();

// Textures the manager refilters and clears. Each is registered with the
// place where its owner keeps the name; clearing deletes the texture and
// sets that place to 0, so the owner prepares it again on next use.
enum TextureSet {
  TEXSET_WORLD,   // wall textures, flats, sprites, translated sprites
  TEXSET_RAW,     // both textures of every raw screen
  TEXSET_PATCH,   // both textures of every other lump record
  TEXSET_OTHER,   // model skins, detail and flare textures
  TEXSET_SYSTEM,  // light, glow and particle textures
  TEXSET_COUNT
};
void GL_TrackTexture(int set, unsigned* owner);
void GL_SetTextureFilters(int minify, int magnify, int textures, int lumps);
void GL_ClearTextureMemory();
void GL_DeleteSystemTextures();
void GL_ClearAllTextures();
// Loads the light, glow and particle textures (their code registers a
// loader; each loader is kept once, and all run in the order added).
void GL_LoadSystemTextures();
void GL_SetSystemTextureLoader(void (*loader)());
void GL_ApplyGammaToTextures();

// The manager as a whole: started by GL_InitTexturing (start-up, data
// reload, display-mode change), stopped by GL_ShutdownTextureManager.
void GL_InitTexturing();
void GL_InitTextureManager();
// What GL_InitTextureManager does once it has PLAYPAL and the PAL18TO8 lump (NULL when missing).
void GL_StartTextureManager(const uint8_t* playpal, const uint8_t* pal18to8Lump, size_t lumpSize);
void GL_ShutdownTextureManager();
bool GL_TextureManagerStarted();

// Console commands of the texture manager.
int CCmdMipMap(int argc, char** argv);
int CCmdSmoothRaw(int argc, char** argv);
int CCmdLowRes(int argc, char** argv);
int CCmdResetTextures(int argc, char** argv);

void GL_SetMipmapMode(int mode);
void GL_SetRawFilter(int on);
