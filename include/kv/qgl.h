// The renderer library interface: the QG_ entry points that the engine and
// the game module fetch by name, their table and the numeric codes the
// callers pass.
#pragma once

#include <cstdint>

// ---- Queries and settings (QG_GetInteger, QG_GetIntegerv, QG_SetInteger, QG_GetString)
enum : int {
  QGL_CURRENT_COLOR = 0x1001,  // three integers 0-255
  QGL_CURRENT_ALPHA = 0x1008,  // one integer 0-255
  QGL_VERSION = 0x2000,        // interface version; with QG_GetString the description
  QGL_WINDOW = 0x2001,         // QG_SetInteger: the main window, an SDL_Window* made with
                               // SDL_WINDOW_OPENGL; without one QG_Init makes its own
  QGL_MAX_TEXTURE_SIZE = 0x2003,
  QGL_SCISSOR_BOX = 0x2004,     // four integers x, y (from top left), width, height
  QGL_TRIANGLES_DRAWN = 0x2005, // triangles since the frame bracket opened
  QGL_GAMMA_RAMP = 0x2006,      // 3 x 256 16-bit entries (red, green, blue); set with the
                                // address of uint16_t[768], read into int[768]
  QGL_FRAME_WIDTH = 0x2007,
  QGL_FRAME_HEIGHT = 0x2008,
  QGL_FULLSCREEN = 0x2009,      // 1 while the frame is shown full screen (scaled to the display)
  QGL_STATS_PASS = 0x200A,      // QG_SetInteger: the name (a string that lives as long as the
                                // program) of the pass that the next drawing belongs to, for the
                                // library's frame statistics; nothing is done without them
  QGL_PLAIN_PATH = 0x200B,      // QG_GetInteger: 1 when the library's shortcuts are switched off
};

// The interface version this library implements; callers need 14 or more.
#define QGL_INTERFACE_VERSION 14
#define QGL_REQUIRED_VERSION 14

// ---- Clear bits
enum : int { QGL_COLOR_BUFFER = 1, QGL_DEPTH_BUFFER = 2 };

// ---- Texel formats (QG_TexImage, QG_Palette, QG_Grab, QG_ReadPixels)
enum : int {
  QGL_RGB = 0x1000,
  QGL_RGBA = 0x1001,
  QGL_COLOR_INDEX = 0x1002,        // palette indexes
  QGL_COLOR_INDEX_ALPHA = 0x1003,  // indexes, then a plane of alpha bytes
  QGL_LUMINANCE = 0x1004,
  QGL_LUMINANCE_ALPHA = 0x1011,    // luminance plane, then alpha plane
};

// ---- Primitives (QG_Begin)
enum : int {
  QGL_LINES = 0x3000,
  QGL_TRIANGLES = 0x3001,
  QGL_TRIANGLE_FAN = 0x3002,
  QGL_TRIANGLE_STRIP = 0x3003,
  QGL_QUADS = 0x3004,
  QGL_QUAD_STRIP = 0x3005,
  QGL_SEQUENCE = 0x3006,  // the bracket around one whole frame
};

// ---- Matrix modes
enum : int { QGL_MODELVIEW = 0x4000, QGL_PROJECTION = 0x4001, QGL_TEXTURE = 0x4002 };

// ---- Capabilities (QG_Enable, QG_Disable) and functions (QG_Func)
enum : int {
  QGL_TEXTURING = 0x5000,
  QGL_BLENDING = 0x5001,   // also the QG_Func selector of the blend factors
  QGL_ALPHA_TEST = 0x5002, // also the QG_Func selector of the alpha comparison
  QGL_SCISSOR_TEST = 0x5004,
  QGL_DEPTH_TEST = 0x5005,
  QGL_DEPTH_WRITE = 0x5007,
  QGL_FOG = 0x5008,
  QGL_PALETTED_TEXTURES = 0x5009,  // QG_GetInteger: paletted textures work
  QGL_DETAIL_TEXTURE_MODE = 0x500A,  // the detail pass: the texture modulates the frame 2x
  QGL_PALETTED_GENMIPS = 0x500B,     // QG_GetIntegerv: the library makes paletted mipmaps
};

// ---- Blend factors
enum : int {
  QGL_ZERO = 0x6000,
  QGL_ONE = 0x6001,
  QGL_DST_COLOR = 0x6002,
  QGL_ONE_MINUS_DST_COLOR = 0x6003,
  QGL_DST_ALPHA = 0x6004,
  QGL_ONE_MINUS_DST_ALPHA = 0x6005,
  QGL_SRC_COLOR = 0x6006,
  QGL_ONE_MINUS_SRC_COLOR = 0x6007,
  QGL_SRC_ALPHA = 0x6008,
  QGL_ONE_MINUS_SRC_ALPHA = 0x6009,
};

// ---- Alpha comparisons (the reference is 0-255)
enum : int {
  QGL_ALWAYS = 0x7000,
  QGL_LESS = 0x7001,
  QGL_GREATER = 0x7002,
  QGL_LEQUAL = 0x7003,
  QGL_GEQUAL = 0x7004,
  QGL_EQUAL = 0x7005,
  QGL_NOTEQUAL = 0x7006,
  QGL_NEVER = 0x7007,
};

// ---- Texture parameters, filters, wrapping, fog
enum : int {
  QGL_MIN_FILTER = 0xF000,
  QGL_MAG_FILTER = 0xF001,
  QGL_NEAREST = 0xF002,
  QGL_LINEAR = 0xF003,
  QGL_NEAREST_MIPMAP_NEAREST = 0xF004,
  QGL_LINEAR_MIPMAP_NEAREST = 0xF005,
  QGL_NEAREST_MIPMAP_LINEAR = 0xF006,
  QGL_LINEAR_MIPMAP_LINEAR = 0xF007,
  QGL_WRAP_S = 0xF008,
  QGL_WRAP_T = 0xF009,
  QGL_CLAMP = 0xF00A,
  QGL_REPEAT = 0xF00B,
  QGL_FOG_MODE = 0xF00C,
  QGL_FOG_DENSITY = 0xF00D,
  QGL_FOG_START = 0xF00E,
  QGL_FOG_END = 0xF00F,
  QGL_FOG_COLOR = 0xF010,
  QGL_EXP = 0xF011,   // fog mode (QGL_LINEAR is the linear mode)
  QGL_EXP2 = 0xF012,
};

// Vertex records of QG_Vertices2ftv, QG_Vertices3ftv and QG_Vertices3fctv.
struct QglFT2Vertex {
  float pos[2];
  float tex[2];
};
struct QglFT3Vertex {
  float pos[3];
  float tex[2];
};
struct QglFCT3Vertex {
  float pos[3];
  float color[4];
  float tex[2];
};

// QG_Project: a point of the model space and where it lands in the frame
// (pixels from the top left, depth 0-1).
struct QglProjected {
  float pos[3];
  float window[3];
};

// The 54 entry points in table order: X(return type, name, (parameters), fetched by the game module).
#define QGL_ENTRY_POINTS(X)                                                                   \
  X(int, QG_Init, (int width, int height, int bpp, int fullscreen), 0)                      \
  X(void, QG_Shutdown, (), 0)                                                                \
  X(void, QG_Clear, (int bufferBits), 1)                                                     \
  X(void, QG_Show, (), 1)                                                                    \
  X(void, QG_Viewport, (int x, int y, int width, int height), 1)                             \
  X(void, QG_Scissor, (int x, int y, int width, int height), 1)                              \
  X(int, QG_GetInteger, (int name), 1)                                                       \
  X(int, QG_GetIntegerv, (int name, int* values), 1)                                         \
  X(int, QG_SetInteger, (int name, intptr_t value), 1)                                       \
  X(const char*, QG_GetString, (int name), 1)                                                \
  X(int, QG_Enable, (int cap), 1)                                                            \
  X(void, QG_Disable, (int cap), 1)                                                          \
  X(void, QG_Func, (int func, int param1, int param2), 1)                                    \
  X(void, QG_ZBias, (int level), 0)                                                          \
  X(unsigned, QG_NewTexture, (), 1)                                                          \
  X(void, QG_DeleteTextures, (int count, const unsigned* names), 1)                          \
  X(int, QG_TexImage, (int format, int width, int height, int mipmap, const void* data), 1)  \
  X(void, QG_TexParameter, (int pname, int param), 1)                                        \
  X(void, QG_GetTexParameterv, (int pname, int* values), 1)                                  \
  X(void, QG_Palette, (int format, const void* data), 1)                                     \
  X(void, QG_Bind, (unsigned texture), 1)                                                    \
  X(void, QG_MatrixMode, (int mode), 1)                                                      \
  X(void, QG_PushMatrix, (), 1)                                                              \
  X(void, QG_PopMatrix, (), 1)                                                               \
  X(void, QG_LoadIdentity, (), 1)                                                            \
  X(void, QG_Translatef, (float x, float y, float z), 1)                                     \
  X(void, QG_Rotatef, (float angle, float x, float y, float z), 1)                           \
  X(void, QG_Scalef, (float x, float y, float z), 1)                                         \
  X(void, QG_Ortho, (float left, float top, float right, float bottom, float znear, float zfar), 1) \
  X(void, QG_Perspective, (float fovy, float aspect, float znear, float zfar), 1)            \
  X(void, QG_Color3ub, (uint8_t r, uint8_t g, uint8_t b), 1)                                 \
  X(void, QG_Color3ubv, (const uint8_t* rgb), 1)                                             \
  X(void, QG_Color4ub, (uint8_t r, uint8_t g, uint8_t b, uint8_t a), 1)                      \
  X(void, QG_Color4ubv, (const uint8_t* rgba), 1)                                            \
  X(void, QG_Color3f, (float r, float g, float b), 1)                                        \
  X(void, QG_Color3fv, (const float* rgb), 1)                                                \
  X(void, QG_Color4f, (float r, float g, float b, float a), 1)                               \
  X(void, QG_Color4fv, (const float* rgba), 1)                                               \
  X(void, QG_Begin, (int mode), 1)                                                           \
  X(void, QG_End, (), 1)                                                                     \
  X(void, QG_Vertex2f, (float x, float y), 1)                                                \
  X(void, QG_Vertex2fv, (const float* xy), 1)                                                \
  X(void, QG_Vertex3f, (float x, float y, float z), 1)                                       \
  X(void, QG_Vertex3fv, (const float* xyz), 1)                                               \
  X(void, QG_TexCoord2f, (float s, float t), 1)                                              \
  X(void, QG_TexCoord2fv, (const float* st), 1)                                              \
  X(void, QG_Vertices2ftv, (int count, const QglFT2Vertex* vertices), 1)                     \
  X(void, QG_Vertices3ftv, (int count, const QglFT3Vertex* vertices), 1)                     \
  X(void, QG_Vertices3fctv, (int count, const QglFCT3Vertex* vertices), 1)                   \
  X(int, QG_Grab, (int x, int y, int width, int height, int format, void* buffer), 1)        \
  X(void, QG_Fog, (int pname, float param), 1)                                               \
  X(void, QG_Fogv, (int pname, const void* data), 1)                                         \
  X(int, QG_Project, (int count, QglProjected* points), 1)                                   \
  X(int, QG_ReadPixels, (int x, int y, int width, int height, int format, void* buffer), 1)

#define QGL_DECLARE_TYPE(ret, name, params, game) typedef ret(*name##_t) params;
QGL_ENTRY_POINTS(QGL_DECLARE_TYPE)
#undef QGL_DECLARE_TYPE

// The entry points of a loaded library, in table order.
struct QglTable {
#define QGL_FIELD(ret, name, params, game) name##_t name;
  QGL_ENTRY_POINTS(QGL_FIELD)
#undef QGL_FIELD
};

#define QGL_COUNT_ONE(ret, name, params, game) +1
#define QGL_COUNT_GAME(ret, name, params, game) +(game)
enum : int {
  QGL_ENTRY_COUNT = 0 QGL_ENTRY_POINTS(QGL_COUNT_ONE),
  QGL_GAME_ENTRY_COUNT = 0 QGL_ENTRY_POINTS(QGL_COUNT_GAME),
};
#undef QGL_COUNT_ONE
#undef QGL_COUNT_GAME
static_assert(QGL_ENTRY_COUNT == 54, "the renderer library has 54 entry points");
static_assert(QGL_GAME_ENTRY_COUNT == 51, "the game module fetches 51 of them");
static_assert(sizeof(QglTable) == QGL_ENTRY_COUNT * sizeof(void*), "QglTable holds only the entry points");

// Fills the table through a look-up by name (the engine's loader, or the game
// module through the engine's BW_GetQGLProc). With gameOnly the three entry
// points the game module does not fetch stay NULL. Returns NULL when every
// name was found, else the first missing name.
template <typename Lookup>
inline const char* QGL_FetchTable(QglTable* table, Lookup lookup, bool gameOnly) {
  *table = QglTable{};
#define QGL_FETCH(ret, name, params, game)                                      \
  if (!gameOnly || (game)) {                                                    \
    table->name = reinterpret_cast<name##_t>(lookup(#name));                   \
    if (!table->name) return #name;                                             \
  }
  QGL_ENTRY_POINTS(QGL_FETCH)
#undef QGL_FETCH
  return nullptr;
}
