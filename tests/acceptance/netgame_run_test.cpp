// A deathmatch server on Arena.wad with a map cycle of three maps and a time
// limit of one minute, and two clients on 127.0.0.1, as real processes: the
// server announces the rules, counts down and warps to the next map when
// the rule says, and both clients follow it there through the game packets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "accept_support.h"

namespace {

TEST(NetGameRun, DeathmatchServerCyclesThreeMapsAndBothClientsFollow) {
  REQUIRE_GAME_DATA(data);
  const std::string iwad = data + "/iwad/Arena.wad";
  const std::string port = std::to_string(FreeUdpPort());
  TempDir serverDir, clientDirs[2];
  PrepareUserDir(serverDir, /*realGame=*/true);
  KelvarneRun server;
  server.realGame = true;
  server.timeoutSeconds = 240;
  // Two warps take about 130 seconds: 29 seconds before the minute is up the
  // countdown of 31 seconds starts, checked every 10 seconds.
  server.args = {"-command", "net-ip-port " + port, "server-game-deathmatch 1",
                 "server-game-mapcycle \"t:1 01 02 03\"", "net init tcpip", "net server start",
                 "after 175 startcycle", "after 4900 quit!"};
  ProgramResult serverResult, clientResults[2];
  std::thread serverThread([&] { serverResult = RunKelvarne(serverDir, iwad, server); });
  bool serving = WaitForText(serverDir.file("Kelvarne.out"), "Server \"Brimwold\" started.\n", 60);

  std::vector<std::thread> clients;
  if (serving) {
    for (int i = 0; i < 2; i++) {
      PrepareUserDir(clientDirs[i], /*realGame=*/true);
      clients.emplace_back([&, i] {
        KelvarneRun run;
        run.realGame = true;
        run.timeoutSeconds = 240;
        run.args = {"-connect", "127.0.0.1:" + port, "-command", "after 4800 quit!"};
        clientResults[i] = RunKelvarne(clientDirs[i], iwad, run);
      });
    }
  }
  for (std::thread& t : clients) t.join();
  serverThread.join();

  std::string serverLog = ReadTextFile(serverDir.file("Kelvarne.out"));
  ASSERT_TRUE(serving) << serverLog;
  EXPECT_FALSE(serverResult.timedOut) << serverLog;
  // Both players came in, then the cycle ran through its rules twice.
  EXPECT_EQ(MissingInOrder(serverLog, {"NetSv_NewPlayerEnters: spawning player 1.\n",
                                       "NetSv_NewPlayerEnters: spawning player 2.\n"}),
            "")
      << serverLog;
  std::vector<std::string> cycle;
  for (const char* map : {"map02", "map03"}) {
    for (const char* line : {"MAP RULES: 1 MINUTES", "--- WARPING IN 30 SECONDS ---", "--- WARPING IN 15 SECONDS ---",
                             "--- WARPING IN 10 SECONDS ---", "--- WARPING IN 5 SECONDS ---"})
      cycle.emplace_back(line);
    cycle.push_back(std::string("SetupLevel: ") + map);
  }
  EXPECT_EQ(MissingInOrder(serverLog, cycle), "") << serverLog;

  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    std::string log = ReadTextFile(clientDirs[i].file("Kelvarne.out"));
    EXPECT_FALSE(clientResults[i].timedOut) << log;
    EXPECT_EQ(clientResults[i].exitCode, 0) << clientResults[i].output;
    // The client hears the countdown and follows to each map in turn.
    EXPECT_EQ(MissingInOrder(log, {"Connected.\n", "Game state: Map=1 Episode=1 Skill=2 Deathmatch\n",
                                   "MAP RULES: 1 MINUTES", "--- WARPING IN 5 SECONDS ---",
                                   "Game state: Map=2 Episode=1 Skill=2 Deathmatch\n", "SetupLevel: map02",
                                   "--- WARPING IN 5 SECONDS ---", "Game state: Map=3 Episode=1 Skill=2 Deathmatch\n",
                                   "SetupLevel: map03"}),
              "")
        << log;
  }
}

}  // namespace
