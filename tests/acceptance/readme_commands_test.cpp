// The commands of the project's README as a user types them: the dedicated
// server line and the line that joins it, run as the README writes them
// (the run tree's program started in a folder that reaches the run tree's
// data, as ./run.sh starts it in build/run/), with the real IWAD for the
// README's example path, 127.0.0.1 for its example address and a free port
// for its port number.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"

namespace {

// The words of a shell line (double quotes group words), or none.
std::vector<std::string> ShellWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

// The words after "./run.sh" of the README's first command line that starts
// with the prefix and holds the word; comments after '#' are dropped.
std::vector<std::string> ReadmeCommand(const std::string& prefix, const std::string& holding) {
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/README.md");
  std::string line;
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
    std::string command = line.substr(start);
    size_t comment = command.find(" #");
    if (comment != std::string::npos) command.resize(comment);
    std::vector<std::string> words = ShellWords(command);
    bool holds = false;
    for (const std::string& w : words) holds = holds || w == holding;
    if (holds && !words.empty()) return std::vector<std::string>(words.begin() + 1, words.end());
  }
  return {};
}

// The words of the README's first command line that starts with the
// prefix (after "&&" when the line makes a folder first) and holds the word.
std::vector<std::string> ReadmeLine(const std::string& prefix, const std::string& holding) {
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/README.md");
  std::string line;
  while (std::getline(in, line)) {
    size_t start = line.find(prefix);
    if (start == std::string::npos) continue;
    std::vector<std::string> words = ShellWords(line.substr(start));
    for (const std::string& w : words)
      if (w == holding) return words;
  }
  return {};
}

// The README's example values made real.
void MakeReal(std::vector<std::string>& words, const std::string& iwad, const std::string& port) {
  for (size_t i = 0; i < words.size(); i++) {
    std::string& w = words[i];
    if (w.find("/path/to/") == 0) w = iwad;
    for (size_t at; (at = w.find("13209")) != std::string::npos;) w.replace(at, 5, port);
    if (i > 0 && words[i - 1] == "-connect") w = "127.0.0.1" + w.substr(w.find(':'));
  }
}

struct Program {
  TempDir dir;
  std::atomic<int> pid{0};
  ProgramResult result;
  std::thread thread;
  std::string Log() const { return dir.file("Kelvarne.out"); }
};

void Start(Program& run, const std::vector<std::string>& words, const std::string& program = KelvarnePath()) {
  LinkRunData(run.dir.path());
  run.thread = std::thread([&run, words, program] {
    ProgramOptions options;
    options.workDir = run.dir.path();
    options.env = {"ASAN_OPTIONS=detect_leaks=0", "ALSOFT_DRIVERS=null"};
    options.timeoutSeconds = 900;  // a bound: the test stops both runs
    options.started = [&run](int p) { run.pid = p; };
    run.result = RunProgram(program, words, options);
  });
}

TEST(ReadmeCommandsRun, TheDedicatedServerLineServesAndTheJoinLineJoinsIt) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  std::vector<std::string> serverWords = ReadmeCommand("./run.sh -dedicated", "-dedicated");
  std::vector<std::string> clientWords = ReadmeCommand("./run.sh ", "-connect");
  ASSERT_FALSE(serverWords.empty()) << "no dedicated server line in the README";
  ASSERT_FALSE(clientWords.empty()) << "no line with -connect in the README";
  const std::string port = std::to_string(FreeUdpPort());
  MakeReal(serverWords, data + "/iwad/Vorn2.wad", port);
  MakeReal(clientWords, data + "/iwad/Vorn2.wad", port);

  Program server, client;
  Start(server, serverWords);
  bool serving = WaitForText(server.Log(), "Con_StartupInit: Init startup screen.\n", 600) &&
                 WaitForText(server.Log(), "started.\n", 300);
  bool joined = false;
  if (serving) {
    Start(client, clientWords);
    joined = WaitForText(client.Log(), "Connected.\n", 600) &&
             WaitForText(server.Log(), "NetSv_NewPlayerEnters: spawning player 1.\n", 300) &&
             WaitForText(client.Log(), "Game state: Map=1", 300);
  }
  // Neither ends by itself: both are stopped once the joining is over.
  for (Program* r : {&server, &client})
    if (r->pid.load() > 0) kill(r->pid.load(), SIGKILL);
  server.thread.join();
  if (client.thread.joinable()) client.thread.join();
  std::string serverLog = ReadTextFile(server.Log()), clientLog = ReadTextFile(client.Log());
  ASSERT_TRUE(serving) << "the server line opened no server:\n" << serverLog;
  ASSERT_TRUE(joined) << clientLog << "\n---- server:\n" << serverLog;
  EXPECT_EQ(MissingInOrder(clientLog, {"Connected.\n", "Game state: Map=1"}), "") << clientLog;
}

// The deathmatch line serves a deathmatch, and the line of a second copy
// with a user folder of its own (its ~ a folder of the test, its $PWD the
// project, so that $PWD/build/run is the run tree) joins it: the two copies
// keep their logs apart.
TEST(ReadmeCommandsRun, TheDeathmatchLineServesADeathmatchThatASecondCopyJoins) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  std::vector<std::string> serverWords = ReadmeCommand("./run.sh -dedicated", "server-game-deathmatch 1");
  std::vector<std::string> copyWords = ReadmeLine("build/run/Kelvarne -userdir", "-connect");
  ASSERT_FALSE(serverWords.empty()) << "no deathmatch server line in the README";
  ASSERT_GE(copyWords.size(), 2u) << "no line of a second copy in the README";
  const std::string port = std::to_string(FreeUdpPort());
  MakeReal(serverWords, data + "/iwad/Vorn2.wad", port);
  // The test's port: the first line of the README's -command.
  auto command = std::find(serverWords.begin(), serverWords.end(), "-command");
  ASSERT_NE(command, serverWords.end()) << "the deathmatch line runs no console lines";
  serverWords.insert(command + 1, "net-ip-port " + port);
  Program server, client;
  const std::string home = client.dir.file("home");
  const std::string program = KelvarnePath();
  const std::string runDir = program.substr(0, program.rfind('/'));
  std::vector<std::string> copyArgs;
  for (size_t i = 1; i < copyWords.size(); i++) {
    std::string w = copyWords[i];
    if (w.rfind("~/", 0) == 0) w = home + w.substr(1);
    if (w.rfind("$PWD/build/run", 0) == 0) w = runDir + w.substr(14);
    copyArgs.push_back(w);
  }
  ASSERT_EQ(copyWords[0], "build/run/Kelvarne") << "the second copy is not the run tree's program";
  MakeReal(copyArgs, data + "/iwad/Vorn2.wad", port);
  for (std::string& w : copyArgs)
    if (w.rfind("127.0.0.1:", 0) == 0) w = "127.0.0.1:" + port;
  std::string userDir;
  for (size_t i = 0; i + 1 < copyArgs.size(); i++)
    if (copyArgs[i] == "-userdir") userDir = copyArgs[i + 1];
  ASSERT_FALSE(userDir.empty()) << "the second copy names no user folder";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(userDir.c_str(), 0755), 0);

  Start(server, serverWords);
  bool serving = WaitForText(server.Log(), "Con_StartupInit: Init startup screen.\n", 600) &&
                 WaitForText(server.Log(), "started.\n", 300);
  const std::string copyLog = userDir + "/Kelvarne.out";
  bool joined = false;
  if (serving) {
    Start(client, copyArgs, program);
    joined = WaitForText(copyLog, "Connected.\n", 600) && WaitForText(copyLog, "Game state: Map=1", 300);
  }
  for (Program* r : {&server, &client})
    if (r->pid.load() > 0) kill(r->pid.load(), SIGKILL);
  server.thread.join();
  if (client.thread.joinable()) client.thread.join();
  std::string serverLog = ReadTextFile(server.Log()), clientLog = ReadTextFile(copyLog);
  ASSERT_TRUE(serving) << "the deathmatch line opened no server:\n" << serverLog;
  ASSERT_TRUE(joined) << clientLog << "\n---- server:\n" << serverLog;
  std::string state = clientLog.substr(clientLog.find("Game state: Map=1"));
  state.resize(state.find('\n'));
  EXPECT_EQ(state.rfind("Game state: Map=1 Episode=1 Skill=", 0), 0u) << state;
  EXPECT_TRUE(state.size() > 11 && state.compare(state.size() - 11, 11, " Deathmatch") == 0) << state;
  EXPECT_EQ(ReadTextFile(client.Log()), "") << "the second copy wrote into the folder it was started in";
}

}  // namespace
