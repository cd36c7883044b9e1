// Drawing of the menu: texts, titles, values, sliders, the skull cursor,
// the selection flash, the type-in effect, the fog and the frame counter.
#include "game/rules/g_local.h"
#include "game/ui/m_local.h"
#include "kv/imports.h"

int skullAnimCounter = 10, whichSkull = 0;
float skullAngle = 0;
int flashTimer = 0;
int typeInTime = 0;
int menuTime = 0;
float menuAlpha = 0;

void M_Drawer() {}
void M_Ticker() {}
int M_TextWidth(const char* text, PatchInfo* font) { G_NotBuilt("M_TextWidth"); return 0; }
int M_TextHeight(const char* text, PatchInfo* font) { G_NotBuilt("M_TextHeight"); return 0; }
void M_DrawText(int x, int y, const char* text, PatchInfo* font, float red, float green, float blue) {
  G_NotBuilt("M_DrawText");
}
void M_DrawTitle(const char* text, int y) { G_NotBuilt("M_DrawTitle"); }
void M_DrawSmallText(int x, int y, const char* text) { G_NotBuilt("M_DrawSmallText"); }
void M_DrawItemValue(MenuPage* page, int index, const char* text) { G_NotBuilt("M_DrawItemValue"); }
void M_DrawSlider(int x, int y, int positions, int value, int height) { G_NotBuilt("M_DrawSlider"); }
void M_DrawItemSlider(MenuPage* page, int index, int positions, int value) { G_NotBuilt("M_DrawItemSlider"); }
void M_LoadFogTexture() { G_NotBuilt("M_LoadFogTexture"); }
void M_DeleteFogTexture() { G_NotBuilt("M_DeleteFogTexture"); }
