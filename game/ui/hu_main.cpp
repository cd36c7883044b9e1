// The heads-up display: fonts and map names, messages into the log, chat,
// the level title and the weapon sprites handed to the engine.
#include "game/rules/g_local.h"
#include "game/rules/g_unbuilt.h"
#include "game/ui/hu_local.h"
#include "kv/imports.h"

PatchInfo hu_font[HU_FONTSIZE];
PatchInfo hu_font_a[HU_FONTSIZE];
PatchInfo hu_font_b[HU_FONTSIZE];
const char* mapNamesEpisodic[45];
const char* mapNamesBrevane[32];
const char* mapNamesKessarin[32];
const char* mapNamesQex[32];
int32_t chatOn = 0;
int chatDestination = HU_CHAT_EVERYBODY;
int hudShiftDown = 0, hudAltDown = 0;
int messageForced = 0;

void HU_Init() { G_NotBuilt("HU_Init"); }
void HU_Start() { G_NotBuilt("HU_Start"); }
void HU_Ticker() { G_NotBuilt("HU_Ticker"); }
void HU_Drawer() { G_NotBuilt("HU_Drawer"); }
int HU_Responder(InputEvent* ev) { return 0; }
void HU_SendChat(const char* text) { G_NotBuilt("HU_SendChat"); }
void HU_UpdateWeaponSprites() { G_NotBuilt("HU_UpdateWeaponSprites"); }
void HU_CopyPlayerSprites(int player) { G_NotBuilt("HU_CopyPlayerSprites"); }
int CCmdBeginChat(int argc, char** argv) { return CCmdNotBuilt(argc, argv); }
int CCmdMsgRefresh(int argc, char** argv) { return CCmdNotBuilt(argc, argv); }
