// Pictures, flats, palettes and colour maps.
#include <cstdlib>
#include <stdexcept>

#include "tools/wadwriter/wad_bytes.h"
#include "tools/wadwriter/wad_writer.h"

namespace wad {

using detail::put16;
using detail::put32;
using detail::put8;

// A zero or negative size leaves pixels empty, so a negative width or height is still there for
// patch() to reject.
Picture Picture::solid(int width, int height, std::uint8_t index) {
  Picture p;
  p.width = width;
  p.height = height;
  if (width > 0 && height > 0) p.pixels.assign(static_cast<std::size_t>(width) * height, index);
  return p;
}

// Writes four 16-bit header fields, one 32-bit offset per column, then the columns as runs of
// opaque pixels. With a width of 64 the table starts at byte 8 and the first column at 8 + 256 =
// 264.
Bytes patch(const Picture& pic) {
  // This has to come before the pixel count, where a negative size cast to size_t would wrap to a
  // huge number.
  if (pic.width < 0 || pic.width > 0x7FFF || pic.height < 0 || pic.height > 255)
    throw std::invalid_argument("picture size out of range (width 0..32767, height 0..255)");
  if (pic.pixels.size() != static_cast<std::size_t>(pic.width) * pic.height)
    throw std::invalid_argument("picture pixels do not match its width and height");

  Bytes out;
  put16(out, pic.width);
  put16(out, pic.height);
  put16(out, pic.leftOffset);
  put16(out, pic.topOffset);
  const std::size_t table = out.size();
  // A column's offset is known only once the columns before it are written, so the table is
  // reserved here and filled in place.
  out.resize(table + 4 * static_cast<std::size_t>(pic.width));

  auto opaque = [&](int x, int y) {
    return static_cast<int>(pic.pixels[static_cast<std::size_t>(y) * pic.width + x]) != pic.transparent;
  };
  for (int x = 0; x < pic.width; ++x) {
    Bytes offset;
    put32(offset, static_cast<std::int64_t>(out.size()));
    std::copy(offset.begin(), offset.end(), out.begin() + static_cast<std::ptrdiff_t>(table + 4 * x));
    int y = 0;
    while (y < pic.height) {
      if (!opaque(x, y)) {
        ++y;
        continue;
      }
      int end = y;
      while (end < pic.height && opaque(x, end)) ++end;
      // With a height of at most 255 a post starts at 254 at the latest and
      // is at most 255 long.
      put8(out, static_cast<unsigned>(y));
      put8(out, static_cast<unsigned>(end - y));
      // One filler byte stands on each side of the pixels, so a post takes its length plus 4
      // bytes. Opaque rows 2 to 4 give 2, 3, 0, three pixels, 0.
      put8(out, 0);
      for (int k = y; k < end; ++k) put8(out, pic.pixels[static_cast<std::size_t>(k) * pic.width + x]);
      put8(out, 0);
      y = end;
    }
    // 255 ends the column and cannot be mistaken for a post's start row. A fully transparent
    // column is this byte alone.
    put8(out, 255);
  }
  return out;
}

Bytes flat(std::uint8_t index) { return Bytes(64 * 64, index); }

Bytes flat(const std::function<std::uint8_t(int x, int y)>& index) {
  Bytes out;
  out.reserve(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) out.push_back(index(x, y));
  return out;
}

Palette greyPalette() {
  Palette p;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    p[i] = {v, v, v};
  }
  return p;
}

// Every copy is the same, so count changes the length of the result and not its colours.
Bytes playpal(const Palette& palette, int count) {
  if (count < 1) throw std::invalid_argument("a PLAYPAL needs at least one palette");
  Bytes out;
  for (int n = 0; n < count; ++n)
    for (const Rgb& c : palette) out.insert(out.end(), c.begin(), c.end());
  return out;
}

// Compares squared distances in RGB. The strict comparison keeps the lowest index when several
// entries are equally near.
static std::uint8_t nearest(const Palette& palette, int r, int g, int b) {
  int best = 0;
  long bestDist = -1;
  for (int i = 0; i < 256; ++i) {
    const long dr = palette[i][0] - r, dg = palette[i][1] - g, db = palette[i][2] - b;
    const long d = dr * dr + dg * dg + db * db;
    if (bestDist < 0 || d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

// Builds 34 tables of 256 indexes: unchanged, 31 darkening steps, inverted grey, and black.
Bytes colormap(const Palette& palette) {
  Bytes out;
  out.reserve(34 * 256);
  // Written directly and not through nearest(), which would fold duplicate colours onto the first
  // of them.
  for (int i = 0; i < 256; ++i) out.push_back(static_cast<std::uint8_t>(i));
  for (int level = 1; level < 32; ++level)
    for (const Rgb& c : palette)
      out.push_back(nearest(palette, c[0] * (32 - level) / 32, c[1] * (32 - level) / 32,
                            c[2] * (32 - level) / 32));
  for (const Rgb& c : palette) {
    // The weights add up to 1000, so grey stays in 0..255. Pure red gives 255 - 76 = 179.
    const int grey = 255 - (c[0] * 299 + c[1] * 587 + c[2] * 114) / 1000;
    out.push_back(nearest(palette, grey, grey, grey));
  }
  out.insert(out.end(), 256, nearest(palette, 0, 0, 0));
  return out;
}

}  // namespace wad
