// A game module for the binding and start-up tests. Its callbacks log what
// they are called with; the second frame quits as the game's quit menu does.
// Variants (compile definitions): TEST_GAME_NO_API (no GetGameAPI),
// TEST_GAME_TABLE_SIZE (the size its table declares), TEST_GAME_REQUIRED
// and TEST_GAME_REQUIRED_TEXT (the engine version it requires).
#include <cstddef>
#include <cstring>

#include "kv/defs.h"
#include "kv/game_api.h"
#include "kv/imports.h"

#ifdef TEST_GAME_NO_API
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-variable"
#endif

#ifndef TEST_GAME_REQUIRED
#define TEST_GAME_REQUIRED 10704
#define TEST_GAME_REQUIRED_TEXT "1.8.4"
#endif

namespace {
EngineApiTable engine;
GameApiTable game;

void PreInit() {
  if (engine.version < TEST_GAME_REQUIRED)
    Con_FatalError("Ostyl requires at least Kelvarne " TEST_GAME_REQUIRED_TEXT "\n");
  BW_SetConfigName("TestGame.cfg");
  BW_SetMainDefsName("TestGame\\TestGame.qed");
  Con_Log("testgame: pre-init\n");
}
void PostInit() {
  Con_Log("testgame: post-init light %d water %d\n", static_cast<int>(BW_GetValue(57)), static_cast<int>(BW_GetValue(56)));
}
void Shutdown() { Con_Log("testgame: shutdown\n"); }
void InitTranslation() {
  auto* tables = reinterpret_cast<unsigned char*>(BW_GetValue(0x4001));
  Con_Log("testgame: translation %s\n", tables ? "tables" : "none");
}
int frames = 0;
void BeginFrame() {
  if (++frames == 1) Con_Log("testgame: first frame\n");
  else Sys_Exit();  // after one whole pass of the main loop
}
// The state actions the test definitions may name.
void ActionNothing() {}
const ActionLink actionLinks[] = {{"A_Nothing", ActionNothing}, {nullptr, nullptr}};
// The game's value query: its identification text (27) and its action table.
intptr_t GetValue(int id) {
  if (id == 27) return reinterpret_cast<intptr_t>("TestGame 1.0");
  return id == 0x4006 ? reinterpret_cast<intptr_t>(actionLinks) : 0;
}
void Ticker() {}
void BuildTiccmd(TicCmd*) {}
void Drawer() { Con_Log("testgame: drawer\n"); }
}  // namespace

#ifndef TEST_GAME_NO_API
extern "C" __attribute__((visibility("default"))) GameApiTable* GetGameAPI(EngineApiTable* given) {
  KV_CopyTablePrefix(&engine, given, static_cast<uint32_t>(given->size));
  game = GameApiTable{};
#ifdef TEST_GAME_TABLE_SIZE
  game.size = TEST_GAME_TABLE_SIZE;
#else
  game.size = sizeof(GameApiTable);
#endif
  game.G_PreInit = PreInit;
  game.G_PostInit = PostInit;
  game.G_Shutdown = Shutdown;
  game.G_GetValue = GetValue;
  game.G_Ticker = Ticker;
  game.G_BuildTiccmd = BuildTiccmd;
  game.BeginFrame = BeginFrame;
  game.G_Drawer = Drawer;
  game.MenuDrawer = Drawer;
  game.InitTranslation = InitTranslation;
  game.ticcmdSize = 8;
  game.sectorSize = 284;
  return &game;
}
#endif
