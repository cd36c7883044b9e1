#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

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
