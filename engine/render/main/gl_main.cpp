// Graphics start-up, display modes, the gamma ramp and frame presentation.
#include "engine/render/main/gl_main.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/modules/bw_qgl.h"
#include "engine/core/console/con_main.h"
#include "engine/render/fonts/gl_font.h"
#include "engine/render/fonts/gl_print.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/lighttex/gl_skins.h"

// Settles the display mode from defaults and command-line options, starts the graphics library in
// it, and later changes mode, switches between 2D and 3D drawing, loads the gamma ramp and shows
// finished frames. GL_Init must come before drawing; GL_Shutdown undoes it and puts the saved ramp
// back. GL_SetVideoMode tears down textures and fonts, restarts the library and rebuilds them. The
// screen size in these globals scales the view window, given in 320 x 200 units, to pixels.
// Drawing code asks for a frame through GL_RequestUpdate, and GL_PresentFrame shows it.
int vidResX = 640;
int vidResY = 480;
float vidGamma = 1.0f;
float vidContrast = 1.0f;
float vidBright = 0.0f;
float cameraFov = 90.0f;

int screenWidth = 640, screenHeight = 480, screenBits = 0;
bool screenWindowed = false;

ViewWindow viewWindow = {0, 0, 320, 200};
int viewPixelWidth = 640, viewPixelHeight = 480;
float viewFovY = 90.0f;

bool updateWholeBorder = false, updateTopBorder = false;
// Nonzero while a frame waits to be shown; GL_PresentFrame clears it.
int updateBits = 0;
int framesShown = 0;

int glUiFontId = 0, glTextFontId = 0;
void (*glGameModeNotify)(int what) = nullptr;
void (*glLevelFogHook)() = nullptr;
bool texEdgeBleeding = true;

namespace {
bool g_started = false;
// Guards both loading a ramp and restoring the saved one, so with -noramp the display's ramp is
// never written.
bool g_rampUsable = false;
uint16_t g_savedRamp[768];
// The settings last handed to GL_ApplyGamma; GL_PresentFrame compares them with the current ones
// to notice a change.
float g_appliedGamma = 0, g_appliedContrast = 0, g_appliedBright = 0;

// Fog state.
bool g_fogOn = false;
const uint8_t kFogColor[4] = {138, 138, 138, 1};

constexpr int GL_MAX_MODE_SIZE = 16384;  // pixels, the largest mode either way

bool ModeSizeUsable(int width, int height) {
  return width > 0 && height > 0 && width <= GL_MAX_MODE_SIZE && height <= GL_MAX_MODE_SIZE;
}

bool NoVideo() { return ArgPresent("-novideo") || ArgPresent("-dedicated"); }

// Leaves *value alone when the option is absent. Text that is no number reads as 0, which
// GL_ChooseMode then rejects as a size.
int IntArg(const char* option, int* value) {
  if (!ArgFindWithParams(option, 1)) return 0;
  *value = atoi(ArgNextParam());
  return 1;
}
}  // namespace

// Later options override earlier ones: -win, then -width and -height, then -winsize. "-win 800"
// gives an 800 x 600 window, and adding "-height 500" makes it 800 x 500.
DisplayMode GL_ChooseMode(int defaultWidth, int defaultHeight) {
  DisplayMode m{defaultWidth, defaultHeight, 0, false};
  int v = 0;
  // -win is a window; a width after it (a word that is not an option) sets its size.
  if (int at = ArgFind("-win")) {
    m.windowed = true;
    if (at + 1 < ArgCount() && !ArgIsSwitch(at + 1)) {
      v = atoi(Argv(at + 1));
      if (v < 120) v = 120;
      if (v > 1600) v = 1600;
      m.width = v;
      m.height = v * 3 / 4;
    }
  }
  if (IntArg("-width", &v)) m.width = v;
  if (IntArg("-height", &v)) m.height = v;
  if (ArgFindWithParams("-winsize", 2)) {
    m.width = atoi(ArgNextParam());
    m.height = atoi(ArgNextParam());
  }
  if (IntArg("-bpp", &v)) m.bits = v;
  if (ArgPresent("-window")) m.windowed = true;
  // A size no display has (the software renderer wrote past its stack for
  // 2147483647 x 2147483647) gives way to the default one, or 640 x 480.
  if (!ModeSizeUsable(m.width, m.height)) {
    // Both lines test the default as a pair, so a bad default height also drops its width and the
    // result is a whole 640 x 480.
    int w = ModeSizeUsable(defaultWidth, defaultHeight) ? defaultWidth : 640;
    int h = ModeSizeUsable(defaultWidth, defaultHeight) ? defaultHeight : 480;
    Con_Log("GL_ChooseMode: %i x %i is not a display mode; %i x %i is used.\n", m.width, m.height, w, h);
    m.width = w;
    m.height = h;
  }
  return m;
}

// Fills three equal runs of 256 entries. Contrast pivots on 127, which it leaves unchanged, and
// gamma keeps 255 at 255. With gamma 1, contrast 1 and bright 0, entry 127 becomes 127 * 256 =
// 32512; bright 1 adds 128 first and gives 65280.
void GL_MakeGammaRamp(double gamma, double contrast, double bright, uint16_t* ramp) {
  for (int i = 0; i < 256; i++) {
    double v = i * contrast - (contrast - 1) * 127;
    if (gamma != 1) {
      double g = gamma <= 0.1 ? 0.1 : gamma;
      double e = 1 / g;
      v = std::pow(v, e) / std::pow(255.0, e - 1);
    }
    v += bright * 128;
    v *= 256;
    // Contrast 2 turns entry 10 into 20 - 127 = -107, and a fractional power of a negative number
    // is not a number. The negated test catches both cases before the cast, which is undefined for
    // values out of range.
    if (!(v >= 0)) v = 0;  // also not a number
    if (v > 65535) v = 65535;
    uint16_t entry = static_cast<uint16_t>(v);
    ramp[i] = ramp[256 + i] = ramp[512 + i] = entry;
  }
}

void GL_ApplyGamma() {
  // Recorded even when no ramp can be loaded; otherwise GL_PresentFrame would see a difference and
  // call this on every frame.
  g_appliedGamma = vidGamma;
  g_appliedContrast = vidContrast;
  g_appliedBright = vidBright;
  uint16_t ramp[768];
  GL_MakeGammaRamp(vidGamma, vidContrast, vidBright, ramp);
  if (g_rampUsable) qgl.QG_SetInteger(QGL_GAMMA_RAMP, reinterpret_cast<intptr_t>(ramp));
}

void GL_InitState() {
  qgl.QG_Disable(QGL_DEPTH_TEST);
  qgl.QG_Disable(QGL_ALPHA_TEST);
  qgl.QG_Enable(QGL_TEXTURING);
  qgl.QG_MatrixMode(QGL_PROJECTION);
  qgl.QG_LoadIdentity();
  qgl.QG_Ortho(0, 0, 320, 200, -1, 1);
  qgl.QG_MatrixMode(QGL_MODELVIEW);
  qgl.QG_LoadIdentity();
  // Set directly and not through GL_EnableFog, which does nothing when the flag already matches
  // and so could leave a restarted library out of step with it.
  g_fogOn = false;
  qgl.QG_Disable(QGL_FOG);
  qgl.QG_Fog(QGL_FOG_MODE, static_cast<float>(QGL_LINEAR));
  qgl.QG_Fog(QGL_FOG_END, 2100);
  qgl.QG_Fogv(QGL_FOG_COLOR, kFogColor);
}

namespace {
// Full screen that the display cannot give runs in a window; say so.
void CheckFullScreen() {
  if (screenWindowed || qgl.QG_GetInteger(QGL_FULLSCREEN)) return;
  Con_Log("GL_Init: Full screen is not available on this display; running in a window of %i x %i.\n",
          screenWidth, screenHeight);
  // Remembered so that a later GL_SetVideoMode asks for a window straight away.
  screenWindowed = true;
}
}  // namespace

void GL_Init() {
  if (g_started || NoVideo()) return;
  Con_Log("GL_Init: Initializing Brimwold Graphics Library.\n");
  int saved[768];
  // Read before the program loads its own ramp, so that GL_Shutdown has the display's original to
  // give back.
  g_rampUsable = qgl.QG_GetIntegerv(QGL_GAMMA_RAMP, saved) != 0 && !ArgPresent("-noramp");
  for (int i = 0; i < 768; i++) g_savedRamp[i] = static_cast<uint16_t>(saved[i]);

  DisplayMode m = GL_ChooseMode(vidResX, vidResY);
  screenWidth = m.width;
  screenHeight = m.height;
  screenBits = m.bits;
  screenWindowed = m.windowed;
  qgl.QG_Init(screenWidth, screenHeight, screenBits, !screenWindowed);
  CheckFullScreen();

  qgl.QG_GetIntegerv(QGL_MAX_TEXTURE_SIZE, &glMaxTexSize);
  glRatioLimit = 0;
  if (glMaxTexSize == 256) {
    Con_Log("  Using restricted texture w/h ratio (1:8).\n");
    glRatioLimit = 8;
    if (screenBits == 32) Con_Log("  Warning: Are you sure your video card accelerates a 32 bit mode?\n");
  }
  if (ArgPresent("-outlines")) {
    texEdgeBleeding = false;
    Con_Log("  Textures have outlines.\n");
  }
  GL_InitState();
  GL_InitFonts();
  GL_ApplyGamma();
  g_started = true;
}

void GL_Shutdown() {
  if (!g_started) return;
  // Fonts, textures and skins go while the library still runs; QG_Shutdown comes after them.
  GL_ShutdownFonts();
  Rend_ResetGraphics();
  GL_ShutdownTextureManager();
  GL_ClearSkinRegistry();
  qgl.QG_Shutdown();
  if (g_rampUsable) qgl.QG_SetInteger(QGL_GAMMA_RAMP, reinterpret_cast<intptr_t>(g_savedRamp));
  g_started = false;
}

int GL_IsStarted() { return g_started; }

void GL_SetProjection3D() {
  float aspect = static_cast<float>(viewPixelWidth) / static_cast<float>(viewPixelHeight);
  // The vertical angle is the camera angle divided by the aspect: 90 degrees at 640 x 480 gives
  // 67.5. viewPixelHeight must not be 0.
  viewFovY = cameraFov / aspect;
  qgl.QG_MatrixMode(QGL_PROJECTION);
  qgl.QG_LoadIdentity();
  qgl.QG_Perspective(viewFovY, aspect, 1.0f, 16500.0f);
  qgl.QG_Scalef(1, 1, -1);
}

// A call with saveMatrices set pairs with GL_Restore2DState(3), which pops both matrices. Without
// it nothing is pushed, and step 3 would pop matrices that belong to someone else.
void GL_SwitchTo3D(int saveMatrices) {
  if (saveMatrices) {
    qgl.QG_MatrixMode(QGL_PROJECTION);
    qgl.QG_PushMatrix();
    qgl.QG_MatrixMode(QGL_MODELVIEW);
    qgl.QG_PushMatrix();
  }
  qgl.QG_Enable(QGL_DEPTH_TEST);
  qgl.QG_Enable(QGL_ALPHA_TEST);
  int x = screenWidth * viewWindow.x / 320;
  int y = screenHeight * viewWindow.y / 200;
  // A view of full height counts as the whole screen, and the viewport is left as it stands.
  if (viewWindow.height == 200) {
    viewPixelWidth = screenWidth;
    viewPixelHeight = screenHeight;
  } else {
    viewPixelWidth = screenWidth * viewWindow.width / 320;
    // The division drops a fraction, so one row is added: 480 * 168 / 200 gives 403, then 404. It
    // also keeps the height above 0 for the aspect division.
    viewPixelHeight = screenHeight * viewWindow.height / 200 + 1;
    qgl.QG_Viewport(x, y, viewPixelWidth, viewPixelHeight);
  }
  GL_SetProjection3D();
}

// Undoes the 3D set-up in separate steps. Step 1 loads a 2D projection 320 units wide, its height
// following the window's shape (160 x 100 gives 200). Step 2 restores the full viewport, and step
// 3 pops the saved matrices. Step 1 after step 3 would overwrite what was just restored.
void GL_Restore2DState(int step) {
  switch (step) {
    case 1:
      qgl.QG_MatrixMode(QGL_PROJECTION);
      qgl.QG_LoadIdentity();
      qgl.QG_Ortho(0, 0, 320, static_cast<float>(viewWindow.width ? viewWindow.height * 320 / viewWindow.width : 200),
                   -1, 1);
      qgl.QG_MatrixMode(QGL_MODELVIEW);
      qgl.QG_LoadIdentity();
      break;
    case 2:
      qgl.QG_Viewport(0, 0, screenWidth, screenHeight);
      break;
    case 3:
      qgl.QG_MatrixMode(QGL_PROJECTION);
      qgl.QG_PopMatrix();
      qgl.QG_MatrixMode(QGL_MODELVIEW);
      qgl.QG_PopMatrix();
      qgl.QG_Disable(QGL_DEPTH_TEST);
      qgl.QG_Disable(QGL_ALPHA_TEST);
      break;
    default:
      break;
  }
}

int GL_FogEnabled() { return g_fogOn; }

void GL_EnableFog(int on) {
  if ((on != 0) == g_fogOn) return;
  if (on) qgl.QG_Enable(QGL_FOG);
  else qgl.QG_Disable(QGL_FOG);
  g_fogOn = on != 0;
}

int GL_SetVideoMode(int width, int height, int bpp) {
  if (NoVideo()) return 0;
  // A depth of 0 accepts the current one, so asking for the present size succeeds without a
  // restart.
  if (width == screenWidth && height == screenHeight && (bpp == 0 || bpp == screenBits)) return 1;
  // Past 16384 pixels either way no display has a mode (the software
  // renderer wrote past its stack for 2147483647 x 2147483647).
  if (!ModeSizeUsable(width, height)) {
    Con_Log("GL_SetVideoMode: %i x %i is not a display mode; the mode stays %i x %i.\n", width, height, screenWidth,
            screenHeight);
    return 0;
  }
  const int oldWidth = screenWidth, oldHeight = screenHeight, oldBits = screenBits;
  // GL_InitState turns fog off and GL_ShutdownFonts drops the fonts, so the fog switch and a copy
  // of the font name are kept to be put back at the end.
  bool fogWas = g_fogOn;
  std::string fontName;
  if (const FontRecord* f = FR_GetFontRecord(FR_CurrentFontId())) fontName = f->name;
  GL_ShutdownTextureManager();
  GL_ShutdownFonts();
  if (glGameModeNotify) glGameModeNotify(43);
  screenWidth = width;
  screenHeight = height;
  screenBits = bpp;
  qgl.QG_Shutdown();
  // A mode the display refuses leaves the old one in place.
  const bool refused = !qgl.QG_Init(width, height, bpp, !screenWindowed);
  // A refusal does not return here: textures and fonts are already gone, so the rebuilding below
  // must run for the old mode too.
  if (refused) {
    Con_Log("GL_SetVideoMode: The display refused %i x %i; the mode stays %i x %i.\n", width, height, oldWidth,
            oldHeight);
    screenWidth = oldWidth;
    screenHeight = oldHeight;
    screenBits = oldBits;
    if (!qgl.QG_Init(oldWidth, oldHeight, oldBits, !screenWindowed))
      Con_FatalError("GL_SetVideoMode: The display mode %i x %i cannot be set again.", oldWidth, oldHeight);
  }
  CheckFullScreen();
  GL_InitFonts();
  GL_InitState();
  GL_InitTexturing();
  // Must follow GL_InitState, which would overwrite the level's fog settings with the defaults.
  if (glLevelFogHook) glLevelFogHook();
  if (fogWas) GL_EnableFog(1);
  if (glGameModeNotify) glGameModeNotify(44);
  if (!fontName.empty()) Con_ExecuteFormatted(1, "font name %s", fontName.c_str());
  if (refused) return 0;
  Con_Log("Display mode: %i x %i", width, height);
  if (bpp) Con_Log(" x %i", bpp);
  Con_Log(".\n");
  return 1;
}

// The caller owns the buffer and releases it with free; null means there was no memory. It holds
// three bytes a pixel, 921600 at 640 x 480.
uint8_t* GL_GrabScreenRGB() {
  auto* buffer = static_cast<uint8_t*>(malloc(static_cast<size_t>(screenWidth) * screenHeight * 3));
  if (buffer) qgl.QG_Grab(0, 0, screenWidth, screenHeight, QGL_RGB, buffer);
  return buffer;
}

void GL_PresentFrame() {
  // Changed settings take effect here without an explicit call, even when no frame is waiting.
  if (vidGamma != g_appliedGamma || vidContrast != g_appliedContrast || vidBright != g_appliedBright) GL_ApplyGamma();
  if (updateBits) {
    qgl.QG_Show();
    updateBits = 0;
    framesShown++;
  }
}

void GL_RequestUpdate(int flags) {
  if (flags & 0x1) updateWholeBorder = true;
  if (flags & 0x2) updateTopBorder = true;
  if (flags & 0x10) updateBits |= 1;
  if (flags & 0x20) updateBits |= 2;
  if (flags & 0x40) updateBits |= 4;
  if (flags & 0x80) updateBits |= 8;
  // Comes last so that bits set by the same call are shown at once: 0x10010 marks an update, shows
  // it and clears it.
  if (flags & 0x10000) GL_PresentFrame();
}

void GL_PrepareStartupFont() {
  if (NoVideo()) return;
  int previous = FR_CurrentFontId();
  // Each limit is exclusive: a height of 479 takes "Small10", 480 takes "System".
  const char* name = screenHeight < 300   ? "Small7"
                     : screenHeight < 400 ? "Small8"
                     : screenHeight < 480 ? "Small10"
                     : screenHeight < 600 ? "System"
                     : screenHeight < 800 ? "System12"
                                          : "Large";
  FR_PrepareFont(name);
  glUiFontId = FR_CurrentFontId();
  // Only glUiFontId changes; the caller's current font is selected again.
  FR_SelectFont(previous);
}

void GL_InitFonts() {
  FR_Init();
  FR_PrepareFont("Fixed");
  glUiFontId = glTextFontId = FR_CurrentFontId();
  // The console draws in it until the game lends its own font.
  ConsoleFont font;
  FR_DefaultConsoleFont(&font);
  Con_SetFontRecord(&font);
  // Uses screenWidth, so GL_SetVideoMode settles the new size before it calls this.
  Con_UpdateLineWidth(screenWidth, FR_StringWidth("A"));
  Con_ExecuteLine("font default", 1);
}

void GL_ShutdownFonts() {
  FR_Shutdown();
  glUiFontId = glTextFontId = 0;
}

int CCmdSetRes(int argc, char** argv) {
  if (ArgPresent("-dedicated")) {
    R_Print("Impossible in dedicated mode.\n");
    return 0;
  }
  if (argc < 3) {
    R_Print("Usage: %s (width) (height)\n", argv[0]);
    R_Print("Changes display mode resolution.\n");
    return 1;
  }
  // Words that are not numbers become 0, which GL_SetVideoMode refuses as a size.
  return GL_SetVideoMode(atoi(argv[1]), atoi(argv[2]), 0);
}

// Loads the ramp again even if no setting changed, which GL_PresentFrame would not do.
int CCmdSetVidRamp(int argc, char** argv) {
  GL_ApplyGamma();
  R_Print("Gamma ramp set.\n");
  return 1;
}
