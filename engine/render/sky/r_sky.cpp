/*
 * Holds the settings of a two-layer sky, builds a dome of unit-length points from them and draws
 * it around the viewer. R_ConfigureSky changes either one layer or the sphere; the console
 * commands change the sphere's detail and rows. Rend_SkyDetail clamps those counts, rebuilds
 * skyVertices and remembers what it built, so Rend_RenderSky can notice settings that changed
 * elsewhere and rebuild first. One table serves both halves of the sphere, the lower one being
 * drawn with its heights negated. Each half gets a cap in the first active layer's fade colour,
 * then the active layers in index order.
 */
#include "engine/render/sky/r_sky.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/core/console/con_msg.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/modules/bw_values.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/textures/gl_texprep.h"
#include "engine/render/world/rend_view.h"
#include "kv/qgl.h"

int skyDetail = 6, skyRows = 3;
float skyDistance = 1600;
int skyFull = 0, skySimple = 0;
float skyHeightAngle = static_cast<float>(M_PI / 3), skyHorizonOffset = 0;

SkyLayer skyLayers[SKY_LAYERS] = {{0, -1, 0, {0, 0, 0}, 0, 0.3f}, {0, -1, 0, {0, 0, 0}, 0, 0.3f}};
int skyFirstLayer = 0;
int skyActiveLayers = 0;

std::vector<float> skyVertices;
namespace {
// The settings the vertex table was built with.
int builtDetail, builtRows;
}  // namespace
int skyColumns = 0;

namespace {

enum SkyParam {
  SP_OFF = 0,
  SP_ON = 1,
  SP_MASKING = 2,
  SP_TEXTURE = 5,
  SP_OFFSET = 6,
  SP_HEIGHT = 7,
  SP_DETAIL = 8,
  SP_ROWS = 9,
  SP_COLOR_LIMIT = 10,
  SP_HORIZON_OFFSET = 26,
};

// The value truncated toward zero, kept inside the int range.
int Truncate(float v) {
  // Written as a negation so that NaN lands here too and becomes 0. The bounds are checked before
  // the cast, because converting an out-of-range float to int is undefined.
  if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483648.0f) return INT32_MAX;
  return static_cast<int>(v);
}

void UpdateActiveLayers() {
  skyFirstLayer = -1;
  skyActiveLayers = 0;
  for (int i = 0; i < SKY_LAYERS; i++) {
    if (!(skyLayers[i].flags & SLF_ACTIVE)) continue;
    // The lowest active index wins; it supplies the fade colour for the whole sky when drawing.
    if (skyFirstLayer < 0) skyFirstLayer = i;
    skyActiveLayers++;
  }
}

// Must run again whenever the layer's texture or its colour limit changes, since the flag depends
// on both.
void UpdateFade(SkyLayer& layer) {
  uint8_t rgb[3] = {0, 0, 0};
  GL_GetSkyColor(layer.texture, rgb);
  layer.fadeFlag = 0;
  for (int i = 0; i < 3; i++) {
    layer.fadeColor[i] = rgb[i] / 255.0f;
    if (layer.fadeColor[i] > layer.colorLimit) layer.fadeFlag = 1;
  }
}

}  // namespace

// Out-of-range counts are clamped rather than refused, so the table has at least two rings of four
// points and a bounded size. With detail 6 there are 24 columns, 15 degrees apart; 3 rows then
// make 4 * 24 = 96 points.
void Rend_SkyDetail(int detail, int rows) {
  skyDetail = detail < 1 ? 1 : detail > SKY_DETAIL_MAX ? SKY_DETAIL_MAX : detail;
  skyRows = rows < 1 ? 1 : rows > SKY_ROWS_MAX ? SKY_ROWS_MAX : rows;
  skyColumns = 4 * skyDetail;
  bw_values.skyDetail = skyDetail;
  builtDetail = skyDetail;
  builtRows = skyRows;
  skyVertices.assign(static_cast<size_t>(skyRows + 1) * skyColumns * 3, 0.0f);
  for (int r = 0; r <= skyRows; r++) {
    for (int c = 0; c < skyColumns; c++) {
      double yaw = 2 * M_PI * c / skyColumns;
      // Ring 0 is the top edge of the dome and the last ring sits at the horizon offset; the
      // opening above ring 0 is closed by the cap when drawing.
      double pitch = static_cast<double>(skyRows - r) * skyHeightAngle / skyRows + skyHorizonOffset;
      float* p = &skyVertices[(static_cast<size_t>(r) * skyColumns + c) * 3];
      p[0] = static_cast<float>(std::cos(yaw) * std::cos(pitch));
      p[1] = static_cast<float>(std::sin(pitch));
      p[2] = static_cast<float>(std::cos(pitch) * std::sin(yaw));
    }
  }
}

void Rend_InitSky() {
  skyFirstLayer = 0;
  Rend_SkyDetail(skyDetail, skyRows);
  for (SkyLayer& layer : skyLayers) {
    layer.texture = -1;
    layer.colorLimit = 0.3f;
  }
}

void Rend_ShutdownSky() {
  skyVertices.clear();
  skyVertices.shrink_to_fit();
  // Zero columns make Rend_RenderSky rebuild the table before it is used again.
  skyColumns = 0;
}

void R_SkyParams(int layerIndex, int param, float value) {
  if (layerIndex < 0 || layerIndex >= SKY_LAYERS) return;
  SkyLayer& layer = skyLayers[layerIndex];
  switch (param) {
    case SP_OFF:
      layer.flags &= ~SLF_ACTIVE;
      UpdateActiveLayers();
      break;
    case SP_ON:
      layer.flags |= SLF_ACTIVE;
      UpdateActiveLayers();
      break;
    case SP_MASKING: {
      // Only the value 3 turns masking on; any other value turns it off.
      int masked = value == 3.0f ? SLF_MASKED : 0;
      if ((layer.flags & SLF_MASKED) != masked) {
        layer.flags = (layer.flags & ~SLF_MASKED) | masked;
        // The texture was prepared for the old masking; once it is gone, drawing prepares it again
        // with the new flag.
        if (layer.texture >= 0) GL_DeleteWallTexture(layer.texture);
      }
      break;
    }
    case SP_TEXTURE:
      layer.texture = Truncate(value);
      GL_PrepareSky(layer.texture, (layer.flags & SLF_MASKED) != 0);
      UpdateFade(layer);
      break;
    case SP_OFFSET:
      layer.offset = value;
      break;
    case SP_COLOR_LIMIT:
      layer.colorLimit = value;
      UpdateFade(layer);
      break;
    default:
      Con_FatalError("R_SkyParams: Bad parameter (%d).\n", param);
  }
}

void R_ConfigureSky(int layer, int param, float value) {
  if (bw_values.dedicated) return;
  if (layer == 0 || layer == 1) {
    R_SkyParams(layer, param, value);
    return;
  }
  if (layer != -1) return;
  switch (param) {
    case SP_HEIGHT:
      skyHeightAngle = static_cast<float>(value * M_PI / 2);
      Rend_SkyDetail(skyDetail, skyRows);
      break;
    case SP_DETAIL:
      Rend_SkyDetail(Truncate(value), skyRows);
      break;
    case SP_ROWS:
      Rend_SkyDetail(skyDetail, Truncate(value));
      break;
    case SP_HORIZON_OFFSET:
      skyHorizonOffset = static_cast<float>(value * M_PI / 2);
      Rend_SkyDetail(skyDetail, skyRows);
      break;
    // Layer parameters given for layer -1 go to both layers. An unknown number also ends up here
    // and stops in R_SkyParams with the fatal error.
    default:
      for (int i = 0; i < SKY_LAYERS; i++) R_SkyParams(i, param, value);
  }
}

namespace {

// The modulo closes the ring: column skyColumns is column 0 again. Without it that index would
// give the next row's first point or, in the last row, run past the table.
const float* SkyPoint(int row, int column) {
  return &skyVertices[(static_cast<size_t>(row) * skyColumns + column % skyColumns) * 3];
}

void SkyVertex(int row, int column, bool lower) {
  const float* p = SkyPoint(row, column);
  qgl.QG_Vertex3f(p[0], lower ? -p[1] : p[1], p[2]);
}

// Needs a current vertex table and a valid skyFirstLayer, both of which Rend_RenderSky checks
// before calling.
void Rend_RenderSkyHemisphere(bool lower) {
  const SkyLayer& first = skyLayers[skyFirstLayer];
  // The cap over the open pole, in the fade colour.
  qgl.QG_Disable(QGL_TEXTURING);
  if (first.fadeFlag)
    qgl.QG_Color3f(first.fadeColor[0], first.fadeColor[1], first.fadeColor[2]);
  else
    qgl.QG_Color3f(0, 0, 0);
  qgl.QG_Begin(QGL_TRIANGLE_FAN);
  // The fan uses the ring's first point as its hub, so it fills the polygon without a centre point
  // or a repeated last one.
  for (int c = 0; c < skyColumns; c++) SkyVertex(0, c, lower);
  qgl.QG_End();
  // With fading on, the layers' top ring gets alpha 0 below. This strip puts the fade colour
  // behind the first row, so the texture can blend into the cap.
  if (first.fadeFlag) {
    qgl.QG_Begin(QGL_TRIANGLE_STRIP);
    for (int c = 0; c <= skyColumns; c++) {
      SkyVertex(0, c, lower);
      SkyVertex(1, c, lower);
    }
    qgl.QG_End();
  }
  qgl.QG_Enable(QGL_TEXTURING);

  for (int i = skyFirstLayer; i < SKY_LAYERS; i++) {
    SkyLayer& layer = skyLayers[i];
    if (!(layer.flags & SLF_ACTIVE)) continue;
    if (layer.texture < 0) Con_FatalError("Rend_RenderSkyHemisphere: Sky layer without a texture!\n");
    // Asked before GL_PrepareSky, because afterwards the texture has a name and would no longer
    // look new.
    bool fresh = GL_GetSkyTextureName(layer.texture) == 0;
    GL_BindTexture(GL_PrepareSky(layer.texture, (layer.flags & SLF_MASKED) != 0));
    float width = glTex.width > 0 ? glTex.width : 1;
    // A newly prepared texture can bring a new fade colour. Since first is a reference, the points
    // below see the change when this layer is the first one.
    if (fresh) UpdateFade(layer);
    auto point = [&](int row, int column) {
      if (row > 0)
        qgl.QG_Color4f(1, 1, 1, 1);
      else if (first.fadeFlag)
        qgl.QG_Color4f(1, 1, 1, 0);
      else
        qgl.QG_Color4f(0, 0, 0, 1);
      // The full circle spans 1024 texels, so a texture 256 wide repeats four times and column 6
      // of 24 lies at s = 1. The layer's offset is in texels too, hence the division by the width.
      float s = (1024 / width) * column / skyColumns + layer.offset / width;
      // The upper half runs from 0 at the top ring to 1 at the horizon; the lower half runs the
      // other way. With 3 rows, row 1 gets 1/3 above and 2/3 below.
      float t = lower ? static_cast<float>(skyRows - row) / skyRows : static_cast<float>(row) / skyRows;
      qgl.QG_TexCoord2f(s, t);
      SkyVertex(row, column, lower);
    };
    for (int r = 0; r < skyRows; r++) {
      if (skySimple) {
        qgl.QG_Begin(QGL_QUADS);
        for (int c = 0; c < skyColumns; c++) {
          point(r, c);
          point(r, c + 1);
          point(r + 1, c + 1);
          point(r + 1, c);
        }
      } else {
        qgl.QG_Begin(QGL_QUAD_STRIP);
        // One column more than the ring has closes the strip. Its position wraps to column 0 while
        // s keeps growing, so the texture does not run backwards across the last segment.
        for (int c = 0; c <= skyColumns; c++) {
          point(r, c);
          point(r + 1, c);
        }
      }
      qgl.QG_End();
    }
  }
}

}  // namespace

// Bit 0x1 asks for the upper half and bit 0x2 for the lower. Nothing is drawn when no layer is
// active.
void Rend_RenderSky(int hemispheres) {
  if (!hemispheres || skyFirstLayer < 0 || !skyActiveLayers) return;
  if (skyDetail != builtDetail || skyRows != builtRows || skyColumns <= 0) Rend_SkyDetail(skyDetail, skyRows);
  // A sky ceiling also shows below the horizon, over the lower walls that
  // sky sectors leave out between them: the lower half goes with it.
  if (skyFull || (hemispheres & 0x1)) hemispheres = 0x3;
  // Without depth writes the sphere leaves no depth values, so its radius does not hide things
  // drawn later that lie farther away.
  qgl.QG_Disable(QGL_DEPTH_WRITE);
  qgl.QG_Disable(QGL_DEPTH_TEST);
  qgl.QG_MatrixMode(QGL_MODELVIEW);
  qgl.QG_PushMatrix();
  // Centred on the eye, the sky does not shift as the viewer moves. The map's height is the second
  // coordinate here, as it is in the vertex table.
  qgl.QG_Translatef(rendView.viewX, rendView.viewZ, rendView.viewY);
  // A radius below 1 is raised to 1, since zero would collapse the sphere and a negative one would
  // turn it inside out.
  float radius = skyDistance < 1 ? 1 : skyDistance;
  qgl.QG_Scalef(radius, radius, radius);
  if (hemispheres & 0x2) Rend_RenderSkyHemisphere(true);
  if (hemispheres & 0x1) Rend_RenderSkyHemisphere(false);
  qgl.QG_PopMatrix();
  qgl.QG_Enable(QGL_DEPTH_TEST);
  qgl.QG_Enable(QGL_DEPTH_WRITE);
}

namespace {
// The number a sky command was given, at least 1; a number above `most` is
// refused with a message (0).
int SkyNumber(const char* command, const char* word, int most) {
  // Base 0 also accepts hexadecimal and octal, so 0x10 is 16 and 010 is 8. A word that is no
  // number gives 0 and so ends as 1.
  long n = strtol(word, nullptr, 0);
  if (n > most) {
    Con_Print("%s: (num) is at most %i.\n", command, most);
    return 0;
  }
  // The range check above is made on the long, so a huge number is refused before the narrowing to
  // int could change it.
  return static_cast<int>(n < 1 ? 1 : n);
}
}  // namespace

int CCmdSkyDetail(int argc, char** argv) {
  if (argc != 2) {
    Con_Print("Usage: skydetail (num)\n");
    Con_Print("(num) is the number of sky sphere quadrant subdivisions.\n");
    return 1;
  }
  int detail = SkyNumber("skydetail", argv[1], SKY_DETAIL_MAX);
  // Zero can only mean a refusal, because accepted numbers are at least 1; the sphere then stays
  // as it was.
  if (!detail) return 0;
  Rend_SkyDetail(detail, skyRows);
  return 1;
}

int CCmdSkyRows(int argc, char** argv) {
  if (argc != 2) {
    Con_Print("Usage: skyrows (num)\n");
    Con_Print("(num) is the number of sky sphere rows.\n");
    return 1;
  }
  int rows = SkyNumber("skyrows", argv[1], SKY_ROWS_MAX);
  if (!rows) return 0;
  // The detail is passed on unchanged, as the table depends on both counts and is rebuilt whole.
  Rend_SkyDetail(skyDetail, rows);
  return 1;
}
