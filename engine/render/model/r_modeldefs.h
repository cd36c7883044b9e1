// The run-time model definitions: one StateModel per Model definition,
// linked to the states they draw, with the chains that pick a definition
// for a map object at any moment of its state (R_PickMobjModel).
#pragma once

#include <cstdint>

#include "engine/render/textures/gl_hires.h"
#include "engine/render/model/r_model.h"
#include "kv/defs.h"
#include "kv/world.h"

constexpr int MODEL_MAX_SUBS = 4;

// Flag bits of a definition (D) and of a sub-model (S, which holds the
// definition's bits through the exclusive-or).
enum {
  MFF_FULLBRIGHT = 0x1,          // S
  MFF_SHADOW1 = 0x2,             // S: alpha 0.62
  MFF_SHADOW2 = 0x4,             // S: alpha 0.2
  MFF_BRIGHTSHADOW = 0x8,        // S: additive with rend-sprite-blend
  MFF_MOVEMENT_PITCH = 0x10,     // D
  MFF_SPIN = 0x20,               // D
  MFF_SKINTRANS = 0x40,          // S
  MFF_AUTOSCALE = 0x80,          // S of sub-model 0
  MFF_MOVEMENT_YAW = 0x100,      // D
  MFF_DONTLERP = 0x200,          // S
  MFF_BRIGHTSHADOW2 = 0x400,     // S: additive
  MFF_ALIGN_YAW = 0x800,         // D
  MFF_ALIGN_PITCH = 0x1000,      // D
  MFF_DARKSHADOW = 0x2000,       // S: subtractive
  MFF_IDSKIN = 0x4000,           // S
  MFF_DISABLE_Z_WRITE = 0x8000,  // D
  MFF_NO_DISTANCE_CHECK = 0x10000,  // D
  MFF_SELSKIN = 0x20000,         // S
  MFF_PARTICLE_SUB1 = 0x40000,   // D
  MFF_SHINY_SPECULAR = 0x100000, // S
  MFF_SHINY_LIT = 0x200000,      // S
  MFF_IDFRAME = 0x400000,        // D
};

struct SubModel {
  int16_t model;  // 0 none
  int16_t frame;
  uint8_t frameRange;  // at least 1
  int32_t flags;
  int16_t skin;
  uint8_t skinRange;  // at least 1
  float offset[3];
  uint8_t alpha;       // trunc(transparency x 255)
  int16_t shinySkin;   // skin registry index, -1 none
};

struct StateModel {
  int32_t order;  // later set-ups have higher numbers
  State* state;
  int32_t flags;
  int32_t group;
  int32_t selector;
  int16_t skinTics;  // at least 1
  float interMark;
  float interRange[2];
  float offset[3];
  float resize;
  float scale[3];
  float ptcOffset[3];
  float visualRadius;
  ModelDef* def;
  StateModel* interNext;
  StateModel* selectNext;
  SubModel sub[MODEL_MAX_SUBS];
};

// The definitions and their count.
extern StateModel* modefs;
extern int numModelDefs;

// Builds every definition again from the database (nothing on a dedicated
// server or with -nomd2).
void R_InitModels();
void R_SetupModel(ModelDef* def);
// The definition of a state for a selector; NULL when there is none or the
// state's sprite was replaced by a later data file.
StateModel* R_StateModel(State* state, int selector);
// The definition to draw now, the one to move towards and the fraction
// between them; -1 (both NULL) when the object has no model.
float R_PickMobjModel(MobjBase* mo, StateModel** def, StateModel** next);
// The skin registry index of a skin file found beside the model file or on
// the model path ("png", "tga", "pcx" tried in turn); -1 when none.
int R_FindModelSkin(const char* skin, const char* modelPath, char* outPath, size_t outSize);
// The pixels of a skin of a model file (NULL when it does not load).
uint8_t* R_LoadSkinImage(ModelFile* mf, int skin, ImageFile* out);
// Prepares every skin of every model the object's type can show.
void R_PrecacheMobjModels(MobjBase* mo);
// Frees the definitions and every model file.
void R_FreeModelDefs();
// Registers rend-model-aspect (rend-model is the sprite code's).
void R_RegisterModels();
