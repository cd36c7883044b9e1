// Loading a sound driver library: the operations land in their slots, the
// library is shut down before it is unloaded, and an incomplete or missing
// library is refused.
#include "engine/audio/sfx/sfx_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "engine/core/system/sys_library.h"

namespace {

class DriverLibrary : public testing::Test {
 protected:
  void SetUp() override {
    savedDir = Sys_ProgramDir();
    Sys_SetProgramDir(KV_AUDIO_LIB_DIR);
  }
  void TearDown() override { Sys_SetProgramDir(savedDir); }
  static std::string Log(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }
  std::string savedDir;
};

TEST_F(DriverLibrary, FillsTheSlotsInOrderAndShutsDownBeforeUnloading) {
  SfxDriver* d = nullptr;
  EXPECT_EQ(Log([&] { d = QS_LoadDriver("TestDriver"); }), "");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Getv, nullptr);  // the library has no QS_Getv

  SfxBuffer* buf = nullptr;
  float v[3] = {4, 5, 6};
  struct Case {
    std::function<void()> call;
    const char* log;
  } cases[] = {
      {[&] { EXPECT_EQ(d->Init(), 1); }, "QS_Init\n"},
      {[&] { buf = d->CreateBuffer(2, 16, 22050); }, "QS_CreateBuffer 2 16 22050\n"},
      {[&] { d->Load(buf, nullptr); }, "QS_Load\n"},
      {[&] { d->Play(buf); }, "QS_Play\n"},
      {[&] { d->Refresh(buf); }, "QS_Refresh\n"},
      {[&] { d->Stop(buf); }, "QS_Stop\n"},
      {[&] { d->Reset(buf); }, "QS_Reset\n"},
      {[&] { d->Event(1); }, "QS_Event 1\n"},
      {[&] { d->Set(buf, 3, 0.5f); }, "QS_Set 3 0.5\n"},
      {[&] { d->Setv(buf, 5, v); }, "QS_Setv 5 4\n"},
      {[&] { d->Listener(2, 36); }, "QS_Listener 2 36\n"},
      {[&] { d->Listenerv(7, v); }, "QS_Listenerv 7 4\n"},
      {[&] { d->DestroyBuffer(buf); }, "QS_DestroyBuffer\n"},
      {[&] { d->Shutdown(); }, "QS_Shutdown\ntest driver unloaded\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Log(c.call), c.log);
  EXPECT_NE(buf, nullptr);

  // Loaded again after the unload, the library works as before.
  d = QS_LoadDriver("TestDriver");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Log([&] { EXPECT_EQ(d->Init(), 1); }), "QS_Init\n");
  EXPECT_EQ(Log([&] { d->Shutdown(); }), "QS_Shutdown\ntest driver unloaded\n");
}

// A library whose QS_Init fails is unloaded again (without its shutdown: it
// never started); one that starts stays loaded until its shutdown.
TEST_F(DriverLibrary, ALibraryThatDoesNotStartIsUnloaded) {
  setenv("TEST_DRIVER_INIT_FAILS", "1", 1);
  SfxDriver* d = reinterpret_cast<SfxDriver*>(1);
  EXPECT_EQ(Log([&] { d = QS_StartDriver("TestDriver"); }), "QS_Init\ntest driver unloaded\n");
  EXPECT_EQ(d, nullptr);
  unsetenv("TEST_DRIVER_INIT_FAILS");
  EXPECT_EQ(Log([&] { d = QS_StartDriver("TestDriver"); }), "QS_Init\n");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Log([&] { d->Shutdown(); }), "QS_Shutdown\ntest driver unloaded\n");
  EXPECT_EQ(QS_StartDriver("Nowhere"), nullptr);
}

TEST_F(DriverLibrary, RefusesMissingAndIncompleteLibraries) {
  struct Case {
    const char* name;
    std::string log;
  } cases[] = {
      {"Nowhere", "QS_Load: Loading of " + Sys_LibraryPath("qsNowhere.dll") + " failed.\n"},
      // Without QS_Refresh the library is unloaded again.
      {"TestPartial", "test driver unloaded\nQS_Load: Loading of " + Sys_LibraryPath("qsTestPartial.dll") + " failed.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SfxDriver* d = reinterpret_cast<SfxDriver*>(1);
    EXPECT_EQ(Log([&] { d = QS_LoadDriver(c.name); }), c.log);
    EXPECT_EQ(d, nullptr);
  }
}

}  // namespace
