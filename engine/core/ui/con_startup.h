// The start-up screen drawn while the engine starts or rebuilds its data.
#pragma once

// Prepares the start-up font, an orthographic projection over the window
// and the logo (lump "bwlogo"); nothing without video.
void Con_StartupInit();
// Ends the start-up screen: the logo and the start-up font are deleted and
// the projection is popped.
void Con_StartupEnd();
// Draws the screen; with show the frame is presented.
void Con_DrawStartupScreen(int show);
bool Con_StartupActive();
