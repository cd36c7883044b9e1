// Captures of a window as Images, compared and waited for (apart from the
// X calls of xcapture_support.cpp, whose headers clash with the Image's names).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "capture_wait_support.h"

bool CaptureWindow(const std::string& id, Image* image) {
  return CaptureWindow(id, &image->width, &image->height, &image->rgb);
}

long ChangedPixels(const Image& a, const Image& b, const Region& r) {
  int x0 = static_cast<int>(r.x0 * a.width), x1 = static_cast<int>(r.x1 * a.width);
  int y0 = static_cast<int>(r.y0 * a.height), y1 = static_cast<int>(r.y1 * a.height);
  if (a.width != b.width || a.height != b.height) return static_cast<long>(x1 - x0) * (y1 - y0);
  long changed = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      if (memcmp(a.at(x, y), b.at(x, y), 3) != 0) changed++;
  return changed;
}

bool WaitForCapture(const std::string& id, const std::function<bool(const Image&)>& check, int seconds, Image* last) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(seconds, kLeastWaitSeconds));
  while (std::chrono::steady_clock::now() < until) {
    if (CaptureWindow(id, last) && check(*last)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}
