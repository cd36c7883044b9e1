// Stand-ins for the game's parts that are not written yet (see
// g_unbuilt.h). Each says once that it is not built yet.
#include "game/rules/g_unbuilt.h"
#include "game/ui/m_local.h"
#include "game/mapfix/mapfix.h"
#include "game/rules/level/p_setup.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "game/rules/g_local.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/specials/p_spec.h"
#include "kv/event.h"
#include "kv/imports.h"
#include "kv/values.h"

int menuRedraw = 0;

void G_NotBuilt(const char* what) {
  static std::set<std::string> told;
  if (told.insert(what).second) Con_Log("%s: not built yet.\n", what);
}

int D_NetServerStart(int before) {
  if (!before) G_NotBuilt("D_NetServerStart");
  return 1;
}
int D_NetServerStop(int before) {
  if (!before) G_NotBuilt("D_NetServerStop");
  return 1;
}
int D_NetConnect(int before) {
  if (!before) G_NotBuilt("D_NetConnect");
  return 1;
}
int D_NetDisconnect(int before) {
  if (!before) G_NotBuilt("D_NetDisconnect");
  return 1;
}
int D_NetPlayerEvent(int player, int event, void* data) {
  G_NotBuilt("D_NetPlayerEvent");
  return 0;
}
void H_HandlePacket(int from, int type, void* data, int length) { G_NotBuilt("H_HandlePacket"); }
void NetSv_Ticker() { G_NotBuilt("NetSv_Ticker"); }
void NetSv_SendGameState(int flags, int destination) { G_NotBuilt("NetSv_SendGameState"); }
void NetSv_SendPlayerState(int player, int destination, int flags, int reliable) {
  G_NotBuilt("NetSv_SendPlayerState");
}
void NetSv_Intermission(int flags, int state, int time) { G_NotBuilt("NetSv_Intermission"); }
void NetSv_SendMessage(int player, const char* text) { G_NotBuilt("NetSv_SendMessage"); }
// Nothing to send outside a network server.
void NetSv_Finale(int flags, const char* script) {
  if (BW_GetValue(EV_SERVER)) G_NotBuilt("NetSv_Finale");
}


int CCmdNotBuilt(int argc, char** argv) {
  Con_Log("%s: not built yet.\n", argv[0]);
  return 0;
}

void NetSv_SaveGame(uint32_t gameId) {
  if (BW_GetValue(EV_SERVER) && BW_GetValue(EV_NETGAME)) G_NotBuilt("NetSv_SaveGame");
}
void NetSv_LoadGame(uint32_t gameId) {
  if (BW_GetValue(EV_SERVER) && BW_GetValue(EV_NETGAME)) G_NotBuilt("NetSv_LoadGame");
}

void NetSv_SendFrags(Player* player) {
  if (BW_GetValue(EV_SERVER)) G_NotBuilt("NetSv_SendFrags");
}
void NetSv_KillMessage(Player* killer, Player* victim) {
  if (BW_GetValue(EV_SERVER)) G_NotBuilt("NetSv_KillMessage");
}
