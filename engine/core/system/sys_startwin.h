// The start-up message window: a small window of its own, titled as the
// main window, that shows every console line and a progress strip while the
// engine starts, until the renderer comes up. Without a display it stays
// closed, and the lines go only to the log and the terminal.
#pragma once

#include <cstdint>
#include <string>

// Opens the window once (when the video layer has a display) and logs
// "SW_Init: Startup message window opened.\n".
void SW_Init();
void SW_Shutdown();
int SW_IsOpen();
// Appends the text (at most 1023 characters of it) at the end of the shown
// text; a line feed starts a new line.
void SW_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Clears the strip and sets its maximum.
void SW_SetProgressMax(int maximum);
// Fills the strip from the left over width x value / maximum.
void SW_SetProgress(int value);

// Tests: the text the window holds, and a pixel of the window as drawn
// (pending drawing done first); false outside the window or while closed.
std::string SW_Text();
bool SW_ReadPixel(int x, int y, uint8_t rgb[3]);
// The strip's place in the window, in pixels.
struct SwRect {
  int x, y, w, h;
};
SwRect SW_StripRect();
SwRect SW_TextRect();
