// The console's input line: typing, history, completion and the keys.
#include <string>

#include "console_fixture.h"

namespace {

// Opens the console before each test, so that the keys sent by Press and Type reach its input
// line.
class InputTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    Con_SetOpen(1);
  }
  // Returns the responder's answer: 1 for an eaten key, 0 for one passed on. Type 0 is a key
  // press, type 1 a release.
  static int Press(int key, int type = 0) {
    InputEvent ev{};
    ev.type = type;
    ev.data1 = key;
    return Con_KeyResponder(&ev);
  }
  static void Type(const std::string& text) {
    // The cast keeps characters above 127 from becoming negative key numbers where char is signed.
    for (char c : text) Press(static_cast<unsigned char>(c));
  }
};

TEST_F(InputTest, TypingPast79KeepsReplacingTheLast) {
  Type(std::string(79, 'a') + "bcd");
  // The 79 letters fill the line, then b, c and d each overwrite its last place, which leaves 78
  // times "a" and the "d".
  EXPECT_EQ(std::string(Con_CommandLine()), std::string(79, 'a').substr(0, 78) + "d");
}

TEST_F(InputTest, EnterExecutesEchoesAndKeepsHistory) {
  Type("echo hi");
  Press(13);
  Press(13);  // an empty line adds no history record
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{">echo hi", "hi", ">"}));
  Type("echo two");
  Press(13);
  // Key 130 steps back through the history and 131 forward.
  Press(130);
  EXPECT_STREQ(Con_CommandLine(), "echo two");
  Press(130);
  Press(130);  // the oldest stays
  EXPECT_STREQ(Con_CommandLine(), "echo hi");
  Press(131);
  Press(131);  // past the newest: an empty line
  EXPECT_STREQ(Con_CommandLine(), "");
}

TEST_F(InputTest, EnterMasksSecretValues) {
  Type("test-secret hunter2");
  Press(13);
  std::vector<std::string> lines = TakeLines();
  ASSERT_FALSE(lines.empty());
  // The mask has eight stars for the seven letters of "hunter2", so it does not give away the
  // length. The variable still gets the real value.
  EXPECT_EQ(lines[0], ">test-secret ********");
  EXPECT_STREQ(Con_GetString("test-secret"), "hunter2");
}

TEST_F(InputTest, BackspaceRemovesTheLastCharacter) {
  Type("abc");
  Press(127);
  EXPECT_STREQ(Con_CommandLine(), "ab");
}

TEST_F(InputTest, TabShowsCompletionsAndLeavesTheCommonPrefix) {
  Type("list");
  Press(9);
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"Completions:", "  listaliases", "  listbindings", "  listcmds",
                                                   "  listfiles", "  listvars"}));
  EXPECT_STREQ(Con_CommandLine(), "list");
  Type("c");
  Press(9);
  // "listc" has a single match, so the word is completed and a blank added, without a list.
  EXPECT_STREQ(Con_CommandLine(), "listcmds ");
}

TEST_F(InputTest, TabShowsValuesOfVariables) {
  Type("test-n");
  Press(9);
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"Completions:", "  test-nomax = 5", "  test-nomin = 0"}));
  // Both names share "test-nom", so the line grows by the two letters that are certain.
  EXPECT_STREQ(Con_CommandLine(), "test-nom");
}

TEST_F(InputTest, TabAfterABlankCompletesNothing) {
  Type("list ");
  Press(9);
  EXPECT_TRUE(TakeLines().empty());
  EXPECT_STREQ(Con_CommandLine(), "list ");
}

TEST_F(InputTest, CycleModeWalksTheMatchesAndWraps) {
  conCompletion = 1;
  Type("echo list");
  std::vector<std::string> seen;
  for (int i = 0; i < 6; i++) {
    Press(9);
    seen.push_back(Con_CommandLine());
  }
  // Five names match, so the sixth Tab is back at the first. Only the last word changes; "echo "
  // stays.
  EXPECT_EQ(seen, (std::vector<std::string>{"echo listaliases ", "echo listbindings ", "echo listcmds ",
                                            "echo listfiles ", "echo listvars ", "echo listaliases "}));
}

TEST_F(InputTest, EscapeClosesAndIsPassedOn) {
  EXPECT_EQ(Press(27), 0);
  EXPECT_EQ(conPanel.active, 0);
  EXPECT_EQ(Press(27), 0);  // closed: nothing eaten
  EXPECT_EQ(Press(96), 1);  // the console key opens it
  EXPECT_EQ(conPanel.active, 1);
}

TEST_F(InputTest, ShiftConsoleKeyTogglesFullAndHalfScreen) {
  // Shift stays held until its release below, and the console key then switches between 200 and
  // 100 instead of closing.
  Press(158);
  Press(96);
  EXPECT_EQ(conPanel.destination, 200);
  Press(96);
  EXPECT_EQ(conPanel.destination, 100);
  Press(158, 1);
  Press(96);
  EXPECT_EQ(conPanel.active, 0);
}

TEST_F(InputTest, KeyReleaseIsEatenWhileOpen) {
  EXPECT_EQ(Press('a', 1), 1);
  EXPECT_EQ(Press(132), 1);  // F1 types nothing
  EXPECT_STREQ(Con_CommandLine(), "");
}

}  // namespace
