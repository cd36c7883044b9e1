// The definition database and the records built from it, shared by the
// engine, the game module and the plug-ins.
//
// The database records are what the QED reader fills from definition files
// and lumps; plug-ins edit them in place during their definition hook. The
// run-time records (State, MobjInfo, SpriteName, SoundInfo, DetailInfo) are
// the tables the engine builds from the database after every reading; the
// query records (MapInfoQuery, FinaleQuery, XgLineType, XgSectorType) are
// filled by Def_Get.
//
// Records without pointers have their exact byte layout (checked below);
// records with pointers keep their fields in order with native pointers.
// Character fields are NUL-terminated inside their size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kv/types.h"

#define DEF_DATABASE_VERSION 5
#define DEF_FLAGS_TEXT 401  // room of every flags text field

// The 18 record kinds of the database, in the order of their arrays.
enum DefKind {
  DEFK_INCLUDE,
  DEFK_FLAG,
  DEFK_THING,
  DEFK_STATE,
  DEFK_SPRITE,
  DEFK_LIGHT,
  DEFK_MODEL,
  DEFK_SOUND,
  DEFK_MUSIC,
  DEFK_MAPINFO,
  DEFK_TEXT,
  DEFK_TEXTUREENV,
  DEFK_VALUE,
  DEFK_DETAIL,
  DEFK_GENERATOR,
  DEFK_FINALE,
  DEFK_LINETYPE,
  DEFK_SECTORTYPE,
  DEFK_COUNT
};

// A path of a further definition file or file pattern to read.
struct IncludeDef {
  char path[129];
};

struct FlagDef {
  char id[32];
  uint32_t value;
};

struct ThingDef {
  char id[32];
  int32_t vornEdNum;  // editor number
  char name[32];
  char spawnState[32];
  char seeState[32];
  char painState[32];
  char meleeState[32];
  char missileState[32];
  char crashState[32];
  char deathState[32];
  char xdeathState[32];
  char raiseState[32];
  char seeSound[32];
  char attackSound[32];
  char painSound[32];
  char deathSound[32];
  char activeSound[32];
  int32_t reactionTime;
  int32_t painChance;
  int32_t spawnHealth;
  float speed;
  float radius;
  float height;
  int32_t mass;
  int32_t damage;
  char flags[DEF_FLAGS_TEXT];
  char flags2[DEF_FLAGS_TEXT];
  char flags3[DEF_FLAGS_TEXT];
  char pad1751[1];
  int32_t misc[4];
};

struct StateDef {
  char id[32];
  char sprite[5];
  char flags[DEF_FLAGS_TEXT];
  char pad438[2];
  int32_t frame;
  int32_t tics;
  char action[32];  // a name of the game's ActionLink table
  char nextState[32];
  int32_t misc[3];
};

struct SpriteDef {
  char id[5];
};

struct LightDef {
  char state[32];
  float xOffset;
  float yOffset;
  float size;
  float color[3];
  char flags[DEF_FLAGS_TEXT];
  char pad457[3];
  int32_t flagsValue;  // filled by the run-time build
};

struct SubModelDef {
  char filename[129];
  char frame[32];
  char pad161[3];
  int32_t frameRange;
  char flags[DEF_FLAGS_TEXT];
  char pad569[3];
  int32_t skin;
  int32_t skinRange;
  float offset[3];
  float alpha;  // transparency
  float parm;
  uint8_t selSkinBits[2];  // mask, shift
  uint8_t selSkins[8];
  char shinySkin[32];
  char pad642[2];
  float shiny;
  float shinyColor[3];
};

struct ModelDef {
  char state[32];
  int32_t off;
  char sprite[5];
  char pad41[3];
  int32_t spriteFrame;
  char group[DEF_FLAGS_TEXT];
  char pad449[3];
  int32_t selector;
  char flags[DEF_FLAGS_TEXT];
  char pad857[3];
  float interMark;
  float interRange[2];
  int32_t skinTics;
  float scale[3];
  float resize;
  float offset[3];
  float shadowRadius;
  SubModelDef sub[4];
};

struct SoundDef {
  char id[32];
  char lumpName[32];
  char name[32];  // description
  char link[32];  // id of the linked sound
  int32_t linkPitch;
  int32_t linkVolume;
  int32_t priority;
  int32_t channels;  // maximum channels
  int32_t group;
  char flags[DEF_FLAGS_TEXT];
  char ext[129];  // external file name
  char pad678[2];
};

struct MusicDef {
  char id[32];
  char lumpName[32];
  char ext[129];
  char pad193[3];
  int32_t cdTrack;
};

struct SkyLayerDef {
  char flags[DEF_FLAGS_TEXT];
  char texture[32];
  char pad433[3];
  float offset;
  float colorLimit;
};

struct MapInfoDef {
  char id[32];  // map lump name
  char name[64];
  char author[32];
  char flags[DEF_FLAGS_TEXT];
  char music[32];
  char pad561[3];
  float parTime;
  float fogColor[3];
  float fogStart;
  float fogEnd;
  float fogDensity;
  float ambient;
  float gravity;
  float skyHeight;
  float horizonOffset;
  SkyLayerDef skyLayers[2];
};

struct TextEntryDef {
  char id[32];
  char* text;  // owned; as read, escape sequences included
};

struct TextureEnvDef {
  char id[32];
  int32_t count;  // {count, capacity} of the name list
  int32_t capacity;
  char (*textures)[32];  // owned
};

struct ValueDef {
  char* id;    // owned key, nested groups joined with "|"
  char* text;  // owned value
};

struct DetailDef {
  char wall[32];
  char flat[32];
  char detailLump[32];
  float scale;
  float strength;
  float maxDist;
};

struct GenStageDef {
  char type[32];  // flags text
  int32_t tics;
  float variance;        // tics randomness
  float radiusVariance;  // radius randomness
  float color[4];
  float radius;
  char flags[DEF_FLAGS_TEXT];
  char pad465[3];
  float bounce;
  float resistance;
  float gravity;
};

struct GeneratorDef {
  char state[32];  // starts the generator
  char flat[32];
  int32_t flatNum;  // filled by the run-time build
  char type[32];    // thing id of the particles' map object
  char type2[32];   // alternative thing id
  int32_t typeNum;  // filled by the run-time build
  int32_t type2Num;
  char damage[32];  // thing id of the damaging map object
  int32_t damageNum;
  char map[32];
  char flags[DEF_FLAGS_TEXT];
  char pad609[3];
  int32_t flagsValue;  // filled by the run-time build
  float speed;
  float speedVariance;
  float vector[3];
  float vectorVariance;
  float center[3];
  float minSpawnRadius;
  float spawnRadius;
  float maxDist;
  int32_t spawnAge;
  int32_t maxAge;
  int32_t particles;
  float spawnRate;
  float spawnRateVariance;
  int32_t presim;
  int32_t altStart;
  float altVariance;
  float force;
  float forceRadius;
  float forceAxis[3];
  float forceOrigin[3];
  GenStageDef stages[16];
};

struct FinaleDef {
  char before[32];
  char after[32];
  int32_t game;
  char* script;  // owned
};

struct LineTypeDef {
  int32_t id;
  char comment[64];
  char flags[DEF_FLAGS_TEXT];
  char flags2[DEF_FLAGS_TEXT];
  char flags3[DEF_FLAGS_TEXT];
  char lineClass[32];  // a flag name whose value is the class number
  char actType[32];    // event type, a flag name
  char pad1335[1];
  int32_t actCount;
  float actTime;
  int32_t actTag;
  int32_t aparm0, aparm1, aparm2, aparm3, aparm5, aparm7, aparm8;
  char aparm4[32];  // flags text
  char aparm6[32];  // flags text
  char aparm9[32];  // a thing id
  float tickerStart;
  float tickerEnd;
  int32_t tickerInterval;
  char actSound[32];
  char deactSound[32];
  int32_t evChain;
  int32_t actChain;
  int32_t deactChain;
  char wallSection[32];  // flags text
  char actTex[32];
  char deactTex[32];
  char actMsg[128];
  char deactMsg[128];
  float texMoveAngle;
  float texMoveSpeed;
  int32_t iparm[20];        // number forms
  char iparmStr[20][64];    // text forms
  float fparm[20];
  char sparm[5][128];
};

// The five chain slots: floor, ceiling, inside, ticker, and one no label fills.
struct SectorTypeDef {
  int32_t id;
  char comment[64];
  char flags[DEF_FLAGS_TEXT];
  char pad469[3];
  int32_t actTag;
  int32_t chain[5];
  char chainFlags[5][DEF_FLAGS_TEXT];
  char pad2501[3];
  float start[5];
  float end[5];
  float interval[5][2];  // minimum, maximum
  int32_t count[5];
  char ambientSound[32];
  float soundInterval[2];
  float texMoveAngle[2];  // floor, ceiling
  float texMoveSpeed[2];
  float windAngle;
  float windSpeed;
  float verticalWind;
  float gravity;
  float friction;
  char lightFunc[256];
  int32_t lightInterval[2];
  char colFunc[3][256];
  int32_t colInterval[3][2];
  char floorFunc[256];
  float floorMul;
  float floorOff;
  int32_t floorInterval[2];
  char ceilFunc[256];
  float ceilMul;
  float ceilOff;
  int32_t ceilInterval[2];
};

// One {count, capacity} pair of a growable array.
struct DefCount {
  int32_t num;
  int32_t max;
};

struct DefDatabase {
  int32_t version;
  char thingPrefix[10];
  char statePrefix[10];
  char spritePrefix[10];
  char modelPath[256];
  char modelFlags[DEF_FLAGS_TEXT];  // common model flags
  char pad691[1];
  float modelScale;   // default model scale
  float modelOffset;  // default model offset
  char sfxPrefix[10];
  char musPrefix[10];
  char textPrefix[10];
  char pad730[2];
  // One pair and one array per kind, in kind order.
  DefCount count[DEFK_COUNT];
  IncludeDef* includes;
  FlagDef* flags;
  ThingDef* things;
  StateDef* states;
  SpriteDef* sprites;
  LightDef* lights;
  ModelDef* models;
  SoundDef* sounds;
  MusicDef* music;
  MapInfoDef* mapInfo;
  TextEntryDef* text;
  TextureEnvDef* textureEnv;
  ValueDef* values;
  DetailDef* details;
  GeneratorDef* ptcGens;
  FinaleDef* finales;
  LineTypeDef* lineTypes;
  SectorTypeDef* sectorTypes;
};

// ---- Run-time tables ----

// A sprite name: 4 letters and a NUL.
struct SpriteName {
  char name[5];
};

struct State {
  int32_t sprite;  // index in the sprite names, -1 when unknown
  int32_t flags;
  int32_t frame;
  int32_t tics;
  void (*action)();  // from the ActionLink table, NULL for none
  int32_t nextState; // -1 when unknown
  int32_t misc[3];
  void* model;              // set by the renderer
  LightDef* light;          // NULL for none
  GeneratorDef* ptcGen;     // started by the state, NULL for none
};

struct MobjInfo {
  int32_t vornEdNum;
  int32_t spawnState;
  int32_t spawnHealth;
  int32_t seeState;
  int32_t seeSound;
  int32_t reactionTime;
  int32_t attackSound;
  int32_t painState;
  int32_t painChance;
  int32_t painSound;
  int32_t meleeState;
  int32_t missileState;
  int32_t crashState;
  int32_t deathState;
  int32_t xdeathState;
  int32_t deathSound;
  fixed_t speed;
  fixed_t radius;
  fixed_t height;
  int32_t mass;
  int32_t damage;
  int32_t activeSound;
  int32_t flags;
  int32_t flags2;
  int32_t flags3;
  int32_t raiseState;
  int32_t misc[4];
};

struct SoundInfo {
  int32_t data;  // the sound system's
  int32_t lumpNum;  // -1 when missing
  char lumpName[9];
  char name[32];  // description
  char pad49[3];
  SoundInfo* link;  // NULL when none
  int32_t linkPitch;
  int32_t linkVolume;
  int32_t priority;
  int32_t channels;
  int32_t usefulness;  // the sound system's
  int32_t flags;
};

struct DetailInfo {
  int32_t wallTexture;
  int32_t flatLump;
  int32_t detailLump;
  int32_t glTex;  // the renderer's; -1 here
};

// An entry of the game module's action table; the table ends with two NULLs.
struct ActionLink {
  const char* name;
  void (*func)();
};

// ---- Query records (Def_Get) ----

struct MapInfoQuery {
  const char* name;    // inside the MapInfoDef
  const char* author;  // inside the MapInfoDef
  int32_t music;       // -1 when none
  int32_t flags;
  float ambient;
  float gravity;
  float parTime;
};

struct FinaleQuery {
  const char* id;      // the matched map id inside the FinaleDef
  FinaleDef* def;
  int32_t game;        // set by the caller before the query
  const char* script;
};

struct XgLineType {
  int32_t id;
  int32_t flags;
  int32_t flags2;
  int32_t flags3;
  int32_t lineClass;
  int32_t actType;
  int32_t actCount;
  float actTime;
  int32_t actTag;
  int32_t aparm[10];
  float tickerStart;
  float tickerEnd;
  int32_t tickerInterval;
  int32_t actSound;
  int32_t deactSound;
  int32_t evChain;
  int32_t actChain;
  int32_t deactChain;
  int32_t wallSection;
  int32_t actTex;
  int32_t deactTex;
  const char* actMsg;    // inside the definition
  const char* deactMsg;
  float texMoveAngle;
  float texMoveSpeed;
  int32_t iparm[20];
  float fparm[20];
  const char* sparm[5];  // inside the definition
};

struct XgSectorType {
  int32_t id;
  int32_t flags;
  int32_t actTag;
  int32_t chain[5];
  int32_t chainFlags[5];
  float start[5];
  float end[5];
  float interval[5][2];
  int32_t count[5];
  int32_t ambientSound;
  float soundInterval[2];
  float texMoveAngle[2];
  float texMoveSpeed[2];
  float windAngle;
  float windSpeed;
  float verticalWind;
  float gravity;
  float friction;
  const char* lightFunc;  // inside the definition
  int32_t lightInterval[2];
  const char* colFunc[3];
  int32_t colInterval[3][2];
  const char* floorFunc;
  float floorMul;
  float floorOff;
  int32_t floorInterval[2];
  const char* ceilFunc;
  float ceilMul;
  float ceilOff;
  int32_t ceilInterval[2];
};

// Def_Get kinds.
enum {
  DEF_THING = 28,
  DEF_STATE = 29,
  DEF_SPRITE = 30,
  DEF_SOUND = 31,
  DEF_MUSIC = 32,
  DEF_MAPINFO = 33,
  DEF_TEXT = 34,
  DEF_VALUE = 35,
  DEF_XGDATA_LINES = 36,
  DEF_XGDATA_SECTORS = 37,
  DEF_FINALE_AFTER = 41,
  DEF_FINALE_BEFORE = 42,
  DEF_SOUND_BY_NAME = 45,
  DEF_SOUND_LUMPNAME = 46,
};

// Def_Set properties.
enum {
  DEF_ID = 47,
  DEF_LUMP = 48,
  DEF_CD_TRACK = 49,
};

// ---- Layouts ----

#define KV_DEF_LAYOUT(type, size) static_assert(sizeof(type) == (size), #type " layout");
KV_DEF_LAYOUT(IncludeDef, 129)
KV_DEF_LAYOUT(FlagDef, 36)
KV_DEF_LAYOUT(ThingDef, 1768)
KV_DEF_LAYOUT(StateDef, 524)
KV_DEF_LAYOUT(SpriteDef, 5)
KV_DEF_LAYOUT(LightDef, 464)
KV_DEF_LAYOUT(SubModelDef, 660)
KV_DEF_LAYOUT(ModelDef, 3548)
KV_DEF_LAYOUT(SoundDef, 680)
KV_DEF_LAYOUT(MusicDef, 200)
KV_DEF_LAYOUT(SkyLayerDef, 444)
KV_DEF_LAYOUT(MapInfoDef, 1496)
KV_DEF_LAYOUT(DetailDef, 108)
KV_DEF_LAYOUT(GenStageDef, 480)
KV_DEF_LAYOUT(GeneratorDef, 8408)
KV_DEF_LAYOUT(LineTypeDef, 4000)
KV_DEF_LAYOUT(SectorTypeDef, 4280)
KV_DEF_LAYOUT(MobjInfo, 120)
KV_DEF_LAYOUT(SpriteName, 5)
KV_DEF_LAYOUT(DetailInfo, 16)
#undef KV_DEF_LAYOUT
static_assert(offsetof(ThingDef, misc) == 1752 && offsetof(ThingDef, flags3) == 1350);
static_assert(offsetof(StateDef, frame) == 440 && offsetof(StateDef, misc) == 512);
static_assert(offsetof(LightDef, flagsValue) == 460);
static_assert(offsetof(ModelDef, sub) == 908 && offsetof(ModelDef, scale) == 876);
static_assert(offsetof(SubModelDef, selSkins) == 602 && offsetof(SubModelDef, shinyColor) == 648);
static_assert(offsetof(SoundDef, ext) == 549 && offsetof(MusicDef, cdTrack) == 196);
static_assert(offsetof(MapInfoDef, skyLayers) == 608 && offsetof(MapInfoDef, parTime) == 564);
static_assert(offsetof(GeneratorDef, stages) == 728 && offsetof(GeneratorDef, flagsValue) == 612);
static_assert(offsetof(GeneratorDef, damageNum) == 172 && offsetof(GenStageDef, bounce) == 468);
static_assert(offsetof(LineTypeDef, actCount) == 1336 && offsetof(LineTypeDef, aparm4) == 1376);
static_assert(offsetof(LineTypeDef, iparm) == 1920 && offsetof(LineTypeDef, sparm) == 3360);
static_assert(offsetof(SectorTypeDef, chainFlags) == 496 && offsetof(SectorTypeDef, start) == 2504);
static_assert(offsetof(SectorTypeDef, ambientSound) == 2604 && offsetof(SectorTypeDef, lightFunc) == 2680);
static_assert(offsetof(SectorTypeDef, ceilFunc) == 4008 && offsetof(SectorTypeDef, ceilInterval) == 4272);
static_assert(offsetof(DefDatabase, modelScale) == 692 && offsetof(DefDatabase, textPrefix) == 720);
static_assert(offsetof(DefDatabase, count) == 732);
static_assert(offsetof(MobjInfo, speed) == 64 && offsetof(MobjInfo, misc) == 104);
static_assert(offsetof(SoundInfo, name) == 17 && offsetof(SoundInfo, link) % alignof(void*) == 0);
