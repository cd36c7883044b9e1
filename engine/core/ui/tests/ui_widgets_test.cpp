// The widgets of the UI toolkit: buttons, toggles, edit boxes, lists and
// sliders with their data records, on a 640 x 480 screen (u = 5, v = 2,
// font 8 x 10).
#include <cstring>

#include "engine/core/input/i_input.h"
#include "ui_fixture.h"

namespace {

int actions;
uint32_t flagsSeen;
int byteSeen;
std::string dataSeen;

void Action(UIObject* ob) {
  actions++;
  flagsSeen = ob->flags;
  if (ob->type == UI_TOGGLE && ob->data) byteSeen = *static_cast<uint8_t*>(ob->data);
  if (ob->type == UI_EDIT) dataSeen = static_cast<UIEditData*>(ob->data)->text;
}

UIObject Widget(int type, int x, int y, int w, int h, void* data = nullptr, const char* text = "") {
  UIObject ob{};
  ob.type = type;
  ob.x = x, ob.y = y, ob.w = w, ob.h = h;
  ob.data = data;
  ob.action = Action;
  snprintf(ob.text, sizeof ob.text, "%s", text);
  UI_SetWidgetHandlers(&ob);
  return ob;
}

class UiWidgets : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    actions = 0;
    flagsSeen = 0;
    byteSeen = -1;
    dataSeen.clear();
  }
  static void Type(const char* text) {
    for (const char* p = text; *p; p++) Key(*p);
  }
};

// --- Buttons and toggles (at 10, 30, 310 x 44 pixels) ---

TEST_F(UiWidgets, ButtonRunsItsActionAtTheRelease) {
  UIObject objects[] = {Widget(UI_BUTTON, 0, 0, 500, 100), {}};
  UIObject& b = objects[0];
  Open(&page, objects);
  // A key press holds it down; any key release lets it go and runs the action.
  EXPECT_EQ(Key(KEYCODE_ENTER), 1);
  EXPECT_TRUE(b.flags & UIF_ACTIVE);
  EXPECT_EQ(page.capture, 0);
  EXPECT_EQ(actions, 0);
  InputEvent motion{EV_MOUSE, 1, 1, 0, 0, 0, 0};
  EXPECT_EQ(UI_DefaultResponder(&page, &motion), 0);
  Key(KEYCODE_SHIFT, EV_KEY_UP);
  EXPECT_EQ(actions, 1);
  EXPECT_FALSE(b.flags & UIF_ACTIVE);
  EXPECT_EQ(page.capture, -1);

  // With the mouse the release must be inside.
  Mouse(EV_MOUSE_BDOWN, 100, 50);
  EXPECT_TRUE(b.flags & UIF_ACTIVE);
  Mouse(EV_MOUSE_BUP, 400, 50);
  EXPECT_EQ(actions, 1);
  EXPECT_FALSE(b.flags & UIF_ACTIVE);
  Mouse(EV_MOUSE_BDOWN, 10, 30);  // edges count
  Mouse(EV_MOUSE_BUP, 320, 74);
  EXPECT_EQ(actions, 2);
  // Other keys and presses outside do nothing.
  Key('x');
  Mouse(EV_MOUSE_BDOWN, 321, 50);
  EXPECT_FALSE(b.flags & UIF_ACTIVE);
  EXPECT_EQ(actions, 2);
}

TEST_F(UiWidgets, ToggleWritesItsByteAndTheActionSeesTheNewState) {
  uint8_t state = 1;
  UIObject objects[] = {Widget(UI_TOGGLE, 0, 0, 500, 100, &state), {}};
  UIObject& t = objects[0];
  Open(&page, objects);
  EXPECT_TRUE(t.flags & UIF_CHECKED);  // taken from the byte when the page is set
  Key(KEYCODE_SPACE);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(byteSeen, 0);
  EXPECT_FALSE(flagsSeen & UIF_CHECKED);
  EXPECT_EQ(page.capture, -1);  // a toggle holds no capture
  Mouse(EV_MOUSE_BDOWN, 100, 50);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(byteSeen, 1);
  EXPECT_TRUE(flagsSeen & UIF_CHECKED);
  EXPECT_EQ(actions, 2);
  // A toggle without a byte still flips.
  t.data = nullptr;
  Key(KEYCODE_ENTER);
  EXPECT_FALSE(t.flags & UIF_CHECKED);
  EXPECT_EQ(state, 1);
}

TEST_F(UiWidgets, HiddenAndDisabledObjectsTakeNoEventsAndDrawAsTheyShould) {
  UIObject objects[] = {Widget(UI_BUTTON, 0, 0, 500, 100, nullptr, "Gone"),
                        Widget(UI_TOGGLE, 0, 0, 500, 100, nullptr, "Dim"),
                        Widget(UI_TEXT, 0, 200, 500, 100, nullptr, "Label"), {}};
  objects[0].flags = UIF_HIDDEN;
  objects[1].flags = UIF_DISABLED;
  Open(&page, objects);
  Key(KEYCODE_ENTER);
  Key(KEYCODE_ENTER, EV_KEY_UP);
  Mouse(EV_MOUSE_BDOWN, 100, 50);
  EXPECT_EQ(actions, 0);
  EXPECT_FALSE(objects[1].flags & UIF_CHECKED);
  Clear();
  UI_Drawer();
  EXPECT_EQ(FindText("Gone"), nullptr);
  ASSERT_NE(FindText("Dim"), nullptr);
  EXPECT_FLOAT_EQ(FindText("Dim")->a, 0.2f);
  // A text is drawn at its left edge, centred on its height: 30 + 88 + 22 - 5.
  const UiDrawnText* label = FindText("Label");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->x, 10);
  EXPECT_EQ(label->y, 135);
  EXPECT_FLOAT_EQ(label->a, 1);
}

TEST_F(UiWidgets, PressedButtonTextMovesTwoPixels) {
  UIObject objects[] = {Widget(UI_BUTTON, 0, 0, 500, 100, nullptr, "OK"),
                        Widget(UI_BUTTON, 0, 200, 500, 100, nullptr, "Left"), {}};
  objects[1].flags = UIF_LEFT_ALIGN;
  Open(&page, objects);
  UI_Drawer();
  const UiDrawnText* up = FindText("OK");
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(up->x, 10 + 155 - 8);
  EXPECT_EQ(up->y, 30 + 22 - 5);
  EXPECT_EQ(FindText("Left")->x, 10 + 2 * 3);  // 2b from the left, b = 2u/3
  Key(KEYCODE_ENTER);
  Clear();
  UI_Drawer();
  EXPECT_EQ(FindText("OK")->x, 10 + 155 - 8 + 2);
  EXPECT_EQ(FindText("OK")->y, 30 + 22 - 5 + 2);
}

// --- Edit boxes ---

class UiEdit : public UiWidgets {
 protected:
  void SetUp() override {
    UiWidgets::SetUp();
    strcpy(buffer, "old");
    data = UIEditData{buffer, 8, nullptr, 0};
    objects[0] = Widget(UI_EDIT, 0, 0, 500, 100, &data);
    objects[1] = UIObject{};
    Open(&page, objects);
  }
  char buffer[9];
  UIEditData data{};
  UIObject objects[2];
};

TEST_F(UiEdit, TheTextIsTakenFromTheBufferAndEditingHoldsTheCapture) {
  EXPECT_STREQ(objects[0].text, "old");
  EXPECT_EQ(Key('a'), 1);  // eaten by the UI, not used
  EXPECT_FALSE(objects[0].flags & UIF_CHECKED);
  Mouse(EV_MOUSE_BDOWN, 100, 50);
  EXPECT_TRUE(objects[0].flags & UIF_CHECKED);
  EXPECT_EQ(page.capture, 0);
  EXPECT_EQ(data.cursor, 3);
}

TEST_F(UiEdit, MaximumLengthIsAcceptedAndEscRestoresTheStoredText) {
  Key(KEYCODE_ENTER);
  Type("abcdefgh");
  EXPECT_STREQ(objects[0].text, "oldabcde");
  Key(KEYCODE_ESCAPE);
  EXPECT_STREQ(objects[0].text, "old");
  EXPECT_STREQ(buffer, "old");
  EXPECT_FALSE(objects[0].flags & UIF_CHECKED);
  EXPECT_EQ(page.capture, -1);
  EXPECT_EQ(actions, 0);
  EXPECT_TRUE(UI_IsActive());  // the Esc ended only the editing

  Key(KEYCODE_ENTER);
  for (int i = 0; i < 3; i++) Key(KEYCODE_BACKSPACE, EV_KEY_REPEAT);
  Type("12345678");
  Type("9");
  Key(KEYCODE_ENTER);
  EXPECT_STREQ(buffer, "12345678");
  EXPECT_EQ(dataSeen, "12345678");  // stored before the action runs
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(page.capture, -1);
}

TEST_F(UiEdit, CursorKeysDeleteAndInsertWhereTheCursorIs) {
  Key(KEYCODE_ENTER);
  struct {
    int key;
    bool shift;
    const char* text;
    int cursor;
  } steps[] = {
      {KEYCODE_HOME, false, "old", 0},      {KEYCODE_DEL, false, "ld", 0},         {KEYCODE_BACKSPACE, false, "ld", 0},
      {KEYCODE_END, false, "ld", 2},        {KEYCODE_BACKSPACE, false, "l", 1},    {KEYCODE_RIGHTARROW, false, "l", 1},
      {KEYCODE_LEFTARROW, false, "l", 0},   {KEYCODE_LEFTARROW, false, "l", 0},    {'x', false, "xl", 1},
      {'a', true, "xAl", 2},                {KEYCODE_DEL, false, "xA", 2},         {KEYCODE_F1, false, "xA", 2},
  };
  for (auto& s : steps) {
    shiftDown = s.shift;
    EXPECT_EQ(Key(s.key), 1);
    shiftDown = false;
    EXPECT_STREQ(objects[0].text, s.text) << s.key;
    EXPECT_EQ(data.cursor, s.cursor) << s.key;
  }
  Key(KEYCODE_ENTER);
  EXPECT_STREQ(buffer, "xA");
}

TEST_F(UiEdit, LongTextScrollsToKeepTheCursorInTheBox) {
  // Room for 36 glyphs (310 - 4u = 290 pixels); the text is 40 long.
  static char longText[64];
  UIEditData wide{longText, 60, nullptr, 0};
  strcpy(longText, "abcdefghijklmnopqrstuvwxyz0123456789ABCD");
  objects[0].data = &wide;
  UI_SetPage(&page);
  Clear();
  UI_Drawer();
  EXPECT_NE(FindText("abcdefghijklmnopqrstuvwxyz0123456789"), nullptr);
  Key(KEYCODE_ENTER);  // the cursor goes to the end
  Clear();
  UI_Drawer();
  EXPECT_NE(FindText("efghijklmnopqrstuvwxyz0123456789ABCD"), nullptr);
}

// --- Lists ---

class UiList : public UiWidgets {
 protected:
  void SetUp() override {
    UiWidgets::SetUp();
    for (int i = 0; i < 40; i++) {
      snprintf(items[i].text, sizeof items[i].text, "item %d", i);
      items[i].data = 100 + i;
    }
    // At y 100 and 140 high: 10, 74, 310 x 61 pixels, rows of 10, 5 visible.
    data = UIListData{};
    data.items = items;
    data.count = 20;
    data.selection = 12;
    objects[0] = Widget(UI_LIST, 0, 100, 500, 140, &data, "Servers");
    objects[1] = UIObject{};
    Open(&page, objects);
  }
  UIListItem items[40];
  UIListData data{};
  UIObject objects[2];
};

TEST_F(UiList, SettingThePageShowsTheSelection) {
  EXPECT_EQ(data.numVis, 5);
  EXPECT_EQ(data.first, 8);
  data.selection = -1;
  UI_SetPage(&page);
  EXPECT_EQ(data.first, 0);
  data.selection = 3;
  data.first = 2;
  UI_SetPage(&page);
  EXPECT_EQ(data.first, 2);
}

TEST_F(UiList, KeysMoveTheSelectionWithinTheItems) {
  struct {
    int key;
    int selection, first, actions;
  } steps[] = {
      {KEYCODE_END, 19, 15, 1},  {KEYCODE_END, 19, 15, 1},      {KEYCODE_DOWNARROW, 19, 15, 1},
      {KEYCODE_UPARROW, 18, 15, 2}, {KEYCODE_HOME, 0, 0, 3},    {KEYCODE_UPARROW, 0, 0, 3},
      {KEYCODE_DOWNARROW, 1, 0, 4},
  };
  for (auto& s : steps) {
    EXPECT_EQ(Key(s.key, EV_KEY_REPEAT), 1);
    EXPECT_EQ(data.selection, s.selection) << s.key;
    EXPECT_EQ(data.first, s.first) << s.key;
    EXPECT_EQ(actions, s.actions) << s.key;
  }
  InputEvent other{EV_KEY_DOWN, 'a', 0, 0, 0, 0, 0};
  EXPECT_EQ(UIList_Responder(&objects[0], &other), 0);
}

TEST_F(UiList, ClickingARowSelectsIt) {
  // Row 2 of the visible rows (8 on top) lies at 74 + 5 + 20.
  Mouse(EV_MOUSE_BDOWN, 50, 104);
  EXPECT_EQ(data.selection, 10);
  EXPECT_EQ(actions, 1);
  Mouse(EV_MOUSE_BDOWN, 50, 104);
  EXPECT_EQ(actions, 1);  // no change, no action
  // The last rows of a short list select the last item.
  data.count = 3;
  UI_SetPage(&page);
  Mouse(EV_MOUSE_BDOWN, 50, 125);
  EXPECT_EQ(data.selection, 2);
  // Inside the box but outside the rows: used, nothing changes.
  Mouse(EV_MOUSE_BDOWN, 50, 76);
  EXPECT_EQ(data.selection, 2);
}

TEST_F(UiList, HeldArrowScrollsOneRowEveryThreeTics) {
  data.selection = -1;
  UI_SetPage(&page);
  // The down arrow: bar at x 300..315, the arrow at y 115..130.
  EXPECT_EQ(Mouse(EV_MOUSE_BDOWN, 305, 125), 1);
  EXPECT_EQ(data.downPressed, 1);
  int expected[] = {1, 1, 1, 2, 2, 2, 3};
  for (int i = 0; i < 7; i++) {
    Tick(1);
    EXPECT_EQ(data.first, expected[i]) << i;
  }
  Mouse(EV_MOUSE_BUP, 305, 125);
  EXPECT_EQ(data.downPressed, 0);
  Tick(6);
  EXPECT_EQ(data.first, 3);
  // Held down to the end, it stops with the last item on the bottom row.
  Mouse(EV_MOUSE_BDOWN, 305, 125);
  Tick(60);
  EXPECT_EQ(data.first, 15);
  Mouse(EV_MOUSE_BUP, 0, 0);
  // A click released before the next tic scrolls one row.
  Mouse(EV_MOUSE_BDOWN, 305, 80);  // the up arrow
  Mouse(EV_MOUSE_BUP, 305, 80);
  EXPECT_EQ(data.first, 14);
  Mouse(EV_MOUSE_BDOWN, 305, 80);  // the up arrow
  Tick(60);
  EXPECT_EQ(data.first, 0);
  EXPECT_EQ(actions, 0);
}

TEST_F(UiList, ThumbIsDraggedAlongTheTrack) {
  // 40 items in a box 176 high: 16 rows shown, arrows 15, track 136.
  data.count = 40;
  data.selection = -1;
  objects[0].h = 400;
  UI_SetPage(&page);
  ASSERT_EQ(data.numVis, 16);
  ASSERT_EQ(UIList_ThumbPos(&objects[0]), 74 + 5 + 15);
  Mouse(EV_MOUSE_BDOWN, 305, 100);
  EXPECT_EQ(data.thumbGrabbed, 1);
  EXPECT_EQ(page.capture, 0);
  MoveMouse(0, 61);  // ((161 - 74 - 5 - 22) x 24 + 60) / 121
  EXPECT_EQ(data.first, 12);
  MoveMouse(0, 300);
  EXPECT_EQ(data.first, 24);
  EXPECT_EQ(UIList_ThumbPos(&objects[0]), 74 + 5 + 15 + 121);
  InputEvent key{EV_KEY_DOWN, 'z', 0, 0, 0, 0, 0};
  EXPECT_EQ(UIList_Responder(&objects[0], &key), 1);  // still held: the list takes everything
  Mouse(EV_MOUSE_BUP, 305, 400);
  EXPECT_EQ(data.thumbGrabbed, 0);
  EXPECT_FALSE(objects[0].flags & UIF_ACTIVE);
  EXPECT_EQ(page.capture, -1);
  EXPECT_EQ(data.selection, -1);
}

TEST_F(UiList, ColumnsAreSpreadOverTheWidthAndDrawnAtTheirStarts) {
  snprintf(items[0].text, sizeof items[0].text, "a\tbb\tccc");
  snprintf(items[1].text, sizeof items[1].text, "dddd\te");
  data.count = 2;
  data.selection = 1;
  data.first = 0;
  UI_SetPage(&page);
  // Widths 32, 16, 24; spacing (310 - 20 - 72) / 2.
  EXPECT_EQ(data.column[0], 0);
  EXPECT_EQ(data.column[1], 32 + 109);
  EXPECT_EQ(data.column[2], 32 + 16 + 2 * 109);
  EXPECT_EQ(UIList_FindItem(&objects[0], 101), 1);
  EXPECT_EQ(UIList_FindItem(&objects[0], 7), -1);
  Clear();
  UI_Drawer();
  ASSERT_NE(FindText("ccc"), nullptr);
  EXPECT_EQ(FindText("ccc")->x, 20 + 32 + 16 + 2 * 109);
  EXPECT_EQ(FindText("ccc")->y, 74 + 5 + 5 - 5);
  EXPECT_EQ(FindText("dddd")->y, 74 + 5 + 10 + 5 - 5);
  ASSERT_NE(FindText("Servers"), nullptr);
  EXPECT_EQ(FindText("Servers")->y, 74 - 5 - 10);  // the label above the box
}

// --- Sliders (at 10, 30, 310 x 44: arrows 40 wide, the thumb's track 186) ---

class UiSlider : public UiWidgets {
 protected:
  void Make(float min, float max, float value, float step, int floatMode, const char* minText = nullptr) {
    data = UISliderData{min, max, value, step, floatMode, nullptr, minText, 0, 0, 0};
    objects[0] = Widget(UI_SLIDER, 0, 0, 500, 100, &data);
    objects[1] = UIObject{};
    Open(&page, objects);
  }
  UISliderData data{};
  UIObject objects[2];
};

TEST_F(UiSlider, KeysStepWithinTheRangeAndTheValueIsShown) {
  Make(0, 1, 0, 0.1f, 1);
  for (int i = 0; i < 5; i++) Key(KEYCODE_RIGHTARROW, EV_KEY_REPEAT);
  EXPECT_NEAR(data.value, 0.5f, 1e-5);
  EXPECT_EQ(actions, 5);
  Clear();
  UI_Drawer();
  // From the middle on the number is at the left end.
  ASSERT_NE(FindText("0.50"), nullptr);
  EXPECT_EQ(FindText("0.50")->x, 10 + 40 + 2);
  Key(KEYCODE_LEFTARROW);
  Key(KEYCODE_LEFTARROW);
  Key(KEYCODE_LEFTARROW);
  Clear();
  UI_Drawer();
  ASSERT_NE(FindText("0.20"), nullptr);
  EXPECT_EQ(FindText("0.20")->x, 10 + 310 - 2 - 40 - 32);
  Key(KEYCODE_END);
  EXPECT_FLOAT_EQ(data.value, 1);
  Key(KEYCODE_RIGHTARROW);
  EXPECT_FLOAT_EQ(data.value, 1);
  Key(KEYCODE_HOME);
  EXPECT_FLOAT_EQ(data.value, 0);
  int before = actions;
  Key(KEYCODE_LEFTARROW);
  Key(KEYCODE_HOME);
  EXPECT_EQ(actions, before);  // unchanged values run no action
  InputEvent up{EV_KEY_DOWN, KEYCODE_UPARROW, 0, 0, 0, 0, 0};
  EXPECT_EQ(UISlider_Responder(&objects[0], &up), 0);
}

TEST_F(UiSlider, DragInWholeNumberModeStoresRoundedValues) {
  Make(0, 10, 0, 1, 0);
  ASSERT_EQ(UISlider_ThumbPos(&objects[0]), 52);
  Mouse(EV_MOUSE_BDOWN, 60, 50);
  EXPECT_EQ(data.thumbGrabbed, 1);
  EXPECT_EQ(page.capture, 0);
  MoveMouse(60, 0);  // x 120: (120 - 72) x 10 / 186 = 2.58
  EXPECT_FLOAT_EQ(data.value, 3);
  EXPECT_EQ(actions, 1);
  MoveMouse(-500, 0);
  EXPECT_FLOAT_EQ(data.value, 0);
  MoveMouse(1000, 0);
  EXPECT_FLOAT_EQ(data.value, 10);
  EXPECT_EQ(UISlider_ThumbPos(&objects[0]), 52 + 186);
  Mouse(EV_MOUSE_BUP, 600, 50);
  EXPECT_EQ(data.thumbGrabbed, 0);
  EXPECT_EQ(page.capture, -1);
  MoveMouse(-300, 0);
  EXPECT_FLOAT_EQ(data.value, 10);
}

TEST_F(UiSlider, HeldArrowStepsEveryThreeTicsAndTheMinimumTextShows) {
  Make(0, 2000, 30, 10, 0, "Unlimited");
  Mouse(EV_MOUSE_BDOWN, 20, 50);  // the left arrow
  EXPECT_EQ(data.leftPressed, 1);
  float expected[] = {20, 20, 20, 10, 10, 10, 0, 0, 0, 0};
  for (int i = 0; i < 10; i++) {
    Tick(1);
    EXPECT_FLOAT_EQ(data.value, expected[i]) << i;
  }
  EXPECT_EQ(actions, 3);
  Mouse(EV_MOUSE_BUP, 20, 50);
  EXPECT_EQ(data.leftPressed, 0);
  Clear();
  UI_Drawer();
  EXPECT_NE(FindText("Unlimited"), nullptr);
  EXPECT_EQ(FindText("0"), nullptr);
  // A click released before the next tic steps once.
  Mouse(EV_MOUSE_BDOWN, 300, 50);  // the right arrow
  Mouse(EV_MOUSE_BUP, 300, 50);
  EXPECT_FLOAT_EQ(data.value, 10);
  EXPECT_EQ(actions, 4);
  Tick(6);
  EXPECT_FLOAT_EQ(data.value, 10);
  Clear();
  UI_Drawer();
  EXPECT_NE(FindText("10"), nullptr);
}

}  // namespace
