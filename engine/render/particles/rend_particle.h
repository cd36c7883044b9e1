// Particle drawing: generators linked each frame to the sectors of their
// live particles, marked by the sectors in view, and their particles drawn
// far to near by stage type after the masked pass.
#pragma once

#include "kv/particles.h"

// Stage types as drawn: lines, quads with the light texture, quads with
// one of the 32 particle textures (types 100 to 131); others are lines.
enum { PTC_POINT = 1, PTC_LINE = 2, PTC_TEXTURE = 100, PTC_TYPES_END = 132 };
constexpr int PTC_TEXTURES = 33;

// Texture 0 from DLIGHT, 1 to 32 from the images "Particle00" to
// "Particle31" (0 where missing).
extern unsigned ptctexname[PTC_TEXTURES];
// rend-particle-max, rend-particle-diffuse, rend-particle-visible-near.
extern int particleMax;
extern float particleDiffuse;
extern int particleNearLimit;

void PG_InitTextures();
void PG_ShutdownTextures();
// The sector list heads and the link store for a new level.
void PG_InitLinksForLevel();
// The next link of the store, NULL (with -verbose a message) when all 384
// are taken this frame.
void* PG_GetLink();
void PG_LinkToSector(ParticleGen* gen, Sector* sector);
void PG_InitForNewFrame();
void PG_SectorVisible(int sector);
// 1 when particles are to be drawn (the draw order is made).
int Rend_CollectParticles();
void Rend_RenderParticles(int additive);
void Rend_RenderParticleType(int type, int additive);
// After the masked pass: normal particles, then additive ones.
void PG_Render();
// The drawing type of a stage type.
int PG_DrawType(int stageType);
// |depth| of the particle along the view direction, at least 1 (fixed).
fixed_t PG_ParticleDepth(const Particle* p);
// Entries of the draw order made by Rend_CollectParticles.
int PG_DrawOrderCount();
void PG_RegisterDrawing();
