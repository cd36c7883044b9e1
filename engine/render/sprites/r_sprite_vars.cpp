// The settings of sprites, weapon sprites and the object precache.
#include "engine/core/console/con_main.h"
#include "engine/render/sprites/r_vissprite.h"
#include "kv/engine_exports.h"
#include "kv/console.h"

// Defines the sprite and model settings with their starting values and binds them to console
// variables. The table stores the address of each setting, so the drawing code reads the plain
// globals directly. Apart from the model precache, each setting has two entries, an old name
// without help text and a current one, and both point to the same variable; their type and range
// must be kept equal.
int useModels = 1;
int rendModelDistance = 1500;
int rendSmoothMove = 2;
int rendSmoothTurn = 1;
// Multiplies the weapon sprite's offsets into degrees: at 0.3183 an offset of 10 turns the weapon
// model by about 3.2.
float rendHudOffsetScale = 0.3183f;
int rendSpriteAlign = 0;
float rendSpriteAlignAngle = 60;
int rendSpriteNoZ = 0;
int rendSpriteBlend = 1;
// The two precache switches are single bytes and are registered as CVT_BYTE; an integer type there
// would make access run past them.
uint8_t precacheSprites = 0;
uint8_t precacheModels = 1;

void R_RegisterSprites() {
  // The entry with a null name ends the list and must stay last. Entries with CVF_NO_MAX leave
  // their upper bound at 0, which is not a limit.
  static const Cvar variables[] = {
      {"UseModels", CVF_OLD_NAME | CVF_NO_MAX, CVT_INT, &useModels, 0, 0, nullptr},
      {"rend-model", CVF_NO_MAX, CVT_INT, &useModels, 0, 0, "Render using 3D models when possible."},
      {"ModelMaxZ", CVF_OLD_NAME | CVF_NO_MAX, CVT_INT, &rendModelDistance, 0, 0, nullptr},
      {"rend-model-distance", CVF_NO_MAX, CVT_INT, &rendModelDistance, 0, 0,
       "3D models are rendered as sprites beyond this distance (0=no limit)."},
      {"rend-model-precache", 0, CVT_BYTE, &precacheModels, 0, 1, "1=Precache 3D models at level setup."},
      {"r_UseSRVO", CVF_OLD_NAME, CVT_INT, &rendSmoothMove, 0, 2, nullptr},
      {"rend-mobj-smooth-move", 0, CVT_INT, &rendSmoothMove, 0, 2,
       "Use short-range visual offsets: 1=models only, 2=sprites too."},
      {"r_UseVisAngle", CVF_OLD_NAME, CVT_INT, &rendSmoothTurn, 0, 1, nullptr},
      {"rend-mobj-smooth-turn", 0, CVT_INT, &rendSmoothTurn, 0, 1, "1=Models turn by the separate visual angle."},
      {"r_WeaponOffsetScale", CVF_OLD_NAME | CVF_NO_MAX, CVT_FLOAT, &rendHudOffsetScale, 0, 0, nullptr},
      {"rend-hud-offset-scale", CVF_NO_MAX, CVT_FLOAT, &rendHudOffsetScale, 0, 0,
       "Scaling of the weapon's offsets for weapon models."},
      {"SprAlign", CVF_OLD_NAME, CVT_INT, &rendSpriteAlign, 0, 3, nullptr},
      {"rend-sprite-align", 0, CVT_INT, &rendSpriteAlign, 0, 3,
       "1=Align sprites with the view plane, 2=tilt beyond the align angle, 3=view plane, tilted by half the pitch."},
      {"r_MaxSpriteAngle", CVF_OLD_NAME, CVT_FLOAT, &rendSpriteAlignAngle, 0, 90, nullptr},
      {"rend-sprite-align-angle", 0, CVT_FLOAT, &rendSpriteAlignAngle, 0, 90,
       "Vertical angle up to which sprites stay upright in align mode 2."},
      {"r_NoSpriteZ", CVF_OLD_NAME, CVT_INT, &rendSpriteNoZ, 0, 1, nullptr},
      {"rend-sprite-noz", 0, CVT_INT, &rendSpriteNoZ, 0, 1, "1=Sprites do not write the depth buffer."},
      {"SprBlend", CVF_OLD_NAME, CVT_INT, &rendSpriteBlend, 0, 1, nullptr},
      {"rend-sprite-blend", 0, CVT_INT, &rendSpriteBlend, 0, 1, "1=Additive blending for objects that ask for it."},
      {"r_Precache", CVF_OLD_NAME, CVT_BYTE, &precacheSprites, 0, 1, nullptr},
      {"rend-sprite-precache", 0, CVT_BYTE, &precacheSprites, 0, 1, "1=Precache sprite frames at level setup."},
      {nullptr, 0, 0, nullptr, 0, 0, nullptr}};
  Con_RegisterVariables(variables);
}
