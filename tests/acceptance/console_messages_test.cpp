// What the real program says in its log: a console line or a binding that
// names a game action the game does not have says so, as an unknown command
// does; a sound lump that cannot be played is reported once, however often
// a level plays it; a monster type without a see sound wakes without asking
// for a sound that cannot be.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"

namespace {

int Count(const std::string& text, const std::string& line) {
  int n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) n++;
  return n;
}

TEST(ConsoleRun, UnknownActionsSaySoLikeUnknownCommands) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  TempDir user;
  ProgramResult r = RunGameInWindow(user, data + "/iwad/Vorn.wad", {"-warp", "1", "1"},
                            {"after 20 +back", "after 21 \"echo mark-1\"", "after 22 +backward",
                             "after 23 -backward", "after 24 \"echo mark-2\"", "after 25 \"bind k +back\"",
                             "after 26 \"bind j +backward\"", "after 27 \"echo mark-3\"", "after 28 nosuchthing",
                             "after 30 quit!"});
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(MissingInOrder(log, {"+back: no such action.\n", "mark-1\n", "mark-2\n", "+back: no such action.\n",
                                 "mark-3\n", "nosuchthing: no such command or variable.\n"}),
            "")
      << log;
  // The actions that exist say nothing.
  EXPECT_EQ(log.find("backward: no such action"), std::string::npos) << log;
}

// Vorn2 MAP29 plays the arachnotrons' walking sound, whose lump in this
// data is shorter than its header says, every few tics.
TEST(SoundLogRun, ABadSoundLumpIsReportedOnce) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  TempDir user;
  ProgramResult r = RunGameInWindow(user, data + "/iwad/Vorn2.wad", {"-warp", "29", "-skill", "3"},
                            {"after 1 god", "after 10 +fire", "after 40 -fire", "after 400 quit!"});
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(Count(log, "S_LocalSound: Sound lump DSBSPWLK is shorter than its header says.\n"), 1) << log;
}

// Vorn E3M6 has lost souls, whose type has no see sound: the shots wake
// them (the -verbose log names type 18 going after the player) and no
// sound outside the table is asked for.
TEST(SoundLogRun, MonstersWithoutASeeSoundWakeQuietly) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  TempDir user;
  ProgramResult r = RunGameInWindow(user, data + "/iwad/Vorn.wad", {"-warp", "3", "6", "-skill", "3", "-verbose"},
                            {"after 1 god", "after 10 +fire", "after 60 -fire", "after 300 quit!"});
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(log.find("A_Look: a monster of type 18 "), std::string::npos) << "no lost soul woke\n" << log;
  EXPECT_EQ(log.find("Out of bounds ID"), std::string::npos) << log;
}

// Without a sound card ALSA's library reports its failed searches for a
// device itself: those lines go into the log, each once, and none onto the
// terminal (standard error; standard output is the log).
TEST(SoundLogRun, AlsasOwnMessagesGoIntoTheLogOnceAndNotOntoTheTerminal) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  TempDir user;
  ProgramResult r = RunGameInWindow(user, data + "/iwad/Vorn.wad", {}, {"after 20 quit!"});
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("ALSA lib"), std::string::npos) << r.output;
  std::set<std::string> lines;
  for (size_t at = log.find("ALSA lib"); at != std::string::npos; at = log.find("ALSA lib", at + 1)) {
    std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_TRUE(lines.insert(line).second) << "twice in the log: " << line;
  }
}

}  // namespace
