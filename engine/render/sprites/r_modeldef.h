// What the sprite code reads of a run-time model definition. The model
// code owns the record; until it is in the program no object is given a
// definition (R_PickMobjModel is absent) and these are never reached.
#pragma once

#include "engine/render/sprites/r_vissprite.h"

// Flags of a definition as the sprite code reads them.
enum {
  MFF_PITCH_MOMENTUM = 0x10,
  MFF_SPIN = 0x20,
  MFF_YAW_MOMENTUM = 0x100,
  MFF_FACE_VIEWER = 0x800,
  MFF_PITCH_VIEWER = 0x1000,
  MFF_NO_DEPTH_WRITE = 0x8000,
  MFF_NO_DISTANCE_LIMIT = 0x10000,
};

inline int R_ModelDefFlags(const StateModel*) { return 0; }
inline float R_ModelDefVisualRadius(const StateModel*) { return 0; }
// 1 when sub-model n (0..3) has a model.
inline int R_ModelDefHasSubmodel(const StateModel*, int) { return 0; }
