/*
 * Asks the X server, over a short-lived connection separate from SDL's, whether the root window
 * carries a window manager's mark.
 */
#include "engine/core/system/sys_wm.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>

int Sys_DisplayHasWindowManager() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || strcmp(driver, "x11") != 0) return 1;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  // A window manager names its check window on the root window.
  int managed = 0;
  // True means look up without creating: None says that no client has used the name, so the
  // property cannot be there.
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &value) == Success &&
        value) {
      managed = count == 1 && type == XA_WINDOW;
      XFree(value);
    }
  }
  XCloseDisplay(display);
  return managed;
}
