// The commands of the project's README as a user types them: the dedicated
// server line and the line that joins it, run as the README writes them
// (the run tree's program started in a folder that reaches the run tree's
// data, as ./run.sh starts it in build/run/), with the real IWAD for the
// README's example path, 127.0.0.1 for its example address and a free port
// for its port number.
#include <gtest/gtest.h>
#include <signal.h>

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

void Start(Program& run, const std::vector<std::string>& words) {
  LinkRunData(run.dir.path());
  run.thread = std::thread([&run, words] {
    ProgramOptions options;
    options.workDir = run.dir.path();
    options.env = {"ASAN_OPTIONS=detect_leaks=0", "ALSOFT_DRIVERS=null"};
    options.timeoutSeconds = 900;  // a bound: the test stops both runs
    options.started = [&run](int p) { run.pid = p; };
    run.result = RunProgram(KelvarnePath(), words, options);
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

}  // namespace
