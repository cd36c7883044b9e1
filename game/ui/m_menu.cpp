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
void M_OpenMenu() { G_NotBuilt("M_OpenMenu"); }
void M_CloseMenu() { menuActive = 0; }
void M_SetupNextMenu(MenuPage* page) { G_NotBuilt("M_SetupNextMenu"); }
void M_OpenPage(int index) { G_NotBuilt("M_OpenPage"); }
void M_StartMessage(const char* text, void (*routine)(int key), int needsInput) { G_NotBuilt("M_StartMessage"); }
int M_Responder(InputEvent* ev) { return 0; }

// The developer's F12 screenshot until the menu's responders are written.
int G_PrivilegedResponder(InputEvent* ev) {
  if (devParm && (ev->type == 0 || ev->type == 1 || ev->type == 2) && ev->data1 == 132) {
    if (ev->type == 0) G_RequestScreenShot();
    return 1;
  }
  return 0;
}
int CCmdMenuAction(int argc, char** argv) { return CCmdNotBuilt(argc, argv); }
