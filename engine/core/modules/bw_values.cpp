/*
 * Gives loadable modules access to engine variables and services through numbered ids. Ids inside
 * the table's range go to a slot of pointers that says where to read and whether writing is
 * allowed; ids outside it are handled one by one in the switches of BW_GetValue and BW_SetValue. A
 * query takes two steps: BW_SetValue with the query's id stores the answer in
 * bw_values.queryResult, and BW_GetValue with EV_QUERY_RESULT fetches it. The next answered query
 * overwrites that result, so it must be read first.
 */
#include "engine/core/modules/bw_values.h"

#include "engine/core/modules/bw_netquery.h"

#include <cstring>

#include "kv/engine_exports.h"
#include "engine/core/console/con_main.h"
#include "engine/core/console/con_msg.h"
#include "engine/core/system/sys_window.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/defs/def_main.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/textures/gl_texprep.h"
#include "engine/render/data/r_data.h"
#include "engine/world/trace/p_geometry.h"

BwValues bw_values;
char bw_skyFlatName[9] = "F_SKY";
std::string bw_texturesDir;
uint8_t* bw_translationTables = nullptr;
int bw_translationSize = 0;

namespace {
EnginePlayer g_players[MAXPLAYERS];

// A null read pointer makes the value read as 0, and a null write pointer makes writes to it have
// no effect.
struct ValueSlot {
  int32_t* read;
  int32_t* write;
};

// Lets integers, fixed-point numbers, angles and other 4-byte variables share one pointer type; a
// variable of another size fails to compile.
template <typename T>
int32_t* Word(T& v) {
  static_assert(sizeof(T) == sizeof(int32_t));
  return reinterpret_cast<int32_t*>(&v);
}

// The position in the table is the id, so an entry must never be inserted or removed in the
// middle: gameReady is id 5 because it stands sixth, and the two empty entries hold ids 24 and 34.
// The pointers are set up once and stay valid because BW_ResetValues assigns to bw_values in
// place.
const ValueSlot* Table() {
  BwValues& v = bw_values;
// R and RW take a field of bw_values, RX and RWX a variable kept elsewhere; those with a W can
// also be written.
#define R(f) {Word(v.f), nullptr}
#define RW(f) {Word(v.f), Word(v.f)}
#define RX(var) {Word(var), nullptr}
#define RWX(var) {Word(var), Word(var)}
  static const ValueSlot table[NUM_ENGINE_VALUES] = {
      RX(screenWidth),     RX(screenHeight),      R(netGame),           R(isServer),
      R(isClient),         RW(gameReady),         R(skyFlatNum),        R(gameTic),
      RWX(viewWindow.x),   RWX(viewWindow.y),     RWX(viewWindow.width), RWX(viewWindow.height),
      RX(viewPixelWidth),  RX(viewPixelHeight),   RW(viewX),            RW(viewY),
      RW(viewZ),           RW(viewOffsetX),       RW(viewOffsetY),      RW(viewOffsetZ),
      RW(viewAngle),       RW(viewAngleOffset),   RW(consolePlayer),    RW(displayPlayer),
      {nullptr, nullptr},  RX(texMipmapMode),     RX(texFilterRaw),     RWX(vidResX),
      RWX(vidResY),        R(skyDetail),          RW(sfxVolume),        RW(musicVolume),
      RW(mouseInverseY),   RX(texGamma),          {nullptr, nullptr},       RW(fullBright),
      R(ccmdReturn),       RW(gotFrameGameState), RW(openRange),        R(openTop),
      R(openBottom),       R(lowFloor),           R(dedicated),         R(noVideo),
      RX(countMobjInfo.num), RW(gravity),           R(gotFrame),          R(playback),
      RX(countSounds.num), RX(defs.count[DEFK_MUSIC].num), RX(numlumps), RW(sendAllPlayers),
      RW(pspriteOffsetX),  RW(pspriteOffsetY),    RW(pspriteSpeed),     RW(playerThrustMul),
      RW(waterDynamics),   RW(lightRange),
  };
#undef R
#undef RW
#undef RX
#undef RWX
  return table;
}

void SetTexturesDir(const char* path) {
  if (!path) return;
  char resolved[512];
  M_ResolvePath(path, resolved);
  bw_texturesDir = resolved;
  // A closing slash of either kind is kept; otherwise a backslash is added, so that a file name
  // can be appended directly.
  if (bw_texturesDir.empty() || (bw_texturesDir.back() != '\\' && bw_texturesDir.back() != '/'))
    bw_texturesDir += '\\';
}

// Bits 28 to 31 hold the table number, bits 24 to 27 the class and the low 24 bits the sprite.
// Table 0 means no translation, and the class is then ignored. Each class has 7 tables of 256
// bytes, counted from 1: 0x21000005 is sprite 5 with table 2 of class 1, at offset (1 * 7 + 2 - 1)
// * 256 = 2048.
void BindSprite(uint32_t packed) {
  if (packed < 0x10000000u) {
    GL_BindSprite(static_cast<int>(packed & 0xFFFFFF));
    return;
  }
  uint32_t table = packed >> 28;
  uint32_t cls = (packed >> 24) & 0xF;
  long offset = (static_cast<long>(cls) * 7 + table - 1) * 256;
  // The whole 256-byte table must lie inside the data; otherwise nothing is bound and the request
  // is only logged.
  if (!bw_translationTables || offset + 256 > bw_translationSize) {
    Con_Log("BW_SetValue: no translation table %u of class %u.\n", table, cls);
    return;
  }
  GL_BindTranslatedSprite(static_cast<int>(packed & 0xFFFFFF), bw_translationTables + offset);
}
}  // namespace

// Variables that the table reaches outside bw_values, such as the view window, keep their
// contents.
void BW_ResetValues() {
  bw_values = BwValues{};
  snprintf(bw_skyFlatName, sizeof(bw_skyFlatName), "F_SKY");
  bw_texturesDir.clear();
  for (EnginePlayer& p : g_players) p = EnginePlayer{};
}

extern "C" intptr_t BW_GetValue(int id) {
  // Handled before the table because the result may be a text's address, which need not fit the
  // table's 32-bit words.
  if (id == EV_QUERY_RESULT) return bw_values.queryResult;
  if (id >= 0 && id < NUM_ENGINE_VALUES) {
    const ValueSlot& s = Table()[id];
    return s.read ? *s.read : 0;
  }
  switch (id) {
    case EV_TRANSLATION_TABLES: return reinterpret_cast<intptr_t>(bw_translationTables);
    case EV_TRACE_ADDRESS: return reinterpret_cast<intptr_t>(&trace);
    // The map information the level's preparation found (none before a map).
    case EV_MAP_NAME:
      // An empty name gives 0 just as a missing map does, so the caller has one case to test.
      return defCurrentMapInfo && defCurrentMapInfo->name[0] ? reinterpret_cast<intptr_t>(defCurrentMapInfo->name)
                                                              : 0;
    case EV_MAP_AUTHOR:
      return defCurrentMapInfo && defCurrentMapInfo->author[0]
                 ? reinterpret_cast<intptr_t>(defCurrentMapInfo->author)
                 : 0;
    case EV_MAP_MUSIC: return defCurrentMapInfo ? Def_MusicNumForId(defCurrentMapInfo->music) : -1;
    case EV_WINDOW_HANDLE: return reinterpret_cast<intptr_t>(Sys_MainWindow());
    case EV_NUM_STATES: return countStates.num;
    default: return 0;
  }
}

extern "C" void BW_SetValue(int id, intptr_t value) {
  if (id >= 0 && id < NUM_ENGINE_VALUES) {
    const ValueSlot& s = Table()[id];
    // Only the low 32 bits of the value are stored.
    if (s.write) *s.write = static_cast<int32_t>(value);
    return;
  }
  switch (id) {
    case EV_TEXTURE_HEIGHT_QUERY: bw_values.queryResult = R_TextureHeight(static_cast<int>(value)); return;
    case EV_TEXTURE_MASKED_QUERY: bw_values.queryResult = R_TextureHoled(static_cast<int>(value)); return;
    case EV_NET_QUERY: {
      intptr_t answer;
      // An unknown query keeps the previous result.
      if (BW_NetQuery(static_cast<int>(value), &answer)) bw_values.queryResult = answer;
      return;
    }
    case EV_SERVER_LIST: BW_FillServerList(reinterpret_cast<ServerListRequest*>(value)); return;
    case EV_MODEM_LIST: BW_FillModemList(reinterpret_cast<ModemListRequest*>(value)); return;
    case EV_SKYFLAT_NAME:
      // The precision stops reading after 8 characters, so a full 8-character name needs no
      // terminator and still fits the 9-byte buffer with its own.
      if (value) snprintf(bw_skyFlatName, sizeof(bw_skyFlatName), "%.8s", reinterpret_cast<const char*>(value));
      return;
    case EV_BIND_SPRITE: BindSprite(static_cast<uint32_t>(value)); return;
    case EV_TEXTURE_GLOW: R_SetGlowFlag(static_cast<uint32_t>(value)); return;
    case EV_TEXTURES_DIR: SetTexturesDir(reinterpret_cast<const char*>(value)); return;
    case EV_RESTRICT_COMMAND: Con_RestrictCommand(reinterpret_cast<const char*>(value)); return;
    case EV_MAP_CONSOLE_LINE:
      if (const auto* line = reinterpret_cast<const MapConsoleLine*>(value); line && line->text)
        bw_values.queryResult = Con_ExecuteLineFrom(line->text, line->silent,
                                                    line->source && *line->source ? line->source : "the map");
      return;
    default: return;
  }
}

// The pointer leads to the engine's own record, so changes made through it are seen by every
// holder, and BW_ResetValues clears the record in place.
extern "C" EnginePlayer* BW_GetPlayerRecord(int player) {
  if (player < 0 || player >= MAXPLAYERS) return nullptr;
  return &g_players[player];
}
