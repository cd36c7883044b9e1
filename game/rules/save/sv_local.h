// Inside the savegames: the byte streams, the decoded save (the staging
// area a file is read into and checked in before anything of the running
// game changes), the shape of the map a save must fit, and the writers,
// decoders and appliers of each section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/rules/save/sv_save.h"
#include "kv/world.h"

struct LZFile;
struct Player;
struct EnginePlayer;

constexpr uint32_t SV_VERSION_WORD = 0xAE000001u;
constexpr uint32_t SV_GAME_MAGIC = 0x1DEAD666u;
constexpr uint32_t SV_CLIENT_MAGIC = 0x2DEAD666u;
constexpr int SV_SAVE_VERSION = 4;
constexpr int SV_HEADER_SIZE = 68;
constexpr int SV_DESCRIPTION_SIZE = 24;
constexpr uint8_t SV_END_MARK = ',';

// Thinker classes of the map-object section and of the specials section.
enum { TC_END = 0, TC_MOBJ = 1, TC_XGMOVER = 2 };
enum {
  SC_CEILING = 0, SC_DOOR = 1, SC_FLOOR = 2, SC_PLAT = 3, SC_FLASH = 4, SC_STROBE = 5, SC_GLOW = 6,
  SC_FLICKER = 7, SC_ELEVATOR = 8, SC_SCROLLER = 9, SC_PUSHER = 10, SC_END = 11, SC_COUNT = 11
};
// Stored bytes of each special class (the thinker header included).
extern const int kSpecialSize[SC_COUNT];

// ---- Writing: field by field through the packed-file layer.
struct SaveWriter {
  LZFile* file = nullptr;
  void U8(int v);
  void I16(int v);
  void I32(int32_t v);
  void U32(uint32_t v) { I32(static_cast<int32_t>(v)); }
  void Float(float v);
  void Block(const void* data, size_t size);
};

// ---- Reading: from the whole file in memory, never past its end. A read
// past the end, or a check that fails, stops the decoding with the message.
struct SaveReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  std::string error;  // empty while the file fits

  bool ok() const { return error.empty(); }
  bool Need(size_t n);
  int U8();
  int I16();
  int32_t I32();
  uint32_t U32() { return static_cast<uint32_t>(I32()); }
  float Float();  // a value that is not a finite number fails
  void Block(void* out, size_t n);
  // Fails with the formatted message (the first one is kept).
  bool Fail(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // A value that must lie in lo..hi.
  bool Check(long value, long lo, long hi, const char* what);
};

// ---- The map a save must fit, and the lookups of the loaded files.
struct SaveShape {
  int32_t numSectors = 0;
  int32_t numLines = 0;
  int32_t numSides = 0;
  std::vector<uint8_t> lineSides;  // per line: bit 0 front side, bit 1 back side
  int32_t numStates = 0;
  int32_t numMobjTypes = 0;
  int32_t maxSprite = 0;           // the highest sprite number of a state
  int32_t numLumps = 0;
  int32_t firstFlat = 0;           // the lump after F_START (version 1 saves)
  int (*flatNum)(const char* name) = nullptr;     // -1 when no flat has the name
  int (*textureNum)(const char* name) = nullptr;  // -1 when no texture has the name
  bool (*textureExists)(int number) = nullptr;
  bool (*lineTypeExists)(int id) = nullptr;
  bool (*sectorTypeExists)(int id) = nullptr;
};

// ---- The decoded save.
struct SaveHeader {
  uint32_t magic = 0;
  int32_t version = 0;
  int32_t gameMode = 0;
  char description[SV_DESCRIPTION_SIZE] = {0};
  uint8_t skill = 0, episode = 0, map = 0, deathmatch = 0, noMonsters = 0, respawn = 0;
  uint8_t randomCursor = 0, menuRandomCursor = 0;  // the two bytes at 42 and 43
  int32_t levelTime = 0;
  uint8_t present[16] = {0};
  uint32_t gameId = 0;
};

struct PlayerSpriteRec {
  int32_t state = 0, tics = 0, sx = 0, sy = 0;
};
struct PlayerRec {
  uint32_t clientId = 0;
  int32_t playerState = 0;
  int32_t viewZ = 0, viewHeight = 0, deltaViewHeight = 0;
  float lookDir = 0;
  int32_t bob = 0, health = 0, armorPoints = 0, armorType = 0;
  int32_t powers[6] = {0}, keys[6] = {0};
  int32_t backpack = 0;
  int32_t frags[4] = {0};
  int32_t readyWeapon = 0, pendingWeapon = 0;
  int32_t weaponOwned[9] = {0}, ammo[4] = {0}, maxAmmo[4] = {0};
  int32_t attackDown = 0, useDown = 0, cheats = 0, refire = 0;
  int32_t killCount = 0, itemCount = 0, secretCount = 0, damageCount = 0, bonusCount = 0;
  int32_t extraLight = 0, fixedColormap = 0;
  uint8_t gameByte = 0;
  int32_t spare = 0;
  PlayerSpriteRec psprites[2];
  int32_t didSecret = 0;
};

struct XgFuncRec {
  int32_t reserved = 0;
  int16_t pos = 0, repeat = 0, timer = 0, maxTimer = 0;
  float value = 0, oldValue = 0;
};
struct XgSectorRec {
  int32_t id = 0;
  int32_t count[5] = {0}, chainTimer[5] = {0};
  int32_t timer = 0;
  uint8_t disabled = 0;
  XgFuncRec funcs[6];  // red, green, blue, floor, ceiling, light
};
struct SectorRec {
  uint8_t kind = 0;  // 0 plain, 1 texture offsets, 2 offsets and an XG state
  int32_t floorHeight = 0, ceilingHeight = 0;  // fixed
  int32_t floorPic = 0, ceilingPic = 0;        // flat (lump) numbers
  int32_t light = 0;
  uint8_t rgb[3] = {0};
  int16_t special = 0, tag = 0;
  float flatOffset[4] = {0};
  XgSectorRec xg;
};

struct XgLineRec {
  int32_t id = 0, count = 0;
  uint8_t active = 0, disabled = 0;
  int32_t timer = 0, tickerTimer = 0;
  int16_t activator = 0;
  int32_t idata = 0;
  float fdata = 0;
  int32_t chIdx = 0;
  float chTimer = 0;
};
struct SideRec {
  int32_t textureOffset = 0, rowOffset = 0;  // fixed
  int32_t top = 0, bottom = 0, mid = 0;      // texture numbers
};
struct LineRec {
  bool hasXg = false;
  int16_t flags = 0, special = 0, tag = 0;
  SideRec sides[2];
  XgLineRec xg;
};

struct MobjRec {
  int16_t archiveNum = 0, targetNum = 0;
  int32_t x = 0, y = 0, z = 0, angle = 0, sprite = 0, frame = 0, floorz = 0, ceilingz = 0, dropOffZ = 0;
  int16_t gear = 0;
  int32_t radius = 0, height = 0, momx = 0, momy = 0, momz = 0, gameValue = 0, type = 0, tics = 0,
          state = 0, flags = 0, health = 0, fakeFloorSector = 0, moveDir = 0, moveCount = 0,
          reactionTime = 0, threshold = 0;
  int32_t player = 0;  // player number + 1, 0 none
  int32_t lastLook = 0;
  uint8_t spawnPoint[10] = {0};
  uint8_t intFlags = 0;
};
struct XgMoverRec {
  int32_t sector = 0;
  uint8_t plane = 0;
  int32_t flags = 0;
  int32_t origin = 0;  // line index + 1, 0 none
  int32_t destination = 0, speed = 0, crushSpeed = 0, setTexture = 0, setSectorType = 0, startSound = 0,
          endSound = 0, moveSound = 0, minInterval = 0, maxInterval = 0, timer = 0;
};
struct ThinkerRec {
  uint8_t cls = TC_MOBJ;
  MobjRec mobj;
  XgMoverRec mover;
};
// A special as stored: its class and its bytes (the thinker header first).
struct SpecialRec {
  uint8_t cls = 0;
  uint8_t bytes[70] = {0};
};

struct SaveImage {
  SaveHeader header;
  // Game saves: the players present in the save; client saves: one.
  PlayerRec players[16];
  // Client saves: the console player's position, angle and look.
  int32_t clientPos[5] = {0};  // x, y, z, floor z, ceiling z
  int32_t clientAngle = 0;
  float clientLook = 0;
  std::vector<SectorRec> sectors;
  std::vector<LineRec> lines;
  std::vector<ThinkerRec> thinkers;
  std::vector<SpecialRec> specials;
  std::vector<int16_t> bossTargets;
  int bossNext = 0;
};

// ---- Decoding: each answers the reader's state (false with its error).
bool SV_DecodeHeader(SaveReader& r, SaveHeader& h);
bool SV_DecodePlayer(SaveReader& r, const SaveShape& shape, PlayerRec& p);
bool SV_DecodeWorld(SaveReader& r, const SaveShape& shape, int version, SaveImage& image);
bool SV_DecodeThinkers(SaveReader& r, const SaveShape& shape, SaveImage& image);
bool SV_DecodeSpecials(SaveReader& r, const SaveShape& shape, SaveImage& image);
bool SV_DecodeBrain(SaveReader& r, SaveImage& image);
// A whole game save after its version word and header: players, world, map
// objects, specials, boss targets and the end mark.
bool SV_DecodeGameBody(SaveReader& r, const SaveShape& shape, SaveImage& image);
// The version word and the header of a game save; the message names what is wrong.
bool SV_DecodeGameStart(SaveReader& r, SaveHeader& h);

// ---- Writing each section from the running game.
void SV_WriteHeader(SaveWriter& w, const SaveHeader& h);
void P_ArchivePlayers(SaveWriter& w);
void SV_WritePlayer(SaveWriter& w, const Player* p);
void P_ArchiveWorld(SaveWriter& w);
void P_ArchiveThinkers(SaveWriter& w);
void P_ArchiveSpecials(SaveWriter& w);
void P_ArchiveBrain(SaveWriter& w);
// Numbers the map objects in the order they were last linked into the map,
// so that loading links them back into the same order.
void SV_NumberThingsByLinkOrder();

// ---- Applying a decoded save to the running game (it fits: checked).
void SV_ApplyPlayer(const PlayerRec& rec, Player* p);
void P_UnArchiveWorld(const SaveImage& image);
// Map objects and XG plane movers; mapping: saved player -> current player (-1 none).
void P_UnArchiveThinkers(const SaveImage& image, const int mapping[16]);
// Specials; with `ordered`, each goes back to its place among the thinkers of
// the map-object section (otherwise after them).
void P_UnArchiveSpecials(const SaveImage& image, bool ordered);
void P_UnArchiveBrain(const SaveImage& image);
// Object pointers from archive numbers: targets and XG line activators.
void SV_RelinkThings(const SaveImage& image);

// The shape of the running level and of a map by its lumps; the lookups
// of the loaded files.
void SV_ShapeOfLevel(SaveShape& shape);
bool SV_ShapeOfMap(int episode, int map, SaveShape& shape, std::string& error);
void SV_FillLookups(SaveShape& shape);
bool SV_SameShape(const SaveShape& a, const SaveShape& b);

// Name archives as written and read (used by the world section).
int SV_NumFlatNames();
const char* SV_FlatName(int index);
int SV_NumTextureNames();
const char* SV_TextureName(int index);

// The think functions of the records the save knows, and the map-object
// thinker; the class of a thinker in the specials section (-1 none).
int SV_SpecialClassOf(Thinker* th);
Thinker* SV_ThinkerHead();
bool SV_IsRemoved(const Thinker* th);
// Every thinker of the list in order, skipping removed ones; the next one
// is taken before f runs.
template <typename F>
void SV_ForEachThinker(F f) {
  Thinker* head = SV_ThinkerHead();
  if (!head) return;
  for (Thinker* th = head->next; th && th != head;) {
    Thinker* next = th->next;
    if (!SV_IsRemoved(th)) f(th);
    th = next;
  }
}
