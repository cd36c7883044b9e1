// The menu's machinery: pages and the cursor, the message box, input and
// the hotkey commands.
#include "game/rules/g_local.h"
#include "game/rules/g_unbuilt.h"
#include "game/ui/m_local.h"
#include "kv/event.h"
#include "kv/imports.h"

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

void M_Init() { G_NotBuilt("M_Init"); }
void M_OpenMenu() {
  if (menuActive) return;
  Con_SetOpen(0);
  menuActive = 1;
  flashTimer = 0;
  skullAngle = 0;
  typeInTime = 0;
  currentMenu = menuPages[MENU_MAIN];
  if (currentMenu) itemOn = static_cast<int16_t>(currentMenu->lastOn);
}

void M_CloseMenu() { menuActive = 0; }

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
  messageLastMenuActive = menuActive;
  messageToPrint = 1;
  messageString = text;
  messageRoutine = routine;
  messageNeedsInput = needsInput;
  menuActive = 1;
  typeInTime = 0;
}
int M_Responder(InputEvent* ev) { return 0; }

int CCmdMenuAction(int argc, char** argv) { return CCmdNotBuilt(argc, argv); }
