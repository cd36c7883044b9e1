// Numbered screenshots of a real window, through the renderer library
// under X.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "engine/core/modules/bw_qgl.h"
#include "engine/core/modules/exports.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_library.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"
#include "engine/render/main/gl_main.h"
#include "game_fixture.h"
#include "kv_display.h"
#include "tools/wadwriter/wad_writer.h"

extern const EngineExports* kv_engine_exports;

namespace {

class Screenshot : public GameTest {
 protected:
  void TearDown() override {
    if (started) {
      GL_Shutdown();
      BW_ShutdownQGL();
      Z_Shutdown();
    }
    if (chdirBack[0]) EXPECT_EQ(chdir(chdirBack), 0);
    GameTest::TearDown();
  }
  bool started = false;
  char chdirBack[4096] = "";
};

// Width and height of a TGA file's header, or -1.
std::pair<int, int> TgaSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char h[18] = {};
  if (!in.read(reinterpret_cast<char*>(h), 18)) return {-1, -1};
  if (h[2] != 2 || h[16] != 24) return {-1, -1};  // uncompressed true colour, 24 bits
  return {h[12] | h[13] << 8, h[14] | h[15] << 8};
}

TEST_F(Screenshot, CommandWritesNumberedTgaFilesOfTheFrameSize) {
  if (!KvEnsureDisplay()) GTEST_SKIP() << "no X display could be started";
  TempDir dir;
  // The texture manager takes its palette from the lump directory.
  wad::Writer w;
  w.add("PLAYPAL", wad::Bytes(768, 0));
  w.save(dir.file("pal.wad"), false);
  Z_InitWithSize(8 << 20);
  ASSERT_EQ(W_AddFile(dir.file("pal.wad").c_str()), 1);
  SetArgs("-window -width 320 -height 240");
  Sys_SetProgramDir(KV_RUN_DIR);
  ASSERT_EQ(BW_InitQGL(), 1);
  GL_Init();
  ASSERT_TRUE(GL_IsStarted());
  started = true;

  // The game writes through the engine's own screenshot export.
  static EngineExports withShots;
  withShots = *kv_engine_exports;
  withShots.fn[210] = BW_ExportTable()->fn[210];  // M_SaveScreenshotTGA
  kv_engine_exports = &withShots;

  ASSERT_NE(getcwd(chdirBack, sizeof(chdirBack)), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  StartModule();
  for (const char* expected : {"VORN00.TGA", "VORN01.TGA"}) {
    ASSERT_TRUE(Con_ExecuteLine("screenshot", 0));
    G_GameTicker();
    EXPECT_NE(TakeLog().find(std::string("Wrote ") + expected + ".\n"), std::string::npos);
    EXPECT_EQ(TgaSize(dir.file(expected)), std::make_pair(320, 240)) << expected;
  }
}

}  // namespace
