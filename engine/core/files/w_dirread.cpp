/*
 * Parses a WAD header and directory through the caller's read callback, so it needs no file handle
 * of its own. The header is checked first, then the directory is read as one block and decoded
 * entry by entry. Entries are handed over only with WAD_READ_OK; other results leave the list
 * empty.
 */
#include "engine/core/files/w_dirread.h"

#include <cstring>

namespace {
int32_t ReadInt32(const uint8_t* p) {
  // Little-endian on any host: 10 01 00 00 (hex) gives 272. Widening to unsigned first keeps a
  // high top byte from shifting into a sign bit.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
}  // namespace

WadReadResult W_ReadWadDirectory(int64_t length, const WadReadFn& read, char magic[4],
                                 std::vector<WadEntry>* entries, std::string* error) {
  entries->clear();
  memset(magic, 0, 4);
  uint8_t header[WAD_HEADER_SIZE];
  if (length < WAD_HEADER_SIZE || !read(0, header, sizeof header)) {
    *error = "file too short for a WAD header";
    return WAD_READ_REFUSED;
  }
  memcpy(magic, header, 4);
  // Case matters, and *error stays untouched on this path.
  if (memcmp(magic, "IWAD", 4) && memcmp(magic, "PWAD", 4)) return WAD_READ_BAD_MAGIC;

  const int64_t count = ReadInt32(header + 4);
  const int64_t offset = ReadInt32(header + 8);
  if (count < 0) {
    *error = "negative lump count " + std::to_string(count);
    return WAD_READ_REFUSED;
  }
  // 64-bit sums: neither count x 16 nor offset + directory size can overflow.
  if (offset < 0 || offset + count * WAD_ENTRY_SIZE > length) {
    *error = "directory of " + std::to_string(count) + " lumps at " + std::to_string(offset) +
             " runs past the end of the file (" + std::to_string(length) + " bytes)";
    return WAD_READ_REFUSED;
  }
  if (count == 0) return WAD_READ_OK;

  // The check above limits this allocation to the file's length.
  std::vector<uint8_t> raw(static_cast<size_t>(count) * WAD_ENTRY_SIZE);
  if (!read(offset, raw.data(), raw.size())) {
    *error = "directory could not be read";
    return WAD_READ_REFUSED;
  }
  entries->resize(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t* p = raw.data() + i * WAD_ENTRY_SIZE;
    WadEntry& e = (*entries)[static_cast<size_t>(i)];
    e.position = ReadInt32(p);
    e.size = ReadInt32(p + 4);
    memcpy(e.name, p + 8, 8);
    // A lump without data reads nothing, so only its size is checked.
    const bool bad = e.size < 0 || (e.size > 0 && (e.position < 0 || int64_t{e.position} + e.size > length));
    // For example, position 100 with size 20 ends at 120, so a 110-byte file is refused.
    if (bad) {
      // The ninth byte terminates a name that fills all eight.
      char name[9] = {};
      memcpy(name, e.name, 8);
      *error = "lump " + std::to_string(i) + " (" + name + ") of " + std::to_string(e.size) +
               " bytes at " + std::to_string(e.position) + " lies outside the file (" +
               std::to_string(length) + " bytes)";
      // Drops the entries already decoded, so no partial directory gets out.
      entries->clear();
      return WAD_READ_REFUSED;
    }
  }
  return WAD_READ_OK;
}
