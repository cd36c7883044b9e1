// Little-endian writing and checked reading of game packet bodies. A reader
// never reads past the body: a field that is not there marks it bad and
// reads as zero, so a packet is parsed whole and then judged once.
#pragma once

#include <cstdint>
#include <cstring>

constexpr int GAME_PACKET_MAX = 32768;  // data bytes of one message

struct PacketWriter {
  uint8_t data[GAME_PACKET_MAX];
  int length = 0;
  bool full = false;

  void Put(const void* bytes, int n) {
    if (full || length + n > GAME_PACKET_MAX) {
      full = true;
      return;
    }
    memcpy(data + length, bytes, static_cast<size_t>(n));
    length += n;
  }
  void U8(uint8_t v) { Put(&v, 1); }
  void U16(uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Put(b, 2);
  }
  void U32(uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    Put(b, 4);
  }
  // The text and its NUL; false when it does not fit.
  bool Text(const char* text) {
    Put(text, static_cast<int>(strlen(text)) + 1);
    return !full;
  }
};

struct PacketReader {
  const uint8_t* data;
  int length;
  int pos = 0;
  const char* bad = nullptr;  // why the packet is bad, NULL while it is good

  PacketReader(const uint8_t* bytes, int n) : data(bytes), length(n < 0 ? 0 : n) {}

  void Fail(const char* why) {
    if (!bad) bad = why;
  }
  bool Take(int n) {
    if (bad) return false;
    if (pos + n > length) {
      Fail("cut short");
      return false;
    }
    return true;
  }
  uint8_t U8() {
    if (!Take(1)) return 0;
    return data[pos++];
  }
  uint16_t U16() {
    if (!Take(2)) return 0;
    uint16_t v = static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
    pos += 2;
    return v;
  }
  int16_t S16() { return static_cast<int16_t>(U16()); }
  uint32_t U32() {
    if (!Take(4)) return 0;
    uint32_t v = static_cast<uint32_t>(data[pos]) | (static_cast<uint32_t>(data[pos + 1]) << 8) |
                 (static_cast<uint32_t>(data[pos + 2]) << 16) | (static_cast<uint32_t>(data[pos + 3]) << 24);
    pos += 4;
    return v;
  }
  // A NUL-terminated text of at most maxLen characters, in place; "" when bad.
  const char* Text(int maxLen) {
    if (bad) return "";
    const void* end = pos < length ? memchr(data + pos, 0, static_cast<size_t>(length - pos)) : nullptr;
    if (!end) {
      Fail("a text without its end");
      return "";
    }
    int n = static_cast<int>(static_cast<const uint8_t*>(end) - (data + pos));
    if (n > maxLen) {
      Fail("a text that is too long");
      return "";
    }
    const char* text = reinterpret_cast<const char*>(data + pos);
    pos += n + 1;
    return text;
  }
};
