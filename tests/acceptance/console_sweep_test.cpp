// Every console command and variable of the real program (the engine's and
// the game's, as `listcmds` and `listvars` name them), tried during a level
// of Vorn.wad in a small window: each command with no argument, with 0, -1,
// 2147483647, -2147483648, a long word, an empty quoted word and more words
// than any command takes; each variable at the limits it reports, and past
// them. Afterwards the level still runs (`coord` answers), the program
// quits as asked, and no sanitizer spoke. The commands whose job is to end
// or replace the session have a table of their own cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "accept_support.h"
#include "kv_display.h"

namespace {

std::string Vorn(const std::string& data) { return data + "/iwad/Vorn.wad"; }

bool SanitizerSpoke(const std::string& text) {
  return text.find("runtime error") != std::string::npos || text.find("AddressSanitizer") != std::string::npos;
}

struct Session {
  ProgramResult result;
  std::string log;
  std::string config;
};

// E1M1 in a 320 x 240 window (or on a dedicated server); from tic 70 on,
// every second tic runs one of the steps (console lines, as a file for
// `exec`); then `coord`, the line "@@end" and `quit!`.
Session RunSteps(const std::string& data, const std::vector<std::string>& steps, int timeoutSeconds = 300,
                 bool window = true, const std::vector<std::string>& size = {"-width", "320", "-height", "240"}) {
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  std::ofstream script(user.file("sweep.cfg"));
  int tic = 70;
  for (size_t i = 0; i < steps.size(); i++, tic += 2) {
    std::ofstream(user.file("step" + std::to_string(i) + ".cfg")) << steps[i];
    script << "after " << tic << " \"exec step" << i << ".cfg\"\n";
  }
  script << "after " << tic + 2 << " \"echo @@coord\"\nafter " << tic + 2 << " coord\n"
         << "after " << tic + 3 << " \"echo @@end\"\nafter " << tic + 4 << " quit!\n";
  script.close();
  KelvarneRun k;
  k.realGame = true;
  k.video = window;
  k.args = {"-warp", "1", "1", "-skill", "3", "-parse", user.file("sweep.cfg")};
  k.args.insert(k.args.end(), size.begin(), size.end());
  k.timeoutSeconds = timeoutSeconds;
  Session s;
  s.result = RunKelvarne(user, Vorn(data), k);
  s.log = ReadTextFile(user.file("Kelvarne.out"));
  s.config = ReadTextFile(user.file("Ostyl.cfg"));
  return s;
}

// The text after each marker line "@@name" up to the next marker.
std::map<std::string, std::string> Sections(const std::string& log) {
  std::map<std::string, std::string> out;
  std::istringstream in(log);
  std::string line, name;
  while (std::getline(in, line)) {
    if (line.rfind("@@", 0) == 0) {
      name = line.substr(2);
      out[name];
    } else if (!name.empty()) {
      out[name] += line + "\n";
    }
  }
  return out;
}

// The last marker the log reached (where a run that failed stopped).
std::string LastMarker(const std::string& log) {
  size_t at = log.rfind("\n@@");
  return at == std::string::npos ? "(none)" : log.substr(at + 3, log.find('\n', at + 3) - at - 3);
}

// The run went through all its steps: it quit as asked, without a sanitizer
// report, and the level still ran at the end.
void ExpectSessionSurvived(const Session& s, const std::string& what) {
  EXPECT_FALSE(s.result.timedOut) << what << ": hung after " << LastMarker(s.log);
  EXPECT_EQ(s.result.exitCode, 0) << what << ": stopped after " << LastMarker(s.log) << "\n"
                                  << s.result.output.substr(0, 6000);
  EXPECT_FALSE(SanitizerSpoke(s.result.output)) << what << ": after " << LastMarker(s.log) << "\n"
                                                << s.result.output.substr(0, 6000);
  auto sections = Sections(s.log);
  EXPECT_TRUE(sections.count("end")) << what << ": the steps did not all run";
  EXPECT_NE(sections["coord"].find("Console 0: X="), std::string::npos)
      << what << ": the level no longer runs (coord gave: " << sections["coord"] << ")";
}

// A line that sets a text, quoted for the console.
std::string Quoted(const std::string& text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

struct Listing {
  std::vector<std::string> commands;
  std::vector<std::pair<std::string, std::string>> variables;  // name, value as listed
};

Listing ListEverything(const std::string& data, bool window = true) {
  Session s = RunSteps(data, {"echo @@commands\nlistcmds\necho @@variables\nlistvars\n"}, 120, window);
  Listing l;
  auto sections = Sections(s.log);
  std::istringstream cmds(sections["commands"]), vars(sections["variables"]);
  std::string line;
  while (std::getline(cmds, line))
    if (line.rfind("  ", 0) == 0) l.commands.push_back(line.substr(2));
  std::regex var("  (\\S+) [=:] ?(.*)");
  std::smatch m;
  while (std::getline(vars, line))
    if (std::regex_match(line, m, var)) l.variables.emplace_back(m[1], m[2]);
  return l;
}

// Commands whose job is to end or replace the session (quit, a new game,
// another map, a demo, a saved game, a server, the loaded files, the video
// mode, the control panel that holds a single game and the console's
// queued lines until the player closes it): their own cases below, not the
// sweep's.
const std::set<std::string> kSessionCommands = {
    "quit",  "quit!",    "connect",  "setres",     "load",      "unload",   "reset", "warp",
    "setmap", "endgame", "playdemo", "loadgame",  "quickload", "startcycle", "net", "panel"};

// The words a command's usage text offers as its first argument: the lists
// after "Commands:", "Modes:" and "Names:", the line of objects after
// "objects are:", the letters of a list " x - what", and the second word of
// lines "  name word ...".
std::vector<std::string> SubWords(const std::string& name, const std::string& usage) {
  std::set<std::string> words;
  std::istringstream in(usage);
  std::string line;
  bool objects = false;
  std::smatch m;
  auto list = [&](const std::string& text) {
    std::istringstream items(std::regex_replace(text, std::regex("[,.]"), " "));
    std::string w;
    while (items >> w) words.insert(w);
  };
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, std::regex("(Commands|Modes|Names): (.*)"))) list(m[2]);
    else if (objects) list(line);
    else if (std::regex_match(line, m, std::regex(" ([a-z]) - .*"))) words.insert(m[1]);
    else if (std::regex_match(line, m, std::regex("  " + std::regex_replace(name, std::regex("[!.]"), "\\$&") +
                                                   " ([a-z]+)( .*)?")))
      words.insert(m[1]);
    objects = line.find("objects are:") != std::string::npos;
  }
  return {words.begin(), words.end()};
}

std::vector<std::string> CommandLines(const std::string& name, const std::vector<std::string>& subWords = {}) {
  // The longest word of up to 250 characters that keeps the line within
  // the console's 255 (a longer line is refused before any command sees it).
  std::string word(std::min<size_t>(250, 255 - name.size() - 1), 'w');
  std::vector<std::string> lines = {name};
  // Each value as the first, the first two and the first three arguments.
  for (const std::string arg : {"0", "-1", "2147483647", "-2147483648", word.c_str(), "\"\""}) {
    std::string line = name;
    for (int n = 1; n <= 3; n++) {
      line += " " + arg;
      if (line.size() <= 255) lines.push_back(line);
    }
  }
  // Each word of its usage with no value, and with each value once and three times.
  for (const std::string& sub : subWords) {
    lines.push_back(name + " " + sub);
    for (const std::string arg : {"0", "-1", "2147483647", "-2147483648", word.c_str(), "\"\""}) {
      std::string line = name + " " + sub + " " + arg;
      if (line.size() <= 255) lines.push_back(line);
      line += " " + arg + " " + arg;
      if (line.size() <= 255) lines.push_back(line);
    }
  }
  // Up to six words: two more than the four the most any command takes.
  std::string more = name;
  for (int n = 1; n <= 6; n++) {
    more += " 1";
    if (n >= 2) lines.push_back(more);
  }
  return lines;
}

// In a window, and on a dedicated server (where the video commands have no
// window to work on).
void SweepEveryCommand(const std::string& data, bool window) {
  Listing listing = ListEverything(data, window);
  ASSERT_GT(listing.commands.size(), 100u);
  if (listing.commands.size() <= 100u) return;
  for (const char* c : {"listcmds", "coord", "skyrows", "spawnmobj", "screenshot", "setgamma"})
    EXPECT_NE(std::find(listing.commands.begin(), listing.commands.end(), c), listing.commands.end()) << c;
  // Their usage texts name the words some of them take first.
  std::vector<std::string> bare;
  for (const std::string& c : listing.commands)
    if (!kSessionCommands.count(c)) bare.push_back("echo @@" + c + "\n" + c + "\n");
  Session usage = RunSteps(data, bare, 300, window);
  ExpectSessionSurvived(usage, std::string(window ? "window" : "dedicated") + ": commands without arguments");
  auto usages = Sections(usage.log);
  std::vector<std::string> fogWords = SubWords("fog", usages["fog"]);
  EXPECT_NE(std::find(fogWords.begin(), fogWords.end(), "density"), fogWords.end());
  // The commands in four groups, a program run each, side by side.
  const size_t groups = 4;
  std::vector<std::vector<std::string>> steps(groups);
  size_t n = 0;
  for (const std::string& c : listing.commands) {
    if (kSessionCommands.count(c)) continue;
    std::string step;
    std::vector<std::string> lines = CommandLines(c, SubWords(c, usages[c]));
    for (size_t i = 0; i < lines.size(); i++) step += "echo @@" + c + "#" + std::to_string(i) + "\n" + lines[i] + "\n";
    // An alias that runs itself ("alias 1 1") would run for ever (the
    // console cancels everything queued, the rest of the sweep too): each
    // goes at once.
    if (c == "alias")
      for (const std::string& a : {std::string("0"), std::string("-1"), std::string("1"), std::string("2147483647"),
                                   std::string("-2147483648"), std::string(std::min<size_t>(250, 255 - c.size() - 1), 'w')})
        step += "alias " + a + "\n";
    steps[n++ % groups].push_back(step);
  }
  std::vector<std::future<Session>> runs;
  for (auto& g : steps) runs.push_back(std::async(std::launch::async, [&data, g, window] { return RunSteps(data, g, 300, window); }));
  for (size_t i = 0; i < runs.size(); i++) ExpectSessionSurvived(runs[i].get(), std::string(window ? "window" : "dedicated") + ": commands, group " + std::to_string(i));
}

TEST(ConsoleSweep, EveryCommandWithOddArgumentsLeavesTheLevelRunning) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  SweepEveryCommand(data, true);
}

TEST(ConsoleSweep, EveryCommandWithOddArgumentsLeavesTheDedicatedServersLevelRunning) {
  REQUIRE_GAME_DATA(data);
  SweepEveryCommand(data, false);
}

// A variable's limits as its refusals name them.
struct Limits {
  bool found = false, protectedVar = false;
  std::string low, high;  // "" when there is none
};

Limits LimitsOf(const std::string& name, const std::string& section) {
  Limits l;
  if (section.find(name + " is protected. You shouldn't change its value.\n") != std::string::npos) {
    l.protectedVar = true;
    return l;
  }
  std::smatch m;
  std::string n = std::regex_replace(name, std::regex("[-.]"), "\\$&");
  if (std::regex_search(section, m, std::regex("Error: (\\S+) <= " + n + " <= (\\S+)\n")))
    l.low = m[1], l.high = m[2];
  else if (std::regex_search(section, m, std::regex("Error: " + n + " >= (\\S+)\n")))
    l.low = m[1];
  else if (std::regex_search(section, m, std::regex("Error: " + n + " <= (\\S+)\n")))
    l.high = m[1];
  l.found = true;
  return l;
}

std::string Number(double v) {
  char b[32];
  snprintf(b, sizeof b, "%.9g", v);
  return b;
}

// The value the variable printed last in the section ("" when none).
std::string PrintedValue(const std::string& name, const std::string& section) {
  std::string value;
  std::istringstream in(section);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name + " = ", 0) == 0) value = line.substr(name.size() + 3);
  return value;
}

bool SameNumber(const std::string& printed, const std::string& expected) {
  if (printed.empty()) return false;
  double a = std::stod(printed), b = std::stod(expected);
  return std::fabs(a - b) <= 1e-3 * std::max(1.0, std::fabs(b));
}

TEST(ConsoleSweep, EveryVariableTakesItsLimitsAndRefusesWhatIsPastThem) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  Listing listing = ListEverything(data);
  ASSERT_GT(listing.variables.size(), 200u);
  auto restore = [](const std::string& name, const std::string& value) {
    return name + " " + Quoted(value == "********" ? "" : value) + "\n";
  };
  // First the extremes of a 32-bit value each way: a bounded variable
  // refuses them and names its limits; any other takes them. Then a long
  // word and an empty one (a text variable takes them).
  std::vector<std::string> probe;
  for (const auto& [name, value] : listing.variables) {
    std::string word(std::min<size_t>(250, 255 - name.size() - 1), 'w');
    probe.push_back("echo @@" + name + "\n" + name + " 2147483647\n" + name + "\n" + name + " -2147483648\n" + name +
                    "\n" + "echo @@" + name + "#words\n" + name + " " + word + "\n" + name + " \"\"\n" +
                    restore(name, value));
  }
  Session first = RunSteps(data, probe);
  ExpectSessionSurvived(first, "the variables at the extremes");
  auto probed = Sections(first.log);

  // Then each at its limits (taken) and just past them (refused).
  std::vector<std::string> steps;
  std::map<std::string, Limits> limits;
  int bounded = 0, guarded = 0;
  for (const auto& [name, value] : listing.variables) {
    // The sweep reads the log, which con-dump 0 would stop.
    if (name == "con-dump") continue;
    Limits l = LimitsOf(name, probed[name]);
    limits[name] = l;
    EXPECT_TRUE(l.found || l.protectedVar) << name << ": no answer to the probe";
    if (l.protectedVar) {
      guarded++;
      continue;
    }
    if (l.low.empty() && l.high.empty()) continue;
    bounded++;
    std::string step;
    auto set = [&](const char* what, const std::string& v) {
      step += "echo @@" + name + "#" + what + "\n" + name + " " + v + "\n" + name + "\n";
    };
    if (!l.low.empty()) {
      set("low", l.low);
      set("below", Number(std::stod(l.low) - 1));
    }
    if (!l.high.empty()) {
      set("high", l.high);
      set("above", Number(std::stod(l.high) + 1));
    }
    steps.push_back(step + restore(name, value));
  }
  EXPECT_GT(bounded, 100);
  EXPECT_GT(guarded, 0);
  Session second = RunSteps(data, steps);
  ExpectSessionSurvived(second, "the variables at their limits");
  auto swept = Sections(second.log);
  for (const auto& [name, l] : limits) {
    std::string refusal = "Error: ";
    if (!l.low.empty() && !l.high.empty()) refusal += l.low + " <= " + name + " <= " + l.high;
    else if (!l.low.empty()) refusal += name + " >= " + l.low;
    else refusal += name + " <= " + l.high;
    for (const char* edge : {"low", "high"}) {
      const std::string& limit = std::string(edge) == "low" ? l.low : l.high;
      if (limit.empty()) continue;
      std::string at = swept[name + "#" + edge], past = swept[name + "#" + (limit == l.low ? "below" : "above")];
      EXPECT_EQ(at.find("Error:"), std::string::npos) << name << " = " << limit << ":\n" << at;
      EXPECT_TRUE(SameNumber(PrintedValue(name, at), limit)) << name << " set to " << limit << ":\n" << at;
      EXPECT_NE(past.find(refusal + "\n"), std::string::npos) << name << " past " << limit << ":\n" << past;
      EXPECT_TRUE(SameNumber(PrintedValue(name, past), limit)) << name << " changed past " << limit << ":\n" << past;
    }
  }
}

// A window size on the command line that no display has gives way to the
// default one (the software renderer wrote past its stack for it).
TEST(ConsoleSweep, AStartWithASizeNoDisplayHasRunsInTheDefaultOne) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  Session s = RunSteps(data, {"echo ready\n"}, 120, true, {"-width", "2147483647", "-height", "2147483647"});
  ExpectSessionSurvived(s, "-width 2147483647 -height 2147483647");
  EXPECT_NE(s.log.find("GL_ChooseMode: 2147483647 x 2147483647 is not a display mode; 640 x 480 is used.\n"),
            std::string::npos)
      << s.log.substr(0, 3000);
}

// The commands that end or replace the session, each in a run of its own:
// what the log then shows, whether the level still runs at the end, and
// whether the program quit by itself.
TEST(ConsoleSweep, CommandsThatEndOrReplaceTheSessionDoSoCleanly) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  const std::string closedPort = std::to_string(FreeUdpPort());
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    std::vector<std::string> logged;  // in this order
    bool levelAfter = true;
    bool quits = false;
  } cases[] = {
      {"quit!", {"quit!"}, {}, false, true},
      {"quit asks first", {"quit"}, {}},
      {"connect to a port where nobody listens", {"connect 127.0.0.1 " + closedPort},
       {"Attempting to connect to 127.0.0.1 (port " + closedPort + ")...\n", "No server found at 127.0.0.1.\n"}},
      {"setres to a real mode", {"setres 640 480"}, {"Display mode: 640 x 480.\n"}},
      {"setres to modes that cannot be", {"setres 0 0", "setres -1 -1", "setres 2147483647 2147483647", "setres 1 -2147483648"}, {}},
      {"load of a missing file", {"load missing.wad"}, {"W_AddFile: ERROR: missing.wad not found!\n"}},
      {"unload of a file not loaded", {"unload missing.wad"}, {"Unloading missing.wad...\nFailed!\n"}},
      {"warp to another map", {"warp 1 2"}, {"SetupLevel: E1M2 (GL data found)\n"}},
      {"warp to maps that are not there", {"warp 1 0", "warp 9 9", "warp 0", "warp -1 2147483647"}, {}},
      {"setmap", {"setmap 1 3"}, {"SetupLevel: E1M3 (GL data found)\n"}},
      {"endgame asks first", {"endgame"}, {}},
      {"playdemo of a missing demo", {"playdemo missing"}, {"Playing demo \"missing\"...\n", "Error: 'playdemo' failed.\n"}},
      {"loadgame and quickload of empty slots", {"loadgame 0", "loadgame 2147483647", "quickload"}, {}},
      {"startcycle without a cycle", {"startcycle"}, {"MapCycle \"\" is invalid.\n"}},
      {"a server started and closed",
       {"server-ip-address 127.0.0.1", "net-ip-port " + std::to_string(FreeUdpPort()), "net init tcpip", "net server start",
        "net server close", "net shutdown"},
       {"Server \"Brimwold\" started.\n", "Server closed.\n", "Network shut down.\n"}},
  };
  std::vector<std::future<Session>> runs;
  for (const Case& c : cases) {
    std::vector<std::string> steps;
    for (const std::string& line : c.steps) steps.push_back("echo \"@@" + line + "\"\n" + line + "\n");
    runs.push_back(std::async(std::launch::async, [&data, steps] { return RunSteps(data, steps, 180); }));
  }
  for (size_t i = 0; i < runs.size(); i++) {
    const Case& c = cases[i];
    Session s = runs[i].get();
    auto sections = Sections(s.log);
    EXPECT_FALSE(s.result.timedOut) << c.what << ": hung after " << LastMarker(s.log);
    EXPECT_EQ(s.result.exitCode, 0) << c.what << "\n" << s.result.output.substr(0, 6000);
    EXPECT_FALSE(SanitizerSpoke(s.result.output)) << c.what << "\n" << s.result.output.substr(0, 6000);
    EXPECT_EQ(MissingInOrder(s.log, c.logged), "") << c.what;
    if (c.quits) {
      EXPECT_FALSE(sections.count("end")) << c.what << ": it ran on";
      EXPECT_NE(s.config.find("# CONSOLE VARIABLES"), std::string::npos) << c.what << ": no configuration written";
      continue;
    }
    EXPECT_TRUE(sections.count("end")) << c.what << ": the steps did not all run";
    EXPECT_EQ(sections["coord"].find("Console 0: X=") != std::string::npos, c.levelAfter)
        << c.what << ": coord gave " << sections["coord"];
  }
}

}  // namespace
