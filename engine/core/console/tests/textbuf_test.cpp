// The console's text buffer, Con_Log and the panel motion.
#include <string>

#include "console_fixture.h"

namespace {

TEST_F(ConsoleTest, PrintsContinueTheOpenLineWithTheLaterFlags) {
  Con_PrintWithFlags(CBLF_RED, "abc");
  Con_PrintWithFlags(CBLF_GREEN, "def\n");
  ASSERT_EQ(Con_CurrentLine(), 1);
  EXPECT_STREQ(Con_GetLine(0)->text, "abcdef");
  EXPECT_EQ(Con_GetLine(0)->flags, CBLF_GREEN);
}

// 150 characters split into 70 + 70 + 10. Without a newline the last piece stays the open line,
// number 2.
TEST_F(ConsoleTest, LongTextWrapsAtTheLineWidth) {
  Con_Print("%s", std::string(150, 'x').c_str());
  ASSERT_EQ(Con_CurrentLine(), 2);
  EXPECT_EQ(Con_GetLine(0)->len, 70);
  EXPECT_EQ(Con_GetLine(1)->len, 70);
  EXPECT_EQ(Con_GetLine(2)->len, 10);
}

TEST_F(ConsoleTest, OldestLinesGoBeyond512) {
  for (int i = 0; i < 513; i++) Con_Print("line %d\n", i);
  // 512 records, the open line among them.
  EXPECT_EQ(Con_LineCount(), CON_MAX_LINES);
  EXPECT_EQ(Con_CurrentLine(), CON_MAX_LINES - 1);
  EXPECT_STREQ(Con_GetLine(0)->text, "line 2");
  EXPECT_STREQ(Con_GetLine(Con_CurrentLine() - 1)->text, "line 512");
}

// The ruler takes a line of its own, and the title after it loses the ruler flag but keeps the
// others.
TEST_F(ConsoleTest, RulerAndCentredFlags) {
  Con_PrintWithFlags(CBLF_RULER | CBLF_CENTER | CBLF_YELLOW, "Title\n");
  ASSERT_EQ(Con_CurrentLine(), 2);
  EXPECT_TRUE(Con_GetLine(0)->flags & CBLF_RULER);
  EXPECT_EQ(Con_GetLine(1)->flags, CBLF_CENTER | CBLF_YELLOW);
  EXPECT_STREQ(Con_GetLine(1)->text, "Title");
}

TEST_F(ConsoleTest, SilencedPrintIsDropped) {
  consoleSilent = 1;
  Con_Print("hidden\n");
  consoleSilent = 0;
  EXPECT_TRUE(TakeLines().empty());
}

TEST_F(ConsoleTest, LogReachesTheLogOnceWhicheverWay) {
  for (int dump : {0, 1}) {
    conDump = static_cast<uint8_t>(dump);
    StdoutCapture out;
    Con_Log("logged %d\n", dump);
    // An empty message must add neither output nor a console line.
    Con_Log("%s", "");
    EXPECT_EQ(out.Text(), "logged " + std::to_string(dump) + "\n");
  }
  conDump = 0;
  EXPECT_EQ(TakeLines(), (std::vector<std::string>{"logged 0", "logged 1"}));
}

TEST_F(ConsoleTest, OpeningSlidesDownByAQuarterToExactlyTheOpenHeight) {
  Con_SetOpen(1);
  std::vector<float> heights;
  // The first step is 90 * 0.25 = 22.5, the next 67.5 * 0.25 = 16.875. Steps are at least 1 and
  // are capped at 90, so the exact comparison can end the loop. The limit of 100 stops a panel
  // that never arrives.
  while (conPanel.height != 90 && heights.size() < 100) {
    float before = conPanel.height;
    Tick(1);
    EXPECT_FLOAT_EQ(conPanel.height, std::min(90.0f, before + std::max(1.0f, (90 - before) * 0.25f)));
    heights.push_back(conPanel.height);
  }
  EXPECT_EQ(conPanel.height, 90);
  EXPECT_EQ(heights[0], 22.5f);
  EXPECT_EQ(conPanel.fading, 0);
}

TEST_F(ConsoleTest, BackgroundTurnSpeed) {
  Con_ExecuteLine("bgturn 0", 0);
  Tick(5);
  EXPECT_EQ(conPanel.bgAngle, 0);
  // A negative speed turns the other way, and the angle goes below 0 without wrapping to a
  // positive one.
  Con_ExecuteLine("bgturn -100", 0);
  Tick(1);
  EXPECT_LT(conPanel.bgAngle, 0);
}

}  // namespace
