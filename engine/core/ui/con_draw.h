// Drawing the console panel over the frame.
#pragma once

// Draws the console when its height is above 0 (once per frame, after the
// menus and overlays).
void Con_Drawer();
// font (cmd) (args): the console's font and its scales.
int CCmdFont(int argc, char** argv);
// The colour of a text line from its print flags, with the alpha.
void Con_SetLineColor(int flags, float alpha);
