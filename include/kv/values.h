// Engine values: numbered engine variables and special queries, read and set
// through BW_GetValue and BW_SetValue by the game module and the plug-ins.
#pragma once

#include <cstdint>

enum EngineValueId {
  EV_SCREEN_WIDTH = 0,
  EV_SCREEN_HEIGHT = 1,
  EV_NETGAME = 2,
  EV_SERVER = 3,
  EV_CLIENT = 4,
  EV_GAME_READY = 5,            // a level is being played (set by the game)
  EV_SKYFLATNUM = 6,
  EV_GAMETIC = 7,
  EV_VIEWWINDOW_X = 8,
  EV_VIEWWINDOW_Y = 9,
  EV_VIEWWINDOW_WIDTH = 10,
  EV_VIEWWINDOW_HEIGHT = 11,
  EV_VIEWWIDTH = 12,            // pixels
  EV_VIEWHEIGHT = 13,
  EV_VIEWX = 14,
  EV_VIEWY = 15,
  EV_VIEWZ = 16,
  EV_VIEWX_OFFSET = 17,
  EV_VIEWY_OFFSET = 18,
  EV_VIEWZ_OFFSET = 19,
  EV_VIEWANGLE = 20,
  EV_VIEWANGLE_OFFSET = 21,
  EV_CONSOLEPLAYER = 22,
  EV_DISPLAYPLAYER = 23,
  EV_UNUSED24 = 24,             // no variable: reads 0
  EV_MIPMAPPING = 25,
  EV_SMOOTH_IMAGES = 26,
  EV_RES_X = 27,
  EV_RES_Y = 28,
  EV_SKY_DETAIL = 29,
  EV_SFX_VOLUME = 30,
  EV_MUSIC_VOLUME = 31,
  EV_MOUSE_INVERSE_Y = 32,
  EV_GAMMA = 33,
  EV_QUERY_RESULT = 34,         // answer of the queries 0x2000-0x2002 (a number or a text's address)
  EV_FULLBRIGHT = 35,
  EV_CCMD_RETURN = 36,          // result of the last net command
  EV_GOTFRAME_GAMESTATE = 37,   // the client has the game state (set by the game)
  EV_OPENRANGE = 38,
  EV_OPENTOP = 39,
  EV_OPENBOTTOM = 40,
  EV_LOWFLOOR = 41,
  EV_DEDICATED = 42,
  EV_NOVIDEO = 43,
  EV_NUMMOBJTYPES = 44,
  EV_GRAVITY = 45,
  EV_GOTFRAME = 46,
  EV_PLAYBACK = 47,
  EV_NUMSOUNDS = 48,
  EV_NUMMUSIC = 49,
  EV_NUMLUMPS = 50,
  EV_SEND_ALL_PLAYERS = 51,
  EV_PSPRITE_OFFSET_X = 52,
  EV_PSPRITE_OFFSET_Y = 53,
  EV_PSPRITE_SPEED = 54,
  EV_CPLAYER_THRUST_MUL = 55,
  EV_WATER_DYNAMICS = 56,
  EV_LIGHT_RANGE = 57,
  NUM_ENGINE_VALUES = 58,

  // BW_SetValue: queries whose answer goes to EV_QUERY_RESULT, and lists.
  EV_TEXTURE_HEIGHT_QUERY = 0x2000,
  EV_TEXTURE_MASKED_QUERY = 0x2001,
  EV_NET_QUERY = 0x2002,
  EV_SERVER_LIST = 0x2003,
  EV_MODEM_LIST = 0x2004,

  // Engine settings (set) and special queries (get).
  EV_SKYFLAT_NAME = 0x4000,     // set: text, at most 8 characters
  EV_TRANSLATION_TABLES = 0x4001,  // get: address of the player colour translation tables
  EV_BIND_SPRITE = 0x4002,      // set: packed sprite number
  EV_TRACE_ADDRESS = 0x4003,    // get: address of the current trace line
  EV_TEXTURE_GLOW = 0x4004,     // set: texture or flat glow change
  EV_MAP_NAME = 0x4007,         // get: name of the current map or NULL
  EV_MAP_AUTHOR = 0x4008,       // get: author of the current map or NULL
  EV_MAP_MUSIC = 0x4009,        // get: music number of the current map, -1 without map information
  EV_TEXTURES_DIR = 0x400A,     // set: the high-resolution textures directory
  EV_WINDOW_HANDLE = 0x400B,    // get: the main window
  EV_NUM_STATES = 0x400C,       // get: the number of run-time states
  EV_RESTRICT_COMMAND = 0x400D, // set: the name of a command that writes files or ends the game
  EV_MAP_CONSOLE_LINE = 0x400E, // set: a MapConsoleLine to run; it may not run such commands
};

// EV_MAP_CONSOLE_LINE: a console line that the map runs, and what runs it
// for the messages ("the map MAP01, line 12").
struct MapConsoleLine {
  const char* text;
  const char* source;
  int32_t silent;
};

// Answers of EV_NET_QUERY (the value: which one) in EV_QUERY_RESULT.
enum {
  NQ_PROTOCOL_NAME = 15,  // text: the active protocol
  NQ_SERVERS_FOUND = 16,  // 0 while searching
  NQ_IP_ADDRESS = 17,     // text
  NQ_IP_PORT = 18,
  NQ_SERIAL_PORT = 19,
  NQ_SERIAL_BAUD = 20,
  NQ_SERIAL_STOPBITS = 21,
  NQ_SERIAL_PARITY = 22,
  NQ_SERIAL_FLOW = 23,
  NQ_MODEM_INDEX = 24,
  NQ_MODEM_PHONE = 25,  // text
};

// One server of EV_SERVER_LIST.
struct ServerListEntry {
  char name[64];
  char description[128];
  int32_t players;
  int32_t maxPlayers;
  int32_t open;
  int32_t gameDataId;
  int32_t reserved[2];
};
static_assert(sizeof(ServerListEntry) == 216, "server list entry is 216 bytes");

// EV_SERVER_LIST: the caller asks for up to `asked` entries into its array.
struct ServerListRequest {
  int32_t asked;
  int32_t given;  // filled: entries written, 0 when no server is known
  ServerListEntry* entries;
};

// EV_MODEM_LIST: filled with the transport's modem names.
struct ModemListRequest {
  int32_t count;
  const char* const* names;
};
