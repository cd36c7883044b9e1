// The real program on the real data: a scripted dedicated run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kv_program.h"
#include "kv_test.h"

// Starts the built program as a child process in dedicated mode on real game data, waits for it to
// end, and then reads the log it left in a temporary user directory. The log must show the
// start-up steps in order with the echoed command after them, and the quit must leave a
// configuration file behind.
extern char** environ;

namespace {

// Gives the child's exit code, or -1 both when it could not be started and when a signal ended it,
// so a test that expects 0 fails in either case.
int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> env;
  // strncmp gives 0 on a match, so only entries that match neither display prefix are passed on.
  for (char** e = environ; *e; e++)
    if (strncmp(*e, "DISPLAY=", 8) && strncmp(*e, "WAYLAND_DISPLAY=", 16)) env.push_back(*e);
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Dedicated, ScriptedRunLogsTheStepsPrintsAndWritesTheConfiguration) {
  REQUIRE_GAME_DATA(data);
  TempDir dir;
  LinkRunData(dir.path());
  int code = RunProgram({std::string(KV_RUN_DIR) + "/Kelvarne", "-dedicated", "-userdir", dir.path(), "-iwad",
                         data + "/iwad/Vorn.wad", "-command", "echo hello", "quit!"});
  std::ifstream in(dir.file("Kelvarne.out"));
  std::stringstream s;
  s << in.rdbuf();
  std::string log = s.str();
  EXPECT_EQ(code, 0) << log;
  size_t at = 0;
  for (const char* line : {"Con_Init: Initializing the console.\n", "Z_Init: Init zone memory allocation daemon.\n",
                           "Parsing configuration files.\n", "W_Init: Init WADfiles.\n",
                           "Sys_Init: Setting up machine state.\n", "R_Init: Init the refresh daemon.\n",
                           "Net_InitGame: Initializing game data.\n", "Con_StartupInit: Init startup screen.\n",
                           "hello\n"}) {
    // Searching from the previous hit makes a line that occurs only before its predecessor count
    // as missing.
    size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nlog:\n" << log;
    at = found;
  }
  EXPECT_TRUE(std::ifstream(dir.file("Ostyl.cfg")).good());
}

}  // namespace
