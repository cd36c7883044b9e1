// The menu's tests: the game fixture with the three patch fonts filled in,
// the fake renderer, the menu state as after a fresh start and a small page
// of every kind of item.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "game/rules/tests/game_fixture.h"
#include "game/ui/hud/hu_local.h"
#include "game/ui/menus/m_local.h"
#include "kv/event.h"

// Glyph widths of the test fonts; 'I' is narrower in each.
constexpr int kSmallWidth = 5, kSmallHeight = 7;
constexpr int kFontAWidth = 7, kFontAHeight = 9;
constexpr int kFontBWidth = 10, kFontBHeight = 12;
constexpr int kNarrowI = 2;  // 'I' is this much narrower

class MenuTest : public GameTest {
 public:
  void SetUp() override {
    GameTest::SetUp();
    UseFakeRenderer();
    FillFont(hu_font, "STCFN", kSmallWidth, kSmallHeight);
    FillFont(hu_font_a, "FONTA", kFontAWidth, kFontAHeight);
    FillFont(hu_font_b, "FONTB", kFontBWidth, kFontBHeight);
    for (int i = 0; i < NUM_MENU_PAGES; i++) savedPages[i] = menuPages[i];
    M_DeleteFogTexture();
    menuActive = messageToPrint = messageNeedsInput = messageLastMenuActive = 0;
    messageString = nullptr;
    messageRoutine = nullptr;
    currentMenu = nullptr;
    itemOn = 0;
    saveStringEnter = 0;
    menuShiftDown = helpScreenShown = 0;
    chatOn = 0;
    flashTimer = typeInTime = menuTime = 0;
    skullAngle = 0;
    menuAlpha = 0;
    whichSkull = 0;
    skullAnimCounter = 10;
    gammaLevel = 0;
    chosen.clear();

    items[0] = {MIT_INERT, "HEADING", nullptr, 0, nullptr};
    items[1] = {MIT_BUTTON, "ALPHA", &Choose, 7, nullptr};
    items[2] = {MIT_CHOICE, "BETA", &Choose, 0, nullptr};
    items[3] = {MIT_INERT, nullptr, nullptr, 0, nullptr};
    items[4] = {MIT_LINK, "OPTIONS", nullptr, MENU_OPTIONS, nullptr};
    items[5] = {MIT_BUTTON, "gamma", &Choose, 9, nullptr};
    page = MenuPage{100, 50, nullptr, 6, items, 1, MENU_NONE, hu_font_a, 16, 0, 6};
    otherItems[0] = {MIT_BUTTON, "ONE", &Choose, 1, nullptr};
    otherItems[1] = {MIT_BUTTON, "TWO", &Choose, 2, nullptr};
    otherPage = MenuPage{70, 40, nullptr, 2, otherItems, 1, MENU_MAIN, hu_font_a, 8, 0, 2};
    menuPages[MENU_MAIN] = &page;
    menuPages[MENU_OPTIONS] = &otherPage;
  }
  void TearDown() override {
    for (int i = 0; i < NUM_MENU_PAGES; i++) menuPages[i] = savedPages[i];
    currentMenu = nullptr;
    menuActive = messageToPrint = 0;
    GameTest::TearDown();
  }

  static void FillFont(PatchInfo* font, const char* prefix, int width, int height) {
    for (int i = 0; i < HU_FONTSIZE; i++) {
      char name[16];
      snprintf(name, sizeof(name), "%s%.3d", prefix, HU_FONTSTART + i);
      int w = HU_FONTSTART + i == 'I' ? width - kNarrowI : width;
      font[i] = {w, height, 0, 0, static_cast<int32_t>(fake.lumps.size())};
      AddLump(name);
    }
  }
  static void Choose(intptr_t option) { chosen.push_back(option); }

  // Offers a key-down event to the menu's responder.
  static int Key(int key, int type = 0) {
    InputEvent ev{type, key, 0, 0, 0, 0, 0};
    return M_Responder(&ev);
  }
  // The calls of the engine log that begin with the prefix.
  static std::vector<std::string> Calls(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : fake.calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  static std::vector<std::string> Qgl(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : fake.qgl)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }

  static inline std::vector<intptr_t> chosen;
  MenuItem items[6];
  MenuPage page;
  MenuItem otherItems[2];
  MenuPage otherPage;
  MenuPage* savedPages[NUM_MENU_PAGES];
};
