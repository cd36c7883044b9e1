// Captures of a window (xcapture_support.h) as Images: compared region by
// region and waited for, so that a test goes on once the window shows what
// the program did.
#pragma once

#include <functional>
#include <string>

#include "accept_support.h"
#include "xcapture_support.h"

bool CaptureWindow(const std::string& id, Image* image);

// The pixels of the region (fractions of the size) that differ between two
// captures of the same size; every pixel when the sizes differ.
long ChangedPixels(const Image& a, const Image& b, const Region& region);

// Captures the window until a capture passes the check (bounded, at least
// kLeastWaitSeconds); the last capture is left in *last.
bool WaitForCapture(const std::string& id, const std::function<bool(const Image&)>& check, int seconds, Image* last);
