// The registry of model skins (entries by full path, never removed while
// the program runs) and the textures of skins and shiny skins.
#pragma once

#include <cstdint>

#include "engine/render/model/r_modeldefs.h"

struct SkinEntry {
  char path[256];  // full path
  unsigned tex;    // 0 until made
};

// The entry of a path (compared without case), added when new; NULL for an
// empty path.
SkinEntry* SkinTex(const char* path);
// The entry's index; -1 for an empty path.
int GL_SkinIndex(const char* path);
// NULL for an index outside the registry.
SkinEntry* GL_GetSkinEntry(int index);
int GL_SkinCount();
// The texture of a skin of a model file (a skin outside its table is skin
// 0); 0 without one. A skin file that does not load is fatal.
unsigned GL_PrepareSkin(ModelFile* mf, int skin);
// The texture of a sub-model's shiny skin, loaded along the model path; 0
// when it has none or the file does not load.
unsigned GL_PrepareShinySkin(StateModel* md, int sub);
// Empties the registry (graphics shutdown).
void GL_ClearSkinRegistry();
