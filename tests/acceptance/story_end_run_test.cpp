// Leaving a map whose story runs after it (its debriefing): a small map of
// the test takes the map's name, and its player walks over the exit line in
// front of it. The story runs once, with a key pressed during it or without
// one, and the game goes on: after E1M8 to the episode's end, after MAP06
// through the intermission to MAP07, after MAP30 to the cast of monsters.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"
#include "step_support.h"
#include "tools/wadwriter/wad_writer.h"

namespace {

// Two rooms with the exit (walk over once, special 52) between them; the
// player starts in the first, facing the line 192 units ahead.
void WriteExitMap(const TempDir& user, const std::string& map) {
  wad::MapDesc desc;
  desc.rooms.push_back(wad::Room::rect(0, 0, 256, 256));
  desc.rooms.push_back(wad::Room::rect(256, 0, 512, 256));
  for (wad::Room& room : desc.rooms) {
    room.floorFlat = "FLOOR4_8";
    room.ceilingFlat = "CEIL3_5";
    room.wall = "STARTAN3";
    room.edges.assign(room.outline.size(), wad::Edge{});
    for (wad::Edge& edge : room.edges) edge.special = 52;  // the outer walls are never crossed
  }
  desc.things.push_back({64, 128, 0, 1});
  wad::Writer pwad, gwa;
  pwad.addMap(map, desc);
  gwa.addGLMap(map, desc);
  pwad.save(user.file("exit.wad"), false);
  gwa.save(user.file("exit.gwa"), false);
}

struct StoryRun {
  std::string log;
  bool timedOut = false;
  int exitCode = -1;
  std::string output;
  bool windowFound = false;
};

// Plays the map of the IWAD up to its exit; `during` runs on the test's side
// once the story has started (the user folder, the window and the log's path).
StoryRun PlayToTheExit(const std::string& iwad, const std::string& map,
                       const std::function<void(const TempDir&, const std::string&, const std::string&)>& during) {
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  WriteExitMap(user, map);
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = 900;  // a bound for a busy machine
  run.args = WarpOf(map);
  for (const char* arg : {"-skill", "3", "-file"}) run.args.push_back(arg);
  run.args.push_back(user.file("exit.wad"));
  for (const char* arg : {"-width", "640", "-height", "400", "-verbose", "-command", "after 35 +forward",
                          "after 105 -forward"})
    run.args.push_back(arg);
  for (const std::string& line : StepLines(user, 6)) run.args.push_back(line);
  std::atomic<int> pid{0};
  run.started = [&pid](int p) { pid = p; };
  ProgramResult result;
  std::thread program([&] { result = RunKelvarne(user, iwad, run); });

  StoryRun out;
  const std::string log = user.file("Kelvarne.out");
  if (WaitForText(log, "FI_Debriefing: " + map + "\n", 300)) {
    std::string window = FocusWindowOf(pid.load());
    out.windowFound = !window.empty();
    if (out.windowFound) during(user, window, log);
  }
  RunStep(user, 6, {"quit!"});
  program.join();
  out.log = ReadTextFile(log);
  out.timedOut = result.timedOut;
  out.exitCode = result.exitCode;
  out.output = result.output;
  return out;
}

// Presses Space during the story until the log shows what the key leads
// to (a key in the story's first second is not taken, and is pressed again);
// false when it never does.
bool KeyUntil(const std::string& window, const std::string& log, const std::string& text) {
  for (int i = 0; i < 10; i++) {
    KeysTo(window, {"space"});
    if (WaitForCount(log, text, 1, 4)) return true;
  }
  return false;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// E1M8 ends the episode: the story, then its end picture waits for a key;
// after that key the game stays at the episode's end, and a further key
// does not start the story again.
TEST(StoryEndRun, E1M8GoesOnToTheEpisodesEnd) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  REQUIRE_XDOTOOL();
  for (bool keyDuringStory : {false, true}) {
    SCOPED_TRACE(keyDuringStory ? "a key during the story" : "no key during the story");
    StoryRun r = PlayToTheExit(
        data + "/iwad/Vorn.wad", "E1M8", [&](const TempDir& user, const std::string& window, const std::string& log) {
          // A key skips the story to the end picture, which waits for a key.
          if (keyDuringStory && !KeyUntil(window, log, "FI_Ticker: the script waits for a key.\n")) return;
          if (!WaitForText(log, "FI_Ticker: the script waits for a key.\n", 300)) return;
          // Each key is followed by a step whose echo, read a second of tics
          // later, shows that the program has taken the key.
          for (int key = 1; key <= 2; key++) {
            KeysTo(window, {"space"});
            const std::string taken = "key-" + std::to_string(key) + "-taken";
            RunStep(user, key, {"echo " + taken});
            if (!WaitForText(log, "\n" + taken + "\n", 120)) return;
          }
          RunStep(user, 3, {"echo at-the-end"});
          WaitForText(log, "\nat-the-end\n", 120);
        });
    ASSERT_TRUE(r.windowFound) << r.log;
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(MissingInOrder(r.log, {"SetupLevel: E1M8 (GL data found)\n", "FI_Debriefing: E1M8\n",
                                     "FI_Ticker: the script waits for a key.\n", "\nat-the-end\n"}),
              "")
        << r.log;
    EXPECT_EQ(Count(r.log, "FI_Debriefing: E1M8\n"), 1) << r.log;
    EXPECT_EQ(Count(r.log, "\nSetupLevel: "), 1) << r.log;
  }
}

// MAP06's story, skipped or read to its end, is followed by the
// intermission (left with two presses of use) and MAP07.
TEST(StoryEndRun, Map06GoesOnThroughTheIntermissionToMap07) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  REQUIRE_XDOTOOL();
  for (bool keyDuringStory : {false, true}) {
    SCOPED_TRACE(keyDuringStory ? "a key during the story" : "no key during the story");
    StoryRun r = PlayToTheExit(
        data + "/iwad/Vorn2.wad", "MAP06", [&](const TempDir& user, const std::string& window, const std::string& log) {
          if (keyDuringStory && !KeyUntil(window, log, "WI_Start: ")) return;
          if (!WaitForText(log, "WI_Start: ", 300)) return;
          RunStep(user, 1, {"+use", "after 3 -use", "after 70 +use", "after 73 -use"});
          WaitForText(log, "SetupLevel: map07 ", 300);  // the level names its map in small letters
        });
    ASSERT_TRUE(r.windowFound) << r.log;
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(MissingInOrder(r.log, {"SetupLevel: map06 (GL data found)\n", "FI_Debriefing: MAP06\n", "WI_Start: ",
                                     "SetupLevel: map07 (GL data found)\n"}),
              "")
        << r.log;
    EXPECT_EQ(Count(r.log, "FI_Debriefing: MAP06\n"), 1) << r.log;
  }
}

// MAP30's story is followed by the cast of monsters on its own background
// (a key during the story goes straight to it); a key during the cast ends
// it, and the level is completed with its intermission.
TEST(StoryEndRun, Map30ReachesTheCastCall) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  REQUIRE_XDOTOOL();
  auto lumps = ReadWadLumps(data + "/iwad/Vorn2.wad");
  Picture back = DecodePatch(lumps.at("BOSSBACK"));
  Image shot;
  bool shotTaken = false;
  StoryRun r = PlayToTheExit(
      data + "/iwad/Vorn2.wad", "MAP30", [&](const TempDir& user, const std::string& window, const std::string& log) {
        // The cast starts with its own music.
        if (!KeyUntil(window, log, "S_StartMusic: evil.")) return;
        // The screenshot's step is read up to a second of tics later, when the
        // cast's first frames are drawn.
        RunStep(user, 1, {"screenshot"});
        shotTaken = WaitForText(log, "Wrote VORN00.TGA.", 120) && ReadTga(user.file("VORN00.TGA"), &shot);
        KeysTo(window, {"space"});
        WaitForText(log, "WI_Start: ", 120);
      });
  ASSERT_TRUE(r.windowFound) << r.log;
  ASSERT_FALSE(r.timedOut) << r.log;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(MissingInOrder(r.log, {"SetupLevel: map30 (GL data found)\n", "FI_Debriefing: MAP30\n", "WI_Start: "}), "")
      << r.log;
  EXPECT_EQ(Count(r.log, "FI_Debriefing: MAP30\n"), 1) << r.log;
  ASSERT_TRUE(shotTaken) << r.log;
  Screen screen(shot, lumps.at("PLAYPAL"));
  EXPECT_LT(screen.Error(back, 0, 0), 30) << "the cast's background is not on the screen";
}

}  // namespace
