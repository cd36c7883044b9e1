// The one mapping of the interface's numeric codes to OpenGL.
#include <cstddef>

#include "platform/renderer/qgl_internal.h"

namespace qgl {

namespace {
// Translates numeric codes to OpenGL enums and back by linear search through constant tables of
// pairs. Each wrapper picks the table for its kind of state, since a code can appear in more than
// one: QGL_LINEAR is both a filter and a fog mode. Nothing here calls OpenGL or keeps state, so no
// context is needed.
struct CodePair {
  int code;
  GLenum gl;
};

constexpr CodePair kBlendFactors[] = {
    {QGL_ZERO, GL_ZERO},
    {QGL_ONE, GL_ONE},
    {QGL_DST_COLOR, GL_DST_COLOR},
    {QGL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_DST_COLOR},
    {QGL_DST_ALPHA, GL_DST_ALPHA},
    {QGL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA},
    {QGL_SRC_COLOR, GL_SRC_COLOR},
    {QGL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR},
    {QGL_SRC_ALPHA, GL_SRC_ALPHA},
    {QGL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
};

constexpr CodePair kAlphaFuncs[] = {
    {QGL_ALWAYS, GL_ALWAYS}, {QGL_LESS, GL_LESS},   {QGL_GREATER, GL_GREATER},   {QGL_LEQUAL, GL_LEQUAL},
    {QGL_GEQUAL, GL_GEQUAL}, {QGL_EQUAL, GL_EQUAL}, {QGL_NOTEQUAL, GL_NOTEQUAL}, {QGL_NEVER, GL_NEVER},
};

constexpr CodePair kFilters[] = {
    {QGL_NEAREST, GL_NEAREST},
    {QGL_LINEAR, GL_LINEAR},
    {QGL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
    {QGL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST},
    {QGL_NEAREST_MIPMAP_LINEAR, GL_NEAREST_MIPMAP_LINEAR},
    {QGL_LINEAR_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
};

// Clamping goes to the edge texel, so border colour never bleeds in; plain GL_CLAMP has no row and
// WrapCode gives 0 for it.
constexpr CodePair kWraps[] = {{QGL_CLAMP, GL_CLAMP_TO_EDGE}, {QGL_REPEAT, GL_REPEAT}};

constexpr CodePair kFogModes[] = {{QGL_LINEAR, GL_LINEAR}, {QGL_EXP, GL_EXP}, {QGL_EXP2, GL_EXP2}};

constexpr CodePair kMatrixModes[] = {
    {QGL_MODELVIEW, GL_MODELVIEW}, {QGL_PROJECTION, GL_PROJECTION}, {QGL_TEXTURE, GL_TEXTURE}};

// N is deduced from the array, so a new row needs no count changed.
template <size_t N>
GLenum ToGl(const CodePair (&table)[N], int code) {
  for (const CodePair& p : table)
    if (p.code == code) return p.gl;
  // Unknown codes give 0, which is also GL_ZERO: from BlendFactor the two look alike.
  return 0;
}

// The first match wins, so a table searched this way needs distinct OpenGL values.
template <size_t N>
int ToCode(const CodePair (&table)[N], GLenum gl) {
  for (const CodePair& p : table)
    if (p.gl == gl) return p.code;
  return 0;
}
}  // namespace

GLenum BlendFactor(int code) { return ToGl(kBlendFactors, code); }
GLenum AlphaFunc(int code) { return ToGl(kAlphaFuncs, code); }
GLenum Filter(int code) { return ToGl(kFilters, code); }
GLenum Wrap(int code) { return ToGl(kWraps, code); }
GLenum FogMode(int code) { return ToGl(kFogModes, code); }
GLenum MatrixMode(int code) { return ToGl(kMatrixModes, code); }
int FilterCode(GLenum filter) { return ToCode(kFilters, filter); }
int WrapCode(GLenum wrap) { return ToCode(kWraps, wrap); }

// A texture without mipmap levels would be incomplete with a mipmap filter;
// it samples its one level instead.
GLenum NonMipmapFilter(int code) {
  // Keeps the filtering within a level and drops the blending between levels:
  // QGL_NEAREST_MIPMAP_LINEAR becomes GL_NEAREST.
  switch (code) {
    case QGL_NEAREST:
    case QGL_NEAREST_MIPMAP_NEAREST:
    case QGL_NEAREST_MIPMAP_LINEAR:
      return GL_NEAREST;
    // Unknown codes land here too, whereas Filter returns 0 for them.
    default:
      return GL_LINEAR;
  }
}

}  // namespace qgl
