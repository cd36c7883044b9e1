// The renderer library loader: -gl, the fetch by name, the version check
// and its messages.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/modules/bw_qgl.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_library.h"
#include "kv_test.h"

namespace {

struct LoaderCase {
  const char* commandLine;
  const char* programDir;  // "tests" (stand-in libraries) or "run" (the real one)
  int result;
  const char* message;  // part of the error box text, "" for none
};

void PrintTo(const LoaderCase& c, std::ostream* os) { *os << c.commandLine << " in " << c.programDir; }

class QglLoader : public ::testing::TestWithParam<LoaderCase> {
 protected:
  void TearDown() override {
    BW_ShutdownQGL();
    ArgShutdown();
  }
};

TEST_P(QglLoader, LoadsChecksAndReports) {
  const LoaderCase& c = GetParam();
  ArgInit(c.commandLine);
  ArgAddAlias("-gl", "-r");
  Sys_SetProgramDir(std::string(c.programDir) == "run" ? KV_RUN_DIR : KV_BINARY_DIR "/tests");
  testing::internal::CaptureStderr();
  int result = BW_InitQGL();
  std::string box = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, c.result) << box;
  if (*c.message) EXPECT_NE(box.find(c.message), std::string::npos) << box;
  else EXPECT_EQ(box, "");
  if (result) {
    EXPECT_NE(qgl.QG_Init, nullptr);
    EXPECT_NE(qgl.QG_ReadPixels, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QglLoader,
    ::testing::Values(
        LoaderCase{"Kelvarne", "run", 1, ""},
        LoaderCase{"Kelvarne -gl kvfakeqgl_v14.dll", "tests", 1, ""},
        LoaderCase{"Kelvarne -r kvfakeqgl_v14.dll", "tests", 1, ""},
        LoaderCase{"Kelvarne", "tests", 0, "BW_InitQGL: Loading of qrKVOpenGL.dll failed (error "},
        LoaderCase{"Kelvarne -gl kvfakeqgl_noread.dll", "tests", 0,
                   "BW_InitQGL: Rendering DLL kvfakeqgl_noread.dll is incompatible.\n"},
        LoaderCase{"Kelvarne -gl kvfakeqgl_v13.dll", "tests", 0,
                   "BW_InitQGL: Version 13 renderer found. Version 14 is required.\n"}));

TEST(QglProc, NamesOfTheLoadedLibrary) {
  ArgInit("Kelvarne");
  Sys_SetProgramDir(KV_RUN_DIR);
  EXPECT_EQ(BW_GetQGLProc("QG_Init"), nullptr);  // nothing loaded yet
  ASSERT_EQ(BW_InitQGL(), 1);
  EXPECT_EQ(BW_GetQGLProc("QG_Init"), reinterpret_cast<void*>(qgl.QG_Init));
  EXPECT_EQ(BW_GetQGLProc("QG_NoSuchEntry"), nullptr);

  // The game module's own fetch through the engine: 51 entry points, not
  // the initialisation, shutdown and depth-bias ones.
  QglTable game;
  EXPECT_EQ(QGL_FetchTable(&game, BW_GetQGLProc, true), nullptr);
  EXPECT_EQ(game.QG_Init, nullptr);
  EXPECT_EQ(game.QG_Shutdown, nullptr);
  EXPECT_EQ(game.QG_ZBias, nullptr);
  EXPECT_EQ(game.QG_Clear, qgl.QG_Clear);
  EXPECT_EQ(game.QG_ReadPixels, qgl.QG_ReadPixels);

  BW_ShutdownQGL();
  EXPECT_EQ(BW_GetQGLProc("QG_Init"), nullptr);
  EXPECT_EQ(qgl.QG_Init, nullptr);
  ArgShutdown();
}

}  // namespace
