// The UI on a 640 x 480 screen with a recording renderer library and a
// test font whose glyphs are all 8 x 10 pixels.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "engine/core/ui/ui_main.h"
#include "kv_test.h"

struct UiVertex {
  float x, y, r, g, b, a, s, t;
};
struct UiPrimitive {
  int mode;
  unsigned texture;
  std::vector<UiVertex> v;
};
// A run of glyphs drawn in one call of the font: its text, where it starts
// and the colour it was drawn in.
struct UiDrawnText {
  std::string text;
  float x, y, r, g, b, a;
};

// A texture the UI made, until it is deleted.
struct UiTexture {
  int format = 0, width = 0, height = 0, mipmap = -1;
  std::map<int, int> params;
};

class UiTest : public ConsoleTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sets the page up and makes it current (the UI is active).
  void Open(UIPage* page, UIObject* objects, UIPage* previous = nullptr);
  static int Key(int code, int type = EV_KEY_DOWN);
  static int Mouse(int type, int x, int y);  // a press or release at the point
  static int MoveMouse(int dx, int dy);
  static void Tick(int tics);

  // What was drawn since the last Clear.
  static void Clear();
  static std::vector<UiPrimitive>& Drawn();
  static std::vector<UiDrawnText> Texts();
  static const UiDrawnText* FindText(const std::string& text);
  static std::map<unsigned, UiTexture>& Textures();

  UIPage page{};
  TempDir dir;
  int savedWidth = 0, savedHeight = 0;
};
