// The game clock, the mixer, threads and the yes/no question without a
// display.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <limits>

#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_mixer.h"
#include "engine/core/system/sys_thread.h"
#include "engine/core/system/sys_timer.h"
#include "engine/core/system/sys_window.h"
#include "kv_test.h"

namespace {

// Time in milliseconds that FakeClock reports. It lives at namespace scope because the clock
// source is a plain function with no object to keep it in.
uint64_t fakeNow = 0;
uint64_t FakeClock() { return fakeNow; }

class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeNow = 5000;  // any origin
    Sys_SetClockSource(FakeClock);
  }
  // Later tests must not go on reading fakeNow, which stands still unless a test moves it.
  void TearDown() override { Sys_SetClockSource(nullptr); }
};

TEST_F(Clock, CountsFromFirstReadingAndCutsTics) {
  // The first reading sets the origin, so it has to come before fakeNow moves: the cases below
  // count from 5000.
  EXPECT_EQ(Sys_ElapsedMs(), 0u);
  struct {
    uint64_t ms;
    // Tics are ms * 35 / 1000 rounded down: 999 ms gives 34.965, so 34, and 28 ms gives 0.98, so
    // 0, while 29 ms gives 1.015. The step from 2000 back to 28 also shows that a reading follows
    // the source and isn't held at an earlier maximum.
    int tics;
  } cases[] = {{999, 34}, {1000, 35}, {2000, 70}, {28, 0}, {29, 1}};
  for (auto c : cases) {
    fakeNow = 5000 + c.ms;
    EXPECT_EQ(Sys_ElapsedTics(), c.tics) << c.ms << " ms";
    EXPECT_EQ(Sys_ElapsedMs(), c.ms);
  }
  fakeNow = 5000 + 1500;
  EXPECT_DOUBLE_EQ(Sys_ElapsedSeconds(), 1.5);
}

TEST_F(Clock, NewRateRecountsFromTheWholeTime) {
  // Fixes the origin at 5000. Without this call the first reading would come after the added
  // second and count 0 tics.
  Sys_ElapsedMs();
  fakeNow += 1000;
  EXPECT_EQ(Sys_ElapsedTics(), 35);
  Sys_SetTicRate(70);
  // The whole second is recounted at the new rate, 1000 * 70 / 1000 = 70; the 35 tics counted
  // before aren't kept and added to.
  EXPECT_EQ(Sys_ElapsedTics(), 70);
  // A rate that cannot count time is refused.
  Sys_SetTicRate(0.0f);
  // NaN needs its own case because it fails both rate <= 0 and rate > 0, so a check written the
  // first way would let it in.
  Sys_SetTicRate(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(Sys_ElapsedTics(), 70);
  // So is one that would run the tic count past its range.
  Sys_SetTicRate(2147483647.0f);
  // As a float that rate rounds up to 2147483648, so the one second gone by would already give one
  // tic more than a 32-bit int holds.
  EXPECT_EQ(Sys_ElapsedTics(), 70);
  Sys_SetTicRate(3500);
  EXPECT_EQ(Sys_ElapsedTics(), 3500);
}

TEST_F(Clock, DoesNotWrapAfterFortyNineDays) {
  Sys_ElapsedMs();
  // 4,320,000,000 ms, where 2^32 is 4,294,967,296: a 32-bit count would have started again and
  // show about 25 million.
  const uint64_t fiftyDays = 50ull * 24 * 3600 * 1000;  // above 2^32 ms
  fakeNow += fiftyDays;
  EXPECT_EQ(Sys_ElapsedMs64(), fiftyDays);
  // The product needs 64 bits, but the result, 151,200,000 tics, fits an int.
  EXPECT_EQ(Sys_ElapsedTics(), static_cast<int>(fiftyDays * 35 / 1000));
}

TEST(Mixer, VolumesThroughAvailableLinesOnly) {
  ArgInit("Kelvarne");
  EXPECT_EQ(Sys_MixerAccess(MIXER_LINE_CD, MIXER_GET, 0, 0), -1);  // not started
  // Offered before the mixer starts. The CD line isn't offered at all, which is why it still gives
  // -1 at the end.
  Sys_MixerOfferLine(MIXER_LINE_SYNTH);
  ASSERT_EQ(Sys_InitMixer(), 1);
  // An out-of-range volume is accepted and clamped to 0..255, not refused: 300 reads back as 255,
  // and -4 below gives a gain of 0.
  EXPECT_EQ(Sys_MixerAccess(MIXER_LINE_SYNTH, MIXER_SET, 0, 300), 0);
  EXPECT_EQ(Sys_MixerQuery(MIXER_LINE_SYNTH, MIXER_GET, 0), 255);
  EXPECT_EQ(Sys_MixerAccess(MIXER_LINE_SYNTH, MIXER_SET, 0, 128), 0);
  EXPECT_EQ(Sys_MixerQuery(MIXER_LINE_SYNTH, MIXER_GET, 0), 128);
  EXPECT_EQ(Sys_MixerAccess(MIXER_LINE_SYNTH, MIXER_SET, 0, -4), 0);
  EXPECT_FLOAT_EQ(Sys_MixerGain(MIXER_LINE_SYNTH), 0.0f);
  EXPECT_EQ(Sys_MixerAccess(2, MIXER_GET, 0, 0), -1);
  EXPECT_EQ(Sys_MixerAccess(MIXER_LINE_SYNTH, MIXER_GET, 1, 0), -1);  // reserved must be 0
  EXPECT_EQ(Sys_MixerAccess(MIXER_LINE_SYNTH, 7, 0, 0), -1);
  EXPECT_EQ(Sys_MixerAccess(MIXER_LINE_CD, MIXER_GET, 0, 0), -1);  // no output offered it
  Sys_ShutdownMixer();
  ArgShutdown();
}

int RunOnce(void* p) {
  // Counts instead of setting a flag, so that a second run would show as 2.
  static_cast<std::atomic<int>*>(p)->fetch_add(1);
  return 0;
}

TEST(Thread, RunsWithParameterAtNormalPriorityForZeroAndUnknown) {
  for (int priority : {0, 5, -9}) {
    std::atomic<int> calls{0};
    SysThread* t = Sys_StartThread(RunOnce, &calls, priority);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Sys_ThreadPriority(t), 0);
    // The thread holds a pointer to calls on this stack, so it must be finished before the value
    // is read and the loop body ends.
    Sys_JoinThread(t);
    EXPECT_EQ(calls.load(), 1);
  }
}

struct HeldWork {
  SysThread* self = nullptr;
  std::atomic<int> passed{0};
};
int PassHoldPoint(void* p) {
  auto* w = static_cast<HeldWork*>(p);
  while (!w->self) {
  }
  Sys_ThreadHoldPoint(w->self);
  w->passed = 1;
  return 0;
}

TEST(Thread, ReleasedThreadPassesItsHoldPoint) {
  HeldWork w;
  SysThread* t = Sys_StartThread(PassHoldPoint, &w, 0);
  ASSERT_NE(t, nullptr);
  Sys_SetThreadSuspended(t, 1);
  w.self = t;
  // Without this release the join below could wait forever on a thread kept at its hold point.
  Sys_SetThreadSuspended(t, 0);
  Sys_JoinThread(t);
  EXPECT_EQ(w.passed.load(), 1);
}

TEST(AskYesNo, WithoutDisplayOrTerminalAnswersNoAndSaysSo) {
  // The block runs in a child process, so losing the terminal and redirecting stdout don't touch
  // the test runner. The pattern is matched against stderr, hence the dup2, and _exit skips the
  // stdio buffers, hence the fflush. Exit code 10 means No and 11 would mean Yes, apart from the
  // usual 0 and 1.
  EXPECT_EXIT(
      {
        setsid();  // no controlling terminal
        dup2(2, 1);
        int answer = Sys_AskYesNo("Really quit?");
        fflush(stdout);
        _exit(10 + answer);
      },
      ::testing::ExitedWithCode(10), "no display and no terminal to ask \"Really quit.*; the answer is No");
}

// On a terminal 40 columns wide the question is broken at blanks, each line
// within the width, and the answer is read from it.
TEST(AskYesNo, OnATerminalTheQuestionIsWrappedAtBlanks) {
  int master = -1;
  winsize size{};
  size.ws_col = 40;
  size.ws_row = 25;
  // The child gets the new 40 x 25 terminal as its controlling terminal and standard streams; the
  // parent plays the user through master.
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(child, 0);
  if (child == 0) {
    int answer = Sys_AskYesNo("No IWAD has been specified! Important data might be missing. Are you sure you want "
                              "to continue?");
    // Ends the child here, so that it doesn't run on into the parent's half of the test.
    _exit(10 + answer);
  }
  std::string shown;
  char buf[512];
  // The question can arrive in pieces, so reading goes on until the prompt is complete. A child
  // that ends early makes read give 0 or an error, which stops the loop.
  while (shown.find("(y/n)") == std::string::npos) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    shown.append(buf, static_cast<size_t>(n));
  }
  ASSERT_EQ(write(master, "y\n", 2), 2);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 11) << shown;
  std::string words;
  size_t start = 0;
  while (start < shown.size()) {
    size_t end = shown.find('\n', start);
    std::string line = shown.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The terminal turns each line feed into "\r\n" on output; the carriage return takes no
    // column.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    EXPECT_LT(line.size(), 40u) << "\"" << line << "\"";
    // Joining the lines with single blanks undoes the wrapping, so the sentence is found wherever
    // it was broken.
    words += (words.empty() ? "" : " ") + line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  EXPECT_NE(words.find("Important data might be missing. Are you sure you want to continue? (y/n)"), std::string::npos)
      << shown;
}

}  // namespace

namespace {
TEST(OpenLog, WithoutDisplayNamesTheLogsFullPath) {
  TempDir dir;
  std::string file = dir.file("Kelvarne.out");
  fclose(fopen(file.c_str(), "w"));
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  testing::internal::CaptureStderr();
  // The name is relative, and the expected message holds the full path, so the test has to stand
  // in the log's folder.
  Sys_OpenInNotepad("Kelvarne.out");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "The log is in " + file + "\n");
  ASSERT_EQ(chdir(before), 0);
}
}  // namespace
