// The game loop: the game state, the pending game action and each action,
// level start and completion, the next map, the par times and the engine's
// state-change callback.
#include <cstdio>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/player/p_player.h"
#include "game/rules/net/d_net.h"
#include "game/rules/save/sv_save.h"
#include "game/ui/automap/am_local.h"
#include "game/ui/hud/hu_local.h"
#include "game/ui/statusbar/st_local.h"
#include "game/ui/intermission/wi_local.h"
#include "game/rules/xg/xg_types.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/p_reload.h"
#include "game/ui/finale/f_local.h"
#include "game/ui/menus/m_local.h"
#include "kv/defs.h"
#include "kv/imports.h"
#include "kv/values.h"

// Advances the game one tic at a time. Requests from menus, commands and the world do no work
// themselves: they store their arguments in the pending variables and set gameAction, which
// G_GameTicker carries out before it runs the players and the ticker of the current gameState. A
// finished level passes through G_FinishLevel to the intermission, and G_EnterNextLevel then loads
// the map that was chosen. Code that handles an action has to replace or clear gameAction, or the
// loop would run it again.
int gameState = GS_DEMOSCREEN;
// Holds a single action, so a later request replaces one that has not run yet.
int gameAction = GAV_NOTHING;
int gameSkill = 2, gameEpisode = 1, gameMap = 1;
int deathmatch = 0;
int respawnParm = 0, noMonstersParm = 0, fastParm = 0, devParm = 0;
int respawnMonsters = 0;
int viewActive = 0, automapActive = 0, paused = 0, userGame = 0, secretExit = 0;
int levelStartTic = 0, levelStartRealTic = 0;
int skipBriefing = 0;
// Counts from 0, unlike gameMap: a 5 here is loaded as map 6 by G_EnterNextLevel.
int nextMap = 0;
int leveltime = 0, mapTime = 0;
int pauseRequest = 0;
// A copy of the caller's text, because the load runs later, when the caller's buffer may be gone.
char pendingLoadPath[256];
int pendingSaveSlot = 0;
char pendingSaveDescription[32];
int pendingSkill = 0, pendingEpisode = 0, pendingMap = 0;
char pendingDemo[32];
IntermissionInfo wmInfo;
int totalKills = 0, totalItems = 0, totalSecret = 0;

// In seconds, a row for each episode and a column for each map. G_PrepareIntermission multiplies
// by 35 to get tics, so the 75 of E1M2 becomes 2625. A fourth episode has no row and starts from a
// par of 0.
const int parTimes[3][9] = {
    {30, 75, 120, 90, 165, 180, 180, 30, 165},
    {90, 90, 90, 120, 90, 360, 240, 30, 170},
    {90, 45, 90, 150, 90, 90, 165, 30, 135},
};
// Also in seconds, with MAP01 at index 0.
const int brevaneParTimes[32] = {30,  90,  120, 120, 90,  150, 120, 120, 270, 90,  210,
                                 150, 150, 150, 210, 150, 420, 150, 210, 150, 240, 150,
                                 180, 150, 150, 300, 330, 420, 300, 180, 120, 30};

namespace {
// The -1 matches no skill, so a first game started at skill 4 counts as a change into it.
int previousSkill = -1;  // skill of the game before this one
bool fastSet = false;    // the game runs the fast monster set

// The monster speed set of this game, written into the run-time tables (a
// reload of the definitions brings the tables' own values back).
void ApplyMonsterSpeeds() {
  // The engine table holds the addresses of the array pointers. They are followed anew on each
  // call, so arrays that a reload has moved are still found; if either is missing, its part is
  // skipped.
  State* states = engineTable.states ? *engineTable.states : nullptr;
  MobjInfo* info = engineTable.mobjInfo ? *engineTable.mobjInfo : nullptr;
  if (states) {
    // Writes fixed values for both sets instead of halving or doubling what is there, so calling
    // this repeatedly is harmless and switching back restores the slower set.
    for (int s = 477; s <= 483; s++) states[s].tics = fastSet ? 1 : 2;
    states[485].tics = states[486].tics = fastSet ? 4 : 8;
    states[488].tics = fastSet ? 1 : 2;
  }
  // The highest index used below is 32, so at least 33 types have to exist.
  if (info && BW_GetValue(EV_NUMMOBJTYPES) > 32) {
    // Speeds are 16.16 fixed point: 20 << 16 is 20 units.
    info[16].speed = (fastSet ? 20 : 15) << 16;
    info[31].speed = info[32].speed = (fastSet ? 20 : 10) << 16;
  }
}

bool IsClient() { return BW_GetValue(EV_CLIENT) != 0; }
bool IsNetGame() { return BW_GetValue(EV_NETGAME) != 0; }

// In a net game a client's pause counts only when the server's setting
// server-client-pause allows it: 0 never, 1 always, 2 outside deathmatch.
bool PauseAllowed(int player) {
  // Without a net game there is nobody to disturb, and the player at this machine needs no
  // permission.
  if (!IsNetGame() || player == BW_GetValue(EV_CONSOLEPLAYER)) return true;
  int setting = Con_GetInt("server-client-pause");
  // Any setting other than 1 or 2 refuses. With 2, the pause is allowed only while deathmatch is
  // 0.
  return setting == 1 || (setting == 2 && !deathmatch);
}

// Copies text into a fixed buffer, cut to fit.
void CopyText(char* dest, size_t size, const char* text) {
  // snprintf always ends the text with a zero, so a 32-byte buffer keeps at most 31 characters. A
  // null text becomes an empty one.
  snprintf(dest, size, "%s", text ? text : "");
}

// Runs the pending action; returns false when the loop must stop for this tic.
bool RunAction(int action) {
  switch (action) {
    case GAV_LOADLEVEL: G_LoadLevel(); break;
    case GAV_NEWGAME: G_RunNewGameAction(); break;
    case GAV_LOADGAME: G_RunLoadAction(); break;
    case GAV_SAVEGAME: G_RunSaveAction(); break;
    case GAV_PLAYDEMO: G_DoPlayDemo(); break;
    case GAV_COMPLETED: G_FinishLevel(); break;
    case GAV_VICTORY: gameAction = GAV_NOTHING; return false;
    case GAV_WORLDDONE: G_EnterNextLevel(); break;
    case GAV_SCREENSHOT:
      M_ScreenShot();
      gameAction = GAV_NOTHING;
      return false;
    // An unknown action is dropped here; left in place, it would keep the caller's loop running
    // forever.
    default: gameAction = GAV_NOTHING; break;
  }
  return true;
}
}  // namespace

// The menu runs before the game, so an action it requests can be carried out within the same tic.
void G_Ticker() {
  if (advanceDemo) G_NextTitleStep();
  M_Ticker();
  G_GameTicker();
}

void G_GameTicker() {
  // A client has nothing to run until the server's game state has arrived.
  if (IsClient() && !BW_GetValue(EV_GOTFRAME_GAMESTATE)) return;

  for (int i = 0; i < GAME_MAXPLAYERS; i++) {
    Player& p = players[i];
    if (!p.plr) continue;
    // Comes before the action loop, so the level reload that G_DoReborn requests in single player
    // happens in this same tic.
    if (p.plr->inGame && p.playerState == PST_REBORN) G_DoReborn(i);
    if (p.playerState == PST_GONE) {  // left the game: no longer in it
      // Tested after the rebirth check above, so a player who has just left is not brought back in
      // this pass. The slot is left ready for whoever takes it next.
      p.playerState = PST_REBORN;
      P_RemovePlayerMobj(i);  // with the teleport fog on the server
      // Cleared after the removal, so the slot does not go on pointing at an object that is gone.
      p.plr->mo = nullptr;
    }
  }

  // A loop because one action can lead to another: finishing map 8 of an episode sets GAV_VICTORY,
  // which is then handled in the same tic.
  while (gameAction != GAV_NOTHING)
    if (!RunAction(gameAction)) break;

  G_PovLookTic();
  // Set after the actions, so it reflects a level that was loaded or left in this tic.
  BW_SetValue(EV_GAME_READY, gameState == GS_LEVEL ? 1 : 0);
  P_RunPlayers();

  bool dedicated = BW_GetValue(EV_DEDICATED) != 0;
  switch (gameState) {
    case GS_LEVEL:
      P_RunWorld();
      HU_UpdateWeaponSprites();
      // G_DoReborn sets this for one reload. Clearing it on the first tic of play keeps it from
      // carrying over to the next map.
      skipBriefing = 0;
      // A dedicated server has no status bar, automap or HUD to update.
      if (!dedicated) {
        ST_Ticker();
        AM_Ticker();
        HU_Ticker();
      }
      break;
    case GS_INTERMISSION: WI_Ticker(); break;
    case GS_DEMOSCREEN:
      if (!dedicated) G_TitlePageTic();
      break;
    case GS_INFINE: FI_Ticker(); break;
    default: break;
  }
  if (!IsClient()) NetSv_Ticker();
}

void G_LoadLevel() {
  levelStartTic = static_cast<int>(BW_GetValue(EV_GAMETIC));
  gameState = GS_LEVEL;
  NetSv_SendGameState(1, static_cast<int>(0x80000000u));
  for (Player& p : players) {
    // The dead start the new level afresh, while living players keep their state. The frags below
    // are cleared for every slot, used or not.
    if (p.plr && p.plr->inGame && p.playerState == PST_DEAD) p.playerState = PST_REBORN;
    memset(p.frags, 0, sizeof(p.frags));
    // The old level's objects are about to go, so no slot may keep pointing at one while the new
    // level is set up.
    if (p.plr) p.plr->mo = nullptr;
  }
  if (!P_SetupLevel(gameEpisode, gameMap, 0, gameSkill)) {
    G_StartTitle();
    return;
  }
  // Undoes any spying on another player: the view returns to this machine's own.
  BW_SetValue(EV_DISPLAYPLAYER, BW_GetValue(EV_CONSOLEPLAYER));
  levelStartRealTic = Sys_ElapsedTics();
  // Cleared before the briefing starts, so an action set from there on is not lost.
  gameAction = GAV_NOTHING;
  Z_CheckHeap();
  G_ClearInput();
  // Actions switched on before the load do not carry on into the new level.
  for (int i = 0; i < NUM_GAME_ACTIONS; i++) actions[i].on = 0;
  FI_Briefing(gameEpisode, gameMap);
}

// Stores the numbers unchecked; G_StartNewGame brings them into range.
void G_RequestNewGame(int skill, int episode, int map) {
  pendingSkill = skill;
  pendingEpisode = episode;
  pendingMap = map;
  gameAction = GAV_NEWGAME;
}

void G_RunNewGameAction() {
  G_StopDemo();
  // Outside net games these start from zero, so the rules of an earlier net game do not leak into
  // a single player one.
  if (!IsNetGame()) {
    deathmatch = 0;
    respawnParm = 0;
    noMonstersParm = 0;
  }
  G_StartNewGame(pendingSkill, pendingEpisode, pendingMap);
  // Clears only its own request, since starting the level may already have set another action.
  if (gameAction == GAV_NEWGAME) gameAction = GAV_NOTHING;
}

// Brings the arguments into range, fixes the rules of the game and loads the level. With three
// episodes and nine maps, skill 7, episode 5 and map 12 become skill 4, episode 3 and map 9. For
// GM_BREVANE the map number has no upper limit here.
void G_StartNewGame(int skill, int episode, int map) {
  paused = 0;
  if (skill < 0) skill = 0;
  if (skill > 4) skill = 4;
  int maxEpisode = gameMode == GM_ALTIVOR ? 4 : gameMode == GM_MONDREL ? 1 : 3;
  if (episode < 1) episode = 1;
  if (episode > maxEpisode) episode = maxEpisode;
  if (map > 9 && gameMode != GM_BREVANE) map = 9;
  if (map < 1) map = 1;

  M_ClearRandom();
  respawnMonsters = skill == 4 || respawnParm;

  // The fast set needs the fast setting or a change into the hardest skill.
  fastSet = fastMonsters || (skill == 4 && previousSkill != 4);
  // Needs the fastSet just chosen, and previousSkill may only be updated after that choice. With
  // the fast setting off, games at skill 2, 4 and 4 in a row get the slow, the fast and the slow
  // set.
  ApplyMonsterSpeeds();
  previousSkill = skill;

  // On a client the players' states are left as they are.
  if (!IsClient())
    for (Player& p : players) {
      p.playerState = PST_REBORN;
      p.didSecret = 0;
    }
  userGame = 1;
  paused = 0;
  automapActive = 0;
  viewActive = 1;
  // G_LoadLevel takes no arguments and reads these globals, so they have to be set before it is
  // called.
  gameEpisode = episode;
  gameMap = map;
  gameSkill = skill;
  GL_RequestUpdate(1);
  BW_SetValue(EV_SEND_ALL_PLAYERS, deathmatch == 0 ? 1 : 0);
  G_LoadLevel();
}

void G_RequestLoadGame(const char* path) {
  CopyText(pendingLoadPath, sizeof(pendingLoadPath), path);
  gameAction = GAV_LOADGAME;
}

void G_RunLoadAction() {
  G_StopDemo();
  // Cleared before loading, so that an action set by the load itself is kept.
  gameAction = GAV_NOTHING;
  // A failed load during a level leaves the player in that level; from anywhere else it leads to
  // the title.
  if (!SV_LoadGame(pendingLoadPath) && gameState != GS_LEVEL) G_StartTitle();
}

void G_RequestSaveGame(int slot, const char* description) {
  pendingSaveSlot = slot;
  CopyText(pendingSaveDescription, sizeof(pendingSaveDescription), description);
  gameAction = GAV_SAVEGAME;
}

void G_RunSaveAction() {
  char name[256];
  SV_SaveGameFileName(pendingSaveSlot, name, sizeof(name));
  int saved = P_SaveGame(name, pendingSaveDescription);
  gameAction = GAV_NOTHING;
  pendingSaveDescription[0] = 0;
  if (saved) {
    int console = static_cast<int>(BW_GetValue(EV_CONSOLEPLAYER));
    char** texts = engineTable.texts ? *engineTable.texts : nullptr;
    // The message appears only after a successful save, and the player number is checked because
    // it is used as an index.
    if (console >= 0 && console < GAME_MAXPLAYERS && texts) P_SetPlayerMessage(&players[console], texts[70]);
  }
}

void G_RequestExit() {
  if (mapCycleState.cycling && mapCycleNoExit) return;  // while the map cycle runs
  secretExit = 0;
  gameAction = GAV_COMPLETED;
}

void G_RequestSecretExit() {
  if (mapCycleState.cycling && mapCycleNoExit) return;
  // For GM_BREVANE the secret exit counts only if a map31 lump exists; otherwise it acts as a
  // normal exit. The other modes always honor it.
  secretExit = gameMode == GM_BREVANE ? W_FindNumForName("map31") >= 0 : 1;
  gameAction = GAV_COMPLETED;
}

// Returns the next map counted from 0, so returning map unchanged means the one after it. A secret
// exit from map 15 gives 30, which is MAP31, and one from there gives 31, MAP32. Leaving either of
// those normally gives 15, MAP16.
int G_NextMapAfter(int mode, int episode, int map, int secret) {
  if (mode == GM_BREVANE) {
    if (secret) {
      if (map == 15) return 30;
      if (map == 31) return 31;
      return map;  // no secret level here: the next map in order
    }
    if (map == 31 || map == 32) return 15;
    return map;
  }
  // Index 8 is map 9, the secret level of each episode.
  if (secret) return 8;
  if (map == 9) {
    // Where each episode goes on after its secret level, with a filler at index 0: episode 1 gives
    // 3, so E1M9 leads to E1M4, and episode 2 gives 5, so E2M9 leads to E2M6.
    static const int after9[5] = {0, 3, 5, 6, 2};
    return episode >= 1 && episode <= 4 ? after9[episode] : map;
  }
  return map;
}

void G_FinishLevel() {
  if (FI_Debriefing(gameEpisode, gameMap)) return;
  // Set by the end of the debriefing; the briefing of the next map runs.
  skipBriefing = 0;
  // Cleared before the checks below, because map 8 sets a new action that has to survive.
  gameAction = GAV_NOTHING;
  for (int i = 0; i < GAME_MAXPLAYERS; i++) {
    if (!players[i].plr || !players[i].plr->inGame) continue;
    // Comes before the send, so the state that goes out no longer has this level's keys and
    // powers.
    G_ClearPlayerLevelState(i);
    NetSv_SendPlayerState(i, static_cast<int>(0x80000000u), 0x840, 1);
  }
  if (automapActive) AM_Stop();
  if (gameMode != GM_BREVANE) {
    if (gameMap == 8) {
      gameAction = GAV_VICTORY;
      return;
    }
    // Having played map 9 is remembered for all players, and before didSecret is copied into the
    // intermission record.
    if (gameMap == 9)
      for (Player& p : players) p.didSecret = 1;
  }
  int console = static_cast<int>(BW_GetValue(EV_CONSOLEPLAYER));
  // Falls back to the first player, so the number can safely be used as an index.
  if (console < 0 || console >= GAME_MAXPLAYERS) console = 0;
  wmInfo.didSecret = players[console].didSecret;
  wmInfo.last = gameMap - 1;
  wmInfo.next = nextMap = G_NextMapAfter(gameMode, gameEpisode, gameMap, secretExit);
  wmInfo.maxKills = totalKills;
  wmInfo.maxItems = totalItems;
  wmInfo.maxSecret = totalSecret;
  // Fills in par time and player results, which have to be complete before the intermission
  // starts.
  G_PrepareIntermission();
  NetSv_Intermission(1, 0, 0);
  gameState = GS_INTERMISSION;
  viewActive = 0;
  automapActive = 0;
  WI_Start(&wmInfo);
}

void G_PrepareIntermission() {
  wmInfo.epsd = gameEpisode - 1;
  wmInfo.maxFrags = 0;
  int par = 0;
  char id[16];
  if (gameMode == GM_BREVANE) {
    // Maps outside the table keep a par of 0.
    if (gameMap >= 1 && gameMap <= 32) par = brevaneParTimes[gameMap - 1] * 35;
    snprintf(id, sizeof(id), "MAP%02i", gameMap);
  } else {
    if (gameEpisode >= 1 && gameEpisode <= 3 && gameMap >= 1 && gameMap <= 9)
      par = parTimes[gameEpisode - 1][gameMap - 1] * 35;
    snprintf(id, sizeof(id), "E%iM%i", gameEpisode, gameMap);
  }
  MapInfoQuery info{};
  // A definition found under an id such as "E2M3" or "MAP07" replaces the table's time, provided
  // its own is above zero. It too is in seconds: 90 becomes 3150 tics.
  if (Def_Get(DEF_MAPINFO, id, &info) && info.parTime > 0) par = static_cast<int>(info.parTime) * 35;
  wmInfo.parTime = par;
  wmInfo.pnum = static_cast<int>(BW_GetValue(EV_CONSOLEPLAYER));
  for (int i = 0; i < GAME_MAXPLAYERS; i++) {
    auto& r = wmInfo.plyr[i];
    const Player& p = players[i];
    // A slot without an engine player counts as not in the game, but the rest of its row is filled
    // all the same.
    r.inGame = p.plr ? p.plr->inGame : 0;
    r.kills = p.killCount;
    r.items = p.itemCount;
    r.secret = p.secretCount;
    r.time = leveltime;
    memcpy(r.frags, p.frags, sizeof(r.frags));
  }
}

void G_EnterNextLevel() {
  gameState = GS_LEVEL;
  gameMap = nextMap + 1;
  G_LoadLevel();
  // As with a new game, only its own request is cleared.
  if (gameAction == GAV_WORLDDONE) gameAction = GAV_NOTHING;
  // The load may have ended at the title or in a briefing, and then the view stays off.
  if (gameState == GS_LEVEL) viewActive = 1;
}

void G_RequestPlayDemo(const char* lumpName) {
  CopyText(pendingDemo, sizeof(pendingDemo), lumpName);
  gameAction = GAV_PLAYDEMO;
}

void G_DoPlayDemo() {
  gameAction = GAV_NOTHING;
  int lump = W_FindNumForName(pendingDemo);
  // Only a lump of exactly 64 bytes is taken, as it holds the name of a demo file and not a
  // recording.
  if (lump >= 0 && W_LumpLength(lump) == 64) {
    // One byte more than the lump, because a name that fills all 64 has no ending zero of its own.
    char text[65];
    W_ReadLump(lump, text);
    text[64] = 0;
    // The text is a file name: it is passed quoted, and a name with a
    // control character is refused, so that it cannot add commands.
    bool clean = text[0] != 0;
    for (const char* c = text; *c; c++)
      if (static_cast<unsigned char>(*c) < 32 || *c == 127) clean = false;
    if (clean) {
      // Leaves room for each of the 64 characters to take two places: 128, plus 9 for the command,
      // two quotes and the ending zero, makes 140 of 144 bytes.
      char line[64 * 2 + 16] = "playdemo ";
      M_AppendQuoted(line, sizeof(line), text);
      if (Con_ExecuteLine(line, 0)) {
        gameState = GS_WAITING;
        return;
      }
      // If the command fails, the title sequence moves on instead of waiting for a demo that never
      // starts.
      G_RequestTitleStep();
      return;
    }
  }
  Con_Log("G_DoPlayDemo: invalid demo lump \"%s\".\n", pendingDemo);
  G_RequestTitleStep();
}

// Does nothing unless a demo is playing, so callers need not check first.
void G_StopDemo() {
  if (BW_GetValue(EV_PLAYBACK)) Con_ExecuteLine("stopdemo", 0);
}

void G_RequestScreenShot() { gameAction = GAV_SCREENSHOT; }

void G_UpdateState(int step) {
  switch (step) {
    case 11:  // before a reload: pointers become indexes
      // Paired with step 12: the arrays may move during the reload, and an index still fits where
      // a pointer would not.
      P_DefsToIndexes();
      break;
    case 12:  // after it: indexes become pointers into the new arrays
      P_DefsFromIndexes();
      // Comes after the pointers are restored, and only for a game that has chosen its speed set.
      if (userGame) ApplyMonsterSpeeds();
      // The HUD's map names point into the text table and its fonts and the
      // status bar's pictures name lumps: all of them are taken again.
      HU_Init();
      ST_Init();
      HU_UpdateWeaponSprites();
      P_Init();
      XG_ReloadTypes();
      M_Init();
      P_StartLevelMusic();
      // The intermission holds data of its own, which needs reloading only while it is on screen.
      if (gameState == GS_INTERMISSION) WI_ReloadData();
      G_MarkGlowing();
      break;
    case 43: M_DeleteFogTexture(); break;
    case 44: M_LoadFogTexture(); break;
    default: break;
  }
}

void G_DoReborn(int player) {
  if (!IsNetGame()) {
    // Dying in single player reloads the whole level, with the briefing marked to be skipped. In a
    // net game the level goes on and only this player is brought back.
    skipBriefing = 1;
    gameAction = GAV_LOADLEVEL;
    return;
  }
  G_NetReborn(player);
}

void G_ClearPlayerLevelState(int player) {
  Player& p = players[player];
  p.update |= 0x30;
  memset(p.powers, 0, sizeof(p.powers));
  memset(p.keys, 0, sizeof(p.keys));
  if (p.plr) {
    // Invisibility ends with the level: the object's shadow goes with it.
    if (p.plr->mo) p.plr->mo->flags &= ~MF_SHADOW;
    p.plr->extraLight = 0;
    p.plr->fixedColormap = 0;
    p.plr->lookDir = 0;
  }
  p.damageCount = 0;
  p.bonusCount = 0;
}

void G_ResetPlayerLife(int player) {
  Player& p = players[player];
  // A full copy taken before the reset, from which the values that outlive a death are put back.
  // Whatever is not copied back, such as weapons and keys, is lost.
  Player kept = p;
  EnginePlayer* plr = p.plr;
  p = Player{};
  p.plr = plr;
  memcpy(p.frags, kept.frags, sizeof(p.frags));
  p.killCount = kept.killCount;
  p.itemCount = kept.itemCount;
  p.secretCount = kept.secretCount;
  p.startSpot = kept.startSpot;
  if (plr) {
    // The engine's half is reset as well, keeping only whether the player is in the game and the
    // flags without the dead bit.
    int32_t inGame = plr->inGame, flags = plr->flags;
    *plr = EnginePlayer{};
    plr->inGame = inGame;
    plr->flags = flags & ~EPF_DEAD;
    // The reset wiped the link from the engine's record back to this one.
    plr->extraData = &p;
  }
  // Both buttons count as already held, so a press that brought the player back does not also fire
  // or use something at once.
  p.attackDown = p.useDown = 1;
  p.playerState = PST_LIVE;
  p.health = 100;
  p.readyWeapon = p.pendingWeapon = 1;
  p.weaponOwned[0] = p.weaponOwned[1] = 1;
  p.ammo[0] = 50;
  // Runs after the built-in values are in place, so that values read here replace them.
  P_ReadPlayerValues(&p);
  for (int i = 0; i < NUM_AMMO; i++) p.maxAmmo[i] = maxAmmo[i];
  // Set last, since the reset at the top would have wiped it.
  p.update |= 0x37F7;
}

void G_PlayerSpecialButtons(int player) {
  Player& p = players[player];
  // With BT_SPECIAL set, the low two bits carry a command instead of the ordinary buttons. They
  // are therefore cleared once handled, and also when refused, so they are not read as anything
  // else.
  if ((p.cmd.buttons & BT_SPECIAL) && (p.cmd.buttons & 3) == BTS_PAUSE) {
    if (!PauseAllowed(player)) {
      p.cmd.buttons = 0;
      return;
    }
    paused = !paused;
    // Sounds are stopped only when the pause begins, not when it ends.
    if (paused) S_StopMatchingSounds(0, nullptr);
    p.cmd.buttons = 0;
  }
}
