// Entry points of the game's parts that are not written yet: the net game,
// tic commands and player think, map objects, level setup, savegames, XG,
// level specials and the presentation (menus, HUD, status bar, automap,
// intermission, finales). Each reports once that it is not built yet and
// does no work; level setup and loading a save also go back to the title
// loop. They keep the names and parameters that the callers rely on, so
// that the real parts replace them one by one.
#pragma once

#include <cstddef>
#include <cstdint>

struct InputEvent;
struct Player;
struct IntermissionInfo;
struct MobjBase;
struct Mobj;
struct Line;
struct Sector;
struct MapThing;

// Net game callbacks and senders.
int D_NetServerStart(int before);
int D_NetServerStop(int before);
int D_NetConnect(int before);
int D_NetDisconnect(int before);
int D_NetPlayerEvent(int player, int event, void* data);
void H_HandlePacket(int from, int type, void* data, int length);
void NetSv_Ticker();
void NetSv_SendGameState(int flags, int destination);
void NetSv_SendPlayerState(int player, int destination, int flags, int reliable);
void NetSv_Intermission(int flags, int state, int time);
void NetSv_SendMessage(int player, const char* text);
// Tells the clients of a finale: flags 1 start (8 after the map), 2 end, 16 skip.
void NetSv_Finale(int flags, const char* script);
// Tells the clients to save or load their client saves of the game id.
void NetSv_SaveGame(uint32_t gameId);
void NetSv_LoadGame(uint32_t gameId);

// Players, map objects, level setup.
// Map objects, movement, the level's specials and the map analysis, which
// level setup calls.
struct MapThing;


// Console commands whose handlers belong to those parts.
int CCmdNotBuilt(int argc, char** argv);

// Called by the map objects' movement and collision rules.
// The frags of a player to every client; the kill message of a net game.
void NetSv_SendFrags(Player* player);
void NetSv_KillMessage(Player* killer, Player* victim);
