// The renderer library opened by path, started in a small window, with
// read-back helpers in top-left pixel coordinates.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
// After GoogleTest: the X headers define macros that clash with its names.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status
#undef Success
#undef Always

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kv/qgl.h"
#include "kv_display.h"

using Rgb = std::array<int, 3>;

inline const QglTable& Qgl() {
  static QglTable table = [] {
    QglTable t{};
    void* lib = dlopen(KV_RUN_DIR "/qrKVOpenGL.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      ADD_FAILURE() << dlerror();
      return t;
    }
    const char* missing = QGL_FetchTable(&t, [lib](const char* n) { return dlsym(lib, n); }, false);
    if (missing) ADD_FAILURE() << "missing entry point " << missing;
    return t;
  }();
  return table;
}

class QglFrame : public ::testing::Test {
 protected:
  static constexpr int W = 64, H = 48;
  const QglTable& g = Qgl();

  // With a window of our own handed to the library (as the engine does),
  // the tests can read what the window shows.
  bool giveWindow_ = false;
  SDL_Window* window_ = nullptr;

  void SetUp() override {
    ASSERT_TRUE(KvEnsureDisplay()) << "no X server and Xvfb could not be started";
    ASSERT_NE(g.QG_Init, nullptr);
    if (giveWindow_) {
      ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
      window_ = SDL_CreateWindow("qgl test", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
      ASSERT_NE(window_, nullptr) << SDL_GetError();
      ASSERT_EQ(g.QG_SetInteger(QGL_WINDOW, reinterpret_cast<intptr_t>(window_)), 1);
    }
    ASSERT_EQ(g.QG_Init(W, H, 0, 0), 1);
    g.QG_MatrixMode(QGL_PROJECTION);
    g.QG_LoadIdentity();
    g.QG_Ortho(0, 0, W, H, -1, 1);
    g.QG_MatrixMode(QGL_MODELVIEW);
    g.QG_LoadIdentity();
    g.QG_Disable(QGL_BLENDING);
    g.QG_Clear(QGL_COLOR_BUFFER | QGL_DEPTH_BUFFER);
  }
  void TearDown() override {
    if (g.QG_Shutdown) g.QG_Shutdown();
    if (window_) {
      g.QG_SetInteger(QGL_WINDOW, 0);
      SDL_DestroyWindow(window_);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }

  void Rect(float x, float y, float w, float h, Rgb c, int alpha = 255, float z = 0) {
    g.QG_Color4ub(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(alpha));
    g.QG_Begin(QGL_QUADS);
    g.QG_TexCoord2f(0, 0);
    g.QG_Vertex3f(x, y, z);
    g.QG_TexCoord2f(1, 0);
    g.QG_Vertex3f(x + w, y, z);
    g.QG_TexCoord2f(1, 1);
    g.QG_Vertex3f(x + w, y + h, z);
    g.QG_TexCoord2f(0, 1);
    g.QG_Vertex3f(x, y + h, z);
    g.QG_End();
  }

  // The whole frame through Grab, rows bottom-up as Grab gives them.
  std::vector<uint8_t> Grab() {
    std::vector<uint8_t> buf(W * H * 3);
    EXPECT_EQ(g.QG_Grab(0, 0, W, H, QGL_RGB, buf.data()), 1);
    return buf;
  }
  // One pixel of the frame, (x, y) from the top left.
  Rgb At(int x, int y) {
    std::vector<uint8_t> buf = Grab();
    const uint8_t* p = &buf[((H - 1 - y) * W + x) * 3];
    return {p[0], p[1], p[2]};
  }
  // One pixel of what the window shows, read from the X server.
  Rgb Shown(int x, int y) {
    // A presentation is carried out by the library's drawing thread; reading
    // the frame waits for everything handed to it, the presentation too.
    uint8_t pixel[3];
    g.QG_Grab(0, 0, 1, 1, QGL_RGB, pixel);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window_ || !SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) {
      ADD_FAILURE() << "no X11 window";
      return {-1, -1, -1};
    }
    Display* dpy = info.info.x11.display;
    XSync(dpy, False);
    XImage* img = XGetImage(dpy, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) {
      ADD_FAILURE() << "XGetImage failed";
      return {-1, -1, -1};
    }
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
  }
  unsigned Texture(int format, int w, int h, const std::vector<uint8_t>& data, int mipmap = 0) {
    unsigned name = g.QG_NewTexture();
    EXPECT_NE(name, 0u);
    EXPECT_EQ(g.QG_TexImage(format, w, h, mipmap, data.data()), 1);
    g.QG_TexParameter(QGL_MIN_FILTER, QGL_NEAREST);
    g.QG_TexParameter(QGL_MAG_FILTER, QGL_NEAREST);
    return name;
  }
};

class QglWindowFrame : public QglFrame {
 protected:
  QglWindowFrame() { giveWindow_ = true; }
};

// Colours compare with a small tolerance for rounding in the rasteriser.
inline ::testing::AssertionResult RgbNear(Rgb a, Rgb e, int tol) {
  for (int i = 0; i < 3; i++)
    if (a[i] < e[i] - tol || a[i] > e[i] + tol)
      return ::testing::AssertionFailure() << "(" << a[0] << "," << a[1] << "," << a[2] << ") is not (" << e[0] << ","
                                           << e[1] << "," << e[2] << ") within " << tol;
  return ::testing::AssertionSuccess();
}
#define EXPECT_RGB_NEAR(actual, expected, tol) EXPECT_TRUE(RgbNear((actual), (expected), (tol)))
