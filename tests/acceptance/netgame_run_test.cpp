// A deathmatch server on Arena.wad and two clients in windows, as real
// processes on 127.0.0.1. The clients play: Alpha turns to Bravo, who stands
// beside it, and shoots it; the kill message comes to both. Then the server
// starts its map cycle of three maps with a rule of one frag or one minute:
// the new game clears the frags (the frag rule is not met at once), the
// server announces the rules, counts down and warps to the next map when
// the time rule says, and both clients follow it there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"

namespace {

TEST(NetGameRun, DeathmatchPlayedAndCycledThroughThreeMapsByTwoClients) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  const std::string iwad = data + "/iwad/Arena.wad";
  const std::string port = std::to_string(FreeUdpPort());
  TempDir serverDir, clientDirs[2];
  PrepareUserDir(serverDir, /*realGame=*/true);
  KelvarneRun server;
  server.realGame = true;
  server.timeoutSeconds = 420;
  // The cycle starts once the kill is over; two warps take about 130
  // seconds more (29 seconds before the minute is up a countdown of 31
  // seconds starts; the rules are checked every 10 seconds).
  server.args = {"-command", "net-ip-port " + port, "server-game-deathmatch 1", "server-game-deathmatch-killmsg 1",
                 "server-game-mapcycle \"f:1, t:1 01 02 03\"", "net init tcpip", "net server start",
                 "after 3200 startcycle", "after 8100 quit!"};
  ProgramResult serverResult, clientResults[2];
  std::thread serverThread([&] { serverResult = RunKelvarne(serverDir, iwad, server); });
  bool serving = WaitForText(serverDir.file("Kelvarne.out"), "Server \"Brimwold\" started.\n", 60);

  // Alpha comes first and gets the start beside Bravo's, both facing west:
  // a quarter turn to the left faces Bravo, then Alpha fires its pistol. On
  // a busy machine Bravo's start and join can take a minute of Alpha's game
  // time: the shots begin after that.
  const std::vector<std::string> plays[2] = {
      {"net-name Alpha", "after 350 +left", "after 379 -left", "after 2200 +fire", "after 2800 -fire"},
      {"net-name Bravo"}};
  std::vector<std::thread> clients;
  for (int i = 0; serving && i < 2; i++) {
    PrepareUserDir(clientDirs[i], /*realGame=*/true);
    KelvarneRun run;
    run.video = true;
    run.realGame = true;
    run.timeoutSeconds = 420;
    run.args = {"-width", "320", "-height", "240", "-connect", "127.0.0.1:" + port, "-command"};
    run.args.insert(run.args.end(), plays[i].begin(), plays[i].end());
    run.args.push_back("after 8000 quit!");
    clients.emplace_back([&, i, run] { clientResults[i] = RunKelvarne(clientDirs[i], iwad, run); });
    if (i == 0) WaitForText(serverDir.file("Kelvarne.out"), "NetSv_NewPlayerEnters: spawning player 1.\n", 60);
  }
  for (std::thread& t : clients) t.join();
  serverThread.join();

  std::string serverLog = ReadTextFile(serverDir.file("Kelvarne.out"));
  ASSERT_TRUE(serving) << serverLog;
  EXPECT_FALSE(serverResult.timedOut) << serverLog;
  EXPECT_EQ(MissingInOrder(serverLog, {"NetSv_NewPlayerEnters: spawning player 1.\n",
                                       "NetSv_NewPlayerEnters: spawning player 2.\n", "Alpha gunned down Bravo with a sidearm."}),
            "")
      << serverLog;
  std::vector<std::string> cycle;
  for (const char* map : {"map02", "map03"}) {
    for (const char* line : {"MAP RULES: 1 MINUTES OR 1 FRAGS", "--- WARPING IN 30 SECONDS ---",
                             "--- WARPING IN 15 SECONDS ---", "--- WARPING IN 10 SECONDS ---",
                             "--- WARPING IN 5 SECONDS ---"})
      cycle.emplace_back(line);
    cycle.push_back(std::string("SetupLevel: ") + map);
  }
  EXPECT_EQ(MissingInOrder(serverLog, cycle), "") << serverLog;
  // The frag was cleared with the new game of the cycle: the frag rule never
  // met, the warps came from the time rule.
  EXPECT_EQ(serverLog.find("REACHES"), std::string::npos) << serverLog;

  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    std::string log = ReadTextFile(clientDirs[i].file("Kelvarne.out"));
    EXPECT_FALSE(clientResults[i].timedOut) << log;
    EXPECT_EQ(clientResults[i].exitCode, 0) << clientResults[i].output;
    // The client hears of the kill and the countdown and follows to each map.
    EXPECT_EQ(MissingInOrder(log, {"Connected.\n", "Game state: Map=1 Episode=1 Skill=2 Deathmatch\n",
                                   "Alpha gunned down Bravo with a sidearm.", "MAP RULES: 1 MINUTES OR 1 FRAGS",
                                   "--- WARPING IN 5 SECONDS ---", "Game state: Map=2 Episode=1 Skill=2 Deathmatch\n",
                                   "SetupLevel: map02", "--- WARPING IN 5 SECONDS ---",
                                   "Game state: Map=3 Episode=1 Skill=2 Deathmatch\n", "SetupLevel: map03"}),
              "")
        << log;
  }
}

}  // namespace
