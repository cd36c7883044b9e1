// The check of a Standard MIDI file before the synthesizer's player gets it:
// every chunk inside the file, every track's events inside its chunk and
// each track closed by its end-of-track event. The synthesizer reads the
// file on the audio thread while it holds the music lock, and a file that
// lies about its lengths can keep it there.
#include <cstdio>
#include <string>

#include "engine/audio/music/mus_local.h"

namespace {

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t Be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

bool Why(std::string* why, const char* fmt, long a = 0, long b = 0) {
  char text[160];
  snprintf(text, sizeof text, fmt, a, b);
  if (why) *why = text;
  return false;
}

// A variable-length number of at most four bytes, all inside [p, end).
bool ReadNumber(const uint8_t*& p, const uint8_t* end, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) {
    if (p >= end) return false;
    uint8_t b = *p++;
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) {
      *value = v;
      return true;
    }
  }
  return false;
}

bool CheckTrack(const uint8_t* p, const uint8_t* end, int track, std::string* why) {
  int status = 0;  // the running status, 0 before any channel message
  while (p < end) {
    uint32_t delta;
    if (!ReadNumber(p, end, &delta)) return Why(why, "track %ld: a delta time runs past its chunk", track);
    if (p >= end) return Why(why, "track %ld: an event is cut off at its chunk's end", track);
    int byte = *p;
    if (byte == 0xFF || byte == 0xF0 || byte == 0xF7) {
      p++;
      int type = 0;
      if (byte == 0xFF) {
        if (p >= end) return Why(why, "track %ld: a meta event is cut off", track);
        type = *p++;
      }
      uint32_t length = 0;
      if (!ReadNumber(p, end, &length)) return Why(why, "track %ld: an event's length runs past its chunk", track);
      if (length > static_cast<uint32_t>(end - p))
        return Why(why, "track %ld: an event of %ld bytes runs past its chunk", track, long(length));
      if (byte == 0xFF && type == 0x51 && (length != 3 || !(p[0] | p[1] | p[2])))
        return Why(why, "track %ld: a tempo that is not a tempo", track);
      p += length;
      if (byte == 0xFF && type == 0x2F) return true;  // end of track: what follows is not read
      continue;
    }
    if (byte >= 0xF1) return Why(why, "track %ld: status byte 0x%02lX has no place in a file", track, byte);
    if (byte & 0x80) {
      status = byte;
      p++;
    } else if (!status) {
      return Why(why, "track %ld: data byte 0x%02lX before any status", track, byte);
    }
    const int kind = status & 0xF0;
    const int size = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
    if (end - p < size) return Why(why, "track %ld: a channel message is cut off", track);
    for (int i = 0; i < size; i++)
      if (p[i] & 0x80) return Why(why, "track %ld: a channel message is cut off", track);
    p += size;
  }
  return Why(why, "track %ld has no end of track", track);
}

}  // namespace

bool Mus_CheckMidi(const uint8_t* data, size_t size, std::string* why) {
  if (size < 14 || Be32(data) != 0x4D546864u) return Why(why, "the header is cut off");
  const uint32_t headerLength = Be32(data + 4);
  if (headerLength < 6 || headerLength > size - 8) return Why(why, "a header of %ld bytes", long(headerLength));
  const uint32_t format = Be16(data + 8), tracks = Be16(data + 10), division = Be16(data + 12);
  if (format > 2) return Why(why, "format %ld", long(format));
  if (tracks == 0) return Why(why, "no tracks");
  if (division == 0 || ((division & 0x8000) && (division & 0xFF) == 0)) return Why(why, "a time division of 0");
  size_t at = 8 + headerLength;
  uint32_t found = 0;
  while (found < tracks) {
    if (size - at < 8)
      return Why(why, "the header names %ld tracks and the file holds %ld", long(tracks), long(found));
    const uint32_t length = Be32(data + at + 4);
    if (length > size - at - 8)
      return Why(why, "chunk of %ld bytes at byte %ld runs past the end of the file", long(length), long(at));
    const bool track = Be32(data + at) == 0x4D54726Bu;  // "MTrk"; other chunks are passed over
    if (track && !CheckTrack(data + at + 8, data + at + 8 + length, static_cast<int>(found) + 1, why)) return false;
    found += track;
    at += 8 + length;
  }
  return true;
}
