// The menu: pages of items, the message box, the hotkey commands (m_menu),
// its drawing and effects (m_draw), the pages and their actions (m_pages)
// and the controls page with the default bindings (m_controls).
#pragma once

#include <cstdint>

#include "game/ui/hud/hu_local.h"

struct InputEvent;

// ---- Items and pages
enum MenuItemType { MIT_INERT = 0, MIT_BUTTON = 1, MIT_CHOICE = 2, MIT_LINK = 3 };

struct MenuItem {
  int32_t type;
  const char* text;            // label, hotkey letter, or NULL
  void (*action)(intptr_t option);  // buttons: option; choices: 0 left, 1 right
  intptr_t option;             // argument, setting address, or page index of a link
  const char* patch;           // drawn instead of the text; "" draws nothing; NULL none
};

struct MenuPage {
  int32_t x, y;
  void (*drawer)();
  int32_t itemCount;
  MenuItem* items;
  int32_t lastOn;    // cursor position when the page was left
  int32_t prevPage;  // page index opened by Backspace; MENU_NONE closes the menu
  PatchInfo* font;
  int32_t lineHeight;
  int32_t firstItem, numVisItems;  // scroll window
};

enum MenuPageIndex {
  MENU_MAIN, MENU_EPISODE, MENU_SKILL, MENU_OPTIONS, MENU_OPTIONS2, MENU_GAMEPLAY, MENU_HUD,
  MENU_CONTROLS, MENU_INPUT, MENU_LOAD, MENU_SAVE, MENU_MULTIPLAYER, MENU_GAMESETUP,
  MENU_PLAYERSETUP, MENU_NONE, NUM_MENU_PAGES = MENU_NONE
};
extern MenuPage* menuPages[NUM_MENU_PAGES];  // entries without a page are NULL

// Sounds of the menu.
enum {
  SFX_MENU_CHOOSE = 1, SFX_MENU_MOVE = 19, SFX_MENU_CONFIRM = 21, SFX_MENU_SLIDER = 22,
  SFX_MENU_OPEN = 23, SFX_MENU_CLOSE = 24, SFX_MENU_REFUSE = 34
};
// Key codes the menu reads.
enum {
  MKEY_ENTER = 13, MKEY_ESCAPE = 27, MKEY_SPACE = 32, MKEY_BACKSPACE = 127, MKEY_RIGHT = 128,
  MKEY_LEFT = 129, MKEY_UP = 130, MKEY_DOWN = 131, MKEY_F1 = 132, MKEY_SHIFT = 158
};

// ---- Menu state and machinery (m_menu.cpp)
struct ControlDef;

extern int menuActive;
extern MenuPage* currentMenu;
extern int16_t itemOn;
extern int messageToPrint;                 // message box active
extern const char* messageString;
extern void (*messageRoutine)(int key);
extern int messageNeedsInput;              // 1: only y, n, space and Escape answer
extern int messageLastMenuActive;
extern int menuShiftDown;
extern int helpScreenShown;                // a full-screen help page covers the view
extern const ControlDef* grabbing;         // control whose binding is being captured

enum { SAVESTRINGSIZE = 24, NUM_SAVE_SLOTS = 10 };
extern char saveDescriptions[NUM_SAVE_SLOTS][SAVESTRINGSIZE];
extern char saveBackup[SAVESTRINGSIZE];
extern int saveSlot;         // slot being edited
extern int saveCharIndex;    // edit length
extern int saveStringEnter;  // editing
extern int quickSaveSlot;    // -1 none, -2 the next save chooses it

extern int gammaLevel;
extern char gammaTexts[5][81];
extern const char* quitTexts[23];

void M_Init();
void M_OpenMenu();
void M_CloseMenu();
void M_SetupNextMenu(MenuPage* page);
void M_OpenPage(int index);
void M_StartMessage(const char* text, void (*routine)(int key), int needsInput);
int M_Responder(InputEvent* ev);
int G_PrivilegedResponder(InputEvent* ev);
int CCmdMenuAction(int argc, char** argv);  // the menu hotkey commands

// ---- Drawing and effects (m_draw.cpp)
extern int skullAnimCounter, whichSkull;
extern float skullAngle;
extern int flashTimer;     // 0..99
extern int typeInTime;     // tics since the page or message appeared
extern int menuTime;       // tics while the menu is active
extern float menuAlpha;    // fade of the fog background

void M_Drawer();
void M_Ticker();
int M_TextWidth(const char* text, PatchInfo* font);
int M_TextHeight(const char* text, PatchInfo* font);
void M_DrawText(int x, int y, const char* text, PatchInfo* font, float red, float green, float blue);
void M_DrawTitle(const char* text, int y);
void M_DrawSmallText(int x, int y, const char* text);
void M_DrawItemValue(MenuPage* page, int index, const char* text);
void M_DrawSlider(int x, int y, int positions, int value, int height);
void M_DrawItemSlider(MenuPage* page, int index, int positions, int value);
void M_LoadFogTexture();
void M_DeleteFogTexture();

// ---- Pages and their actions (m_pages.cpp)
extern MenuItem episodeItems[4];
extern MenuPage episodePage;
extern const char* episodeQuestion;
extern int screenSizePosition;  // the screen-size slider, view-size - 3

void M_InitPages();  // adapts the pages to the game mode
void M_ReadSaveStrings();
void M_DoSave(int slot);
void M_LoadSelect(intptr_t slot);
void M_LoadGame(intptr_t option);
void M_SaveGame(intptr_t option);
void M_QuickSave();
void M_QuickLoad();
void M_EndGame(intptr_t option);
void M_QuitGame(intptr_t option);
void M_ChangeMessages(intptr_t option);
void M_DrawSaveLoadBorder(int x, int y);
extern MenuPage readThis1Page, readThis2Page;

// ---- Controls page and default bindings (m_controls.cpp)
struct ControlDef {
  const char* command;  // "" ends the table
  int32_t flags;        // CDF_*
  int32_t defKey;       // engine key code, 0 none
  int32_t defMouse;     // 1-based, 0 none
  int32_t defJoy;       // 1-based, 0 none
};
enum { CDF_ACTION = 1, CDF_REPEAT = 2 };
extern const ControlDef controls[];
extern MenuPage controlsPage;

void M_DefaultBindings();
void SCControlConfig(intptr_t option);
void M_DrawControlsPage();

// ---- Multiplayer pages (m_multi.cpp)
void M_Multiplayer(intptr_t option);
int M_EditResponder(InputEvent* ev);
void M_PlayerSetupTicker();

extern MenuPage multiplayerPage, gameSetupPage, playerSetupPage;

// A line of free text edited in the menu: the player name.
enum { TEXTFIELD_SIZE = 256, TEXTFIELD_MAXTYPED = 254, TEXTFIELD_WIDTH = 200 };
struct TextField {
  char text[TEXTFIELD_SIZE];
  char oldText[TEXTFIELD_SIZE];  // restored by Escape
  int32_t firstVisible;          // first character drawn
};
extern TextField playerNameField;
extern TextField* activeField;  // the field being edited, NULL when none

extern int playerSetupColor;  // 0..3 a player colour, 4 automatic
extern int playerSetupFrame;  // preview frame 0..7
extern int playerSetupTics;   // preview tic counter

void M_HostGame(intptr_t option);
void M_JoinGame(intptr_t option);
void M_CloseServer(intptr_t option);
void M_Proceed(intptr_t option);
void M_PlayerSetup(intptr_t option);
void M_AcceptPlayerSetup(intptr_t option);
void M_GameSetup();
void M_SetupEpisode(intptr_t right);
void M_SetupMap(intptr_t right);
void M_SetupSkill(intptr_t right);
void M_DeathmatchMode(intptr_t right);
void M_PlayerColor(intptr_t right);
void M_ToggleByte(intptr_t setting);  // setting: the address of a byte
int M_ExecuteFormatted(int silent, const char* format, ...) __attribute__((format(printf, 2, 3)));
void M_DrawMultiplayer();
void M_DrawGameSetup();
void M_DrawPlayerSetup();
void M_EditField(intptr_t field);  // field: the address of a TextField
void M_EditFieldScroll(TextField* field);
int M_CharsThatFit(const char* text);  // in TEXTFIELD_WIDTH pixels of the small font
void M_DrawEditField(MenuPage* page, int index, TextField* field);
int M_CeilPow2(int n);
void M_DrawRedText(int x, int y, const char* text);
