// Vissprites: every map object in view becomes one record per frame (a
// sprite billboard or a 3D model), masked walls join them from the render
// lists, and the masked pass draws them far to near. Two more records hold
// the viewing player's weapon when it is drawn as models.
//
// Export (declared in kv/engine_exports.h): R_MobjVisualTop (239).
#pragma once

#include <cstdint>

#include "kv/types.h"

struct MobjBase;
struct Sector;
struct EnginePlayer;
struct StateModel;      // run-time model definition (the model code)
struct LuminousObject;  // dynamic light of a map object (the light code)

// Kinds of a vissprite record.
enum {
  VSPR_UNUSED = 0,            // an unused weapon record
  VSPR_MAP_OBJECT = 2,        // a map object or weapon, sprite or model
  VSPR_MASKED_WALL = 4,       // filled by the render lists
  VSPR_TRANSLUCENT_WALL = 8,  // filled by the render lists
};

// A map object or weapon (kind 2).
struct VisSpriteObject {
  int32_t patch;          // SpriteLump index
  fixed_t gx, gy, gz;     // position
  fixed_t gzt;            // top: gz + the lump's top offset
  int32_t flip;
  float v1[2];            // first end of the billboard (map units)
  float v2[2];            // second end; for a weapon model: its x, y offsets
  int32_t flags;          // the object's engine flags (ddflags)
  int32_t id;             // thinker id, widened
  int32_t selector;
  int32_t pclass;         // translation class (0..2)
  fixed_t floorClip;
  int32_t viewAligned;    // the align flag
  float secFloor, secCeil;  // the sector's floor and ceiling heights (map units)
  int32_t hasGlow;
  uint8_t floorGlow[3];
  uint8_t ceilGlow[3];
  uint8_t rgb[3];         // the sector's colour
  uint8_t spare;
  int16_t lightLevel;     // -1: full bright
  float alpha;            // -1: opaque
  float visOff[3];        // short-range visual offset x, y, z (map units)
  StateModel* mf;         // the model definition, NULL for a sprite
  StateModel* nextmf;     // the definition interpolated towards
  float yaw, pitch;       // degrees
  float inter;            // inter-frame fraction, -1 none
  LuminousObject* light;  // the object's luminous object of this frame
};

// A masked or translucent wall (kinds 4 and 8).
struct VisSpriteWall {
  uint32_t texture;       // GL texture
  int32_t masked;         // has holes
  float top, bottom;
  float v1[2];            // first end x, y
  uint8_t rgba1[4];
  float v2[2];            // second end x, y
  uint8_t rgba2[4];
  float texc[2][2];       // [0] = s0, t0; [1] = s1, t1
};

struct VisSprite {
  VisSprite* prev;
  VisSprite* next;
  int32_t type;           // VSPR_*
  float distance;         // depth along the view direction (4 for weapon models)
  union {
    VisSpriteObject mo;
    VisSpriteWall wall;
  } data;
};

constexpr int MAXVISSPRITES = 1024;

// The frame's records (the first `R_VisSpriteCount()` are in use) and the
// two weapon records (kind 0 when the weapon is not a model this frame).
extern VisSprite vissprites[MAXVISSPRITES];
extern VisSprite visPSprites[2];
// Set by R_SetupPlayerSprites when a weapon sprite is drawn as a model.
extern int psp3d;
// Head of the sorted ring after R_SortVisSprites: head.next is the farthest;
// the walk ends when it comes back to the head.
extern VisSprite visSprSortedHead;

// Empties the array (each frame).
void R_ClearVisSprites();
// The next free record; past 1024 a scratch record that every further
// request overwrites and that is never drawn.
VisSprite* R_NewVisSprite();
// Records in use this frame (at most MAXVISSPRITES).
int R_VisSpriteCount();
// Links the used records far to near into visSprSortedHead; of equal
// distances the one added later comes first.
void R_SortVisSprites();

// Projects every object of the sector's thing list once per frame.
void R_AddSprites(Sector* sector);
void R_ProjectSprite(MobjBase* mobj);
// Weapon models of the viewing player (each frame, before the map).
void R_SetupPlayerSprites();
// Shadow radius: the model's visual radius, else half the sprite's width.
int R_VisualRadius(MobjBase* mobj);
// The level precache of the objects present: their model skins (with
// rend-model-precache) and sprite frames (with rend-sprite-precache);
// advance moves the progress bar.
void R_PrecacheObjects(void (*advance)(int amount));

// The masked pass (from the render lists) and its records.
void Rend_DrawMasked();
void Rend_RenderSprite(VisSprite* spr);
void Rend_RenderMaskedWall(VisSprite* spr);
void Rend_RenderTranslucentWall(VisSprite* spr);
// Every sub-model of the definition whose model is set, through
// Rend_RenderSubmodel; definition flag 0x8000 turns depth writes off.
void Rend_RenderModel(VisSprite* spr);
// The weapon: 2D sprites over the view, then models in front of everything.
void Rend_DrawPlayerSprites();
void Rend_DrawPlayerModels();

// Settings registered by the sprite code (rend-model, rend-model-distance,
// rend-mobj-smooth-move, rend-mobj-smooth-turn, rend-hud-offset-scale,
// rend-sprite-align, rend-sprite-align-angle, rend-sprite-noz,
// rend-sprite-blend, rend-sprite-precache, rend-model-precache).
extern int useModels;           // rend-model
extern int rendModelDistance;   // rend-model-distance
extern int rendSmoothMove;      // rend-mobj-smooth-move
extern int rendSmoothTurn;      // rend-mobj-smooth-turn
extern float rendHudOffsetScale;  // rend-hud-offset-scale
extern int rendSpriteAlign;     // rend-sprite-align
extern float rendSpriteAlignAngle;  // rend-sprite-align-angle
extern int rendSpriteNoZ;       // rend-sprite-noz
extern int rendSpriteBlend;     // rend-sprite-blend
extern uint8_t precacheSprites; // rend-sprite-precache
extern uint8_t precacheModels;  // rend-model-precache
void R_RegisterSprites();
