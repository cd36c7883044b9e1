// The menu's machinery: start-up, the cursor and the keys of a page,
// scrolling, the message box, the save-description editor and the hotkey
// commands.
#include <cstring>

#include "game/ui/tests/menu_fixture.h"
#include "kv/event.h"
#include "kv/values.h"

namespace {

using Menu = MenuTest;

std::vector<std::string> executed;  // lines given to Con_ExecuteLine
int RecordLine(const char* line, int silent) {
  executed.push_back(std::string(line) + (silent ? " (silent)" : ""));
  return 1;
}

int Sounds(int sound) {
  int n = 0;
  for (const std::string& c : fake.calls)
    if (c == "S_LocalSound " + std::to_string(sound)) n++;
  return n;
}

void Open(MenuPage* page, int cursor) {
  menuActive = 1;
  currentMenu = page;
  itemOn = static_cast<int16_t>(cursor);
}

TEST_F(Menu, InitTakesItsTextsAndResetsTheMenu) {
  StartModule();
  static const char* const kEpisodes[] = {"OUTER WORKS", "THE EMBER DEPTHS OF VORN", "HOLLOW MOON", "IT"};
  char gamma[5][8];
  for (int i = 0; i < 5; i++) {
    snprintf(gamma[i], sizeof(gamma[i]), "GAMMA %d", i);
    texts[21 + i] = gamma[i];
  }
  texts[4] = const_cast<char*>("QUIT 0");
  texts[281] = const_cast<char*>("QUIT 1");
  texts[302] = const_cast<char*>("QUIT 22");
  texts[319] = const_cast<char*>("WHICH PART OF THE WAR?");
  for (int i = 0; i < 4; i++) texts[320 + i] = const_cast<char*>(kEpisodes[i]);
  AddLump("menufog", std::string(64 * 64, '\x80'));
  viewSizeVar = 8;
  menuActive = messageToPrint = 1;
  quickSaveSlot = 3;
  whichSkull = 1, skullAnimCounter = 2;
  page.lastOn = 4;

  M_Init();

  EXPECT_STREQ(gammaTexts[0], "GAMMA 0");
  EXPECT_STREQ(gammaTexts[4], "GAMMA 4");
  EXPECT_STREQ(quitTexts[0], "QUIT 0");
  EXPECT_STREQ(quitTexts[1], "QUIT 1");
  EXPECT_STREQ(quitTexts[22], "QUIT 22");
  EXPECT_EQ(quitTexts[2], nullptr);  // a missing text stays NULL
  for (int i = 0; i < 4; i++) EXPECT_STREQ(episodeItems[i].text, kEpisodes[i]);
  // The widest name (20 glyphs and 4 spaces of font B) centred on 172.
  EXPECT_EQ(episodePage.x, 172 - (20 * kFontBWidth + 4 * 4) / 2);
  EXPECT_STREQ(episodeQuestion, "WHICH PART OF THE WAR?");
  EXPECT_EQ(screenSizePosition, 5);
  EXPECT_EQ(currentMenu, &page);
  EXPECT_EQ(itemOn, 4);
  EXPECT_EQ(menuActive, 0);
  EXPECT_EQ(messageToPrint, 0);
  EXPECT_EQ(quickSaveSlot, -1);
  EXPECT_EQ(whichSkull, 0);
  EXPECT_EQ(skullAnimCounter, 10);
  EXPECT_EQ(Qgl("QG_TexImage"), std::vector<std::string>{"QG_TexImage 4100 64 64 0"});
}

TEST_F(Menu, CursorSkipsInertItemsAndWraps) {
  struct Case {
    int from, key, to;
  } cases[] = {
      {1, MKEY_DOWN, 2}, {2, MKEY_DOWN, 4},  // item 3 is a blank line
      {5, MKEY_DOWN, 1},                     // wraps past the heading
      {1, MKEY_UP, 5},   {4, MKEY_UP, 2},
  };
  for (const Case& c : cases) {
    Open(&page, c.from);
    flashTimer = 40;
    fake.calls.clear();
    EXPECT_EQ(Key(c.key), 1);
    EXPECT_EQ(itemOn, c.to) << c.from << " key " << c.key;
    EXPECT_EQ(page.lastOn, c.from);  // the position the key was pressed on
    EXPECT_EQ(flashTimer, 0);
    EXPECT_EQ(Sounds(SFX_MENU_MOVE), 1);
  }

  // A page of blank lines only: the search gives up.
  for (MenuItem& item : items) item.type = MIT_INERT;
  Open(&page, 0);
  EXPECT_EQ(Key(MKEY_DOWN), 1);
  EXPECT_EQ(Key(MKEY_UP), 1);
}

TEST_F(Menu, ItemKeysRunActions) {
  struct Case {
    int item, key;
    std::vector<intptr_t> chosen;
    int sound;
    MenuPage* page;  // current afterwards
    int cursor;      // afterwards
  } cases[] = {
      {2, MKEY_LEFT, {0}, SFX_MENU_SLIDER, &page, 2},  {2, MKEY_RIGHT, {1}, SFX_MENU_SLIDER, &page, 2},
      {2, MKEY_ENTER, {1}, SFX_MENU_SLIDER, &page, 2}, {1, MKEY_ENTER, {7}, SFX_MENU_CHOOSE, &page, 1},
      // A link opens its entry of the page table on the item remembered there.
      {4, MKEY_ENTER, {}, SFX_MENU_CHOOSE, &otherPage, 1},
      {0, MKEY_ENTER, {}, 0, &page, 0},
      // A button: a page that does not scroll stays as it is.
      {1, MKEY_LEFT, {}, 0, &page, 1}, {1, MKEY_RIGHT, {}, 0, &page, 1},
  };
  for (const Case& c : cases) {
    Open(&page, c.item);
    chosen.clear();
    fake.calls.clear();
    EXPECT_EQ(Key(c.key), 1);
    EXPECT_EQ(chosen, c.chosen) << "item " << c.item << " key " << c.key;
    EXPECT_EQ(currentMenu, c.page) << "item " << c.item << " key " << c.key;
    EXPECT_EQ(itemOn, c.cursor) << "item " << c.item << " key " << c.key;
    EXPECT_EQ(page.firstItem, 0);
    EXPECT_EQ(fake.calls.size(), c.sound ? 1u : 0u);
    if (c.sound) EXPECT_EQ(Sounds(c.sound), 1);
  }
}

TEST_F(Menu, EscapeAndBackspaceLeavePages) {
  Open(&page, 2);
  EXPECT_EQ(Key(MKEY_ESCAPE), 1);
  EXPECT_EQ(menuActive, 0);
  EXPECT_EQ(Sounds(SFX_MENU_CLOSE), 1);

  // Backspace goes back to the previous page and its remembered item.
  Open(&otherPage, 0);
  page.lastOn = 5;
  typeInTime = 30;
  EXPECT_EQ(Key(MKEY_BACKSPACE), 1);
  EXPECT_EQ(menuActive, 1);
  EXPECT_EQ(currentMenu, &page);
  EXPECT_EQ(itemOn, 5);
  EXPECT_EQ(typeInTime, 0);
  EXPECT_EQ(Sounds(SFX_MENU_OPEN), 1);

  // ... and closes the menu on a page without one.
  EXPECT_EQ(Key(MKEY_BACKSPACE), 1);
  EXPECT_EQ(menuActive, 0);
  EXPECT_EQ(Sounds(SFX_MENU_CLOSE), 2);
}

TEST_F(Menu, LettersPickTheFirstMatchingItem) {
  struct Case {
    int key, eaten, to;
  } cases[] = {
      {'g', 1, 5}, {'G', 1, 5}, {'b', 1, 2}, {'o', 1, 4},
      {'h', 0, 1},  // the heading is inert
      {'z', 0, 1}, {'1', 0, 1},
  };
  for (const Case& c : cases) {
    Open(&page, 1);
    fake.calls.clear();
    EXPECT_EQ(Key(c.key), c.eaten) << char(c.key);
    EXPECT_EQ(itemOn, c.to) << char(c.key);
    EXPECT_TRUE(fake.calls.empty());
  }
  // Only the visible window counts.
  page.numVisItems = 3;
  Open(&page, 1);
  EXPECT_EQ(Key('g'), 0);
}

TEST_F(Menu, LongPagesScrollByWindows) {
  MenuItem many[10];
  for (int i = 0; i < 10; i++) many[i] = {MIT_BUTTON, "X", &Choose, i, nullptr};
  many[4].type = MIT_INERT;
  many[5].type = MIT_INERT;
  MenuPage list{20, 20, nullptr, 10, many, 0, MENU_NONE, hu_font_a, 8, 0, 4};
  struct Case {
    int first, cursor, key;
    int firstAfter, cursorAfter, sound;
  } cases[] = {
      {0, 1, MKEY_RIGHT, 4, 5, 1},  // first 4, cursor 5 (not moved off the blank)
      {4, 7, MKEY_RIGHT, 8, 9, 1},  // clamped to the last item
      {8, 9, MKEY_RIGHT, 8, 9, 0},  // the last window
      {0, 2, MKEY_LEFT, 0, 2, 0},   // the first window
      {8, 9, MKEY_LEFT, 4, 4, 1},   // off the blank 5, but not above the window
      {4, 7, MKEY_LEFT, 0, 3, 1},
      {4, 4, MKEY_DOWN, 4, 6, 1},   // the cursor stays in the window
      {4, 7, MKEY_DOWN, 4, 6, 1},   // wrapping to its first usable item
  };
  for (const Case& c : cases) {
    list.firstItem = c.first;
    Open(&list, c.cursor);
    fake.calls.clear();
    EXPECT_EQ(Key(c.key), 1);
    EXPECT_EQ(list.firstItem, c.firstAfter) << c.first << "/" << c.cursor << " key " << c.key;
    EXPECT_EQ(itemOn, c.cursorAfter) << c.first << "/" << c.cursor << " key " << c.key;
    EXPECT_EQ(fake.calls.size(), static_cast<size_t>(c.sound));
  }
  EXPECT_TRUE(chosen.empty());
}

TEST_F(Menu, ClosedMenuOpensOnEscapeOnly) {
  page.lastOn = 2;
  flashTimer = 20, skullAngle = 40, typeInTime = 9;
  EXPECT_EQ(Key(MKEY_ENTER), 0);
  EXPECT_EQ(Key(MKEY_ESCAPE, EV_KEY_UP), 0);
  EXPECT_EQ(menuActive, 0);

  chatOn = 1;
  EXPECT_EQ(Key(MKEY_ESCAPE), 0);
  EXPECT_EQ(menuActive, 0);
  chatOn = 0;

  EXPECT_EQ(Key(MKEY_ESCAPE), 1);
  EXPECT_EQ(menuActive, 1);
  EXPECT_EQ(currentMenu, &page);
  EXPECT_EQ(itemOn, 2);
  EXPECT_EQ(flashTimer, 0);
  EXPECT_EQ(skullAngle, 0);
  EXPECT_EQ(typeInTime, 0);
  EXPECT_EQ(Sounds(SFX_MENU_OPEN), 1);
}

TEST_F(Menu, ShiftIsTrackedWhetherOrNotTheMenuIsOpen) {
  struct Case {
    int type, held;
  } cases[] = {{EV_KEY_DOWN, 1}, {EV_KEY_UP, 0}, {EV_KEY_REPEAT, 1}, {EV_KEY_UP, 0}};
  for (int open = 0; open < 2; open++) {
    if (open) Open(&page, 1);
    for (const Case& c : cases) {
      Key(MKEY_SHIFT, c.type);
      EXPECT_EQ(menuShiftDown, c.held) << "open " << open << " type " << c.type;
    }
  }
  // A mouse movement that happens to be 158 units is no key.
  Key(MKEY_SHIFT, EV_KEY_DOWN);
  Key(MKEY_SHIFT, EV_MOUSE);
  EXPECT_EQ(menuShiftDown, 1);
}

int answered = -1;
int activeWhenAnswered = -1;
void Answer(int key) {
  answered = key;
  activeWhenAnswered = menuActive;
}

TEST_F(Menu, MessageBoxAnswers) {
  struct Case {
    int waits, key, eaten;
  } cases[] = {
      {1, 'y', 1}, {1, 'n', 1}, {1, MKEY_SPACE, 1}, {1, MKEY_ESCAPE, 1},
      {1, 'x', 0}, {1, MKEY_ENTER, 0}, {1, 'Y', 0},
      {0, 'x', 1}, {0, MKEY_ENTER, 1},
  };
  for (const Case& c : cases) {
    for (int wasOpen = 0; wasOpen < 2; wasOpen++) {
      menuActive = wasOpen;
      currentMenu = &page;
      answered = activeWhenAnswered = -1;
      fake.calls.clear();
      typeInTime = 5;
      M_StartMessage("SURE?", &Answer, c.waits);
      EXPECT_EQ(menuActive, 1);
      EXPECT_EQ(typeInTime, 0);
      EXPECT_EQ(Key(c.key), c.eaten) << c.waits << " " << c.key;
      if (c.eaten) {
        EXPECT_EQ(answered, c.key);
        EXPECT_EQ(activeWhenAnswered, wasOpen);  // the routine sees the menu as it was
        EXPECT_EQ(messageToPrint, 0);
        EXPECT_EQ(menuActive, 0);  // an answered box always closes the menu
        EXPECT_EQ(Sounds(SFX_MENU_CLOSE), 1);
      } else {
        EXPECT_EQ(answered, -1);
        EXPECT_EQ(messageToPrint, 1);
        EXPECT_EQ(menuActive, 1);
      }
      messageToPrint = 0;
    }
  }

  // A notice without a routine.
  M_StartMessage("NO.", nullptr, 0);
  EXPECT_EQ(Key('q'), 1);
  EXPECT_EQ(messageToPrint, 0);
}

TEST_F(Menu, SaveDescriptionEditorEatsEveryKey) {
  Open(&page, 1);
  saveSlot = 3;
  strcpy(saveDescriptions[3], "");
  strcpy(saveBackup, "OLD NAME");
  saveCharIndex = 0;
  saveStringEnter = 1;

  for (int key : {int('m'), int('a'), int('p'), int(' '), int('2'), int('~'), int(MKEY_UP), int(MKEY_LEFT), int(MKEY_F1)}) EXPECT_EQ(Key(key), 1);
  EXPECT_STREQ(saveDescriptions[3], "MAP 2");
  EXPECT_EQ(saveCharIndex, 5);
  EXPECT_EQ(itemOn, 1);  // the arrows did not reach the page
  EXPECT_EQ(Key(MKEY_BACKSPACE), 1);
  EXPECT_STREQ(saveDescriptions[3], "MAP ");
  EXPECT_EQ(Key(MKEY_ESCAPE), 1);
  EXPECT_EQ(saveStringEnter, 0);
  EXPECT_STREQ(saveDescriptions[3], "OLD NAME");
  EXPECT_EQ(menuActive, 1);

  // 23 characters at most, and no wider than 176 pixels of the small font.
  struct Case {
    int width, typed;
  } cases[] = {{5, 23}, {8, 22}};  // 22 x 8 = 176 stops the 23rd
  for (const Case& c : cases) {
    for (PatchInfo& glyph : hu_font) glyph.width = c.width;
    saveDescriptions[3][0] = 0;
    saveCharIndex = 0;
    saveStringEnter = 1;
    for (int i = 0; i < 30; i++) Key('w');
    EXPECT_EQ(strlen(saveDescriptions[3]), static_cast<size_t>(c.typed)) << c.width;
    EXPECT_EQ(saveCharIndex, c.typed);
    Key(MKEY_ENTER);
    EXPECT_EQ(saveStringEnter, 0);
  }
}

TEST_F(Menu, DeveloperScreenshotKey) {
  EXPECT_EQ(Key(MKEY_F1), 0);
  devParm = 1;
  EXPECT_EQ(Key(MKEY_F1), 1);
  EXPECT_EQ(gameAction, GAV_SCREENSHOT);
  gameAction = GAV_NOTHING;
  Open(&page, 1);
  EXPECT_EQ(Key(MKEY_F1), 1);
  EXPECT_EQ(gameAction, GAV_SCREENSHOT);
}

TEST_F(Menu, JoystickSteersAtALimitedRate) {
  Open(&page, 1);
  static int run = 0;  // the limit outlives a test: start beyond the last run
  fake.elapsedTics = 1000000 + 100 * run++;
  InputEvent down{EV_JOY_AXIS, 0, 100, 0, 0, 0, 0};
  InputEvent rest{EV_JOY_AXIS, 10, -20, 0, 0, 0, 0};
  InputEvent right{EV_JOY_AXIS, 90, 0, 0, 0, 0, 0};
  InputEvent button1{EV_JOY_BDOWN, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(M_Responder(&down), 1);
  EXPECT_EQ(itemOn, 2);
  fake.elapsedTics += 5;  // not yet
  EXPECT_EQ(M_Responder(&down), 0);
  EXPECT_EQ(itemOn, 2);
  fake.elapsedTics += 1;
  EXPECT_EQ(M_Responder(&rest), 0);
  EXPECT_EQ(M_Responder(&right), 1);
  EXPECT_EQ(chosen, std::vector<intptr_t>{1});
  fake.elapsedTics += 3;
  EXPECT_EQ(M_Responder(&button1), 1);
  EXPECT_EQ(chosen, (std::vector<intptr_t>{1, 1}));
}

TEST_F(Menu, HotkeyCommands) {
  SetExport(export_ordinal::Con_ExecuteLine, reinterpret_cast<void*>(&RecordLine));
  MenuPage sound = otherPage;
  menuPages[MENU_OPTIONS2] = &sound;
  struct Case {
    const char* command;
    int mode;
    int opens;
    MenuPage* page;  // current afterwards; NULL: left to the page action
  } cases[] = {
      {"helpscreen", GM_MONDREL, 1, &readThis1Page}, {"HelpScreen", GM_ALTIVOR, 1, &readThis2Page},
      {"soundmenu", GM_MONDREL, 1, &sound},          {"SAVEGAME", GM_MONDREL, 1, nullptr},
      {"loadgame", GM_MONDREL, 1, nullptr},          {"quicksave", GM_MONDREL, 0, nullptr},
      {"endgame", GM_MONDREL, 0, nullptr},           {"quickload", GM_MONDREL, 0, nullptr},
      {"togglemsgs", GM_MONDREL, 0, nullptr},        {"quit", GM_MONDREL, 0, nullptr},
  };
  for (const Case& c : cases) {
    menuActive = 0;
    currentMenu = nullptr;
    itemOn = 5;
    gameMode = c.mode;
    fake.calls.clear();
    char* argv[] = {const_cast<char*>(c.command)};
    EXPECT_EQ(CCmdMenuAction(1, argv), 1);
    EXPECT_EQ(Sounds(SFX_MENU_OPEN), 1) << c.command;
    if (c.opens) EXPECT_EQ(menuActive, 1) << c.command;
    if (c.page) {
      EXPECT_EQ(currentMenu, c.page) << c.command;
      EXPECT_EQ(itemOn, 0) << c.command;
    }
  }
  EXPECT_TRUE(executed.empty());

  // A dedicated server quits at once.
  fake.calls.clear();
  fake.values[EV_DEDICATED] = 1;
  char quit[] = "quit";
  char* quitArgv[] = {quit};
  CCmdMenuAction(1, quitArgv);
  EXPECT_EQ(executed, std::vector<std::string>{"quit! (silent)"});
  EXPECT_TRUE(fake.calls.empty());

  // Anything else is ignored but succeeds.
  char other[] = "dance";
  char* otherArgv[] = {other};
  EXPECT_EQ(CCmdMenuAction(1, otherArgv), 1);
  EXPECT_TRUE(fake.calls.empty());
  executed.clear();
}

TEST_F(Menu, ToggleGammaCyclesFiveLevels) {
  SetExport(export_ordinal::Con_ExecuteLine, reinterpret_cast<void*>(&RecordLine));
  char command[] = "togglegamma";
  char* argv[] = {command};
  executed.clear();
  gammaLevel = 3;
  for (int i = 0; i < 3; i++) CCmdMenuAction(1, argv);
  EXPECT_EQ(executed, (std::vector<std::string>{"setgamma 4", "setgamma 0", "setgamma 1"}));
  EXPECT_EQ(gammaLevel, 1);
  executed.clear();
}

}  // namespace
