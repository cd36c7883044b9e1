// The window, the OpenGL context, the frame that persists between
// presentations, and presentation through the gamma table.
#include <SDL.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/renderer/qgl_internal.h"

namespace qgl {

namespace {
State g_state;
std::string g_description;

// The ramp starts as the identity.
struct RampStart {
  RampStart() { ResetIdentityRamp(); }
} g_rampStart;

const char* kPresentVertex =
    "#version 120\n"
    "varying vec2 uv;\n"
    "void main() { uv = gl_Vertex.xy * 0.5 + 0.5; gl_Position = gl_Vertex; }\n";
// Each component of the frame picks its entry of the 256-entry ramp.
const char* kPresentFragment =
    "#version 120\n"
    "uniform sampler2D frame;\n"
    "uniform sampler2D ramp;\n"
    "varying vec2 uv;\n"
    "void main() {\n"
    "  vec3 c = texture2D(frame, uv).rgb * (255.0 / 256.0) + (0.5 / 256.0);\n"
    "  gl_FragColor = vec4(texture2D(ramp, vec2(c.r, 0.5 / 3.0)).r,\n"
    "                      texture2D(ramp, vec2(c.g, 1.5 / 3.0)).r,\n"
    "                      texture2D(ramp, vec2(c.b, 2.5 / 3.0)).r, 1.0);\n"
    "}\n";

template <typename T>
bool Fetch(T& fn, const char* name) {
  fn = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
  return fn != nullptr;
}

bool FetchExtensions(GlExt& e) {
  bool ok = true;
  ok &= Fetch(e.GenFramebuffers, "glGenFramebuffers");
  ok &= Fetch(e.DeleteFramebuffers, "glDeleteFramebuffers");
  ok &= Fetch(e.BindFramebuffer, "glBindFramebuffer");
  ok &= Fetch(e.FramebufferTexture2D, "glFramebufferTexture2D");
  ok &= Fetch(e.GenRenderbuffers, "glGenRenderbuffers");
  ok &= Fetch(e.DeleteRenderbuffers, "glDeleteRenderbuffers");
  ok &= Fetch(e.BindRenderbuffer, "glBindRenderbuffer");
  ok &= Fetch(e.RenderbufferStorage, "glRenderbufferStorage");
  ok &= Fetch(e.FramebufferRenderbuffer, "glFramebufferRenderbuffer");
  ok &= Fetch(e.CheckFramebufferStatus, "glCheckFramebufferStatus");
  ok &= Fetch(e.GenerateMipmap, "glGenerateMipmap");
  ok &= Fetch(e.ActiveTexture, "glActiveTexture");
  ok &= Fetch(e.CreateShader, "glCreateShader");
  ok &= Fetch(e.ShaderSource, "glShaderSource");
  ok &= Fetch(e.CompileShader, "glCompileShader");
  ok &= Fetch(e.GetShaderiv, "glGetShaderiv");
  ok &= Fetch(e.DeleteShader, "glDeleteShader");
  ok &= Fetch(e.CreateProgram, "glCreateProgram");
  ok &= Fetch(e.AttachShader, "glAttachShader");
  ok &= Fetch(e.LinkProgram, "glLinkProgram");
  ok &= Fetch(e.GetProgramiv, "glGetProgramiv");
  ok &= Fetch(e.UseProgram, "glUseProgram");
  ok &= Fetch(e.DeleteProgram, "glDeleteProgram");
  ok &= Fetch(e.GetUniformLocation, "glGetUniformLocation");
  ok &= Fetch(e.Uniform1i, "glUniform1i");
  Fetch(e.BlitFramebuffer, "glBlitFramebuffer");
  Fetch(e.FenceSync, "glFenceSync");
  Fetch(e.ClientWaitSync, "glClientWaitSync");
  Fetch(e.DeleteSync, "glDeleteSync");
  return ok;
}

GLuint CompileProgram(const GlExt& e) {
  GLuint vs = e.CreateShader(GL_VERTEX_SHADER);
  GLuint fs = e.CreateShader(GL_FRAGMENT_SHADER);
  e.ShaderSource(vs, 1, &kPresentVertex, nullptr);
  e.ShaderSource(fs, 1, &kPresentFragment, nullptr);
  e.CompileShader(vs);
  e.CompileShader(fs);
  GLint okv = 0, okf = 0;
  e.GetShaderiv(vs, GL_COMPILE_STATUS, &okv);
  e.GetShaderiv(fs, GL_COMPILE_STATUS, &okf);
  GLuint prog = 0;
  if (okv && okf) {
    prog = e.CreateProgram();
    e.AttachShader(prog, vs);
    e.AttachShader(prog, fs);
    e.LinkProgram(prog);
    GLint linked = 0;
    e.GetProgramiv(prog, GL_LINK_STATUS, &linked);
    if (!linked) {
      e.DeleteProgram(prog);
      prog = 0;
    }
  }
  e.DeleteShader(vs);
  e.DeleteShader(fs);
  return prog;
}

bool MakeFrame(State& s) {
  GlExt& e = s.ext;
  glGenTextures(1, &s.frameTexture);
  glBindTexture(GL_TEXTURE_2D, s.frameTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s.width, s.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  e.GenRenderbuffers(1, &s.frameDepth);
  e.BindRenderbuffer(GL_RENDERBUFFER, s.frameDepth);
  e.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, s.width, s.height);
  e.GenFramebuffers(1, &s.frameFbo);
  e.BindFramebuffer(GL_FRAMEBUFFER, s.frameFbo);
  e.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.frameTexture, 0);
  e.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s.frameDepth);
  if (e.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;

  glGenTextures(1, &s.gammaTexture);
  glBindTexture(GL_TEXTURE_2D, s.gammaTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  s.rampDirty = true;
  s.presentProgram = CompileProgram(e);
  return s.presentProgram != 0;
}

bool RampIsIdentity(const State& s) {
  for (int i = 0; i < 768; i++)
    if ((s.ramp[i] >> 8) != (i & 255)) return false;
  return true;
}

}  // namespace

void CopyFrameOut(const Presentation& p, GLuint readFbo) {
  const GlExt& e = p.e;
  if (p.uploadRamp) {
    glPushAttrib(GL_TEXTURE_BIT);
    glBindTexture(GL_TEXTURE_2D, p.gammaTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, 256, 3, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, p.ramp);
    glPopAttrib();
  }
  const int x = (p.dw - p.vw) / 2, y = (p.dh - p.vh) / 2;
  e.BindFramebuffer(GL_FRAMEBUFFER, 0);
  if (p.direct) {
    // A neutral ramp changes nothing: the frame is copied as it stands.
    if (p.fullscreen && p.width > 0 && p.height > 0) glClear(GL_COLOR_BUFFER_BIT);
    e.BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    e.BlitFramebuffer(0, 0, p.width, p.height, x, y, x + p.vw, y + p.vh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    return;
  }
  if (p.fullscreen && p.width > 0 && p.height > 0) {
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, p.dw, p.dh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glViewport(x, y, p.vw, p.vh);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_FOG);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  e.UseProgram(p.presentProgram);
  e.ActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, p.gammaTexture);
  e.ActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, p.frameTexture);
  e.Uniform1i(e.GetUniformLocation(p.presentProgram, "frame"), 0);
  e.Uniform1i(e.GetUniformLocation(p.presentProgram, "ramp"), 1);
  glEnableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  static const GLfloat corners[] = {-1, -1, 1, -1, 1, 1, -1, 1};
  glVertexPointer(2, GL_FLOAT, 0, corners);
  glDrawArrays(GL_QUADS, 0, 4);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  e.UseProgram(0);
  e.ActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  e.ActiveTexture(GL_TEXTURE0);
}

namespace {

// The drawing context leaves the window for a hidden one of the same pixel
// format: the window's surface (its buffers and what is waited for before
// its swaps) then belongs to the presenting context alone.
bool MoveToDrawingSurface(State& s) {
  s.drawingSurface = SDL_CreateWindow("qrKVOpenGL drawing surface", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!s.drawingSurface) return false;
  if (SDL_GL_MakeCurrent(s.drawingSurface, static_cast<SDL_GLContext>(s.context)) == 0) return true;
  SDL_DestroyWindow(s.drawingSurface);
  s.drawingSurface = nullptr;
  return false;
}

// Without a presenting thread the drawing context shows the frames itself,
// on the window.
void BackToWindow(State& s) {
  SDL_GL_MakeCurrent(s.window, static_cast<SDL_GLContext>(s.context));
  if (s.drawingSurface) SDL_DestroyWindow(s.drawingSurface);
  s.drawingSurface = nullptr;
}

void ShutDownAtExit() {
  if (Started()) QG_Shutdown();
}

void SetDefaultState(State& s) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glDepthFunc(GL_LEQUAL);
  glAlphaFunc(GL_GREATER, 0.0f);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DITHER);
  glShadeModel(GL_SMOOTH);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glViewport(0, 0, s.width, s.height);
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  s.texturing = true;
  s.alphaTest = s.alphaTestApplied = false;
  s.alphaFunc = GL_GREATER;
  s.alphaRef = 0;
  s.blendSrc = QGL_SRC_ALPHA;
  s.blendDst = QGL_ONE_MINUS_SRC_ALPHA;
  s.viewport[0] = s.viewport[1] = 0;
  s.viewport[2] = s.width;
  s.viewport[3] = s.height;
  s.scissorOn = false;
  s.scissor[0] = s.scissor[1] = 0;
  s.scissor[2] = s.width;
  s.scissor[3] = s.height;
  s.current = Vertex{};
  for (int i = 0; i < 4; i++) s.current.color[i] = 255;
  s.matrixMode = GL_MODELVIEW;
  s.textureMatrixPlain.assign(1, true);
}

void DestroyContext(State& s) {
  if (s.context) PagesDrop();
  if (s.context) {
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(s.context));
    s.context = nullptr;
  }
  if (s.drawingSurface) SDL_DestroyWindow(s.drawingSurface);
  s.drawingSurface = nullptr;
  if (s.window && s.ownWindow) SDL_DestroyWindow(s.window);
  else if (s.window) SDL_HideWindow(s.window);
  s.window = nullptr;
  s.ownWindow = false;
  s.frameFbo = s.frameTexture = s.frameDepth = s.presentProgram = s.gammaTexture = 0;
  s.textures.clear();
  s.boundTexture = 0;
  s.boundInfo = nullptr;
  s.glBound = 0;
  s.primitive = -1;
  s.inFrame = false;
  s.vertices.clear();
}

// Copies a region of the bound read framebuffer, rows bottom-up when
// bottomUp, else top-down. y counts from the top of the frame.
int ReadRegion(int frameHeight, int x, int y, int width, int height, int format, void* buffer, bool bottomUp) {
  if (!buffer || width <= 0 || height <= 0) return 0;
  GLenum glFormat = format == QGL_RGB ? GL_RGB : format == QGL_RGBA ? GL_RGBA : 0;
  if (!glFormat) return 0;
  WaitFramesShown();
  int comps = format == QGL_RGB ? 3 : 4;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, frameHeight - y - height, width, height, glFormat, GL_UNSIGNED_BYTE, buffer);
  if (!bottomUp) {
    auto* rows = static_cast<uint8_t*>(buffer);
    size_t stride = static_cast<size_t>(width) * comps;
    std::vector<uint8_t> tmp(stride);
    for (int top = 0, bottom = height - 1; top < bottom; top++, bottom--) {
      memcpy(tmp.data(), rows + top * stride, stride);
      memcpy(rows + top * stride, rows + bottom * stride, stride);
      memcpy(rows + bottom * stride, tmp.data(), stride);
    }
  }
  return 1;
}
}  // namespace

State& S() { return g_state; }
bool Started() { return g_state.context != nullptr; }

void ResetIdentityRamp() {
  for (int c = 0; c < 3; c++)
    for (int i = 0; i < 256; i++) g_state.ramp[c * 256 + i] = static_cast<uint16_t>(i * 256);
  g_state.rampDirty = true;
}

int MaxTextureSize() { return S().maxTextureSize; }

}  // namespace qgl

using namespace qgl;

QGL_EXPORT int QG_Init(int width, int height, int bpp, int fullscreen) {
  State& s = S();
  if (Started()) QG_Shutdown();
  if (width <= 0 || height <= 0) return 0;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "QG_Init: %s\n", SDL_GetError());
    return 0;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  int channel = bpp == 16 ? 5 : 8;
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, bpp == 16 ? 6 : 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);

  s.width = width;
  s.height = height;
  // Full screen keeps the display's own mode: the window covers the display
  // and each frame is scaled to it. A changed mode or a window that a
  // window manager has to enlarge can leave the window at its first size
  // (no window manager, as under Xvfb), showing part of the frame.
  SDL_Rect bounds{0, 0, width, height};
  bool full = fullscreen != 0;
  if (full) {
    int display = s.givenWindow ? SDL_GetWindowDisplayIndex(s.givenWindow) : 0;
    full = SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0;
  }
  Uint32 fsFlag = full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
  int windowW = full ? bounds.w : width, windowH = full ? bounds.h : height;
  if (s.givenWindow) {
    s.window = s.givenWindow;
    s.ownWindow = false;
    SDL_SetWindowFullscreen(s.window, 0);
    SDL_SetWindowSize(s.window, windowW, windowH);
    if (full) SDL_SetWindowPosition(s.window, bounds.x, bounds.y);
    if (fsFlag) SDL_SetWindowFullscreen(s.window, fsFlag);
    SDL_ShowWindow(s.window);
  } else {
    int x = full ? bounds.x : SDL_WINDOWPOS_CENTERED, y = full ? bounds.y : SDL_WINDOWPOS_CENTERED;
    s.window = SDL_CreateWindow("Kelvarne", x, y, windowW, windowH, SDL_WINDOW_OPENGL | fsFlag);
    s.ownWindow = true;
  }
  if (!s.window) {
    fprintf(stderr, "QG_Init: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
  }
  s.context = SDL_GL_CreateContext(s.window);
  if (!s.context || SDL_GL_MakeCurrent(s.window, static_cast<SDL_GLContext>(s.context)) != 0 ||
      !FetchExtensions(s.ext) || !MakeFrame(s)) {
    fprintf(stderr, "QG_Init: no usable OpenGL 2.1 context: %s\n", SDL_GetError());
    DestroyContext(s);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
  }
  s.fullscreen = full;
  if (full) {
    // The context's first viewport is the size the window really has.
    GLint real[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, real);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(s.window, &dw, &dh);
    if (real[2] != dw || real[3] != dh || dw < bounds.w || dh < bounds.h) {
      fprintf(stderr, "QG_Init: full screen did not take (the window is %d x %d); a window of %d x %d instead\n",
              real[2], real[3], width, height);
      SDL_SetWindowFullscreen(s.window, 0);
      SDL_SetWindowSize(s.window, width, height);
      SDL_SetWindowPosition(s.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      s.fullscreen = false;
    }
  }
  SDL_GL_SetSwapInterval(0);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &s.maxTextureSize);
  g_description = std::string("qrKVOpenGL: OpenGL ") + reinterpret_cast<const char*>(glGetString(GL_VERSION)) +
                  " (" + reinterpret_cast<const char*>(glGetString(GL_RENDERER)) + ")";
  s.rampDirty = true;  // the ramp outlives display-mode changes, like a hardware one
  SetDefaultState(s);
  StatsStart();
  // The rasterizer takes memory for each frame's commands and gives it
  // back at the frame's end; handed back to the system each time, it is
  // mapped and faulted in again at every state change of the next frame
  // (a texture bind cost three times as much). The heap keeps some room.
  if (!PlainPath()) mallopt(M_TOP_PAD, 16 << 20);
  // From here on the calls of OpenGL are made on the library's own thread.
  // A presenting thread shows each frame while the next one is drawn.
  if (!PlainPath()) {
    // A process that ends without shutting the library down (or unloads
    // it) first waits for both threads, before anything they use is freed:
    // registered from the library, the handler runs at its unloading too,
    // and before the static objects of the library and the program go.
    static const bool stopsAtExit = atexit(ShutDownAtExit) == 0;
    (void)stopsAtExit;
    const bool presenter = MoveToDrawingSurface(s) && PresenterStart(s.window, s.context, s.ext, s.frameTexture);
    if (!presenter) BackToWindow(s);
    SDL_Window* surface = presenter ? s.drawingSurface : s.window;
    if (!DrawingThreadStart(surface, s.context)) {
      PresenterStop();
      BackToWindow(s);
      fprintf(stderr, "QG_Init: no drawing thread (%s); the caller's thread draws\n", SDL_GetError());
    } else if (!presenter) {
      fprintf(stderr, "QG_Init: no presenting thread; the drawing thread shows the frames\n");
    }
  }
  return 1;
}

QGL_EXPORT void QG_Shutdown() {
  State& s = S();
  if (!Started()) return;
  FlushPrimitive();
  DrawingThreadStop();
  PresenterStop();
  StatsStop();
  DestroyContext(s);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

QGL_EXPORT void QG_Show() {
  State& s = S();
  if (!Started()) return;
  FlushPrimitive();
  // What the presentation needs, taken now: it may be carried out while the
  // caller goes on to the next frame.
  Presentation p{};
  p.e = s.ext;
  p.window = s.window;
  p.width = s.width;
  p.height = s.height;
  p.fullscreen = s.fullscreen;
  // The whole frame, as large as the window allows at its own proportions;
  // the rest of a full screen is black.
  SDL_GL_GetDrawableSize(s.window, &p.dw, &p.dh);
  p.vw = p.dw;
  p.vh = p.dh;
  if (s.fullscreen && s.width > 0 && s.height > 0) {
    if (static_cast<long>(p.dw) * s.height > static_cast<long>(p.dh) * s.width)
      p.vw = static_cast<int>(static_cast<long>(p.dh) * s.width / s.height);
    else
      p.vh = static_cast<int>(static_cast<long>(p.dw) * s.height / s.width);
  }
  p.uploadRamp = s.rampDirty;
  if (s.rampDirty) {
    // The screen shows the high byte of each 16-bit entry.
    for (int i = 0; i < 768; i++) p.ramp[i] = static_cast<uint8_t>(s.ramp[i] >> 8);
    s.rampDirty = false;
    s.rampIdentity = RampIsIdentity(s);
  }
  p.direct = s.rampIdentity && s.ext.BlitFramebuffer && !PlainPath();
  p.frameFbo = s.frameFbo;
  p.frameTexture = s.frameTexture;
  p.gammaTexture = s.gammaTexture;
  p.presentProgram = s.presentProgram;
  p.bound = s.glBound;
  p.scissorOn = s.scissorOn;
  Gl([p] {
    if (PresenterRunning()) {
      // The frame before must be out of the frame texture before this one's
      // drawing, flushed here, may reach it.
      WaitFramesCopied();
      PresenterHand(p, StatsEndFrame());
      StatsNextFrame();
      return;
    }
    const FrameLine line = StatsEndFrame();
    if (p.direct) {
      // Only the scissor test touches the copy and the clear (the colour
      // mask and the clear colour are never changed): nothing else to save.
      if (p.scissorOn) glDisable(GL_SCISSOR_TEST);
      CopyFrameOut(p, p.frameFbo);
      SDL_GL_SwapWindow(p.window);
      p.e.BindFramebuffer(GL_FRAMEBUFFER, p.frameFbo);
      if (p.scissorOn) glEnable(GL_SCISSOR_TEST);
    } else {
      glPushAttrib(GL_ALL_ATTRIB_BITS);
      CopyFrameOut(p, p.frameFbo);
      SDL_GL_SwapWindow(p.window);
      p.e.BindFramebuffer(GL_FRAMEBUFFER, p.frameFbo);
      glPopAttrib();
      glBindTexture(GL_TEXTURE_2D, p.bound);
    }
    StatsShown(line);
    StatsNextFrame();
  });
  FrameRecorded();
}

QGL_EXPORT int QG_SetInteger(int name, intptr_t value) {
  State& s = S();
  switch (name) {
    case QGL_WINDOW:
      s.givenWindow = reinterpret_cast<SDL_Window*>(value);
      return 1;
    case QGL_GAMMA_RAMP:
      if (!value) return 0;
      memcpy(s.ramp, reinterpret_cast<const uint16_t*>(value), sizeof(s.ramp));
      s.rampDirty = true;
      return 1;
    case QGL_STATS_PASS:
      if (StatsOn()) StatsPass(reinterpret_cast<const char*>(value));
      return 1;
    default:
      return 0;
  }
}

QGL_EXPORT int QG_GetInteger(int name) {
  State& s = S();
  switch (name) {
    case QGL_VERSION:
      return QGL_INTERFACE_VERSION;
    case QGL_TRIANGLES_DRAWN:
      return static_cast<int>(s.triangles);
    case QGL_PALETTED_TEXTURES:
      return s.paletted ? 1 : 0;
    case QGL_FRAME_WIDTH:
      return s.width;
    case QGL_FRAME_HEIGHT:
      return s.height;
    case QGL_GAMMA_RAMP:
      return s.ramp[0];
    case QGL_PLAIN_PATH:
      return PlainPath() ? 1 : 0;
    default: {
      int v[4] = {0, 0, 0, 0};  // the other queries give at most four values
      return QG_GetIntegerv(name, v) ? v[0] : 0;
    }
  }
}

QGL_EXPORT int QG_GetIntegerv(int name, int* values) {
  State& s = S();
  if (!values) return 0;
  switch (name) {
    case QGL_VERSION:
      values[0] = QGL_INTERFACE_VERSION;
      return 1;
    case QGL_MAX_TEXTURE_SIZE:
      values[0] = Started() ? MaxTextureSize() : 0;
      return 1;
    case QGL_PALETTED_GENMIPS:
      values[0] = 1;
      return 1;
    case QGL_SCISSOR_TEST:
      values[0] = s.scissorOn;
      return 1;
    case QGL_SCISSOR_BOX:
      for (int i = 0; i < 4; i++) values[i] = s.scissor[i];
      return 1;
    case QGL_CURRENT_COLOR:
      for (int i = 0; i < 3; i++) values[i] = s.current.color[i];
      return 1;
    case QGL_CURRENT_ALPHA:
      values[0] = s.current.color[3];
      return 1;
    case QGL_TRIANGLES_DRAWN:
      values[0] = static_cast<int>(s.triangles);
      return 1;
    case QGL_GAMMA_RAMP:
      for (int i = 0; i < 768; i++) values[i] = s.ramp[i];
      return 1;
    case QGL_FRAME_WIDTH:
      values[0] = s.width;
      return 1;
    case QGL_FRAME_HEIGHT:
      values[0] = s.height;
      return 1;
    case QGL_FULLSCREEN:
      values[0] = Started() && s.fullscreen ? 1 : 0;
      return 1;
    default:
      return 0;
  }
}

QGL_EXPORT const char* QG_GetString(int name) {
  if (name != QGL_VERSION) return "";
  return Started() ? g_description.c_str() : "qrKVOpenGL: not started";
}

// The frame as drawn (before the gamma table), rows bottom-up.
QGL_EXPORT int QG_Grab(int x, int y, int width, int height, int format, void* buffer) {
  State& s = S();
  if (!Started()) return 0;
  FlushPrimitive();
  int read = 0;
  GlNow([&] { read = ReadRegion(s.height, x, y, width, height, format, buffer, true); });
  return read;
}

// The frame as drawn, rows top-down, in RGB or RGBA.
QGL_EXPORT int QG_ReadPixels(int x, int y, int width, int height, int format, void* buffer) {
  State& s = S();
  if (!Started()) return 0;
  FlushPrimitive();
  int read = 0;
  GlNow([&] { read = ReadRegion(s.height, x, y, width, height, format, buffer, false); });
  return read;
}
