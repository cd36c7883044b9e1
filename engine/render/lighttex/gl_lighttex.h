// The special textures of the texture manager: the dynamic light texture,
// the wall glow texture and the three flare textures made from fixed lumps,
// and the detail textures that the Detail definitions name. Each is made on
// first use and kept until the texture manager clears it.
#pragma once

#include "engine/render/data/r_data.h"
#include "kv/defs.h"

// The light texture (DLIGHT), the glow texture (WDLIGHT) and flare texture
// 0-2 (FLARE, BRFLARE, BIGFLARE); a missing lump is fatal. Each sets the
// current texture facts; a flare index outside 0-2 gives 0 and leaves them.
unsigned GL_SetLightTexture();
unsigned GL_PrepareGlowTexture();
unsigned GL_PrepareFlareTexture(int index);

// The detail texture of a wall texture (byTexture) or flat lump; 0 when no
// Detail definition names it. outDef (may be NULL) gets the definition.
unsigned GL_FindDetailTexture(int number, int byTexture, DetailDef** outDef);
// Fills a DetailTexInfo from the Detail definition of a texture or flat
// (tex 0 and the rest cleared when there is none).
void GL_FillDetailInfo(DetailTexInfo* info, int number, int byTexture);
// A detail texture from a lump: a PCX picture, or raw luminance of 256,
// 128 or 64 texels a side; 0 for a lump of another size or a negative lump.
unsigned GL_LoadDetailTexture(int lump);
// Deletes a record's texture; every record holding it goes back to -1.
void GL_DeleteDetailTexture(DetailInfo* record);
// Every detail texture, for the texture manager's clearing.
void GL_DeleteDetailTextures();
// Makes the light and glow textures part of the system textures that the
// texture manager loads (GL_LoadSystemTextures).
void GL_RegisterSpecialTextures();
