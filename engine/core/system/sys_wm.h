// Whether the display has a window manager: without one (a bare X server,
// as Xvfb) a message box takes no focus and nobody answers it.
#pragma once

// 1 when the video layer's display has a window manager, or is not an X
// display (the others always have one); 0 for an X display without one.
int Sys_DisplayHasWindowManager();
