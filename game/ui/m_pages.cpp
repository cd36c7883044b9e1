// The single-player and option pages of the menu and their actions.
#include "game/rules/g_local.h"
#include "game/ui/m_local.h"
#include "kv/imports.h"

MenuPage* menuPages[NUM_MENU_PAGES];
MenuItem episodeItems[4];
MenuPage episodePage;
MenuPage readThis1Page, readThis2Page;
const char* episodeQuestion = nullptr;
int screenSizePosition = 0;

void M_InitPages() { G_NotBuilt("M_InitPages"); }
void M_ReadSaveStrings() { G_NotBuilt("M_ReadSaveStrings"); }
void M_DoSave(int slot) { G_NotBuilt("M_DoSave"); }
void M_LoadSelect(intptr_t slot) { G_NotBuilt("M_LoadSelect"); }
void M_LoadGame(intptr_t option) { G_NotBuilt("M_LoadGame"); }
void M_SaveGame(intptr_t option) { G_NotBuilt("M_SaveGame"); }
void M_QuickSave() { G_NotBuilt("M_QuickSave"); }
void M_QuickLoad() { G_NotBuilt("M_QuickLoad"); }
void M_EndGame(intptr_t option) { G_NotBuilt("M_EndGame"); }
void M_QuitGame(intptr_t option) { G_NotBuilt("M_QuitGame"); }
void M_ChangeMessages(intptr_t option) { G_NotBuilt("M_ChangeMessages"); }
void M_DrawSaveLoadBorder(int x, int y) { G_NotBuilt("M_DrawSaveLoadBorder"); }
