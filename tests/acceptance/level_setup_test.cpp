// Every map of the three real IWADs set up in the real program at skills 1,
// 3 and 5, started with -warp and -skill as a player would: the things that
// the skill and mode let in are spawned (the test counts them itself from
// the THINGS lumps) and player 1 stands on its start; and damaged maps of a
// PWAD refused with their reason while the program goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "accept_support.h"
#include "pwad_support.h"
#include "tools/wadwriter/wad_writer.h"

namespace {

// The editor numbers of the game's thing definitions.
std::set<int> EditorNumbers() {
  std::set<int> numbers;
  std::string defs = ReadTextFile(std::string(KV_RUN_DIR) + "/Defs/Ostyl/KVObjects.qed");
  for (size_t at = 0; (at = defs.find("VornEd number = ", at)) != std::string::npos; at++)
    numbers.insert(std::stoi(defs.substr(at + 16)));
  return numbers;
}

// What a single-player level at a skill (1..5) spawns of a map's things, by
// editor number, with -1 for the players' objects (one for every start of
// player 1); and player 1's own start, the last of them.
struct Expected {
  std::map<int, int> counts;
  MapThingRecord start{};
};

Expected Expect(const std::vector<MapThingRecord>& things, int skill, bool brevane, const std::set<int>& known) {
  Expected e;
  int bit = skill == 1 ? 1 : skill == 5 ? 4 : 1 << (skill - 2);
  for (const MapThingRecord& t : things) {
    static const std::set<int> onlyBrevane = {64, 65, 66, 67, 68, 69, 71, 84, 88, 89};
    if (!brevane && onlyBrevane.count(t.type)) break;
    if (t.type == 1) {
      e.counts[-1]++;
      e.start = t;
      continue;
    }
    if (t.type == 11 || (t.type >= 2 && t.type <= 4) || (t.type >= 15500 && t.type <= 15599)) continue;
    if ((t.options & 16) || !(t.options & bit) || !known.count(t.type)) continue;
    e.counts[t.type]++;
  }
  return e;
}

std::string CountsText(const std::map<int, int>& counts) {
  std::string text = "P_SetupLevel: map objects by editor number:";
  for (const auto& [number, count] : counts) text += " " + std::to_string(number) + ":" + std::to_string(count);
  return text + "\n";
}

struct MapRun {
  std::string iwad, map;
  int skill;
  Expected expected;
  ProgramResult result;
  std::string log;
};

void Run(MapRun& run) {
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun k;
  k.realGame = true;
  k.args = WarpOf(run.map);
  k.args.insert(k.args.end(), {"-skill", std::to_string(run.skill), "-verbose"});
  k.input = "quit!\n";
  k.timeoutSeconds = 120;
  run.result = RunKelvarne(user, run.iwad, k);
  run.log = ReadTextFile(user.file("Kelvarne.out"));
}

// Runs them, a few at a time.
void RunAll(std::vector<MapRun>& runs) {
  const size_t parallel = 6;
  for (size_t from = 0; from < runs.size(); from += parallel) {
    std::vector<std::future<void>> done;
    for (size_t i = from; i < std::min(runs.size(), from + parallel); i++)
      done.push_back(std::async(std::launch::async, [&runs, i] { Run(runs[i]); }));
    for (auto& d : done) d.get();
  }
}

bool SanitizerSpoke(const std::string& text) {
  return text.find("runtime error") != std::string::npos || text.find("AddressSanitizer") != std::string::npos ||
         text.find("LeakSanitizer") != std::string::npos;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(LevelSetupRun, EveryMapOfTheThreeIwadsAtSkills1To5) {
  REQUIRE_GAME_DATA(data);
  std::vector<MapRun> runs;
  size_t maps = 0;
  std::set<int> known = EditorNumbers();
  ASSERT_GT(known.size(), 100u);
  for (const char* iwad : {"Vorn", "Vorn2", "Arena"}) {
    std::string path = data + "/iwad/" + iwad + ".wad";
    auto list = MapsOf(path);
    maps += list.size();
    for (const auto& [map, things] : list)
      for (int skill : {1, 3, 5})
        runs.push_back({path, map, skill, Expect(things, skill, map.rfind("MAP", 0) == 0, known), {}, {}});
  }
  ASSERT_EQ(maps, 100u);
  RunAll(runs);
  for (const MapRun& r : runs) {
    std::string what = r.iwad + " " + r.map + " skill " + std::to_string(r.skill);
    EXPECT_EQ(r.result.exitCode, 0) << what << "\n" << r.result.output;
    EXPECT_FALSE(SanitizerSpoke(r.result.output)) << what << "\n" << r.result.output;
    // The program's own map names are lower case in the 32-map game.
    std::string setup = "SetupLevel: " + (r.map.rfind("MAP", 0) == 0 ? Lower(r.map) : r.map) + " (GL data found)\n";
    EXPECT_NE(r.log.find(setup), std::string::npos) << what;
    EXPECT_EQ(r.log.find("cannot be played"), std::string::npos) << what;
    // Every thing the skill and mode let in, and player 1 on its start facing its way.
    EXPECT_NE(r.log.find(CountsText(r.expected.counts)), std::string::npos)
        << what << "\nexpected " << CountsText(r.expected.counts) << r.log.substr(r.log.find("P_SetupLevel: map objects"), 400);
    const MapThingRecord& start = r.expected.start;
    char where[96];
    snprintf(where, sizeof(where), "P_SetupLevel: player 1 at %d %d, angle %u\n", start.x, start.y,
             static_cast<uint32_t>(0x20000000u * static_cast<uint32_t>(start.angle / 45)));
    EXPECT_NE(r.log.find(where), std::string::npos) << what << "\nexpected " << where;
  }
}

// -episode starts its first map; the skill reaches the spawning.
TEST(LevelSetupRun, EpisodeStartsItsFirstMap) {
  REQUIRE_GAME_DATA(data);
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  KelvarneRun k;
  k.realGame = true;
  k.args = {"-episode", "2", "-skill", "2"};
  k.input = "quit!\n";
  ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn.wad", k);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(log.find("SetupLevel: E2M1 (GL data found)\n"), std::string::npos) << log;
}

// A PWAD of damaged maps: each is refused with its reason, and the program
// goes back to the title loop and quits as asked.
TEST(LevelSetupRun, DamagedMapsOfAPwadAreRefusedAndTheProgramGoesOn) {
  REQUIRE_GAME_DATA(data);
  const wad::MapDesc map = TwoIwadRooms();
  struct Case {
    const char* map;
    std::function<void(wad::MapLumps&)> damage;
    const char* message;
  } cases[] = {
      {"E1M1", [](wad::MapLumps& m) { m.linedefs[0] = 0xFF, m.linedefs[1] = 0x7F; },
       "map E1M1 cannot be played: lump LINEDEFS: line 0 names vertex 32767"},
      {"E1M2", [](wad::MapLumps& m) { m.glNodes[26] = 0, m.glNodes[27] = 0; },
       "map E1M2 cannot be played: lump GL_NODES: node 0 leads back to node 0"},
      {"E1M3", [](wad::MapLumps& m) { m.sectors.resize(26); },
       "map E1M3 cannot be played: lump SIDEDEFS: side "},
      {"E1M4", [](wad::MapLumps& m) { m.glNodes.clear(); },
       "map E1M4 cannot be played: lump GL_NODES: the lump holds no nodes, and the map has 2 subsectors"},
      // Forty nodes, each naming the one below it as both its children: no
      // cycle, but a walk down it goes 2^40 ways.
      {"E1M5",
       [](wad::MapLumps& m) {
         const wad::Bytes root = m.glNodes;
         for (int n = 1; n <= 40; n++) {
           wad::Bytes link = root;
           link[24] = link[26] = static_cast<uint8_t>(n - 1), link[25] = link[27] = 0;
           m.glNodes.insert(m.glNodes.end(), link.begin(), link.end());
         }
       },
       "map E1M5 cannot be played: lump GL_NODES: node 1 names node 0, which the tree already reaches another way"},
  };
  wad::Writer pwad, gwa;
  for (const Case& c : cases) {
    wad::MapLumps m = wad::buildMap(map);
    c.damage(m);
    AddMapLumps(pwad, c.map, m);
    gwa.add(std::string("GL_") + c.map);
    gwa.add("GL_VERT", m.glVert);
    gwa.add("GL_SEGS", m.glSegs);
    gwa.add("GL_SSECT", m.glSsect);
    gwa.add("GL_NODES", m.glNodes);
  }
  for (const Case& c : cases) {
    TempDir user;
    PrepareUserDir(user, /*realGame=*/true);
    pwad.save(user.file("broken.wad"), false);
    gwa.save(user.file("broken.gwa"), false);
    KelvarneRun k;
    k.realGame = true;
    k.args = WarpOf(c.map);
    k.args.insert(k.args.end(), {"-file", user.file("broken.wad")});
    k.input = "quit!\n";
    ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn.wad", k);
    std::string log = ReadTextFile(user.file("Kelvarne.out"));
    EXPECT_EQ(r.exitCode, 0) << c.map << "\n" << r.output;
    EXPECT_FALSE(SanitizerSpoke(r.output)) << r.output;
    EXPECT_NE(log.find(c.message), std::string::npos) << c.map << "\n" << log;
  }
}

}  // namespace
