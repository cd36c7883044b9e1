// PNG reading through libpng: 8-bit samples, 1 to 4 channels, widened to
// RGB or RGBA.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/render/images/img_files.h"
#include "engine/core/files/f_stream.h"

namespace {

// Either file is set, or data and length are. pos counts the bytes already taken from data and
// never passes length; a file keeps its own position.
struct PngSource {
  FileStream* file;
  const uint8_t* data;
  size_t length, pos;
};

// libpng requires that an error handler does not return. The jump lands at the setjmp in Decode
// and skips destructors, so the functions in between must hold only plain types.
void ErrorFn(png_structp png, png_const_charp message) {
  Con_Log("PNG-Error: %s\n", message);
  png_longjmp(png, 1);
}

void WarningFn(png_structp, png_const_charp message) { Con_Log("PNG-Warning: %s\n", message); }

void ReadFn(png_structp png, png_bytep dest, png_size_t count) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (src->file) {
    if (F_ReadStream(dest, static_cast<int>(count), src->file) != static_cast<int>(count)) png_error(png, "Read error");
    return;
  }
  // Comparing with what is left, rather than adding count to pos, cannot overflow. png_error does
  // not return, so the copy below runs only when enough bytes remain.
  if (count > src->length - src->pos) png_error(png, "Read error");
  memcpy(dest, src->data + src->pos, count);
  src->pos += count;
}

// The decoded picture as RGB or RGBA; NULL when refused.
uint8_t* Decode(PngSource* src, int* outWidth, int* outHeight, int* outComps) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn);
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  png_infop endInfo = png_create_info_struct(png);
  // Volatile because it changes after setjmp: without it, its value would be indeterminate when
  // the error branch frees it.
  uint8_t* volatile result = nullptr;
  if (!info || !endInfo) {
    png_destroy_read_struct(&png, info ? &info : nullptr, endInfo ? &endInfo : nullptr);
    return nullptr;
  }
  // Reached a second time through ErrorFn, for any libpng error below. It frees a half-filled
  // picture too, and free accepts null if none was allocated yet.
  if (setjmp(png_jmpbuf(png))) {
    free(result);
    png_destroy_read_struct(&png, &info, &endInfo);
    return nullptr;
  }
  // Sizes the decoder accepts, and how much any one chunk may allocate.
  png_set_user_limits(png, IMG_MAX_SIDE, IMG_MAX_SIDE);
  png_set_chunk_malloc_max(png, 16 * 1024 * 1024);
  png_set_read_fn(png, src, ReadFn);
  // Reads the whole picture with samples as stored. The rows and palette fetched below belong to
  // png and info.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);

  int width = static_cast<int>(png_get_image_width(png, info));
  int height = static_cast<int>(png_get_image_height(png, info));
  int depth = png_get_bit_depth(png, info);
  int channels = png_get_channels(png, info);
  int colorType = png_get_color_type(png, info);
  // The loops below take one byte as one sample, so 16-bit samples and packed palette indices are
  // refused. result then stays null, and the cleanup at the end still runs.
  if (depth != 8) {
    Con_Log("PNG_Load: Bit depth must be 8.\n");
  } else if (width == 0 || height == 0) {
    Con_Log("PNG_Load: Bad file? Size is zero.\n");
  } else if (channels >= 1 && channels <= 4) {
    // Grey or palette (1) becomes RGB, grey with alpha (2) becomes RGBA, and 3 or 4 channels are
    // copied unchanged.
    int comps = channels == 1 ? 3 : channels == 2 ? 4 : channels;
    png_bytepp rows = png_get_rows(png, info);
    png_colorp palette = nullptr;
    int paletteCount = 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_get_PLTE(png, info, &palette, &paletteCount);
    result = static_cast<uint8_t*>(malloc(static_cast<size_t>(width) * height * comps));
    if (!result) png_error(png, "Out of memory");
    for (int y = 0; y < height; y++) {
      uint8_t* out = result + static_cast<size_t>(y) * width * comps;
      const uint8_t* in = rows[y];
      if (channels >= 3) {
        memcpy(out, in, static_cast<size_t>(width) * comps);
        continue;
      }
      // The two pointers advance by different steps: the grey and alpha pair 7, 128 becomes 7, 7,
      // 7, 128.
      for (int x = 0; x < width; x++, in += channels, out += comps) {
        if (palette) {
          // An index past the palette is black.
          static const png_color kBlack = {0, 0, 0};
          const png_color& c = in[0] < paletteCount ? palette[in[0]] : kBlack;
          out[0] = c.red;
          out[1] = c.green;
          out[2] = c.blue;
        } else {
          out[0] = out[1] = out[2] = in[0];
        }
        if (channels == 2) out[3] = in[1];
      }
    }
    *outWidth = width;
    *outHeight = height;
    *outComps = comps;
  }
  // The picture has its own malloc block, so it outlives the libpng structures and the caller must
  // free it.
  uint8_t* done = result;
  png_destroy_read_struct(&png, &info, &endInfo);
  return done;
}

}  // namespace

uint8_t* PNG_MemoryLoad(const uint8_t* data, size_t length, int* width, int* height, int* components) {
  PngSource src{nullptr, data, length, 0};
  return Decode(&src, width, height, components);
}

uint8_t* PNG_Load(const char* path, int* width, int* height, int* components) {
  FileStream* f = F_OpenStream(path, "rb");
  if (!f) return nullptr;
  PngSource src{f, nullptr, 0, 0};
  uint8_t* pixels = Decode(&src, width, height, components);
  // Reached after a failed decode as well, because Decode catches libpng's jump itself and returns
  // null.
  F_CloseStream(f);
  return pixels;
}
