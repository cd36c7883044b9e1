// The net game of the game module: the engine's network callbacks, the game
// packets (types 64 to 82) that carry the rules, HUD messages, the players'
// state, the intermission, finales and client saves between the server and
// its clients, map cycling and player entry on the server, and the net
// game's console commands. The server is authoritative; a client applies
// what it receives, after checking every byte of it.
#pragma once

#include <cstdint>

struct Player;

// Game packet types.
enum {
  GPT_GAME_STATE = 64,
  GPT_MESSAGE = 67,
  GPT_CONSOLEPLAYER_STATE = 68,
  GPT_PLAYER_STATE = 69,
  GPT_PSPRITE_STATE = 70,
  GPT_INTERMISSION = 75,
  GPT_FINALE = 76,
  GPT_PLAYER_INFO = 77,
  GPT_SAVE = 78,
  GPT_LOAD = 79,
  GPT_CONSOLEPLAYER_STATE2 = 81,
  GPT_PLAYER_STATE2 = 82,
};

// Flags of the game state packet.
enum { GSF_NEW_GAME = 1, GSF_POSITION = 2, GSF_REPEATED = 4 };

// Net update bits of the Player record (the flags of packets 68 and 69).
enum {
  PSF_STATE = 0x0001,  // state and armour type
  PSF_HEALTH = 0x0002,
  PSF_ARMOR_POINTS = 0x0004,
  PSF_POWERS = 0x0010,
  PSF_KEYS = 0x0020,
  PSF_FRAGS = 0x0040,
  PSF_VIEW_HEIGHT = 0x0080,
  PSF_OWNED_WEAPONS = 0x0100,
  PSF_AMMO = 0x0200,
  PSF_MAX_AMMO = 0x0400,
  PSF_COUNTERS = 0x0800,
  PSF_PENDING_WEAPON = 0x1000,
  PSF_READY_WEAPON = 0x2000,
  PSF_REBORN = 0x37F7,  // everything a player gets after a handshake or a rebirth
};
// Flags of packets 81 and 82.
enum { PSF2_OWNED_WEAPONS = 0x1 };

// Destination words of the game's sends.
constexpr uint32_t NSP_TO_ALL = 0x80000000u;
constexpr uint32_t NSP_RELIABLE_BIT = 0x40000000u;

// ---- Callbacks of the GameApiTable (the "before" call does nothing and
// every one returns 1, unless it says otherwise).
int D_NetServerStart(int before);
int D_NetServerStop(int before);
int D_NetConnect(int before);
int D_NetDisconnect(int before);
int D_NetPlayerEvent(int player, int event, void* data);
// 1 when the event was handled.
int D_NetWorldEvent(int event, int parameter, void* data);
void H_HandlePacket(int from, int type, void* data, int length);

// ---- Senders (on a client they do nothing)
void NetSv_Ticker();
void NetSv_SendGameState(int flags, int destination);
void NetSv_SendMessage(int player, const char* text);
void NetSv_SendPlayerState(int player, int destination, int flags, int reliable);
void NetSv_SendPlayerState2(int player, int destination, int flags, int reliable);
void NetSv_Intermission(int flags, int state, int time);
// Tells the clients of a finale: flags 1 start (8 after the map), 2 end, 16 skip.
void NetSv_Finale(int flags, const char* script);
void NetSv_SendPlayerInfo(int player, int destination);
void NetSv_SaveGame(uint32_t gameId);
void NetSv_LoadGame(uint32_t gameId);
// The frags of a player to every client; the kill message of a net game.
void NetSv_SendFrags(Player* player);
void NetSv_KillMessage(Player* killer, Player* victim);
void NetSv_ChangePlayerInfo(int from, const uint8_t* data, int length);
void NetCl_SendPlayerInfo();
// The screen filter number of a player's damage, bonus and radiation suit.
int NetSv_FilterNumber(const Player& player);
// Expands a kill message template: %1 the killer's name, %2 the victim's, %% a %.
void NetSv_ExpandKillMessage(char* dest, int size, const char* format, const char* killer, const char* victim);

// While it is 0 NetSv_SendMessage sends nothing (a purely local message).
extern int netSvAllowSendMsg;
// Shows a HUD message to the console player only, with the chat sound;
// echo 0 keeps it out of the console.
void D_NetMessage(const char* text, int echo);
int D_ChatSound();

// ---- Receivers (client)
void NetCl_HandlePacket(int type, const uint8_t* data, int length);

// ---- Map cycling and player entry (server)
struct CycleRules {
  int useTime, useFrags;
  int time;   // minutes
  int frags;
};
enum { CYCLE_PLAYING = 0, CYCLE_ANNOUNCE = 1, CYCLE_WARPING = 2 };
struct MapCycleState {
  int cycling;
  int index;      // current entry, from 0
  int phase;
  int countdown;  // tics
};
extern MapCycleState mapCycleState;
// The entry's map code (tens x 10 + units, or episode x 10 + map), -1 when
// the text has no such valid entry. rules may be NULL.
int MapCycle_Parse(int index, CycleRules* rules);
void MapCycle_Warp(int code);
void NetSv_CheckCycling();
void NetSv_NewPlayerEnters(int player);
// "MAP RULES: ..." of a rule set.
void MapCycle_RulesText(const CycleRules& rules, char* dest, int size);

// ---- Console commands
int CCmdSetColor(int argc, char** argv);
int CCmdSetMap(int argc, char** argv);
int CCmdMapCycle(int argc, char** argv);  // startcycle and endcycle
