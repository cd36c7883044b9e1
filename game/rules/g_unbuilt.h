// Entry points of the game's parts that are not written yet: the net game,
// tic commands and player think, map objects, level setup, savegames, XG,
// level specials and the presentation (menus, HUD, status bar, automap,
// intermission, finales). Each reports once that it is not built yet and
// does no work; level setup and loading a save also go back to the title
// loop. They keep the names and parameters that the callers rely on, so
// that the real parts replace them one by one.
#pragma once

#include <cstddef>
#include <cstdint>

struct InputEvent;
struct Player;
struct IntermissionInfo;
struct MobjBase;
struct Mobj;
struct Line;
struct Sector;
struct MapThing;

// Players, map objects, level setup.
// Map objects, movement, the level's specials and the map analysis, which
// level setup calls.
struct MapThing;
