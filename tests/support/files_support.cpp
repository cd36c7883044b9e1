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
  std::vector<uint8_t> wad = {'P', 'W', 'A', 'D', 1, 0, 0, 0};
  const int dirOffset = 12 + 768;
  for (int i = 0; i < 4; ++i) wad.push_back(static_cast<uint8_t>(dirOffset >> (8 * i)));
  for (int i = 0; i < 768; ++i) wad.push_back(static_cast<uint8_t>(i / 3));
  const uint8_t entry[16] = {12, 0, 0, 0, 0, 3, 0, 0, 'P', 'L', 'A', 'Y', 'P', 'A', 'L', 0};
  wad.insert(wad.end(), entry, entry + 16);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(wad.data(), 1, wad.size(), f) == wad.size();
  return fclose(f) == 0 && ok;
}
