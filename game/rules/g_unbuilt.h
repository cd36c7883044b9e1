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

// Players, map objects, level setup.
// Map objects, movement, the level's specials and the map analysis, which
// level setup calls.
struct MapThing;
void P_StartLevelSpecials();
void P_ReadSwitches();
void P_InitPicAnims();
void XG_ReadTypes();
// The animation frame-kind array of the animations' set-up (one byte per
// lump: 1 a flat, 2 a texture of an animation), NULL while it is not made.
const uint8_t* P_AnimFrameKinds();

// Savegames.
void SV_InitSaveDirs();
void SV_SaveGameFileName(int slot, char* dest, size_t size);
int SV_LoadGame(const char* path);
int SV_SaveGame(const char* path, const char* description);
int SV_GetSaveDescription(const char* path, char* description);  // 24 bytes

// Presentation.
void ST_Init();
void ST_Ticker();
void ST_Drawer(int fullscreen, int fullscreen2, int refresh);
int ST_Responder(InputEvent* ev);
void AM_Ticker();
void AM_Drawer();
int AM_Responder(InputEvent* ev);
void AM_Stop();
void WI_Start(IntermissionInfo* info);
void WI_Ticker();
void WI_Drawer();

// Console commands whose handlers belong to those parts.
int CCmdNotBuilt(int argc, char** argv);

// Called by the map objects' movement and collision rules.
// Line specials: crossing, shooting, using; XG events of a line.
void P_CrossLineSpecial(Line* line, int side, Mobj* thing);
void P_ShootLineSpecial(Mobj* thing, Line* line);
int P_UseLineSpecial(Mobj* thing, Line* line, int side);
int XG_ShootLine(Line* line, int side, Mobj* thing);
int XG_HitLine(Line* line, int side, Mobj* thing);
// The gravity of a sector (fixed).
int32_t XG_SectorGravity(Sector* sector);
// The movement factor of a sector (fixed, 1.0 normal).
int32_t XG_SectorMoveFactor(Sector* sector);
// The level's animated specials, once per world tic; a player standing in a
// special sector.
void P_UpdateSpecials();
void P_PlayerInSpecialSector(Player* player);
// The frags of a player to every client; the kill message of a net game.
void NetSv_SendFrags(Player* player);
void NetSv_KillMessage(Player* killer, Player* victim);
// Movers of the sectors tagged as the line is, by type: 1 when one started.
int P_StartDoors(Line* line, int type);
int P_StartFloors(Line* line, int type);
// Level setup.
void ST_Start();
