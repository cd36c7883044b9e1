/*
 * Offers the prediction limit to the console under two names that share one int.
 */
#include "engine/net/clworld/cl_world_vars.h"

#include "kv/console.h"
#include "kv/engine_exports.h"

int clientPredictTics = 70;

namespace {
const Cvar worldCVars[] = {
    {"client-predict", CVF_NO_MAX, CVT_INT, &clientPredictTics, 0, 0,
     "Max tics to predict ahead."},
    {"PredictTics", CVF_HIDE | CVF_NO_ARCHIVE | CVF_NO_MAX, CVT_INT, &clientPredictTics, 0, 0, nullptr},
    {nullptr, 0, 0, nullptr, 0, 0, nullptr},
};
}  // namespace

void Cl_RegisterWorld() {
  // Set before registration, so an earlier value does not carry over.
  clientPredictTics = 70;
  Con_RegisterVariables(worldCVars);
}
