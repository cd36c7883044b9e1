// PCX reading: 8-bit run-length encoded pictures with a 256-colour palette
// at the end of the file.
#include <cstring>
#include <vector>

#include "engine/render/images/img_files.h"
#include "engine/core/files/f_stream.h"

namespace {

int U16(const uint8_t* p) { return p[0] | p[1] << 8; }

bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
  FileStream* f = F_OpenStream(path, "rb");
  if (!f) return false;
  uint8_t buf[65536];
  int n;
  while ((n = F_ReadStream(buf, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  F_CloseStream(f);
  return true;
}

}  // namespace

// Takes only headers that begin 10, 5, 1, 8. The sides are the last column and row plus one: bytes
// 3F 01 at offset 8 give 319, so the width is 320. A refusal leaves both outputs as they were.
int PCX_HeaderSize(const uint8_t* h, size_t length, int* width, int* height) {
  if (length < PCX_HEADER_SIZE) return 0;
  if (h[0] != 10 || h[1] != 5 || h[2] != 1 || h[3] != 8) return 0;
  *width = U16(h + 8) + 1;
  *height = U16(h + 10) + 1;
  return 1;
}

// A short read fails the length check in PCX_HeaderSize. Either output may be null, and neither is
// written on failure.
int PCX_QuerySize(const char* path, int* width, int* height) {
  FileStream* f = F_OpenStream(path, "rb");
  if (!f) return 0;
  uint8_t header[PCX_HEADER_SIZE];
  int n = F_ReadStream(header, sizeof header, f);
  F_CloseStream(f);
  int w, h;
  if (n < 0 || !PCX_HeaderSize(header, static_cast<size_t>(n), &w, &h)) return 0;
  if (width) *width = w;
  if (height) *height = h;
  return 1;
}

// Rows are packed by the picture's own width, not by maxWidth, so a smaller picture fills only the
// start of rgb.
int PCX_MemoryLoad(const uint8_t* data, int length, int maxWidth, int maxHeight, uint8_t* rgb) {
  int width, height;
  if (!data || length < 0 || !PCX_HeaderSize(data, static_cast<size_t>(length), &width, &height)) return 0;
  if (width - 1 >= maxWidth || height - 1 >= maxHeight) {
    Con_Log("PCX_Load: larger than expected.\n");
    return 0;
  }
  // The pixels lie between the header and the palette.
  if (length < PCX_HEADER_SIZE + PCX_PALETTE_SIZE) {
    Con_Log("PCX_Load: corrupt image!\n");
    return 0;
  }
  // Counted back from the end of the data. It also ends the pixel bytes, so a picture that runs
  // short fails instead of reading colours as pixels.
  const uint8_t* palette = data + length - PCX_PALETTE_SIZE;
  const uint8_t* p = data + PCX_HEADER_SIZE;
  const uint8_t* end = palette;
  for (int y = 0; y < height; y++) {
    uint8_t* row = rgb + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width;) {
      if (p >= end) {
        Con_Log("PCX_Load: corrupt image!\n");
        return 0;
      }
      int b = *p++, count = 1;
      if (b >= 192) {
        count = b & 63;
        if (p >= end) {
          Con_Log("PCX_Load: corrupt image!\n");
          return 0;
        }
        b = *p++;
      }
      // A run stops at the end of its row and the rest is lost: FF 07 in a row of 4 writes four
      // pixels and drops 59. C0 has count 0 and writes nothing.
      for (; count > 0 && x < width; count--, x++) memcpy(row + x * 3, palette + b * 3, 3);
    }
  }
  return 1;
}

int PCX_Load(const char* path, int width, int height, uint8_t* rgb) {
  std::vector<uint8_t> file;
  if (!ReadWholeFile(path, &file)) {
    Con_Log("PCX_Load: can't find %s.\n", path);
    return 0;
  }
  // PCX_MemoryLoad takes an int length, so the size is checked before the cast.
  if (file.size() > 0x7FFFFFFF ||
      !PCX_MemoryLoad(file.data(), static_cast<int>(file.size()), width, height, rgb)) {
    Con_Log("PCX_Load: error loading %s.\n", path);
    return 0;
  }
  return 1;
}
