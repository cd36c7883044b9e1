// The title loop of the real game module in a window under Xvfb, run fast
// with settics: under -verbose each step names its page and tics or its
// demo and the game tic it starts at, so the page lengths are counted in
// tics, not in wall-clock time. The IWADs' demo lumps are of another
// engine's format: each demo step cannot start and the loop goes on.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"

namespace {

struct Step {
  int number;
  std::string what;  // page or demo lump name
  int tics;          // the page's tics; -1 for a demo step
};

struct Seen {
  Step step;
  int tic;
};

std::vector<Seen> TitleSteps(const std::string& log) {
  std::vector<Seen> seen;
  std::regex line(R"(Title step (\d+) at tic (\d+): (?:page (\S+), (\d+) tics|demo (\S+))\.\n)");
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
    const std::smatch& m = *it;
    Step s{std::stoi(m[1]), m[3].matched ? m[3].str() : m[5].str(), m[4].matched ? std::stoi(m[4]) : -1};
    seen.push_back({s, std::stoi(m[2])});
  }
  return seen;
}

TEST(TitleLoopRun, CyclesItsPagesWithTheirTicsAndDemoStepsThatCannotStartAdvance) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  struct Case {
    const char* iwad;
    std::vector<Step> cycle;  // one whole cycle from step 0
  } cases[] = {
      {"Vorn.wad",  // altivor: 7 steps, 4 demos
       {{0, "TITLEPIC", 170},
        {1, "ADEMO1", -1},
        {2, "CREDIT", 200},
        {3, "ADEMO2", -1},
        {4, "CREDIT", 200},
        {5, "ADEMO3", -1},
        {6, "ADEMO4", -1}}},
      {"Vorn2.wad",  // brevane, Qex edition by its lumps: 6 steps, 3 demos
       {{0, "TITLEPIC", 385},
        {1, "XDEMO1", -1},
        {2, "CREDIT", 200},
        {3, "XDEMO2", -1},
        {4, "TITLEPIC", 385},
        {5, "XDEMO3", -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iwad);
    TempDir user;
    PrepareUserDir(user, /*realGame=*/true);
    KelvarneRun run;
    run.video = true;
    run.realGame = true;
    run.timeoutSeconds = 90;
    // A whole cycle is under 1000 tics; at 1000 tics a second it takes about
    // a second of the clock, and the run ends after the next step 0.
    run.args = {"-verbose", "-width", "320", "-height", "240", "-command", "settics 1000", "after 1200 \"quit!\""};
    ProgramResult r = RunKelvarne(user, data + "/iwad/" + c.iwad, run);
    std::string log = ReadTextFile(user.file("Kelvarne.out"));
    ASSERT_FALSE(r.timedOut) << log;
    EXPECT_EQ(r.exitCode, 0) << r.output;

    std::vector<Seen> seen = TitleSteps(log);
    ASSERT_GT(seen.size(), c.cycle.size()) << "not one whole cycle and the next step 0:\n" << log;
    for (size_t i = 0; i <= c.cycle.size(); i++) {
      const Step& want = c.cycle[i % c.cycle.size()];
      const Step& got = seen[i].step;
      EXPECT_EQ(got.number, want.number) << "step " << i;
      EXPECT_EQ(got.what, want.what) << "step " << i;
      EXPECT_EQ(got.tics, want.tics) << "step " << i;
      if (i == 0) continue;
      // A page is counted down once a tic and the next step runs the tic
      // after it ran out; a demo that cannot start gives way at the next tic.
      const Step& before = c.cycle[i - 1];
      int length = before.tics >= 0 ? before.tics + 1 : 1;
      EXPECT_EQ(seen[i].tic - seen[i - 1].tic, length) << "steps " << i - 1 << " to " << i;
    }
    for (const Step& s : c.cycle) {
      if (s.tics >= 0) continue;
      EXPECT_NE(log.find("G_DoPlayDemo: invalid demo lump \"" + s.what + "\".\n"), std::string::npos) << s.what;
    }
  }
}

}  // namespace
