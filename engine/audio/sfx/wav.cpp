/*
 * Turns a WAV image into a bare block of samples by walking its chunks once, from offset 12 until
 * a data chunk is found. A fmt chunk has to come first, because its block align is what turns the
 * data length into a sample count. Loading from a path reads the whole stream into a temporary
 * zone block, runs the same walk over it and frees it. Outputs may already be partly written when
 * an image is refused, so they mean something only with a non-null result.
 */
#include "engine/audio/sfx/wav.h"

#include <cstdint>
#include <cstring>

#include "engine/core/files/f_stream.h"
#include "kv/engine_exports.h"
#include "kv/zone_tags.h"

namespace {

// The top byte is widened to unsigned before the shift, since as a plain int a value of 128 or
// more would be moved into the sign bit.
uint32_t Read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void* Malformed() {
  Con_Log("WAV_MemoryLoad: Malformed WAVE data.\n");
  return nullptr;
}

}  // namespace

int WAV_IsRiffWave(const void* data, int length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  return p && length >= 12 && !memcmp(p, "RIFF", 4) && !memcmp(p + 8, "WAVE", 4);
}

void* WAV_MemoryLoad(const void* image, int length, int* bits, int* rate, int* samples) {
  const uint8_t* data = static_cast<const uint8_t*>(image);
  // A null pointer or a negative length counts as an empty image and ends in the first refusal
  // below.
  const int64_t end = data && length > 0 ? length : 0;
  if (end < 4 || memcmp(data, "RIFF", 4)) {
    Con_Log("WAV_MemoryLoad: Not RIFF data.\n");
    return nullptr;
  }
  if (end < 12 || memcmp(data + 8, "WAVE", 4)) {
    Con_Log("WAV_MemoryLoad: Not WAVE data.\n");
    return nullptr;
  }
  bool haveFormat = false;
  int blockAlign = 0;
  for (int64_t pos = 12; pos < end;) {
    // Every chunk, its header and its stated data, must lie inside the image.
    if (end - pos < 8) return Malformed();
    const uint8_t* chunk = data + pos;
    // Held in 64 bits, a length such as 0xFFFFFFF0 stays a large positive number and fails the
    // next check instead of turning negative.
    const int64_t size = Read32(chunk + 4);
    if (size > end - pos - 8) return Malformed();
    const uint8_t* body = chunk + 8;
    if (!memcmp(chunk, "fmt ", 4)) {
      if (size < 16) return Malformed();
      if (Read16(body) != 1) {
        Con_Log("WAV_MemoryLoad: Unsupported format.\n");
        return nullptr;
      }
      if (Read16(body + 2) != 1) {
        Con_Log("WAV_MemoryLoad: Too many channels (only mono supported).\n");
        return nullptr;
      }
      const int b = Read16(body + 14);
      if (b != 8 && b != 16) {
        Con_Log("WAV_MemoryLoad: Not a 8/16 bit WAVE.\n");
        return nullptr;
      }
      // A block smaller than one sample would count more samples than the
      // data holds.
      blockAlign = Read16(body + 12);
      // Because b is 8 or 16 here, an accepted block align is at least 1, so the division in the
      // data branch never meets a zero.
      if (blockAlign < b / 8) return Malformed();
      *bits = b;
      *rate = static_cast<int>(Read32(body + 4));
      haveFormat = true;
    } else if (!memcmp(chunk, "data", 4)) {
      if (!haveFormat) return Malformed();
      *samples = static_cast<int>(size / blockAlign);
      // An empty data chunk still asks for one byte, so it gives a block with a sample count of 0
      // rather than looking like a refusal.
      void* copy = Z_Malloc(size ? static_cast<size_t>(size) : 1, ZONE_STATIC, nullptr);
      memcpy(copy, body, static_cast<size_t>(size));
      return copy;
    }
    // Chunks start on even offsets: a body of 9 bytes moves the position by 18. If the pad after a
    // last odd chunk is absent, the position passes the end and the loop stops.
    pos += 8 + size + (size & 1);
  }
  return nullptr;
}

void* WAV_Load(const char* path, int* bits, int* rate, int* samples) {
  FileStream* file = F_OpenStream(path, "b");
  if (!file) return nullptr;
  F_SeekStream(file, 0, 2);
  const int length = F_TellStream(file);
  F_RewindStream(file);
  void* image = Z_Malloc(length > 0 ? static_cast<size_t>(length) : 1, ZONE_STATIC, nullptr);
  // The number of bytes actually read is passed on, not the file length, so a short read never
  // exposes the unfilled rest of the block.
  const int got = length > 0 ? F_ReadStream(image, length, file) : 0;
  F_CloseStream(file);
  void* result = WAV_MemoryLoad(image, got, bits, rate, samples);
  Z_Free(image);
  if (!result) Con_Log("WAV_Load: Failed to load %s.\n", path);
  return result;
}
