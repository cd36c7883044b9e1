// The thinker list: every thinker of the level in one doubly linked list,
// run once per tic; map-object thinkers get a 16-bit identity.
#pragma once

#include "kv/engine_exports.h"
#include "kv/world.h"

// The list head; its address is the EngineApiTable's thinker list head.
extern Thinker thinkerCap;

// 1 when f is the game's map-object thinker (or the one its value 40 names).
int P_IsMobjThinker(ThinkFunc f);

// Calls fn for every thinker in list order whose function is not removed
// (with mobjsOnly, only the map objects); 0 from fn stops the walk. The
// next thinker is taken before fn runs. Returns 0 when fn stopped it.
int P_IterateThinkers(int mobjsOnly, int (*fn)(Thinker* th, void* data), void* data);

// The engine's world step of one tic: the flat particle generators and the
// halo fades of the map objects.
void P_TicUpdate();

// rend-halo-occlusion: the step of a halo fade per tic.
extern int haloOccludeSpeed;

// The identity cursor, for tests and savegames (kept across levels).
uint16_t P_ThinkerIdCursor();
void P_SetThinkerIdCursor(uint16_t cursor);
// 1 while the identity is handed out.
int P_ThinkerIdInUse(uint16_t id);
// A count that changes whenever identities are freed: while it stays, every
// identity in use is still in use.
uint32_t P_ThinkerIdsLetGo();
// Marks an identity that another party handed out (a network client's copies
// of the server's objects) in use or free; identity 0 stays reserved.
void P_SetThinkerIdInUse(uint16_t id, int used);
