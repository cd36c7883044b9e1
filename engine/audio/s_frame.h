// The audio's start-up, per-pass work and shutdown as start-up, the main
// loop and shutdown call them; they live in the sound front end.
#pragma once

#include "engine/audio/s_main.h"

// The end of a main-loop pass.
inline void S_EndFrame() { S_PassEnd(); }
