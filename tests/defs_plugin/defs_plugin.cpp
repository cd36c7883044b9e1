// A plug-in for the definition tests: its definition hook adds a thing and
// a state to the database through the engine's exports, as a patch reader does.
#include <cstring>

#include "kv/defs.h"
#include "kv/imports.h"

extern "C" __attribute__((visibility("default"))) int TestPlugin_DefsHook(int type, int, void* parameter) {
  if (type != 2 || !parameter) return 0;
  DefDatabase* db = static_cast<DefDatabase*>(parameter);
  int s = QED_AddState(db, "PLUGIN_STATE");
  db->states[s].tics = 7;
  int t = QED_AddThing(db, "PLUGIN_THING");
  ThingDef& thing = db->things[t];
  thing.vornEdNum = 4242;
  strcpy(thing.spawnState, "PLUGIN_STATE");
  thing.radius = 20.0f;
  // Plug-ins remove records too.
  QED_RemoveSprite(db, 0);
  return 1;
}
