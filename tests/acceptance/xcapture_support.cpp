/*
 * Copies a window's pixels from the X server into packed RGB rows, three bytes a pixel, over a
 * connection of its own opened for each call.
 */
#include "xcapture_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

bool CaptureWindow(const std::string& id, int* width, int* height, std::vector<uint8_t>* rgb) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  Window window = static_cast<Window>(std::stoul(id));
  XWindowAttributes a;
  bool ok = false;
  if (XGetWindowAttributes(display, window, &a)) {
    if (XImage* x = XGetImage(display, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap)) {
      *width = a.width;
      *height = a.height;
      rgb->resize(static_cast<size_t>(a.width) * a.height * 3);
      for (int y = 0; y < a.height; y++)
        for (int xx = 0; xx < a.width; xx++) {
          unsigned long p = XGetPixel(x, xx, y);
          uint8_t* d = &(*rgb)[(static_cast<size_t>(y) * a.width + xx) * 3];
          // The shifts fit pixels with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
          // 0x336699 gives 0x33, 0x66, 0x99.
          d[0] = static_cast<uint8_t>((p & x->red_mask) >> 16);
          d[1] = static_cast<uint8_t>((p & x->green_mask) >> 8);
          d[2] = static_cast<uint8_t>(p & x->blue_mask);
        }
      XDestroyImage(x);
      ok = true;
    }
  }
  XCloseDisplay(display);
  return ok;
}

