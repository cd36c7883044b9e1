// Drawing state: buffers, viewport and scissor, capabilities, blending,
// alpha test, depth bias, fog and the matrix stacks.
#include <cmath>

#include "platform/renderer/qgl_internal.h"

using namespace qgl;

// Shows the order nearly every entry point here keeps: return unless started, flush the pending
// primitive, then pass the GL call to Gl with its values captured by copy. Flushing after the
// change would let geometry given earlier meet the new state. Bits other than colour and depth are
// ignored, and with neither set glClear is not called.
QGL_EXPORT void QG_Clear(int bufferBits) {
  if (!Started()) return;
  FlushPrimitive();
  GLbitfield bits = 0;
  if (bufferBits & QGL_COLOR_BUFFER) bits |= GL_COLOR_BUFFER_BIT;
  if (bufferBits & QGL_DEPTH_BUFFER) bits |= GL_DEPTH_BUFFER_BIT;
  if (bits) Gl([bits] { glClear(bits); });
}

// Rectangles are given from the top left of the frame.
QGL_EXPORT void QG_Viewport(int x, int y, int width, int height) {
  State& s = S();
  if (!Started()) return;
  FlushPrimitive();
  s.viewport[0] = x;
  s.viewport[1] = y;
  s.viewport[2] = width;
  s.viewport[3] = height;
  // OpenGL counts y from the bottom edge, so the rectangle is turned over: in a frame 480 high, y
  // 10 and height 100 give 480 - 10 - 100 = 370. The state keeps the caller's top-left values.
  const int glY = s.height - y - height;
  Gl([=] { glViewport(x, glY, width, height); });
}

QGL_EXPORT void QG_Scissor(int x, int y, int width, int height) {
  State& s = S();
  if (!Started()) return;
  FlushPrimitive();
  s.scissor[0] = x;
  s.scissor[1] = y;
  s.scissor[2] = width;
  s.scissor[3] = height;
  const int glY = s.height - y - height;
  Gl([=] { glScissor(x, glY, width, height); });
}

namespace {
// Returns 0 for an unknown value, which callers take as "not supported". QG_Enable and QG_Disable
// handle the scissor and alpha tests before they get here.
GLenum Capability(int cap) {
  switch (cap) {
    case QGL_BLENDING:
      return GL_BLEND;
    case QGL_ALPHA_TEST:
      return GL_ALPHA_TEST;
    case QGL_SCISSOR_TEST:
      return GL_SCISSOR_TEST;
    case QGL_DEPTH_TEST:
      return GL_DEPTH_TEST;
    case QGL_FOG:
      return GL_FOG;
    default:
      return 0;
  }
}

// Sends the blend factors last stored by QG_Func; also how they come back once detail mode ends.
void ApplyBlend(const State& s) {
  const GLenum src = BlendFactor(s.blendSrc), dst = BlendFactor(s.blendDst);
  Gl([=] { glBlendFunc(src, dst); });
}
}  // namespace

QGL_EXPORT int QG_Enable(int cap) {
  State& s = S();
  if (!Started()) return 0;
  FlushPrimitive();
  switch (cap) {
    case QGL_TEXTURING:
      s.texturing = true;
      return 1;
    case QGL_DEPTH_WRITE:
      Gl([] { glDepthMask(GL_TRUE); });
      return 1;
    case QGL_PALETTED_TEXTURES:
      // Indexes are turned into colours through the palette at upload.
      s.paletted = true;
      return 1;
    case QGL_SCISSOR_TEST:
      s.scissorOn = true;
      Gl([] { glEnable(GL_SCISSOR_TEST); });
      return 1;
    case QGL_ALPHA_TEST:
      // Only the flag changes, as with texturing: no GL capability is switched here, unlike the
      // scissor test below.
      s.alphaTest = true;
      return 1;
    case QGL_DETAIL_TEXTURE_MODE:
      s.detailMode = true;
      // Detail mode takes over the blend function (2 * source * destination) without touching
      // blendSrc and blendDst, so QG_Disable can restore them. Blending itself is not enabled
      // here.
      Gl([] { glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR); });
      return 1;
    default: {
      GLenum c = Capability(cap);
      if (!c) return 0;
      Gl([c] { glEnable(c); });
      return 1;
    }
  }
}

QGL_EXPORT void QG_Disable(int cap) {
  State& s = S();
  if (!Started()) return;
  FlushPrimitive();
  switch (cap) {
    case QGL_TEXTURING:
      s.texturing = false;
      return;
    case QGL_DEPTH_WRITE:
      // The mask also governs glClear: while it is off, QG_Clear leaves the depth buffer as it
      // was.
      Gl([] { glDepthMask(GL_FALSE); });
      return;
    case QGL_PALETTED_TEXTURES:
      s.paletted = false;
      return;
    case QGL_SCISSOR_TEST:
      s.scissorOn = false;
      Gl([] { glDisable(GL_SCISSOR_TEST); });
      return;
    case QGL_ALPHA_TEST:
      s.alphaTest = false;
      return;
    case QGL_DETAIL_TEXTURE_MODE:
      s.detailMode = false;
      ApplyBlend(s);
      return;
    default: {
      GLenum c = Capability(cap);
      if (c) Gl([c] { glDisable(c); });
    }
  }
}

QGL_EXPORT void QG_Func(int func, int param1, int param2) {
  State& s = S();
  if (!Started()) return;
  FlushPrimitive();
  if (func == QGL_BLENDING) {
    // A pair with either factor out of range is dropped whole, and the former pair stays. The test
    // relies on the factors being numbered without a break between these two constants.
    if (param1 < QGL_ZERO || param1 > QGL_ONE_MINUS_SRC_ALPHA || param2 < QGL_ZERO || param2 > QGL_ONE_MINUS_SRC_ALPHA)
      return;
    s.blendSrc = param1;
    s.blendDst = param2;
    // In detail mode the new pair is only stored; sending it would undo the detail blend. It takes
    // effect when the mode is disabled.
    if (!s.detailMode) ApplyBlend(s);
  } else if (func == QGL_ALPHA_TEST) {
    GLenum f = AlphaFunc(param1);
    if (!f) return;
    s.alphaFunc = f;
    s.alphaRef = param2;
    // The reference is given on a byte scale and OpenGL wants 0 to 1: 128 becomes about 0.502.
    const float ref = static_cast<float>(param2) / 255.0f;
    Gl([f, ref] { glAlphaFunc(f, ref); });
  }
}

// A higher level lies behind a surface at the same depth: the world's
// surfaces are drawn at level 2 while dynamic lights are on, so that the
// light passes drawn at level 0 in their place pass the depth test.
QGL_EXPORT void QG_ZBias(int level) {
  if (!Started()) return;
  FlushPrimitive();
  if (level <= 0) {
    Gl([] {
      glDisable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(0, 0);
    });
  } else {
    const float l = static_cast<float>(level);
    Gl([l] {
      glEnable(GL_POLYGON_OFFSET_FILL);
      // Positive offsets push depth away from the viewer, by slope and by a constant: level 2
      // gives factor 2 and units 4.
      glPolygonOffset(1.0f * l, 2.0f * l);
    });
  }
}

QGL_EXPORT void QG_Fog(int pname, float param) {
  if (!Started()) return;
  FlushPrimitive();
  switch (pname) {
    case QGL_FOG_MODE: {
      // The mode arrives as a float like the other fog values, so it is cast back to its integer
      // constant; an unknown one changes nothing.
      GLenum mode = FogMode(static_cast<int>(param));
      if (mode) Gl([mode] { glFogi(GL_FOG_MODE, static_cast<GLint>(mode)); });
      break;
    }
    case QGL_FOG_DENSITY:
      Gl([param] { glFogf(GL_FOG_DENSITY, param); });
      break;
    case QGL_FOG_START:
      Gl([param] { glFogf(GL_FOG_START, param); });
      break;
    case QGL_FOG_END:
      Gl([param] { glFogf(GL_FOG_END, param); });
      break;
    default:
      break;
  }
}

QGL_EXPORT void QG_Fogv(int pname, const void* data) {
  if (!Started() || pname != QGL_FOG_COLOR || !data) return;
  FlushPrimitive();
  const auto* c = static_cast<const uint8_t*>(data);
  // Reads four bytes, alpha included, and scales each to 0..1. The array is copied into the
  // command, so the caller's data need not outlive this call.
  GLfloat color[4] = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
  Gl([color] { glFogfv(GL_FOG_COLOR, color); });
}

QGL_EXPORT void QG_MatrixMode(int mode) {
  if (!Started()) return;
  GLenum m = MatrixMode(mode);
  if (!m) return;
  FlushPrimitive();
  Gl([m] { glMatrixMode(m); });
  // Kept beside OpenGL's own mode so that the calls below know whether they touch the texture
  // matrix without asking OpenGL.
  S().matrixMode = m;
}

namespace {
// The current matrix changes: the texture matrix no longer leaves coordinates alone.
void Moved() {
  State& s = S();
  // The top entry of textureMatrixPlain speaks for the current texture matrix. The arguments are
  // not looked at: even a translation by zero clears the flag, and only QG_LoadIdentity sets it
  // again.
  if (s.matrixMode == GL_TEXTURE) s.textureMatrixPlain.back() = false;
}
}  // namespace

QGL_EXPORT void QG_PushMatrix() {
  if (!Started()) return;
  FlushPrimitive();
  Gl([] { glPushMatrix(); });
  State& s = S();
  // The pushed matrix is a copy, so it starts with the same flag; the pop then brings back the
  // answer for the matrix below.
  if (s.matrixMode == GL_TEXTURE) s.textureMatrixPlain.push_back(s.textureMatrixPlain.back());
}

QGL_EXPORT void QG_PopMatrix() {
  if (!Started()) return;
  FlushPrimitive();
  Gl([] { glPopMatrix(); });
  State& s = S();
  // The last entry is never removed, since the other matrix calls use back(), which needs a stack
  // that isn't empty.
  if (s.matrixMode == GL_TEXTURE && s.textureMatrixPlain.size() > 1) s.textureMatrixPlain.pop_back();
}

QGL_EXPORT void QG_LoadIdentity() {
  if (!Started()) return;
  FlushPrimitive();
  Gl([] { glLoadIdentity(); });
  if (S().matrixMode == GL_TEXTURE) S().textureMatrixPlain.back() = true;
}

QGL_EXPORT void QG_Translatef(float x, float y, float z) {
  if (!Started()) return;
  FlushPrimitive();
  Gl([=] { glTranslatef(x, y, z); });
  Moved();
}

QGL_EXPORT void QG_Rotatef(float angle, float x, float y, float z) {
  if (!Started()) return;
  FlushPrimitive();
  Gl([=] { glRotatef(angle, x, y, z); });
  Moved();
}

QGL_EXPORT void QG_Scalef(float x, float y, float z) {
  if (!Started()) return;
  FlushPrimitive();
  Gl([=] { glScalef(x, y, z); });
  Moved();
}

// (left, top) is the top left corner: with top < bottom, y grows downwards.
QGL_EXPORT void QG_Ortho(float left, float top, float right, float bottom, float znear, float zfar) {
  if (!Started()) return;
  FlushPrimitive();
  // Multiplies the current matrix instead of replacing it, so callers load the identity first for
  // a plain projection. With top 0 and bottom 480, y 0 lands on the upper edge of clip space (+1)
  // and 480 on the lower (-1).
  Gl([=] { glOrtho(left, right, bottom, top, znear, zfar); });
  Moved();
}

QGL_EXPORT void QG_Perspective(float fovy, float aspect, float znear, float zfar) {
  // Both refused cases would divide by zero below.
  if (!Started() || aspect == 0 || znear == zfar) return;
  FlushPrimitive();
  // fovy is the full vertical angle in degrees; dividing by 360 rather than 180 halves it on the
  // way to radians. For 90 degrees f is 1, and an aspect of 4/3 makes m[0] 0.75.
  double f = 1.0 / std::tan(fovy * M_PI / 360.0);
  GLdouble m[16] = {};
  m[0] = f / aspect;
  m[5] = f;
  m[10] = (zfar + znear) / (znear - zfar);
  // Elements are stored column by column, so this one makes w equal -z, the distance ahead of the
  // eye. With znear 1 and zfar 3, m[10] is -2 and m[14] is -3: z -1 gives depth -1 and z -3 gives
  // 3 / 3 = 1.
  m[11] = -1.0;
  m[14] = 2.0 * zfar * znear / (znear - zfar);
  Gl([m] { glMultMatrixd(m); });
  Moved();
}
