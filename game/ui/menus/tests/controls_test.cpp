// The controls: default bindings, the text the CONTROLS page shows for a
// control, and capturing a new binding. The bindings are the engine's own.
#include <algorithm>
#include <sstream>
#include <string>

#include "game/ui/tests/menu_fixture.h"

std::string M_ControlBindingText(const ControlDef& control);

namespace {

enum { FORWARD = 2, FIRE = 6, HELP = 28, QUIT = 36, VIEW_SMALLER = 39, SBAR_SMALLER = 41, PAUSE = 43 };

class Controls : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    Run("clearbinds");
    // The engine's own action table, so that "forward" binds "+forward"
    // and "-forward" as the running game does.
    RegisterActions(actions);
    grabbing = nullptr;
  }
  void TearDown() override {
    grabbing = nullptr;
    Run("clearbinds");
    RegisterActions(nullptr);
    controlsPage.firstItem = 0;
    MenuTest::TearDown();
  }
  static void RegisterActions(GameAction* table) { B_RegisterActions(table); }  // the engine's, not the fake
  static void Run(const std::string& line) { Con_ExecuteLine(line.c_str(), 1); }
  static std::string Bound(const char* command) {
    char list[512] = "";
    B_EventsForCommand(command, list, sizeof list);
    return list;
  }
  static int Sounds(int sound) {
    return static_cast<int>(std::count(fake.calls.begin(), fake.calls.end(), "S_LocalSound " + std::to_string(sound)));
  }
  static int Press(InputEvent ev) { return G_PrivilegedResponder(&ev); }
  // The characters drawn in the font on the row y from x on (blanks draw nothing).
  static std::string Drawn(const std::string& font, int y, int fromX = 0) {
    std::string text;
    for (const std::string& c : Calls("GL_DrawPatchCurrentColor " + font)) {
      std::istringstream in(c.substr(c.find(font)));
      std::string lump;
      int x, row;
      in >> lump >> x >> row;
      if (row == y && x >= fromX) text += static_cast<char>(std::stoi(lump.substr(font.size())));
    }
    return text;
  }
};

TEST_F(Controls, DefaultBindingsGiveKeysButtonsAndRepeat) {
  M_DefaultBindings();
  const std::pair<const char*, const char*> cases[] = {
      {"+forward", "+up"},
      {"+fire", "+ctrl +MB1 +JB1"},
      {"+strafe", "+alt +MB3 +JB2"},
      {"+lookup", "+pgdown +JB6"},
      {"+strafel", "+,"},
      {"HelpScreen", "+f1"},
      {"quit", "+f10"},
      {"viewsize -", "+- *-"},  // with key repeat
      {"beginchat 2", "+b"},
      {"automap", "+tab"},
      {"+weap1", ""},  // no defaults
      {"sbsize +", ""},
  };
  for (const auto& [command, events] : cases) EXPECT_EQ(Bound(command), events) << command;
  EXPECT_EQ(Bound("-forward"), "-up");  // the release ends the action
}

TEST_F(Controls, DefaultBindingsKeepWhatIsBound) {
  Run("bind x forward");  // a control bound elsewhere keeps only that
  Run("bind p screenshot");  // a default key bound to another command stays so
  M_DefaultBindings();
  EXPECT_EQ(Bound("+forward"), "+x");
  EXPECT_EQ(Bound("screenshot"), "+p");
  EXPECT_EQ(Bound("pause"), "");

  M_DefaultBindings();  // a second run changes nothing
  EXPECT_EQ(Bound("+fire"), "+ctrl +MB1 +JB1");
  EXPECT_EQ(Bound("screenshot"), "+p");
}

TEST_F(Controls, ShownTextOfAControl) {
  struct Case {
    const char* lines;  // bindings made first, separated by semicolons
    int control;
    bool grabbed;
    const char* shown;
  } cases[] = {
      {"", FORWARD, false, "NONE"},
      {"", FORWARD, true, "NONE ..."},
      {"bind up forward; bind x forward", FORWARD, false, "UP X"},
      {"bind up forward; bind MB2 forward", FORWARD, true, "UP MB2 ..."},
      {"bindr - \"viewsize -\"", VIEW_SMALLER, false, "-"},  // repeats are not listed
      {"bindr p pause", PAUSE, false, "P *P"},             // except on controls bound without repeat
      {"bind -k pause", PAUSE, false, "-K"},
      {"bind *k \"sbsize -\"", SBAR_SMALLER, false, ""},
      {"bind *k \"sbsize -\"", SBAR_SMALLER, true, "..."},
  };
  for (const Case& c : cases) {
    Run("clearbinds");
    Run(c.lines);
    grabbing = c.grabbed ? &controls[c.control] : nullptr;
    EXPECT_EQ(M_ControlBindingText(controls[c.control]), c.shown) << c.lines;
  }
}

TEST_F(Controls, GrabBindsTheEventThatComes) {
  struct Case {
    InputEvent ev;
    const char* bound;
  } cases[] = {
      {{EV_KEY_DOWN, 'x'}, "+x"},
      {{EV_MOUSE_BDOWN, 2}, "+MB2"},
      {{EV_JOY_BDOWN, 8}, "+JB4"},
      {{EV_POV_DOWN, 2}, "+POVR"},
  };
  for (const Case& c : cases) {
    Run("clearbinds");
    fake.calls.clear();
    SCControlConfig(FIRE);
    EXPECT_EQ(grabbing, &controls[FIRE]);
    EXPECT_EQ(Press(c.ev), 1);
    EXPECT_EQ(grabbing, nullptr);
    EXPECT_EQ(Bound("+fire"), c.bound);
    EXPECT_EQ(Sounds(SFX_MENU_CHOOSE), 1);
  }
}

TEST_F(Controls, GrabAddsAndRemovesBindings) {
  Run("bind up forward");
  SCControlConfig(FORWARD);
  Press({EV_KEY_DOWN, 'w'});
  EXPECT_EQ(Bound("+forward"), "+up +w");  // the earlier binding stays

  SCControlConfig(FORWARD);
  Press({EV_KEY_DOWN, KEYCODE_UPARROW});  // already bound to it: removed
  EXPECT_EQ(Bound("+forward"), "+w");

  SCControlConfig(VIEW_SMALLER);  // bound with key repeat, and removed with it
  Press({EV_KEY_DOWN, '9'});
  EXPECT_EQ(Bound("viewsize -"), "+9 *9");
  SCControlConfig(VIEW_SMALLER);
  Press({EV_KEY_DOWN, '9'});
  EXPECT_EQ(Bound("viewsize -"), "");
}

TEST_F(Controls, GrabWaitsForAPressAndEscapeCancels) {
  SCControlConfig(FORWARD);
  EXPECT_EQ(Press({EV_KEY_UP, KEYCODE_ENTER}), 0);  // releases and motion go on
  EXPECT_EQ(Press({EV_MOUSE, 5, 5}), 0);
  EXPECT_EQ(Press({EV_KEY_DOWN, 200}), 1);  // a key without a name is refused
  EXPECT_EQ(Sounds(SFX_MENU_REFUSE), 1);
  EXPECT_EQ(grabbing, &controls[FORWARD]);

  SCControlConfig(FIRE);  // a second request while grabbing is ignored
  EXPECT_EQ(grabbing, &controls[FORWARD]);

  EXPECT_EQ(Press({EV_KEY_DOWN, KEYCODE_ESCAPE}), 1);
  EXPECT_EQ(grabbing, nullptr);
  EXPECT_EQ(Bound("+forward"), "");
  EXPECT_EQ(Sounds(SFX_MENU_CHOOSE), 0);
  EXPECT_EQ(Press({EV_KEY_DOWN, 'x'}), 0);  // not grabbing any more

  SCControlConfig(54);  // past the table
  EXPECT_EQ(grabbing, nullptr);
}

TEST_F(Controls, KeysTheConsoleReadsAsSyntaxAreBoundAsKeys) {
  // ';' would end the bind command and run the control's own command.
  SCControlConfig(QUIT);
  Press({EV_KEY_DOWN, ';'});
  SCControlConfig(QUIT);
  Press({EV_KEY_DOWN, '"'});
  SCControlConfig(QUIT);
  Press({EV_KEY_DOWN, '\\'});
  EXPECT_EQ(Bound("quit"), "+; +\" +\\");
}

TEST_F(Controls, DeveloperF1WhileGrabbingIsBound) {
  devParm = 1;
  SCControlConfig(HELP);
  EXPECT_EQ(Press({EV_KEY_DOWN, KEYCODE_F1}), 1);
  EXPECT_EQ(Bound("HelpScreen"), "+f1");
  EXPECT_EQ(gameAction, GAV_NOTHING);
}

TEST_F(Controls, PageShowsTitlePageNumberAndBindings) {
  cfg.menuEffects = 1;  // whole texts at once
  Run("bind up forward; bind MB2 forward");
  grabbing = &controls[FIRE];
  M_DrawControlsPage();
  EXPECT_EQ(Drawn("FONTB", 12), "CONTROLS");
  EXPECT_EQ(Drawn("FONTA", 26), "PAGE1/4");
  EXPECT_EQ(Calls("GL_DrawPatchCurrentColor FONTA080")[0], "GL_DrawPatchCurrentColor FONTA080 134 26");  // centred
  EXPECT_EQ(Drawn("FONTA", 40 + 3 * 8, 166), "UPMB2");  // item 3 is FORWARD
  EXPECT_EQ(Drawn("FONTA", 40 + 7 * 8, 166), "NONE...");  // item 7 is FIRE, being grabbed
  EXPECT_EQ(Drawn("FONTA", 40, 166), "");  // the heading has no bindings

  fake.calls.clear();
  controlsPage.firstItem = 48;  // the last window: items 48 to 59
  M_DrawControlsPage();
  EXPECT_EQ(Drawn("FONTA", 26), "PAGE4/4");
  int rows = 0;
  for (int i = 0; i < 16; i++) rows += !Drawn("FONTA", 40 + i * 8, 166).empty();
  EXPECT_EQ(rows, 10);  // 12 items, a blank line and a heading among them
  EXPECT_EQ(Drawn("FONTA", 40 + 11 * 8, 166), "NONE");  // item 59, MSG REFRESH
}

TEST_F(Controls, ChosenOnTheMenuTheNextKeyIsBound) {
  currentMenu = &controlsPage;
  menuActive = 1;
  itemOn = 3;  // FORWARD
  InputEvent enter{EV_KEY_DOWN, KEYCODE_ENTER};
  EXPECT_EQ(G_PrivilegedResponder(&enter), 0);
  EXPECT_EQ(M_Responder(&enter), 1);
  EXPECT_EQ(grabbing, &controls[FORWARD]);
  enter.type = EV_KEY_REPEAT;  // a repeat of the Enter is not captured
  EXPECT_EQ(G_PrivilegedResponder(&enter), 0);
  M_Responder(&enter);
  EXPECT_EQ(grabbing, &controls[FORWARD]);
  EXPECT_EQ(Press({EV_KEY_DOWN, KEYCODE_DOWNARROW}), 1);  // eaten before the menu sees it
  EXPECT_EQ(itemOn, 3);
  EXPECT_EQ(Bound("+forward"), "+down");
}

}  // namespace
