// The dedicated server's text console in its terminal form.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console_fixture.h"
#include "engine/core/input/i_input.h"
#include "engine/core/system/sys_con.h"

namespace {

// Runs the console over two pipes in place of a terminal: bytes written to in[1] arrive as typed
// keys, and the drawing goes to out[1]. The tests check the console's cell grid, not the drawn
// bytes. With 10 rows, row 9 is the command line and row 8 holds the newest output.
class TextConsoleTest : public ConsoleTest {
 protected:
  int in[2], out[2];
  static constexpr int kHeight = 10;

  void SetUp() override {
    ConsoleTest::SetUp();
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    // Without this, reading an empty pipe would wait for ever, as both write ends stay open in
    // this process. Drain relies on it to end its loop.
    fcntl(in[0], F_SETFL, O_NONBLOCK);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    Sys_ConOpen(in[0], out[1], true, 80, kHeight);
  }
  void TearDown() override {
    Sys_ConClose();
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    ConsoleTest::TearDown();
  }
  std::string Row(int row) {
    Drain();
    std::string s;
    for (int c = 0; c < 80; c++) s += Sys_ConCell(c, row)->ch;
    // For a blank row the search gives npos, and npos + 1 wraps to 0, so the result is an empty
    // string.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  void Drain() {
    char buf[4096];
    while (read(out[0], buf, sizeof buf) > 0) {
    }
  }
};

TEST_F(TextConsoleTest, LongTextContinuesOnTheNextRow) {
  // 100 characters on 80 columns fill one row and leave 20 for the next.
  Sys_ConPrint(0x80, std::string(100, 'x').c_str());
  EXPECT_EQ(Row(kHeight - 3), std::string(80, 'x'));
  EXPECT_EQ(Row(kHeight - 2), std::string(20, 'x'));
}

TEST_F(TextConsoleTest, TrailingLineFeedLeavesNoEmptyRow) {
  Sys_ConPrint(0x80, "first\n");
  EXPECT_EQ(Row(kHeight - 2), "first");
  Sys_ConPrint(0x80, "second\n");
  EXPECT_EQ(Row(kHeight - 3), "first");
  EXPECT_EQ(Row(kHeight - 2), "second");
}

TEST_F(TextConsoleTest, OutputScrollsAndTheCommandLineStays) {
  Sys_ConUpdateCmdLine("typed");
  for (int i = 0; i < 20; i++) Sys_ConPrint(0x80, ("line " + std::to_string(i) + "\n").c_str());
  EXPECT_EQ(Row(kHeight - 2), "line 19");
  EXPECT_EQ(Row(0), "line " + std::to_string(20 - (kHeight - 1)));
  EXPECT_EQ(Row(kHeight - 1), ">typed");
  EXPECT_EQ(Sys_ConCell(0, kHeight - 1)->attrib, 14);
}

TEST_F(TextConsoleTest, ControlCharactersCannotDriveTheTerminal) {
  // The escape byte is shown as a question mark and the tab as one blank; the rest of the sequence
  // stays as plain text.
  Sys_ConPrint(0x80, "a\x1b[2Jb\tc\n");
  EXPECT_EQ(Row(kHeight - 2), "a?[2Jb c");
}

TEST_F(TextConsoleTest, AttributesFromPrintFlags) {
  const std::pair<int, int> cases[] = {
      {0x80, 7}, {0x40, 14}, {0xC0, 6}, {0x180, 15}, {0x92, 4}, {0x10, 12}, {0, 8}};
  for (auto [flags, attrib] : cases) {
    Sys_ConSetAttrib(flags);
    EXPECT_EQ(Sys_ConAttrib(), attrib) << "flags 0x" << std::hex << flags;
  }
}

// Carriage return and line feed each give 13, and both erase bytes give 127. An escape byte with
// nothing after it counts as the key 27.
TEST_F(TextConsoleTest, KeyBytesBecomeKeyCodes) {
  const struct {
    std::string bytes;
    std::vector<int> codes;
  } cases[] = {
      {"\x1b[A\x1b[B", {130, 131}},
      {"\x1bOA", {130}},
      {"ab\r\n", {'a', 'b', 13, 13}},
      {"\x7f\x08\t", {127, 127, 9}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[H\x1b[F", {161, 162, 163, 164, 165, 166}},
      {"\x1b", {27}},
      {"\x1b[1;5A" "z", {'z'}},  // an unknown sequence is skipped whole
      {"\x01", {}},
  };
  for (const auto& c : cases) {
    std::vector<int> codes;
    Sys_ConDecodeKeys(reinterpret_cast<const unsigned char*>(c.bytes.data()), static_cast<int>(c.bytes.size()),
                      &codes);
    EXPECT_EQ(codes, c.codes);
  }
}

TEST_F(TextConsoleTest, TypedKeysEditAndRunTheCommandLine) {
  Con_SetOpen(0);  // a dedicated console stays open
  ASSERT_EQ(conPanel.active, 1);
  // The 0x7f byte erases the x before the i is added, which leaves "echo hi".
  std::string keys = "echo hx\x7fi";
  ASSERT_EQ(write(in[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  BW_DispatchEvents();
  EXPECT_EQ(Row(kHeight - 1), ">echo hi");
  ASSERT_EQ(write(in[1], "\r", 1), 1);
  BW_DispatchEvents();
  EXPECT_EQ(Row(kHeight - 3), ">echo hi");
  EXPECT_EQ(Row(kHeight - 2), "hi");
  EXPECT_EQ(Row(kHeight - 1), ">");
  EXPECT_EQ(Con_LineCount(), 0);  // the text buffer is not used on a dedicated server
  // The up arrow brings the last command back into the command line.
  ASSERT_EQ(write(in[1], "\x1b[A", 3), 3);
  BW_DispatchEvents();
  EXPECT_EQ(Row(kHeight - 1), ">echo hi");
}

}  // namespace

// The real start on a pseudo-terminal that is the controlling terminal.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>

namespace {

bool stopLoop = false;
int StopLoop(int, char**) {
  stopLoop = true;
  return 1;
}

// Returns what has arrived once the wanted text is in it, the rounds run out or the read fails.
// Each round waits at most 10 ms, so 500 silent rounds take about five seconds.
std::string ReadUntil(int fd, const std::string& wanted, int maxPolls = 500) {
  std::string got;
  for (int i = 0; i < maxPolls && got.find(wanted) == std::string::npos; i++) {
    pollfd p{fd, POLLIN, 10};
    if (poll(&p, 1, 10) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

TEST_F(ConsoleTest, TerminalConsoleOnAPseudoTerminal) {
  int master, slave;
  winsize ws{};
  ws.ws_row = 12;
  ws.ws_col = 80;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  static Ccmd stop[] = {{"stoploop", StopLoop, nullptr}, {nullptr, nullptr, nullptr}};
  // Registered before the fork so that the child has the command too.
  Con_RegisterCommands(stop);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(master);
    // Only a session leader without a controlling terminal can take one, so this must come before
    // TIOCSCTTY.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    Sys_ConInit();
    Con_SetOpen(1);
    for (int i = 0; i < 1000 && !stopLoop; i++) {
      BW_DispatchEvents();
      usleep(5000);
    }
    Con_Print("done\n");
    // Leaves without running the test program's exit handlers a second time. The child's stopLoop
    // is its own copy, so the exit status tells the parent whether the command ran.
    _exit(stopLoop ? 0 : 2);
  }
  // With this copy open, the master would not report the end when the child exits.
  close(slave);
  // The title shows that the console has started, so the keys are sent only after it.
  std::string screen = ReadUntil(master, "Dedicated\x07");
  EXPECT_NE(screen.find("\x1b]0;Brimwold 1.7.7 / Dedicated\x07"), std::string::npos);
  // The up arrow recalls "echo pty", eight erase bytes remove its eight characters, and "stoploop"
  // takes its place.
  const char keys[] = "echo pty\r\x1b[A\x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7fstoploop\r";
  ASSERT_EQ(write(master, keys, sizeof keys - 1), static_cast<ssize_t>(sizeof keys - 1));
  screen = ReadUntil(master, "done");
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(screen.find(">echo pty"), std::string::npos);
  // A colour sequence ends in m, so "mpty" matches the command's output and not the typed line,
  // where a blank precedes "pty".
  EXPECT_NE(screen.find("mpty"), std::string::npos);  // the echoed output, after its colour
  // Raw mode: the typed keys are not echoed by the terminal itself.
  EXPECT_EQ(screen.find("echo pty\r\n"), std::string::npos) << screen;
}

}  // namespace
