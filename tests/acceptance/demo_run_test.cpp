// Demos in the real program under Xvfb: a demo recorded on the first map of
// Vorn with `recorddemo` and `stopdemo`, then played by -timedemo, which
// runs it as fast as it can, prints its frame rate (into the log and on
// the terminal) and quits, and by
// -playdemo, which quits at its end too. A demo cut off part-way plays to
// the cut and ends the program as a failure.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "accept_support.h"
#include "kv_display.h"
#include "platform/lzss/lzss.h"

namespace {

ProgramResult RunGame(const TempDir& user, const std::string& iwad, const std::vector<std::string>& args) {
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = 120;
  run.args = {"-width", "320", "-height", "240"};
  run.args.insert(run.args.end(), args.begin(), args.end());
  return RunKelvarne(user, iwad, run);
}

TEST(DemoRun, RecordedDemoPlaysAsATimedemoAndAsAPlaydemo) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  const std::string iwad = data + "/iwad/Vorn.wad";
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);

  ProgramResult rec = RunGame(user, iwad,
                          {"-warp", "1", "1", "-command", "after 10 \"recorddemo walk\"", "after 20 +forward",
                           "after 120 -forward", "after 220 stopdemo", "after 230 quit!"});
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_EQ(rec.exitCode, 0) << rec.output;
  ASSERT_EQ(MissingInOrder(log, {"Recording demo of player 0 to \"walk\".", "Demo recording of player 0 stopped."}), "")
      << log;
  ASSERT_FALSE(ReadTextFile(user.file("demo/walk")).empty());

  ProgramResult timed = RunGame(user, iwad, {"-timedemo", "walk"});
  log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(timed.timedOut) << log;
  EXPECT_EQ(timed.exitCode, 0) << timed.output;
  std::smatch length, results;
  ASSERT_TRUE(std::regex_search(log, length, std::regex(R"(Demo was [0-9.]+ seconds \((\d+) tics\) long\.)"))) << log;
  int tics = std::stoi(length[1]);
  EXPECT_GE(tics, 205) << "the 210 tics recorded";
  EXPECT_LE(tics, 215);
  ASSERT_TRUE(std::regex_search(
      log, results, std::regex(R"(Timedemo results: (\d+) game tics in ([0-9.]+) seconds\n([0-9.]+) FPS\n)")))
      << log;
  int frames = std::stoi(results[1]);
  double seconds = std::stod(results[2]), fps = std::stod(results[3]);
  EXPECT_GE(frames, tics - 5) << "a frame drawn for every tic, none waiting for the clock";
  // The seconds are printed to a tenth: the rate lies between the frames
  // over the longest and the shortest time that rounds to them.
  EXPECT_GE(fps, frames / (seconds + 0.05) - 0.001) << "frames over the seconds";
  if (seconds > 0.05) EXPECT_LE(fps, frames / (seconds - 0.05) + 0.001);
  // The same figures on the terminal, where the one who asked reads them.
  EXPECT_NE(timed.output.find(results[0].str()), std::string::npos) << timed.output;

  ProgramResult played = RunGame(user, iwad, {"-playdemo", "walk"});
  log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(played.timedOut) << log;
  EXPECT_EQ(played.exitCode, 0) << played.output;
  EXPECT_EQ(MissingInOrder(log, {"Playing demo \"walk\"...", "Demo was "}), "") << log;
  EXPECT_EQ(log.find("Timedemo results"), std::string::npos);

  // The same demo's records cut off halfway, inside a record, and packed
  // again: each plays up to the cut, and the program ends as a failure (it
  // ended with status 0 before).
  {
    std::string records;
    LZFile* in = LZ_Open(user.file("demo/walk").c_str(), "rp");
    ASSERT_NE(in, nullptr);
    char buffer[4096];
    for (size_t n; (n = LZ_Read(buffer, sizeof(buffer), in)) > 0;) records.append(buffer, n);
    LZ_Close(in);
    ASSERT_GT(records.size(), 1000u);
    LZFile* out = LZ_Open(user.file("demo/cut").c_str(), "wp");
    ASSERT_NE(out, nullptr);
    LZ_Write(records.data(), records.size() / 2 + 1, out);
    LZ_Close(out);
  }
  for (const char* option : {"-timedemo", "-playdemo"}) {
    SCOPED_TRACE(option);
    ProgramResult r = RunGame(user, iwad, {option, "cut"});
    log = ReadTextFile(user.file("Kelvarne.out"));
    ASSERT_FALSE(r.timedOut) << log;
    EXPECT_EQ(r.signal, 0) << r.output;
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
    EXPECT_EQ(MissingInOrder(log, {"Playing demo \"cut\"...", "Demo_ReadMessage: ", "; playback ends.\n", "Demo was ",
                                   "The demo broke off at a damaged record; quitting.\n"}),
              "")
        << log;
  }
}

}  // namespace
