// Drawing of the menu: text measuring and the type-in effect, titles,
// values and sliders, pages with the flash and the skull, the message box,
// the frame counter, the fog and the effects that move every tic.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdlib>
#include <sstream>

#include "game/ui/tests/menu_fixture.h"
#include "kv/values.h"

namespace {

using MenuDraw = MenuTest;

// The numbers after the name of a recorded call.
std::vector<float> Numbers(const std::string& call) {
  std::istringstream in(call);
  std::string word;
  in >> word;
  std::vector<float> out;
  // Reading stops at the first word that is not a number, so a call such as "QG_Translatef 78 73
  // 0" gives {78, 73, 0}, while a glyph call, whose first argument is a patch name, gives an empty
  // list.
  for (float v; in >> v;) out.push_back(v);
  return out;
}

// A free function has to reach AddLump through the class name. Only names are passed, which is
// enough here because the expected calls identify pictures by name.
void AddPatches(std::initializer_list<const char*> names) {
  for (const char* name : names) GameTest::AddLump(name);
}

// Leaves its mark in the same list as the recorded drawing calls, so a test can see where the
// page's drawer ran among them, or that it did not run at all.
void MarkDrawer() { fake.calls.push_back("page drawer"); }

// Stands in for the BW_FrameRate export so that the counter has a fixed text, "35 FPS", to be
// measured.
int FrameRate35() { return 35; }

// Widths add up over the whole string instead of taking the widest line: a newline counts 4, as a
// space or a character outside the font does, so "A\nB\n" is two glyphs plus 8. Heights are one
// line plus one for each newline, even a trailing one, which makes that text three lines high and
// the empty text one.
TEST_F(MenuDraw, TextMeasures) {
  struct Case {
    const char* text;
    int width, height;
  } cases[] = {
      {"", 0, kSmallHeight},
      {"AB", 2 * kSmallWidth, kSmallHeight},
      {"ai", 2 * kSmallWidth - kNarrowI, kSmallHeight},  // measured upper-cased
      {"A B", 2 * kSmallWidth + 4, kSmallHeight},
      {"A\nB\n", 2 * kSmallWidth + 8, 3 * kSmallHeight},
      {"{~", 8, kSmallHeight},  // outside the font
  };
  for (const Case& c : cases) {
    EXPECT_EQ(M_TextWidth(c.text, hu_font), c.width) << c.text;
    EXPECT_EQ(M_TextHeight(c.text, hu_font), c.height) << c.text;
  }
  EXPECT_EQ(M_TextWidth("AB", hu_font_b), 2 * kFontBWidth);
  EXPECT_EQ(M_TextHeight("A", hu_font_b), kFontBHeight);
  EXPECT_EQ(M_TextWidth(nullptr, hu_font), 0);
}

// Two characters appear for each tic of typeInTime, so 2 shows "ABCD" out of "ABCDEF", and a time
// past the end shows the whole text. A nonzero menuEffects shows everything at once and leaves out
// the pale and white tail. At time 0 the colour is still set although no glyph follows.
TEST_F(MenuDraw, TypeInEffect) {
  struct Case {
    const char* text;
    int typeIn, effects;
    // A negative value means that no colour is set at all, so the text takes whatever colour is
    // current.
    float red;
    std::vector<std::string> glyphs;  // at (10, 20)
    std::vector<std::string> colors;
  } cases[] = {
      {"ABCDEF", 2, 0, 1,  // four characters so far, the last white, the one before it paler
       {"STCFN065 10 20", "STCFN066 15 20", "STCFN067 20 20", "STCFN068 25 20"},
       {"QG_Color3f 1 0 0", "QG_Color3f 1 0.5 0.5", "QG_Color3f 1 1 1"}},
      {"ABC", 0, 0, 1, {}, {"QG_Color3f 1 0 0"}},
      {"ABC", 0, 1, 1, {"STCFN065 10 20", "STCFN066 15 20", "STCFN067 20 20"}, {"QG_Color3f 1 0 0"}},
      {"ABC", 1, 2, 1, {"STCFN065 10 20", "STCFN066 15 20", "STCFN067 20 20"}, {"QG_Color3f 1 0 0"}},
      {"ABC", 1, 0, -1, {"STCFN065 10 20", "STCFN066 15 20"}, {}},  // the current colour kept
      {"ai b\nc", 100, 0, 1, {"STCFN065 10 20", "STCFN073 15 20", "STCFN066 22 20", "STCFN067 10 32"},
       {"QG_Color3f 1 0 0"}},
  };
  for (const Case& c : cases) {
    fake.calls.clear();
    fake.qgl.clear();
    typeInTime = c.typeIn;
    cfg.menuEffects = c.effects;
    M_DrawText(10, 20, c.text, hu_font, c.red, 0, 0);
    std::vector<std::string> glyphs;
    // sizeof counts the terminating NUL, which makes up for the space after the function name, so
    // the cut leaves just "STCFN065 10 20".
    for (const std::string& call : Calls("GL_DrawPatchCurrentColor "))
      glyphs.push_back(call.substr(sizeof("GL_DrawPatchCurrentColor")));
    EXPECT_EQ(glyphs, c.glyphs) << c.text << " " << c.typeIn;
    // The whole list is compared, so a colour call repeated for a glyph of unchanged colour would
    // fail here too.
    EXPECT_EQ(fake.qgl, c.colors) << c.text << " " << c.typeIn;
  }
}

TEST_F(MenuDraw, TitlesAndItemValues) {
  cfg.menuEffects = 1;
  M_DrawTitle("AB", 30);  // font B centred on 160
  EXPECT_EQ(Calls("GL_DrawPatch"), (std::vector<std::string>{"GL_DrawPatchCurrentColor FONTB065 150 30",
                                                             "GL_DrawPatchCurrentColor FONTB066 160 30"}));
  EXPECT_EQ(fake.qgl, std::vector<std::string>{"QG_Color3f 1 0 0"});

  struct Case {
    int index;
    std::string first;  // where "ON" begins
  } cases[] = {
      {2, "GL_DrawPatchCurrentColor FONTA079 132 82"},  // after "BETA" and 4 pixels
      {3, "GL_DrawPatchCurrentColor FONTA079 100 98"},  // an item without text
  };
  for (const Case& c : cases) {
    fake.calls.clear();
    fake.qgl.clear();
    M_DrawItemValue(&page, c.index, "ON");
    EXPECT_EQ(Calls("GL_DrawPatch").at(0), c.first) << c.index;
    EXPECT_EQ(fake.qgl, std::vector<std::string>{"QG_Color3f 1 1 1"});
  }
}

TEST_F(MenuDraw, Sliders) {
  AddPatches({"M_THERML", "M_THERM2", "M_THERMR", "M_THERMO"});
  // Line height 14: a slider 13 high, one unit per 13th. "ALPHA" is 35
  // wide, rounded down to 32.
  page.lineHeight = 14;
  // The left cap starts at 100 + 32 + 6 = 138 and is 6 wide. The middle runs from 144 for 5 steps
  // of 8, which puts the right cap at 184, and the knob for value 2 stands at 144 + 2 * 8 = 160.
  M_DrawItemSlider(&page, 1, 5, 2);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{
                            "GL_BindPatch M_THERML", "GL_DrawColorRect 138 64 6 13 1 1 1 1",
                            "GL_BindPatch M_THERM2", "GL_DrawTiledRect 144 64 40 13 8 13",
                            "GL_BindPatch M_THERMR", "GL_DrawColorRect 184 64 6 13 1 1 1 1",
                            "GL_BindPatch M_THERMO", "GL_DrawColorRect 160 64 6 13 1 1 1 1"}));

  // A smaller slider: the middle rounds to whole units.
  fake.calls.clear();
  // One unit is 7/13 here. The middle starts at 6 units, 3.23 rounded to 3, and is 24 units wide,
  // 12.92 rounded to 13, so the right cap stands at 16 without a gap. The knob is not rounded: (6
  // + 8) * 7/13 = 7.53846.
  M_DrawSlider(0, 0, 3, 1, 7);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{
                            "GL_BindPatch M_THERML", "GL_DrawColorRect 0 0 3.23077 7 1 1 1 1",
                            "GL_BindPatch M_THERM2", "GL_DrawTiledRect 3 0 13 7 4 7",
                            "GL_BindPatch M_THERMR", "GL_DrawColorRect 16 0 3.23077 7 1 1 1 1",
                            "GL_BindPatch M_THERMO", "GL_DrawColorRect 7.53846 0 3.23077 7 1 1 1 1"}));
}

TEST_F(MenuDraw, PageItemsFlashAndSkull) {
  AddPatches({"M_SKULL1", "M_SKULL2", "M_NGAME"});
  cfg.menuEffects = 1;
  items[4].patch = "";  // draws nothing
  items[5].patch = "M_NGAME";
  page.drawer = &MarkDrawer;
  menuActive = 1;
  currentMenu = &page;
  itemOn = 1;
  // Set beforehand so that the check after the drawing proves that M_Drawer clears it.
  helpScreenShown = 1;
  M_Drawer();

  EXPECT_EQ(helpScreenShown, 0);
  // The drawer first; texts sit on the bottom of their line (font A: 9 high).
  std::vector<std::string> drawn;
  // Of the font A glyphs only those at x 100 are kept, which reduces each item's text to its first
  // letter. Calls of other kinds all stay, in their order.
  for (const std::string& call : fake.calls)
    if (call.find("FONTA") == std::string::npos || call.find(" 100 ") != std::string::npos) drawn.push_back(call);
  EXPECT_EQ(drawn, (std::vector<std::string>{"page drawer", "GL_DrawPatchCurrentColor FONTA072 100 56",
                                             "GL_DrawPatchCurrentColor FONTA065 100 72",
                                             "GL_DrawPatchCurrentColor FONTA066 100 88",
                                             "GL_DrawPatchPlain M_NGAME", "GL_BindPatch M_SKULL1",
                                             "GL_DrawColorRect -10 -9.5 20 19 1 1 1 1"}));
  // Scaled about the centre; inert, cursor (flash) and plain colours; the
  // skull beside the cursor.
  EXPECT_EQ(fake.qgl, (std::vector<std::string>{
                          "QG_PushMatrix", "QG_Translatef 160 100 0", "QG_Scalef 0.9 0.9 1",
                          "QG_Translatef -160 -100 0", "QG_Color3f 1 0.7 0.3", "QG_Color3f 0.7 0.9 1",
                          "QG_Color3f 1 0 0", "QG_PushMatrix", "QG_Translatef 78 73 0",
                          "QG_Scalef 1 0.833333 1", "QG_Scalef 1 1.2 1", "QG_PopMatrix", "QG_PopMatrix"}));

  // The other skull picture, turned.
  fake.calls.clear();
  fake.qgl.clear();
  // In the first drawing the angle was 0 and no QG_Rotatef was recorded, so a rotation is expected
  // only now that the angle is 30.
  whichSkull = 1;
  skullAngle = 30;
  M_Drawer();
  EXPECT_EQ(Calls("GL_BindPatch"), std::vector<std::string>{"GL_BindPatch M_SKULL2"});
  EXPECT_EQ(Qgl("QG_Rotatef"), std::vector<std::string>{"QG_Rotatef 30 0 0 1"});
}

TEST_F(MenuDraw, FlashColourPulses) {
  cfg.menuEffects = 1;
  menuActive = 1;
  currentMenu = &page;
  itemOn = 1;
  // The colour goes from (0.7, 0.9, 1) at 0 to red at 50 and back again towards 100. At 90 the
  // share of red is (100 - 90) / 50 = 0.2, which gives 0.7 + 0.2 * 0.3 = 0.76, 0.9 * 0.8 = 0.72
  // and 0.8.
  struct Case {
    int timer;
    float r, g, b;
  } cases[] = {
      {0, 0.7f, 0.9f, 1}, {25, 0.85f, 0.45f, 0.5f}, {50, 1, 0, 0}, {75, 0.85f, 0.45f, 0.5f}, {90, 0.76f, 0.72f, 0.8f},
  };
  for (const Case& c : cases) {
    fake.qgl.clear();
    flashTimer = c.timer;
    M_Drawer();
    std::vector<std::string> colors = Qgl("QG_Color3f");
    // ASSERT and not EXPECT, because the next line indexes the list and must not run on a shorter
    // one.
    ASSERT_EQ(colors.size(), 5u);  // one for each text item
    std::vector<float> rgb = Numbers(colors[1]);  // the cursor item
    EXPECT_NEAR(rgb[0], c.r, 1e-4) << c.timer;
    EXPECT_NEAR(rgb[1], c.g, 1e-4) << c.timer;
    EXPECT_NEAR(rgb[2], c.b, 1e-4) << c.timer;
  }
}

TEST_F(MenuDraw, ScrolledPageDrawsItsWindow) {
  AddPatches({"M_SKULL1"});
  cfg.menuEffects = 1;
  MenuItem many[10];
  static const char* const kNames[10] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
  for (int i = 0; i < 10; i++) many[i] = {MIT_BUTTON, kNames[i], &Choose, i, nullptr};
  MenuPage list{20, 30, nullptr, 10, many, 0, MENU_NONE, hu_font, 8, 8, 4};
  menuActive = 1;
  currentMenu = &list;
  itemOn = 9;
  M_Drawer();
  // Items 8 and 9 only, from the page's top; s = 0.5 for the skull.
  EXPECT_EQ(Calls("GL_DrawPatchCurrentColor"), (std::vector<std::string>{"GL_DrawPatchCurrentColor STCFN073 20 30",
                                                                         "GL_DrawPatchCurrentColor STCFN074 20 38"}));
  // At half size the skull stands 22 * 0.5 = 11 to the left of the page's x of 20, hence 9. Its
  // vertical place follows the row inside the window, not the item's index of 9.
  EXPECT_NE(std::find(fake.qgl.begin(), fake.qgl.end(), "QG_Translatef 9 41 0"), fake.qgl.end());
  EXPECT_EQ(Calls("GL_DrawColorRect"), std::vector<std::string>{"GL_DrawColorRect -5 -4.5 10 9 1 1 1 1"});
}

TEST_F(MenuDraw, MessageBoxIsCentredLineByLine) {
  AddPatches({"M_SKULL1"});
  cfg.menuEffects = 1;
  currentMenu = &page;
  page.drawer = &MarkDrawer;
  // The page has a drawer and a skull picture is present, yet the exact list below holds glyphs
  // only: an open message replaces the page instead of being drawn over it. Two lines of 9 and the
  // gap of 2 are 20 high, so the first starts at 100 - 10 = 90.
  M_StartMessage("AB\nI", nullptr, 0);
  M_Drawer();
  // Measured and spaced in font A, the font it is drawn in, with a gap of 2
  // between the lines (9 + 2 apart): they neither overlap nor touch.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"GL_DrawPatchCurrentColor FONTA065 153 90",
                                                  "GL_DrawPatchCurrentColor FONTA066 160 90",
                                                  "GL_DrawPatchCurrentColor FONTA073 158 101"}));
  EXPECT_EQ(Qgl("QG_Color3f"), (std::vector<std::string>{"QG_Color3f 1 0 0", "QG_Color3f 1 0 0"}));

  // A long line is drawn whole.
  fake.calls.clear();
  // 45 glyphs of 7 are 315 wide, which just fits the 320 of the screen.
  std::string wide(45, 'A');
  M_StartMessage(wide.c_str(), nullptr, 0);
  M_Drawer();
  EXPECT_EQ(Calls("GL_DrawPatchCurrentColor").size(), 45u);
}

TEST_F(MenuDraw, FrameCounterWithTheMenuClosed) {
  SetExport(export_ordinal::BW_FrameRate, reinterpret_cast<void*>(&FrameRate35));
  cfg.menuEffects = 1;
  // With the menu closed, no fade and the counter off, the drawer must leave even the matrices and
  // the colour alone.
  M_Drawer();
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_TRUE(fake.qgl.empty());

  cfg.showFPS = 1;
  M_Drawer();
  // "35 FPS" is 5 glyphs and a space wide, against the right edge.
  std::vector<std::string> glyphs = Calls("GL_DrawPatchCurrentColor");
  // Five glyphs of 5 and a space of 4 make 29, so the text starts at 320 - 29 = 291. The F follows
  // two digits and the space, at 291 + 10 + 4 = 305.
  ASSERT_EQ(glyphs.size(), 5u);
  EXPECT_EQ(glyphs[0], "GL_DrawPatchCurrentColor STCFN051 291 0");
  EXPECT_EQ(glyphs[2], "GL_DrawPatchCurrentColor STCFN070 305 0");
  EXPECT_EQ(fake.qgl, std::vector<std::string>{"QG_Color3f 1 1 1"});
}

TEST_F(MenuDraw, TickerFadesBlinksAndFlashes) {
  cfg.flashSpeed = 30;
  menuActive = 1;
  currentMenu = &page;
  itemOn = 1;
  std::vector<int> flashes, skulls;
  for (int tic = 1; tic <= 10; tic++) {
    M_Ticker();
    flashes.push_back(flashTimer);
    skulls.push_back(whichSkull);
    if (tic < 10) EXPECT_LT(menuAlpha, 1) << tic;
  }
  // Compared exactly, so the fade has to end on 1 itself. Adding up float steps of a tenth could
  // miss it slightly.
  EXPECT_EQ(menuAlpha, 1);
  // The timer gains flashSpeed each tic and wraps at 100, so the fourth tic gives 120 - 100 = 20.
  EXPECT_EQ(flashes, (std::vector<int>{30, 60, 90, 20, 50, 80, 10, 40, 70, 0}));
  EXPECT_EQ(skulls, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));  // then every 8 tics
  EXPECT_EQ(menuTime, 10);
  EXPECT_EQ(typeInTime, 10);
  for (int tic = 11; tic <= 18; tic++) M_Ticker();
  EXPECT_EQ(whichSkull, 0);

  // Closed: the fog fades out over ten tics; flash and menu time stand still.
  M_CloseMenu();
  for (int tic = 1; tic <= 10; tic++) {
    M_Ticker();
    if (tic < 10) EXPECT_GT(menuAlpha, 0) << tic;
  }
  EXPECT_EQ(menuAlpha, 0);
  EXPECT_EQ(menuTime, 18);
  EXPECT_EQ(flashTimer, 40);  // 18 tics of 30
  // Unlike menuTime, the type-in time goes on counting while the menu is closed: 18 + 10.
  EXPECT_EQ(typeInTime, 28);
}

TEST_F(MenuDraw, SkullTurnsOnSliderItems) {
  // On a slider item the angle grows by 5 a tic and wraps to 0 at 360. Otherwise it returns to
  // upright by 20 a tic the shorter way round, so 100 falls to 80 but 200 rises to 220, and it
  // stops at 0 instead of passing it, as 20 and 340 show.
  struct Case {
    int active, turning, item;
    float before, after;
  } cases[] = {
      {1, 1, 2, 0, 5},     {1, 1, 2, 355, 0},    // turns on a slider item
      {1, 1, 1, 100, 80},  {1, 1, 1, 20, 0},     // and back upright elsewhere
      {1, 1, 1, 200, 220}, {1, 1, 1, 340, 0},  {1, 1, 1, 330, 350},
      {1, 0, 2, 100, 80},                        // turning off
      {0, 1, 2, 100, 100},                       // menu closed
  };
  for (const Case& c : cases) {
    menuActive = c.active;
    currentMenu = &page;
    itemOn = static_cast<int16_t>(c.item);
    cfg.turningSkull = c.turning;
    skullAngle = c.before;
    M_Ticker();
    EXPECT_EQ(skullAngle, c.after) << c.before << " item " << c.item;
  }
}

// Gives each test a fog texture that is already loaded, made from a lump of 64 * 64 bytes. The
// lump has to be there before M_LoadFogTexture runs, and the record is cleared last so that the
// calls that made the texture do not show up in a test's expectations.
class MenuFog : public MenuTest {
 public:
  void SetUp() override {
    MenuTest::SetUp();
    AddLump("menufog", std::string(64 * 64, '\x40'));
    M_LoadFogTexture();
    fake.qgl.clear();
  }
  // The layers' texture transforms of one drawing: {x, y, rotation} each.
  static std::vector<std::vector<float>> Layers() {
    fake.qgl.clear();
    M_Drawer();
    std::vector<std::vector<float>> layers;
    // A layer is recognised by three calls in a row: move to its centre, rotate, move back. Adding
    // 2 to i, instead of subtracting it from the unsigned size, keeps the loop from running wild
    // on a list of fewer than two calls.
    for (size_t i = 0; i + 2 < fake.qgl.size(); i++) {
      // rfind with position 0 returns 0 only if the call begins with that name, so a nonzero
      // result means some other call.
      if (fake.qgl[i].rfind("QG_Translatef", 0) || fake.qgl[i + 1].rfind("QG_Rotatef", 0)) continue;
      std::vector<float> at = Numbers(fake.qgl[i]), turn = Numbers(fake.qgl[i + 1]), back = Numbers(fake.qgl[i + 2]);
      EXPECT_FLOAT_EQ(back[0], -at[0]);
      EXPECT_FLOAT_EQ(back[1], -at[1]);
      layers.push_back({at[0], at[1], turn[0]});
    }
    return layers;
  }
};

TEST_F(MenuFog, DrawingByFogMode) {
  menuAlpha = 0.5f;
  M_Drawer();
  std::vector<std::string> steps;
  // The layers' moves and rotations depend on the drift and are left out here;
  // LayersDriftOnTheirCircles checks them.
  for (const std::string& call : fake.qgl)
    if (call.rfind("QG_Translatef", 0) && call.rfind("QG_Rotatef", 0)) steps.push_back(call);
  // The fade of 0.5 goes into every colour, and the shade's alpha is a third of it, 0.166667. The
  // matrix is reset before each layer and once more after the second, so that no layer's transform
  // is left behind for later drawing.
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "QG_Disable 20480", "QG_Func 20481 24576 24583", "QG_Enable 20480", "QG_Bind 77",
                       "QG_Color3f 0.5 0.5 0.5", "QG_MatrixMode 16386", "QG_Color3f 0.1 0.16665 0.25",
                       "QG_Func 20481 24584 24584", "QG_LoadIdentity", "QG_Color3f 0.5 0.5 0.5",
                       "QG_Func 20481 24576 24583", "QG_LoadIdentity", "QG_LoadIdentity", "QG_MatrixMode 16384",
                       "QG_Func 20481 24584 24585"}));
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"GL_DrawColorRect 0 0 320 200 0.5 0.25 0 0.166667",
                                                  "GL_DrawTiledRect 0 0 320 200 33 900",
                                                  "GL_DrawTiledRect 0 0 320 200 33 900"}));

  // Black smoke: no shade, both layers alike, larger tiles.
  cfg.menuFog = 1;
  fake.calls.clear();
  fake.qgl.clear();
  M_Drawer();
  EXPECT_TRUE(Qgl("QG_Disable").empty());
  EXPECT_EQ(Qgl("QG_Func"), (std::vector<std::string>{"QG_Func 20481 24576 24583", "QG_Func 20481 24576 24583",
                                                       "QG_Func 20481 24584 24585"}));
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"GL_DrawTiledRect 0 0 320 200 270 225",
                                                  "GL_DrawTiledRect 0 0 320 200 270 225"}));

  // menu-effect 2: no fog at all; no fade: none either.
  for (int effects : {2, 0}) {
    cfg.menuEffects = effects;
    // With effects 2 the fade is still 0.5, so the setting alone suppresses the fog. With 0 it is
    // the missing fade that does, which is why 2 has to come first.
    if (!effects) menuAlpha = 0;
    fake.calls.clear();
    fake.qgl.clear();
    M_Drawer();
    EXPECT_TRUE(fake.qgl.empty()) << effects;
    EXPECT_TRUE(fake.calls.empty()) << effects;
  }
}

TEST_F(MenuFog, LayersDriftOnTheirCircles) {
  // The menu is closed, so each M_Ticker lowers the fade. The four tics of this test leave it
  // above 0, and both layers are still drawn.
  menuAlpha = 1;
  struct Case {
    int fog;
    float cx, rx, cy, ry;       // the circle of the layer centres in texture units
    float turn[2], drift[2];    // degrees a tic: rotation, position angle
  } cases[] = {
      {0, 1, 1, 1.2f, 1.2f, {0.025f, -0.0425f}, {0.255f, -0.15f}},
      {1, 0.5f, 0.375f, 0.5f, 0.5f, {0.0125f, -0.02125f}, {0.085f, -0.05f}},
  };
  for (const Case& c : cases) {
    cfg.menuFog = c.fog;
    M_Ticker();
    std::vector<std::vector<float>> before = Layers();
    M_Ticker();
    std::vector<std::vector<float>> after = Layers();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(after.size(), 2u);
    for (int i = 0; i < 2; i++) {
      // Dividing by the two radii turns the path into a unit circle, also for fog 1, where they
      // differ. The position angle can then be read with atan2, and a point off the path fails the
      // check of the radius.
      auto angle = [&](const std::vector<float>& l) {
        float u = (l[0] - c.cx) / c.rx, v = (l[1] - c.cy) / c.ry;
        EXPECT_NEAR(u * u + v * v, 1, 1e-3) << "fog " << c.fog << " layer " << i;
        return std::atan2(v, u) * 180 / 3.14159265f;
      };
      // atan2 jumps from 180 to -180, so a plain difference could be nearly a full turn. From
      // 179.9 to -179.845 it is -359.745, which remainder brings back to 0.255.
      float drift = std::remainder(angle(after[i]) - angle(before[i]), 360.0f);
      EXPECT_NEAR(drift, c.drift[i], 2e-3) << "fog " << c.fog << " layer " << i;
      EXPECT_NEAR(after[i][2] - before[i][2], c.turn[i], 2e-4) << "fog " << c.fog << " layer " << i;
    }
  }
}

TEST_F(MenuFog, TextureLifecycle) {
  const std::vector<std::string> made = {"QG_NewTexture",           "QG_TexImage 4100 64 64 0",
                                         "QG_TexParameter 61448 61451", "QG_TexParameter 61449 61451",
                                         "QG_TexParameter 61440 61442", "QG_TexParameter 61441 61443"};
  M_LoadFogTexture();  // made in SetUp already
  EXPECT_TRUE(fake.qgl.empty());
  M_DeleteFogTexture();
  EXPECT_EQ(fake.qgl, std::vector<std::string>{"QG_DeleteTextures 77"});
  fake.qgl.clear();
  M_LoadFogTexture();
  EXPECT_EQ(fake.qgl, made);

  // Without video nothing is made or deleted, but the name is forgotten.
  fake.values[EV_NOVIDEO] = 1;
  fake.qgl.clear();
  M_DeleteFogTexture();
  M_LoadFogTexture();
  EXPECT_TRUE(fake.qgl.empty());
  fake.values[EV_NOVIDEO] = 0;
  // A load does nothing while a texture name is held, as the first one above showed. That it makes
  // the texture anew proves that the deletion without video dropped the name.
  M_LoadFogTexture();
  EXPECT_EQ(fake.qgl, made);
}

TEST_F(MenuDraw, FogPictureMissingOrShort) {
  struct Case {
    const char* data;  // NULL: no lump
    const char* log;
  } cases[] = {
      {nullptr, "M_LoadFogTexture: menufog not found.\n"},
      {"short", "M_LoadFogTexture: menufog is shorter than 4096 bytes.\n"},
  };
  // The missing lump has to come first, since the one added for the second case stays. The log is
  // emptied before each load so that only the load's own message is compared.
  for (const Case& c : cases) {
    if (c.data) AddLump("menufog", c.data);
    TakeLog();
    M_LoadFogTexture();
    EXPECT_EQ(TakeLog(), c.log);
    EXPECT_TRUE(Qgl("QG_NewTexture").empty());
  }
  // The menu still fades its shade in and out without the layers.
  menuAlpha = 1;
  fake.calls.clear();
  M_Drawer();
  EXPECT_EQ(Calls("GL_DrawTiledRect").size(), 0u);
  EXPECT_EQ(Calls("GL_DrawColorRect").size(), 1u);
  // The blend mode is put back at the end even when there are no layers to draw.
  EXPECT_EQ(Qgl("QG_Func").back(), "QG_Func 20481 24584 24585");
}

}  // namespace
