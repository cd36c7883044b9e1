// Game saves and client saves as whole files: the directories and file
// names, saving, loading (the file read whole, decoded and checked against
// the map it names before the running game is touched), the description
// for the load menu, and the client saves that a server orders.
#include <cstring>
#include <string>
#include <vector>

#include "game/rules/g_local.h"
#include "game/rules/net/d_net.h"
#include "game/rules/level/p_mapread.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/save/sv_local.h"
#include "game/rules/xg/xg_types.h"
#include "kv/game_api.h"
#include "kv/imports.h"
#include "kv/values.h"
#include "platform/lzss/lzss.h"

namespace {
// Writes and reads complete save files and keeps the directories they live in. Saving streams a
// header and the archive sections through one packed file. Loading reads the file into memory,
// decodes it into a SaveImage and checks that against a SaveShape taken from the map's lumps; only
// then is a new game started and the image applied to it. Client saves go the same way with fewer
// sections, and they reuse the running level when it is already the right map. A refused game load
// leaves its reason for the player in refusal.
std::string saveDir = "savegame\\";
std::string clientDir = "savegame\\client\\";

// Map lumps after the marker, as level setup reads them.
enum { ML_LINEDEFS = 2, ML_SIDEDEFS = 3, ML_SECTORS = 8 };
// 64 << 20 is 67108864 bytes; ReadPacked gives up before its buffer would grow beyond that.
constexpr size_t kMaxSaveBytes = 64u << 20;

// Null when the option is absent or is the last argument and so has no value behind it.
const char* OptionParam(const char* option) {
  int i = ArgFind(option);
  if (!i || i + 1 >= ArgCount()) return nullptr;
  return Argv(i + 1);
}

// A directory of the user directory: relative, without a drive or base
// prefix, never climbing out of it.
bool InsideUserDir(const std::string& dir) {
  std::string native;
  // Only the verdict matters here; the native path that comes with it is dropped.
  return XG_UserFilePath(dir.c_str(), &native);
}

// The whole unpacked file; false when it cannot be opened, is not a packed
// file, is damaged or is larger than any save.
bool ReadPacked(const char* path, std::vector<uint8_t>& bytes, std::string& why) {
  LZFile* f = LZ_Open(path, "rp");
  if (!f) {
    why = "couldn't open";
    return false;
  }
  uint8_t chunk[16384];
  size_t n;
  while ((n = LZ_Read(chunk, sizeof chunk, f)) > 0) {
    // Tested before the chunk is added, so a small packed file that unpacks to a huge size cannot
    // fill the memory.
    if (bytes.size() + n > kMaxSaveBytes) {
      LZ_Close(f);
      why = "is too large for a save in";
      return false;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  // The read loop ends on a count of 0, which does not tell an end from an error; the flag does,
  // and it has to be read before the close.
  bool damaged = f->flags & LZ_ERROR;
  LZ_Close(f);
  if (damaged) {
    why = "found a damaged packed file in";
    return false;
  }
  return true;
}

int FlatNum(const char* name) { return W_FindNumForName(name); }
int TextureNum(const char* name) { return R_LookupTextureNum(name); }
// Number 0 is accepted without asking the engine, so a side without a texture passes the check.
bool TextureExists(int number) { return number == 0 || R_GetTextureName(number) != nullptr; }
bool LineTypeExists(int id) { return XG_GetLineType(id) != nullptr; }
bool SectorTypeExists(int id) { return XG_GetSectorType(id) != nullptr; }

// The header of a save of the running game.
SaveHeader HeaderNow(uint32_t magic, const char* description) {
  SaveHeader h;
  h.magic = magic;
  h.version = SV_SAVE_VERSION;
  if (description) snprintf(h.description, sizeof h.description, "%s", description);
  // The skill takes the low seven bits because a game save keeps the fast monsters flag in the top
  // one: skill 2 with fast monsters is stored as 0x82.
  h.skill = static_cast<uint8_t>(gameSkill & 0x7F);
  h.episode = static_cast<uint8_t>(gameEpisode);
  h.map = static_cast<uint8_t>(gameMap);
  h.deathmatch = static_cast<uint8_t>(deathmatch);
  h.noMonsters = static_cast<uint8_t>(noMonstersParm);
  h.respawn = static_cast<uint8_t>(respawnParm);
  h.levelTime = leveltime;
  // The shift keeps only the low byte of the level time, on top of the millisecond clock: a level
  // time of 0x123 adds 0x23000000. The id ties a game save to the client saves named after it.
  h.gameId = Sys_ElapsedMs() + (static_cast<uint32_t>(leveltime) << 24);
  // A client header leaves these fields as SaveHeader sets them up.
  if (magic == SV_GAME_MAGIC) {
    h.gameMode = gameMode;
    if (fastMonsters) h.skill |= 0x80;
    for (int i = 0; i < GAME_MAXPLAYERS; i++) h.present[i] = players[i].plr && players[i].plr->inGame ? 1 : 0;
    // The two spare bytes keep the random cursors, so that a loaded game
    // goes on as the saved one would have.
    h.randomCursor = static_cast<uint8_t>(prndIndex);
    h.menuRandomCursor = static_cast<uint8_t>(rndIndex);
  }
  return h;
}

// The episode and map of a header as a new game would take them; false
// when the new game would take another map than the save's.
bool MapOfHeader(const SaveHeader& h, int* episode, int* map) {
  int maxEpisode = gameMode == GM_ALTIVOR ? 4 : gameMode == GM_MONDREL ? 1 : 3;
  int maxMap = gameMode == GM_BREVANE ? 99 : 9;
  *episode = h.episode;
  *map = h.map;
  // In this mode the episode is clamped instead of refused: 0 becomes 1 and 7 becomes 3. In the
  // other modes an episode out of range makes the result false.
  if (gameMode == GM_BREVANE) *episode = h.episode < 1 ? 1 : h.episode > maxEpisode ? maxEpisode : h.episode;
  return *map >= 1 && *map <= maxMap && (gameMode == GM_BREVANE || (*episode >= 1 && *episode <= maxEpisode));
}

// The players of the game that the saved players become.
void MapPlayers(const SaveHeader& h, const SaveImage& image, int mapping[16]) {
  // Marks current players already taken, so that two saved players never become the same one; a
  // saved player without a match keeps -1.
  bool loaded[16] = {false};
  bool net = BW_GetValue(EV_NETGAME) != 0;
  for (int j = 0; j < 16; j++) {
    mapping[j] = -1;
    if (!h.present[j]) continue;
    for (int i = 0; i < GAME_MAXPLAYERS; i++) {
      if (loaded[i] || !players[i].plr || !players[i].plr->inGame) continue;
      // Outside a network game the save's player is this computer's player
      // whatever its client id: a save copied from another computer loads.
      bool same = net ? Net_ClientId(i) == image.players[j].clientId : i == j;
      if (!same) continue;
      mapping[j] = i;
      loaded[i] = true;
      break;
    }
  }
}

constexpr const char* kDamaged = "the file is damaged.";
constexpr const char* kOtherGame = "it was saved in another game.";
constexpr const char* kOtherMap = "it does not fit its map.";

// Why the last load was refused, in the player's words.
const char* refusal = "";

// The log gets the exact reason and the player the short one. Only the pointer of forPlayer is
// kept, so it has to be text that lasts, such as the constants above. The false result becomes the
// 0 that SV_LoadGame returns.
bool Refuse(const char* path, const std::string& why, const char* forPlayer) {
  Con_Log("SV_LoadGame: \"%s\" was not loaded: %s\n", path, why.c_str());
  refusal = forPlayer;
  return false;
}
}  // namespace

// ---- Directories and names

void SV_InitSaveDirs() {
  // Set again on each call, so a rejected directory falls back to the default and not to an
  // earlier choice.
  saveDir = "savegame\\";
  int i = ArgFind("-savedir");
  if (i && i + 1 < ArgCount()) {
    std::string dir = Argv(i + 1);
    if (InsideUserDir(dir)) {
      // File names are appended directly to the directory, so it has to end in a separator.
      if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
      saveDir = dir;
    } else {
      Con_Log("SV_InitSaveDirs: \"%s\" is outside the user directory; the saves stay in \"%s\".\n",
              dir.c_str(), saveDir.c_str());
    }
  } else if (!i) {
    if (const char* udir = OptionParam("-udir")) {
      // The option -udir with the value mine gives .\mine\savegame\. It is looked at only when
      // -savedir is absent, even if that option came without a value.
      std::string dir = std::string(".\\") + udir + "\\savegame\\";
      if (InsideUserDir(dir)) saveDir = dir;
      else Con_Log("SV_InitSaveDirs: \"%s\" is outside the user directory; the saves stay in \"%s\".\n", udir,
                   saveDir.c_str());
    }
  }
  // Built only after saveDir is settled, since it lies inside it.
  clientDir = saveDir + "client\\";
  M_MakeDirectories(saveDir.c_str());
  M_MakeDirectories(clientDir.c_str());
}

const char* SV_SaveDir() { return saveDir.c_str(); }
const char* SV_ClientDir() { return clientDir.c_str(); }

// Slot 3 in the default directory gives savegame\PellSav3.ksg.
void SV_SaveGameFileName(int slot, char* dest, size_t size) {
  snprintf(dest, size, "%sPellSav%i.ksg", saveDir.c_str(), slot);
}

// The id is written as eight hexadecimal digits, so 0x1A2B gives PellCl00001A2B.wsg.
void SV_ClientSaveFileName(uint32_t gameId, char* dest, size_t size) {
  snprintf(dest, size, "%sPellCl%08X.wsg", clientDir.c_str(), gameId);
}

// ---- Shapes

void SV_FillLookups(SaveShape& shape) {
  // Fills the limits and lookup functions that decoding checks numbers and names against. They
  // depend on the loaded game data and not on the map, so they are kept apart from the shape
  // functions below.
  shape.numStates = static_cast<int32_t>(BW_GetValue(EV_NUM_STATES));
  shape.numMobjTypes = static_cast<int32_t>(BW_GetValue(EV_NUMMOBJTYPES));
  shape.numLumps = static_cast<int32_t>(BW_GetValue(EV_NUMLUMPS));
  State* states = engineTable.states ? *engineTable.states : nullptr;
  shape.maxSprite = 0;
  for (int i = 0; states && i < shape.numStates; i++)
    if (states[i].sprite > shape.maxSprite) shape.maxSprite = states[i].sprite;
  // Without a state table there is no valid state number, whatever the engine's count says.
  if (!states) shape.numStates = 0;
  shape.firstFlat = W_FindNumForName("F_START") + 1;
  shape.flatNum = FlatNum;
  shape.textureNum = TextureNum;
  shape.textureExists = TextureExists;
  shape.lineTypeExists = LineTypeExists;
  shape.sectorTypeExists = SectorTypeExists;
}

void SV_ShapeOfLevel(SaveShape& shape) {
  shape.numSectors = NumSectors();
  shape.numLines = NumLines();
  shape.numSides = NumSides();
  shape.lineSides.assign(shape.numLines, 0);
  // Each line gets a bit mask of its sides: 1 for the front, 2 for the back, 3 for both.
  for (int i = 0; i < shape.numLines; i++)
    shape.lineSides[i] = (Lines()[i].sideNum[0] >= 0 ? 1 : 0) | (Lines()[i].sideNum[1] >= 0 ? 2 : 0);
}

// Works out the same counts and side masks as SV_ShapeOfLevel, but from the raw map lumps, so a
// save can be checked while another level is still running.
bool SV_ShapeOfMap(int episode, int map, SaveShape& shape, std::string& error) {
  char name[12], glName[12];
  P_MapLumpName(episode, map, name, glName);
  int lump = W_FindNumForName(name);
  int numLumps = static_cast<int>(BW_GetValue(EV_NUMLUMPS));
  // The sector lump is the furthest one read, so this single test keeps the other offsets within
  // the directory too.
  if (lump < 0 || lump + ML_SECTORS >= numLumps) {
    error = std::string("its map ") + name + " is not in the loaded files";
    return false;
  }
  shape.numSectors = W_LumpLength(lump + ML_SECTORS) / MAPSECTOR_SIZE;
  shape.numSides = W_LumpLength(lump + ML_SIDEDEFS) / MAPSIDE_SIZE;
  int lineLump = lump + ML_LINEDEFS;
  shape.numLines = W_LumpLength(lineLump) / MAPLINE_SIZE;
  shape.lineSides.assign(shape.numLines, 0);
  if (shape.numLines > 0) {
    const auto* data = static_cast<const uint8_t*>(W_CacheLumpNum(lineLump, 1));
    for (int i = 0; i < shape.numLines; i++) {
      const uint8_t* p = data + static_cast<size_t>(i) * MAPLINE_SIZE;
      // Bytes 12 and 13 hold the back side, low byte first: 34 12 is side 0x1234, and FF FF means
      // none.
      bool back = (p[12] | p[13] << 8) != 0xFFFF;
      shape.lineSides[i] = 1 | (back ? 2 : 0);  // a missing front side becomes side 0
    }
    Z_Free(const_cast<uint8_t*>(data));
  }
  return true;
}

// Compares only what describes the map; the lookups are left out because a shape taken from the
// live level does not have them filled in.
bool SV_SameShape(const SaveShape& a, const SaveShape& b) {
  return a.numSectors == b.numSectors && a.numLines == b.numLines && a.numSides == b.numSides &&
         a.lineSides == b.lineSides;
}

// ---- Game saves

int P_SaveGame(const char* path, const char* description) {
  LZFile* f = LZ_Open(path, "wp");
  if (!f) {
    Con_Log("P_SaveGame: couldn't open \"%s\" for writing.\n", path);
    return 0;
  }
  SaveWriter w{f};
  // This word stands before the header, and SV_GetSaveDescription skips it to reach the
  // description.
  w.U32(SV_VERSION_WORD);
  SV_ClearThingArchive();
  // The objects get their numbers before any section asks for one, and loading links them again in
  // number order. The archive is cleared first, since a known object would keep its old number.
  SV_NumberThingsByLinkOrder();
  SV_InitNameArchives();
  SaveHeader h = HeaderNow(SV_GAME_MAGIC, description);
  SV_WriteHeader(w, h);
  // Passes on the id from the header; SV_LoadGame later hands the same id to NetSv_LoadGame.
  NetSv_SaveGame(h.gameId);
  P_ArchivePlayers(w);
  P_ArchiveWorld(w);
  P_ArchiveThinkers(w);
  P_ArchiveSpecials(w);
  P_ArchiveBrain(w);
  w.U8(SV_END_MARK);
  // The result of the close decides whether the save counts as written, so success is reported
  // only after it.
  if (LZ_Close(f) != 0) {
    Con_Log("P_SaveGame: writing \"%s\" failed.\n", path);
    return 0;
  }
  return 1;
}

int SV_LoadGame(const char* path) {
  skipBriefing = 1;
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadPacked(path, bytes, why)) {
    Con_Log("SV_LoadGame: %s \"%s\".\n", why.c_str(), path);
    // The comparison depends on the exact text that ReadPacked sets when the file cannot be
    // opened, so the two have to change together.
    refusal = why == "couldn't open" ? "it could not be read." : kDamaged;
    return 0;
  }
  SaveReader r{bytes.data(), bytes.size()};
  SaveImage image;
  if (!SV_DecodeGameStart(r, image.header)) return Refuse(path, r.error, kDamaged);
  const SaveHeader& h = image.header;
  // With -nosavecheck a save from another game mode goes on to the remaining checks, which still
  // apply.
  if (h.gameMode != gameMode && !ArgPresent("-nosavecheck")) {
    char text[80];
    snprintf(text, sizeof text, "SV_LoadGame: savegame not from gamemode %i.", gameMode);
    return Refuse(path, text, kOtherGame);
  }
  int episode, map, skill = h.skill & 0x7F;
  if (!MapOfHeader(h, &episode, &map)) return Refuse(path, "its map is not a map of this game", kOtherGame);
  if (skill > 4) return Refuse(path, "its skill is not one of 0..4", kDamaged);
  SaveShape shape;
  if (!SV_ShapeOfMap(episode, map, shape, why)) return Refuse(path, why, kOtherMap);
  SV_FillLookups(shape);
  // The last point at which a bad file is turned down with the running game still in place.
  if (!SV_DecodeGameBody(r, shape, image)) return Refuse(path, r.error, kDamaged);

  // The file fits: the game is started anew on its map and takes it over.
  fastMonsters = (h.skill & 0x80) ? 1 : 0;
  deathmatch = h.deathmatch;
  noMonstersParm = h.noMonsters;
  respawnParm = h.respawn;
  // The rules above are set first because the new game receives only skill, episode and map as
  // arguments.
  G_StartNewGame(skill, episode, map);
  SaveShape live;
  SV_ShapeOfLevel(live);
  // Applying the image loops over the live sector and line counts and indexes the records with
  // them, so a level of another shape would read past their ends. The old game is already gone
  // here, so this failure cannot bring it back.
  if (gameState != GS_LEVEL || !SV_SameShape(live, shape)) {
    Con_Log("SV_LoadGame: the level of \"%s\" could not be set up as it was saved.\n", path);
    refusal = kOtherMap;
    return 0;
  }
  // Set after the start of the new game, so that the saved time is the one that stays.
  leveltime = h.levelTime;
  int mapping[16];
  MapPlayers(h, image, mapping);
  // Done before the thinkers: this clears each player's object pointer, and MakeMobj then fills
  // it.
  for (int j = 0; j < 16; j++)
    if (mapping[j] >= 0) SV_ApplyPlayer(image.players[j], &players[mapping[j]]);
  P_UnArchiveWorld(image);
  P_UnArchiveThinkers(image, mapping);
  P_UnArchiveSpecials(image, true);
  // Comes after the specials, which still need the pending list that this call empties.
  SV_RelinkThings(image);
  // Saves before version 3 do not restore a boss target list.
  if (h.version >= 3) P_UnArchiveBrain(image);

  for (int i = 0; i < GAME_MAXPLAYERS; i++) {
    bool loaded = false;
    for (int j = 0; j < 16; j++) loaded |= mapping[j] == i;
    // A player in the game whom no saved player was mapped to is told so and then kicked; if the
    // save maps only to players 0 and 2, player 1 has to leave.
    if (loaded || !players[i].plr || !players[i].plr->inGame) continue;
    const char* text = G_Text(306);
    if (i == 0) P_SetPlayerMessage(&players[0], text);
    else NetSv_SendMessage(i, text);
    Con_ExecuteFormatted(0, "kick %i", i);
  }
  NetSv_LoadGame(h.gameId);
  char name[12], glName[12];
  P_MapLumpName(episode, map, name, glName);
  R_PrepareLevel(name, 0x40);
  // The random cursors are restored last, so that random numbers drawn while the level was set up
  // do not shift them.
  prndIndex = h.randomCursor;
  rndIndex = h.menuRandomCursor;
  return 1;
}

const char* SV_LoadRefusal() { return refusal; }

int SV_GetSaveDescription(const char* path, char* description) {
  LZFile* f = LZ_Open(path, "rp");
  if (!f) return 0;
  // Just enough for the version word and the header, so listing saves does not unpack whole files.
  // A shorter file makes the header decoding fail.
  uint8_t bytes[4 + SV_HEADER_SIZE];
  size_t n = LZ_Read(bytes, sizeof bytes, f);
  LZ_Close(f);
  SaveReader r{bytes, n};
  SaveHeader h;
  r.U32();
  if (!SV_DecodeHeader(r, h) || h.magic != SV_GAME_MAGIC) return 0;
  // The caller's buffer needs room for SV_DESCRIPTION_SIZE bytes; the last one is forced to 0 in
  // case the saved text fills the field.
  memcpy(description, h.description, SV_DESCRIPTION_SIZE);
  description[SV_DESCRIPTION_SIZE - 1] = 0;
  return 1;
}

// ---- Client saves

namespace {
// Null when this is not a client or its player has no object, which both client functions take as
// nothing to do. The mask keeps the player index within 0..15.
Mobj* ConsoleMobj() {
  if (!BW_GetValue(EV_CLIENT)) return nullptr;
  int console = static_cast<int>(BW_GetValue(EV_CONSOLEPLAYER)) & 15;
  return players[console].plr ? static_cast<Mobj*>(players[console].plr->mo) : nullptr;
}
}  // namespace

void SV_SaveClient(uint32_t gameId) {
  Mobj* mo = ConsoleMobj();
  if (!mo) return;
  Player* p = &players[BW_GetValue(EV_CONSOLEPLAYER) & 15];
  SV_InitNameArchives();
  char path[256];
  SV_ClientSaveFileName(gameId, path, sizeof path);
  LZFile* f = LZ_Open(path, "wp");
  if (!f) {
    Con_Log("SV_SaveClient: Couldn't open \"%s\" for writing.\n", path);
    return;
  }
  SaveWriter w{f};
  SV_ClearThingArchive();
  SaveHeader h = HeaderNow(SV_CLIENT_MAGIC, nullptr);
  // The server's id replaces the one that HeaderNow computed, so the header agrees with the file
  // name.
  h.gameId = gameId;
  SV_WriteHeader(w, h);
  // SV_LoadClient reads these values back in exactly this order. Unlike a game save, this file has
  // no version word, no map objects and no end mark.
  for (int32_t v : {mo->x, mo->y, mo->z, mo->floorz, mo->ceilingz}) w.I32(v);
  w.I32(static_cast<int32_t>(p->plr->clAngle));
  w.Float(p->plr->lookDir);
  SV_WritePlayer(w, p);
  P_ArchiveWorld(w);
  P_ArchiveSpecials(w);
  if (LZ_Close(f) != 0) Con_Log("SV_SaveClient: writing \"%s\" failed.\n", path);
}

void SV_LoadClient(uint32_t gameId) {
  if (!ConsoleMobj()) return;
  char path[256];
  SV_ClientSaveFileName(gameId, path, sizeof path);
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadPacked(path, bytes, why)) return;
  SaveReader r{bytes.data(), bytes.size()};
  SaveImage image;
  SaveHeader& h = image.header;
  if (!SV_DecodeHeader(r, h)) return;
  if (h.magic != SV_CLIENT_MAGIC) {
    Con_Log("SV_LoadClient: Bad magic!\n");
    return;
  }
  int episode, map;
  SaveShape shape;
  bool sameMap = h.episode == gameEpisode && h.map == gameMap;
  if (!MapOfHeader(h, &episode, &map) || (h.skill & 0x7F) > 4) {
    Con_Log("SV_LoadClient: \"%s\" names no map of this game.\n", path);
    return;
  }
  // On the same map the live level is measured and kept; otherwise the shape comes from the lumps,
  // before anything is changed.
  if (sameMap) SV_ShapeOfLevel(shape);
  else if (!SV_ShapeOfMap(episode, map, shape, why)) {
    Con_Log("SV_LoadClient: \"%s\" was not loaded: %s\n", path, why.c_str());
    return;
  }
  SV_FillLookups(shape);
  for (int32_t& v : image.clientPos) v = r.I32();
  image.clientAngle = r.I32();
  image.clientLook = r.Float();
  if (r.ok()) SV_DecodePlayer(r, shape, image.players[0]);
  // The sections are read in the order they were written, and the chain stops at the first that
  // fails. Up to here the running game is untouched.
  if (!r.ok() || !SV_DecodeWorld(r, shape, SV_SAVE_VERSION, image) || !SV_DecodeSpecials(r, shape, image)) {
    Con_Log("SV_LoadClient: \"%s\" was not loaded: %s\n", path, r.error.c_str());
    return;
  }

  deathmatch = h.deathmatch;
  noMonstersParm = h.noMonsters;
  respawnParm = h.respawn;
  gameSkill = h.skill & 0x7F;
  if (!sameMap) {
    G_StartNewGame(gameSkill, episode, map);
    SaveShape live;
    SV_ShapeOfLevel(live);
    if (gameState != GS_LEVEL || !SV_SameShape(live, shape)) return;
  }
  leveltime = h.levelTime;
  // Fetched again because starting a new game may have replaced the object found at the top.
  Mobj* mo = ConsoleMobj();
  if (!mo) return;
  Player* p = &players[BW_GetValue(EV_CONSOLEPLAYER) & 15];
  // The object is taken out of the map's links before its position changes and linked again at the
  // new one; otherwise it would stay listed at the old place.
  P_UnlinkMobj(mo);
  mo->x = image.clientPos[0];
  mo->y = image.clientPos[1];
  mo->z = image.clientPos[2];
  P_LinkMobj(mo);
  // Written after linking, so that the saved heights are the ones that remain.
  mo->floorz = image.clientPos[3];
  mo->ceilingz = image.clientPos[4];
  p->plr->clAngle = static_cast<angle_t>(image.clientAngle);
  mo->angle = p->plr->clAngle;
  p->plr->lookDir = image.clientLook;
  SV_ApplyPlayer(image.players[0], p);
  // SV_ApplyPlayer has just cleared this pointer, and no object records follow in a client save
  // that would set it again.
  p->plr->mo = mo;
  P_UnArchiveWorld(image);
  P_UnArchiveSpecials(image, false);
}
