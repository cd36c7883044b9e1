/*
 * Steers a running program through files and follows it through its log. StepLines comes first,
 * since it defines the aliases that RunStep later names in ctl.cfg. WaitForCount tells the caller
 * when the log allows the next step.
 */
#include "step_support.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

void WriteWhole(const TempDir& user, const std::string& name, const std::string& text) {
  const std::string tmp = user.file(name + ".tmp");
  {
    // The inner block closes the stream, so the text is flushed before the rename.
    std::ofstream out(tmp);
    out << text;
  }
  std::rename(tmp.c_str(), user.file(name).c_str());
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  // Moving on by one character counts overlaps too: "aa" is found twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

}  // namespace

std::vector<std::string> StepLines(const TempDir& user, int count) {
  WriteWhole(user, "ctl.cfg", "\n");
  std::vector<std::string> lines;
  for (int n = 1; n <= count; n++) {
    const std::string name = "step" + std::to_string(n);
    lines.push_back("alias " + name + " \"exec " + name + ".cfg; alias " + name + " echo\"");
  }
  // A loop that queues its next round itself: one entry in the console's
  // queue, however long the run.
  lines.push_back("alias ctlloop \"exec ctl.cfg; after 35 ctlloop\"");
  lines.push_back("ctlloop");
  return lines;
}

void RunStep(const TempDir& user, int n, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  WriteWhole(user, "step" + std::to_string(n) + ".cfg", text);
  // Written last, as the loop may read it at any moment and the step's file must already be there.
  // It holds one name, so a step replaced before the next read never runs.
  WriteWhole(user, "ctl.cfg", "step" + std::to_string(n) + "\n");
}

bool WaitForCount(const std::string& path, const std::string& text, int times, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty and counts 0. Testing before the deadline gives
    // at least one look, even with 0 seconds.
    if (CountOf(all, text) >= times) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}
