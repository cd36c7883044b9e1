// What the sprite code reads of a run-time model definition (the model
// code's StateModel).
#pragma once

#include "engine/render/model/r_modeldefs.h"

inline int R_ModelDefFlags(const StateModel* mf) { return mf ? mf->flags : 0; }
inline float R_ModelDefVisualRadius(const StateModel* mf) { return mf ? mf->visualRadius : 0; }
// 1 when sub-model n (0..3) has a model.
inline int R_ModelDefHasSubmodel(const StateModel* mf, int n) {
  return mf && n >= 0 && n < MODEL_MAX_SUBS && mf->sub[n].model != 0;
}
