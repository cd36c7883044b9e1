// The damage trigger of particle generators (export 233). The generators
// themselves are not in the program yet, so no definition can start one:
// damage spawns nothing. The generators' own service replaces this file.
#include "kv/engine_exports.h"
#include "kv/world.h"

extern "C" void PG_SpawnDamageGenerators(MobjBase* target, MobjBase* inflictor, int damage) {}
