// The progress bar of long loading steps.
#pragma once

// A negative maximum only sets the text; 0 counts as 1.
void Con_BeginProgress(const char* text, int maximum);
// Flags: 1 start; 2 set the value instead of adding; 4 draw only at the
// maximum or more than 5 past the value last drawn; 8 do not redraw the
// start-up screen and the UI behind the box; 0x10 do not present the frame.
void Con_AdvanceProgress(int amount, int flags);
void Con_EndProgress();
int Con_ProgressActive();
int Con_ProgressValue();
