// Model drawing: one sub-model of a model vissprite (a map object or a
// weapon) with its frame interpolated towards the next definition's, lit
// per vertex by an ambient term, a fixed world light, glowing planes and
// the nearest dynamic lights, at a level of detail chosen by distance, in a
// skin pass and a shiny pass.
#pragma once

#include "engine/render/lights/lum_main.h"
#include "engine/render/model/r_modeldefs.h"
#include "engine/render/sprites/r_vissprite.h"

// Settings.
extern int modelInter;        // rend-model-inter
extern int modelLights;       // rend-model-lights
extern int modelShinyNear;    // rend-model-shiny-near
extern int modelShinyFar;     // rend-model-shiny-far
extern float modelLOD;        // rend-model-lod
// Model triangles drawn since the frame began (the "Tris:" line).
extern int modelTriCount;

// The sub-model's frame for an object (frame offset by the object's id
// with definition flag 0x400000); a frame past the model's is fatal.
ModelFrame* R_GetVisibleFrame(StateModel* mf, int sub, int mobjId);
void Rend_RenderSubmodel(VisSprite* spr, int n);
// Each component of rgb raised to colour x factor / 255 (factor 0..1).
void Rend_RaiseColor(float* rgb, const uint8_t* color, float factor);
void Rend_GlowColor(float* rgb, const uint8_t* color, float factor);
void Rend_RegisterModelDrawing();
