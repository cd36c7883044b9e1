// The picture of a window as the X server holds it, for the acceptance
// tests that look at what is drawn outside the program's own screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The window of that id (decimal, as xdotool gives it) into top-down RGB
// rows; false when it cannot be read.
bool CaptureWindow(const std::string& id, int* width, int* height, std::vector<uint8_t>* rgb);
