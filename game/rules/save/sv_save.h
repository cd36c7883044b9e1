// Savegames and client saves: the game save of a slot (players, world, map
// objects, moving sectors, boss targets) and the client save that a server
// orders with a game id, written and read through the packed-file layer.
//
// Loading never trusts the file: it is read whole, decoded and checked
// against the map it names before the running game is touched; a file that
// does not fit is refused with a message and the game goes on as it was.
#pragma once

#include <cstddef>
#include <cstdint>

struct Mobj;
struct MobjBase;
struct Line;
struct Sector;
struct XgPlaneMover;

// ---- Files and directories
// The save directory ("savegame\" unless -savedir or -udir change it) and
// the client directory (the save directory + "client\"), both created.
void SV_InitSaveDirs();
const char* SV_SaveDir();
const char* SV_ClientDir();
void SV_SaveGameFileName(int slot, char* dest, size_t size);
void SV_ClientSaveFileName(uint32_t gameId, char* dest, size_t size);

// ---- Game saves
// 1 saved; 0 when the file could not be opened or written (logged).
int P_SaveGame(const char* path, const char* description);
// 1 loaded; 0 when the file could not be opened or was refused (logged),
// with the running game left as it was.
int SV_LoadGame(const char* path);
// Why SV_LoadGame last refused a file, a sentence for the player.
const char* SV_LoadRefusal();
// 1 and the description (24 bytes, the last 0) when the file is a game save.
int SV_GetSaveDescription(const char* path, char* description);

// ---- Client saves (on a network client whose player has a map object)
void SV_SaveClient(uint32_t gameId);
void SV_LoadClient(uint32_t gameId);

// ---- Thing archive: an object's archive number, 0 none.
enum { SV_MAX_ARCHIVED_THINGS = 32767 };
void SV_ClearThingArchive();
int SV_ThingArchiveNum(const void* mobj);
void SV_SetArchiveThing(Mobj* mobj, int number);
Mobj* SV_GetArchiveThing(int number);

// ---- Name archives of flats and textures
void SV_InitNameArchives();
int SV_FlatArchiveNum(int flat);
int SV_TextureArchiveNum(int texture);
