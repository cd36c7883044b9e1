// The world renderer: the frame's BSP walk front to back, each visible
// subsector's walls and planes into the render lists, deep water through
// substitute sectors, and the fog command. Export: Rend_ResetGraphics (103).
#pragma once

#include <cstdint>

#include "engine/render/lists/rl_main.h"
#include "engine/render/sprites/r_vissprite.h"
#include "kv/engine_exports.h"
#include "kv/map.h"

// Settings: rend-light, rend-halo, rend-sprite-lit, rend-light-ambient.
extern int rendLight, rendHalo, rendSpriteLit, rendLightAmbient;

// The plane state of the subsector being drawn, shared with the walls.
struct PlaneState {
  Sector* floorSector;
  Sector* ceilingSector;
  fixed_t floorHeight, ceilingHeight;
  int16_t floorLight, ceilingLight;
  int16_t floorLightOverride;  // -1 none
  bool substituted;            // the subsector shows a substitute copy
  bool underwater;             // the eye is at or below the viewer's deep-water floor
  Sector* neighbour;
  int neighbourFlag;
  fixed_t tracker12, tracker32;  // INT_MAX off
};
extern PlaneState rendPlanes;

// The frame counter and view angle of the current frame.
extern int rendFrameCount;
extern angle_t rendViewAngle;
extern fixed_t rendEyeX, rendEyeY, rendEyeZ;
extern float rendLookDir;
// The map object the view is taken from (NULL: none).
extern MobjBase* rendViewMobj;
// -lumAllow: halos and light occlusion.
extern bool lumAllow;
// The world walk passes by BSP children whose polygons all lie in hidden
// directions (on by default; off walks every subsector, as a check).
extern bool rendCullHidden;

void Rend_StartUp();
void Rend_ViewTransform(int pitch);
void Rend_DrawWorld();
void Rend_WalkNode(uint32_t node);
void Rend_DrawSubsector(int subsector);
Sector* Rend_LinkedSector(Sector* sector, Sector* copy, int16_t* floorLight, int16_t* ceilingLight);
Sector* Rend_LinkedHeights(Sector* sector, Sector* copy);
int Rend_FindRenderSector(const Subsector* s, int own, fixed_t* tracker12, fixed_t* tracker32);
void Rend_SubsectorOcclusion(const Subsector* s, int facing);
int Rend_ClampLight(int level);
int16_t Rend_PlaneLight(const Sector* sector, int ceiling);
void Rend_SetPlaneSectors(Sector* floor, Sector* ceiling);
int Rend_IsSkyFlat(int flat);

// Walls.
void Rend_WallSeg(Seg* seg, Sector* front);
int Rend_SegFacesViewer(const Vertex* v1, const Vertex* v2);
void Rend_WallDivisions(SurfacePoly* poly, const Seg* seg, const Sector* front, const Sector* back, int section);
void Rend_TextureScale(int texture, float* sx, float* sy);

int CCmdFog(int argc, char** argv);
// Registers the world renderer's variables and commands (R_Register calls it).
void Rend_Register();

