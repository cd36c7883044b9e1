// Image files: PCX, TGA and PNG readers, TGA writers.
//
// Exports declared in kv/engine_exports.h: PCX_QuerySize (197), PCX_Load
// (198), PCX_MemoryLoad (199), PNG_Load (200), saveTGA24_rgb565 (201),
// saveTGA24_rgb888 (202), saveTGA24_rgba8888 (203), saveTGA16_rgb888 (204),
// getTGASize (205). Decoded pixels are 8 bits per component, rows from the
// top, red first.
//
// Every size read from a header is checked before anything is allocated:
// sides above IMG_MAX_SIDE are refused, and decoders never read or write
// outside the buffers they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct FileStream;

#include "kv/engine_exports.h"

// The largest side of an image file accepted by the readers.
constexpr int IMG_MAX_SIDE = 8192;

constexpr int PCX_HEADER_SIZE = 128;
constexpr int PCX_PALETTE_SIZE = 768;

// Width and height of an accepted PCX header (first 128 bytes); 0 when the
// header is not one this reader takes.
int PCX_HeaderSize(const uint8_t* header, size_t length, int* width, int* height);

// Reads a TGA file from a stream into a buffer of width x height x 4 bytes:
// 2 for RGB (3 bytes a pixel), 3 for RGBA, 0 refused. The header's size must
// be the given one.
int loadTGA32_rgba8888(FileStream* stream, int width, int height, uint8_t* out);
// The same over bytes in memory.
int TGA_MemoryLoad(const uint8_t* data, size_t length, int width, int height, uint8_t* out);

// PNG decoding from memory (the file reader uses the same path); NULL when
// refused. The buffer comes from malloc.
uint8_t* PNG_MemoryLoad(const uint8_t* data, size_t length, int* width, int* height, int* components);
