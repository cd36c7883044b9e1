// Reading and checking a WAD file's header and directory. Kept free of the
// rest of the engine so that it can be fed any bytes (tests, fuzzing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int WAD_HEADER_SIZE = 12;
constexpr int WAD_ENTRY_SIZE = 16;

// One 16-byte directory entry, as the file has it.
struct WadEntry {
  int32_t position;
  int32_t size;
  char name[8];
};

enum WadReadResult {
  WAD_READ_OK = 0,
  WAD_READ_BAD_MAGIC,  // neither "IWAD" nor "PWAD"
  WAD_READ_REFUSED,    // header or directory does not fit the file; see the error text
};

// Reads `count` bytes at `offset` into dest; false when fewer arrive.
using WadReadFn = std::function<bool(int64_t offset, void* dest, size_t count)>;

// Reads the header and the directory of a file of `length` bytes. The entry
// count, the directory's place and every entry's data are checked against
// the length before anything is allocated or read; a refusal leaves a text
// in *error that the caller prefixes with the file's path. *magic gets the
// four magic bytes (also for a bad magic).
WadReadResult W_ReadWadDirectory(int64_t length, const WadReadFn& read, char magic[4],
                                 std::vector<WadEntry>* entries, std::string* error);
