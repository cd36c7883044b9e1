// Graphics start-up, display modes, the gamma ramp, the 2D and 3D drawing
// states and frame presentation.
#pragma once

#include <cstdint>

#include "kv/engine_exports.h"

// Settings (console variables vid-*).
extern int vidResX;         // vid-res-x, from 320
extern int vidResY;         // vid-res-y, from 240
extern float vidGamma;      // vid-gamma 0.1-6
extern float vidContrast;   // vid-contrast 0-10
extern float vidBright;     // vid-bright -2..2
extern float cameraFov;     // rend-camera-fov

// The display mode in use.
extern int screenWidth, screenHeight, screenBits;
extern bool screenWindowed;

// The view window in 320 x 200 units (set by the view set-up).
struct ViewWindow {
  int x, y, width, height;
};
extern ViewWindow viewWindow;
// Its size in pixels and the vertical field of view last used.
extern int viewPixelWidth, viewPixelHeight;
extern float viewFovY;

// Border flags and update bits of the update request, the frame counter.
extern bool updateWholeBorder, updateTopBorder;
extern int updateBits;
extern int framesShown;

// Font ids for the console and the UI; 0 while fonts are down.
extern int glUiFontId, glTextFontId;

// Texture edges bleed into their transparent margins unless -outlines.
extern bool texEdgeBleeding;
// Sets the current level's fog again after a display-mode change (level preparation sets it).
extern void (*glLevelFogHook)();

// The game module is told 43 before and 44 after a display-mode change
// (through its GameApiTable slot); the binding of the game module sets this.
extern void (*glGameModeNotify)(int what);

// The display mode the command line asks for.
struct DisplayMode {
  int width, height, bits;
  bool windowed;
};
DisplayMode GL_ChooseMode(int defaultWidth, int defaultHeight);

// 3 x 256 16-bit entries (the same for red, green and blue).
void GL_MakeGammaRamp(double gamma, double contrast, double bright, uint16_t* ramp);

void GL_Init();
void GL_Shutdown();
int GL_IsStarted();
void GL_InitState();
void GL_SwitchTo3D(int saveMatrices);
// Fog on or off, and whether it is on.
void GL_EnableFog(int on);
int GL_FogEnabled();
void GL_SetProjection3D();
void GL_Restore2DState(int step);
void GL_ApplyGamma();
void GL_PrepareStartupFont();
void GL_InitFonts();
void GL_ShutdownFonts();

int CCmdSetRes(int argc, char** argv);
int CCmdSetVidRamp(int argc, char** argv);
