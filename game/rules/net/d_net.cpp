// The engine's network callbacks (server start and stop, connect and
// disconnect, player and world events, the packet handler) and the net
// game's console commands setcolor and setmap.
#include "game/rules/net/d_net.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/player/p_player.h"
#include "game/ui/menus/m_local.h"
#include "game/ui/statusbar/st_local.h"
#include "kv/imports.h"
#include "kv/values.h"

namespace {
// Ties the engine's network events to the running game. Server start and the setmap command copy
// the configured rules into the live ones and begin a game, while stop and disconnect reset them.
// Events about players and the world spawn or retire players, answer handshakes and show messages
// on this computer. Incoming packets part by role: a client hands them to NetCl_HandlePacket, a
// server takes only colour requests. Colours live in cfg.playerColor, from where they are copied
// into the player's object and sent to the clients.
constexpr int SFX_CHAT = 87;
constexpr int SFX_CHAT_BREVANE = 108;

bool IsClient() { return BW_GetValue(EV_CLIENT) != 0; }
bool IsServer() { return BW_GetValue(EV_SERVER) != 0; }
// The range test comes first so that a bad number never indexes players.
bool InGame(int i) { return i >= 0 && i < GAME_MAXPLAYERS && players[i].plr && players[i].plr->inGame; }
int ConsolePlayer() { return static_cast<int>(BW_GetValue(EV_CONSOLEPLAYER)) & 15; }

const char* ClientName(int player) {
  const char* name = Net_ClientName(player);
  return name ? name : "";
}

// A level is running on this computer: players can be placed.
bool LevelRunning() { return gameState == GS_LEVEL && numPlayerStarts > 0; }

// Brings one client up to date: the game state first, then the info of the other players in the
// game. A repeated handshake carries GSF_REPEATED, which makes a client ignore the state unless it
// is playing a demo.
void Handshake(int player, int first) {
  if (player < 0 || player >= GAME_MAXPLAYERS) {
    Con_Log("D_NetWorldEvent: handshake for player %i, who cannot be; ignored.\n", player);
    return;
  }
  Con_Log("D_NetWorldEvent: Sending a %shandshake to player %i.\n", first ? "" : "(re)", player);
  players[player].update |= PSF_REBORN;
  NetSv_SendGameState(first ? GSF_NEW_GAME | GSF_POSITION : GSF_NEW_GAME | GSF_POSITION | GSF_REPEATED, player);
  for (int i = 0; i < GAME_MAXPLAYERS; i++)
    if (i != player && InGame(i)) NetSv_SendPlayerInfo(i, player);
}

void SectorSound(int parameter) {
  // The sector is in the high half and the sound in the low half: 0x00050021 is sound 33 in sector
  // 5. The mask keeps the sector from being negative, so only its upper bound needs a test.
  int sector = (parameter >> 16) & 0xFFFF;
  int sound = parameter & 0xFFFF;
  Sector* sectors = Sectors();
  if (!sectors || sector >= NumSectors()) {
    Con_Log("D_NetWorldEvent: a sound for sector %i, which the map does not have; ignored.\n", sector);
    return;
  }
  MobjBase* origin = reinterpret_cast<MobjBase*>(&sectors[sector].soundOrg);
  if (sound == 0) S_StopMatchingSounds(0, origin);
  else S_PlaySoundLocal(sound, origin);
}

// The message box of the menu over the title pages, which a key closes.
void ServerGone(const char* why) {
  // Static, so the text handed to M_StartMessage still exists after this function returns.
  static char box[256];
  snprintf(box, sizeof(box), "%s\n\npress a key.", why && *why ? why : "The network game has ended.");
  if (gameState == GS_LEVEL || gameState == GS_WAITING) G_StartTitle();
  M_StartMessage(box, nullptr, 0);
}

// Gives the player's object the colour in its translation bits.
void SetTranslation(int player) {
  Mobj* mo = P_PlayerMobj(&players[player]);
  if (!mo) return;
  // The old colour bits are cleared first; otherwise colour 1 set over colour 2 would give 3.
  mo->flags = (mo->flags & ~MF_TRANSLATION) | ((cfg.playerColor[player] & 3) << MF_TRANSSHIFT);
}
}  // namespace

int D_ChatSound() { return gameMode == GM_BREVANE ? SFX_CHAT_BREVANE : SFX_CHAT; }

void D_NetMessage(const char* text, int echo) {
  int keepEcho = cfg.echoMsg;
  // Sending is switched off around P_SetPlayerMessage so that the text stays on this computer.
  // Both saved values must be put back, or later messages of the server would not go out.
  int keepSend = netSvAllowSendMsg;
  if (!echo) cfg.echoMsg = 0;
  netSvAllowSendMsg = 0;
  P_SetPlayerMessage(&players[ConsolePlayer()], text);
  netSvAllowSendMsg = keepSend;
  cfg.echoMsg = keepEcho;
  S_PlaySoundLocal(D_ChatSound(), nullptr);
}

int D_NetServerStart(int before) {
  if (before) return 1;
  G_StopDemo();
  advanceDemo = 0;
  // The server's own player is number 0, so a colour above 3, which asks for the player number,
  // becomes 0.
  cfg.playerColor[0] = cfg.netColor > 3 ? 0 : cfg.netColor;
  deathmatch = cfg.deathmatch;
  noMonstersParm = cfg.noMonsters;
  respawnParm = cfg.respawn;
  cfg.jumpEnabled = cfg.jumpAllow;
  ST_LoadFaceBackground();
  G_StartNewGame(cfg.netSkill, cfg.netEpisode, cfg.netMap);
  M_CloseMenu();
  return 1;
}

int D_NetServerStop(int before) {
  if (before) return 1;
  deathmatch = 0;
  noMonstersParm = 0;
  // Cleared directly and not through endcycle, so no "MAP ROTATION ENDS" is sent.
  mapCycleState.cycling = 0;
  D_NetMessage("NETGAME ENDS", 1);
  return 1;
}

int D_NetConnect(int before) {
  if (before) return 1;
  if (IsClient()) NetCl_SendPlayerInfo();
  advanceDemo = 0;
  M_CloseMenu();
  return 1;
}

int D_NetDisconnect(int before) {
  if (before) return 1;
  deathmatch = 0;
  noMonstersParm = 0;
  G_StartTitle();
  return 1;
}

int D_NetPlayerEvent(int player, int event, void* data) {
  if (!BW_GetValue(EV_NETGAME)) return 1;
  if (player < 0 || player >= GAME_MAXPLAYERS) {
    Con_Log("D_NetPlayerEvent: event %i of player %i, who cannot be; ignored.\n", event, player);
    return 1;
  }
  char text[256];
  switch (event) {
    case 0:  // arrival
      if (IsServer()) {
        NetSv_NewPlayerEnters(player);
      } else if (player == ConsolePlayer()) {
        Con_Log("PE: (client) arrived in netgame.\n");
        // This client has no map yet. It waits for the server's game state packet and skips the
        // join message for itself.
        gameState = GS_WAITING;
        return 1;
      } else {
        Con_Log("PE: (client) player %i has arrived.\n", player);
        // A client only rebirths the newcomer locally; placing it on a start is done by the server
        // in NetSv_NewPlayerEnters.
        G_DoReborn(player);
      }
      snprintf(text, sizeof(text), "%s joined the game", ClientName(player));
      D_NetMessage(text, 1);
      break;
    case 1:  // exit
      Con_Log("PE: player %i has left.\n", player);
      players[player].playerState = PST_GONE;
      snprintf(text, sizeof(text), "%s left the game", ClientName(player));
      D_NetMessage(text, 1);
      if (IsServer() && LevelRunning()) P_AssignPlayerStarts();
      break;
    case 2: {  // chat from another player
      if (player == ConsolePlayer() || !data) break;
      const char* said = static_cast<const char*>(data);
      int count = 0;
      for (int i = 0; i < GAME_MAXPLAYERS; i++) count += InGame(i);
      // With fewer than three players the sender is obvious, so the name is left out. The "%s"
      // keeps percent signs in the chat from being read as formats.
      if (count < 3) snprintf(text, sizeof(text), "%s", said);
      else snprintf(text, sizeof(text), "%s: %s", ClientName(player), said);
      D_NetMessage(text, 0);
      break;
    }
    default: break;
  }
  return 1;
}

int D_NetWorldEvent(int event, int parameter, void* data) {
  switch (event) {
    case 0:  // handshake
      // Here data is only a flag: any non-null pointer means a first handshake, NULL a repeated
      // one.
      Handshake(parameter, data != nullptr);
      return 1;
    case 2:
      SectorSound(parameter);
      return 1;
    case 3:  // demo end
      gameState = GS_WAITING;
      if (!parameter) G_RequestTitleStep();
      deathmatch = noMonstersParm = respawnParm = 0;
      return 1;
    case 4:  // the server ended this client's game: the title pages, and why
      ServerGone(static_cast<const char*>(data));
      return 1;
    default: return 0;
  }
}

void H_HandlePacket(int from, int type, void* data, int length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  // An empty packet may come with a null pointer; a null pointer with a length may not.
  if (length < 0 || (!bytes && length > 0)) return;
  if (!IsClient()) {
    // A server takes nothing else from its clients.
    if (type == GPT_PLAYER_INFO) NetSv_ChangePlayerInfo(from, bytes, length);
    else Con_Log("H_HandlePacket: a packet of type %i from player %i was dropped: the server takes no such packet.\n", type, from);
    return;
  }
  NetCl_HandlePacket(type, bytes, length);
}

void NetSv_ChangePlayerInfo(int from, const uint8_t* data, int length) {
  if (from < 0 || from >= GAME_MAXPLAYERS || length < 1) {
    Con_Log("NetSv_ChangePlayerInfo: a colour request of %i bytes from player %i; dropped.\n", length, from);
    return;
  }
  // A value above 3 asks for a colour by player number: player 6 gets 6 % 4 = 2. The length test
  // above makes data[0] readable.
  int color = data[0] > 3 ? from % 4 : data[0];
  cfg.playerColor[from] = color;
  Con_Print("NetSv_ChangePlayerInfo: pl%i, col=%i\n", from, color);
  SetTranslation(from);
  if (LevelRunning()) P_AssignPlayerStarts();
  NetSv_SendPlayerInfo(from, static_cast<int>(NSP_TO_ALL));
}

int CCmdSetColor(int argc, char** argv) {
  if (argc != 2) {
    Con_Print("Usage: %s (color)\n", argv[0]);
    Con_Print("Color #%i uses the player number as color.\n", 4);
    return 1;
  }
  int color = atoi(argv[1]);
  // Clamped before the cast, because a uint8_t would wrap: 256 would become colour 0, and -1 would
  // become 255.
  cfg.netColor = static_cast<uint8_t>(color < 0 ? 0 : color > 255 ? 255 : color);
  if (!IsServer()) {
    // A client changes only its own wish here; the colour in use comes back from the server in a
    // player info packet.
    NetCl_SendPlayerInfo();
    return 1;
  }
  if (BW_GetValue(EV_DEDICATED)) return 0;
  cfg.playerColor[0] = cfg.netColor > 3 ? 0 : cfg.netColor;
  ST_LoadFaceBackground();
  SetTranslation(0);
  NetSv_SendPlayerInfo(0, static_cast<int>(NSP_TO_ALL));
  return 1;
}

// Map cycling also comes through here. The configured rules are taken over again on each map
// change, while the skill of the running game is kept. The arguments go through atoi, so text that
// is no number counts as 0.
int CCmdSetMap(int argc, char** argv) {
  if (!IsServer()) return 0;
  if (argc != 3) {
    Con_Print("Usage: %s (episode) (map)\n", argv[0]);
    return 1;
  }
  deathmatch = cfg.deathmatch;
  noMonstersParm = cfg.noMonsters;
  respawnParm = cfg.respawn;
  cfg.jumpEnabled = cfg.jumpAllow;
  G_RequestNewGame(gameSkill, atoi(argv[1]), atoi(argv[2]));
  return 1;
}
