// Modem play with real processes: a dedicated server on Arena.wad answers a
// call on line 0 of the test's modem emulator, a client in a window under
// Xvfb dials it from line 1, joins and walks; then the client quits, which
// hangs the call up, and the server goes on waiting for the next call.
//
// Each program runs the console file ctl.cfg of its user folder every
// second; the test writes into it what the program is to do next, once the
// logs show that the step before it is done.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"
#include "modem_emulator.h"

namespace {

void Control(const TempDir& user, const std::string& lines) {
  std::ofstream out(user.file("ctl.tmp"));
  out << lines << "\n";
  out.close();
  std::rename(user.file("ctl.tmp").c_str(), user.file("ctl.cfg").c_str());
}

// The positions of player 1 that the server printed.
std::vector<std::pair<double, double>> PlayerOne(const std::string& log) {
  std::vector<std::pair<double, double>> out;
  static const std::regex line(R"(Console 1: X=(-?[0-9.e+-]+) Y=(-?[0-9.e+-]+))");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    out.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  return out;
}

bool Walked(const std::string& log) {
  auto at = PlayerOne(log);
  for (auto& a : at)
    for (auto& b : at)
      if (std::hypot(a.first - b.first, a.second - b.second) > 16) return true;
  return false;
}

std::string Trouble(const ProgramResult& r) {
  std::string why;
  if (r.timedOut) why += "timed out; ";
  if (r.signal) why += "signal " + std::to_string(r.signal) + "; ";
  if (!r.signal && r.exitCode != 0) why += "exit code " + std::to_string(r.exitCode) + "; ";
  for (const char* bad : {"runtime error", "AddressSanitizer"})
    if (r.output.find(bad) != std::string::npos) why += std::string(bad) + "; ";
  return why;
}

TEST(ModemRun, ServerAnswersAClientsCallAndTheyPlayOverIt) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  const std::string arena = data + "/iwad/Arena.wad";
  ModemEmulator modems;
  ASSERT_TRUE(modems.ok());
  TempDir serverDir, clientDir;
  PrepareUserDir(serverDir, /*realGame=*/true);
  PrepareUserDir(clientDir, /*realGame=*/true);
  Control(serverDir, "");
  Control(clientDir, "");
  const std::string serverLog = serverDir.file("Kelvarne.out"), clientLog = clientDir.file("Kelvarne.out");

  KelvarneRun server;
  server.realGame = true;
  server.timeoutSeconds = 600;
  server.args = {"-command", "net-modem-devices " + modems.Device(0), "net init modem", "net server start",
                 "after 35 \"makelocp 0\"", "repeat 2000 35 \"setcon 1; coord; setcon 0; exec ctl.cfg\""};
  ProgramResult serverResult, clientResult;
  std::thread serverThread([&] { serverResult = RunKelvarne(serverDir, arena, server); });
  const std::string waits = "Transport: the modem " + modems.Device(0) + " waits for a call.\n";
  bool answering = WaitForText(serverLog, waits, 300);

  std::thread clientThread;
  bool joined = false, walked = false;
  if (answering) {
    // The client dials on its first "net connect 0" and joins on a later one.
    KelvarneRun client;
    client.video = true;
    client.realGame = true;
    client.timeoutSeconds = 600;
    client.args = {"-width", "320", "-height", "240", "-command", "net-modem-devices " + modems.Device(1),
                   "net-modem-phone 555-0123", "net init modem",
                   "alias step \"+forward; after 20 -forward\"",
                   "repeat 2000 35 \"exec ctl.cfg\""};
    Control(clientDir, "net connect 0");
    clientThread = std::thread([&] { clientResult = RunKelvarne(clientDir, arena, client); });
    joined = WaitForText(serverLog, "NetSv_NewPlayerEnters: spawning player 1.\n", 400);
    if (joined) {
      Control(clientDir, "step");
      for (int i = 0; i < 1800 && !walked; i++) {
        walked = Walked(ReadTextFile(serverLog));
        if (!walked) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    Control(clientDir, "quit!");
    clientThread.join();
  }
  bool callEnded = WaitForText(serverLog, "Transport: the call ended (NO CARRIER).\n", 60);
  Control(serverDir, "quit!");
  serverThread.join();

  const std::string sLog = ReadTextFile(serverLog), cLog = ReadTextFile(clientLog);
  ASSERT_TRUE(answering) << sLog;
  EXPECT_TRUE(joined) << "server:\n" << sLog << "\nclient:\n" << cLog;
  EXPECT_TRUE(walked) << "the server never saw player 1 move:\n" << sLog;
  EXPECT_TRUE(callEnded) << sLog;
  EXPECT_EQ(Trouble(serverResult), "") << serverResult.output;
  EXPECT_EQ(Trouble(clientResult), "") << clientResult.output;
  EXPECT_EQ(MissingInOrder(sLog, {"N_Init: Modem initialized.\n", waits, "Transport: the call is up (CONNECT 57600).\n",
                                  "NetSv_NewPlayerEnters: spawning player 1.\n",
                                  "Transport: the call ended (NO CARRIER).\n"}),
            "")
      << sLog;
  EXPECT_EQ(MissingInOrder(cLog, {"Modem: #0, dial to: 555-0123\n",
                                  "Transport: dialling 555-0123; connect again once the call is up.\n",
                                  "Transport: the call is up (CONNECT 57600).\n", "Connected.\n"}),
            "")
      << cLog;
  std::vector<std::string> dialled = modems.Commands(1), answered = modems.Commands(0);
  EXPECT_NE(std::find(dialled.begin(), dialled.end(), "ATDT5550123"), dialled.end());
  EXPECT_NE(std::find(answered.begin(), answered.end(), "ATA"), answered.end());
  EXPECT_EQ(modems.HangUps(1), 1) << "the client hangs up when it quits";
  EXPECT_EQ(modems.HangUps(0), 0) << "the server heard the call end";
}

}  // namespace
