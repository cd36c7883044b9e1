// Messages to a player: kept for the HUD, echoed to the console and sent on
// by a server.
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/net/d_net.h"
#include "kv/imports.h"
#include "kv/values.h"

namespace {
// Each player's pending message is a copy, so that a caller may pass text it
// is about to reuse.
char messageText[GAME_MAXPLAYERS][256];
}  // namespace

void P_SetPlayerMessage(Player* player, const char* text) {
  if (!player || player < players || player >= players + GAME_MAXPLAYERS) return;
  int number = static_cast<int>(player - players);
  if (!text) {
    player->message = nullptr;
    return;
  }
  if (text != messageText[number]) {
    strncpy(messageText[number], text, sizeof(messageText[number]) - 1);
    messageText[number][sizeof(messageText[number]) - 1] = 0;
  }
  player->message = messageText[number];
  if (number == BW_GetValue(EV_CONSOLEPLAYER) && (cfg.echoMsg & 0xFF)) Con_PrintWithFlags(8, "%s\n", text);
  if (BW_GetValue(EV_SERVER)) NetSv_SendMessage(number, text);
}
