// The menu pages: their layout by edition, new game, load and save, quick
// save and quick load, end game, quit, the settings and the page drawers.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/ui/tests/menu_fixture.h"
#include "kv/values.h"

namespace {

// Takes the place of Sys_Exit, so a confirmed quit leaves an entry in the call log. Unlike a real
// exit it returns, and the test goes on to its checks.
void RecordExit() { fake.calls.push_back("Sys_Exit"); }
std::vector<std::string> lines;
// Keeps console lines apart from fake.calls. The silent flag becomes part of the recorded text, so
// one string comparison checks both the command and the flag.
int RecordLine(const char* line, int silent) {
  lines.push_back(std::string(line) + (silent ? " (silent)" : ""));
  return 1;
}
// Logs the lump by name, so expectations don't depend on lump numbers. at() throws for a number
// that was not registered, which fails the test instead of logging an empty name.
void RecordPatch(int x, int y, int lump) {
  fake.calls.push_back("GL_DrawPatchPlain " + fake.lumps.at(lump).first + " " + std::to_string(x) + " " +
                       std::to_string(y));
}

// The fonts and renderer of the menu's tests, with the real pages.
class Pages : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // The page table is refilled from savedPages after the base SetUp and before M_InitPages
    // below, which adapts these pages to the edition.
    for (int i = 0; i < NUM_MENU_PAGES; i++) menuPages[i] = savedPages[i];
    StartModule();
    SetExport(export_ordinal::Sys_Exit, reinterpret_cast<void*>(&RecordExit));
    SetExport(export_ordinal::GL_DrawPatchPlain, reinterpret_cast<void*>(&RecordPatch));
    lines.clear();
    // The texts table holds bare char pointers, so the strings need static storage to outlive
    // SetUp. Each text names its own index, so a message reading "T11" proves that entry 11 was
    // used. The array must stay larger than the highest index, 304.
    static std::string store[400];
    for (int n : {5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 26, 304}) {
      store[n] = "T" + std::to_string(n);
      texts[n] = store[n].data();
    }
    // Entries 9 and 10 are patterns rather than plain texts: the quick save and quick load
    // questions put the slot's description in place of %s.
    store[9] = "OVERWRITE %s?";
    texts[9] = store[9].data();
    store[10] = "LOAD %s?";
    texts[10] = store[10].data();
    for (int i = 0; i < 23; i++) quitTexts[i] = nullptr;

    // The menu state is global and outlives a test, so everything a page handler reads or sets is
    // put back here.
    menuActive = messageToPrint = 0;
    messageString = nullptr;
    messageRoutine = nullptr;
    messageNeedsInput = 0;
    saveStringEnter = 0;
    // -1 means no quick-save slot has been chosen. -2, used further down, means a quick save is
    // waiting for the player to pick one.
    quickSaveSlot = -1;
    messageForced = 0;
    helpScreenShown = 0;
    userGame = 0;
    // Must be set before M_InitPages, which lays the pages out for the current edition. Tests that
    // set no mode rely on this one: seven main items with quit at index 6, and four episodes.
    gameMode = GM_ALTIVOR;
    M_InitPages();
    currentMenu = menuPages[MENU_MAIN];
    itemOn = 0;
  }

  static MenuPage* Page(int index) { return menuPages[index]; }
  // What choosing an item does: a button gets its option, a choice the direction.
  static void Choose(MenuPage* page, int item, int direction = 1) {
    // Calls the action directly, without the key handler: neither itemOn nor the item's type
    // decides whether it runs. A failed ASSERT leaves only this helper, not the calling test.
    MenuItem& it = page->items[item];
    ASSERT_NE(it.action, nullptr);
    it.action(it.type == MIT_CHOICE ? direction : it.option);
  }
  // The text counts only while messageToPrint is set, so a test can dismiss a message by clearing
  // that flag and leave messageString as it is.
  static std::string Message() { return messageToPrint && messageString ? messageString : ""; }
  static void Answer(int key) {
    ASSERT_TRUE(messageToPrint);
    // Cleared before the routine runs, so a message that the routine itself raises would still be
    // pending afterwards.
    messageToPrint = 0;
    if (messageRoutine) messageRoutine(key);
  }
  // Compares whole entries, so sound 3 would not be counted for an entry of sound 34. Each match
  // adds 1 through the bool.
  static int Sounds(int sound) {
    int count = 0;
    for (const std::string& call : fake.calls) count += call == "S_LocalSound " + std::to_string(sound);
    return count;
  }
};

TEST_F(Pages, LayoutFollowsTheEditionAndIsRestoredOnTheNextAdaptation) {
  struct Case {
    int mode;
    int mainCount, mainY;
    void (*lastMainAction)(intptr_t);
    int skillBack, episodes;
    int helpX, helpY;
    // The page that opens when the first help page's item is chosen: the second help page, or
    // straight back to the main page in GM_BREVANE.
    MenuPage* afterHelp1;
  } cases[] = {
      {GM_BREVANE, 6, 72, M_QuitGame, MENU_MAIN, 4, 330, 165, menuPages[MENU_MAIN]},
      {GM_MONDREL, 7, 64, M_QuitGame, MENU_EPISODE, 3, 280, 185, &readThis2Page},
      {GM_ALTIVOR, 7, 64, M_QuitGame, MENU_EPISODE, 4, 280, 185, &readThis2Page},
      {GM_QUINTARY, 7, 64, M_QuitGame, MENU_EPISODE, 3, 280, 185, &readThis2Page},
  };
  // The order of the rows matters. GM_BREVANE comes first and shortens the main page to 6 items at
  // y 72; the next M_InitPages works on the same page objects and has to bring back 7 items at y
  // 64.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    gameMode = c.mode;
    M_InitPages();
    MenuPage* main = Page(MENU_MAIN);
    EXPECT_EQ(main->itemCount, c.mainCount);
    EXPECT_EQ(main->numVisItems, c.mainCount);
    EXPECT_EQ(main->y, c.mainY);
    EXPECT_EQ(main->items[c.mainCount - 1].action, c.lastMainAction);
    EXPECT_STREQ(main->items[c.mainCount - 1].text, "QUIT GAME");
    // Index 5 is where the layouts differ: with seven items it holds READ THIS! and quit follows
    // at 6, with six items quit moves up into its place.
    EXPECT_STREQ(main->items[5].text, c.mainCount == 7 ? "READ THIS!" : "QUIT GAME");
    EXPECT_EQ(Page(MENU_SKILL)->prevPage, c.skillBack);
    EXPECT_EQ(Page(MENU_EPISODE)->itemCount, c.episodes);
    EXPECT_EQ(Page(MENU_EPISODE)->numVisItems, c.episodes);
    EXPECT_EQ(readThis1Page.x, c.helpX);
    EXPECT_EQ(readThis1Page.y, c.helpY);
    Choose(&readThis1Page, 0);
    EXPECT_EQ(currentMenu, c.afterHelp1);
  }
  // The adaptations above must leave these table entries pointing at their own page objects.
  EXPECT_EQ(menuPages[MENU_CONTROLS], &controlsPage);
  EXPECT_EQ(menuPages[MENU_MULTIPLAYER], &multiplayerPage);
  EXPECT_EQ(menuPages[MENU_GAMESETUP], &gameSetupPage);
  EXPECT_EQ(menuPages[MENU_PLAYERSETUP], &playerSetupPage);
}

TEST_F(Pages, NewGameRoutesByEditionAndStartsTheChosenEpisodeAndSkill) {
  // A network game refuses with a message and stays on the main page.
  fake.values[EV_NETGAME] = 1;
  Choose(Page(MENU_MAIN), 0);
  EXPECT_EQ(Message(), "T11");
  EXPECT_EQ(currentMenu, Page(MENU_MAIN));
  fake.values[EV_NETGAME] = 0;
  messageToPrint = 0;

  // M_InitPages is not called again here, so the new route shows that the handler looks at
  // gameMode when the item is chosen, not just when the pages are laid out.
  gameMode = GM_BREVANE;
  Choose(Page(MENU_MAIN), 0);
  EXPECT_EQ(currentMenu, Page(MENU_SKILL));

  gameMode = GM_MONDREL;
  Choose(Page(MENU_MAIN), 0);
  EXPECT_EQ(currentMenu, Page(MENU_EPISODE));
  Choose(Page(MENU_EPISODE), 1);  // only the first episode in this edition
  EXPECT_EQ(Message(), "T13");
  EXPECT_EQ(currentMenu, &readThis1Page);
  messageToPrint = 0;

  gameMode = GM_QUINTARY;
  // The fourth episode is not offered in this edition. The handler logs that and carries on to the
  // skill page with the first episode, which is why pendingEpisode is 1 below and not 4.
  Choose(Page(MENU_EPISODE), 3);
  EXPECT_NE(TakeLog().find("M_Episode: 4th episode requires AltivorVORN\n"), std::string::npos);
  EXPECT_EQ(currentMenu, Page(MENU_SKILL));
  menuActive = 1;
  Choose(Page(MENU_SKILL), 1);
  EXPECT_EQ(gameAction, GAV_NEWGAME);
  EXPECT_EQ(pendingEpisode, 1);
  EXPECT_EQ(pendingSkill, 1);
  EXPECT_EQ(pendingMap, 1);
  EXPECT_FALSE(menuActive);

  gameMode = GM_ALTIVOR;
  // Set back because the game started above left GAV_NEWGAME here, which would hide whether the
  // answer 'n' starts anything.
  gameAction = GAV_NOTHING;
  Choose(Page(MENU_EPISODE), 3);
  Choose(Page(MENU_SKILL), 4);  // the hardest skill asks first
  EXPECT_EQ(Message(), "T12");
  EXPECT_TRUE(messageNeedsInput);
  Answer('n');
  EXPECT_EQ(gameAction, GAV_NOTHING);
  // The episode page is not visited again: the choice made before the refusal still holds, and
  // item 3 gives pendingEpisode 4.
  Choose(Page(MENU_SKILL), 4);
  Answer('y');
  EXPECT_EQ(gameAction, GAV_NEWGAME);
  EXPECT_EQ(pendingSkill, 4);
  EXPECT_EQ(pendingEpisode, 4);
}

TEST_F(Pages, LoadPageSkipsEmptySlotsAndLoadsTheChosenOne) {
  // A client that is not playing a demo back may not load.
  fake.values[EV_CLIENT] = 1;
  M_LoadGame(0);
  EXPECT_EQ(Message(), "T5");
  EXPECT_EQ(currentMenu, Page(MENU_MAIN));
  messageToPrint = 0;

  fake.values[EV_PLAYBACK] = 1;  // a client playing a demo back may load
  // At 35 characters the text is longer than a description holds, so it must be cut to
  // SAVESTRINGSIZE - 1 characters plus the terminator. It is static because texts keeps the
  // pointer after the test ends.
  static char longEmpty[] = "AN EMPTY SLOT WITH A VERY LONG NAME";
  texts[26] = longEmpty;
  // Made choosable first, so the MIT_INERT found below can only come from M_LoadGame reading the
  // empty slots.
  for (int i = 0; i < NUM_SAVE_SLOTS; i++) Page(MENU_LOAD)->items[i].type = MIT_BUTTON;
  M_LoadGame(0);
  EXPECT_EQ(currentMenu, Page(MENU_LOAD));
  for (int i = 0; i < NUM_SAVE_SLOTS; i++) {
    EXPECT_EQ(Page(MENU_LOAD)->items[i].type, MIT_INERT) << i;
    EXPECT_EQ(std::string(saveDescriptions[i]), std::string(longEmpty, SAVESTRINGSIZE - 1)) << i;
  }

  menuActive = 1;
  // Choose ignores the item's type, so the slot just made inert still runs its action. The digit
  // in the path is the slot number.
  Choose(Page(MENU_LOAD), 3);
  EXPECT_EQ(gameAction, GAV_LOADGAME);
  EXPECT_STREQ(pendingLoadPath, "savegame\\PellSav3.ksg");
  EXPECT_FALSE(menuActive);
}

TEST_F(Pages, SaveGameIsRefusedOutsideAPlayedLevel) {
  // Each row breaks one condition: no game of the user's, a demo playing, a network client, and a
  // state other than a level. The last of these is refused without a message. The final row breaks
  // none and opens the page.
  struct Case {
    int user, playback, client, state;
    std::string message;
    bool opens;
  } cases[] = {
      {0, 0, 0, GS_LEVEL, "T8", false},         {1, 1, 0, GS_LEVEL, "T8", false},
      {1, 0, 1, GS_LEVEL, "T304", false},       {1, 0, 0, GS_INTERMISSION, "", false},
      {1, 0, 0, GS_LEVEL, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + " " + std::to_string(c.state));
    userGame = c.user;
    fake.values[EV_PLAYBACK] = c.playback;
    fake.values[EV_CLIENT] = c.client;
    gameState = c.state;
    // Both are put back for each row, so a message or an opened page from the row before can't
    // satisfy the next.
    messageToPrint = 0;
    currentMenu = Page(MENU_MAIN);
    M_SaveGame(0);
    EXPECT_EQ(Message(), c.message);
    EXPECT_EQ(currentMenu, c.opens ? Page(MENU_SAVE) : Page(MENU_MAIN));
  }
}

TEST_F(Pages, EditingASlotStartsFromItsDescriptionAndSavingChoosesTheQuickSlot) {
  M_ReadSaveStrings();  // every slot empty
  // Written only in memory. It is still there when slot 5 is chosen, so choosing a slot doesn't
  // read the descriptions again.
  snprintf(saveDescriptions[5], SAVESTRINGSIZE, "MY GAME");

  Choose(Page(MENU_SAVE), 2);
  EXPECT_TRUE(saveStringEnter);
  EXPECT_EQ(saveSlot, 2);
  EXPECT_STREQ(saveDescriptions[2], "");  // not the empty-slot text
  // The backup keeps what the slot showed before the edit, here the empty-slot text, although the
  // field being edited starts out blank.
  EXPECT_STREQ(saveBackup, "T26");
  EXPECT_EQ(saveCharIndex, 0);

  Choose(Page(MENU_SAVE), 5);
  EXPECT_EQ(saveSlot, 5);
  EXPECT_STREQ(saveDescriptions[5], "MY GAME");
  EXPECT_STREQ(saveBackup, "MY GAME");
  // Typing goes on at the end of the old description: "MY GAME" has 7 characters.
  EXPECT_EQ(saveCharIndex, 7);

  menuActive = 1;
  // Saving copies the slot and its description into the pending values and sets gameAction.
  M_DoSave(5);
  EXPECT_EQ(gameAction, GAV_SAVEGAME);
  EXPECT_EQ(pendingSaveSlot, 5);
  EXPECT_STREQ(pendingSaveDescription, "MY GAME");
  EXPECT_FALSE(menuActive);
  EXPECT_EQ(quickSaveSlot, -1);  // only a pending quick save takes the slot

  quickSaveSlot = -2;
  M_DoSave(7);
  EXPECT_EQ(quickSaveSlot, 7);
}

TEST_F(Pages, QuickSaveChoosesASlotFirstThenAsksBeforeOverwriting) {
  M_QuickSave();  // outside a game
  EXPECT_EQ(fake.calls, std::vector<std::string>{"S_LocalSound 34"});
  EXPECT_FALSE(menuActive);

  userGame = 1;
  // A user's game outside a level is refused too: no menu opens and the slot stays unchosen.
  gameState = GS_INTERMISSION;
  M_QuickSave();
  EXPECT_FALSE(menuActive);
  EXPECT_EQ(quickSaveSlot, -1);

  gameState = GS_LEVEL;
  // With no slot yet, quick save opens the save page and marks the choice as pending. It also
  // reads the descriptions, so slot 4 shows the empty-slot text.
  M_QuickSave();
  EXPECT_TRUE(menuActive);
  EXPECT_EQ(currentMenu, Page(MENU_SAVE));
  EXPECT_EQ(quickSaveSlot, -2);
  EXPECT_STREQ(saveDescriptions[4], "T26");
  // The doubled signs are for this snprintf; the slot really holds "BASE %n%s". If that were used
  // as a format, %n and %s would read arguments that were never passed.
  snprintf(saveDescriptions[4], SAVESTRINGSIZE, "BASE %%n%%s");
  M_DoSave(4);
  EXPECT_EQ(quickSaveSlot, 4);

  // M_DoSave has just set the action and the log holds earlier calls. Both are cleared, so the
  // checks below see only what the two answers do.
  gameAction = GAV_NOTHING;
  fake.calls.clear();
  M_QuickSave();
  EXPECT_EQ(Message(), "OVERWRITE BASE %n%s?");  // the description is not a format
  EXPECT_TRUE(messageNeedsInput);
  Answer('n');
  EXPECT_EQ(gameAction, GAV_NOTHING);
  M_QuickSave();
  Answer('y');
  EXPECT_EQ(gameAction, GAV_SAVEGAME);
  EXPECT_EQ(pendingSaveSlot, 4);
  // One closing sound over both prompts, the refused one and the confirmed one.
  EXPECT_EQ(Sounds(SFX_MENU_CLOSE), 1);
}

TEST_F(Pages, QuickLoadNeedsAQuickSaveSlotAndAConfirmation) {
  fake.values[EV_NETGAME] = 1;
  M_QuickLoad();
  EXPECT_EQ(Message(), "T6");
  fake.values[EV_NETGAME] = 0;

  // Neither value names a slot to load: -1 is none chosen, -2 is a quick save still waiting for
  // its slot.
  for (int none : {-1, -2}) {
    quickSaveSlot = none;
    messageToPrint = 0;
    M_QuickLoad();
    EXPECT_EQ(Message(), "T7");
  }

  // Shows what the message builder replaces: %% becomes a single sign, %s becomes the description,
  // and %d stays as written, so no argument is read for it.
  static char text[] = "50%% AT %s %d";
  texts[10] = text;
  quickSaveSlot = 6;
  snprintf(saveDescriptions[6], SAVESTRINGSIZE, "HANGAR");
  M_QuickLoad();
  EXPECT_EQ(Message(), "50% AT HANGAR %d");
  Answer('n');
  EXPECT_EQ(gameAction, GAV_NOTHING);
  M_QuickLoad();
  Answer('y');
  EXPECT_EQ(gameAction, GAV_LOADGAME);
  EXPECT_STREQ(pendingLoadPath, "savegame\\PellSav6.ksg");
  EXPECT_EQ(Sounds(SFX_MENU_CLOSE), 1);
}

TEST_F(Pages, EndGameAsksAndReturnsToTheTitle) {
  // Outside a user's game, ending it gives just a sound and no question.
  Choose(Page(MENU_OPTIONS), 0);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"S_LocalSound 34"});
  EXPECT_FALSE(messageToPrint);

  userGame = 1;
  fake.values[EV_NETGAME] = 1;
  Choose(Page(MENU_OPTIONS), 0);
  EXPECT_EQ(Message(), "T16");
  fake.values[EV_NETGAME] = 0;

  currentMenu = Page(MENU_OPTIONS);
  itemOn = 0;
  // Differs from itemOn, so the 0 found at the end shows that confirming stored the current item
  // as the page's last one.
  Page(MENU_OPTIONS)->lastOn = 3;
  menuActive = 1;
  demoSequence = 2;
  Choose(Page(MENU_OPTIONS), 0);
  EXPECT_EQ(Message(), "T17");
  EXPECT_TRUE(messageNeedsInput);
  Answer('n');
  EXPECT_EQ(demoSequence, 2);
  Choose(Page(MENU_OPTIONS), 0);
  Answer('y');
  EXPECT_EQ(demoSequence, -1);  // the title loop starts over
  EXPECT_EQ(advanceDemo, 1);
  EXPECT_FALSE(menuActive);
  EXPECT_EQ(Page(MENU_OPTIONS)->lastOn, 0);
}

TEST_F(Pages, QuitShowsAMessageOfTheGameTicAndEndsOnYes) {
  static char message[] = "LEAVE?";
  quitTexts[2] = message;
  // 94 in all. With 23 quit texts the remainder is 2, so the text set above is picked. The tic
  // lies beyond the table's end to show that it wraps.
  fake.values[EV_GAMETIC] = 23 * 4 + 2;
  Choose(Page(MENU_MAIN), 6);
  EXPECT_EQ(Message(), "LEAVE?\n\nT18");
  EXPECT_TRUE(messageNeedsInput);
  Answer('n');
  // Refusing leaves no trace in the log: no exit and no sound.
  EXPECT_TRUE(fake.calls.empty());
  fake.values[EV_GAMETIC] = 3;  // a missing quit text leaves an empty first line
  M_QuitGame(0);
  EXPECT_EQ(Message(), "\n\nT18");
  Answer('y');
  EXPECT_EQ(fake.calls, std::vector<std::string>{"Sys_Exit"});
}

TEST_F(Pages, TogglesFlipTheirOwnSetting) {
  // Pairs each menu row with the variable it must change. The HUD rows are not in the order of the
  // array: rows 1, 2 and 3 belong to hudShown[2], [3] and [1].
  struct Case {
    int page, item;
    int32_t* setting;
  } cases[] = {
      {MENU_GAMEPLAY, 1, &cfg.alwaysRun},   {MENU_GAMEPLAY, 2, &cfg.lookSpring},
      {MENU_GAMEPLAY, 3, &cfg.noAutoAim},   {MENU_GAMEPLAY, 4, &cfg.jumpEnabled},
      {MENU_HUD, 0, &cfg.hudShown[0]},      {MENU_HUD, 1, &cfg.hudShown[2]},
      {MENU_HUD, 2, &cfg.hudShown[3]},      {MENU_HUD, 3, &cfg.hudShown[1]},
      {MENU_INPUT, 0, &cfg.useMLook},       {MENU_INPUT, 1, &cfg.mlookInverseY},
      {MENU_INPUT, 8, &cfg.useJLook},       {MENU_INPUT, 9, &cfg.jlookInverseY},
      {MENU_INPUT, 10, &cfg.povLookAround},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Page(c.page)->items[c.item].text);
    *c.setting = 0;
    Choose(Page(c.page), c.item);
    EXPECT_EQ(*c.setting, 1);
    *c.setting = 2;
    // Starting from 2 tells a logical not from a flip of the lowest bit: the first gives 0, the
    // second would give 3.
    Choose(Page(c.page), c.item);
    EXPECT_EQ(*c.setting, 0);
  }

  msgShow = 1;
  Choose(Page(MENU_GAMEPLAY), 0);
  EXPECT_EQ(msgShow, 0);
  EXPECT_EQ(messageForced, 1);  // "messages off" still shows
  M_ChangeMessages(0);
  EXPECT_EQ(msgShow, 1);
}

TEST_F(Pages, StepsStayInTheirRanges) {
  // These helpers wrap a setting as a setter and a getter in double, so one table can hold int,
  // float and engine values. The cast to int drops any fraction.
  auto intSetting = [](int32_t* v) {
    return std::make_pair(std::function<void(double)>([v](double x) { *v = static_cast<int32_t>(x); }),
                          std::function<double()>([v] { return *v; }));
  };
  auto floatSetting = [](float* v) {
    return std::make_pair(std::function<void(double)>([v](double x) { *v = static_cast<float>(x); }),
                          std::function<double()>([v] { return *v; }));
  };
  auto engineValue = [](int id) {
    return std::make_pair(std::function<void(double)>([id](double x) { fake.values[id] = static_cast<int>(x); }),
                          std::function<double()>([id] { return static_cast<double>(fake.values[id]); }));
  };
  struct Case {
    int page, item;
    std::pair<std::function<void(double)>, std::function<double()>> setting;
    double from;
    // 1 steps right (up), 0 steps left (down).
    int direction;
    double to;
  };
  // Volumes move in sixteen positions 17 apart: 100 / 17 is 5, the next is 6 * 17 = 102, and 40
  // lies in position 2, so left gives 17. Mouse sensitivity moves by 2 and only if the result
  // stays within 0 to 40, so 39 stays 39 and 1 stays 1. The HUD scale is clamped after its step,
  // so 5.0 becomes 1.2. A crosshair of 9, above its top value 6, just goes down to 8.
  const std::vector<Case> cases = {
      {MENU_OPTIONS2, 0, engineValue(EV_SFX_VOLUME), 255, 1, 255},
      {MENU_OPTIONS2, 0, engineValue(EV_SFX_VOLUME), 0, 0, 0},
      {MENU_OPTIONS2, 0, engineValue(EV_SFX_VOLUME), 100, 1, 102},
      {MENU_OPTIONS2, 1, engineValue(EV_MUSIC_VOLUME), 40, 0, 17},
      {MENU_HUD, 4, floatSetting(&cfg.hudScale), 0.6, 1, 0.7},
      {MENU_HUD, 4, floatSetting(&cfg.hudScale), 1.2, 1, 1.2},
      {MENU_HUD, 4, floatSetting(&cfg.hudScale), 0.3, 0, 0.3},
      {MENU_HUD, 4, floatSetting(&cfg.hudScale), 5.0, 0, 1.2},  // brought into range
      {MENU_HUD, 4, floatSetting(&cfg.hudScale), 0.1, 1, 0.3},
      {MENU_HUD, 5, floatSetting(&cfg.hudColor[0]), 1.0, 1, 1.0},
      {MENU_HUD, 6, floatSetting(&cfg.hudColor[1]), 0.0, 0, 0.0},
      {MENU_HUD, 7, floatSetting(&cfg.hudColor[2]), 0.5, 1, 0.6},
      {MENU_HUD, 8, intSetting(&cfg.xhair), 6, 1, 6},
      {MENU_HUD, 8, intSetting(&cfg.xhair), 0, 0, 0},
      {MENU_HUD, 8, intSetting(&cfg.xhair), 9, 0, 8},
      {MENU_HUD, 9, intSetting(&cfg.xhairSize), 8, 1, 8},
      {MENU_HUD, 9, intSetting(&cfg.xhairSize), 1, 0, 0},
      {MENU_HUD, 10, intSetting(&viewSizeVar), 11, 1, 11},
      {MENU_HUD, 10, intSetting(&viewSizeVar), 3, 0, 3},
      {MENU_HUD, 10, intSetting(&viewSizeVar), 10, 0, 9},
      {MENU_HUD, 11, intSetting(&cfg.sbarScale), 20, 1, 20},
      {MENU_HUD, 11, intSetting(&cfg.sbarScale), 1, 0, 1},
      {MENU_INPUT, 2, intSetting(&cfg.mouseSensiX), 38, 1, 40},
      {MENU_INPUT, 2, intSetting(&cfg.mouseSensiX), 40, 1, 40},
      {MENU_INPUT, 2, intSetting(&cfg.mouseSensiX), 39, 1, 39},
      {MENU_INPUT, 2, intSetting(&cfg.mouseSensiX), 1, 0, 1},
      {MENU_INPUT, 3, intSetting(&cfg.mouseSensiY), 2, 0, 0},
      {MENU_INPUT, 5, intSetting(&cfg.joyAxis[0]), 3, 1, 3},
      {MENU_INPUT, 6, intSetting(&cfg.joyAxis[1]), 0, 0, 0},
      {MENU_INPUT, 7, intSetting(&cfg.joyAxis[2]), 4, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Page(c.page)->items[c.item].text) + " from " + std::to_string(c.from) +
                 (c.direction ? " right" : " left"));
    c.setting.first(c.from);
    Choose(Page(c.page), c.item, c.direction);
    // A tolerance, because tenths such as 0.7 have no exact float value.
    EXPECT_NEAR(c.setting.second(), c.to, 1e-5);
  }
}

TEST_F(Pages, ViewSizeChangesLayTheViewOutAgain) {
  viewSizeVar = 10;
  // The slider position is the view size less 3, so size 10 is position 7.
  screenSizePosition = 7;
  Choose(Page(MENU_HUD), 10, 1);
  EXPECT_EQ(viewSizeVar, 11);
  EXPECT_EQ(viewSize, 11);

  viewSizeVar = 3;  // changed from the console since
  // The position still stands for the older size. It has to be worked out from viewSizeVar again,
  // giving 0; stepping the stale position down would leave the slider out of line with the
  // variable.
  Choose(Page(MENU_HUD), 10, 0);
  EXPECT_EQ(viewSizeVar, 3);
  EXPECT_EQ(screenSizePosition, 0);
  Choose(Page(MENU_HUD), 10, 1);
  EXPECT_EQ(viewSizeVar, 4);

  // A wrong value on purpose: changing the status bar's scale must lay the view out again too,
  // which brings back the 4 from viewSizeVar.
  viewSize = 0;
  Choose(Page(MENU_HUD), 11, 0);
  EXPECT_EQ(viewSize, 4);
}

TEST_F(Pages, PanelItemsCloseTheMenuAndOpenTheEnginePanel) {
  // Replaces the console call for this test alone; the fixture's SetUp does not install this
  // recorder.
  SetExport(export_ordinal::Con_ExecuteLine, reinterpret_cast<void*>(&RecordLine));
  menuActive = 1;
  Choose(Page(MENU_OPTIONS), 1);
  EXPECT_FALSE(menuActive);
  menuActive = 1;
  Choose(Page(MENU_OPTIONS2), 2);
  EXPECT_FALSE(menuActive);
  EXPECT_EQ(lines, (std::vector<std::string>{"panel (silent)", "panel audio (silent)"}));
}

TEST_F(Pages, HelpPagesShowTheEditionsPictures) {
  for (const char* name : {"HELP", "HELP1", "HELP2", "CREDIT"}) AddLump(name);
  struct Case {
    int mode;
    std::vector<std::string> drawn;
  } cases[] = {
      {GM_MONDREL, {"GL_DrawPatchPlain HELP1 0 0", "GL_DrawPatchPlain HELP2 0 0"}},
      {GM_QUINTARY, {"GL_DrawPatchPlain HELP1 0 0", "GL_DrawPatchPlain HELP2 0 0"}},
      {GM_BREVANE, {"GL_DrawPatchPlain HELP 0 0", "GL_DrawPatchPlain CREDIT 0 0"}},
      {GM_ALTIVOR, {"GL_DrawPatchPlain HELP1 0 0", "GL_DrawPatchPlain CREDIT 0 0"}},
      {GM_UNDETERMINED, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    gameMode = c.mode;
    // The log is cleared once per edition, not between the two drawers, so the expected list holds
    // the first page's picture and then the second's. An undetermined edition draws nothing yet
    // still sets helpScreenShown, which is reset before each drawer.
    fake.calls.clear();
    helpScreenShown = 0;
    readThis1Page.drawer();
    EXPECT_TRUE(helpScreenShown);
    helpScreenShown = 0;
    readThis2Page.drawer();
    EXPECT_TRUE(helpScreenShown);
    EXPECT_EQ(fake.calls, c.drawn);
  }
}

TEST_F(Pages, SlotFrameIsTiledBetweenItsEnds) {
  for (const char* name : {"M_LSLEFT", "M_LSCNTR", "M_LSRGHT"}) AddLump(name);
  // The left end goes 8 left of the given x, at 72, and the right end 192 past it, at 272. The
  // middle is a single call over 192 units, 24 tiles of width 8, and its patch must be bound
  // before that call.
  M_DrawSaveLoadBorder(80, 36);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"GL_DrawPatchPlain M_LSLEFT 72 43", "GL_BindPatch M_LSCNTR",
                                                  "GL_DrawTiledRect 77 32 192 14 8 14",
                                                  "GL_DrawPatchPlain M_LSRGHT 272 43"}));
}

// What a drawer draws, recorded.
std::vector<std::string> Drawn(const std::function<void()>& draw) {
  fake.calls.clear();
  fake.qgl.clear();
  draw();
  std::vector<std::string> calls = fake.calls;
  // The two logs are joined one after the other, so the order within each is compared, but not how
  // their calls interleave.
  calls.insert(calls.end(), fake.qgl.begin(), fake.qgl.end());
  return calls;
}

TEST_F(Pages, OptionDrawersShowEachSettingsValue) {
  for (const char* name : {"M_THERML", "M_THERM2", "M_THERMR", "M_THERMO"}) AddLump(name);
  cfg.menuEffects = 1;  // whole texts at once
  msgShow = 1, cfg.alwaysRun = 0, cfg.lookSpring = 1, cfg.noAutoAim = 0, cfg.jumpEnabled = 0;
  // 2 is neither off nor on, and its row is expected to read "MAYBE?".
  cfg.hudShown[0] = 1, cfg.hudShown[1] = 0, cfg.hudShown[2] = 2, cfg.hudShown[3] = 0;
  cfg.hudScale = 0.7f, cfg.hudColor[0] = 0.3f, cfg.hudColor[1] = 1, cfg.hudColor[2] = 0;
  cfg.xhair = 4, cfg.xhairSize = 2, viewSizeVar = 9, cfg.sbarScale = 12;
  cfg.useMLook = 1, cfg.mlookInverseY = 0, cfg.mouseSensiX = 13, cfg.mouseSensiY = 40;
  cfg.joyAxis[0] = 3, cfg.joyAxis[1] = 0, cfg.joyAxis[2] = 4;
  cfg.useJLook = 0, cfg.jlookInverseY = 1, cfg.povLookAround = 0;
  fake.values[EV_SFX_VOLUME] = 255;
  fake.values[EV_MUSIC_VOLUME] = 50;
  MenuPage* other = Page(MENU_OPTIONS2);
  MenuPage* play = Page(MENU_GAMEPLAY);
  MenuPage* hud = Page(MENU_HUD);
  MenuPage* input = Page(MENU_INPUT);
  struct Case {
    MenuPage* page;
    // Draws the expected rows with the same title, value and slider functions. The comparison
    // therefore checks which rows and values a page draws, not how those functions place them.
    std::function<void()> expected;
  } cases[] = {
      {other,
       [&] {
         M_DrawTitle("OTHER OPTIONS", 20);
         // 255 / 17 is position 15, the last of 16, and 50 / 17 is position 2.
         M_DrawItemSlider(other, 0, 16, 15);
         M_DrawItemSlider(other, 1, 16, 2);
       }},
      {play,
       [&] {
         M_DrawTitle("GAMEPLAY OPTIONS", 20);
         const char* values[] = {"YES", "NO", "YES", "YES", "NO"};  // AUTOAIM shows YES when not disabled
         for (int i = 0; i < 5; i++) M_DrawItemValue(play, i, values[i]);
       }},
      {hud,
       [&] {
         M_DrawTitle("HUD OPTIONS", 20);
         M_DrawItemValue(hud, 0, "YES");
         M_DrawItemValue(hud, 1, "MAYBE?");
         M_DrawItemValue(hud, 2, "NO");
         M_DrawItemValue(hud, 3, "NO");
         // Scales 0.3 to 1.2 in tenths make 10 positions, and 0.7 is position 4. The colours below
         // run from 0 to 1 in 11 positions, so 0.3 is position 3.
         M_DrawItemSlider(hud, 4, 10, 4);
         M_DrawItemSlider(hud, 5, 11, 3);
         M_DrawItemSlider(hud, 6, 11, 10);
         M_DrawItemSlider(hud, 7, 11, 0);
         M_DrawItemValue(hud, 8, "OPEN SQUARE");
         M_DrawItemSlider(hud, 9, 9, 2);
         // Sizes 3 to 11 make 9 positions, so 9 is position 6. The status bar scale in the next
         // row starts at 1, so 12 is position 11 of 20.
         M_DrawItemSlider(hud, 10, 9, 6);
         M_DrawItemSlider(hud, 11, 20, 11);
       }},
      {input,
       [&] {
         M_DrawTitle("INPUT OPTIONS", 20);
         M_DrawItemValue(input, 0, "YES");
         M_DrawItemValue(input, 1, "NO");
         // Two units per position: 13 / 2 is 6 and 40 / 2 is 20, the last of 21. Row 4 gets no
         // value from this drawer.
         M_DrawItemSlider(input, 2, 21, 6);
         M_DrawItemSlider(input, 3, 21, 20);
         M_DrawItemValue(input, 5, "STRAFE");
         M_DrawItemValue(input, 6, "NOT USED");
         M_DrawItemValue(input, 7, "LOOK");
         M_DrawItemValue(input, 8, "NO");
         M_DrawItemValue(input, 9, "YES");
         M_DrawItemValue(input, 10, "NO");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page->y);
    std::vector<std::string> drawn = Drawn(c.page->drawer);
    EXPECT_EQ(drawn, Drawn(c.expected));
  }
}

TEST_F(Pages, SlotPagesDrawTheDescriptionsAndTheEditCursor) {
  for (const char* name : {"M_LOADG", "M_SAVEG", "M_LSLEFT", "M_LSCNTR", "M_LSRGHT"}) AddLump(name);
  cfg.menuEffects = 1;
  // With the other descriptions blank, the glyph and cursor counts below come from slot 2 alone.
  for (auto& description : saveDescriptions) description[0] = 0;
  snprintf(saveDescriptions[2], SAVESTRINGSIZE, "AB");
  saveSlot = 2;
  saveStringEnter = 1;
  // The edit state is set for both pages, but the cursor belongs to the save page: its expected
  // count is save itself, 0 or 1.
  for (int save : {0, 1}) {
    SCOPED_TRACE(save);
    std::vector<std::string> drawn = Drawn(Page(save ? MENU_SAVE : MENU_LOAD)->drawer);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0], save ? "GL_DrawPatchPlain M_SAVEG 72 0" : "GL_DrawPatchPlain M_LOADG 72 0");
    // Rows are 16 apart: slot 2 has its frame at y 32 and slot 10 at 160. The numbers in the glyph
    // names below are character codes, 66 for B and 95 for the underscore cursor.
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "GL_DrawTiledRect 77 32 192 14 8 14"), 1);  // slot 2
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "GL_DrawTiledRect 77 160 192 14 8 14"), 1);  // slot 10
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "GL_DrawPatchCurrentColor FONTA066 87 52"), 1);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "QG_Color3f 1 0 0"), NUM_SAVE_SLOTS);
    // The cursor after the description as the small font measures it.
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "GL_DrawPatchCurrentColor STCFN095 90 52"), save);
  }
}

TEST_F(Pages, QuickSaveIntoANewSlotThroughTheMenuKeys) {
  userGame = 1;
  gameState = GS_LEVEL;
  M_QuickSave();
  ASSERT_EQ(currentMenu, Page(MENU_SAVE));
  itemOn = 0;
  EXPECT_EQ(Key('4'), 1);  // the slot's hotkey
  EXPECT_EQ(itemOn, 3);
  // The first Enter starts the edit and clears the empty-slot text, the second one saves. The
  // letters are typed in lower case and stored as "ME". As the quick save was still waiting for a
  // slot, slot 3 becomes the quick slot.
  Key(MKEY_ENTER);
  EXPECT_TRUE(saveStringEnter);
  Key('m');
  Key('e');
  Key(MKEY_ENTER);
  EXPECT_FALSE(saveStringEnter);
  EXPECT_EQ(gameAction, GAV_SAVEGAME);
  EXPECT_EQ(pendingSaveSlot, 3);
  EXPECT_STREQ(pendingSaveDescription, "ME");
  EXPECT_EQ(quickSaveSlot, 3);
  EXPECT_FALSE(menuActive);
}

TEST_F(Pages, SkillPageBacksUpToTheMainPageInBrevane) {
  gameMode = GM_BREVANE;
  // SetUp laid the pages out for GM_ALTIVOR, where the skill page leads back to the episodes. The
  // layout has to be redone for the new mode before the keys are tried.
  M_InitPages();
  Key(MKEY_ESCAPE);  // opens the menu
  ASSERT_TRUE(menuActive);
  itemOn = 0;
  Key(MKEY_ENTER);  // NEW GAME
  EXPECT_EQ(currentMenu, Page(MENU_SKILL));
  Key(MKEY_BACKSPACE);
  EXPECT_EQ(currentMenu, Page(MENU_MAIN));
}

}  // namespace
