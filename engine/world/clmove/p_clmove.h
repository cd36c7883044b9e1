// The engine's own movement rules for what a network client moves between
// server frames (its players and its copies of the server's map objects) and
// for the server's check of the positions clients report: a position check
// against lines and solid objects, a try-move with a 24-unit step, sliding
// along walls, horizontal movement with its speed caps and friction,
// vertical movement with gravity, and the re-fitting of objects when a
// sector's planes move. Not reentrant: one check record serves them all.
#pragma once

#include "kv/engine_exports.h"
#include "kv/world.h"

// What a player's last known moves give the horizontal movement: the friction
// and the two move inputs (forward and side, byte << 11).
struct ClientMoveInput {
  fixed_t friction;
  int32_t forwardMove;
  int32_t sideMove;
};

// The results of the last position check.
struct ClientCheckResult {
  fixed_t floorZ, ceilingZ, dropOffZ;
};
const ClientCheckResult& P_ClientCheckResult();

// 1 when the spot is free; the results stay for the caller in either case.
int P_ClientCheckPosition(MobjBase* mo, fixed_t x, fixed_t y, fixed_t z);
// 1 when the object moved to (x, y).
int P_ClientTryMove(MobjBase* mo, fixed_t x, fixed_t y);
void P_ClientSlideMove(MobjBase* mo);
// move: NULL for an object without a player's inputs.
void P_ClientXYMovement(MobjBase* mo, const ClientMoveInput* move);
void P_ClientZMovement(MobjBase* mo);
// 1 when the object still fits where it stands.
int P_ClientHeightClip(MobjBase* mo);
// 1 when some object touching the sector no longer fits.
int P_ClientChangeSector(Sector* sector);
