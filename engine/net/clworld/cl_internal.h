// What the readers of the frame's sections share. Every reader runs twice
// over the same bytes: first to check the whole frame against the packet and
// the world (nothing changes), then to apply it.
#pragma once

#include <cstdint>

#include "engine/net/clworld/cl_world.h"
#include "engine/net/msgbuf/net_msg.h"

struct FrameRead {
  bool apply;
  const char* error;  // why the frame is refused
  // Object ids that the frame's map-object sections bring (checking pass):
  // one bit per id.
  uint8_t seen[8192];
  bool Fail(const char* why) {
    if (!error) error = why;
    return false;
  }
  bool Seen(uint16_t id) const { return seen[id >> 3] & (1 << (id & 7)); }
  void See(uint16_t id) { seen[id >> 3] |= static_cast<uint8_t>(1 << (id & 7)); }
};

// A fixed-point value as the frames carry it: short integer part, byte fraction.
inline fixed_t Cl_ReadFixed() {
  const int whole = Net_ReadShort();
  const int fraction = Net_ReadByte();
  return static_cast<fixed_t>(static_cast<uint32_t>(whole) << 16 | static_cast<uint32_t>(fraction) << 8);
}

// Each reads one section up to its terminator; false when the frame is bad.
bool Cl_ReadMobjSection(FrameRead& r);
bool Cl_ReadPlayerSection(FrameRead& r);
bool Cl_ReadLumpSection(FrameRead& r);
bool Cl_ReadSectorSection(FrameRead& r);
bool Cl_ReadSideSection(FrameRead& r);
bool Cl_ReadPolySection(FrameRead& r);

// The real map object of a player (the game's), NULL none.
MobjBase* Cl_PlayerRealMobj(int player);
// The player a copy mirrors, -1 none.
int Cl_MirroredPlayer(const ClientMobj* cmo);
// Links a copy that mirrors no player into the world (sector list, and the
// blockmap when solid).
void Cl_LinkCopy(ClientMobj* cmo);
// The real object takes every value of its mirror.
void Cl_CopyMirrorToReal(const MobjBase& from, MobjBase* real, uint32_t flags);
// Player prediction of one tic for a player whose copy mirrors it.
void Cl_PredictPlayer(int player);
// Enters a state and follows zero-tic states; the type follows the owner.
void Cl_EnterState(MobjBase* mo, int state);
// Every copy of the list, in order; f may not add or remove copies.
void Cl_ForEachCopy(void (*f)(ClientMobj* cmo));

// A frame came: prediction starts again.
void Cl_FramePredictionRestart();
void Cl_ClearPlayerStates();
void Cl_ClearMovers(bool discard);
