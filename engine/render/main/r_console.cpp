// The renderer's console commands and variables.
#include <cstdlib>

#include "engine/core/console/con_main.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/halos/rend_halo.h"
#include "engine/render/lights/lum_main.h"
#include "engine/render/model/r_modeldefs.h"
#include "engine/render/model/rend_model.h"
#include "engine/render/data/r_data.h"
#include "engine/render/main/r_frame.h"
#include "engine/render/particles/rend_particle.h"
#include "engine/render/shadows/rend_shadow.h"
#include "engine/render/lighttex/gl_lighttex.h"
#include "engine/render/sprites/r_vissprite.h"
#include "engine/render/world/rend_world.h"
#include "engine/world/thinkers/p_think.h"

namespace {

// setgamma (0-4): the gamma level of the textures and palette.
int CCmdSetGamma(int argc, char** argv) {
  // argv[0] is the command's own name, so one argument makes argc 2. A wrong count prints the
  // usage and leaves texGamma as it was, yet still returns 1.
  if (argc != 2) {
    Con_Print("Usage: %s (0-4)\n", argv[0]);
    return 1;
  }
  // Base 0 lets strtol take decimal, 0x hexadecimal and leading-zero octal. Text that starts with
  // no number gives 0, so "setgamma abc" selects level 0.
  long level = strtol(argv[1], nullptr, 0);
  // The limits are applied while the value is still a long, so the later cast to int cannot change
  // it: 9 becomes 4 and -3 becomes 0.
  if (level < 0) level = 0;
  if (level > 4) level = 4;
  // Compared after the clamping, so asking for 9 at level 4 counts as no change and
  // GL_ApplyGammaToTextures is not called.
  if (level == texGamma) {
    Con_Print("Gamma correction already set to %d.\n", texGamma);
    return 1;
  }
  // GL_ApplyGammaToTextures takes no level, so the new one has to be in texGamma before the call.
  texGamma = static_cast<int>(level);
  GL_ApplyGammaToTextures();
  Con_Print("Gamma correction set to level %d.\n", texGamma);
  return 1;
}

}  // namespace

// Hands the console two tables, then calls the registration functions of the other renderer parts.
// Both tables are static, so their rows stay valid after the return, whatever the console keeps of
// them.
void R_Register() {
  // Con_RegisterCommands gets no count, so the row of nulls has to stay last; a new command goes
  // above it.
  static const Ccmd commands[] = {
      {"lowres", CCmdLowRes, "Select the poorest rendering quality."},
      {"mipmap", CCmdMipMap, "Set the mipmapping mode."},
      {"setgamma", CCmdSetGamma, "Set the gamma correction level."},
      {"setres", CCmdSetRes, "Change video mode resolution or window size."},
      {"setvidramp", CCmdSetVidRamp, "Update display's hardware gamma ramp."},
      {"smoothscr", CCmdSmoothRaw, "Set the rendering mode of fullscreen images."},
      {"texreset", CCmdResetTextures, "Force a texture reload."},
      {nullptr, nullptr, nullptr}};
  // Graphics and textures; old names first.
  static const Cvar variables[] = {
        {"DefResX", CVF_OLD_NAME | CVF_NO_MAX, CVT_INT, &vidResX, 320, 0, "Default resolution (X)."},
        {"DefResY", CVF_OLD_NAME | CVF_NO_MAX, CVT_INT, &vidResY, 240, 0, "Default resolution (Y)."},
        {"vid_Gamma", CVF_OLD_NAME, CVT_FLOAT, &vidGamma, 0.1f, 6, "Display gamma correction factor: 1=normal."},
        {"vid_Contrast", CVF_OLD_NAME, CVT_FLOAT, &vidContrast, 0, 10, "Display contrast: 1=normal."},
        {"vid_Bright", CVF_OLD_NAME, CVT_FLOAT, &vidBright, -2, 2, "Display brightness: -1=dark, 0=normal, 1=light."},
        {"r_FOV", CVF_OLD_NAME, CVT_FLOAT, &cameraFov, 1, 179, "Field of view."},
        {"r_Gamma", CVF_OLD_NAME | CVF_PROTECTED, CVT_INT, &texGamma, 0, 4, "The gamma correction level (0-4)."},
        {"r_Mipmapping", CVF_OLD_NAME | CVF_PROTECTED, CVT_INT, &texMipmapMode, 0, 5, "The mipmapping mode for textures."},
        {"r_Paletted", CVF_OLD_NAME | CVF_PROTECTED, CVT_BYTE, &texPaletted, 0, 1, "1=Use paletted textures."},
        {"r_SmoothRaw", CVF_OLD_NAME | CVF_PROTECTED, CVT_INT, &texFilterRaw, 0, 1, "1=Fullscreen images (320x200) use linear interpolation."},
        {"r_SpriteFilter", CVF_OLD_NAME, CVT_INT, &texFilterSprite, 0, 1, "1=Render smooth sprites."},
        {"r_TexQuality", CVF_OLD_NAME, CVT_INT, &texQuality, 0, 8, "The quality of textures (0-8)."},
        {"vid-res-x", CVF_NO_MAX, CVT_INT, &vidResX, 320, 0, "Default resolution (X)."},
        {"vid-res-y", CVF_NO_MAX, CVT_INT, &vidResY, 240, 0, "Default resolution (Y)."},
        {"vid-gamma", 0, CVT_FLOAT, &vidGamma, 0.1f, 6, "Display gamma correction factor: 1=normal."},
        {"vid-contrast", 0, CVT_FLOAT, &vidContrast, 0, 10, "Display contrast: 1=normal."},
        {"vid-bright", 0, CVT_FLOAT, &vidBright, -2, 2, "Display brightness: -1=dark, 0=normal, 1=light."},
        {"rend-camera-fov", 0, CVT_FLOAT, &cameraFov, 1, 179, "Field of view."},
        {"rend-tex-gamma", CVF_PROTECTED, CVT_INT, &texGamma, 0, 4, "The gamma correction level (0-4)."},
        {"rend-tex-mipmap", CVF_PROTECTED, CVT_INT, &texMipmapMode, 0, 5, "The mipmapping mode for textures."},
        {"rend-tex-paletted", CVF_PROTECTED, CVT_BYTE, &texPaletted, 0, 1, "1=Use paletted textures."},
        {"rend-tex-filter-raw", CVF_PROTECTED, CVT_INT, &texFilterRaw, 0, 1,
         "1=Fullscreen images (320x200) use linear interpolation."},
        {"rend-tex-filter-sprite", 0, CVT_INT, &texFilterSprite, 0, 1, "1=Render smooth sprites."},
        {"rend-tex-quality", 0, CVT_INT, &texQuality, 0, 8, "The quality of textures (0-8)."},
        {"r_TexGlow", CVF_OLD_NAME, CVT_INT, &rendGlow, 0, 1, nullptr},
        {"rend-glow", 0, CVT_INT, &rendGlow, 0, 1, "1=Glowing textures and flats."},
        {"rend-halo-occlusion", CVF_NO_MAX, CVT_INT, &haloOccludeSpeed, 0, 0, "Rate at which occluded halos fade."},
      {nullptr, 0, 0, nullptr, 0, 0, nullptr}};
  Con_RegisterCommands(commands);
  // Here too no count is passed; the row with a null name marks the end.
  Con_RegisterVariables(variables);
  Rend_Register();
  R_RegisterSprites();
  R_RegisterModels();
  Rend_RegisterModelDrawing();
  GL_RegisterSpecialTextures();
  Lum_Register();
  Rend_RegisterHalos();
  Rend_RegisterHaloCvars();
  PG_RegisterDrawing();
  Rend_RegisterShadows();
}
