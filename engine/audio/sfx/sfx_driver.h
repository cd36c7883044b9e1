// The sound drivers as the engine's sound-effect code reaches them: the
// built-in driver's table and the loading of a driver library by name.
#pragma once

#include "kv/sound_driver.h"

// The built-in driver's table.
extern SfxDriver sfxd_dsound;
// Loads "qs<name>" from the program's directory and fetches its table;
// NULL when the library does not load. One library at a time.
SfxDriver* QS_LoadDriver(const char* name);
// Loads the library and starts it (QS_Init); NULL when it does not load or
// does not start, and then it is unloaded again.
SfxDriver* QS_StartDriver(const char* name);
