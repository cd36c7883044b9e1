// Bindings of events to commands, the event texts and the game's actions.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "engine/core/input/b_bind.h"
#include "kv_test.h"

namespace {

// Gives a test a console with a "note" command and four actions. Note keeps its first argument in
// notes, so the list tells which bound commands ran and in what order; actions are checked through
// their on field in table.
class BindTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // Static, so the command list outlives SetUp.
    static Ccmd cmds[] = {{"note", Note, nullptr}, {nullptr, nullptr, nullptr}};
    Con_RegisterCommands(cmds);
    // Four of the five entries get a name; the zeroed fifth, with its empty name, ends the table
    // for loops such as the one in Action.
    memset(table, 0, sizeof table);
    const char* names[] = {"forward", "attack", "use", "strafeleft"};
    for (int i = 0; i < 4; i++) strncpy(table[i].name, names[i], sizeof table[i].name);
    B_RegisterActions(table);
    // notes is static and outlives the fixture, so what an earlier test recorded has to be dropped
    // here.
    notes.clear();
  }
  void TearDown() override {
    // The bindings and the action table are global to the input layer, while table belongs to this
    // fixture; it must be unregistered before the fixture is destroyed.
    B_ClearBindings();
    B_RegisterActions(nullptr);
    ConsoleTest::TearDown();
  }
  static int Note(int argc, char** argv) {
    notes.push_back(argc > 1 ? argv[1] : "");
    return 1;
  }
  // Hands the event straight to the bindings, without the devices or the ring.
  static void Send(int type, int data1) {
    InputEvent ev{type, data1, 0, 0, 0, 0, 0};
    B_Responder(&ev);
  }
  // Takes the lines printed so far first, so the result holds the listing alone.
  std::vector<std::string> List(const char* arg = nullptr) {
    TakeLines();
    Con_ExecuteLine(arg ? (std::string("listbindings ") + arg).c_str() : "listbindings", 0);
    return TakeLines();
  }
  // Gives nullptr for an unknown name; the tests use the result unchecked, so they must ask for a
  // registered action.
  GameAction* Action(const char* name) {
    for (GameAction* a = table; a->name[0]; a++)
      if (!strcmp(a->name, name)) return a;
    return nullptr;
  }
  GameAction table[5];
  static std::vector<std::string> notes;
};
std::vector<std::string> BindTest::notes;

TEST_F(BindTest, KeyBoundToAnActionMakesThePressAndReleasePair) {
  // Neither the event nor the action carries a sign, so one command makes two bindings: press to
  // "+forward" and release to "-forward".
  ASSERT_EQ(Con_ExecuteLine("bind a forward", 0), 1);
  EXPECT_EQ(List(), (std::vector<std::string>{"-a       : -forward", "+a       : +forward", "There are 2 bindings."}));
  Send(EV_KEY_DOWN, 'a');
  EXPECT_EQ(Action("forward")->on, 1);
  // No repeat binding exists, so the action stays at 1 while the key is held.
  Send(EV_KEY_REPEAT, 'a');
  EXPECT_EQ(Action("forward")->on, 1);
  Send(EV_KEY_UP, 'a');
  EXPECT_EQ(Action("forward")->on, 0);

  B_ClearBindings();
  // With signs given on both sides just the press is bound.
  ASSERT_EQ(Con_ExecuteLine("bind a +forward", 0), 1);
  EXPECT_EQ(List(), (std::vector<std::string>{"+a       : +forward", "There are 1 bindings."}));
  // Without a command and a prefix, the key's down, up and repeat bindings go.
  Con_ExecuteLine("bindr a \"note r\"; bind -a \"note up\"", 0);
  // "bindr a" replaces the press binding and adds a repeat one; with the release binding that
  // makes three.
  ASSERT_EQ(B_BindingCount(), 3);
  Con_ExecuteLine("bind a", 0);
  EXPECT_EQ(B_BindingCount(), 0);
}

TEST_F(BindTest, RepeatFormRunsOnPressAndRepeat) {
  ASSERT_EQ(Con_ExecuteLine("bindr +a \"note hit\"", 0), 1);
  Send(EV_KEY_DOWN, 'a');
  Send(EV_KEY_REPEAT, 'a');
  Send(EV_KEY_UP, 'a');
  // One "hit" comes from the press and one from the repeat; the release adds nothing.
  EXPECT_EQ(notes, (std::vector<std::string>{"hit", "hit"}));
  Con_ExecuteLine("bind +a \"note plain\"", 0);
  notes.clear();
  Send(EV_KEY_REPEAT, 'a');
  EXPECT_EQ(notes, std::vector<std::string>{"hit"});  // the plain form leaves the repeat binding
}

TEST_F(BindTest, ButtonBindingFiresWhenItsButtonIsInTheMask) {
  ASSERT_EQ(Con_ExecuteLine("bind mb1 \"note click\"", 0), 1);
  Con_ExecuteLine("bind -mb2 \"note up2\"; bind +jb3 \"note joy\"; bind +povR \"note hat\"", 0);
  // Buttons are bits, so 3 holds button 1 (bit 0) and button 2 (bit 1), and the binding of mb1
  // fires. The release of button 1 finds no binding, the release with mask 2 runs "up2".
  Send(EV_MOUSE_BDOWN, 3);  // buttons 1 and 2 together
  Send(EV_MOUSE_BUP, 1);
  Send(EV_MOUSE_BUP, 2);
  // Joystick button 3 is bit 2, value 4.
  Send(EV_JOY_BDOWN, 4);
  // A hat direction is a number, not a mask: 2 matches povR, and 3 does not although it contains
  // that bit.
  Send(EV_POV_DOWN, 2);
  Send(EV_POV_DOWN, 3);
  // A motion event with 1 in data1 must not pass for a press of button 1.
  Send(EV_MOUSE, 1);
  EXPECT_EQ(notes, (std::vector<std::string>{"click", "up2", "joy", "hat"}));
}

TEST_F(BindTest, BoundCommandsRunSilently) {
  Con_ExecuteLine("bind +mb1 \"echo click\"", 0);
  // Drops what binding itself printed, so that the empty result below speaks for the echo alone.
  TakeLines();
  Send(EV_MOUSE_BDOWN, 1);
  EXPECT_TRUE(TakeLines().empty());
  Con_ExecuteLine("unbound-word", 0);  // printing is back after the silent run
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"unbound-word: no such command or variable."});
}

TEST_F(BindTest, ListWithAnArgumentShowsOnlyMatchingEvents) {
  Con_ExecuteLine("bind +mb1 \"note 1\"; bind +mwup \"note w\"; bind +m \"note m\"; bind +jb1 \"note j\"", 0);
  // The filter ignores case, and the last line counts the bindings that exist, not the ones shown.
  EXPECT_EQ(List("mb"), (std::vector<std::string>{"+MB1     : note 1", "There are 4 bindings."}));
  EXPECT_EQ(List("M"), (std::vector<std::string>{"+MB1     : note 1", "+MWup    : note w", "+m       : note m",
                                                 "There are 4 bindings."}));
}

TEST_F(BindTest, EventTextsReadAndWritten) {
  struct Case {
    const char* text;
    int type, data1;
    const char* written;
  } cases[] = {
      {"+a", EV_KEY_DOWN, 'a', "+a"},
      {"-A", EV_KEY_UP, 'A', "-A"},
      {"*space", EV_KEY_REPEAT, ' ', "*space"},
      {"+esc", EV_KEY_DOWN, 27, "+escape"},
      {"+pgdn", EV_KEY_DOWN, 164, "+pgdown"},
      {"+f10", EV_KEY_DOWN, 141, "+f10"},
      {"+f1", EV_KEY_DOWN, 132, "+f1"},
      {"+PAD+", EV_KEY_DOWN, 168, "+pad+"},
      {"+tilde", EV_KEY_DOWN, 96, "+tilde"},
      {"+bkspc", EV_KEY_DOWN, 127, "+bkspc"},
      {"+enterx", EV_KEY_DOWN, 13, "+enter"},
      {"+xyz", EV_KEY_DOWN, 'x', "+x"},
      {"++", EV_KEY_DOWN, '+', "++"},
      {"+", EV_KEY_DOWN, '+', "++"},
      {"-", EV_KEY_DOWN, '-', "+-"},
      {"+mb1", EV_MOUSE_BDOWN, 1, "+MB1"},
      {"-MB32", EV_MOUSE_BUP, static_cast<int>(0x80000000u), "-MB32"},
      {"+mwup", EV_MOUSE_BDOWN, 0x1000, "+MWup"},
      {"-mwsideways", EV_MOUSE_BUP, 0x2000, "-MWdown"},
      {"+jb5", EV_JOY_BDOWN, 16, "+JB5"},
      {"-jb1", EV_JOY_BUP, 1, "-JB1"},
      {"+povfl", EV_POV_DOWN, 7, "+POVFL"},
      {"-povB", EV_POV_UP, 4, "-POVB"},
      {"+povX", EV_POV_DOWN, -1, "+POV"},
  };
  // Reads each text into an event and writes that event back. The two texts may differ: "+esc"
  // becomes 27 and returns as "+escape", "+xyz" keeps its first letter, and a lone "-" is a press
  // of the minus key, written "+-". "+f10" must give 141 and not stop at "f1", which is 132.
  for (const Case& c : cases) {
    InputEvent ev{};
    std::string text = c.text;
    // The last argument sets the direction: 1 reads the text into the event, 0 writes the event as
    // text. The builder takes a writable buffer, hence the copy in a string.
    B_EventBuilder(text.data(), &ev, 1);
    EXPECT_EQ(ev.type, c.type) << c.text;
    EXPECT_EQ(ev.data1, c.data1) << c.text;
    char out[B_EVENT_TEXT_SIZE];
    B_EventBuilder(out, &ev, 0);
    EXPECT_STREQ(out, c.written) << c.text;
  }
  struct Written {
    int type, data1;
    const char* text;
  } written[] = {{EV_KEY_DOWN, 97, "+a"}, {EV_KEY_DOWN, 200, ""}, {EV_KEY_UP, 32, "-space"},
                 {EV_KEY_DOWN, 127, "+bkspc"}, {EV_MOUSE_BDOWN, 6, "+MB2"}, {EV_MOUSE_BDOWN, 0x3000, "+MWup"}};
  // Events that do not come from a text: key 200 has no name and gives an empty text. A mask with
  // several buttons is written as its lowest one, so 6 (buttons 2 and 3) becomes MB2.
  for (const Written& w : written) {
    InputEvent ev{w.type, w.data1, 0, 0, 0, 0, 0};
    char out[B_EVENT_TEXT_SIZE];
    B_EventBuilder(out, &ev, 0);
    EXPECT_STREQ(out, w.text) << w.type << " " << w.data1;
  }
  InputEvent motion{EV_MOUSE, 0, 0, 0, 0, 0, 0};
  char out[B_EVENT_TEXT_SIZE];
  // Mouse motion cannot be bound and has no text, so asking for one is a fatal error.
  EXPECT_FATAL(B_EventBuilder(out, &motion, 0), "B_EventBuilder (->text): bad event type (3).");
}

TEST_F(BindTest, SafeBindKeepsAnExistingBindingAndFails) {
  Con_ExecuteLine("bind +a \"note old\"", 0);
  TakeLines();
  EXPECT_EQ(Con_ExecuteLine("safebind +a \"note new\"", 0), 0);
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"Error: 'safebind' failed."});
  EXPECT_EQ(Con_ExecuteLine("safebind b \"note new\"", 0), 1);
  Con_ExecuteLine("bind -c -use", 0);
  // An action needs both the press and the release free; with one of them taken nothing is bound.
  EXPECT_EQ(Con_ExecuteLine("safebind c use", 0), 0);  // its release is taken
  EXPECT_EQ(Con_ExecuteLine("safebind a use", 0), 0);  // its press is taken: an action does not take it over
  EXPECT_EQ(Con_ExecuteLine("safebindr +d \"note d\"", 0), 1);
  Send(EV_KEY_DOWN, 'a');
  Send(EV_KEY_DOWN, 'c');
  Send(EV_KEY_REPEAT, 'd');
  EXPECT_EQ(notes, (std::vector<std::string>{"old", "d"}));
  // +a, +b and -c are one each, and safebindr made a press and a repeat for d. The count of five
  // shows that the refused commands left no half of a pair behind.
  EXPECT_EQ(B_BindingCount(), 5);
}

TEST_F(BindTest, PlainWordTogglesAnActionAndSignsSetIt) {
  EXPECT_EQ(Con_ExecuteLine("forward", 0), 1);
  EXPECT_EQ(Action("forward")->on, 1);
  EXPECT_EQ(Con_ExecuteLine("forward", 0), 1);
  EXPECT_EQ(Action("forward")->on, 0);
  EXPECT_EQ(Con_ExecuteLine("+strafeleft", 0), 1);  // the first 8 characters count
  EXPECT_EQ(Action("strafeleft")->on, 1);
  // Eight characters are compared: "strafelX" differs from "strafele" in the last of them, while
  // "strafeleXYZ" differs only after it.
  EXPECT_EQ(B_SetAction("-strafelXYZ", 1), 0);  // "strafelX"
  EXPECT_EQ(B_SetAction("-strafeleXYZ", 1), 1);
  EXPECT_EQ(Action("strafeleft")->on, 0);
  EXPECT_EQ(B_SetAction("+Forward", 1), 0);  // case counts
  // A sign without a name matches no action, not even the empty entry that ends the table.
  EXPECT_EQ(B_SetAction("+", 1), 0);
  Con_ExecuteLine("+attack; +use", 0);
  B_ReleaseActions();
  for (const GameAction* a = table; a->name[0]; a++) EXPECT_EQ(a->on, 0) << a->name;
  TakeLines();
  Con_ExecuteLine("actions", 0);
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"Action commands registered by the game DLL:", "  forward",
                                                   "  attack", "  use", "  strafeleft"}));
  B_RegisterActions(nullptr);
  // Without a table the call reports failure instead of searching.
  EXPECT_EQ(B_SetAction("+forward", 1), 0);
}

TEST_F(BindTest, EventsForCommandNeverWritesPastTheBuffer) {
  Con_ExecuteLine("bind +a \"note x\"; bind +pgdown \"NOTE X\"; bind +mb1 \"note x\"; bind +b \"note y\"", 0);
  char big[64];
  // Commands are compared without regard to case, so "NOTE X" is one of the three.
  EXPECT_EQ(B_EventsForCommand("note x", big, sizeof big), 3);
  EXPECT_STREQ(big, "+a +pgdown +MB1");
  char small[16];
  memset(small, '#', sizeof small);
  // "+a +pgdown" takes 11 bytes with its terminator; " +MB1" would need 16, so it is left out
  // whole. The result still counts all three matches, and the '#' bytes from index 12 on show that
  // nothing was written beyond the given size.
  EXPECT_EQ(B_EventsForCommand("note x", small, 12), 3);
  EXPECT_STREQ(small, "+a +pgdown");
  for (int i = 12; i < 16; i++) EXPECT_EQ(small[i], '#');
  EXPECT_EQ(B_EventsForCommand("note z", big, sizeof big), 0);
  // Without a match the buffer is emptied, so the earlier text cannot be taken for a result.
  EXPECT_STREQ(big, "");
}

TEST_F(BindTest, WrittenBindingsReadBackThroughTheConsole) {
  // Two layers of escapes: after the C++ literal the console still reads backslash escapes, so the
  // first bound command is echo "quoted" back\slash.
  Con_ExecuteLine("bind +a \"echo \\\"quoted\\\" back\\\\slash\"; bind -mb3 \"note m\"; bind *pad+ \"note p\"; bind \"+;\" \"note s\"; bind \"+\\\"\" \"note q\"", 0);
  TempDir dir;
  std::string path = dir.file("binds.cfg");
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  B_WriteBindings(f);
  fclose(f);
  // The listing taken here is compared with the one after clearing and reloading, so an escape
  // lost in the file would show.
  std::vector<std::string> before = List();
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "bind +a \"echo \\\"quoted\\\" back\\\\slash\"\n"
            "bind -MB3 \"note m\"\n"
            "bind *pad+ \"note p\"\n"
            "bind \"+;\" \"note s\"\n"  // names the console would split are quoted
            "bind \"+\\\"\" \"note q\"\n");
  Con_ExecuteLine("clearbinds", 0);
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"All bindings cleared."});
  EXPECT_EQ(B_BindingCount(), 0);
  ASSERT_EQ(Con_ExecuteFile(path.c_str(), 0), 1);
  EXPECT_EQ(List(), before);
}

TEST_F(BindTest, DeleteBindingsOfACommand) {
  Con_ExecuteLine("bind +a \"note x\"; bind +b \"NOTE X\"; bind +c \"note y\"; bind d use", 0);
  Con_ExecuteLine("delbind \"note x\" +use", 0);
  // Both spellings of "note x" are gone. "bind d use" had made a pair, and "+use" names the press
  // half only, so the release stays.
  EXPECT_EQ(List(), (std::vector<std::string>{"+c       : note y", "-d       : -use", "There are 2 bindings."}));
  Con_ExecuteLine("delbind", 0);
  EXPECT_EQ(TakeLines(), std::vector<std::string>{"Usage: delbind (cmd) ..."});
}

TEST_F(BindTest, UsageAndBadButtons) {
  EXPECT_EQ(Con_ExecuteLine("bind", 0), 1);
  EXPECT_EQ(Con_ExecuteLine("bindr a b c", 0), 1);
  // The usage text returns 1, so no failure line follows it.
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"Usage: bind (event) (cmd)", "Usage: bindr (event) (cmd)"}));
  // Button numbers run from 1 to 32, one bit each; 0 and 33 have no bit, so nothing is bound.
  EXPECT_EQ(Con_ExecuteLine("bind +mb0 \"note\"; bind +jb33 \"note\"", 0), 0);
  EXPECT_EQ(B_BindingCount(), 0);
}

}  // namespace
