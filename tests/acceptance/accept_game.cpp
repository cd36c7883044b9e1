// A game module for the acceptance runs of the real program: it keeps
// running until the console quits, and adds three commands that the runs
// script: "shot" (file) writes the frame as a TGA through the engine,
// "conopen" opens the console, "fail" (text) ends the program through the
// fatal path; and a text variable, accept-text, that the configuration keeps.
#include <cstring>

#include "kv/console.h"
#include "kv/game_api.h"
#include "kv/imports.h"

namespace {
EngineApiTable engine;
GameApiTable game;
bool drawn = false;

int CCmdShot(int argc, char** argv) {
  if (argc != 2) return 0;
  M_SaveScreenshotTGA(argv[1], 24);
  Con_Log("shot: %s\n", argv[1]);
  return 1;
}
int CCmdConOpen(int, char**) {
  Con_SetOpen(1);
  return 1;
}
int CCmdFail(int argc, char** argv) {
  Con_FatalError("fail: %s\n", argc > 1 ? argv[1] : "");
  return 0;
}
char emptyText[] = "";
char* acceptText = emptyText;
const Cvar variables[] = {
    {"accept-text", 0, CVT_CHARPTR, &acceptText, 0, 0, "A text the runs store."},
    {nullptr, 0, 0, nullptr, 0, 0, nullptr},
};

const Ccmd commands[] = {
    {"shot", CCmdShot, "Writes the frame to a TGA file."},
    {"conopen", CCmdConOpen, "Opens the console."},
    {"fail", CCmdFail, "Ends the program with a fatal error."},
    {nullptr, nullptr, nullptr},
};

void PreInit() {
  BW_SetConfigName("Accept.cfg");
  BW_SetMainDefsName("Accept\\Accept.qed");
  BW_SetValue(0x4000, reinterpret_cast<intptr_t>("F_SKY1"));  // the sky flat of the IWADs
  Con_RegisterCommands(commands);
  Con_RegisterVariables(variables);
  Con_Log("accept: pre-init\n");
}
void PostInit() { Con_Log("accept: post-init\n"); }
void Shutdown() { Con_Log("accept: shutdown\n"); }
void Ticker() {}
void BuildTiccmd(TicCmd*) {}
// The game's action names (value 0x4006): none but the end mark.
struct ActionName {
  const char* name;
  void (*func)();
};
const ActionName noActions[] = {{nullptr, nullptr}};
intptr_t GetValue(int id) {
  if (id == 27) return reinterpret_cast<intptr_t>("Accept 1.0");
  if (id == 0x4006) return reinterpret_cast<intptr_t>(noActions);
  return 0;
}
// Every frame is dark blue where the console does not cover it.
void Drawer() {
  GL_UnbindTexture();
  GL_DrawColorRect(0, 0, 320, 200, 0, 0, 0.5f, 1);
  if (!drawn) Con_Log("accept: first frame drawn\n");
  drawn = true;
}
void MenuDrawer() {}
}  // namespace

extern "C" __attribute__((visibility("default"))) GameApiTable* GetGameAPI(EngineApiTable* given) {
  KV_CopyTablePrefix(&engine, given, static_cast<uint32_t>(given->size));
  game = GameApiTable{};
  game.size = sizeof(GameApiTable);
  game.G_PreInit = PreInit;
  game.G_PostInit = PostInit;
  game.G_Shutdown = Shutdown;
  game.G_GetValue = GetValue;
  game.G_Ticker = Ticker;
  game.G_BuildTiccmd = BuildTiccmd;
  game.G_Drawer = Drawer;
  game.MenuDrawer = MenuDrawer;
  game.ticcmdSize = 8;
  game.sectorSize = 284;
  return &game;
}
