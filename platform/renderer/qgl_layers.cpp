// Layer stacks: repeating textures with the library's levels, drawn from
// the layers of array textures, one program of ours for all of them.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/renderer/qgl_internal.h"

namespace qgl {

namespace {
// The fixed pipeline's fragment stage for a textured draw (the texel
// modulated by the vertex colour, then the fog that is on). The vertex
// stage stays the fixed one: a surface drawn from a layer has the depths
// it has without, so passes over it still meet it.
#define KV_LAYER_HEAD                 \
  "#version 130\n"                    \
  "uniform sampler2DArray layers;\n"  \
  "void main() {\n"                   \
  "  vec4 c = texture(layers, gl_TexCoord[0].xyz) * gl_Color;\n"
// A factor of 1 keeps the surface's colour and 0 gives pure fog; alpha is left alone. With linear
// fog from 100 to 500, a fragment at 200 gets (500 - 200) / 400 = 0.75, so three quarters of its
// own colour remains.
#define KV_LAYER_FOG(factor)                                     \
  "  float f = clamp(" factor ", 0.0, 1.0);\n"                  \
  "  c.rgb = mix(gl_Fog.color.rgb, c.rgb, f);\n"
#define KV_LAYER_TAIL \
  "  gl_FragColor = c;\n" \
  "}\n"
// The order is fixed by FogProgram, which returns an index into this table: no fog, linear,
// exponential, exponential squared.
const char* const kLayerFragment[4] = {
    KV_LAYER_HEAD KV_LAYER_TAIL,
    KV_LAYER_HEAD KV_LAYER_FOG("(gl_Fog.end - gl_FogFragCoord) * gl_Fog.scale") KV_LAYER_TAIL,
    KV_LAYER_HEAD KV_LAYER_FOG("exp(-gl_Fog.density * gl_FogFragCoord)") KV_LAYER_TAIL,
    KV_LAYER_HEAD KV_LAYER_FOG("exp(-(gl_Fog.density * gl_FogFragCoord) * (gl_Fog.density * gl_FogFragCoord))")
        KV_LAYER_TAIL,
};
#undef KV_LAYER_HEAD
#undef KV_LAYER_FOG
#undef KV_LAYER_TAIL

constexpr int kLayerLevels = 9;  // 256 down to 1
constexpr size_t kLayersGivenAFrame = 16;

// Index of the fragment program that matches the fog now set. An unlisted mode counts as linear.
int FogProgram(const State& s) {
  if (!s.fogOn) return 0;
  switch (s.fogMode) {
    case GL_EXP:
      return 2;
    case GL_EXP2:
      return 3;
    default:
      return 1;
  }
}

// Compiles the four programs on first need. They are kept all or none, so testing the first one
// answers for the whole set.
bool MakePrograms(State& s) {
  if (s.layerPrograms[0]) return true;
  if (s.layersBroken) return false;
  if (!s.ext.TexImage3D || !s.ext.TexSubImage3D) {
    s.layersBroken = true;
    return false;
  }
  bool ok = true;
  // Run at once rather than recorded, because ok and the program names are read right after.
  GlNow([&] {
    for (int i = 0; i < 4; i++) {
      s.layerPrograms[i] = CompileProgram(s.ext, nullptr, kLayerFragment[i]);
      ok = ok && s.layerPrograms[i] != 0;
    }
  });
  if (!ok) {
    // Drawn the usual way from here on.
    const GlExt e = s.ext;
    GLuint programs[4];
    memcpy(programs, s.layerPrograms, sizeof(programs));
    GlNow([&] {
      for (GLuint p : programs)
        if (p) e.DeleteProgram(p);
    });
    // Zeroed so that the test of the first program cannot take a deleted name for a usable one;
    // the flag below keeps later calls from compiling again.
    memset(s.layerPrograms, 0, sizeof(s.layerPrograms));
    s.layersBroken = true;
  }
  return ok;
}

// A free layer of a stack with these filters, a new stack if none has one;
// false when all the stacks are taken.
bool FreeLayer(State& s, GLenum minFilter, GLenum magFilter, int* stack, int* layer) {
  for (size_t i = 0; i < s.stacks.size(); i++) {
    LayerStack& st = s.stacks[i];
    if (st.minFilter != minFilter || st.magFilter != magFilter) continue;
    for (int l = 0; l < kLayersPerStack; l++)
      if (!st.used[l]) {  // the white layer is always used
        *stack = static_cast<int>(i);
        *layer = l;
        return true;
      }
  }
  if (static_cast<int>(s.stacks.size()) >= kMaxStacks) return false;
  LayerStack st;
  st.minFilter = minFilter;
  st.magFilter = magFilter;
  st.used.assign(kLayersPerStack, false);
  // Reserved from the start, so the search above cannot hand it to a texture.
  st.used[kWhiteLayer] = true;
  // The name has to exist before the next command is built, since that command captures it by
  // value.
  GlNow([&st] { glGenTextures(1, &st.name); });
  Gl([e = s.ext, name = st.name, minFilter, magFilter, back = s.glStack] {
    glBindTexture(GL_TEXTURE_2D_ARRAY, name);
    for (int level = 0, side = kLayerSide; level < kLayerLevels; level++, side /= 2)
      e.TexImage3D(GL_TEXTURE_2D_ARRAY, level, GL_RGBA8, side, side, kLayersPerStack, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   nullptr);
    // Limits sampling to the levels allocated above, the last of which is one texel wide.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, kLayerLevels - 1);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // One buffer of the largest level's size serves every level: the smaller ones read only its
    // beginning.
    const std::vector<uint8_t> white(static_cast<size_t>(kLayerSide) * kLayerSide * 4, 255);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int level = 0, side = kLayerSide; level < kLayerLevels; level++, side /= 2)
      e.TexSubImage3D(GL_TEXTURE_2D_ARRAY, level, 0, 0, kWhiteLayer, side, side, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                      white.data());
    // Puts back the stack that glStack records, so that LayerBind's comparison with it still holds
    // after this command.
    glBindTexture(GL_TEXTURE_2D_ARRAY, back);
  });
  s.stacks.push_back(std::move(st));
  *stack = static_cast<int>(s.stacks.size()) - 1;
  *layer = kWhiteLayer + 1;
  return true;
}

// Level k of the layer: level k of the texture (its last one past its end)
// repeated over the layer's side.
std::vector<uint8_t> TiledLevel(const TextureInfo& info, int k) {
  const int side = kLayerSide >> k;
  const int last = static_cast<int>(info.levels.size()) - 1;
  const int from = k < last ? k : last;
  // The shorter side runs out first: at level 6 a 64 x 32 texture has 32 >> 6 = 0 rows, which
  // counts as 1.
  const int w = info.width >> from > 0 ? info.width >> from : 1;
  const int h = info.height >> from > 0 ? info.height >> from : 1;
  const uint8_t* image = info.levels[from].data();
  std::vector<uint8_t> tiled(static_cast<size_t>(side) * side * 4);
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  for (int y = 0; y < side; y++) {
    uint8_t* row = &tiled[static_cast<size_t>(y) * side * 4];
    const uint8_t* src = image + static_cast<size_t>(y % h) * rowBytes;
    for (int x = 0; x < side; x += w) memcpy(row + static_cast<size_t>(x) * 4, src, rowBytes);
  }
  return tiled;
}

// Both directions must repeat, since the layer holds the image tiled over its whole side. A filter
// code without meaning gives 0 and rules the texture out.
bool MayHaveLayer(const TextureInfo& info) {
  return !PlainPath() && !info.levels.empty() && info.hasMipmaps && info.wrapS == QGL_REPEAT &&
         info.wrapT == QGL_REPEAT && info.width <= kLayerSide && info.height <= kLayerSide && Filter(info.minFilter) &&
         Filter(info.magFilter);
}

// With every stack taken the texture simply stays without a layer, and a later LayerPlace can
// queue it again.
void GiveLayer(State& s, TextureInfo& info) {
  int stack = 0, layer = 0;
  if (!FreeLayer(s, Filter(info.minFilter), Filter(info.magFilter), &stack, &layer)) return;
  std::vector<std::vector<uint8_t>> tiled;
  tiled.reserve(kLayerLevels);
  for (int k = 0; k < kLayerLevels; k++) tiled.push_back(TiledLevel(info, k));
  // The tiled images move into the command, so it does not depend on the texture's own levels when
  // it runs.
  Gl([e = s.ext, name = s.stacks[stack].name, layer, tiled = std::move(tiled), back = s.glStack] {
    glBindTexture(GL_TEXTURE_2D_ARRAY, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int k = 0, side = kLayerSide; k < kLayerLevels; k++, side /= 2)
      e.TexSubImage3D(GL_TEXTURE_2D_ARRAY, k, 0, 0, layer, side, side, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                      tiled[k].data());
    glBindTexture(GL_TEXTURE_2D_ARRAY, back);
  });
  s.stacks[stack].used[layer] = true;
  info.stack = stack;
  info.layer = layer;
}
}  // namespace

// The old layer shows the old image, so it is given up before the new levels are taken over.
void LayerKeep(TextureInfo& info, std::vector<std::vector<uint8_t>> levels) {
  LayerForget(info);
  info.levels = std::move(levels);
}

// True only when the texture already has a layer. Otherwise an eligible one is queued, once thanks
// to layerWanted, and this draw has to do without.
bool LayerPlace(unsigned name, TextureInfo& info) {
  if (info.stack >= 0) return true;
  if (info.layerWanted || !MayHaveLayer(info)) return false;
  State& s = S();
  if (!MakePrograms(s)) return false;
  info.layerWanted = true;
  s.layerWaiting.push_back(name);
  return false;
}

// With 40 textures waiting, three calls serve 16, 16 and 8, oldest first.
void LayersGiveWaiting() {
  State& s = S();
  // A few a frame: a level's first frame sees most of its textures.
  const size_t given = std::min(s.layerWaiting.size(), kLayersGivenAFrame);
  for (size_t i = 0; i < given; i++) {
    const unsigned name = s.layerWaiting[i];
    auto it = s.textures.find(name);
    if (it == s.textures.end()) continue;  // deleted since
    TextureInfo& info = it->second;
    info.layerWanted = false;
    // Checked again because the image, filters or wrapping may have changed while the name waited.
    if (info.stack < 0 && MayHaveLayer(info)) GiveLayer(s, info);
  }
  s.layerWaiting.erase(s.layerWaiting.begin(), s.layerWaiting.begin() + static_cast<std::ptrdiff_t>(given));
}

// Frees the slot without touching its texels; GiveLayer overwrites all levels when it hands the
// slot out again.
void LayerForget(TextureInfo& info) {
  State& s = S();
  if (info.stack >= 0 && info.stack < static_cast<int>(s.stacks.size()) && info.layer >= 0 &&
      info.layer < kLayersPerStack)
    s.stacks[info.stack].used[info.layer] = false;
  info.stack = info.layer = -1;
}

// The texture must have a layer, as its stack number is used as an index unchecked.
void LayerBind(const TextureInfo& info) {
  State& s = S();
  const GLuint program = s.layerPrograms[FogProgram(s)];
  const GLuint name = s.stacks[info.stack].name;
  // Vertices already collected belong to the old program and stack, so they are drawn before
  // either changes.
  if (s.glProgram != program || s.glStack != name) FlushPrimitive();
  if (s.glProgram != program) {
    Gl([use = s.ext.UseProgram, program] { use(program); });
    s.glProgram = program;
  }
  if (s.glStack != name) {
    Gl([name] {
      glBindTexture(GL_TEXTURE_2D_ARRAY, name);
      if (StatsOn()) StatsBind();
    });
    s.glStack = name;
  }
}

// Lets an untextured draw stay in the layer program: a white texel leaves the vertex colour as it
// is. Each stack has a white layer, so whichever one is bound will do. False when no layer program
// or stack is in use.
bool LayerWhite() {
  State& s = S();
  if (!s.glProgram || !s.glStack) return false;
  const GLuint program = s.layerPrograms[FogProgram(s)];
  if (s.glProgram != program) {
    FlushPrimitive();
    Gl([use = s.ext.UseProgram, program] { use(program); });
    s.glProgram = program;
  }
  return true;
}

// The stack stays bound and recorded, so going back to a layer of it costs only the program
// switch.
void FixedPipeline() {
  State& s = S();
  if (!s.glProgram) return;
  FlushPrimitive();
  Gl([use = s.ext.UseProgram] { use(0); });
  s.glProgram = 0;
}

void LayersDrop() {
  State& s = S();
  s.stacks.clear();
  s.layerWaiting.clear();
  memset(s.layerPrograms, 0, sizeof(s.layerPrograms));
  // Allows MakePrograms another attempt after a failure.
  s.layersBroken = false;
  s.glProgram = 0;
  s.glStack = 0;
}

}  // namespace qgl
