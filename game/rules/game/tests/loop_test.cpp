// The game loop and its actions, the game screen and the game's input.
#include <algorithm>
#include <cstdio>

#include "game_fixture.h"
#include "kv/event.h"
#include "kv/values.h"

namespace {

using Loop = GameTest;

TEST_F(Loop, NextMapAfterALevel) {
  struct Case {
    int mode, episode, map, secret, next;
  } cases[] = {
      {GM_BREVANE, 1, 15, 1, 30}, {GM_BREVANE, 1, 31, 1, 31}, {GM_BREVANE, 1, 31, 0, 15},
      {GM_BREVANE, 1, 32, 0, 15}, {GM_BREVANE, 1, 7, 0, 7},   {GM_ALTIVOR, 2, 4, 1, 8},
      {GM_ALTIVOR, 1, 9, 0, 3},   {GM_ALTIVOR, 2, 9, 0, 5},   {GM_ALTIVOR, 3, 9, 0, 6},
      {GM_ALTIVOR, 4, 9, 0, 2},   {GM_QUINTARY, 2, 3, 0, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(G_NextMapAfter(c.mode, c.episode, c.map, c.secret), c.next)
        << c.mode << " E" << c.episode << "M" << c.map << " secret " << c.secret;
}

TEST_F(Loop, SecretExitInBrevaneNeedsMap31) {
  gameMode = GM_BREVANE;
  G_RequestSecretExit();
  EXPECT_EQ(gameAction, GAV_COMPLETED);
  EXPECT_EQ(secretExit, 0);
  AddLump("MAP31");
  G_RequestSecretExit();
  EXPECT_EQ(secretExit, 1);
  gameMode = GM_ALTIVOR;
  G_RequestExit();
  EXPECT_EQ(secretExit, 0);

  // A running map cycle that forbids exits ignores them.
  mapCycleState.cycling = 1;
  mapCycleNoExit = 1;
  gameAction = GAV_NOTHING;
  G_RequestExit();
  G_RequestSecretExit();
  EXPECT_EQ(gameAction, GAV_NOTHING);
  mapCycleState.cycling = 0;
  mapCycleNoExit = 0;
}

TEST_F(Loop, ParTimeFromTablesAndMapDefinitions) {
  struct Case {
    int mode, episode, map;
    float defined;  // 0: none
    int par;
  } cases[] = {
      {GM_ALTIVOR, 1, 2, 0, 75 * 35},     {GM_ALTIVOR, 3, 9, 0, 135 * 35}, {GM_BREVANE, 1, 7, 0, 120 * 35},
      {GM_BREVANE, 1, 32, 0, 30 * 35},    {GM_ALTIVOR, 2, 6, 200.7f, 200 * 35},
      {GM_ALTIVOR, 4, 1, 0, 0},  // episode 4 takes its par times from the definitions only
  };
  for (const Case& c : cases) {
    fake.mapParTimes.clear();
    char id[16];
    snprintf(id, sizeof(id), c.mode == GM_BREVANE ? "MAP%02d" : "E%dM%d", c.mode == GM_BREVANE ? c.map : c.episode, c.map);
    if (c.defined > 0) fake.mapParTimes[id] = c.defined;
    gameMode = c.mode, gameEpisode = c.episode, gameMap = c.map;
    G_PrepareIntermission();
    EXPECT_EQ(wmInfo.parTime, c.par) << id;
    EXPECT_EQ(wmInfo.epsd, c.episode - 1);
  }
}

TEST_F(Loop, NewGameClampsSetsFastMonstersAndFallsBackToTitle) {
  // Map markers with no lumps after them: each setup is refused.
  AddLump("E3M9");
  AddLump("E1M1");
  fake.values[EV_NUMLUMPS] = 2;
  StartModule();
  fake.values[EV_NUMMOBJTYPES] = 40;
  gameMode = GM_QUINTARY;
  G_StartNewGame(7, 5, 12);
  EXPECT_EQ(gameSkill, 4);
  EXPECT_EQ(gameEpisode, 3);
  EXPECT_EQ(gameMap, 9);
  EXPECT_EQ(respawnMonsters, 1);
  // The first change into the hardest skill gives the fast set...
  EXPECT_EQ(states[477].tics, 1);
  EXPECT_EQ(states[486].tics, 4);
  EXPECT_EQ(mobjInfo[16].speed, 20 << 16);
  // ...a second game at that skill the normal one, unless the setting asks.
  G_StartNewGame(4, 1, 1);
  EXPECT_EQ(states[483].tics, 2);
  EXPECT_EQ(states[485].tics, 8);
  EXPECT_EQ(mobjInfo[16].speed, 15 << 16);
  EXPECT_EQ(mobjInfo[31].speed, 10 << 16);
  fastMonsters = 1;
  G_StartNewGame(1, 1, 1);
  EXPECT_EQ(states[488].tics, 1);
  EXPECT_EQ(mobjInfo[32].speed, 20 << 16);

  // The map is refused: said so, and back to the title loop.
  EXPECT_NE(TakeLog().find("P_SetupLevel: map E1M1 cannot be played: lump THINGS"), std::string::npos);
  EXPECT_EQ(advanceDemo, 1);
  EXPECT_EQ(players[0].playerState, PST_REBORN);
}

TEST_F(Loop, PendingActionsRunAtTheNextTic) {
  AddLump("E2M5");
  AddLump("E1M4");
  fake.values[EV_NUMLUMPS] = 2;
  StartModule();
  gameMode = GM_ALTIVOR;
  // A new game request: carried out in the tic, and with a map that cannot
  // be set up the loop turns back to the title at once.
  G_RequestNewGame(2, 2, 5);
  EXPECT_EQ(gameAction, GAV_NEWGAME);
  G_Ticker();
  EXPECT_EQ(gameAction, GAV_NOTHING);
  EXPECT_EQ(gameEpisode, 2);
  EXPECT_EQ(gameMap, 5);
  G_Ticker();
  EXPECT_STREQ(pageName, "TITLEPIC");

  // Finishing map 8 asks for victory, which runs in the same tic: it is
  // cleared at once and ends the loop for that tic.
  gameState = GS_LEVEL;
  gameEpisode = 1, gameMap = 8;
  G_RequestExit();
  G_GameTicker();
  EXPECT_EQ(gameAction, GAV_NOTHING);
  EXPECT_EQ(gameState, GS_LEVEL);

  // Another map goes to the intermission: the statistics, skipped with
  // presses of use, the episode map, and then the next map is set up.
  gameMap = 3;
  advanceDemo = 0;
  fake.players[0].inGame = 1;
  G_RequestExit();
  G_GameTicker();
  EXPECT_EQ(gameState, GS_INTERMISSION);
  EXPECT_EQ(wmInfo.next, 3);
  EXPECT_EQ(wmInfo.last, 2);
  for (int tic = 0; tic < 400 && gameState == GS_INTERMISSION; tic++) {
    players[0].cmd.buttons = tic % 2 ? BT_USE : 0;
    G_GameTicker();
  }
  players[0].cmd.buttons = 0;
  EXPECT_EQ(gameMap, 4);
  EXPECT_NE(TakeLog().find("P_SetupLevel: map E1M4 cannot be played"), std::string::npos);
  fake.players[0].inGame = 0;

  // A single-player death reloads the level without its briefing.
  fake.players[0].inGame = 1;
  players[0].playerState = PST_REBORN;
  gameAction = GAV_NOTHING;
  G_DoReborn(0);
  EXPECT_EQ(gameAction, GAV_LOADLEVEL);
  EXPECT_EQ(skipBriefing, 1);
}

TEST_F(Loop, SaveAndLoadRequestsKeepToTheirBuffers) {
  std::string longPath(400, 'p');
  G_RequestLoadGame(longPath.c_str());
  EXPECT_EQ(gameAction, GAV_LOADGAME);
  EXPECT_EQ(std::string(pendingLoadPath), std::string(255, 'p'));
  G_RequestSaveGame(3, "a description longer than the menu allows");
  EXPECT_EQ(gameAction, GAV_SAVEGAME);
  EXPECT_EQ(pendingSaveSlot, 3);
  EXPECT_EQ(strlen(pendingSaveDescription), 31u);
  G_RequestPlayDemo(std::string(50, 'd').c_str());
  EXPECT_EQ(strlen(pendingDemo), 31u);
}

TEST_F(Loop, PauseButtonTogglesAndSilences) {
  players[0].cmd.buttons = 0x81;
  G_PlayerSpecialButtons(0);
  EXPECT_EQ(paused, 1);
  EXPECT_EQ(players[0].cmd.buttons, 0);
  EXPECT_EQ(fake.calls.back(), "S_StopMatchingSounds");
  players[0].cmd.buttons = 0x84;  // next weapon: not a pause
  G_PlayerSpecialButtons(0);
  EXPECT_EQ(paused, 1);
  players[0].cmd.buttons = 0x81;
  G_PlayerSpecialButtons(0);
  EXPECT_EQ(paused, 0);
}

int clientPauseSetting = 2;
int ClientPauseSetting(const char*) { return clientPauseSetting; }

// In a net game a client's pause is the server's to allow: never, always,
// or (by default) outside deathmatch; the server's own player always may.
TEST_F(Loop, ClientPausesAsTheServerAllows) {
  SetExport(export_ordinal::Con_GetInt, reinterpret_cast<void*>(&ClientPauseSetting));
  fake.values[EV_NETGAME] = 1;
  fake.values[EV_CONSOLEPLAYER] = 0;
  struct Row {
    int setting, deathmatch, player;
    bool pauses;
  } rows[] = {{2, 0, 1, true}, {2, 1, 1, false}, {0, 0, 1, false}, {1, 1, 1, true}, {0, 1, 0, true}};
  for (const Row& r : rows) {
    clientPauseSetting = r.setting;
    deathmatch = r.deathmatch;
    paused = 0;
    players[r.player].cmd.buttons = 0x81;
    G_PlayerSpecialButtons(r.player);
    EXPECT_EQ(paused != 0, r.pauses) << "setting " << r.setting << ", deathmatch " << r.deathmatch << ", player "
                                     << r.player;
    EXPECT_EQ(players[r.player].cmd.buttons, 0) << "the button is used up either way";
  }
  deathmatch = 0;
  paused = 0;
}

TEST_F(Loop, ReloadTurnsWeaponStatesIntoIndexesAndBack) {
  AddLump("SWITCHES");
  AddLump("STTMINUS");  // the status bar's pictures are taken again
  StartModule();
  fake.values[EV_NUM_STATES] = 600;
  players[2].psprites[0].state = &states[10];
  players[2].psprites[1].state = nullptr;
  G_UpdateState(11);
  EXPECT_EQ(reinterpret_cast<intptr_t>(players[2].psprites[0].state), 10);
  EXPECT_EQ(reinterpret_cast<intptr_t>(players[2].psprites[1].state), -1);
  G_UpdateState(12);
  EXPECT_EQ(players[2].psprites[0].state, &states[10]);
  EXPECT_EQ(players[2].psprites[1].state, nullptr);
}

// ---- Screen and input

TEST_F(Loop, ViewWindowBySizes) {
  struct Case {
    int size, status;
    bool camera;
    int x, y, w, h;
  } cases[] = {
      {10, 20, false, 0, 0, 320, 168}, {8, 20, false, 32, 17, 256, 134}, {11, 20, false, 0, 0, 320, 200},
      {10, 20, true, 0, 0, 320, 200},  {3, 1, false, 112, 70, 96, 59},
      // sizes forced past their ranges: the nearest size
      {10, INT32_MAX, false, 0, 0, 320, 168}, {10, INT32_MIN, false, 0, 0, 320, 199},
      {INT32_MIN, 20, false, 112, 59, 96, 50}, {INT32_MAX, 20, false, 0, 0, 320, 200},
  };
  for (const Case& c : cases) {
    int x, y, w, h;
    G_ViewWindow(c.size, c.status, c.camera, &x, &y, &w, &h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{c.x, c.y, c.w, c.h})) << c.size;
  }
  // The drawer lays out view-size as it stands ("view-size force 8" sets
  // the variable alone), within 3..11.
  int saved = viewSizeVar;
  viewSizeVar = 8;
  G_Drawer();
  EXPECT_EQ(fake.calls.front(), "R_SetViewWindow 32 17 256 134");
  EXPECT_EQ(viewSize, 8);
  fake.calls.clear();
  viewSizeVar = 99;
  G_Drawer();
  EXPECT_EQ(fake.calls.front(), "R_SetViewWindow 0 0 320 200");
  EXPECT_EQ(viewSize, 11);
  viewSizeVar = saved;
}

TEST_F(Loop, InvulnerabilityTintAndTitleFade) {
  EXPECT_FLOAT_EQ(G_InvulTint(15), 0.5f);
  EXPECT_FLOAT_EQ(G_InvulTint(64), 0.7f);   // bit 3 clear
  EXPECT_FLOAT_EQ(G_InvulTint(72), 1.0f);   // bit 3 set
  EXPECT_FLOAT_EQ(G_InvulTint(500), 1.0f);
  EXPECT_FLOAT_EQ(G_InvulTint(1035), 0.5f);
  EXPECT_FLOAT_EQ(G_LevelTitleAlpha(0), 0.0f);
  EXPECT_FLOAT_EQ(G_LevelTitleAlpha(35), 1.0f);
  EXPECT_FLOAT_EQ(G_LevelTitleAlpha(175), 1.0f);
  EXPECT_FLOAT_EQ(G_LevelTitleAlpha(182), 0.8f);
  EXPECT_FLOAT_EQ(G_LevelTitleAlpha(210), 0.0f);
}

TEST_F(Loop, ResponderCollectsInputInALevel) {
  gameState = GS_LEVEL;
  InputEvent key{0, 'w'};
  EXPECT_EQ(G_Responder(&key), 0);
  EXPECT_EQ(gameKeyDown['w'], 1);
  InputEvent big{0, 256};
  EXPECT_EQ(G_Responder(&big), 0);  // beyond the key flags: ignored
  key.type = 1;
  G_Responder(&key);
  EXPECT_EQ(gameKeyDown['w'], 0);

  InputEvent motion{3, 12, -7};
  EXPECT_EQ(G_Responder(&motion), 1);
  EXPECT_EQ(mouseX, (8 * 2 + 5) * 12 / 6);
  EXPECT_EQ(mouseY, (8 * 2 + 5) * -7 / 6);  // toward zero
  // Sensitivities and motions at their types' limits gather no more than a
  // tic can use, each way.
  const struct {
    int sensitivity, motion, most;
  } extremes[] = {
      {INT32_MAX, INT32_MAX, 1 << 20}, {INT32_MAX, INT32_MIN, -(1 << 20)}, {INT32_MIN, INT32_MAX, -(1 << 20)}};
  int savedSensitivity = cfg.mouseSensiX;
  for (const auto& c : extremes) {
    cfg.mouseSensiX = c.sensitivity;
    mouseX = 0;
    InputEvent far{3, c.motion, 0};
    G_Responder(&far);
    G_Responder(&far);
    EXPECT_EQ(mouseX, c.most) << c.sensitivity << " " << c.motion;
  }
  cfg.mouseSensiX = savedSensitivity;
  mouseX = 0;

  InputEvent buttons{4, 0x5};
  EXPECT_EQ(G_Responder(&buttons), 0);
  EXPECT_EQ(mouseButtons[0] + mouseButtons[2], 2);
  InputEvent axes{6, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(G_Responder(&axes), 1);
  EXPECT_EQ(joyAxes[5], 6);
  InputEvent sliders{7, 70, 80};
  G_Responder(&sliders);
  EXPECT_EQ(joyAxes[7], 80);
  InputEvent joy{8, static_cast<int32_t>(0x80000001u)};
  G_Responder(&joy);
  EXPECT_EQ(joyButtons[31], 1);

  InputEvent hat{10, 4};
  EXPECT_EQ(G_Responder(&hat), 1);
  EXPECT_EQ(povDirection, 4);
  cfg.povLookAround = 0;
  InputEvent centred{11};
  EXPECT_EQ(G_Responder(&centred), 0);
  EXPECT_EQ(povDirection, -1);
}

TEST_F(Loop, DuringDemosAndTitleAPressIsNotEaten) {
  gameState = GS_DEMOSCREEN;
  InputEvent key{0, 'w'};
  EXPECT_EQ(G_Responder(&key), 0);
  EXPECT_EQ(gameKeyDown['w'], 0);  // passed on to the bindings, not collected
  InputEvent motion{3, 12, 0};
  EXPECT_EQ(G_Responder(&motion), 0);
  EXPECT_EQ(mouseX, 0);
  gameState = GS_LEVEL;
  fake.values[EV_PLAYBACK] = 1;
  EXPECT_EQ(G_Responder(&key), 0);
  EXPECT_EQ(gameKeyDown['w'], 0);
}

TEST_F(Loop, HatLookTurnsTowardItsTarget) {
  povDirection = 2;  // right: a quarter turn
  G_PovLookTic();
  EXPECT_FLOAT_EQ(povLook, 0.075f);  // at most 0.075 a tic
  for (int i = 0; i < 40; i++) G_PovLookTic();
  EXPECT_NEAR(povLook, 0.25f, 1e-4);

  povLook = -0.25f;  // looking left, then straight back
  povDirection = 4;
  G_PovLookTic();
  EXPECT_FLOAT_EQ(povLookTarget, -0.5f);
  EXPECT_LT(povLook, -0.25f);  // through the left side
  povLook = 0.1f;
  G_PovLookTic();
  EXPECT_FLOAT_EQ(povLookTarget, 0.5f);

  povDirection = 6;  // left: 0.75 turns becomes -0.25
  G_PovLookTic();
  EXPECT_FLOAT_EQ(povLookTarget, -0.25f);
  cfg.povLookAround = 0;
  float before = povLook;
  G_PovLookTic();
  EXPECT_EQ(povLook, before);
}

TEST_F(Loop, DeveloperF1TakesAScreenshot) {
  InputEvent f1{EV_KEY_DOWN, KEYCODE_F1};
  EXPECT_EQ(G_PrivilegedResponder(&f1), 0);  // only with -devparm
  devParm = 1;
  EXPECT_EQ(G_PrivilegedResponder(&f1), 1);
  EXPECT_EQ(gameAction, GAV_SCREENSHOT);
  gameAction = GAV_NOTHING;
  for (int type : {EV_KEY_UP, EV_KEY_REPEAT}) {
    f1.type = type;
    EXPECT_EQ(G_PrivilegedResponder(&f1), 1);  // the release and repeats are eaten too, and ask nothing
  }
  EXPECT_EQ(gameAction, GAV_NOTHING);
  InputEvent other{EV_KEY_DOWN, 'a'};
  EXPECT_EQ(G_PrivilegedResponder(&other), 0);
  InputEvent motion{EV_MOUSE, KEYCODE_F1};  // not a key, though its first word reads 132
  EXPECT_EQ(G_PrivilegedResponder(&motion), 0);
}

TEST_F(Loop, WaitingScreenAndPausePatch) {
  UseFakeRenderer();
  for (int i = 0; i < HU_FONTSIZE; i++) {
    char name[16];
    snprintf(name, sizeof(name), "STCFN%.3d", HU_FONTSTART + i);
    hu_font[i] = {6, 7, 0, 0, static_cast<int32_t>(fake.lumps.size())};
    AddLump(name);
  }
  AddLump("M_PAUSE");
  cfg.menuEffects = 1;  // the whole text at once
  gameState = GS_WAITING;
  paused = 1;
  fake.values[EV_VIEWWINDOW_Y] = 16;
  G_Drawer();
  EXPECT_EQ(fake.calls.back(), "GL_DrawPatchPlain M_PAUSE");
  // "WAITING..." in red from (5, 188): W, A, I at 6 pixels each.
  std::vector<std::string> glyphs;
  for (const std::string& call : fake.calls)
    if (call.rfind("GL_DrawPatchCurrentColor", 0) == 0) glyphs.push_back(call);
  ASSERT_GE(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[0], "GL_DrawPatchCurrentColor STCFN087 5 188");
  EXPECT_EQ(glyphs[1], "GL_DrawPatchCurrentColor STCFN065 11 188");
  EXPECT_EQ(glyphs[2], "GL_DrawPatchCurrentColor STCFN073 17 188");
  EXPECT_EQ(glyphs.size(), std::string("WAITING...PRESSESCFORMENU").size());
  EXPECT_NE(std::find(fake.qgl.begin(), fake.qgl.end(), "QG_Color3f 1 0 0"), fake.qgl.end());
}

}  // namespace
