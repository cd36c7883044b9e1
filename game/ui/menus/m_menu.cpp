// The menu's machinery: pages and the cursor, the message box, input and
// the hotkey commands.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/ui/menus/m_local.h"
#include "kv/event.h"
#include "kv/imports.h"
#include "kv/values.h"

// Turns input into cursor moves, page changes and actions. M_Responder offers an event to the text
// field editor, the save description, the message box and then the open page, and stops at the
// first that takes it. currentMenu and itemOn say what is open and selected; a page remembers its
// cursor in lastOn. Hotkey commands enter through CCmdMenuAction and use the same page functions.
// M_Init has to run first, once fonts and texts are there.
int menuActive = 0;
MenuPage* currentMenu = nullptr;
int16_t itemOn = 0;
int messageToPrint = 0;
const char* messageString = nullptr;
void (*messageRoutine)(int key) = nullptr;
int messageNeedsInput = 0;
int messageLastMenuActive = 0;
int menuShiftDown = 0;
int helpScreenShown = 0;
const ControlDef* grabbing = nullptr;
char saveDescriptions[NUM_SAVE_SLOTS][SAVESTRINGSIZE];
char saveBackup[SAVESTRINGSIZE];
int saveSlot = 0;
int saveCharIndex = 0;
int saveStringEnter = 0;
int quickSaveSlot = -1;
int gammaLevel = 0;
char gammaTexts[5][81];
const char* quitTexts[23];

namespace {

void MenuSound(int sound) { S_PlaySoundLocal(sound, nullptr); }

int UpperKey(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

bool Inert(const MenuPage* page, int index) { return page->items[index].type == MIT_INERT; }

// Joystick input steers the menu: the stick's Y axis moves the cursor, its
// X axis works as the left and right arrows, button 1 is Enter and button 2
// Backspace. Repeats are limited to one every few tics.
constexpr int kJoyThreshold = 50;  // of the engine's -100..100 axis range
int joyWait = 0;

int JoystickKey(const InputEvent* ev) {
  int now = Sys_ElapsedTics();
  // After an accepted push at tic 100 joyWait is 105, so the next input counts from 106; a
  // sideways push waits only until 103.
  if (now <= joyWait) return -1;
  int key = -1;
  if (ev->type == EV_JOY_AXIS) {
    if (ev->data2 <= -kJoyThreshold) key = MKEY_UP, joyWait = now + 5;
    else if (ev->data2 >= kJoyThreshold) key = MKEY_DOWN, joyWait = now + 5;
    // Tested after the Y axis, so a diagonal push counts as left or right.
    if (ev->data1 <= -kJoyThreshold) key = MKEY_LEFT, joyWait = now + 2;
    else if (ev->data1 >= kJoyThreshold) key = MKEY_RIGHT, joyWait = now + 2;
  } else {  // EV_JOY_BDOWN
    if (ev->data1 & 1) key = MKEY_ENTER, joyWait = now + 5;
    if (ev->data1 & 2) key = MKEY_BACKSPACE, joyWait = now + 5;
  }
  return key;
}

// Keys while a save description is typed in: every key is eaten.
int EditDescription(int key) {
  if (saveSlot < 0 || saveSlot >= NUM_SAVE_SLOTS) {
    saveStringEnter = 0;
    return 1;
  }
  char* text = saveDescriptions[saveSlot];
  switch (key) {
    case MKEY_ENTER:
      saveStringEnter = 0;
      // Enter on an empty description ends the editing without saving.
      if (text[0]) M_DoSave(saveSlot);
      break;
    case MKEY_ESCAPE:
      saveStringEnter = 0;
      memcpy(text, saveBackup, SAVESTRINGSIZE);
      text[SAVESTRINGSIZE - 1] = 0;
      break;
    case MKEY_BACKSPACE:
      if (saveCharIndex > 0) text[--saveCharIndex] = 0;
      break;
    default: {
      int c = UpperKey(key);
      // The length test keeps the last byte for the terminator, so at most 23 characters fit. The
      // width is measured before the new character is added, so the finished text may reach a
      // little past 176 pixels.
      if ((c == ' ' || (c >= HU_FONTSTART && c <= HU_FONTEND)) && saveCharIndex < SAVESTRINGSIZE - 1 &&
          M_TextWidth(text, hu_font) < 176) {
        text[saveCharIndex++] = static_cast<char>(c);
        text[saveCharIndex] = 0;
      }
      break;
    }
  }
  return 1;
}

// The keys of an open page.
int PageKey(int key) {
  MenuPage* page = currentMenu;
  if (!page || page->itemCount <= 0 || !page->items) return 0;
  // first..last is the visible part of the page. With 30 items, 14 to a window and firstItem 28 it
  // is 28..29.
  int first = std::clamp(page->firstItem, 0, page->itemCount - 1);
  int last = std::min(first + page->numVisItems - 1, page->itemCount - 1);
  if (last < first) last = first;
  if (itemOn < 0 || itemOn >= page->itemCount) itemOn = static_cast<int16_t>(first);
  // Stored before the key acts, so a key that leaves the page records the item it was pressed on.
  page->lastOn = itemOn;
  MenuItem& item = page->items[itemOn];

  switch (key) {
    case MKEY_DOWN:
    case MKEY_UP:
      // The step count ends the search on a page with nothing but inert items. The cursor wraps
      // inside the visible window, not the whole page.
      for (int steps = 0; steps < page->itemCount + 1; steps++) {
        if (key == MKEY_DOWN) itemOn = static_cast<int16_t>(itemOn + 1 > last ? first : itemOn + 1);
        else itemOn = static_cast<int16_t>(itemOn - 1 < first ? last : itemOn - 1);
        if (!Inert(page, itemOn)) break;
      }
      flashTimer = 0;
      MenuSound(SFX_MENU_MOVE);
      return 1;

    case MKEY_LEFT:
      if (item.type == MIT_CHOICE && item.action) {
        item.action(0);
        MenuSound(SFX_MENU_SLIDER);
        return 1;
      }
      // Off a choice, left and right page through the list; at its end the key is eaten without
      // effect. The cursor keeps its row, from item 20 to 6 with 14 to a window, then climbs off
      // inert items.
      if (first - page->numVisItems < 0) return 1;
      page->firstItem = first - page->numVisItems;
      itemOn = static_cast<int16_t>(std::max(itemOn - page->numVisItems, page->firstItem));
      while (itemOn > page->firstItem && Inert(page, itemOn)) itemOn--;
      MenuSound(SFX_MENU_SLIDER);
      return 1;

    case MKEY_RIGHT:
      if (item.type == MIT_CHOICE && item.action) {
        item.action(1);
        MenuSound(SFX_MENU_SLIDER);
        return 1;
      }
      if (first + page->numVisItems >= page->itemCount) return 1;
      page->firstItem = first + page->numVisItems;
      itemOn = static_cast<int16_t>(std::min(itemOn + page->numVisItems, page->itemCount - 1));
      MenuSound(SFX_MENU_SLIDER);
      return 1;

    case MKEY_ENTER:
      if (item.type == MIT_LINK) {
        if (item.option >= 0 && item.option < NUM_MENU_PAGES) M_SetupNextMenu(menuPages[item.option]);
        MenuSound(SFX_MENU_CHOOSE);
      } else if (item.action) {
        // Enter on a choice works like the right arrow.
        if (item.type == MIT_CHOICE) {
          item.action(1);
          MenuSound(SFX_MENU_SLIDER);
        } else if (item.type == MIT_BUTTON) {
          item.action(item.option);
          MenuSound(SFX_MENU_CHOOSE);
        }
      }
      return 1;

    case MKEY_ESCAPE:
      M_CloseMenu();
      MenuSound(SFX_MENU_CLOSE);
      return 1;

    case MKEY_BACKSPACE:
      if (page->prevPage == MENU_NONE) {
        M_CloseMenu();
        MenuSound(SFX_MENU_CLOSE);
      } else if (page->prevPage >= 0 && page->prevPage < NUM_MENU_PAGES && menuPages[page->prevPage]) {
        // The page is set here and not through M_SetupNextMenu, so flashTimer and skullAngle run
        // on instead of starting over.
        currentMenu = menuPages[page->prevPage];
        itemOn = static_cast<int16_t>(currentMenu->lastOn);
        typeInTime = 0;
        MenuSound(SFX_MENU_OPEN);
      }
      return 1;

    default:
      // A letter only moves the cursor to the first visible item that starts with it; Enter still
      // has to be pressed. Unmatched keys return 0, so they count as not handled.
      for (int i = first; i <= last; i++) {
        const MenuItem& it = page->items[i];
        if (it.type != MIT_INERT && it.text && UpperKey(static_cast<unsigned char>(it.text[0])) == UpperKey(key)) {
          itemOn = static_cast<int16_t>(i);
          return 1;
        }
      }
      return 0;
  }
}

}  // namespace

void M_Init() {
  for (int i = 0; i < 5; i++) {
    const char* text = G_Text(21 + i);
    snprintf(gammaTexts[i], sizeof(gammaTexts[i]), "%s", text ? text : "");
  }
  quitTexts[0] = G_Text(4);
  for (int i = 1; i < 23; i++) quitTexts[i] = G_Text(280 + i);

  int widest = 0;
  // The widest title decides the page's x, with 172 as the middle: 200 pixels give x 72.
  // M_TextWidth returns 0 without a font, so hu_font_b has to be loaded by now.
  for (int i = 0; i < 4; i++) {
    episodeItems[i].text = G_Text(320 + i);
    widest = std::max(widest, M_TextWidth(episodeItems[i].text, hu_font_b));
  }
  episodePage.x = 172 - widest / 2;
  episodeQuestion = G_Text(319);

  M_LoadFogTexture();
  screenSizePosition = viewSizeVar - 3;

  currentMenu = menuPages[MENU_MAIN];
  itemOn = static_cast<int16_t>(currentMenu ? currentMenu->lastOn : 0);
  menuActive = 0;
  messageToPrint = 0;
  whichSkull = 0;
  skullAnimCounter = 10;
  quickSaveSlot = -1;

  M_InitPages();
}

void M_OpenMenu() {
  // An open menu keeps its page, which lets the hotkey commands call this without checking.
  if (menuActive) return;
  Con_SetOpen(0);
  menuActive = 1;
  flashTimer = 0;
  skullAngle = 0;
  typeInTime = 0;
  currentMenu = menuPages[MENU_MAIN];
  if (currentMenu) itemOn = static_cast<int16_t>(currentMenu->lastOn);
}

// Only the flag falls: currentMenu stays, M_Ticker fades the fog, and a message box still up goes
// on being drawn.
void M_CloseMenu() { menuActive = 0; }

// Doesn't open the menu. From a closed menu M_OpenMenu has to come first, since called later it
// would put the main page back.
void M_SetupNextMenu(MenuPage* page) {
  if (!page) return;
  currentMenu = page;
  itemOn = static_cast<int16_t>(page->lastOn);
  flashTimer = 0;
  skullAngle = 0;
  typeInTime = 0;
}

void M_OpenPage(int index) {
  if (index >= 0 && index < NUM_MENU_PAGES) M_SetupNextMenu(menuPages[index]);
}

void M_StartMessage(const char* text, void (*routine)(int key), int needsInput) {
  // The flag is saved before it is set, for M_Responder to restore when the box is answered. The
  // text is kept as a pointer and has to stay valid until then.
  messageLastMenuActive = menuActive;
  messageToPrint = 1;
  messageString = text;
  messageRoutine = routine;
  messageNeedsInput = needsInput;
  menuActive = 1;
  typeInTime = 0;
}

int M_Responder(InputEvent* ev) {
  bool keyEvent = ev->type == EV_KEY_DOWN || ev->type == EV_KEY_UP || ev->type == EV_KEY_REPEAT;
  // Shift is followed before an editor or the message box can take the event, so its release isn't
  // missed.
  if (keyEvent && ev->data1 == MKEY_SHIFT)
    menuShiftDown = ev->type == EV_KEY_DOWN || ev->type == EV_KEY_REPEAT;

  if (M_EditResponder(ev)) return 1;

  int key = -1;
  if (ev->type == EV_JOY_AXIS || ev->type == EV_JOY_BDOWN) key = JoystickKey(ev);
  else if (ev->type == EV_KEY_DOWN || ev->type == EV_KEY_REPEAT) key = ev->data1;
  if (key == -1) return 0;

  if (saveStringEnter) return EditDescription(key);

  if (messageToPrint) {
    if (messageNeedsInput && key != MKEY_SPACE && key != 'n' && key != 'y' && key != MKEY_ESCAPE) return 0;
    // The routine sees menuActive as it was before the message. messageToPrint falls first, so a
    // routine that starts another message keeps that flag set. menuActive is then cleared, so
    // answering leaves the menu closed even if the box came from a page.
    menuActive = messageLastMenuActive;
    messageToPrint = 0;
    if (messageRoutine) messageRoutine(key);
    menuActive = 0;
    MenuSound(SFX_MENU_CLOSE);
    return 1;
  }

  if (devParm && key == MKEY_F1) {
    G_RequestScreenShot();
    return 1;
  }

  if (!menuActive) {
    if (key == MKEY_ESCAPE && !chatOn) {
      M_OpenMenu();
      MenuSound(SFX_MENU_OPEN);
      return 1;
    }
    return 0;
  }
  return PageKey(key);
}

int CCmdMenuAction(int argc, char** argv) {
  if (argc < 1 || !argv[0]) return 1;
  const char* name = argv[0];
  auto is = [name](const char* what) { return !strcasecmp(name, what); };

  if (is("HelpScreen")) {
    M_OpenMenu();
    // M_OpenMenu may select the main page, so the help page is set after it, and itemOn after that
    // because M_SetupNextMenu loads it from lastOn.
    M_SetupNextMenu(gameMode == GM_ALTIVOR ? &readThis2Page : &readThis1Page);
    itemOn = 0;
    MenuSound(SFX_MENU_OPEN);
  } else if (is("SaveGame") || is("LoadGame")) {
    M_OpenMenu();
    MenuSound(SFX_MENU_OPEN);
    if (is("SaveGame")) M_SaveGame(0);
    else M_LoadGame(0);
  } else if (is("SoundMenu")) {
    M_OpenMenu();
    M_OpenPage(MENU_OPTIONS2);
    itemOn = 0;
    MenuSound(SFX_MENU_OPEN);
  } else if (is("QuickSave")) {
    MenuSound(SFX_MENU_OPEN);
    M_QuickSave();
  } else if (is("EndGame")) {
    MenuSound(SFX_MENU_OPEN);
    M_EndGame(0);
  } else if (is("QuickLoad")) {
    MenuSound(SFX_MENU_OPEN);
    M_QuickLoad();
  } else if (is("ToggleMsgs")) {
    M_ChangeMessages(0);
    MenuSound(SFX_MENU_OPEN);
  } else if (is("quit")) {
    if (BW_GetValue(EV_DEDICATED)) {
      Con_ExecuteLine("quit!", 1);
    } else {
      MenuSound(SFX_MENU_OPEN);
      M_QuitGame(0);
    }
  } else if (is("ToggleGamma")) {
    if (++gammaLevel > 4) gammaLevel = 0;
    int console = static_cast<int>(BW_GetValue(EV_CONSOLEPLAYER));
    // A console player number outside the table skips the message; the gamma still changes.
    if (console >= 0 && console < GAME_MAXPLAYERS) P_SetPlayerMessage(&players[console], gammaTexts[gammaLevel]);
    char line[32];
    snprintf(line, sizeof(line), "setgamma %i", gammaLevel);
    Con_ExecuteLine(line, 0);
  }
  return 1;
}
