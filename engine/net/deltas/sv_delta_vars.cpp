/*
 * Holds the tunable numbers of the world deltas and binds each of them to two console names, a
 * server-* name and a hidden net_* name that is not archived. Both entries of a pair point at the
 * same variable, so a change made through either name shows under the other.
 */
#include "engine/net/deltas/sv_delta_vars.h"

#include "kv/console.h"
#include "kv/engine_exports.h"

int deltaResendTics = 70;
int sectorMinCells = 2;
int sectorFullCells = 4;
int sectorMaxCells = 8;
uint8_t deltaShow = 0;

namespace {
constexpr int OLD = CVF_HIDE | CVF_NO_ARCHIVE;
const Cvar deltaCVars[] = {
    {"server-frame-resend", CVF_NO_MAX, CVT_INT, &deltaResendTics, 0, 0,
     "Number of tics to wait before resending an unacknowledged frame."},
    {"net_ResendTime", OLD | CVF_NO_MAX, CVT_INT, &deltaResendTics, 0, 0, nullptr},
    {"server-sector-min", CVF_NO_MAX, CVT_INT, &sectorMinCells, 0, 0, "Block range for forced sector deltas."},
    {"net_MinSecUpdate", OLD | CVF_NO_MAX, CVT_INT, &sectorMinCells, 0, 0, nullptr},
    {"server-sector-full", CVF_NO_MAX, CVT_INT, &sectorFullCells, 0, 0, "Block limit for full sector deltas."},
    {"net_FullSecUpdate", OLD | CVF_NO_MAX, CVT_INT, &sectorFullCells, 0, 0, nullptr},
    {"server-sector-max", CVF_NO_MAX, CVT_INT, &sectorMaxCells, 0, 0, "Maximum block range for sector deltas."},
    {"net_MaxSecUpdate", OLD | CVF_NO_MAX, CVT_INT, &sectorMaxCells, 0, 0, nullptr},
    {"server-delta-show", 0, CVT_BYTE, &deltaShow, 0, 1, "1=Print the delta sets sent to the clients."},
    {"net_ShowSets", OLD, CVT_BYTE, &deltaShow, 0, 1, nullptr},
    {nullptr, 0, 0, nullptr, 0, 0, nullptr},
};
}  // namespace

void Sv_RegisterDeltas() {
  // The values are put back before the table is registered, so a repeated call undoes what was set
  // meanwhile. They repeat the initialisers above, and the two must change together.
  deltaResendTics = 70;
  sectorMinCells = 2;
  sectorFullCells = 4;
  sectorMaxCells = 8;
  deltaShow = 0;
  Con_RegisterVariables(deltaCVars);
}
