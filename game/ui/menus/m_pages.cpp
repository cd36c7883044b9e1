// The single-player and option pages of the menu and their actions: new
// game, load and save, quick save and quick load, the help pages, end game,
// quit, and the settings the option pages change.
#include <cstdio>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/save/sv_save.h"
#include "game/ui/menus/m_local.h"
#include "kv/imports.h"
#include "kv/values.h"

namespace {

// Game texts of the pages.
enum {
  TXT_LOADNET = 5, TXT_QLOADNET = 6, TXT_QSAVESPOT = 7, TXT_SAVEDEAD = 8, TXT_QSPROMPT = 9,
  TXT_QLPROMPT = 10, TXT_NEWGAME = 11, TXT_NIGHTMARE = 12, TXT_SWSTRING = 13, TXT_MSGOFF = 14,
  TXT_MSGON = 15, TXT_NETEND = 16, TXT_ENDGAME = 17, TXT_DOSY = 18, TXT_EMPTYSTRING = 26,
  TXT_SAVECLIENT = 304
};

int chosenEpisode = 0;  // 0-based, until the next new game

// Turns a missing text into an empty one, so callers can compare, format or show the result
// without a null test.
const char* Text(int number) {
  const char* text = G_Text(number);
  return text ? text : "";
}

void Sound(int sound) { S_PlaySoundLocal(sound, nullptr); }

// The message box keeps the pointer: composed questions live here.
char questionText[256];
// Separate from questionText and larger, since it joins two texts.
char quitText[512];

// A question from a game text with one "%s" for the description. The text
// comes from the data files, so it is never used as a format: only its
// first "%s" is replaced and "%%" gives "%".
void ComposeQuestion(const char* format, const char* description) {
  size_t out = 0;
  bool replaced = false;
  // One byte stays free for the terminator. Both loops test this limit, so a long text or
  // description is cut, not written past the end.
  const size_t room = sizeof(questionText) - 1;
  for (const char* c = format; *c && out < room; c++) {
    if (c[0] == '%' && c[1] == 's' && !replaced) {
      // The description is copied as plain characters, so percent signs in it mean nothing. "Load
      // '%s' 100%%?" with "BASE" gives "Load 'BASE' 100%?"; a second "%s" would stay as written.
      for (const char* d = description; *d && out < room; d++) questionText[out++] = *d;
      replaced = true;
      c++;
    } else if (c[0] == '%' && c[1] == '%') {
      questionText[out++] = '%';
      c++;
    } else {
      questionText[out++] = *c;
    }
  }
  questionText[out] = 0;
}

// A message without a response function, unlike the questions, which pass one and a final 1.
void Notice(int text) { M_StartMessage(Text(text), nullptr, 0); }

// A number outside the table falls back to player 0, so the result is a valid entry of players.
Player* ConsolePlayer() {
  intptr_t number = BW_GetValue(EV_CONSOLEPLAYER);
  return number >= 0 && number < GAME_MAXPLAYERS ? &players[number] : &players[0];
}

// A patch drawn by its lump name; a missing lump draws nothing.
void DrawPatch(int x, int y, const char* name) {
  int lump = W_FindNumForName(name);
  if (lump >= 0) GL_DrawPatchPlain(x, y, lump);
}

// A setting moved one step within min..max; a value outside the range
// moves only towards it.
void StepInt(int32_t* value, int direction, int min, int max) {
  // With 0..6, a value of 9 stays 9 on a step up and becomes 8 on a step down.
  if (direction) {
    if (*value < max) (*value)++;
  } else if (*value > min) {
    (*value)--;
  }
}

// The argument must be the address of an int32_t. Any nonzero value becomes 0, so a 2 set
// elsewhere is switched off first and then alternates between 0 and 1.
void Flip(intptr_t setting) {
  int32_t* value = reinterpret_cast<int32_t*>(setting);
  *value = *value == 0 ? 1 : 0;
}

// The value of a setting as the text of a table; values past the table
// show as numbers.
const char* NameOf(const char* const* names, int count, int value, char* buffer, size_t size) {
  // The result points either into the table or into the caller's buffer, so the buffer must live
  // until the text has been drawn. With kYesNo a 3 comes out as "3".
  if (value >= 0 && value < count) return names[value];
  snprintf(buffer, size, "%d", value);
  return buffer;
}

// The third name is for a stored 2. The toggles of this menu produce 0 and 1.
const char* const kYesNo[] = {"NO", "YES", "MAYBE?"};
const char* const kCrosshairNames[] = {"NONE", "CROSS", "ANGLES", "SQUARE", "OPEN SQUARE", "DIAMOND", "V"};
// The console also allows 4, looking.
const char* const kAxisNames[] = {"NOT USED", "MOVE", "TURN", "STRAFE", "LOOK"};

void DrawYesNo(MenuPage* page, int index, int value) {
  char number[16];
  M_DrawItemValue(page, index, NameOf(kYesNo, 3, value, number, sizeof(number)));
}

// ---- Actions
void M_NewGame(intptr_t);
void M_Options(intptr_t);
void M_ReadThis(intptr_t);
void M_ReadThis2(intptr_t);
void M_FinishReadThis(intptr_t);
void M_Episode(intptr_t choice);
void M_ChooseSkill(intptr_t skill);
void M_SaveSelect(intptr_t slot);
void M_OpenPanel(intptr_t which);
void M_SfxVol(intptr_t direction);
void M_MusicVol(intptr_t direction);
void M_ToggleAlwaysRun(intptr_t setting) { Flip(setting); }
void M_ToggleLookspring(intptr_t setting) { Flip(setting); }
// The setting behind this one is cfg.noAutoAim, so a 1 means off; M_DrawGameplay reverses it for
// display.
void M_ToggleAutoAim(intptr_t setting) { Flip(setting); }
void M_ToggleJumping(intptr_t setting) { Flip(setting); }
void M_ToggleMouseLook(intptr_t setting) { Flip(setting); }
void M_ToggleMouseInverse(intptr_t setting) { Flip(setting); }
void M_ToggleJoyLook(intptr_t setting) { Flip(setting); }
void M_ToggleJoyInverse(intptr_t setting) { Flip(setting); }
void M_TogglePovLook(intptr_t setting) { Flip(setting); }
// Takes an index into cfg.hudShown, not an address like the toggles above, and ignores an index
// outside 0..3.
void M_ToggleHudItem(intptr_t item) {
  if (item >= 0 && item < 4) Flip(reinterpret_cast<intptr_t>(&cfg.hudShown[item]));
}
void M_HudScale(intptr_t direction);
void M_HudRed(intptr_t direction);
void M_HudGreen(intptr_t direction);
void M_HudBlue(intptr_t direction);
// 0 to 6 are the seven entries of kCrosshairNames; the two must grow together.
void M_Crosshair(intptr_t direction) { StepInt(&cfg.xhair, static_cast<int>(direction), 0, 6); }
void M_CrosshairSize(intptr_t direction) { StepInt(&cfg.xhairSize, static_cast<int>(direction), 0, 8); }
void M_SizeDisplay(intptr_t direction);
void M_StatusBarSize(intptr_t direction);
void M_MouseSensX(intptr_t direction);
void M_MouseSensY(intptr_t direction);
// The menu stops at 3. An axis set to 4 stays there on a step up and drops to 3 on a step down,
// after which these items cannot bring it back.
void M_JoyAxisX(intptr_t direction) { StepInt(&cfg.joyAxis[0], static_cast<int>(direction), 0, 3); }
void M_JoyAxisY(intptr_t direction) { StepInt(&cfg.joyAxis[1], static_cast<int>(direction), 0, 3); }
void M_JoyAxisZ(intptr_t direction) { StepInt(&cfg.joyAxis[2], static_cast<int>(direction), 0, 3); }

// ---- Drawers
void M_DrawMainMenu();
void M_DrawEpisode();
void M_DrawNewGame();
void M_DrawOptions();
void M_DrawOptions2();
void M_DrawGameplay();
void M_DrawHudMenu();
void M_DrawInputMenu();
void M_DrawLoad();
void M_DrawSave();
void M_DrawReadThis1();
void M_DrawReadThis2();

// Accepts int32_t settings alone, which is the type Flip writes through.
intptr_t Address(int32_t* setting) { return reinterpret_cast<intptr_t>(setting); }

// ---- Pages
#define MAIN_ITEMS                                                  \
  {                                                                 \
    {MIT_BUTTON, "NEW GAME", M_NewGame, 0, nullptr},                \
        {MIT_BUTTON, "MULTIPLAYER", M_Multiplayer, 0, nullptr},     \
        {MIT_BUTTON, "OPTIONS", M_Options, 0, nullptr},             \
        {MIT_BUTTON, "LOAD GAME", M_LoadGame, 0, nullptr},          \
        {MIT_BUTTON, "SAVE GAME", M_SaveGame, 0, nullptr},          \
        {MIT_BUTTON, "READ THIS!", M_ReadThis, 0, nullptr},         \
        {MIT_BUTTON, "QUIT GAME", M_QuitGame, 0, nullptr},          \
  }
// The working copy: M_InitPages restores it from kMainItems and then adapts it to the mode.
MenuItem mainItems[7] = MAIN_ITEMS;
const MenuItem kMainItems[7] = MAIN_ITEMS;  // the layout with the help pages
#undef MAIN_ITEMS
MenuPage mainPage = {97, 64, M_DrawMainMenu, 7, mainItems, 0, MENU_NONE, hu_font_b, 15, 0, 7};

MenuItem skillItems[5] = {
    {MIT_BUTTON, "I", M_ChooseSkill, 0, "M_JKILL"}, {MIT_BUTTON, "H", M_ChooseSkill, 1, "M_ROUGH"},
    {MIT_BUTTON, "H", M_ChooseSkill, 2, "M_HURT"},  {MIT_BUTTON, "U", M_ChooseSkill, 3, "M_ULTRA"},
    {MIT_BUTTON, "N", M_ChooseSkill, 4, "M_NMARE"},
};
// The 2 places the cursor on the third skill at first.
MenuPage skillPage = {48, 63, M_DrawNewGame, 5, skillItems, 2, MENU_EPISODE, hu_font_b, 16, 0, 5};

// Links have no action; their argument is the number of the page to open. For the button CONTROL
// PANEL the argument 0 selects the general panel in M_OpenPanel.
MenuItem optionsItems[7] = {
    {MIT_BUTTON, "END GAME", M_EndGame, 0, nullptr},
    {MIT_BUTTON, "CONTROL PANEL", M_OpenPanel, 0, nullptr},
    {MIT_LINK, "GAMEPLAY...", nullptr, MENU_GAMEPLAY, nullptr},
    {MIT_LINK, "HUD...", nullptr, MENU_HUD, nullptr},
    {MIT_LINK, "CONTROLS...", nullptr, MENU_CONTROLS, nullptr},
    {MIT_LINK, "INPUT DEVICES...", nullptr, MENU_INPUT, nullptr},
    {MIT_LINK, "OTHER...", nullptr, MENU_OPTIONS2, nullptr},
};
MenuPage optionsPage = {108, 80, M_DrawOptions, 7, optionsItems, 0, MENU_MAIN, hu_font_a, 8, 0, 7};

MenuItem options2Items[3] = {
    {MIT_CHOICE, "SFX VOLUME", M_SfxVol, 0, nullptr},
    {MIT_CHOICE, "MUSIC VOLUME", M_MusicVol, 0, nullptr},
    {MIT_BUTTON, "AUDIO PANEL", M_OpenPanel, 1, nullptr},
};
MenuPage options2Page = {70, 40, M_DrawOptions2, 3, options2Items, 0, MENU_OPTIONS, hu_font_a, 8, 0, 3};

// M_ChangeMessages ignores the address it is given: it works on msgShow directly because it also
// has to post a message.
MenuItem gameplayItems[5] = {
    {MIT_BUTTON, "MESSAGES :", M_ChangeMessages, Address(&msgShow), nullptr},
    {MIT_BUTTON, "ALWAYS RUN :", M_ToggleAlwaysRun, Address(&cfg.alwaysRun), nullptr},
    {MIT_BUTTON, "LOOKSPRING :", M_ToggleLookspring, Address(&cfg.lookSpring), nullptr},
    {MIT_BUTTON, "AUTOAIM :", M_ToggleAutoAim, Address(&cfg.noAutoAim), nullptr},
    {MIT_BUTTON, "JUMPING :", M_ToggleJumping, Address(&cfg.jumpEnabled), nullptr},
};
MenuPage gameplayPage = {70, 40, M_DrawGameplay, 5, gameplayItems, 0, MENU_OPTIONS, hu_font_a, 8, 0, 5};

// The rows do not follow the order of cfg.hudShown: rows 0 to 3 are entries 0, 2, 3 and 1.
// M_DrawHudMenu repeats this mapping, so both must change together.
MenuItem hudItems[12] = {
    {MIT_BUTTON, "SHOW HEALTH :", M_ToggleHudItem, 0, nullptr},
    {MIT_BUTTON, "SHOW AMMO :", M_ToggleHudItem, 2, nullptr},
    {MIT_BUTTON, "SHOW KEYS :", M_ToggleHudItem, 3, nullptr},
    {MIT_BUTTON, "SHOW ARMOR :", M_ToggleHudItem, 1, nullptr},
    {MIT_CHOICE, "SCALE", M_HudScale, 0, nullptr},
    {MIT_CHOICE, "COLOR RED    ", M_HudRed, 0, nullptr},
    {MIT_CHOICE, "COLOR GREEN", M_HudGreen, 0, nullptr},
    {MIT_CHOICE, "COLOR BLUE  ", M_HudBlue, 0, nullptr},
    {MIT_CHOICE, "CROSSHAIR :", M_Crosshair, 0, nullptr},
    {MIT_CHOICE, "CROSSHAIR SIZE", M_CrosshairSize, 0, nullptr},
    {MIT_CHOICE, "SCREEN SIZE", M_SizeDisplay, 0, nullptr},
    {MIT_CHOICE, "STATUS BAR SIZE", M_StatusBarSize, 0, nullptr},
};
MenuPage hudPage = {70, 40, M_DrawHudMenu, 12, hudItems, 0, MENU_OPTIONS, hu_font_a, 8, 0, 12};

// The inert line takes up row 4, so the joystick values start at row 5 in M_DrawInputMenu.
MenuItem inputItems[11] = {
    {MIT_BUTTON, "MOUSE LOOK :", M_ToggleMouseLook, Address(&cfg.useMLook), nullptr},
    {MIT_BUTTON, "INVERSE MLOOK :", M_ToggleMouseInverse, Address(&cfg.mlookInverseY), nullptr},
    {MIT_CHOICE, "X SENSITIVITY", M_MouseSensX, 0, nullptr},
    {MIT_CHOICE, "Y SENSITIVITY", M_MouseSensY, 0, nullptr},
    {MIT_INERT, nullptr, nullptr, 0, nullptr},
    {MIT_CHOICE, "JOYSTICK X AXIS :", M_JoyAxisX, 0, nullptr},
    {MIT_CHOICE, "JOYSTICK Y AXIS :", M_JoyAxisY, 0, nullptr},
    {MIT_CHOICE, "JOYSTICK Z AXIS :", M_JoyAxisZ, 0, nullptr},
    {MIT_BUTTON, "JOY LOOK :", M_ToggleJoyLook, Address(&cfg.useJLook), nullptr},
    {MIT_BUTTON, "INVERSE LOOK :", M_ToggleJoyInverse, Address(&cfg.jlookInverseY), nullptr},
    {MIT_BUTTON, "POV LOOK :", M_TogglePovLook, Address(&cfg.povLookAround), nullptr},
};
MenuPage inputPage = {70, 40, M_DrawInputMenu, 11, inputItems, 0, MENU_OPTIONS, hu_font_a, 8, 0, 11};

// Labels count from 1, arguments from 0.
#define SLOTS(action)                                                                              \
  {                                                                                                \
    {MIT_BUTTON, "1", action, 0, ""}, {MIT_BUTTON, "2", action, 1, ""},                            \
        {MIT_BUTTON, "3", action, 2, ""}, {MIT_BUTTON, "4", action, 3, ""},                        \
        {MIT_BUTTON, "5", action, 4, ""}, {MIT_BUTTON, "6", action, 5, ""},                        \
        {MIT_BUTTON, "7", action, 6, ""}, {MIT_BUTTON, "8", action, 7, ""},                        \
        {MIT_BUTTON, "9", action, 8, ""}, {MIT_BUTTON, "10", action, 9, ""},                       \
  }
// Load and save have separate lists because M_ReadSaveStrings makes empty slots inert for loading,
// while they must stay selectable for saving.
MenuItem loadItems[NUM_SAVE_SLOTS] = SLOTS(M_LoadSelect);
MenuItem saveItems[NUM_SAVE_SLOTS] = SLOTS(M_SaveSelect);
#undef SLOTS
MenuPage loadPage = {80, 20, M_DrawLoad, NUM_SAVE_SLOTS, loadItems, 0, MENU_MAIN, hu_font_b, 16, 0, NUM_SAVE_SLOTS};
MenuPage savePage = {80, 20, M_DrawSave, NUM_SAVE_SLOTS, saveItems, 0, MENU_MAIN, hu_font_b, 16, 0, NUM_SAVE_SLOTS};

// A help page has a single item without text; choosing it turns the page. M_InitPages changes its
// action when there is no second page.
MenuItem readThis1Items[1] = {{MIT_BUTTON, "", M_ReadThis2, 0, nullptr}};
MenuItem readThis2Items[1] = {{MIT_BUTTON, "", M_FinishReadThis, 0, nullptr}};

}  // namespace

MenuItem episodeItems[4] = {
    {MIT_BUTTON, nullptr, M_Episode, 0, nullptr},
    {MIT_BUTTON, nullptr, M_Episode, 1, nullptr},
    {MIT_BUTTON, nullptr, M_Episode, 2, nullptr},
    {MIT_BUTTON, nullptr, M_Episode, 3, nullptr},
};
MenuPage episodePage = {48, 63, M_DrawEpisode, 4, episodeItems, 0, MENU_MAIN, hu_font_b, 16, 0, 4};
MenuPage readThis1Page = {280, 185, M_DrawReadThis1, 1, readThis1Items, 0, MENU_MAIN, hu_font_b, 16, 0, 1};
MenuPage readThis2Page = {330, 175, M_DrawReadThis2, 1, readThis2Items, 0, MENU_MAIN, hu_font_b, 16, 0, 1};

// Page numbers such as MENU_OPTIONS, used for links and for the way back, stand for places in this
// table, so its order must follow them.
MenuPage* menuPages[NUM_MENU_PAGES] = {
    &mainPage, &episodePage, &skillPage, &optionsPage, &options2Page, &gameplayPage, &hudPage,
    &controlsPage, &inputPage, &loadPage, &savePage, &multiplayerPage, &gameSetupPage, &playerSetupPage,
};
// While this is null, M_DrawEpisode draws an empty title.
const char* episodeQuestion = nullptr;
// Slider position 0 to 8, which is viewSizeVar minus 3.
int screenSizePosition = 0;

void M_InitPages() {
  // Every layout is set in full: this runs again after each reload.
  memcpy(mainItems, kMainItems, sizeof(mainItems));
  int mainCount = 7;
  mainPage.y = 64;
  skillPage.prevPage = MENU_EPISODE;
  readThis1Page.x = 280;
  readThis1Page.y = 185;
  readThis1Items[0].action = M_ReadThis2;
  int episodes = 4;
  switch (gameMode) {
    case GM_MONDREL:
    case GM_QUINTARY:
      episodes = 3;
      break;
    case GM_BREVANE:
      // QUIT GAME takes the place of READ THIS!, and the shorter count hides the old last entry.
      // The copy comes from kMainItems, so repeating it gives the same result.
      mainItems[5] = kMainItems[6];
      mainCount = 6;
      mainPage.y = 72;
      // The episode page is skipped in this mode, so going back from the skills must skip it too.
      skillPage.prevPage = MENU_MAIN;
      readThis1Page.x = 330;
      readThis1Page.y = 165;
      // One help page in this mode: leaving it returns to the main page instead of opening the
      // second.
      readThis1Items[0].action = M_FinishReadThis;
      break;
    default:
      break;
  }
  mainPage.itemCount = mainPage.numVisItems = mainCount;
  episodePage.itemCount = episodePage.numVisItems = episodes;
  // A shorter list may leave the remembered cursor past its end: with six items, 6 goes back to 0.
  if (mainPage.lastOn >= mainCount) mainPage.lastOn = 0;
  if (episodePage.lastOn >= episodes) episodePage.lastOn = 0;
}

namespace {

void M_Options(intptr_t) { M_SetupNextMenu(&optionsPage); }
void M_ReadThis(intptr_t) { M_SetupNextMenu(&readThis1Page); }
void M_ReadThis2(intptr_t) { M_SetupNextMenu(&readThis2Page); }
void M_FinishReadThis(intptr_t) { M_SetupNextMenu(&mainPage); }

// ---- New game
void M_NewGame(intptr_t) {
  if (BW_GetValue(EV_NETGAME)) {
    Notice(TXT_NEWGAME);
    return;
  }
  // GM_BREVANE has no episodes, so the skill page comes first.
  M_SetupNextMenu(gameMode == GM_BREVANE ? &skillPage : &episodePage);
}

void M_Episode(intptr_t choice) {
  // This mode plays the first episode. Choosing another shows a notice and opens the help pages,
  // and chosenEpisode stays unchanged.
  if (gameMode == GM_MONDREL && choice != 0) {
    Notice(TXT_SWSTRING);
    M_SetupNextMenu(&readThis1Page);
    return;
  }
  // Falls back to the first episode and goes on to the skills, instead of refusing.
  if (gameMode == GM_QUINTARY && choice > 2) {
    Con_Log("M_Episode: 4th episode requires AltivorVORN\n");
    choice = 0;
  }
  chosenEpisode = static_cast<int>(choice);
  M_SetupNextMenu(&skillPage);
}

void StartGame(int skill) {
  // The request counts episodes from 1: choice 2 asks for episode 3. A new game starts on map 1.
  G_RequestNewGame(skill, chosenEpisode + 1, 1);
  M_CloseMenu();
}

// Runs with the key that answered the question. Anything but 'y' starts nothing.
void M_VerifyNightmare(int key) {
  if (key == 'y') StartGame(4);
}

void M_ChooseSkill(intptr_t skill) {
  // The hardest skill asks first; the game then starts from M_VerifyNightmare.
  if (skill == 4) {
    M_StartMessage(Text(TXT_NIGHTMARE), M_VerifyNightmare, 1);
    return;
  }
  StartGame(static_cast<int>(skill));
}

// ---- Load and save
void M_SaveSelect(intptr_t slot) {
  if (slot < 0 || slot >= NUM_SAVE_SLOTS) return;
  // Choosing a slot does not save yet: it starts typing the description in place.
  saveStringEnter = 1;
  saveSlot = static_cast<int>(slot);
  char* description = saveDescriptions[slot];
  // Copied before the placeholder below is cleared, so the backup holds the slot's text as it was
  // shown.
  memcpy(saveBackup, description, SAVESTRINGSIZE);
  // The text of an empty slot is a placeholder, not a name to extend, so typing starts from
  // nothing. In a used slot it continues at the end.
  if (!strcmp(description, Text(TXT_EMPTYSTRING))) description[0] = 0;
  saveCharIndex = static_cast<int>(strlen(description));
}

// quickSaveSlot is a real slot here, because M_QuickSave asks the question only after one has been
// chosen.
void M_QuickSaveResponse(int key) {
  if (key != 'y') return;
  M_DoSave(quickSaveSlot);
  Sound(SFX_MENU_CLOSE);
}

void M_QuickLoadResponse(int key) {
  if (key != 'y') return;
  M_LoadSelect(quickSaveSlot);
  Sound(SFX_MENU_CLOSE);
}

void M_EndGameResponse(int key) {
  if (key != 'y') return;
  // The cursor is stored in the page before the menu closes; there may be no current page if the
  // question came up without one.
  if (currentMenu) currentMenu->lastOn = itemOn;
  M_CloseMenu();
  G_StartTitle();
}

void M_QuitResponse(int key) {
  if (key == 'y') Sys_Exit();
}

// ---- Settings
void M_OpenPanel(intptr_t which) {
  M_CloseMenu();
  Con_ExecuteLine(which ? "panel audio" : "panel", 1);
}

void StepVolume(int value, intptr_t direction) {
  // Volumes move in 16 steps of 17, from 0 to 15 * 17 = 255. A value between steps is first
  // rounded down: 100 counts as step 5, so up gives 102 and down gives 68.
  int n = static_cast<int>(BW_GetValue(value)) / 17;
  if (direction) {
    if (n < 15) n++;
  } else if (n > 0) {
    n--;
  }
  BW_SetValue(value, 17 * n);
}
void M_SfxVol(intptr_t direction) { StepVolume(EV_SFX_VOLUME, direction); }
void M_MusicVol(intptr_t direction) { StepVolume(EV_MUSIC_VOLUME, direction); }

// A value in tenths moved one step and brought into min..max tenths.
void StepTenths(float* value, intptr_t direction, int min, int max) {
  // The added 0.05 makes the cast round to the nearest tenth; otherwise a float just under 0.7
  // would count as 6. Working in whole tenths also keeps errors from adding up over many steps.
  int n = static_cast<int>((*value + 0.05f) * 10);
  n += direction ? 1 : -1;
  // Unlike StepInt, this brings a value outside the range in at once: a scale of 2.0 stepped up
  // gives 21 tenths and is cut to 1.2.
  if (n < min) n = min;
  if (n > max) n = max;
  *value = n * 0.1f;
}
void M_HudScale(intptr_t direction) { StepTenths(&cfg.hudScale, direction, 3, 12); }
void M_StepColorComponent(float* component, intptr_t direction) { StepTenths(component, direction, 0, 10); }
void M_HudRed(intptr_t direction) { M_StepColorComponent(&cfg.hudColor[0], direction); }
void M_HudGreen(intptr_t direction) { M_StepColorComponent(&cfg.hudColor[1], direction); }
void M_HudBlue(intptr_t direction) { M_StepColorComponent(&cfg.hudColor[2], direction); }

void M_SizeDisplay(intptr_t direction) {
  // The console may have changed view-size since: start from it.
  screenSizePosition = viewSizeVar - 3;
  // Limited before the step, so the step has a visible effect: a view size of 13 gives position
  // 10, cut to 8, and a step down sets position 7, view size 10.
  if (screenSizePosition < 0) screenSizePosition = 0;
  if (screenSizePosition > 8) screenSizePosition = 8;
  StepInt(&screenSizePosition, static_cast<int>(direction), 0, 8);
  viewSizeVar = screenSizePosition + 3;
  G_SetViewSize(viewSizeVar, 0);
}

void M_StatusBarSize(intptr_t direction) {
  StepInt(&cfg.sbarScale, static_cast<int>(direction), 1, 20);
  // The view size itself stays the same; the call is there to apply the new bar scale.
  G_SetViewSize(viewSizeVar, 0);
}

void StepSensitivity(int32_t* value, intptr_t direction) {
  // Steps of 2 that stay within 0..40: 38 goes to 40, while 39 and 1 have no room for a full step
  // and stay.
  if (direction) {
    if (*value <= 38) *value += 2;
  } else if (*value >= 2) {
    *value -= 2;
  }
}
void M_MouseSensX(intptr_t direction) { StepSensitivity(&cfg.mouseSensiX, direction); }
void M_MouseSensY(intptr_t direction) { StepSensitivity(&cfg.mouseSensiY, direction); }

// ---- Drawers
int Rounded(float value) { return static_cast<int>(value < 0 ? value - 0.5f : value + 0.5f); }

void M_DrawMainMenu() { DrawPatch(94, 2, "M_VORN"); }

void M_DrawEpisode() {
  DrawPatch(96, 14, "M_NEWG");
  M_DrawTitle(episodeQuestion ? episodeQuestion : "", 40);
}

void M_DrawNewGame() {
  DrawPatch(96, 14, "M_NEWG");
  DrawPatch(54, 38, "M_SKILL");
}

void M_DrawOptions() {
  DrawPatch(94, 2, "M_VORN");
  M_DrawTitle("OPTIONS", 60);
}

void M_DrawOptions2() {
  M_DrawTitle("OTHER OPTIONS", options2Page.y - 20);
  // Divided by 17 as in StepVolume, so the 16 places are 0 to 15.
  M_DrawItemSlider(&options2Page, 0, 16, static_cast<int>(BW_GetValue(EV_SFX_VOLUME)) / 17);
  M_DrawItemSlider(&options2Page, 1, 16, static_cast<int>(BW_GetValue(EV_MUSIC_VOLUME)) / 17);
}

void M_DrawGameplay() {
  MenuPage* page = &gameplayPage;
  M_DrawTitle("GAMEPLAY OPTIONS", page->y - 20);
  // Comparing with 0 first reduces any stored number to NO or YES, so the third entry of the table
  // does not appear on this page.
  M_DrawItemValue(page, 0, kYesNo[msgShow != 0]);
  M_DrawItemValue(page, 1, kYesNo[cfg.alwaysRun != 0]);
  M_DrawItemValue(page, 2, kYesNo[cfg.lookSpring != 0]);
  // Stored as "no autoaim", hence the reversed test.
  M_DrawItemValue(page, 3, kYesNo[cfg.noAutoAim == 0]);
  M_DrawItemValue(page, 4, kYesNo[cfg.jumpEnabled != 0]);
}

void M_DrawHudMenu() {
  MenuPage* page = &hudPage;
  char number[16];
  M_DrawTitle("HUD OPTIONS", page->y - 20);
  // Same mapping as in hudItems: ammo is entry 2, keys entry 3 and armor entry 1.
  DrawYesNo(page, 0, cfg.hudShown[0]);
  DrawYesNo(page, 1, cfg.hudShown[2]);
  DrawYesNo(page, 2, cfg.hudShown[3]);
  DrawYesNo(page, 3, cfg.hudShown[1]);
  // The scale runs from 0.3 to 1.2, so subtracting 3 from its tenths gives places 0 to 9. The
  // colours below need no shift: 0 to 10 tenths are 11 places.
  M_DrawItemSlider(page, 4, 10, Rounded(cfg.hudScale * 10) - 3);
  for (int i = 0; i < 3; i++) M_DrawItemSlider(page, 5 + i, 11, Rounded(cfg.hudColor[i] * 10));
  M_DrawItemValue(page, 8, NameOf(kCrosshairNames, 7, cfg.xhair, number, sizeof(number)));
  M_DrawItemSlider(page, 9, 9, cfg.xhairSize);
  // View sizes 3 to 11 become places 0 to 8; bar sizes 1 to 20 below become 0 to 19.
  M_DrawItemSlider(page, 10, 9, viewSizeVar - 3);
  M_DrawItemSlider(page, 11, 20, G_StatusBarSize() - 1);
}

void M_DrawInputMenu() {
  MenuPage* page = &inputPage;
  char number[16];
  M_DrawTitle("INPUT OPTIONS", page->y - 20);
  DrawYesNo(page, 0, cfg.useMLook);
  DrawYesNo(page, 1, cfg.mlookInverseY);
  // Half of 0..40 gives the 21 places; an odd value shows at the place below, so 7 shows as 3.
  M_DrawItemSlider(page, 2, 21, cfg.mouseSensiX / 2);
  M_DrawItemSlider(page, 3, 21, cfg.mouseSensiY / 2);
  // Five names are passed, one more than the menu can set, so an axis set to 4 shows as LOOK.
  for (int i = 0; i < 3; i++)
    M_DrawItemValue(page, 5 + i, NameOf(kAxisNames, 5, cfg.joyAxis[i], number, sizeof(number)));
  DrawYesNo(page, 8, cfg.useJLook);
  DrawYesNo(page, 9, cfg.jlookInverseY);
  DrawYesNo(page, 10, cfg.povLookAround);
}

void DrawSlots(MenuPage* page) {
  for (int i = 0; i < NUM_SAVE_SLOTS; i++) {
    // The 16 is the line height given to loadPage and savePage; with y = 20, slot 3 is drawn at
    // 68. A change in either page must be repeated here.
    M_DrawSaveLoadBorder(page->x, page->y + 16 * i);
    M_DrawText(page->x, page->y + 16 * i, saveDescriptions[i], hu_font_a, 1, 0, 0);
  }
}

void M_DrawLoad() {
  DrawPatch(72, 0, "M_LOADG");
  DrawSlots(&loadPage);
}

void M_DrawSave() {
  DrawPatch(72, 0, "M_SAVEG");
  DrawSlots(&savePage);
  // While a description is typed, the cursor stands at the end of the text of the chosen slot.
  if (saveStringEnter) {
    int x = savePage.x + M_TextWidth(saveDescriptions[saveSlot], hu_font);
    M_DrawSmallText(x, savePage.y + 16 * saveSlot, "_");
  }
}

// Relies on the numeric order of the modes. Outside the range the help pages draw no picture,
// though they still set helpScreenShown.
bool KnownMode() { return gameMode >= GM_MONDREL && gameMode <= GM_ALTIVOR; }

void M_DrawReadThis1() {
  helpScreenShown = 1;
  if (KnownMode()) DrawPatch(0, 0, gameMode == GM_BREVANE ? "HELP" : "HELP1");
}

void M_DrawReadThis2() {
  helpScreenShown = 1;
  if (KnownMode())
    DrawPatch(0, 0, gameMode == GM_MONDREL || gameMode == GM_QUINTARY ? "HELP2" : "CREDIT");
}

}  // namespace

void M_ReadSaveStrings() {
  char name[256];
  for (int i = 0; i < NUM_SAVE_SLOTS; i++) {
    // Cleared anew for each slot, so nothing of the previous description can remain.
    char description[64] = {};
    SV_SaveGameFileName(i, name, sizeof(name));
    int found = SV_GetSaveDescription(name, description);
    if (!found) snprintf(description, sizeof(description), "%s", Text(TXT_EMPTYSTRING));
    // The copy below takes exactly SAVESTRINGSIZE bytes of a larger buffer, so a long description
    // has to be ended within them first.
    description[SAVESTRINGSIZE - 1] = 0;  // at most 23 characters
    memcpy(saveDescriptions[i], description, SAVESTRINGSIZE);
    // A slot without a readable description cannot be chosen for loading. The save list is left
    // alone.
    loadItems[i].type = found ? MIT_BUTTON : MIT_INERT;
  }
}

void M_DoSave(int slot) {
  // This also rejects the negative values quickSaveSlot has while no slot is chosen.
  if (slot < 0 || slot >= NUM_SAVE_SLOTS) return;
  G_RequestSaveGame(slot, saveDescriptions[slot]);
  M_CloseMenu();
  // The -2 is left by M_QuickSave: the first save after it makes its slot the quick slot. Other
  // saves do not change a slot already chosen.
  if (quickSaveSlot == -2) quickSaveSlot = slot;
}

// Shared by the load page and M_QuickLoadResponse. It requests the load by file name and then
// closes the menu.
void M_LoadSelect(intptr_t slot) {
  char name[256];
  SV_SaveGameFileName(static_cast<int>(slot), name, sizeof(name));
  G_RequestLoadGame(name);
  M_CloseMenu();
}

void M_LoadGame(intptr_t) {
  // A client may not load on its own, but playback, which may also report a client, is let
  // through.
  if (BW_GetValue(EV_CLIENT) && !BW_GetValue(EV_PLAYBACK)) {
    Notice(TXT_LOADNET);
    return;
  }
  M_SetupNextMenu(&loadPage);
  // The files are read again on each visit, so the page shows saves made since the last one.
  M_ReadSaveStrings();
}

void M_SaveGame(intptr_t) {
  // Nothing of the user's own to save: no user game, or a recording being played. The client case
  // below has a notice of its own, and outside a level the action ends without one.
  if (!userGame || BW_GetValue(EV_PLAYBACK)) {
    Notice(TXT_SAVEDEAD);
    return;
  }
  if (BW_GetValue(EV_CLIENT)) {
    Notice(TXT_SAVECLIENT);
    return;
  }
  if (gameState != GS_LEVEL) return;
  M_SetupNextMenu(&savePage);
  M_ReadSaveStrings();
}

void M_QuickSave() {
  if (!userGame) {
    Sound(SFX_MENU_REFUSE);
    return;
  }
  if (gameState != GS_LEVEL) return;
  // Without a quick slot the normal save page opens, and the slot the player picks there becomes
  // the quick slot through M_DoSave.
  if (quickSaveSlot < 0) {
    M_OpenMenu();
    M_ReadSaveStrings();
    M_SetupNextMenu(&savePage);
    quickSaveSlot = -2;  // the next save chooses it
    return;
  }
  // The question names the description held in memory; the files are not read again here.
  ComposeQuestion(Text(TXT_QSPROMPT), saveDescriptions[quickSaveSlot]);
  M_StartMessage(questionText, M_QuickSaveResponse, 1);
}

void M_QuickLoad() {
  if (BW_GetValue(EV_NETGAME)) {
    Notice(TXT_QLOADNET);
    return;
  }
  // Covers both "never chosen" and the -2 of a quick save whose slot is still open.
  if (quickSaveSlot < 0) {
    Notice(TXT_QSAVESPOT);
    return;
  }
  ComposeQuestion(Text(TXT_QLPROMPT), saveDescriptions[quickSaveSlot]);
  M_StartMessage(questionText, M_QuickLoadResponse, 1);
}

// Ends a local game alone; in a net game a notice appears instead. The title starts from
// M_EndGameResponse, after a 'y'.
void M_EndGame(intptr_t) {
  if (!userGame) {
    Sound(SFX_MENU_REFUSE);
    return;
  }
  if (BW_GetValue(EV_NETGAME)) {
    Notice(TXT_NETEND);
    return;
  }
  M_StartMessage(Text(TXT_ENDGAME), M_EndGameResponse, 1);
}

void M_QuitGame(intptr_t) {
  Con_SetOpen(0);
  // The game tic picks one of 23 texts: tic 50 gives 50 - 46 = 4. In C++ the remainder of a
  // negative number is not positive, so -1 is moved up to 22.
  int number = static_cast<int>(BW_GetValue(EV_GAMETIC) % 23);
  if (number < 0) number += 23;
  const char* message = quitTexts[number];
  // The data texts are passed as arguments, never as the format, and the result is cut to 511
  // characters.
  snprintf(quitText, sizeof(quitText), "%s\n\n%s", message ? message : "", Text(TXT_DOSY));
  M_StartMessage(quitText, M_QuitResponse, 1);
}

void M_ChangeMessages(intptr_t) {
  msgShow = msgShow ? 0 : 1;
  messageForced = 1;  // this one shows even with messages now off
  // The text is chosen after the flip, so it names the new state.
  P_SetPlayerMessage(ConsolePlayer(), Text(msgShow ? TXT_MSGON : TXT_MSGOFF));
}

void M_DrawSaveLoadBorder(int x, int y) {
  DrawPatch(x - 8, y + 7, "M_LSLEFT");
  int middle = W_FindNumForName("M_LSCNTR");
  if (middle >= 0) {
    GL_BindPatch(middle);
    // The middle runs 192 wide from x - 3, filled with tiles 8 wide, 24 of them. If its patch is
    // missing, the two ends are still drawn where they can be found.
    GL_DrawTiledRect(x - 3, y - 4, 192, 14, 8, 14);
  }
  DrawPatch(x + 192, y + 7, "M_LSRGHT");
}
