// Writes a frame read back from the window as a PNG, for looking at a
// failing test's picture: set KV_DUMP_FRAMES to a folder.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Assembles the PNG by hand: rows are gathered in raw, deflated with zlib and wrapped in chunks
// after the signature. rgb must hold w * h * 3 bytes. Without the variable, or if the file can't
// be opened, nothing is written.
inline void DumpFrame(const std::vector<uint8_t>& rgb, int w, int h, const std::string& name) {
  const char* dir = getenv("KV_DUMP_FRAMES");
  if (!dir) return;
  std::vector<uint8_t> raw;
  for (int y = 0; y < h; y++) {
    // Each PNG row starts with a filter byte, 0 for unfiltered, so a row 320 pixels wide takes 1 +
    // 960 bytes.
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + size_t(y) * w * 3, rgb.begin() + size_t(y + 1) * w * 3);
  }
  uLongf size = compressBound(raw.size());
  std::vector<uint8_t> z(size);
  compress(z.data(), &size, raw.data(), raw.size());
  // size went in as the upper bound and came back as the real length; the unused tail must not
  // reach IDAT.
  z.resize(size);
  auto be32 = [](std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 3; i >= 0; i--) out.push_back(uint8_t(v >> (8 * i)));
  };
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const std::vector<uint8_t>& body) {
    be32(png, uint32_t(body.size()));
    // The checksum covers the type and the body but not the length, so those two are joined first.
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    be32(png, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
  };
  std::vector<uint8_t> ihdr;
  be32(ihdr, uint32_t(w));
  be32(ihdr, uint32_t(h));
  // 8 bits a sample, colour type 2 (RGB), the standard compression and filter methods, no
  // interlacing.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", z);
  chunk("IEND", {});
  FILE* f = fopen((std::string(dir) + "/" + name + ".png").c_str(), "wb");
  if (!f) return;
  fwrite(png.data(), 1, png.size(), f);
  fclose(f);
}
