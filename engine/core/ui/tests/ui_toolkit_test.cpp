// The UI toolkit: page set-up and layout, focus, the event path, the
// ticker, the drawing helpers and the uicolor command.
#include <stdexcept>

#include "engine/core/console/con_msg.h"
#include "engine/core/input/i_input.h"
#include "kv/qgl.h"
#include "engine/core/base/m_args.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"
#include "engine/render/main/gl_main.h"
#include "tools/wadwriter/wad_writer.h"
#include "ui_fixture.h"

namespace {

// Kept at file level because responders are plain function pointers and can't carry a reference to
// the test. The fixture empties it before each test.
std::vector<int> offered;  // groups of the objects that were offered an event

// Uses the key events whose code is its group.
int GroupResponder(UIObject* ob, InputEvent* ev) {
  // Recorded before the decision, so objects that refuse the event are listed too; the tests read
  // both the order and the extent of the search from this.
  offered.push_back(ob->group);
  return ev->data1 == ob->group;
}

// The group doubles as the counter, so objects given this ticker start with group 0.
void CountTicks(UIObject* ob) { ob->group++; }

// Everything not set here stays zero, including position, size and ticker. An object list ends
// with a zeroed object, written {} in the tests, whose type 0 stops the walk.
UIObject Custom(int group, uint32_t flags = 0) {
  UIObject ob{};
  ob.type = UI_CUSTOM;
  ob.group = group;
  ob.flags = flags;
  ob.responder = GroupResponder;
  return ob;
}

// A text has a drawer but no responder, and setting up a page marks it as unable to take the
// focus. Position and size are in thousandths of the usable area.
UIObject Text(const char* text, int x = 0, int y = 0, int w = 100, int h = 50) {
  UIObject ob{};
  ob.type = UI_TEXT;
  ob.x = x, ob.y = y, ob.w = w, ob.h = h;
  snprintf(ob.text, sizeof ob.text, "%s", text);
  ob.drawer = UIText_Drawer;
  return ob;
}

class UiToolkit : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    offered.clear();
  }
  int Focused() { return page.focus; }
};

TEST_F(UiToolkit, ThousandthsBecomePixelsOfTheUsableArea) {
  // 640 x 480 with a font 10 high: u = 5, area 620 x 440 from (10, 30).
  struct {
    // The input in thousandths, then the expected pixels. For the last row: x = 10 + 500 * 620 /
    // 1000 = 320, y = 30 + 250 * 440 / 1000 = 140, and the width 333 * 620 / 1000 = 206.46 is cut
    // to 206.
    int x, y, w, h;
    int sx, sy, sw, sh;
  } cases[] = {
      {0, 0, 0, 0, 10, 30, 0, 0},
      {1000, 1000, 1000, 1000, 630, 470, 620, 440},
      {500, 250, 333, 125, 320, 140, 206, 55},
  };
  // One more than the cases, so that the zeroed fourth object ends the list.
  UIObject objects[4] = {};
  for (int i = 0; i < 3; i++) {
    objects[i] = Text("t", cases[i].x, cases[i].y, cases[i].w, cases[i].h);
  }
  Open(&page, objects);
  EXPECT_EQ(UI_FontHeight(), 10);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(objects[i].sx, cases[i].sx) << i;
    EXPECT_EQ(objects[i].sy, cases[i].sy) << i;
    EXPECT_EQ(objects[i].sw, cases[i].sw) << i;
    EXPECT_EQ(objects[i].sh, cases[i].sh) << i;
  }
  // Another screen size lays the same page out again: u = 2, area 312 x 178.
  screenWidth = 320, screenHeight = 200;
  // The pixels are computed when the page is set, so a new screen size shows only after this call.
  // Now x = 4 + 500 * 312 / 1000 = 160, and 250 * 178 / 1000 = 44.5 is cut to 44 before the top
  // margin of 18 is added.
  UI_SetPage(&page);
  EXPECT_EQ(objects[2].sx, 160);
  EXPECT_EQ(objects[2].sy, 44 + 10 + 8);
  EXPECT_EQ(objects[2].sw, 103);
  EXPECT_EQ(objects[2].sh, 22);
}

TEST_F(UiToolkit, FocusAtSetUpGoesToTheLastPreferredObjectElseTheFirstThatCanTakeIt) {
  // Two objects ask for the focus with UIF_DEFAULT, at index 2 and 3; the later one gets it.
  UIObject first[] = {Text("a"), Custom(1), Custom(2, UIF_DEFAULT), Custom(3, UIF_DEFAULT | UIF_FOCUS), Custom(4), {}};
  first[4].flags = UIF_FOCUS;  // a stale focus flag is cleared
  UI_InitPage(&page, first);
  EXPECT_EQ(page.count, 5);
  EXPECT_EQ(page.focus, 3);
  EXPECT_EQ(page.capture, -1);
  for (int i = 0; i < 5; i++) EXPECT_EQ((first[i].flags & UIF_FOCUS) != 0, i == 3) << i;
  // The flag wasn't set by Text(); the set-up adds it to texts.
  EXPECT_TRUE(first[0].flags & UIF_NO_FOCUS);

  // With no UIF_DEFAULT the search takes the first candidate: the text at 0 and the barred object
  // at 1 are passed over, leaving index 2.
  UIObject second[] = {Text("a"), Custom(1, UIF_NO_FOCUS), Custom(2), {}};
  UI_InitPage(&page, second);
  EXPECT_EQ(page.focus, 2);
}

TEST_F(UiToolkit, PageOfOnlyTextsHasNoFocusAndTabChangesNothing) {
  UIObject objects[] = {Text("a"), Text("b"), {}};
  Open(&page, objects);
  EXPECT_EQ(page.focus, -1);
  // The key counts as used even though there is nowhere to move the focus.
  EXPECT_EQ(Key(KEYCODE_TAB), 1);
  EXPECT_EQ(page.focus, -1);
  EXPECT_FALSE((objects[0].flags | objects[1].flags) & UIF_FOCUS);
}

// A meta object isn't shown itself. Its group and offset apply to the objects that follow it, up
// to the next meta object.
TEST_F(UiToolkit, MetaObjectsGroupAndMoveTheObjectsAfterThemOnce) {
  UIObject meta{};
  meta.type = UI_META;
  meta.group = 7;
  meta.x = 100, meta.y = 60;
  UIObject keepGroup = meta;
  keepGroup.group = -1;
  keepGroup.x = 0, keepGroup.y = 20;
  // The text at (10, 10) follows the offset (100, 60) and lands on (110, 70). The last object
  // follows only the second modifier, so its x stays 5 and its y becomes 20.
  UIObject objects[] = {Custom(1), meta, Text("a", 10, 10), keepGroup, Custom(2), {}};
  objects[4].x = 5;
  // The second round proves that setting a page up again doesn't add the offsets twice; otherwise
  // the text would end at x 210.
  for (int round = 0; round < 2; round++) {
    UI_InitPage(&page, objects);
    EXPECT_EQ(objects[0].group, 1);
    EXPECT_EQ(objects[0].x, 0);
    EXPECT_EQ(objects[2].group, 7);
    EXPECT_EQ(objects[2].x, 110);
    EXPECT_EQ(objects[2].y, 70);
    // A modifier of group -1 leaves the group as it is; it replaces the one before it.
    EXPECT_EQ(objects[4].group, 2);
    EXPECT_EQ(objects[4].x, 5);
    EXPECT_EQ(objects[4].y, 20);
    EXPECT_TRUE(objects[1].flags & UIF_HIDDEN);
    // The set-up also resets the meta object's own group, so the group 7 found on the text in the
    // second round is the one it was given in the first.
    EXPECT_EQ(objects[1].group, -1);
  }
}

// From index 0 forward the stops are 3, 5 and 0 again, because 1 is a text, 2 is hidden and 4 is
// disabled. With Shift the same stops come in reverse.
TEST_F(UiToolkit, TabMovesTheFocusSkippingWhatCannotTakeItAndWraps) {
  UIObject objects[] = {Custom(1), Text("a"), Custom(2, UIF_HIDDEN), Custom(3), Custom(4, UIF_DISABLED), Custom(5), {}};
  Open(&page, objects);
  ASSERT_EQ(page.focus, 0);
  Key(KEYCODE_TAB);
  EXPECT_EQ(page.focus, 3);
  // A repeated key moves the focus just as a first press does.
  Key(KEYCODE_TAB, EV_KEY_REPEAT);
  EXPECT_EQ(page.focus, 5);
  Key(KEYCODE_TAB);
  EXPECT_EQ(page.focus, 0);
  EXPECT_TRUE(objects[0].flags & UIF_FOCUS);
  EXPECT_FALSE(objects[5].flags & UIF_FOCUS);
  // The toolkit reads this global for Shift, so it must be cleared again before the test goes on
  // to anything else.
  shiftDown = true;
  Key(KEYCODE_TAB);
  EXPECT_EQ(page.focus, 5);
  Key(KEYCODE_TAB);
  EXPECT_EQ(page.focus, 3);
  shiftDown = false;
  // Tab reaches no object's responder.
  EXPECT_TRUE(offered.empty());
}

// Groups double as key codes here: each object uses just the key equal to its group, which lets a
// test choose who answers.
TEST_F(UiToolkit, EventsGoToTheFocusedObjectFirstAndTheUserTakesTheFocus) {
  UIObject objects[] = {Custom(101), Custom(102, UIF_HIDDEN), Custom(103), Custom(104, UIF_DISABLED), Custom(105), {}};
  objects[2].flags |= UIF_DEFAULT;
  Open(&page, objects);
  ASSERT_EQ(page.focus, 2);
  // Offered from the focus on, wrapping, past hidden and disabled objects.
  EXPECT_EQ(Key(101), 1);
  // The search starts at index 2 (103), skips the disabled 104, tries 105, then wraps to 101,
  // which uses the key and so becomes the focus.
  EXPECT_EQ(offered, (std::vector<int>{103, 105, 101}));
  EXPECT_EQ(page.focus, 0);
  offered.clear();
  // Nobody uses it: the responder says so, the UI still eats it.
  InputEvent unused{EV_KEY_DOWN, 102, 0, 0, 0, 0, 0};
  // Called directly because Key() goes through the whole UI, which reports an event as eaten even
  // when no object wanted it.
  EXPECT_EQ(UI_DefaultResponder(&page, &unused), 0);
  EXPECT_EQ(offered, (std::vector<int>{101, 103, 105}));
  // 104 belongs to the disabled object, which isn't offered the key. The result is still 1 and the
  // focus stays where it was.
  EXPECT_EQ(Key(104), 1);
  EXPECT_EQ(page.focus, 0);
}

TEST_F(UiToolkit, CapturedObjectReceivesEveryEvent) {
  UIObject objects[] = {Custom(1), Custom(2), {}};
  Open(&page, objects);
  // Capturing an object also gives it the focus.
  UI_Capture(&objects[1]);
  EXPECT_EQ(page.capture, 1);
  EXPECT_EQ(page.focus, 1);
  Key(KEYCODE_TAB);
  Key(KEYCODE_ESCAPE);
  // Both keys went to the captured object alone. Tab didn't move the focus and Esc didn't close
  // the page, which the next checks confirm.
  EXPECT_EQ(offered, (std::vector<int>{2, 2}));
  EXPECT_EQ(UI_CurrentPage(), &page);
  EXPECT_TRUE(UI_IsActive());
  // Null releases the capture; -1 means that no object holds it.
  UI_Capture(nullptr);
  EXPECT_EQ(page.capture, -1);
}

TEST_F(UiToolkit, EscReturnsToThePreviousPageAndEndsTheUiOnTheFirst) {
  UIPage first{};
  UIObject firstObjects[] = {Custom(1), {}};
  UIObject objects[] = {Custom(2), {}};
  // This page is set up by hand since it is first shown by the Esc below, as the previous page of
  // the other one.
  UI_InitPage(&first, firstObjects);
  Open(&page, objects, &first);
  Key(KEYCODE_ESCAPE);
  EXPECT_EQ(UI_CurrentPage(), &first);
  EXPECT_TRUE(UI_IsActive());
  // Going back one page leaves the UI up, so no Shift release is posted yet.
  EXPECT_EQ(I_PendingEvents(), 0);
  Key(KEYCODE_ESCAPE);
  EXPECT_EQ(UI_CurrentPage(), nullptr);
  EXPECT_FALSE(UI_IsActive());
  EXPECT_EQ(I_PendingEvents(), 1);  // the Shift release the UI ate
  // Once ended the UI takes no events.
  EXPECT_EQ(Key(KEYCODE_ESCAPE), 0);

  // With Shift held nothing is posted.
  I_ClearEvents();
  // Opened without a previous page, so a single Esc ends the UI.
  Open(&page, objects);
  shiftDown = true;
  Key(KEYCODE_ESCAPE);
  shiftDown = false;
  EXPECT_FALSE(UI_IsActive());
  EXPECT_EQ(I_PendingEvents(), 0);
}

TEST_F(UiToolkit, MouseMotionMovesThePointerWithinTheScreen) {
  UIObject objects[] = {Custom(1), {}};
  Open(&page, objects);
  // The pointer starts at the centre of the 640 x 480 screen.
  EXPECT_EQ(UI_MouseX(), 320);
  EXPECT_EQ(UI_MouseY(), 240);
  EXPECT_EQ(MoveMouse(15, -40), 1);
  EXPECT_EQ(UI_MouseX(), 335);
  EXPECT_EQ(UI_MouseY(), 200);
  // From (335, 200) this would reach (-665, 1200); each axis is clamped on its own to 0..639 and
  // 0..479.
  MoveMouse(-1000, 1000);
  EXPECT_EQ(UI_MouseX(), 0);
  EXPECT_EQ(UI_MouseY(), 479);
  MoveMouse(5000, -5000);
  EXPECT_EQ(UI_MouseX(), 639);
  EXPECT_EQ(UI_MouseY(), 0);
  // The pointer is at (639, 0), and 630 + 9 is exactly 639. In the next check it is outside on
  // both axes: the right edge is 638 and the top is 1.
  EXPECT_TRUE(UI_MouseInside(630, 0, 9, 0));  // edges included
  EXPECT_FALSE(UI_MouseInside(630, 1, 8, 5));
}

TEST_F(UiToolkit, MouseRestsAfterSeventeenTicsWithinTwoPixels) {
  UIObject objects[] = {Custom(1), {}};
  Open(&page, objects);
  Tick(30);
  // Waiting alone isn't enough: the pointer must have moved at least once since the page was set.
  EXPECT_FALSE(UI_MouseResting(&page));  // not moved since the page was set
  MoveMouse(10, 0);
  Tick(1);  // the tic that sees the move
  MoveMouse(2, 2);  // small moves do not restart the wait
  // Sixteen tics after the one that noticed the move are one too few; the seventeenth makes the
  // mouse rest.
  Tick(16);
  EXPECT_FALSE(UI_MouseResting(&page));
  Tick(1);
  EXPECT_TRUE(UI_MouseResting(&page));
  MoveMouse(0, 3);
  // Three pixels exceed the tolerance and restart the wait. The first of these tics notices the
  // move, so only 16 of them count.
  Tick(17);
  EXPECT_FALSE(UI_MouseResting(&page));
  Tick(1);
  EXPECT_TRUE(UI_MouseResting(&page));
  // Setting the page again, even the same one, forgets the earlier movement.
  UI_SetPage(&page);
  EXPECT_FALSE(UI_MouseResting(&page));
}

TEST_F(UiToolkit, TickerRunsTheVisibleTickingObjects) {
  // One object ticks, one is hidden and one is barred from ticking by its flag. All have group 0
  // because CountTicks counts there.
  UIObject objects[] = {Custom(0), Custom(0, UIF_HIDDEN), Custom(0, UIF_NO_TICK), {}};
  for (UIObject& ob : objects) ob.ticker = CountTicks;
  Open(&page, objects);
  Tick(3);
  EXPECT_EQ(objects[0].group, 3);
  EXPECT_EQ(objects[0].timer, 3);
  EXPECT_EQ(objects[1].group, 0);
  EXPECT_EQ(objects[1].timer, 0);
  EXPECT_EQ(objects[2].group, 0);
  // The page counts its own tics, whatever its objects do.
  EXPECT_EQ(page.tics, 3);
}

TEST_F(UiToolkit, FocusOnNullIsFatal) {
  // Throwing from the hook brings control back to the test instead of ending the program, and
  // carries the message along for the comparison.
  Con_SetFatalHook([](const char* message) { throw std::runtime_error(message); });
  UIObject objects[] = {Custom(1), {}};
  Open(&page, objects);
  try {
    UI_Focus(nullptr);
    // Reached only if the call comes back without a fatal error.
    ADD_FAILURE() << "returned";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "UI_Focus: Tried to set focus on NULL.\n");
  }
  // The hook is global and would otherwise stay in force for the tests that follow.
  Con_SetFatalHook(nullptr);
  // An object that cannot take the focus is ignored.
  objects[0].flags |= UIF_NO_FOCUS;
  UIObject other[] = {Custom(2), {}};
  UI_Focus(&objects[0]);
  EXPECT_EQ(page.focus, 0);
  // An object from another list is ignored, so the page's focus index stays at 0.
  UI_Focus(&other[0]);  // not on the page
  EXPECT_EQ(page.focus, 0);
}

TEST_F(UiToolkit, GroupsAreFlaggedAndSearchedTogether) {
  UIObject objects[] = {Custom(1), Custom(2, UIF_HIDDEN), Custom(2, UIF_DISABLED), Custom(3), {}};
  EXPECT_EQ(UI_CountObjects(objects), 4);
  // The last argument selects the operation: 2 flips the flags, 1 sets them and 0 clears them.
  // Flipping UIF_HIDDEN shows the hidden object of the group and hides the other one.
  UI_FlagGroup(objects, 2, UIF_HIDDEN, 2);
  EXPECT_EQ(objects[1].flags, 0u);
  EXPECT_EQ(objects[2].flags, UIF_DISABLED | UIF_HIDDEN);
  UI_FlagGroup(objects, 2, UIF_DISABLED, 1);
  EXPECT_EQ(objects[1].flags, UIF_DISABLED);
  UI_FlagGroup(objects, 2, UIF_DISABLED | UIF_HIDDEN, 0);
  EXPECT_EQ(objects[1].flags | objects[2].flags, 0u);
  EXPECT_EQ(objects[0].flags | objects[3].flags, 0u);

  // Two separate bits, 0x10000000 and 0x20000000, to show how the flags given to the search are
  // matched.
  objects[2].flags = 0x30000000;
  // With flags 0 the group alone decides, and the first member is returned.
  EXPECT_EQ(UI_FindObject(objects, 2, 0), &objects[1]);
  EXPECT_EQ(UI_FindObject(objects, 2, 0x10000000), &objects[2]);
  // Every bit asked for must be present: the object has 0x10000000 but lacks 0x40000000, so
  // sharing one bit isn't enough.
  EXPECT_EQ(UI_FindObject(objects, 2, 0x50000000), nullptr);
  EXPECT_EQ(UI_FindObject(objects, 3, 0x10000000), nullptr);
}

TEST_F(UiToolkit, UicolorSetsANamedColourForEveryText) {
  UIObject objects[] = {Text("hello", 0, 0, 500, 100), {}};
  Open(&page, objects);
  // Colour names are matched without regard to case; the command is given both TEXT and text in
  // this test.
  EXPECT_TRUE(Con_ExecuteLine("uicolor TEXT 1 0 0", 0));
  Clear();
  UI_Drawer();
  const UiDrawnText* t = FindText("hello");
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->r, 1);
  EXPECT_FLOAT_EQ(t->g, 0);
  EXPECT_FLOAT_EQ(t->b, 0);
  EXPECT_EQ(FindText(page.title), nullptr);  // an empty title draws nothing
  // Values are not clamped.
  EXPECT_TRUE(Con_ExecuteLine("uicolor borlow 2 0.5 -1", 0));
  EXPECT_FLOAT_EQ(uiColors[UIC_BRD_LOW].r, 2);
  EXPECT_FLOAT_EQ(uiColors[UIC_BRD_LOW].b, -1);
  // Discards what has been printed so far, so that the comparisons below see only their own
  // command's lines.
  TakeLines();

  EXPECT_FALSE(Con_ExecuteLine("uicolor window 1 1 1", 0));
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"Unknown UI object 'window'.", "Error: 'uicolor' failed."}));
  // Too few values print the usage and still count as success, whereas an unknown name makes the
  // command fail and adds the error line.
  EXPECT_TRUE(Con_ExecuteLine("uicolor text 1", 0));
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"uicolor (object) (red) (green) (blue)", "Possible objects are:",
                                                   " text, shadow, bglight, bgmed, bgdark, borhigh, bormed, borlow",
                                                   "Color values must in range 0..1."}));
}

TEST_F(UiToolkit, WrappedTextBreaksAtWordsLineFeedsAndParagraphs) {
  // Glyphs are 8 wide and 10 high; the box is 10 glyphs wide and 6 lines high.
  UIObject objects[] = {Custom(1), {}};
  Open(&page, objects);
  // The box covers x 100 to 180 and y 50 to 110. A line feed goes down 10 pixels and \b, a
  // paragraph, 15.
  int y = UI_DrawWrappedText("one two three-four\nfive\bsix seven eight nine ten", 100, 50, 80, 60,
                             &uiColors[UIC_TEXT], 1);
  std::vector<std::string> words;
  std::vector<std::pair<float, float>> at;
  for (const UiDrawnText& t : Texts()) {
    words.push_back(t.text);
    at.emplace_back(t.x, t.y);
  }
  // A hyphen ends a word but stays with it, so "three-" and "four" are drawn separately. Together
  // they take 6 + 4 glyphs, exactly the 80 pixels of the box, and so share a line.
  EXPECT_EQ(words, (std::vector<std::string>{"one", "two", "three-", "four", "five", "six", "seven", "eight",
                                             "nine"}));
  std::vector<std::pair<float, float>> expected = {{100, 50}, {132, 50}, {100, 60}, {148, 60}, {100, 70},
                                                   {100, 85}, {132, 85}, {100, 95}, {148, 95}};
  EXPECT_EQ(at, expected);
  // "ten" would start a line that passes the bottom (110).
  EXPECT_EQ(y, 105);
}

TEST_F(UiToolkit, ClipTextKeepsWhatFitsTheWidth) {
  UIObject objects[] = {Custom(1), {}};
  Open(&page, objects);
  char out[256];
  struct {
    const char* text;
    int width;
    const char* kept;
  } cases[] = {{"abcdef", 24, "abc"}, {"abcdef", 31, "abc"}, {"abc", 100, "abc"}, {"abc", 7, ""}};
  for (auto& c : cases) {
    UI_ClipText(out, c.text, c.width);
    EXPECT_STREQ(out, c.kept) << c.text << " " << c.width;
  }
}

TEST_F(UiToolkit, FocusFrameSurroundsTheFocusedObject) {
  UIObject objects[] = {Custom(1), {}};
  // In pixels the object starts at (10, 30) and is 1000ths * 620 = 62 wide, so the frame runs from
  // x 9 to 73.
  objects[0].x = 0, objects[0].y = 0, objects[0].w = 100, objects[0].h = 100;
  Open(&page, objects);
  Clear();
  UI_Drawer();
  // One quad strip of four edges from (sx - 1, sy - 1) to (sx + sw + 1, sy + sh + 1).
  bool found = false;
  // The page draws other shapes as well, so the frame is looked for by its corners rather than by
  // its place in the list.
  for (const UiPrimitive& p : Drawn())
    if (p.mode == QGL_QUADS && p.v.size() == 16 && p.v[0].x == 9 && p.v[0].y == 29 && p.v[1].x == 10 + 62 + 1)
      found = true;
  EXPECT_TRUE(found);
}

TEST_F(UiToolkit, PageTitleHintsAtTabOnlyWithoutTheMouse) {
  UIObject objects[] = {Custom(1), {}};
  Open(&page, objects);
  snprintf(page.title, sizeof page.title, "Setup");
  Clear();
  UI_Drawer();
  const UiDrawnText* title = FindText("Setup");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->x, 5);  // u
  EXPECT_EQ(title->y, 5);  // centred in the bar of height 10 + 2u
  EXPECT_EQ(FindText("(Move with Tab/S-Tab)"), nullptr);
  UI_End();

  ArgInit(("Kelvarne -novideo -nomouse -fontdir " + dir.path()).c_str());
  Open(&page, objects);
  snprintf(page.title, sizeof page.title, "Setup");
  Clear();
  UI_Drawer();
  const UiDrawnText* hint = FindText("(Move with Tab/S-Tab)");
  ASSERT_NE(hint, nullptr);
  // The hint is right-aligned: 21 glyphs of 8 pixels end 5 pixels before the edge, which puts its
  // start at 467.
  EXPECT_EQ(hint->x, 640 - 5 - 21 * 8);
  EXPECT_FLOAT_EQ(hint->a, 0.5f);
}

}  // namespace

namespace {

// Cursor tests load a real lump, so they need the memory zone and the file system on top of the UI
// fixture. The teardown ends the UI fixture first, then the files, and the zone last.
class UiCursor : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Z_InitWithSize(8 << 20);
  }
  void TearDown() override {
    UiTest::TearDown();
    W_Shutdown();
    Z_Shutdown();
  }
  // Makes a lump of the given size with every byte 0x80. It must be added before the page is
  // opened, because the texture is made when the UI comes up.
  void AddCursorLump(size_t bytes) {
    wad::Writer w;
    w.add("BWCURSOR", wad::Bytes(bytes, 0x80));
    w.save(dir.file("cursor.wad"), false);
    ASSERT_EQ(W_AddFile(dir.file("cursor.wad").c_str()), 1);
  }
  static unsigned CursorTexture() {
    // The cursor is recognised by its size of 16 x 32. Texture name 0 is never handed out by the
    // library, so it can stand for "none".
    for (auto& [name, t] : Textures())
      if (t.width == 16 && t.height == 32) return name;
    return 0;
  }
};

TEST_F(UiCursor, CursorLumpBecomesATextureForTheTimeTheUiIsUp) {
  // 16 x 32 pixels of four bytes each, 2048 in all, the size that is accepted.
  AddCursorLump(16 * 32 * 4);
  UIObject objects[] = {Custom(1), {}};
  Open(&page, objects);
  unsigned cursor = CursorTexture();
  ASSERT_NE(cursor, 0u);
  const UiTexture& t = Textures()[cursor];
  EXPECT_EQ(t.format, QGL_RGBA);
  EXPECT_EQ(t.mipmap, 0);
  EXPECT_EQ(t.params.at(QGL_MIN_FILTER), QGL_NEAREST);
  EXPECT_EQ(t.params.at(QGL_MAG_FILTER), QGL_LINEAR);
  EXPECT_EQ(t.params.at(QGL_WRAP_S), QGL_CLAMP);
  EXPECT_EQ(t.params.at(QGL_WRAP_T), QGL_CLAMP);
  // Drawn in white over (x - 1, y - 1)..(x + 15, y + 31) at the mouse.
  Clear();
  UI_Drawer();
  // The cursor must be the last thing drawn, or the page would cover it.
  const UiPrimitive& last = Drawn().back();
  EXPECT_EQ(last.texture, cursor);
  ASSERT_EQ(last.v.size(), 4u);
  EXPECT_EQ(last.v[0].x, 319);
  EXPECT_EQ(last.v[0].y, 239);
  EXPECT_EQ(last.v[2].x, 335);
  EXPECT_EQ(last.v[2].y, 271);
  EXPECT_FLOAT_EQ(last.v[0].r * last.v[0].g * last.v[0].b, 1);
  UI_Init();  // already up: nothing new
  EXPECT_EQ(CursorTexture(), cursor);
  UI_End();
  // Ending the UI deletes the texture again.
  EXPECT_EQ(CursorTexture(), 0u);
}

TEST_F(UiCursor, ShortCursorLumpIsRefused) {
  // Far short of the 2048 bytes needed: no texture is made, but the page opens all the same.
  AddCursorLump(100);
  UIObject objects[] = {Custom(1), {}};
  Open(&page, objects);
  EXPECT_EQ(CursorTexture(), 0u);
  EXPECT_TRUE(UI_IsActive());
}

TEST_F(UiToolkit, RulersAreBevelsAcrossTheScreen) {
  // Top-left corner in text, bottom-right in bglight, the alpha as given.
  Con_DrawRulerWide(20, 10, 0.5f);
  ASSERT_EQ(Drawn().size(), 1u);
  const std::vector<UiVertex>& v = Drawn()[0].v;
  // Four edges of four vertices each. Index 0 lies on the top-left corner and index 11 on the
  // bottom-right one, with the ruler 5 pixels in from both sides of the 640-pixel screen.
  ASSERT_EQ(v.size(), 16u);
  EXPECT_EQ(v[0].x, 5);
  EXPECT_EQ(v[0].y, 23);
  EXPECT_FLOAT_EQ(v[0].r, 1);
  EXPECT_FLOAT_EQ(v[0].a, 0.5f);
  EXPECT_EQ(v[11].x, 635);
  EXPECT_EQ(v[11].y, 29);
  EXPECT_FLOAT_EQ(v[11].r, 0.28f);
  EXPECT_FLOAT_EQ(v[11].b, 0.33f);
}

}  // namespace

namespace {

TEST_F(UiToolkit, ButtonBevelFillAndArrowFollowThePressedAndDisabledStates) {
  // 40 x 60 with border 2: inner 36 x 56, arrow side 0.36363637 x 36.
  struct {
    int pressed, disabled;
    // Pressing moves the arrow by the border width, 2 pixels right and down, and swaps the bevel's
    // colours. Disabling lowers the fill to 0.2 and the arrow to 0.8 * 0.2 = 0.16.
    float shift, fillAlpha, arrowAlpha, topLeftR;
  } cases[] = {
      {0, 0, 0, 0.8f, 0.8f, 1},       // raised: borhigh top left
      {1, 0, 2, 0.8f, 0.8f, 0.25f},   // sunken: borlow top left
      {0, 1, 0, 0.2f, 0.16f, 1},
  };
  // The arrow is an equilateral triangle, whose height is 0.866 of its side: about 11.3 for a side
  // of 13.1.
  float side = 0.36363637f * 36, tall = 0.866f * side;
  for (auto& c : cases) {
    Clear();
    UI_DrawButton(100, 200, 40, 60, 2, 0.8f, nullptr, c.pressed, c.disabled, 1);
    ASSERT_EQ(Drawn().size(), 3u);
    const UiPrimitive &frame = Drawn()[0], &fill = Drawn()[1], &arrow = Drawn()[2];
    EXPECT_FLOAT_EQ(frame.v[0].r, c.topLeftR) << c.pressed;
    EXPECT_EQ(fill.v[0].x, 102);
    EXPECT_EQ(fill.v[0].y, 202);
    EXPECT_FLOAT_EQ(fill.v[0].a, c.fillAlpha);
    // The fill fades out completely towards its opposite corner.
    EXPECT_FLOAT_EQ(fill.v[2].a, 0);
    EXPECT_FLOAT_EQ(fill.v[0].r, c.pressed ? 0.9f : 0.5f);  // text mixed with shadow
    ASSERT_EQ(arrow.mode, QGL_TRIANGLES);
    EXPECT_NEAR(arrow.v[0].x, 120 + c.shift, 1e-4);
    // The arrow is centred on the button at (120, 230), so its tip lies half its height above that
    // point.
    EXPECT_NEAR(arrow.v[0].y, 230 + c.shift - tall / 2, 1e-4);
    EXPECT_NEAR(arrow.v[2].x - arrow.v[1].x, side, 1e-4);
    EXPECT_FLOAT_EQ(arrow.v[0].a, c.arrowAlpha);
  }
}

}  // namespace
