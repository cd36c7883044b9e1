// The built module Ostyl.so through the engine's library loader.
#include "engine/core/system/sys_library.h"
#include "game_fixture.h"
#include "kv/map.h"

namespace {

TEST(Module, LoadsThroughTheEngineLoaderWithOneGameEntry) {
  Sys_SetProgramDir(std::string(KV_RUN_DIR) + "/");
  void* lib = Sys_LoadLibrary("Ostyl.dll");
  ASSERT_NE(lib, nullptr) << Sys_LibraryError();
  auto entry = reinterpret_cast<GetGameApiFn>(Sys_GetProcAddress(lib, KV_GAME_API_ENTRY));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Sys_GetProcAddress(lib, "G_PreInit"), nullptr);  // nothing else is exported

  EngineApiTable engine{};
  engine.size = sizeof(EngineApiTable);
  engine.version = KV_ENGINE_VERSION;
  GameApiTable copy;
  KV_CopyTablePrefix(&copy, entry(&engine), sizeof(GameApiTable));
  EXPECT_EQ(copy.size, static_cast<int>(sizeof(GameApiTable)));
  EXPECT_NE(copy.G_PreInit, nullptr);
  EXPECT_NE(copy.G_Responder, nullptr);
  EXPECT_EQ(copy.ticcmdSize, 8);
  EXPECT_EQ(copy.sideSize, static_cast<int>(sizeof(Side)));
  // The action table of the loaded module answers through its value query.
  const ActionLink* links = reinterpret_cast<const ActionLink*>(copy.G_GetValue(0x4006));
  ASSERT_NE(links, nullptr);
  EXPECT_STREQ(links[12].name, "A_Chase");
  Sys_FreeLibrary(lib);
}

}  // namespace
