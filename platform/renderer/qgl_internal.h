// State shared by the parts of the renderer library.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kv/qgl.h"
#include "platform/renderer/qgl_thread.h"

#define QGL_EXPORT extern "C" __attribute__((visibility("default")))

struct SDL_Window;

#define QGL_DECLARE_ENTRY(ret, name, params, game) QGL_EXPORT ret name params;
QGL_ENTRY_POINTS(QGL_DECLARE_ENTRY)
#undef QGL_DECLARE_ENTRY

namespace qgl {

// Entry points beyond OpenGL 1.1, fetched from the context.
struct GlExt {
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
  PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
  PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
  PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
  PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
  PFNGLGENERATEMIPMAPPROC GenerateMipmap;
  PFNGLACTIVETEXTUREPROC ActiveTexture;
  PFNGLCREATESHADERPROC CreateShader;
  PFNGLSHADERSOURCEPROC ShaderSource;
  PFNGLCOMPILESHADERPROC CompileShader;
  PFNGLGETSHADERIVPROC GetShaderiv;
  PFNGLDELETESHADERPROC DeleteShader;
  PFNGLCREATEPROGRAMPROC CreateProgram;
  PFNGLATTACHSHADERPROC AttachShader;
  PFNGLLINKPROGRAMPROC LinkProgram;
  PFNGLGETPROGRAMIVPROC GetProgramiv;
  PFNGLUSEPROGRAMPROC UseProgram;
  PFNGLDELETEPROGRAMPROC DeleteProgram;
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
  PFNGLUNIFORM1IPROC Uniform1i;
  PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;  // may be missing: the frame is then drawn through the ramp
  // May be missing: the frames are then shown by the thread that draws them.
  PFNGLFENCESYNCPROC FenceSync;
  PFNGLCLIENTWAITSYNCPROC ClientWaitSync;
  PFNGLDELETESYNCPROC DeleteSync;
};

struct Vertex {
  float pos[3];
  float tex[2];
  uint8_t color[4];
};

struct TextureInfo {
  bool hasMipmaps = false;
  int minFilter = QGL_LINEAR;  // as the caller asked, in our codes
  int magFilter = QGL_LINEAR;
  int wrapS = QGL_REPEAT, wrapT = QGL_REPEAT;
  bool opaque = false;         // every texel's alpha is 1 (no alpha, or all of it full)
  int width = 0, height = 0;   // of level 0
  // A small image of one level, as RGBA, kept for the texture pages.
  std::vector<uint8_t> texels;
  int page = -1;               // the page that holds a copy, -1 none
  float pageRect[4] = {0, 0, 1, 1};  // where: offset s, t, scale s, t
};

// A texture page: small clamped textures of one level with the same filters
// share one OpenGL texture, each with a border of its edge texels, so that
// drawing them one after the other binds nothing and makes one draw call.
struct TexturePage {
  GLuint name = 0;
  GLenum minFilter = GL_NEAREST, magFilter = GL_NEAREST;
  int shelfY = 0, shelfHeight = 0, cursorX = 0;
};

struct State {
  State() = default;
  State(const State&) = delete;  // never copied into a recorded command
  State& operator=(const State&) = delete;
  // Context and frame.
  SDL_Window* givenWindow = nullptr;  // from QGL_WINDOW
  SDL_Window* window = nullptr;
  // While a presenting thread shows the frames on the window, the drawing
  // context is current on a hidden window of its own: the window's surface
  // is never current on two threads at once.
  SDL_Window* drawingSurface = nullptr;
  void* context = nullptr;
  bool ownWindow = false;
  int width = 0, height = 0;  // the frame's size (the display mode asked for)
  bool fullscreen = false;    // the window covers its display and shows the frame scaled
  GLuint frameFbo = 0, frameTexture = 0, frameDepth = 0;
  GLuint presentProgram = 0, gammaTexture = 0;
  uint16_t ramp[768];  // red, green, blue
  bool rampDirty = true;
  bool rampIdentity = true;  // every entry shows its own level: no table to apply
  GlExt ext{};
  int maxTextureSize = 0;  // asked once the context is made

  // Drawing state.
  bool texturing = true;
  bool paletted = false;
  bool detailMode = false;
  int blendSrc = QGL_SRC_ALPHA, blendDst = QGL_ONE_MINUS_SRC_ALPHA;
  bool scissorOn = false;
  int scissor[4] = {0, 0, 0, 0};
  int viewport[4] = {0, 0, 0, 0};
  unsigned boundTexture = 0;  // as the caller bound it
  GLuint glBound = 0;         // bound in OpenGL: that texture, its page, or what the last draw needed
  TextureInfo* boundInfo = nullptr;  // of boundTexture
  // Pages hold only while the texture matrix leaves coordinates alone: one
  // flag for each level of its stack.
  GLenum matrixMode = GL_MODELVIEW;
  std::vector<bool> textureMatrixPlain{true};
  std::vector<TexturePage> pages;
  // The alpha test as asked for; it is left off for a draw that it cannot
  // change (an opaque texture and vertices of alpha above the reference),
  // so that hidden fragments are rejected by depth before they are shaded.
  bool alphaTest = false, alphaTestApplied = false;
  GLenum alphaFunc = GL_GREATER;
  int alphaRef = 0;  // 0-255
  uint8_t palette[768] = {};
  std::unordered_map<unsigned, TextureInfo> textures;

  // Vertex collection.
  int primitive = -1;  // open primitive, -1 none
  bool inFrame = false;
  Vertex current{};     // colour and texture coordinates for the next vertex
  std::vector<Vertex> vertices;
  std::vector<GLuint> indices;
  long triangles = 0;
};

State& S();
bool Started();

// Codes of the interface to OpenGL; 0 for a code that has no meaning.
GLenum BlendFactor(int code);
GLenum AlphaFunc(int code);
GLenum Filter(int code);
GLenum Wrap(int code);
GLenum FogMode(int code);
GLenum MatrixMode(int code);
int FilterCode(GLenum filter);
int WrapCode(GLenum wrap);
GLenum NonMipmapFilter(int code);

void ResetIdentityRamp();
void FlushPrimitive();
// Binds in OpenGL the texture the caller bound, for calls that change it.
void BindCallersTexture();
void BindGl(GLuint name);
bool IsPowerOfTwo(int n);
bool TextureOpaque(unsigned name);
int MaxTextureSize();

// Texture pages (qgl_pages.cpp).
constexpr int kPageSide = 1024;
constexpr int kPageTextureSide = 128;  // the largest side a texture on a page may have
constexpr int kMaxPages = 4;
// Keeps the texture on a page if it may go on one; false when it is not on one.
bool PagePlace(TextureInfo& info);
// The texture's copy on its page no longer holds (its image or its parameters changed).
void PageForget(TextureInfo& info);
void PagesDrop();  // the context goes

// Frame statistics (qgl_stats.cpp), kept only when asked for.
bool StatsOn();
void StatsStart();  // after the context is made
void StatsStop();   // before it goes
void StatsDraw(long triangles);
void StatsBind();
void StatsPass(const char* pass);
// A frame's statistics line, counted on the thread that draws and written
// by the thread that shows the frame.
struct FrameLine {
  bool on = false;
  std::string counts;  // the frame's number, counts and passes
  // The frame before was handed over; this one's commands were; its drawing ended.
  std::chrono::steady_clock::time_point since{}, submitted{}, drawn{};
  double drawerCpu = 0;  // ms of processor time of the thread that draws, at the frame's end
};
FrameLine StatsEndFrame();          // before the presentation, on the thread that draws
void StatsShown(const FrameLine&);  // after it, on the thread that showed the frame
void StatsNextFrame();              // after the frame is handed over, on the thread that draws
// The library's shortcuts switched off (KV_QGL_PLAIN), to compare pictures.
bool PlainPath();

// What showing a frame needs, taken when the caller presents it: it is
// carried out while the caller goes on to the next frame.
struct Presentation {
  GlExt e;
  SDL_Window* window;
  int width, height;  // the frame's
  int dw, dh;         // the window's drawable
  int vw, vh;         // the frame's size on it: the whole frame at its own proportions
  bool fullscreen;    // the rest of a full screen is black
  bool direct;        // a neutral ramp: the frame is copied as it stands
  bool uploadRamp, scissorOn;
  GLuint frameFbo, frameTexture, gammaTexture, presentProgram, bound;
  uint8_t ramp[768];  // the high byte of each entry, when uploadRamp
};
// Puts the frame, read from readFbo of the current context, through the ramp
// when it is not neutral, on the window's back buffer (framebuffer 0, left
// bound). State of the context it changes it leaves changed.
void CopyFrameOut(const Presentation& p, GLuint readFbo);

// The presenting thread (qgl_present.cpp): with a context of its own that
// shares the drawing context's objects, it copies each frame out of the
// frame texture and shows it, while the thread that draws goes on to the
// next frame. Started before the drawing thread, on the caller's thread
// with the drawing context current on its hidden surface (never on the
// window, which the presenting context alone uses); it is left current there.
bool PresenterStart(SDL_Window* window, void* context, const GlExt& e, GLuint frameTexture);
void PresenterStop();  // shows what it was handed, then ends
bool PresenterRunning();
// On the thread that draws: the frame's commands are flushed and handed over
// with the fence after them.
void PresenterHand(const Presentation& p, const FrameLine& line);
// Before a call that may make OpenGL draw what it holds of the next frame
// (an upload, a read, a query's result): the frames handed over are copied
// out first, so that the next frame's drawing cannot reach the copy.
void WaitFramesCopied();
// Before reading the frame: every frame handed over is shown.
void WaitFramesShown();

}  // namespace qgl
