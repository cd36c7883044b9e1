// High-resolution image files that replace WAD graphics, and model skins:
// PNG, TGA or PCX, found in the two texture directories; colour-keyed
// variants ("-ck" before the extension) turn cyan and magenta transparent.
#pragma once

#include <cstdint>
#include <string>

// The texture directories (each ends in a backslash; the second may be
// empty) and the switches, read by GL_InitTextureManager.
extern std::string texDir, texDir2;
extern bool noHighTex;   // -nohightex: never look for files
extern bool bigMTex;     // -bigmtex

// The search along the model path for LoadImage's model-path flag (set by
// the model code; without it such a search finds nothing). Writes the
// found path and returns 1.
extern int (*glFindModelFile)(const char* name, std::string* found);

// An image read from a file. The pixels come from malloc; the caller frees them.
struct ImageFile {
  uint8_t* pixels = nullptr;  // RGB or RGBA, rows from the top
  int width = 0, height = 0;
  int comps = 0;         // 3 or 4
  int hasAlpha = 0;      // 4 components and some alpha below 255
};

// Reads -texdir, -texdir2, -nohightex and -bigmtex (the first directory
// defaults to the given one).
void GL_ReadTextureOptions(const char* defaultDir);

// NULL when the file is missing, unreadable or of another extension.
uint8_t* LoadImage(const char* name, ImageFile* out, int useModelPath);
uint8_t* GL_LoadImageCK(const char* name, ImageFile* out, int useModelPath);
uint8_t* GL_FindHighResImage(const char* name, const char* dir2, const char* dir1, const char* prefix, ImageFile* out,
                             int colorKeys);
uint8_t* GL_LoadHighResTexture(const char* name, ImageFile* out);
uint8_t* GL_LoadHighResFlat(const char* name, ImageFile* out);
