/*
 * Computes the engine's and the game's pictures from formulas and rendered text. Light, flare and
 * fog textures are one luminance byte per texel; radial draws the round ones from a profile
 * function. Text is drawn with Face into a Canvas of coverage, which the logo returns as it is,
 * while the menu title and fonts turn it into palette indices and pack it with wad::patch. The
 * cursor has four bytes per texel. The noise is a fixed hash with fixed seeds, so the fog is the
 * same on each run.
 */
#include "tools/datagen/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/datagen/glyphs.h"

namespace datagen {

namespace pal {

namespace {
// Index 4 is white; 80..111 run from light to dark grey; 0 is black.
const int kRamp[32] = {239, 231, 223, 219, 211, 203, 199, 191, 183, 179, 171,
                       167, 159, 151, 147, 139, 131, 127, 119, 111, 107, 99,
                       91,  87,  79,  71,  67,  59,  55,  47,  39,  35};
}  // namespace

// Finds the palette index with the nearest grey. Only a strictly smaller difference replaces the
// best so far, so ties go to the earlier candidate: 247 is 8 away from both 255 and 239 and gives
// white, index 4.
int grey(int level) {
  int best = 4, bestDiff = std::abs(255 - level);
  if (level < bestDiff) best = 0, bestDiff = level;
  for (int i = 0; i < 32; ++i) {
    const int diff = std::abs(kRamp[i] - level);
    if (diff < bestDiff) best = 80 + i, bestDiff = diff;
  }
  return best;
}

// The reverse of grey for the indices it can return; -1 marks an index that is not one of these
// greys.
int greyLevel(int index) {
  if (index == 4) return 255;
  if (index == 0) return 0;
  if (index >= 80 && index < 112) return kRamp[index - 80];
  return -1;
}

}  // namespace pal

namespace {

// Clamping lets profiles overshoot: the centre of flare adds up to more than 1 and simply becomes
// 255.
std::uint8_t toByte(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// A square luminance texture from a profile over the distance from the
// centre (1 at the rim) and the angle.
wad::Bytes radial(int side, double (*profile)(double d, double angle)) {
  wad::Bytes out(static_cast<std::size_t>(side) * side);
  // The radius stops short of the outermost texels, which stay black.
  const double c = (side - 1) / 2.0, r = side / 2.0 - 1.0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double dx = (x - c) / r, dy = (y - c) / r;
      const double d = std::sqrt(dx * dx + dy * dy);
      // The profile is called only for d below 1, so 1 - d stays positive and pow with a
      // fractional exponent is defined.
      out[static_cast<std::size_t>(y) * side + x] = d >= 1.0 ? 0 : toByte(profile(d, std::atan2(dy, dx)));
    }
  return out;
}

// A picture of text: coverage of the rendered characters placed on a
// canvas, with the pen starting at the given point of the baseline.
struct Canvas {
  int width, height;
  std::vector<std::uint8_t> v;
  Canvas(int w, int h) : width(w), height(h), v(static_cast<std::size_t>(w) * h, 0) {}
  // Reads outside the canvas give 0, so the outline and shadow tests can look past the edges.
  std::uint8_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return v[static_cast<std::size_t>(y) * width + x];
  }
  void plot(int x, int y, std::uint8_t c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    std::uint8_t& p = v[static_cast<std::size_t>(y) * width + x];
    // Keeping the larger value stops the empty part of one glyph's box from erasing the ink of its
    // neighbour.
    p = std::max(p, c);
  }
};

// Width in pixels of a text at a face (advances, with extra spacing).
int textWidth(const Face& face, const char* text, int spacing) {
  int w = 0;
  // Bytes are used directly as Unicode characters, which suits ASCII text.
  for (const char* p = text; *p; ++p) w += face.render(static_cast<unsigned char>(*p), false).advance + spacing;
  // There is no gap after the last character: advances 10 and 12 with spacing 2 give 24.
  return w - spacing;
}

void drawText(Canvas& canvas, const Face& face, const char* text, int penX, int baseline, int spacing) {
  for (const char* p = text; *p; ++p) {
    const Glyph g = face.render(static_cast<unsigned char>(*p), false);
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) canvas.plot(penX + g.left + x, baseline - g.top + y, g.at(x, y));
    penX += g.advance + spacing;
  }
}

// Largest face size whose capitals fit the height and whose text fits the width.
int fitSize(const std::string& path, const char* text, int maxWidth, int capHeight, int spacing) {
  // The cap height sets the upper limit; the loop then shrinks the text until it fits the width,
  // stopping at size 4 even if it is still too wide.
  int size = pixelSizeForCapHeight(path, capHeight);
  while (size > 4) {
    Face face(path, size);
    if (textWidth(face, text, spacing) <= maxWidth) break;
    --size;
  }
  return size;
}

// Periodic value noise on a grid of the given period.
double latticeValue(int x, int y, int period, int seed) {
  // The second modulo brings negative coordinates into range: -1 with period 4 gives -1, then 3.
  x = ((x % period) + period) % period;
  y = ((y % period) + period) % period;
  // Unsigned arithmetic is required here, as the products are meant to wrap around. The low 16
  // bits of the mixed value become a number from 0 to 1.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                    static_cast<std::uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFF) / 65535.0;
}

double smoothNoise(double x, double y, int period, int seed) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  double fx = x - x0, fy = y - y0;
  // This curve is flat at 0 and 1, so neighbouring cells join without a visible crease; 0.25
  // becomes 0.15625.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  const double a = latticeValue(x0, y0, period, seed), b = latticeValue(x0 + 1, y0, period, seed);
  const double c = latticeValue(x0, y0 + 1, period, seed), d = latticeValue(x0 + 1, y0 + 1, period, seed);
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

}  // namespace

wad::Bytes dynamicLight() {
  return radial(64, [](double d, double) { return std::pow(1.0 - d, 1.6); });
}

wad::Bytes wallGlow() {
  wad::Bytes out(4 * 32);
  for (int y = 0; y < 32; ++y) {
    // 1 in the top row and 0 in the bottom one; the square makes the glow drop quickly, to a
    // quarter at half height.
    const double t = 1.0 - y / 31.0;
    for (int x = 0; x < 4; ++x) out[static_cast<std::size_t>(y) * 4 + x] = toByte(t * t);
  }
  return out;
}

wad::Bytes flare() {
  return radial(64, [](double d, double) {
    return std::exp(-(d / 0.14) * (d / 0.14)) + 0.45 * std::pow(1.0 - d, 3.0);
  });
}

wad::Bytes ringFlare() {
  return radial(64, [](double d, double) {
    // The ring is brightest at 0.72 of the radius and falls to 1/e at 0.09 to either side; the
    // weak second term lights the disc inside.
    const double ring = (d - 0.72) / 0.09;
    return 0.85 * std::exp(-ring * ring) + 0.12 * (1.0 - d);
  });
}

wad::Bytes bigFlare() {
  return radial(128, [](double d, double a) {
    // The first term makes six rays and the second ten fainter ones, turned by the 0.4. The high
    // powers keep them narrow.
    const double rays = std::pow(std::fabs(std::cos(3.0 * a)), 24.0) + 0.5 * std::pow(std::fabs(std::cos(5.0 * a + 0.4)), 40.0);
    const double fade = 1.0 - d;
    return 0.75 * fade * fade * fade + 0.35 * rays * fade * fade + std::exp(-(d / 0.08) * (d / 0.08));
  });
}

wad::Bytes menuFog() {
  wad::Bytes out(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      double v = 0, amp = 0.5, total = 0;
      for (int octave = 0; octave < 4; ++octave) {
        // Periods are 4, 8, 16 and 32 cells. In the first octave a cell is 16 texels, so x = 64
        // would be cell 4, which wraps to 0: the tile repeats without a seam.
        const int period = 4 << octave;  // cells across the 64-texel tile
        const double scale = period / 64.0;
        v += amp * smoothNoise(x * scale, y * scale, period, octave + 1);
        total += amp;
        amp *= 0.5;
      }
      // The weights add up to 0.9375; dividing by them brings the sum back to 0..1. After the
      // stretch below, 0.3 and less is black and 0.85 and more is full white.
      v /= total;
      // Stretch the middle of the range into wisps.
      out[static_cast<std::size_t>(y) * 64 + x] = toByte((v - 0.3) / 0.55);
    }
  return out;
}

wad::Bytes startupLogo(const std::string& boldFace) {
  const char* text = "Brimwold";
  const int size = fitSize(boldFace, text, 240, 40, 1);
  Face face(boldFace, size);
  Canvas canvas(256, 64);
  const Glyph h = face.render(U'H', false);
  const int width = textWidth(face, text, 1);
  // Centres the capitals, moved up a little for the rule: with a capital 30 tall the baseline is
  // 45, the letters fill rows 15 to 44 and the rule is on row 53.
  const int baseline = (64 + h.top) / 2 - 2;
  drawText(canvas, face, text, (256 - width) / 2, baseline, 1);
  // A thin rule under the name.
  for (int x = 24; x < 232; ++x) {
    // Fades the rule in and out over 24 texels at its ends; between them it has a level of 204.
    const double edge = std::min(x - 24, 231 - x) / 24.0;
    canvas.plot(x, baseline + 8, toByte(std::min(1.0, edge) * 0.8));
  }
  return wad::Bytes(canvas.v.begin(), canvas.v.end());
}

wad::Bytes mouseCursor() {
  // The arrow's outline, in texels, tip at the top left.
  static const double shape[][2] = {{0, 0}, {0, 17}, {4, 13}, {7, 20}, {9, 19}, {6, 12}, {12, 12}};
  const int n = sizeof(shape) / sizeof(shape[0]);
  auto inside = [&](double px, double py) {
    bool in = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
      const double xi = shape[i][0], yi = shape[i][1], xj = shape[j][0], yj = shape[j][1];
      // Even-odd test: each crossing to the right of the point flips the state. The first
      // condition also rules out horizontal edges, so the division is never by zero.
      if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
  // The fill is finished before any output, because the outline of a texel depends on neighbours
  // in all directions.
  std::vector<int> fill(16 * 32, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 16; ++x) fill[y * 16 + x] = inside(x + 0.5, y + 0.5) ? 1 : 0;
  wad::Bytes out(16 * 32 * 4, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 16; ++x) {
      std::uint8_t* p = &out[(static_cast<std::size_t>(y) * 16 + x) * 4];
      if (fill[y * 16 + x]) {
        p[0] = p[1] = p[2] = 255;
        p[3] = 255;
        continue;
      }
      bool edge = false;
      // An empty texel touching the arrow, diagonals included, becomes opaque black; the rest keep
      // alpha 0.
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < 16 && ny < 32 && fill[ny * 16 + nx]) edge = true;
        }
      if (edge) p[3] = 255;  // black outline
    }
  return out;
}

wad::Bytes menuTitle(const std::string& boldFace) {
  const char* text = "VORN";
  const int pad = 2;  // room for the outline
  const int size = fitSize(boldFace, text, 140 - 2 * pad, 38, 2);
  Face face(boldFace, size);
  const Glyph h = face.render(U'H', false);
  // Measured from the face, because fitting the width may have made the letters smaller than the
  // 38 asked for.
  const int capHeight = h.top;
  // The last 2 columns, like the last 2 rows below, leave space for the shadow.
  const int width = textWidth(face, text, 2) + 2 * pad + 2;
  const int height = capHeight + 2 * pad + 2;
  Canvas ink(width, height);
  drawText(ink, face, text, pad, pad + capHeight, 2);

  // Light orange at the top to dark red at the bottom, outlined in black,
  // with a dark shadow below and to the right.
  static const int ramp[] = {209, 210, 211, 212, 213, 214, 215, 216, 218, 220, 222, 223, 177, 179, 181, 183, 185, 187};
  const int rampSize = sizeof(ramp) / sizeof(ramp[0]);
  wad::Picture pic;
  pic.width = width;
  pic.height = height;
  pic.transparent = pal::kTransparent;
  pic.pixels.assign(static_cast<std::size_t>(width) * height, static_cast<std::uint8_t>(pal::kTransparent));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t& px = pic.pixels[static_cast<std::size_t>(y) * width + x];
      if (ink.at(x, y) >= 110) {
        // Maps the row within the capitals to the ramp: at a cap height of 38, row 2 gives entry
        // 0, row 21 entry 9 and row 39 entry 17. The clamp covers ink just above or below the
        // capitals.
        const int k = std::clamp((y - pad) * rampSize / std::max(1, capHeight), 0, rampSize - 1);
        px = static_cast<std::uint8_t>(ramp[k]);
        continue;
      }
      int around = 0;
      // The distance limit of 5 takes the 5 by 5 block without its corners, which rounds the
      // outline.
      for (int dy = -pad; dy <= pad; ++dy)
        for (int dx = -pad; dx <= pad; ++dx)
          if (dx * dx + dy * dy <= pad * pad + 1) around = std::max<int>(around, ink.at(x + dx, y + dy));
      if (around >= 110 || ink.at(x - 2, y - 2) >= 110) px = 0;
    }
  pic.leftOffset = 0;
  pic.topOffset = 0;
  return wad::patch(pic);
}

// Makes one patch for each of the characters 33 to 95, all of the same height. The caller numbers
// its lumps over the same range, so the two loops must change together.
PatchFont menuFont(const std::string& boldFace, int capHeight, int descent, bool shadow) {
  const int size = pixelSizeForCapHeight(boldFace, capHeight);
  Face face(boldFace, size);
  const int height = capHeight + descent;
  PatchFont font;
  for (int c = 33; c <= 95; ++c) {
    const Glyph g = face.render(static_cast<char32_t>(c), false);
    const int extra = shadow ? 1 : 0;
    // Some glyphs have ink beyond their advance; the wider of the two keeps it. The extra column
    // holds the shadow.
    const int width = std::max(g.advance, g.left + g.width) + extra;
    // Ink below the font's last row (tails, the underscore) is lifted into it.
    const int lift = std::max(0, capHeight - g.top + g.height - height);
    // At cap height 7 and descent 0, a comma with top 1 and height 3 would end 2 rows too low;
    // lifted by 2 it fills rows 4 to 6. A glyph taller than the font gets a negative top, and plot
    // drops those rows.
    const int top = capHeight - g.top - lift;
    Canvas ink(width, height);
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) ink.plot(g.left + x, top + y, g.at(x, y));

    wad::Picture pic;
    pic.width = width;
    pic.height = height;
    pic.transparent = pal::kTransparent;
    pic.pixels.assign(static_cast<std::size_t>(width) * height, static_cast<std::uint8_t>(pal::kTransparent));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        std::uint8_t& px = pic.pixels[static_cast<std::size_t>(y) * width + x];
        const int cov = ink.at(x, y);
        if (cov >= 100) {
          // White at the top shading to light grey at the bottom; edges a
          // little darker.
          const double fall = static_cast<double>(y) / std::max(1, height - 1);
          // Coverage here is 100..255, so the edge term takes off 0 to 30 and the level stays
          // within 165..255.
          const double level = 255.0 - 60.0 * fall - 30.0 * (255 - cov) / 155.0;
          px = static_cast<std::uint8_t>(pal::grey(static_cast<int>(level)));
        } else if (shadow && ink.at(x - 1, y - 1) >= 100) {
          // Reached only for texels without ink, so the shadow stays behind the letter, one texel
          // right and down. Level 47 is in the ramp, at index 109.
          px = static_cast<std::uint8_t>(pal::grey(47));
        }
      }
    font.glyphs[c - 33] = wad::patch(pic);
  }
  return font;
}

}  // namespace datagen
