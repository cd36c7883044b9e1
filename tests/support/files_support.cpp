/*
 * Supplies tests with files: the game data folder, a temporary folder, and a small WAD built in
 * memory and written in one go.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "kv_test.h"

std::string GameDataDir() {
  std::string dir;
  if (const char* env = getenv("KV_GAME_DATA")) dir = env;
  else dir = std::string(KV_SOURCE_DIR) + "/../shared/data";
  struct stat st;
  // The folder counts as present only if it holds an entry named iwad.
  if (stat((dir + "/iwad").c_str(), &st) != 0) return std::string();
  return dir;
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/kvtest-XXXXXX";
  char* p = mkdtemp(tmpl);
  path_ = p ? p : "/tmp";
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

bool WritePaletteWad(const std::string& path) {
  // PLAYPAL (768 bytes), then DLIGHT (64 x 64, a ramp), then the directory.
  std::vector<uint8_t> wad = {'P', 'W', 'A', 'D', 2, 0, 0, 0};
  // The header takes 12 bytes, so DLIGHT starts at 780 and the directory at 4876.
  const int lightAt = 12 + 768, dirOffset = lightAt + 4096;
  // Low byte first: 4876 is 0x130C, written as 0C 13 00 00.
  for (int i = 0; i < 4; ++i) wad.push_back(static_cast<uint8_t>(dirOffset >> (8 * i)));
  for (int i = 0; i < 768; ++i) wad.push_back(static_cast<uint8_t>(i / 3));
  for (int i = 0; i < 4096; ++i) wad.push_back(static_cast<uint8_t>(i % 64 * 4));
  // Each entry is offset, size and an eight-byte name; the bytes 0, 3 give 768 and 0, 16 give
  // 4096.
  const uint8_t entries[32] = {12, 0, 0, 0, 0, 3, 0, 0, 'P', 'L', 'A', 'Y', 'P', 'A', 'L', 0,
                               static_cast<uint8_t>(lightAt & 0xFF), static_cast<uint8_t>(lightAt >> 8), 0, 0,
                               0, 16, 0, 0, 'D', 'L', 'I', 'G', 'H', 'T', 0, 0};
  wad.insert(wad.end(), entries, entries + 32);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(wad.data(), 1, wad.size(), f) == wad.size();
  // fclose comes first so that the file is closed after a short write too.
  return fclose(f) == 0 && ok;
}
