// Writers of uncompressed TGA files (screenshots).
//
// Exports declared in kv/engine_exports.h: saveTGA24_rgb888 (202) writes RGB
// pixels as 24-bit B, G, R; saveTGA16_rgb888 (204) writes each RGB pixel as
// one 5-5-5 word; saveTGA24_rgba8888 (203) drops the alpha. Rows go out in
// the order given, except saveTGA24_rgb565 (201), which widens 5-6-5 words
// and writes the rows last to first. 1 written, 0 when the file cannot be
// created or written.
#pragma once

#include "kv/engine_exports.h"

constexpr int TGA_HEADER_SIZE = 18;
