// The game module's shared state and functions of its shell: entry and
// tables, game loop and actions, edition and title loop, console
// registration, small services, script reader, screen and input.
// Declarations only: the engine is reached from the .cpp files through
// kv/imports.h.
#pragma once

#include <cstdint>

#include "game/rules/g_records.h"
#include "kv/bindings.h"
#include "kv/game_api.h"

struct InputEvent;
struct ActionLink;

// ---- Entry and tables
extern EngineApiTable engineTable;       // the game's copy of the engine's table
extern GameApiTable gameTable;         // the table handed to the engine
extern Player players[GAME_MAXPLAYERS];
extern GameConfig cfg;
// The eye-height setting in fixed units; one forced below 0 or above 1024
// units (far above any eye the view and the shots can use) is taken as the
// nearest of the two.
fixed_t G_EyeHeight();
// The status-bar size setting, one forced past 1..20 taken as the nearest.
int G_StatusBarSize();
extern WeaponInfo weaponInfo[NUM_WEAPONS];
extern int maxAmmo[NUM_AMMO];
extern int clipAmmo[NUM_AMMO];

extern "C" GameApiTable* GetGameAPI(EngineApiTable* engine);
void G_PreInit();
void G_PostInit();
void G_NoOp();
intptr_t G_GetValue(int id);
void G_DiscardTiccmd(TicCmd* dropped, TicCmd* current);
void G_InitTranslation();
void G_ConsoleBackground(int* width, int* height);
void G_BindPlayers();
void G_MarkGlowing();
void G_SetConfigDefaults();

// The GameAction table and its record indexes.
enum {
  GA_TURNLEFT, GA_TURNRIGHT, GA_FORWARD, GA_BACKWARD, GA_STRAFELEFT, GA_STRAFERIGHT,
  GA_FIRE, GA_USE, GA_STRAFE, GA_SPEED,
  GA_WEAPON1, GA_WEAPON2, GA_WEAPON3, GA_WEAPON4, GA_WEAPON5, GA_WEAPON6, GA_WEAPON7,
  GA_WEAPON8, GA_WEAPON9, GA_NEXTWEAPON, GA_PREVIOUSWEAPON,
  GA_MLOOK, GA_JLOOK, GA_LOOKUP, GA_LOOKDOWN, GA_LOOKCENTER, GA_JUMP, GA_DEMOSTOP,
  GA_TOGGLEFIST, GA_TOGGLESHOTGUN,
  NUM_GAME_ACTIONS
};
extern GameAction actions[NUM_GAME_ACTIONS + 1];
extern const ActionLink* const actionLinks;  // ends with two NULLs
extern const int numActionLinks;

// ---- Game loop and actions
enum GameState { GS_LEVEL = 0, GS_INTERMISSION = 1, GS_DEMOSCREEN = 3, GS_WAITING = 4, GS_INFINE = 5 };
enum GameActionValue {
  GAV_NOTHING, GAV_LOADLEVEL, GAV_NEWGAME, GAV_LOADGAME, GAV_SAVEGAME, GAV_PLAYDEMO,
  GAV_COMPLETED, GAV_VICTORY, GAV_WORLDDONE, GAV_SCREENSHOT
};

// Skill, episode and map of a game; the par tables.
extern int gameState;
extern int gameAction;
extern int gameSkill, gameEpisode, gameMap;
extern int deathmatch;
extern int respawnParm, noMonstersParm, fastParm, devParm;
extern int respawnMonsters;
extern int viewActive, automapActive, paused, userGame, secretExit;
extern int levelStartTic, levelStartRealTic;
extern int skipBriefing;
extern int nextMap;  // 0-based
extern int leveltime, mapTime;
extern int pauseRequest;
extern const int parTimes[3][9];
extern const int brevaneParTimes[32];
extern char pendingLoadPath[256];
extern int pendingSaveSlot;
extern char pendingSaveDescription[32];
extern int pendingSkill, pendingEpisode, pendingMap;
extern char pendingDemo[32];

struct IntermissionInfo {
  int32_t epsd, didSecret, last, next;
  int32_t maxKills, maxItems, maxSecret, maxFrags;
  int32_t parTime, pnum;
  struct {
    int32_t inGame, kills, items, secret, time;
    int32_t frags[GAME_MAXPLAYERS];
    int32_t score;
  } plyr[GAME_MAXPLAYERS];
};
extern IntermissionInfo wmInfo;
extern int totalKills, totalItems, totalSecret;

void G_Ticker();
void G_GameTicker();
void G_LoadLevel();
void G_RequestNewGame(int skill, int episode, int map);
void G_RunNewGameAction();
void G_StartNewGame(int skill, int episode, int map);
void G_RequestLoadGame(const char* path);
void G_RunLoadAction();
void G_RequestSaveGame(int slot, const char* description);
void G_RunSaveAction();
void G_RequestExit();
void G_RequestSecretExit();
void G_FinishLevel();
void G_PrepareIntermission();
int G_NextMapAfter(int mode, int episode, int map, int secret);
void G_EnterNextLevel();
void G_RequestPlayDemo(const char* lumpName);
void G_DoPlayDemo();
void G_StopDemo();
void G_RequestScreenShot();
void G_UpdateState(int step);
void G_DoReborn(int player);
void G_ClearPlayerLevelState(int player);
void G_ResetPlayerLife(int player);
void G_PlayerSpecialButtons(int player);

// ---- Edition and title loop
enum GameMode { GM_MONDREL = 0, GM_QUINTARY = 1, GM_BREVANE = 2, GM_ALTIVOR = 3, GM_UNDETERMINED = 4 };
enum Mission { MI_NONE = 0, MI_BREVANE = 1, MI_QEX = 2, MI_KESSARIN = 3 };
extern int gameMode;
extern int gameMission;
extern int demoSequence;
extern int pageTics;
extern const char* pageName;
extern int advanceDemo;

extern int forwardMove[2], sideMove[2];
void G_RegisterIWADs();
void IdentifyVersion();
const char* G_EditionBanner();
void G_StartTitle();
void G_RequestTitleStep();
void G_TitlePageTic();
void G_NextTitleStep();
void G_DrawTitlePage();
char G_DemoLetter();

// ---- Console
extern int conFlat;
extern float conZoom;
extern int viewSizeVar;
extern uint8_t hudFragsAll;
extern int msgShow;
extern char* chatMacros[10];
extern uint8_t fastMonsters;
extern char* mapCycle;
extern uint8_t mapCycleNoExit;
void G_RegisterConsole();
int CCmdViewSize(int argc, char** argv);
int CCmdPause(int argc, char** argv);
int CCmdScreenShot(int argc, char** argv);
int CCmdVornFont(int argc, char** argv);

// ---- Small services
int P_Random();
int M_Random();
// The first gameplay draw minus the second, drawn in that order (one
// expression never takes two draws: C++ leaves their order open).
int P_RandomSpread();
void M_ClearRandom();
extern int prndIndex, rndIndex;
extern const uint8_t rndTable[256];
void M_ScreenShot();
// Appends the text in double quotes, its quotes and backslashes escaped, to
// the line in a buffer of the given size; 0 (the line unchanged) when it
// does not fit.
int M_AppendQuoted(char* dest, size_t size, const char* text);
// Text N of the engine's text table (the definitions' texts), NULL without one.
const char* G_Text(int number);
extern int viewSize;
void G_SetViewSize(int size, int detail);
int G_ParseNumber(const char* text, int* value);
int G_ReadValue(const char* key, int* target);
void G_ReadStateValue(const char* key, int* target);
void P_InitValues();
void P_ReadPlayerValues(Player* player);
extern int monsterInfight;

// ---- Script reader
extern char scToken[64];
extern int scNumber;
extern int scLine;
extern int scEnd;
extern int scCrossed;
void SC_Open(const char* lumpName);
void SC_OpenLump(int lump);  // one lump by its number
void SC_Close();
int SC_ReadToken();
void SC_RequireToken();
int SC_GetNumber();
void SC_RequireNumber();
void SC_PushBack();
int SC_TokenIndex(const char* const* list);
int SC_TokenIs(const char* text);
[[noreturn]] void SC_Fail(const char* message);

// ---- Screen and input
extern int gameKeyDown[256];
extern int mouseButtons[6];
extern int joyButtons[32];
extern int mouseX, mouseY;
extern int joyAxes[8];
extern int povDirection;
extern float povLookTarget, povLook;
void G_Drawer();
int G_Responder(InputEvent* ev);
void G_PovLookTic();
void G_ViewWindow(int size, int statusSize, bool full, int* x, int* y, int* w, int* h);
float G_InvulTint(int power);
float G_LevelTitleAlpha(int mapTime);
void G_ClearInput();

// ---- The menus' state that the game's drawer reads (m_menu.cpp).
extern int menuActive;

// ---- Player messages (p_message.cpp)
// Gives the player a HUD message (a copy of the text); the console player's
// is echoed to the console with msg-echo, and a server sends it to that
// player.
void P_SetPlayerMessage(Player* player, const char* text);
