// A zone, a lump directory of one WAD written by the test, the refresh
// data read from it and the texture manager started over the recording
// renderer stand-in.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/core/modules/bw_qgl.h"
#include "engine/core/files/f_stream.h"
#include "engine/core/base/m_args.h"
#include "engine/core/base/m_misc.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"
#include "engine/render/textures/gl_hires.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/textures/gl_texprep.h"
#include "engine/render/data/r_data.h"
#include "fake_qgl.h"
#include "kv_test.h"
#include "tools/wadwriter/wad_writer.h"

// A map texture record of TEXTURE1/2.
struct MapTexture {
  std::string name;
  int width, height, masked = 0, scaleX = 0, scaleY = 0;
  std::vector<std::array<int, 3>> patches;  // origin x, origin y, PNAMES index
};

// Builds a PNAMES lump: a 32-bit count, then 8 bytes a name, padded with zeros and cut if longer.
// Two names give 4 + 16 = 20 bytes.
inline wad::Bytes PNames(const std::vector<std::string>& names) {
  wad::Bytes b;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
  };
  put32(uint32_t(names.size()));
  for (const std::string& n : names)
    for (size_t i = 0; i < 8; i++) b.push_back(i < n.size() ? uint8_t(n[i]) : 0);
  return b;
}

// Builds a TEXTURE1/2 lump: the count, a table of offsets from the lump's start, then the records.
// The offsets come before the records they point to, so a first pass adds up the sizes and a
// second writes the data.
inline wad::Bytes TextureLump(const std::vector<MapTexture>& textures) {
  wad::Bytes b;
  auto put16 = [&](int v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
  };
  put32(uint32_t(textures.size()));
  // With two textures the first record is at 4 + 8 = 12; if that one has a single patch, the
  // second is at 12 + 22 + 10 = 44.
  size_t offset = 4 + 4 * textures.size();
  for (const MapTexture& t : textures) {
    put32(uint32_t(offset));
    // 22 is the fixed part written below (8 name, 2 masked, 2 scales, 4 size, 4 zero, 2 patch
    // count) and 10 is one patch. A change to the fields there must be made here too.
    offset += 22 + 10 * t.patches.size();
  }
  for (const MapTexture& t : textures) {
    for (size_t i = 0; i < 8; i++) b.push_back(i < t.name.size() ? uint8_t(t.name[i]) : 0);
    put16(t.masked);
    b.push_back(uint8_t(t.scaleX));
    b.push_back(uint8_t(t.scaleY));
    put16(t.width);
    put16(t.height);
    put32(0);
    put16(int(t.patches.size()));
    for (const auto& p : t.patches) {
      put16(p[0]);
      put16(p[1]);
      put16(p[2]);
      put16(0);
      put16(0);
    }
  }
  return b;
}

class RefreshFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Z_InitWithSize(32 << 20);
    M_ResetCheckedFiles();
    ArgInit("Kelvarne");
    InstallFakeQgl();
    // These options are globals that outlive a test, so a value changed by one would otherwise
    // carry over to the next.
    glMaxTexSize = 256;
    glRatioLimit = 0;
    texQuality = 8;
    noHighTex = false;
    texDir.clear();
    texDir2.clear();
  }
  void TearDown() override {
    GL_ShutdownTextureManager();
    GL_ClearSkyColors();
    R_ShutdownData();
    F_ShutdownDirec();
    W_Shutdown();
    Z_Shutdown();
    ArgShutdown();
    qgl = QglTable{};
  }
  // Loads the lumps as the one file of the directory and reads the refresh data.
  void Load(const wad::Writer& w) {
    w.save(dir.file("test.wad"), true);
    std::string path = dir.file("test.wad");
    // The list of files ends at the null pointer.
    const char* list[] = {path.c_str(), nullptr};
    // Whatever opening the WAD prints is captured and dropped, to keep it out of the test's
    // output.
    testing::internal::CaptureStdout();
    W_InitMultipleFiles(list);
    testing::internal::GetCapturedStdout();
    R_InitData();
    R_InitTranslationTables();
    // The number is used without a further test, so the WAD given to Load must contain a PLAYPAL
    // lump.
    int playpal = W_GetNumForName("PLAYPAL");
    static std::vector<uint8_t> pal18to8(PAL18TO8_SIZE, 0);  // spares building the table each time
    GL_StartTextureManager(static_cast<const uint8_t*>(W_CacheLumpNum(playpal, 101)), pal18to8.data(), pal18to8.size());
  }
  TempDir dir;
};
