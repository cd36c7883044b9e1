// Halos and lens flares: a camera-facing glow over each luminous object
// that is seen, and a row of secondary flares along the line from the light
// through the centre of the view. They fade in and out as lights become
// hidden or seen again (the halo byte of the map object).
#pragma once

#include "engine/render/lights/lum_main.h"
#include "engine/render/sprites/r_vissprite.h"

struct FlareEntry {
  float pos;     // along the flare line
  float size;
  float alpha;
  int32_t texture;  // flare texture 0-2
};
constexpr int NUM_FLARES = 5;
extern FlareEntry flares[NUM_FLARES];

// Settings.
extern int haloBright;            // rend-halo-bright
extern float haloSecondaryLimit;  // rend-halo-secondary-limit
extern float haloFadeNear;        // rend-halo-fade-near
extern float haloZMagDiv;         // rend-halo-zmag-div
extern float haloMinRadius;       // rend-halo-radius-min
extern float haloDimStart;        // rend-halo-dim-near
extern float haloDimEnd;          // rend-halo-dim-far

// What a halo is drawn from: the map object's position and the visual
// offset (map x, map y, height; map units), its distance from the viewer
// and its luminous object.
struct HaloSource {
  float pos[3];
  float visOff[3];
  float distance;
  LuminousObject* lum;
};

// The halo (primary: entry 0, bracketed by the halo state) or the
// secondary flares (entries 1 .. rend-halo - 1). Changes only the seen bit
// of the halo byte and its one step of fade at the change.
void Rend_DrawHaloAt(const HaloSource& source, int primary);
// The same for a map object's vissprite (the masked pass calls it).
void Rend_DrawHalo(VisSprite* spr, int primary);
void Rend_HaloState(int on);
int CCmdFlareConfig(int argc, char** argv);
// The four halo variables of the console start-up.
void Rend_RegisterHaloCvars();
// The halo variables of the engine's table and the flareconfig command.
void Rend_RegisterHalos();
