// Level setup: frees the previous level, reads the map (with the GL nodes of
// the companion file when it has them), has the engine build its blockmap,
// reject, links and polygons, spawns the map's things and players, runs the
// map analysis, the sector links and the specials, and starts the music.
#include "game/rules/level/p_setup.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "game/mapfix/mapfix.h"
#include "game/rules/level/p_levelmap.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/player/p_player.h"
#include "game/ui/hud/hu_local.h"
#include "game/rules/specials/p_spec.h"
#include "kv/defs.h"
#include "kv/game_api.h"
#include "kv/imports.h"
#include "kv/world.h"
#include "kv/values.h"
#include "kv/zone_tags.h"

// Set again from the command line at the start of each P_SetupLevel; there it decides whether
// LogSpawnSummary runs.
int verbose;
double blockmapBuildTime;

// Only the first numPlayerStarts entries belong to the current map. A player's startSpot is an
// index into this array, so the entries must keep their order from P_AssignPlayerStarts until the
// players are spawned.
MapThing playerStarts[MAX_PLAYER_STARTS];
int numPlayerStarts;
MapThing deathmatchStarts[MAX_DM_STARTS];
MapThing* deathmatchP = deathmatchStarts;

int bodyQueueSlot;
int itemRespawnHead, itemRespawnTail;
MobjBase* bossTargets[MAX_BOSS_TARGETS];
int numBossTargets, bossTargetNext;

namespace {

// The names of a map's lumps after its marker, and of the GL lumps after
// theirs; a map whose directory does not hold them in this order is refused.
const char* const kMapLumps[] = {"THINGS",  "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
                                 "SSECTORS", "NODES",   "SECTORS",  "REJECT",   "BLOCKMAP"};
const char* const kGLLumps[] = {"GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES"};

// What one spawned thing takes beside its record: its zone block's header and
// its link nodes.
constexpr size_t kThingLinkBytes = 64;

// Offsets from a marker lump, so 1 is the lump right after it. They run parallel to the name
// tables: kMapLumps[i] lies at marker + 1 + i, which puts BLOCKMAP, entry 9, at ML_BLOCKMAP = 10.
// A change in one must be made in the other.
enum { ML_THINGS = 1, ML_LINEDEFS, ML_SIDEDEFS, ML_VERTEXES, ML_SEGS, ML_SSECTORS, ML_NODES, ML_SECTORS,
       ML_REJECT, ML_BLOCKMAP };
enum { ML_GL_VERT = 1, ML_GL_SEGS, ML_GL_SSECT, ML_GL_NODES };

// The lumps in the order their marker needs: true, or the refusal logged.
bool LumpsInOrder(int marker, const char* const* names, int count, const char* what) {
  int numLumps = static_cast<int>(BW_GetValue(EV_NUMLUMPS));
  for (int i = 0; i < count; i++) {
    int lump = marker + 1 + i;
    // Tested before the name is asked for, so a marker near the end of the directory never leads
    // to a lump number past it.
    if (lump >= numLumps) {
      Con_Log("P_SetupLevel: map %s cannot be played: lump %s: the %s ends before it\n", levelMapName, names[i], what);
      return false;
    }
    const char* name = W_LumpName(lump);
    if (strncasecmp(name, names[i], 8)) {
      // The ninth byte stays zero, so a name that fills all eight characters is still terminated
      // when it is logged.
      char found[9] = {0};
      strncpy(found, name, 8);
      Con_Log("P_SetupLevel: map %s cannot be played: lump %s: %s stands in its place\n", levelMapName, names[i],
              found);
      return false;
    }
  }
  return true;
}

void FreeLevel() {
  S_ClearChannelEmitters();
  Z_FreeTagRange(ZONE_LEVEL, 99);
  P_ForgetLevelMap();
  P_ResetThinkers();
}

// A refused map leaves no level behind for the engine or the game.
int Refused() {
  // The start lists are emptied too, so no start of the refused map is left to spawn at. The
  // result is always 0, which lets P_SetupLevel end with "return Refused()" at whichever step
  // failed.
  Z_FreeTagRange(ZONE_LEVEL, 99);
  P_ForgetLevelMap();
  P_ResetThinkers();
  numPlayerStarts = 0;
  deathmatchP = deathmatchStarts;
  return 0;
}

// Things that only the 32-map game has: outside it the first ends the list.
bool EndsThingList(int type) {
  switch (type) {
    case 64: case 65: case 66: case 67: case 68: case 69: case 71: case 84: case 88: case 89: return true;
    default: return false;
  }
}

// With -verbose: what the map's things became, by editor number (-1 for the
// players' objects), and where player 1 stands.
void LogSpawnSummary() {
  std::map<int, int> counts;
  Thinker* head = engineTable.thinkerHead;
  const MobjInfo* info = engineTable.mobjInfo ? *engineTable.mobjInfo : nullptr;
  int numTypes = static_cast<int>(BW_GetValue(EV_NUMMOBJTYPES));
  // The thinker list is a ring whose head is no thinker of its own: the walk begins behind the
  // head and ends on coming back to it. Only entries run by P_MobjThinker are map objects, and the
  // cast below relies on that test.
  for (Thinker* th = head ? head->next : nullptr; th && th != head; th = th->next) {
    if (th->function != P_MobjThinker) continue;
    const MobjBase* mo = reinterpret_cast<const MobjBase*>(th);
    // A type outside the engine's table, or a missing table, is counted under -1 as well, so the
    // table is never read out of range.
    counts[info && mo->type >= 0 && mo->type < numTypes ? info[mo->type].vornEdNum : -1]++;
  }
  std::string line = "P_SetupLevel: map objects by editor number:";
  for (const auto& [editorNumber, count] : counts) line += " " + std::to_string(editorNumber) + ":" + std::to_string(count);
  Con_Log("%s\n", line.c_str());
  if (const MobjBase* mo = players[0].plr ? players[0].plr->mo : nullptr)
    Con_Log("P_SetupLevel: player 1 at %d %d, angle %u\n", mo->x >> 16, mo->y >> 16, mo->angle);
}

void PrintTitle() {
  const char* name = reinterpret_cast<const char*>(BW_GetValue(EV_MAP_NAME));
  const char* author = reinterpret_cast<const char*>(BW_GetValue(EV_MAP_AUTHOR));
  if (gameMission == MI_KESSARIN) {
    // Maps count from 1 and the table from 0. A map number outside 1 to 32 gives no name, and then
    // only the author is printed.
    name = gameMap >= 1 && gameMap <= 32 ? mapNamesKessarin[gameMap - 1] : nullptr;
    author = kessarinAuthor;
  } else if (gameMission == MI_QEX) {
    name = gameMap >= 1 && gameMap <= 32 ? mapNamesQex[gameMap - 1] : nullptr;
    author = "Team Qex";
  }
  if (!name && !author) return;
  Con_Print("\n");
  if (name) Con_PrintWithFlags(0x102, "%s\n", name);
  if (author) Con_PrintWithFlags(0x102, "Author: %s\n", author);
  Con_Print("\n");
}

}  // namespace

// The caller provides at least 9 bytes for name and 12 for glName. Map 7 of the GM_BREVANE game
// gives "map07" and "gl_map07"; episode 2, map 3 elsewhere gives "E2M3" and "GL_E2M3". The episode
// and map digits are single characters there, so both numbers must stay below 10.
void P_MapLumpName(int episode, int map, char* name, char* glName) {
  if (gameMode == GM_BREVANE) {
    snprintf(name, 9, map < 10 ? "map0%i" : "map%i", map);
    snprintf(glName, 12, map < 10 ? "gl_map0%i" : "gl_map%i", map);
  } else {
    name[0] = 'E';
    name[1] = static_cast<char>('0' + episode);
    name[2] = 'M';
    name[3] = static_cast<char>('0' + map);
    name[4] = 0;
    snprintf(glName, 12, "GL_E%iM%i", episode, map);
  }
}

// Answers 1 when the level is ready to play and 0 when the map was refused, with nothing of it
// kept. The previous level is freed before the new map is looked at, so a refusal does not bring
// it back.
int P_SetupLevel(int episode, int map, int playerMask, int skill) {
  verbose = ArgPresent("-verbose");
  wmInfo.maxFrags = 0;
  totalKills = totalItems = totalSecret = 0;
  wmInfo.parTime = 180;
  for (Player& p : players) p.killCount = p.itemCount = p.secretCount = 0;
  if (EnginePlayer* console = BW_GetPlayerRecord(static_cast<int>(BW_GetValue(EV_CONSOLEPLAYER))))
    console->viewZ = 1;
  FreeLevel();
  numBossTargets = bossTargetNext = 0;
  memset(bossTargets, 0, sizeof(bossTargets));

  char glName[12];
  P_MapLumpName(episode, map, levelMapName, glName);
  Con_Log("SetupLevel: %s", levelMapName);
  leveltime = mapTime = 0;

  int mapLump = W_GetNumForName(levelMapName);
  int glLump = W_FindNumForName(glName);
  // GL lumps count only when they come after the map's own marker; a set that lies before it is
  // ignored and the map's plain nodes are used.
  bool gl = glLump > mapLump;
  Con_Log(gl ? " (GL data found)\n" : "\n");
  // The ML_ offsets used below are valid only once this has passed, so it comes before any lump is
  // read.
  if (!LumpsInOrder(mapLump, kMapLumps, 10, "map")) return Refused();
  if (gl && !LumpsInOrder(glLump, kGLLumps, 4, "GL node list")) return Refused();
  levelSubsectorLump = gl ? "GL_SSECT" : "SSECTORS";

  // The order matters: sectors and side records must exist before the indices that name them can
  // be checked. The sides are therefore allocated ahead of the lines but filled in after them. The
  // chain stops at the first reader that fails.
  bool ok = P_LoadVertexes(mapLump + ML_VERTEXES, gl ? glLump + ML_GL_VERT : -1, levelMapName) &&
            P_LoadSectors(mapLump + ML_SECTORS) && P_AllocSideDefs(mapLump + ML_SIDEDEFS) &&
            P_LoadLineDefs(mapLump + ML_LINEDEFS) && P_LoadSideDefs(mapLump + ML_SIDEDEFS) && P_CheckLines();
  if (!ok) return Refused();
  blockmapBuildTime = P_SetupBlockmap(mapLump + ML_BLOCKMAP);
  if (gl)
    ok = P_LoadSubsectors(glLump + ML_GL_SSECT) && P_LoadNodes(glLump + ML_GL_NODES) &&
         P_LoadGLSegs(glLump + ML_GL_SEGS);
  else
    ok = P_LoadSubsectors(mapLump + ML_SSECTORS) && P_LoadNodes(mapLump + ML_NODES) && P_LoadSegs(mapLump + ML_SEGS);
  if (!ok || !P_CheckTree()) return Refused();
  int polygonFlags = gl ? 15 : 13;

  R_PrepareLevel(levelMapName, 0x80);
  P_CacheRejectMatrix(mapLump + ML_REJECT);
  if (!P_GroupLines()) return Refused();
  R_PrepareLevel(levelMapName, polygonFlags);

  bodyQueueSlot = 0;
  deathmatchP = deathmatchStarts;
  numPlayerStarts = 0;
  if (!P_LoadThings(mapLump + ML_THINGS)) return Refused();
  // Refusing here keeps P_AssignPlayerStarts from reaching its fatal error, so a map without
  // starts costs the level and not the whole program.
  if (numPlayerStarts == 0) {
    Con_Log("P_SetupLevel: map %s cannot be played: lump THINGS: No playerstarts!\n", levelMapName);
    return Refused();
  }
  // Must precede P_SpawnPlayers, which reads the startSpot chosen here.
  P_AssignPlayerStarts();
  P_SpawnPlayers();
  if (verbose) LogSpawnSummary();

  uint8_t analysisFlags = 0;
  AnalyzeMap(&analysisFlags);
  P_LoadSectorLinks(episode, map);
  itemRespawnHead = itemRespawnTail = 0;
  P_StartLevelSpecials();
  R_CacheLevelGraphics();
  PrintTitle();
  P_StartLevelMusic();
  P_SpawnWallStatics(&analysisFlags);

  // Sides whose lower texture is NUKE24 with no middle texture sit one unit lower.
  int nuke = R_LookupTextureNum("NUKE24");
  for (int32_t i = 0; i < levelMap.numLines; i++)
    for (int32_t sideNum : levelMap.lines[i].sideNum) {
      // A negative number means the line has no side there, as with the back of a one-sided line.
      if (sideNum < 0) continue;
      Side& side = levelMap.sides[sideNum];
      if (nuke >= 0 && side.bottomTexture == nuke && side.midTexture == 0) side.rowOffset += 0x10000;
    }
  return 1;
}

int P_LoadThings(int lump) {
  int count = W_LumpLength(lump) / MAPTHING_SIZE;
  // Each thing becomes a map object of the level, with its links: a map
  // whose things memory cannot hold beside the rest of the level is refused
  // before the first is spawned.
  const size_t need = static_cast<size_t>(count) * (sizeof(Mobj) + kThingLinkBytes);
  // A trial allocation only: it shows whether one block of that size can be had and is given back
  // at once, so that the spawning below can use the memory. An empty lump asks for 1 byte instead
  // of 0.
  void* room = Z_TryMalloc(need ? need : 1, ZONE_STATIC, nullptr);
  if (!room) {
    Con_Log("P_SetupLevel: map %s cannot be played: lump THINGS: %d things need %zu bytes, which does not fit in "
            "memory\n",
            levelMapName, count, need);
    return 0;
  }
  Z_Free(room);
  uint8_t* data = static_cast<uint8_t*>(Z_TryMalloc(count ? static_cast<size_t>(count) * MAPTHING_SIZE : 1,
                                                    ZONE_STATIC, nullptr));
  if (!data) {
    Con_Log("P_SetupLevel: map %s cannot be played: lump THINGS: its %d bytes do not fit in memory\n", levelMapName,
            W_LumpLength(lump));
    return 0;
  }
  if (count) W_ReadLump(lump, data);
  for (int i = 0; i < count; i++) {
    const uint8_t* p = data + i * MAPTHING_SIZE;
    MapThing thing;
    // The fields are little-endian, and the cast restores the sign: bytes C0 FF make 0xFFC0, which
    // is -64.
    thing.x = static_cast<int16_t>(p[0] | p[1] << 8);
    thing.y = static_cast<int16_t>(p[2] | p[3] << 8);
    thing.angle = static_cast<int16_t>(p[4] | p[5] << 8);
    thing.type = static_cast<int16_t>(p[6] | p[7] << 8);
    thing.options = static_cast<int16_t>(p[8] | p[9] << 8);
    if (gameMode != GM_BREVANE && EndsThingList(thing.type)) break;
    P_SpawnThing(&thing);
  }
  Z_Free(data);
  return 1;
}

void P_AddPlayerStart(const MapThing* thing) {
  // Starts beyond the array's size are dropped silently. The record is copied, since P_LoadThings
  // passes on a local that changes with each thing.
  if (numPlayerStarts < MAX_PLAYER_STARTS) playerStarts[numPlayerStarts++] = *thing;
}

// Outside a net game player 0 takes the last start of type 1, or spot 0 if there is none. In a net
// game a first pass matches players to starts by color, and a second places those left over.
void P_AssignPlayerStarts() {
  if (numPlayerStarts == 0) Con_FatalError("No playerstarts!\n");
  if (!BW_GetValue(EV_NETGAME)) {
    int spot = 0;
    for (int i = 0; i < numPlayerStarts; i++)
      if (playerStarts[i].type == 1) spot = i;
    players[0].startSpot = spot;
    return;
  }
  int used[MAX_PLAYER_STARTS] = {0};
  auto inGame = [](int i) { return players[i].plr && players[i].plr->inGame; };
  for (int i = 0; i < GAME_MAXPLAYERS; i++) {
    if (!inGame(i)) continue;
    // -1 marks a player as unplaced for the second pass.
    players[i].startSpot = -1;
    // Color c looks for the first unused start of type c + 1, so color 2 takes a start of type 3.
    for (int k = 0; k < numPlayerStarts; k++)
      if (playerStarts[k].type - 1 == cfg.playerColor[i] && used[k] == 0) {
        players[i].startSpot = k;
        used[k]++;
        break;
      }
  }
  // The least used start is taken, the lowest index on a tie. With two starts of types 1 and 2 and
  // three players of color 0, the first pass gives the first player spot 0; the others then get
  // spot 1 and spot 0 again.
  for (int i = 0; i < GAME_MAXPLAYERS; i++) {
    if (!inGame(i) || players[i].startSpot != -1) continue;
    int best = 0;
    for (int k = 1; k < numPlayerStarts; k++)
      if (used[k] < used[best]) best = k;
    players[i].startSpot = best;
    used[best]++;
  }
  Con_Print("Player starting spots:\n");
  for (int i = 0; i < GAME_MAXPLAYERS; i++)
    if (inGame(i)) Con_Print("- pl%i: color %i, spot %i\n", i, cfg.playerColor[i], players[i].startSpot);
}

void P_SpawnPlayers() {
  auto inGame = [](int i) { return players[i].plr && players[i].plr->inGame; };
  if (deathmatch) {
    for (int i = 0; i < GAME_MAXPLAYERS; i++)
      if (inGame(i)) {
        // The pointer may still name an object of the previous level, which is gone by now.
        players[i].plr->mo = nullptr;
        G_SpawnAtRandomStart(i);
      }
    return;
  }
  bool net = BW_GetValue(EV_NETGAME) != 0;
  // Outside a net game every further start of type 1 also gets an object for player 0. These come
  // before the loop below, so that the spawn at the chosen spot is the last one made for that
  // player.
  if (!net)
    for (int k = 0; k < numPlayerStarts; k++)
      if (playerStarts[k].type == 1 && k != players[0].startSpot) P_SpawnPlayerMobj(&playerStarts[k], 0);
  for (int i = 0; i < GAME_MAXPLAYERS; i++) {
    if (!inGame(i)) continue;
    P_SpawnPlayerMobj(&playerStarts[players[i].startSpot], i);
    // Players can share a spot when starts are few, so in a net game each new object is moved onto
    // its own position with P_StompMove to deal with whatever already stands there.
    if (net && players[i].plr->mo) {
      MobjBase* mo = players[i].plr->mo;
      P_StompMove(static_cast<Mobj*>(mo), mo->x, mo->y, 0);
    }
  }
}

// Episodes 1 to 3 have nine maps each in a row: episode 2, map 3 gives 9 + 3 = 12. Later episodes
// all use the table, and a map outside 1 to 9 takes its first entry.
int P_LevelMusicNumber(int episode, int map) {
  if (gameMode == GM_BREVANE) return map + 32;
  if (episode <= 3) return (episode - 1) * 9 + map;
  static const int kEpisode4[9] = {22, 20, 21, 5, 16, 13, 15, 14, 9};
  return map >= 1 && map <= 9 ? kEpisode4[map - 1] : kEpisode4[0];
}

void P_StartLevelMusic() {
  if (gameState != GS_LEVEL) return;
  int index = static_cast<int>(BW_GetValue(EV_MAP_MUSIC));
  // -1 means that no music is set for the map, and the number is then worked out from episode and
  // map.
  if (index == -1) index = P_LevelMusicNumber(gameEpisode, gameMap);
  S_StartMusicByIndex(index, 1);
}

int maxHealth = 100, healthLimit = 200, greenArmor = 100, blueArmor = 200;

void P_Init() {
  P_ReadSwitches();
  P_InitPicAnims();
  // Set again before reading, so that a second call does not start from values read by the first.
  maxHealth = 100;
  healthLimit = 200;
  greenArmor = 100;
  blueArmor = 200;
  G_ReadValue("Player|Max Health", &maxHealth);
  G_ReadValue("Player|Health Limit", &healthLimit);
  G_ReadValue("Player|Green Armor", &greenArmor);
  G_ReadValue("Player|Blue Armor", &blueArmor);
}
