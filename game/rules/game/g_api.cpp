// The module's entry: the exchange of tables with the engine, the start-up
// steps before and after the engine's own, the value query, the merging of
// dropped tic commands, the player colour tables and the console background.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/player/p_player.h"
#include "game/rules/net/d_net.h"
#include "game/rules/save/sv_save.h"
#include "game/ui/automap/am_local.h"
#include "game/ui/statusbar/st_local.h"
#include "game/ui/intermission/wi_local.h"
#include "game/rules/xg/xg_types.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/ui/menus/m_local.h"
#include "kv/console.h"
#include "kv/defs.h"
#include "kv/fixed.h"
#include "kv/map.h"
#include "kv/imports.h"
#include "game/rules/game/g_qgl.h"
#include "kv/tables.h"
#include "kv/values.h"
#include "kv/version.h"

EngineApiTable engineTable;
GameApiTable gameTable;
Player players[GAME_MAXPLAYERS];

// Movement speeds of the tic commands: walk, run (-turbo scales them).
int forwardMove[2] = {25, 50};
int sideMove[2] = {24, 40};

namespace {
const char* const kVersionShort = KV_GAME_VERSION;
const char* const kVersionLong = KV_GAME_VERSION_LONG "\nOstyl is based on Qorl.";
const char* const kGameId = KV_GAME_ID;

// The next argument after the option, or NULL when the option is missing or
// is the last word.
const char* OptionParam(const char* option) {
  // ArgFind gives a position, with 0 for an absent option, so the word after it is i + 1 and
  // exists only while that is below ArgCount().
  int i = ArgFind(option);
  if (!i || i + 1 >= ArgCount()) return nullptr;
  return Argv(i + 1);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) GameApiTable* GetGameAPI(EngineApiTable* engine) {
  // Cleared before the copy, so entries beyond the size the engine states read as zero; a negative
  // size counts as 0, and a NULL engine leaves the whole table zero.
  engineTable = EngineApiTable{};
  if (engine) KV_CopyTablePrefix(&engineTable, engine, static_cast<uint32_t>(engine->size < 0 ? 0 : engine->size));

  gameTable = GameApiTable{};
  gameTable.size = sizeof(GameApiTable);
  gameTable.G_PreInit = G_PreInit;
  gameTable.G_PostInit = G_PostInit;
  gameTable.G_Shutdown = G_NoOp;
  gameTable.G_UpdateState = G_UpdateState;
  gameTable.G_GetValue = G_GetValue;
  gameTable.G_BuildTiccmd = G_BuildTiccmd;
  gameTable.G_DiscardTiccmd = G_DiscardTiccmd;
  gameTable.NetServerStart = D_NetServerStart;
  gameTable.NetServerStop = D_NetServerStop;
  gameTable.NetConnect = D_NetConnect;
  gameTable.NetDisconnect = D_NetDisconnect;
  gameTable.NetPlayerEvent = D_NetPlayerEvent;
  gameTable.NetWorldEvent = D_NetWorldEvent;
  gameTable.HandlePacket = H_HandlePacket;
  gameTable.G_Ticker = G_Ticker;
  gameTable.PrivilegedResponder = G_PrivilegedResponder;
  gameTable.MenuResponder = M_Responder;
  gameTable.G_Responder = G_Responder;
  gameTable.BeginFrame = nullptr;
  gameTable.EndFrame = G_NoOp;
  gameTable.G_Drawer = G_Drawer;
  gameTable.MenuDrawer = M_Drawer;
  gameTable.ConsoleBackground = G_ConsoleBackground;
  gameTable.InitTranslation = G_InitTranslation;
  gameTable.MobjThinker = P_MobjThinker;
  gameTable.MobjFriction = P_GetMobjFriction;
  gameTable.ticcmdSize = sizeof(TicCmd);
  gameTable.vertexSize = sizeof(Vertex);
  gameTable.segSize = sizeof(Seg);
  gameTable.sectorSize = sizeof(Sector);
  gameTable.subsectorSize = sizeof(Subsector);
  gameTable.nodeSize = sizeof(BspNode);
  gameTable.lineSize = sizeof(Line);
  gameTable.sideSize = sizeof(Side);
  gameTable.polyobjSize = 0;
  return &gameTable;
}

void G_NoOp() {}

void G_BindPlayers() {
  for (int i = 0; i < GAME_MAXPLAYERS; i++) {
    players[i].plr = BW_GetPlayerRecord(i);
    // The link runs both ways, from the game's player to the engine's record and back through
    // extraData; a player without a record has a NULL plr.
    if (players[i].plr) players[i].plr->extraData = &players[i];
  }
}

// Reads engineTable, so GetGameAPI must have filled it first; the version test stands ahead of all
// other set-up.
void G_PreInit() {
  if (engineTable.version < KV_GAME_REQUIRED_ENGINE)
    Con_FatalError("Ostyl requires at least Kelvarne " KV_GAME_REQUIRED_ENGINE_TEXT "\n");

  G_FetchRendererEntries();  // one the library lacks stays NULL

  G_SetConfigDefaults();
  G_BindPlayers();
  BW_SetConfigName("Ostyl.cfg");
  BW_SetMainDefsName("Corva\\Corva.qed");
  BW_SetValue(EV_TEXTURES_DIR, reinterpret_cast<intptr_t>(">Data\\Corva\\Textures\\"));
  B_RegisterActions(actions);
  BW_SetValue(EV_SKYFLAT_NAME, reinterpret_cast<intptr_t>("F_SKY1"));
  G_RegisterConsole();
  BW_AddStartupFile(">Data\\Corva\\Corva.wad");
  G_RegisterIWADs();
  SV_InitSaveDirs();
}

void G_PostInit() {
  Con_Log("KELVARNE " KV_GAME_VERSION_LONG "\n");
  XG_ReloadTypes();
  IdentifyVersion();
  M_DefaultBindings();
  G_SetViewSize(viewSizeVar, 0);
  G_MarkGlowing();
  P_InitValues();
  // Set first, so that a read which stores nothing leaves 0.
  monsterInfight = 0;
  G_ReadValue("AI|Infight", &monsterInfight);

  // These hold the option's position on the command line, not 1, so test them only for zero or
  // nonzero.
  noMonstersParm = ArgFind("-nomonsters");
  respawnParm = ArgFind("-respawn");
  fastParm = ArgFind("-fast");
  if (fastParm) fastMonsters = 1;
  devParm = ArgFind("-devparm");
  // Tested first, so -altdeath wins when both options are given; with neither, the value already
  // in cfg stays.
  if (ArgFind("-altdeath")) cfg.deathmatch = 2;
  else if (ArgFind("-deathmatch")) cfg.deathmatch = 1;

  Con_PrintWithFlags(CBLF_WHITE | CBLF_RULER | CBLF_CENTER, "%s", G_EditionBanner());
  Con_PrintWithFlags(CBLF_RULER, "\n");

  static const char* borders[9] = {"FLOOR7_2", "brdr_t", "brdr_r", "brdr_b", "brdr_l",
                                   "brdr_tl", "brdr_tr", "brdr_br", "brdr_bl"};
  borders[0] = gameMode == GM_BREVANE ? "GRNROCK" : "FLOOR7_2";
  R_SetViewBorderPatches(borders);

  // Skill counts from 0 but episode and map from 1: "-skill 3" gives 2, "-episode 3" gives 3. Both
  // options read a single character.
  int startSkill = 2, startEpisode = 1, startMap = 1;
  bool autoStart = false;
  if (const char* p = OptionParam("-skill")) {
    startSkill = p[0] - '1';
    autoStart = true;
  }
  if (const char* p = OptionParam("-episode")) {
    startEpisode = p[0] - '0';
    startMap = 1;
    autoStart = true;
  }
  // Comes after -episode and so overrides the map it set. In GM_BREVANE one number names the map,
  // as in "-warp 12"; otherwise two words give episode and map, as in "-warp 2 5".
  if (int i = ArgFind("-warp"); i && i + 1 < ArgCount()) {
    if (gameMode == GM_BREVANE) {
      startMap = static_cast<int>(strtol(Argv(i + 1), nullptr, 10));
    } else {
      startEpisode = Argv(i + 1)[0] - '0';
      startMap = Argv(i + 2)[0] - '0';
    }
    autoStart = true;
  }
  // Without a number the scale is 200, which turns walk 25 into 50 and run 50 into 100; a given
  // number is held to 10..400. The division drops the fraction: 25 at 150% is 37.
  if (int i = ArgFind("-turbo")) {
    int scale = 200;
    if (i + 1 < ArgCount()) {
      scale = atoi(Argv(i + 1));
      if (scale < 10) scale = 10;
      if (scale > 400) scale = 400;
    }
    Con_Log("turbo scale: %i%%\n", scale);
    for (int k = 0; k < 2; k++) {
      forwardMove[k] = forwardMove[k] * scale / 100;
      sideMove[k] = sideMove[k] * scale / 100;
    }
  }

  Con_Log("P_Init: Init Playloop state.\n");
  P_Init();
  Con_Log("HU_Init: Setting up heads up display.\n");
  HU_Init();
  Con_Log("ST_Init: Init status bar.\n");
  ST_Init();
  Con_Log("M_Init: Init miscellaneous info.\n");
  M_Init();

  if (const char* p = OptionParam("-loadgame")) {
    char name[256];
    SV_SaveGameFileName(p[0] - '0', name, sizeof(name));
    G_RequestLoadGame(name);
  }
  // Looks at the pending action rather than at the option, so the normal start below still runs
  // when no load is pending.
  if (gameAction == GAV_LOADGAME) return;
  if (autoStart || BW_GetValue(EV_NETGAME)) G_StartNewGame(startSkill, startEpisode, startMap);
  else G_StartTitle();
}

intptr_t G_GetValue(int id) {
  switch (id) {
    case 13: return reinterpret_cast<intptr_t>(kVersionShort);
    case 14: return reinterpret_cast<intptr_t>(kVersionLong);
    case 27: return reinterpret_cast<intptr_t>(kGameId);
    case 38:
    case 39: {
      int console = static_cast<int>(BW_GetValue(EV_CONSOLEPLAYER));
      if (console < 0 || console >= GAME_MAXPLAYERS) console = 0;
      // The setting is a float and becomes 16.16 fixed point here: 0.5 turns into 32768 and halves
      // the player's bob.
      fixed_t b = FixedMul(static_cast<fixed_t>(cfg.bobWeapon * 65536), players[console].bob);
      int angle = 128 * leveltime;
      if (id == 38) return FRACUNIT + FixedMul(b, finecosine[angle & FINEMASK]);
      // Half the mask keeps the index in the first half of the sine table, where no value is
      // negative, so this offset swings to one side of 32 units; the cosine above swings to both
      // sides of 1.
      return 32 * FRACUNIT + FixedMul(b, finesine[angle & (FINEMASK / 2)]);
    }
    case 0x4006: return reinterpret_cast<intptr_t>(actionLinks);
    default: return 0;
  }
}

void G_DiscardTiccmd(TicCmd* dropped, TicCmd* current) {
  current->buttons |= dropped->buttons & (BT_ATTACK | BT_USE);
  // A weapon change moves as a whole, flag and number, and only if the current command has none of
  // its own: merging numbers 1 and 2 bit by bit would give 3. A dropped 0x1C, a change to 3, and a
  // current 0x01 make 0x1D.
  if (!(dropped->buttons & BT_SPECIAL) && !(current->buttons & BT_SPECIAL) && (dropped->buttons & BT_CHANGE) &&
      !(current->buttons & BT_CHANGE))
    current->buttons |= dropped->buttons & (BT_CHANGE | BT_WEAPONMASK);
}

// Fills three tables of 256 bytes lying one after the other. Only colours 112 to 127 change,
// keeping their place within the 16: 115 becomes 99, 67 and 35.
void G_InitTranslation() {
  uint8_t* tables = reinterpret_cast<uint8_t*>(BW_GetValue(EV_TRANSLATION_TABLES));
  if (!tables) return;
  for (int i = 0; i < 256; i++) {
    if (i >= 112 && i <= 127) {
      tables[i] = static_cast<uint8_t>(96 + (i & 15));
      tables[256 + i] = static_cast<uint8_t>(64 + (i & 15));
      tables[512 + i] = static_cast<uint8_t>(32 + (i & 15));
    } else {
      tables[i] = tables[256 + i] = tables[512 + i] = static_cast<uint8_t>(i);
    }
  }
}

void G_ConsoleBackground(int* width, int* height) {
  // conFlat counts from the lump after the F_START marker, so 0 is the first one.
  GL_BindFlat(W_GetNumForName("F_START") + 1 + conFlat);
  int size = static_cast<int>(conZoom * 64);
  *width = *height = size;
}

void G_MarkGlowing() {
  if (ArgFind("-noglow")) return;
  char** texts = engineTable.texts ? *engineTable.texts : nullptr;
  if (!texts) return;
  for (int pass = 0; pass < 2; pass++) {
    const char* list = texts[pass == 0 ? 307 : 308];
    if (!list) continue;
    const char* p = list;
    while (*p) {
      while (*p && isspace(static_cast<unsigned char>(*p))) p++;
      // White space at the end of the list leads here; without this test an empty name would be
      // looked up.
      if (!*p) break;
      char word[9];
      int n = 0;
      while (*p && !isspace(static_cast<unsigned char>(*p))) {
        // Keeps at most 8 characters but still steps over the rest, so that the tail of a longer
        // word is not taken for another name.
        if (n < 8) word[n++] = *p;
        p++;
      }
      word[n] = 0;
      if (pass == 0) {
        int flat = W_FindNumForName(word);
        if (flat >= 0) BW_SetValue(EV_TEXTURE_GLOW, (flat & 0xFFFF) + 0x10000);
      } else {
        int tex = R_LookupTextureNum(word);
        // Textures differ from flats by the top bit: texture 5 is sent as 0x80010005, flat 5 as
        // 0x10005. The value stays unsigned until it is widened, so a 64-bit intptr_t does not
        // turn negative.
        if (tex != -1)
          BW_SetValue(EV_TEXTURE_GLOW, static_cast<intptr_t>(static_cast<uint32_t>((tex & 0xFFFF) | 0x80010000u)));
      }
    }
  }
}
