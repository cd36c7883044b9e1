// The sound environment of sectors and the world's facts about emitters.
#pragma once

// Material classes of wall textures (the definitions' texture
// environments): none counts as wood.
enum { MAT_NONE = 0, MAT_METAL = 1, MAT_ROCK = 2, MAT_WOOD = 3, MAT_CLOTH = 4 };

// Indexes of a sector's reverb values.
enum { SRD_VOLUME = 0, SRD_SPACE = 1, SRD_DECAY = 2, SRD_DAMPING = 3 };

// The material class of a wall texture name, 0..4.
int S_TextureMaterialClass(const char* name);
// Adds the reverb values of every sector of the current map (they are zero
// after loading); the renderer's level preparation calls it once the
// sectors' boxes exist.
void S_BuildSectorAcoustics();
// The name of a texture number (the renderer's R_GetTextureName, or a
// test's own).
extern const char* (*S_TextureNameOf)(int texture);
