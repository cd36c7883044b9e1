// Packed files: a buffered, compressed file written and read through a handle.
//
// A packed file starts with the magic "KvLZ" and a 32-bit format version, and
// then holds blocks of up to LZ_BLOCK_SIZE bytes, each compressed with LZSS
// (or stored when that does not pay) and guarded by a CRC-32; an empty block
// ends the file. Everything on disk is little-endian.
//
// Reading never trusts the file: a truncated or corrupt file sets LZ_ERROR
// together with LZ_EOF, and no byte of a damaged block is handed out.
#pragma once

#include <cstddef>
#include <cstdint>

// Status flags in the handle's second word.
enum : uint32_t {
  LZ_EOF = 0x8,     // no bytes remain to be read
  LZ_ERROR = 0x20,  // the file is damaged, or a write or read failed
};

// Kinds of handle (first word).
enum : uint32_t {
  LZ_MODE_READ = 1,
  LZ_MODE_WRITE = 2,
};

constexpr uint32_t LZ_FORMAT_VERSION = 1;
constexpr size_t LZ_BLOCK_SIZE = 0x10000;

struct LZState;

struct LZFile {
  uint32_t mode;   // LZ_MODE_READ or LZ_MODE_WRITE
  uint32_t flags;  // LZ_EOF, LZ_ERROR
  LZState* state;  // buffers and the underlying file, private to the layer
};

// Opens a packed file: mode "wp" creates or truncates one for writing, "rp"
// opens one for reading. NULL when the file cannot be opened, when the mode is
// neither, or (reading) when the file is not a packed file of this format.
// An empty packed file opened for reading has LZ_EOF set at once.
LZFile* LZ_Open(const char* path, const char* mode);

// Writes what is pending (for a write handle) and closes the file. Returns 0,
// or -1 when the handle had an error or the last writes failed.
int LZ_Close(LZFile* f);

// Reads up to count bytes; returns the number read. LZ_EOF is set as soon as
// no byte remains.
size_t LZ_Read(void* buffer, size_t count, LZFile* f);

// Writes count bytes; returns count, or 0 on a read handle or after an error.
size_t LZ_Write(const void* buffer, size_t count, LZFile* f);

// Little-endian values. LZ_GetByte returns -1 when no byte remains; the wider
// readers take missing bytes as 0.
int LZ_GetByte(LZFile* f);
uint16_t LZ_GetW(LZFile* f);
uint32_t LZ_GetL(LZFile* f);

// The low 8, 16 or 32 bits of the value.
void LZ_PutByte(int value, LZFile* f);
void LZ_PutW(int value, LZFile* f);
void LZ_PutL(uint32_t value, LZFile* f);
