// The control panel on the UI test screen (640 x 480, font 8 x 10), its help
// texts and the progress bar of long loading steps.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/ui/con_progress.h"
#include "engine/core/input/i_input.h"
#include "engine/core/ui/ui_panel.h"
#include "kv/console.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_tex.h"
#include "ui_fixture.h"

namespace {

class Panel : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    QH_Shutdown();
  }
  void TearDown() override {
    QH_Shutdown();
    UiTest::TearDown();
  }
  // Reads help texts from a file holding text.
  void ReadHelp(const std::string& text) {
    std::string path = dir.file("help.txt");
    FILE* f = fopen(path.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    ASSERT_EQ(QH_ReadStrings(path.c_str()), 1);
  }
  static UIObject* Objects() { return UI_CurrentPage()->objects; }
  static UIObject* Find(const char* text, int type = UI_TEXT) {
    for (UIObject* o = Objects(); o->type; o++)
      if (o->type == type && !strcmp(o->text, text)) return o;
    return nullptr;
  }
  // The widget on the row of a label.
  static UIObject* WidgetOf(const char* label) {
    UIObject* l = Find(label);
    return l ? l + 1 : nullptr;
  }
  static bool Visible(const char* label) {
    UIObject* l = Find(label);
    return l && !(l->flags & UIF_HIDDEN);
  }
  static void Press(UIObject* ob, int key = KEYCODE_ENTER) {
    UI_Focus(ob);
    Key(key);
    Key(key, EV_KEY_UP);
  }
};

// --- Help texts ---

TEST_F(Panel, HelpFileSectionsEntriesAndEscapes) {
  ReadHelp(
      "# a comment\n"
      "des = before any section\n"
      "  [Gamma]\n"
      "\n"
      "CVAR = vid-gamma\n"
      "no equals sign here\n"
      "Default=  1.0\n"
      "description = Line one\\nline two\\bnext \\\\ para\\q\n"
      "[Gamma correction]\n"
      "des = continued \\   \n"
      "      on the next line\n"
      "other = kept as a description\n"
      "[Unclosed\n");
  HelpSection* gamma = QH_Find("Gamma correction");  // the earlier section is a prefix
  ASSERT_NE(gamma, nullptr);
  EXPECT_STREQ(gamma->name, "Gamma");
  EXPECT_EQ(gamma->count, 3);
  EXPECT_STREQ(QH_GetString(gamma, QH_CVAR), "vid-gamma");
  EXPECT_STREQ(QH_GetString(gamma, QH_DEFAULT), "1.0");
  EXPECT_STREQ(QH_GetString(gamma, QH_DESCRIPTION), "Line one\nline two\bnext \\ para");
  EXPECT_EQ(QH_Find("gamma"), gamma);  // without regard to case
  HelpSection* second = gamma->next;
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(QH_GetString(second, QH_DESCRIPTION), "continued on the next line");
  EXPECT_EQ(second->entries[1].type, QH_DESCRIPTION);
  EXPECT_NE(QH_Find("Unclosed section"), nullptr);
  EXPECT_EQ(QH_Find("Gam"), nullptr);  // the key must be as long as the name
  EXPECT_EQ(QH_GetString(nullptr, QH_CVAR), nullptr);
  EXPECT_EQ(QH_GetString(second, QH_CVAR), nullptr);

  QH_Shutdown();
  EXPECT_EQ(QH_Find("Gamma"), nullptr);
}

TEST_F(Panel, SeventeenthEntryIsIgnoredAndMissingFileIsLogged) {
  std::string text = "[Many]\n";
  for (int i = 0; i < 17; i++) text += "des = entry " + std::to_string(i) + "\n";
  text += "cv = too late\n";
  ReadHelp(text);
  HelpSection* s = QH_Find("Many");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->count, 16);
  EXPECT_EQ(QH_GetString(s, QH_CVAR), nullptr);

  TakeLines();
  std::string missing = dir.file("nothing.txt");
  EXPECT_EQ(QH_ReadStrings(missing.c_str()), 0);
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"QH_ReadStrings: " + missing + " not found."});
}

// --- Opening and closing ---

TEST_F(Panel, OpensOnTheNamedCategoryAndRemembersIt) {
  ASSERT_EQ(Con_ExecuteLine("panel AUDIO", 1), 1);
  ASSERT_TRUE(UI_IsActive());
  EXPECT_STREQ(UI_CurrentPage()->title, "Brimwold 1.7.7 Control Panel");
  UIObject* audio = Find("Audio", UI_TOGGLE);
  ASSERT_NE(audio, nullptr);
  EXPECT_TRUE(audio->flags & UIF_CHECKED);
  EXPECT_TRUE(audio->flags & UIF_FOCUS);
  EXPECT_FALSE(Find("Video", UI_TOGGLE)->flags & UIF_CHECKED);
  EXPECT_TRUE(Visible("Sound volume"));
  EXPECT_FALSE(Visible("Gamma correction"));

  // Esc closes it; without a word it opens on the last category again.
  Key(KEYCODE_ESCAPE);
  EXPECT_FALSE(UI_IsActive());
  Con_ExecuteLine("panel", 1);
  EXPECT_TRUE(Visible("Sound volume"));
  EXPECT_TRUE(Find("Audio", UI_TOGGLE)->flags & UIF_CHECKED);

  // An unknown name opens the Video category.
  Con_ExecuteLine("panel nosuch", 1);
  EXPECT_TRUE(Visible("Gamma correction"));
  EXPECT_FALSE(Visible("Sound volume"));

  // A category button switches the settings shown; the close button ends the UI.
  Press(Find("Console", UI_TOGGLE));
  EXPECT_TRUE(Visible("Background light"));
  EXPECT_FALSE(Visible("Gamma correction"));
  EXPECT_TRUE(Find("Console", UI_TOGGLE)->flags & UIF_CHECKED);
  EXPECT_FALSE(Find("Video", UI_TOGGLE)->flags & UIF_CHECKED);
  Press(Find("Close Panel (Esc)", UI_BUTTON));
  EXPECT_FALSE(UI_IsActive());
}

// --- Controls and their variables ---

TEST_F(Panel, ControlsShowAndChangeTheirVariables) {
  Con_ExecuteLine("sound-rate 22050", 1);
  Con_ExecuteLine("sound-3d 1", 1);
  Con_ExecuteLine("con-alpha 35", 1);
  Con_ExecuteLine("panel audio", 1);

  // A list selects the item of the variable's value; choosing another sets it.
  UIObject* rate = WidgetOf("Sound effects sample rate");
  ASSERT_EQ(rate->type, UI_LIST);
  auto* list = static_cast<UIListData*>(rate->data);
  ASSERT_EQ(list->selection, 1);
  EXPECT_STREQ(list->items[1].text, "22050 Hz (2x)");
  UI_Focus(rate);
  Key(KEYCODE_DOWNARROW);
  EXPECT_EQ(Con_GetInt("sound-rate"), 44100);

  // A toggle shows its state and stores the other one when pressed.
  UIObject* sound3d = WidgetOf("3D sounds");
  ASSERT_EQ(sound3d->type, UI_TOGGLE);
  EXPECT_STREQ(sound3d->text, "Yes");
  Press(sound3d);
  EXPECT_EQ(Con_GetInt("sound-3d"), 0);
  EXPECT_STREQ(sound3d->text, "No");

  // Values changed from the console appear at the next opening.
  Con_ExecuteLine("sound-3d 1", 1);
  UI_End();
  Con_ExecuteLine("panel", 1);
  EXPECT_STREQ(WidgetOf("3D sounds")->text, "Yes");

  // A whole-number slider shows the value and stores the rounded value.
  Con_ExecuteLine("panel console", 1);
  UIObject* alpha = WidgetOf("Background translucency");
  ASSERT_EQ(alpha->type, UI_SLIDER);
  auto* slider = static_cast<UISliderData*>(alpha->data);
  EXPECT_EQ(slider->value, 35);
  UI_Focus(alpha);
  Key(KEYCODE_RIGHTARROW);
  EXPECT_EQ(Con_GetInt("con-alpha"), 40);
}

TEST_F(Panel, FloatSlidersStoreTwoDecimals) {
  Con_ExecuteLine("panel", 1);
  UIObject* gamma = WidgetOf("Gamma correction");
  auto* d = static_cast<UISliderData*>(gamma->data);
  struct {
    float dragged, stored;
  } cases[] = {{0.3499f, 0.35f}, {1.234f, 1.23f}, {2.995f, 3.0f}};
  for (auto& c : cases) {
    d->value = c.dragged;
    gamma->action(gamma);
    EXPECT_NEAR(Con_GetFloat("vid-gamma"), c.stored, 1e-5) << c.dragged;
  }
}

// Every setting of every category is bound to a variable of this program:
// a setting whose variable is missing would be disabled.
TEST_F(Panel, EverySettingOfEveryCategoryNamesAVariableOfTheProgram) {
  static const char* const categories[] = {"video",   "audio",   "input",     "graphics", "lights", "halos",
                                           "textures", "objects", "particles", "network",  "console"};
  for (const char* category : categories) {
    Con_ExecuteFormatted(1, "panel %s", category);
    for (UIObject* o = Objects(); o->type; o++) {
      bool setting = o->type == UI_TOGGLE || o->type == UI_LIST || o->type == UI_EDIT || o->type == UI_SLIDER;
      if (!setting || o->group < 2 || (o->flags & UIF_HIDDEN)) continue;
      EXPECT_FALSE(o->flags & UIF_DISABLED) << category << ": the setting after \"" << (o - 1)->text
                                            << "\" names no variable of the program";
    }
  }
}

TEST_F(Panel, TexturesToggleShowsAndStoresTheTexturesFlagAndMinimumTextsShow) {
  Con_ExecuteLine("panel textures", 1);
  UIObject* textures = WidgetOf("Enable textures");
  EXPECT_FALSE(textures->flags & UIF_DISABLED);
  EXPECT_STREQ(textures->text, "Yes");  // textures are on unless -notex
  Press(textures);
  EXPECT_STREQ(textures->text, "No");
  EXPECT_EQ(Con_GetByte("rend-tex"), 0);
  // A slider at its minimum shows the minimum's text.
  Con_ExecuteLine("rend-light-num 0", 1);
  Con_ExecuteLine("panel lights", 1);
  EXPECT_FALSE(WidgetOf("Maximum number of dynamic lights")->flags & UIF_DISABLED);
  Clear();
  UI_Drawer();
  EXPECT_NE(FindText("Unlimited"), nullptr);
}

TEST_F(Panel, PasswordBoxNeverShowsThePassword) {
  // The network's variable, as the network registers it.
  static char* password = nullptr;
  static const Cvar vars[] = {
      {"server-password", CVF_NO_ARCHIVE | CVF_SECRET, CVT_CHARPTR, &password, 0, 0, nullptr}, {}};
  if (!Con_FindVariable("server-password")) Con_RegisterVariables(vars);
  Con_SetString("server-password", "hunter2");
  Con_ExecuteLine("panel network", 1);
  UIObject* box = WidgetOf("Server login password");
  ASSERT_EQ(box->type, UI_EDIT);
  Clear();
  UI_Drawer();
  EXPECT_EQ(FindText("hunter2"), nullptr);
  auto type = [&](const char* text) {
    UI_Focus(box);
    Key(KEYCODE_ENTER);  // starts editing
    for (const char* p = text; *p; p++) Key(*p);
    Key(KEYCODE_ENTER);
  };
  type("");  // an empty box keeps the password
  EXPECT_STREQ(Con_GetString("server-password"), "hunter2");
  type("swordfish");
  EXPECT_STREQ(Con_GetString("server-password"), "swordfish");
  Clear();
  UI_Drawer();
  EXPECT_EQ(FindText("swordfish"), nullptr);
  Con_SetString("server-password", "");
}

TEST_F(Panel, ActivationKeyBoxTakesTheNextKeyWhenFocused) {
  Con_ExecuteLine("panel console", 1);
  UIObject* box = WidgetOf("Activation key");
  ASSERT_EQ(box->type, UI_CUSTOM);
  int before = Con_GetInt("con-key-activate");
  Key('k');  // not focused: nothing changes
  EXPECT_EQ(Con_GetInt("con-key-activate"), before);
  UI_Focus(box);
  Key('k');
  EXPECT_EQ(Con_GetInt("con-key-activate"), 'k');
}

TEST_F(Panel, ResolutionListFillsTheEditBoxesAndTheChangeButton) {
  Con_ExecuteLine("panel video", 1);
  UIObject* w = WidgetOf("Horizontal resolution");
  UIObject* h = WidgetOf("Vertical resolution");
  // The current 640 x 480 is selected; the change button is disabled for it.
  EXPECT_STREQ(static_cast<UIEditData*>(w->data)->text, "640");
  EXPECT_STREQ(static_cast<UIEditData*>(h->data)->text, "480");
  UIObject* change = Find("Change To 640 x 480", UI_BUTTON);
  ASSERT_NE(change, nullptr);
  EXPECT_TRUE(change->flags & UIF_DISABLED);

  UIObject* list = UI_FindObject(Objects(), 2, 0x80000000);
  UI_Focus(list);
  Key(KEYCODE_DOWNARROW);
  EXPECT_STREQ(change->text, "Change To 800 x 600");
  EXPECT_FALSE(change->flags & UIF_DISABLED);

  Press(Find("Set Default", UI_BUTTON));
  EXPECT_EQ(Con_GetInt("vid-res-x"), 800);
  EXPECT_EQ(Con_GetInt("vid-res-y"), 600);
}

// --- The help window ---

TEST_F(Panel, RestingOnALabelSlidesInItsHelp) {
  ReadHelp("[Gamma]\ncv = vid-gamma\ndef = 1.0\ndes = Rampword of the display.\n");
  Con_ExecuteLine("ui-panel-help 1", 1);
  Con_ExecuteLine("panel video", 1);
  UIObject* label = Find("Gamma correction");
  UI_SetMouse(label->sx + 5, label->sy + label->sh / 2);
  MoveMouse(1, 0);
  Tick(5);  // not resting yet
  Clear();
  UI_Drawer();
  EXPECT_EQ(FindText("Rampword"), nullptr);

  Tick(40);
  Clear();
  UI_Drawer();
  EXPECT_NE(FindText("Rampword"), nullptr);
  EXPECT_NE(FindText("CVar: "), nullptr);
  EXPECT_NE(FindText("vid-"), nullptr);  // the hyphen ends a word
  // A label without help hides it again.
  UIObject* other = Find("Display contrast");
  UI_SetMouse(other->sx + 5, other->sy + other->sh / 2);
  Tick(40);
  Clear();
  UI_Drawer();
  EXPECT_EQ(FindText("Rampword"), nullptr);
}

TEST_F(Panel, IndicatorsMarkTheLabelsThatHaveHelp) {
  // Quads at alpha 0.9 two font heights wide starting at the point.
  auto indicatorsAt = [](int x, int y) {
    int n = 0;
    for (const UiPrimitive& p : Drawn())
      if (p.v.size() == 4 && std::fabs(p.v[0].a - 0.9f) < 1e-4 && std::lround(p.v[0].x) == x &&
          std::lround(p.v[1].x - p.v[0].x) == 20 && std::lround(p.v[0].y) == y)
        n++;
    return n;
  };
  ReadHelp("[Display contrast]\ndes = Contrast.\n");
  Con_ExecuteLine("panel video", 1);
  UIObject* area = Find("area", UI_BOX);
  UIObject* with = Find("Display contrast");
  UIObject* without = Find("Display brightness");
  auto rowTop = [](const UIObject* l) { return l->sy + l->sh / 2 - 5; };
  struct {
    int tips, withHelp, withoutHelp;
  } cases[] = {{1, 1, 0}, {0, 0, 0}};
  for (auto& c : cases) {
    Con_SetInt("ui-panel-tips", c.tips);
    Clear();
    UI_Drawer();
    EXPECT_EQ(indicatorsAt(area->sx, rowTop(with)), c.withHelp) << c.tips;
    EXPECT_EQ(indicatorsAt(area->sx, rowTop(without)), c.withoutHelp) << c.tips;
  }
}

// --- The progress bar ---

TEST_F(Panel, ProgressBarSteps) {
  ASSERT_FALSE(GL_IsStarted());
  Con_BeginProgress("Loading", 0);  // a maximum of 0 counts as 1
  EXPECT_TRUE(Con_ProgressActive());
  Con_AdvanceProgress(5, 0);
  EXPECT_EQ(Con_ProgressValue(), 1);
  Con_EndProgress();

  Con_BeginProgress("Loading", 10);
  struct {
    int amount, flags, value;
  } steps[] = {{3, 0, 3}, {4, 4, 7}, {2, 2, 2}, {-5, 0, 0}, {20, 0, 10}};
  for (auto& s : steps) {
    Con_AdvanceProgress(s.amount, s.flags);
    EXPECT_EQ(Con_ProgressValue(), s.value) << s.amount << " " << s.flags;
  }
  Con_EndProgress();
  EXPECT_FALSE(Con_ProgressActive());
  Con_AdvanceProgress(1, 0);  // an ended bar does not move
  EXPECT_EQ(Con_ProgressValue(), 10);

  // A negative maximum only sets the text; with con-progress 0 nothing starts.
  Con_BeginProgress("Text only", -1);
  EXPECT_FALSE(Con_ProgressActive());
  Con_ExecuteLine("con-progress 0", 1);
  Con_BeginProgress("Off", 5);
  EXPECT_FALSE(Con_ProgressActive());
  Con_ExecuteLine("con-progress 1", 1);
}

}  // namespace

// --- Changing the display mode from the panel (no video in this fixture) ---

namespace {

TEST_F(Panel, ChangeButtonReopensThePanelAndRefusesTooSmallModes) {
  Con_ExecuteLine("panel audio", 1);
  Press(Find("Video", UI_TOGGLE));
  UIObject* list = UI_FindObject(Objects(), 2, 0x80000000);
  UI_Focus(list);
  Key(KEYCODE_DOWNARROW);
  UIObject* change = Find("Change To 800 x 600", UI_BUTTON);
  ASSERT_NE(change, nullptr);
  Press(change);
  // The panel was ended and opened again on the same category.
  EXPECT_TRUE(UI_IsActive());
  EXPECT_TRUE(Find("Video", UI_TOGGLE)->flags & UIF_CHECKED);
  EXPECT_TRUE(Visible("Gamma correction"));

  // A mode below 320 x 240 is not set.
  UIObject* w = WidgetOf("Horizontal resolution");
  snprintf(static_cast<UIEditData*>(w->data)->text, 41, "%s", "200");
  w->action(w);
  change = Find("Change To 200 x 480", UI_BUTTON);
  ASSERT_NE(change, nullptr);
  UI_Focus(change);
  Key(KEYCODE_ENTER);
  Key(KEYCODE_ENTER, EV_KEY_UP);
  EXPECT_FALSE(change->flags & UIF_DISABLED);
}

}  // namespace
