// A zone, an empty lump directory and a temporary folder made current, for
// the tests of the WAD and stream layers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/core/files/f_stream.h"
#include "engine/core/base/m_misc.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"
#include "kv_test.h"
#include "platform/fs/fs_path.h"
#include "tools/wadwriter/wad_writer.h"

class WadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Z_InitWithSize(8 << 20);
    M_ResetCheckedFiles();
    char cwd[4096];
    oldCwd_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    F_ShutdownDirec();
    W_Shutdown();
    FS_SetBaseDir("");
    Z_Shutdown();
    (void)chdir(oldCwd_.c_str());
  }

  // Writes a WAD of the named lumps (data: the name's bytes) into the folder.
  std::string Wad(const std::string& file, const std::vector<std::string>& names, bool iwad = false) {
    wad::Writer w;
    for (const std::string& n : names) w.add(n, wad::Bytes(n.begin(), n.end()));
    w.save(dir_.file(file), iwad);
    return dir_.file(file);
  }
  std::string Raw(const std::string& file, const wad::Bytes& bytes) {
    FILE* f = fopen(dir_.file(file).c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return dir_.file(file);
  }
  // The directory's names in lump order.
  static std::vector<std::string> Directory() {
    std::vector<std::string> out;
    for (int i = 0; i < numlumps; ++i) out.emplace_back(lumpinfo[i].name, strnlen(lumpinfo[i].name, 8));
    return out;
  }
  static std::string LumpText(int lump) {
    std::string s(static_cast<size_t>(W_LumpLength(lump)), '\0');
    W_ReadLump(lump, s.data());
    return s;
  }

  TempDir dir_;
  std::string oldCwd_;
};
