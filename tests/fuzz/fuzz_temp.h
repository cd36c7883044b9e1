// A private temporary folder for the fuzz targets whose decoder reads a file:
// made once under $TMPDIR (or /tmp), removed at exit. Nothing is written
// anywhere else.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline const std::string& FuzzTempDir() {
  static const std::string dir = [] {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kvfuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    static std::string made;
    made = pattern;
    atexit([] {  // the folder holds only the files named here
      for (const char* name : {"input", "output"}) unlink((made + "/" + name).c_str());
      rmdir(made.c_str());
    });
    return pattern;
  }();
  return dir;
}

// Writes the bytes to the file "name" of the folder; returns its path.
inline std::string FuzzWriteFile(const char* name, const uint8_t* data, size_t size) {
  std::string path = FuzzTempDir() + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  return path;
}
