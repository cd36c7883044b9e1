// Packed files: LZSS blocks with a CRC-32 each, behind a buffered handle.
//
// Block on disk: raw length (u32, 1..LZ_BLOCK_SIZE), packed length (u32),
// CRC-32 of the raw bytes (u32), then the packed bytes. A packed length equal
// to the raw length means the bytes are stored as they are. The end block has
// raw and packed length 0 and the total number of bytes (low 32 bits) in place
// of the CRC; nothing may follow it.
//
// LZSS stream of a block: a control byte, then up to 8 items, one per control
// bit from the lowest: bit 1 a literal byte, bit 0 a match of two bytes,
// (distance - 1) low 8 bits, then (distance - 1) >> 8 in the high nibble and
// (length - 3) in the low one. Distances 1..4096 reach back within the block,
// lengths are 3..18. Control bits after the last item are 0.
#include "platform/lzss/lzss.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/fs/fs_path.h"

namespace {

constexpr char kMagic[4] = {'K', 'v', 'L', 'Z'};
constexpr size_t kHeaderSize = 8;
constexpr size_t kBlockHeaderSize = 12;
constexpr size_t kWindow = 4096;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 18;
constexpr int kHashBits = 13;
constexpr int kMaxChain = 48;

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) c = kCrcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

struct LZState {
  FILE* file = nullptr;
  uint8_t raw[LZ_BLOCK_SIZE];
  size_t rawLen = 0;  // bytes in raw (reading: of the current block)
  size_t rawPos = 0;  // reading: next byte to hand out
  uint32_t total = 0;  // bytes written or decoded so far (mod 2^32)
  // Packed bytes of one block; the encoder may run a little past the raw
  // length before it gives up and stores the block instead.
  uint8_t packed[LZ_BLOCK_SIZE + LZ_BLOCK_SIZE / 8 + 16];
  // Encoder hash chains.
  int32_t head[1 << kHashBits];
  int32_t prev[LZ_BLOCK_SIZE];
};

namespace {

// Packs src into out; returns the packed length, or 0 when it would not be
// shorter than the source.
size_t Encode(LZState* s, const uint8_t* src, size_t n) {
  for (int32_t& h : s->head) h = -1;
  uint8_t* out = s->packed;
  size_t o = 0;
  size_t ctrlPos = 0;
  int bit = 8;
  auto hashAt = [&](size_t i) {
    uint32_t v = uint32_t(src[i]) | uint32_t(src[i + 1]) << 8 | uint32_t(src[i + 2]) << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  auto insert = [&](size_t i) {
    if (i + kMinMatch > n) return;
    uint32_t h = hashAt(i);
    s->prev[i] = s->head[h];
    s->head[h] = int32_t(i);
  };
  size_t i = 0;
  while (i < n) {
    if (o + 3 >= n) return 0;  // not worth it
    if (bit == 8) {
      ctrlPos = o++;
      out[ctrlPos] = 0;
      bit = 0;
    }
    size_t bestLen = 0, bestDist = 0;
    if (i + kMinMatch <= n) {
      size_t limit = n - i < kMaxMatch ? n - i : kMaxMatch;
      int32_t cand = s->head[hashAt(i)];
      for (int chain = 0; cand >= 0 && chain < kMaxChain; chain++, cand = s->prev[cand]) {
        size_t dist = i - size_t(cand);
        if (dist > kWindow) break;
        size_t len = 0;
        while (len < limit && src[size_t(cand) + len] == src[i + len]) len++;
        if (len > bestLen) {
          bestLen = len;
          bestDist = dist;
          if (len == limit) break;
        }
      }
    }
    if (bestLen >= kMinMatch) {
      size_t d = bestDist - 1;
      out[o++] = uint8_t(d & 0xFF);
      out[o++] = uint8_t(((d >> 8) << 4) | (bestLen - kMinMatch));
      for (size_t k = 0; k < bestLen; k++) insert(i + k);
      i += bestLen;
    } else {
      out[ctrlPos] |= uint8_t(1u << bit);
      out[o++] = src[i];
      insert(i);
      i++;
    }
    bit++;
  }
  return o < n ? o : 0;
}

// Unpacks exactly rawLen bytes from in[0..packedLen) into out; false when the
// stream does not hold exactly that.
bool Decode(const uint8_t* in, size_t packedLen, uint8_t* out, size_t rawLen) {
  size_t i = 0, o = 0;
  unsigned ctrl = 0;
  int bits = 0;
  while (o < rawLen) {
    if (bits == 0) {
      if (i >= packedLen) return false;
      ctrl = in[i++];
      bits = 8;
    }
    if (ctrl & 1) {
      if (i >= packedLen) return false;
      out[o++] = in[i++];
    } else {
      if (i + 2 > packedLen) return false;
      size_t dist = (size_t(in[i]) | size_t(in[i + 1] >> 4) << 8) + 1;
      size_t len = size_t(in[i + 1] & 0x0F) + kMinMatch;
      i += 2;
      if (dist > o || len > rawLen - o) return false;
      for (size_t k = 0; k < len; k++, o++) out[o] = out[o - dist];
    }
    ctrl >>= 1;
    bits--;
  }
  return i == packedLen && (bits == 0 || ctrl == 0);
}

void Fail(LZFile* f) { f->flags |= LZ_ERROR | LZ_EOF; }

// Reads the next block into raw, or sets LZ_EOF at the end block.
void FillBlock(LZFile* f) {
  LZState* s = f->state;
  s->rawLen = s->rawPos = 0;
  if (f->flags & LZ_EOF) return;
  uint8_t hdr[kBlockHeaderSize];
  if (fread(hdr, 1, sizeof hdr, s->file) != sizeof hdr) return Fail(f);
  uint32_t rawLen = GetU32(hdr), packedLen = GetU32(hdr + 4), check = GetU32(hdr + 8);
  if (rawLen == 0) {
    // End block: the total must match and nothing may follow.
    if (packedLen != 0 || check != s->total || fgetc(s->file) != EOF) return Fail(f);
    f->flags |= LZ_EOF;
    return;
  }
  if (rawLen > LZ_BLOCK_SIZE || packedLen == 0 || packedLen > rawLen) return Fail(f);
  if (packedLen == rawLen) {
    if (fread(s->raw, 1, rawLen, s->file) != rawLen) return Fail(f);
  } else {
    if (fread(s->packed, 1, packedLen, s->file) != packedLen) return Fail(f);
    if (!Decode(s->packed, packedLen, s->raw, rawLen)) return Fail(f);
  }
  if (Crc32(s->raw, rawLen) != check) return Fail(f);
  s->rawLen = rawLen;
  s->total += rawLen;
}

bool WriteAll(FILE* file, const void* p, size_t n) { return fwrite(p, 1, n, file) == n; }

// Writes the pending raw bytes as one block.
void FlushBlock(LZFile* f) {
  LZState* s = f->state;
  if (s->rawLen == 0 || (f->flags & LZ_ERROR)) return;
  size_t n = s->rawLen;
  size_t packedLen = Encode(s, s->raw, n);
  const uint8_t* body = packedLen ? s->packed : s->raw;
  if (!packedLen) packedLen = n;
  uint8_t hdr[kBlockHeaderSize];
  PutU32(hdr, uint32_t(n));
  PutU32(hdr + 4, uint32_t(packedLen));
  PutU32(hdr + 8, Crc32(s->raw, n));
  if (!WriteAll(s->file, hdr, sizeof hdr) || !WriteAll(s->file, body, packedLen)) f->flags |= LZ_ERROR;
  s->total += uint32_t(n);
  s->rawLen = 0;
}

void Destroy(LZFile* f) {
  delete f->state;
  delete f;
}

}  // namespace

LZFile* LZ_Open(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  bool write;
  if (strcmp(mode, "wp") == 0) write = true;
  else if (strcmp(mode, "rp") == 0) write = false;
  else return nullptr;

  FILE* file = FS_Open(path, write ? "wb" : "rb");
  if (!file) return nullptr;
  uint8_t hdr[kHeaderSize];
  if (write) {
    memcpy(hdr, kMagic, 4);
    PutU32(hdr + 4, LZ_FORMAT_VERSION);
    if (!WriteAll(file, hdr, sizeof hdr)) {
      fclose(file);
      return nullptr;
    }
  } else if (fread(hdr, 1, sizeof hdr, file) != sizeof hdr || memcmp(hdr, kMagic, 4) != 0 ||
             GetU32(hdr + 4) != LZ_FORMAT_VERSION) {
    fclose(file);
    return nullptr;
  }

  LZFile* f = new (std::nothrow) LZFile{};
  LZState* s = f ? new (std::nothrow) LZState : nullptr;
  if (!s) {
    delete f;
    fclose(file);
    return nullptr;
  }
  s->file = file;
  f->state = s;
  f->mode = write ? LZ_MODE_WRITE : LZ_MODE_READ;
  if (!write) FillBlock(f);  // so that an empty file is at its end at once
  return f;
}

int LZ_Close(LZFile* f) {
  if (!f) return -1;
  LZState* s = f->state;
  if (f->mode == LZ_MODE_WRITE) {
    FlushBlock(f);
    uint8_t end[kBlockHeaderSize] = {};
    PutU32(end + 8, s->total);
    if (!(f->flags & LZ_ERROR) && !WriteAll(s->file, end, sizeof end)) f->flags |= LZ_ERROR;
  }
  if (fclose(s->file) != 0 && f->mode == LZ_MODE_WRITE) f->flags |= LZ_ERROR;
  int result = (f->flags & LZ_ERROR) ? -1 : 0;
  Destroy(f);
  return result;
}

size_t LZ_Read(void* buffer, size_t count, LZFile* f) {
  if (!f || f->mode != LZ_MODE_READ) return 0;
  LZState* s = f->state;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count && !(f->flags & LZ_EOF)) {
    size_t n = s->rawLen - s->rawPos;
    if (n > count - done) n = count - done;
    memcpy(out + done, s->raw + s->rawPos, n);
    s->rawPos += n;
    done += n;
    if (s->rawPos == s->rawLen) FillBlock(f);
  }
  return done;
}

size_t LZ_Write(const void* buffer, size_t count, LZFile* f) {
  if (!f || f->mode != LZ_MODE_WRITE || (f->flags & LZ_ERROR)) return 0;
  LZState* s = f->state;
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    size_t n = LZ_BLOCK_SIZE - s->rawLen;
    if (n > count - done) n = count - done;
    memcpy(s->raw + s->rawLen, in + done, n);
    s->rawLen += n;
    done += n;
    if (s->rawLen == LZ_BLOCK_SIZE) FlushBlock(f);
    if (f->flags & LZ_ERROR) return 0;
  }
  return count;
}

int LZ_GetByte(LZFile* f) {
  uint8_t b;
  return LZ_Read(&b, 1, f) == 1 ? b : -1;
}

uint16_t LZ_GetW(LZFile* f) {
  uint8_t b[2] = {};
  LZ_Read(b, 2, f);
  return uint16_t(b[0] | b[1] << 8);
}

uint32_t LZ_GetL(LZFile* f) {
  uint8_t b[4] = {};
  LZ_Read(b, 4, f);
  return GetU32(b);
}

void LZ_PutByte(int value, LZFile* f) {
  uint8_t b = uint8_t(value);
  LZ_Write(&b, 1, f);
}

void LZ_PutW(int value, LZFile* f) {
  uint8_t b[2] = {uint8_t(value), uint8_t(unsigned(value) >> 8)};
  LZ_Write(b, 2, f);
}

void LZ_PutL(uint32_t value, LZFile* f) {
  uint8_t b[4];
  PutU32(b, value);
  LZ_Write(b, 4, f);
}
