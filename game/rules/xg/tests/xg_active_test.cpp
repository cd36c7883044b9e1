// The XG tickers visit only the lines and sectors that have an XG state: on
// a fixture map whose lines give line and sector types to others (before and
// after themselves in index order) and take sector types away, tic by tic
// the tickers leave the map as a walk of every line and sector does.
#include <string>
#include <vector>

#include "game/rules/g_local.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/xg/tests/xg_fixture.h"
#include "game/rules/xg/xg_line.h"
#include "game/rules/xg/xg_sector.h"
#include "kv/map.h"

namespace {

constexpr const char* kTicking =
    R"(Flags = "ltf_ticker_a ltf_ticker_d"; Flags2 = "ltf2_single ltf2_skills ltf2_when_act"; Type = "ltt_chain"; Count = -1;)";

// 101 scrolls its sides; 102 gives type 101 to the lines tagged 7 (line 1
// before it, line 8 after it); 103 gives sector type 60 to the sectors
// tagged 5 and 104 takes their types away, at other intervals.
std::string Defs() {
  return std::string(R"(Flag { ID = "lref_tagged"; Value = 1; }
Sector { ID = 50; Light fn = "AZ"; Red fn = "az"; }
Sector { ID = 60; Light fn = "az"; Floor fn = "ab"; })") +
         "Line { ID = 101; Texmove speed = 2; Texmove angle = 30; }\n" +
         "Line { ID = 102; " + kTicking + " Ticker tics = 2; Class = \"ltc_line_type\"; Ip0 = \"lref_tagged\"; Ip1 = 7; Ip2 = 101; }\n" +
         "Line { ID = 103; " + kTicking + " Ticker tics = 4; Class = \"ltc_sector_type\"; Ip0 = \"spref_tagged\"; Ip1 = 5; Ip2 = 60; }\n" +
         "Line { ID = 104; " + kTicking + " Ticker tics = 9; Class = \"ltc_sector_type\"; Ip0 = \"spref_tagged\"; Ip1 = 5; Ip2 = 0; }\n";
}

// Three rooms in a row; lines 0-3 room 0 (2 shared with room 1), 4-6 room
// 1 (5 shared with room 2), 7-9 room 2.
wad::MapDesc Map() {
  wad::MapDesc map;
  for (int i = 0; i < 3; i++) {
    wad::Room r = wad::Room::rect(256 * i, 0, 256 * (i + 1), 256);
    r.edges.resize(4);
    r.tag = i ? 5 : 0;
    map.rooms.push_back(r);
  }
  map.rooms[0].special = 50;
  map.rooms[0].edges[0].special = 101;  // line 0
  map.rooms[0].edges[1].tag = 7;        // line 1
  map.rooms[1].edges[1].special = 103;  // line 4
  map.rooms[1].edges[3].special = 104;  // line 6
  map.rooms[2].edges[1].special = 102;  // line 7
  map.rooms[2].edges[2].tag = 7;        // line 8
  map.things.push_back({64, 64, 90, 1});
  return map;
}

// What the tickers change, line by line and sector by sector.
std::string Snapshot() {
  std::string out;
  for (int i = 0; i < NumLines(); i++) {
    const Line& l = Lines()[i];
    out += "L" + std::to_string(i) + " sp " + std::to_string(l.special) + " tag " + std::to_string(l.tag);
    if (const auto* xg = static_cast<const XgLine*>(l.xg))
      out += " xg " + std::to_string(xg->active) + " " + std::to_string(xg->timer) + " " +
             std::to_string(xg->tickerTimer) + " d" + std::to_string(xg->disabled);
    for (int side : l.sideNum)
      if (side >= 0)
        out += " side " + std::to_string(Sides()[side].textureOffset) + "," + std::to_string(Sides()[side].rowOffset);
    out += "\n";
  }
  for (int i = 0; i < NumSectors(); i++) {
    const Sector& s = Sectors()[i];
    out += "S" + std::to_string(i) + (s.xg ? " xg" : "") + " light " + std::to_string(s.lightLevel) + " red " +
           std::to_string(s.rgb[0]) + " floor " + std::to_string(s.floorHeight) + "\n";
  }
  return out;
}

class XgActive : public XgDefsTest {
 protected:
  // The map's state after each of `tics` tics, from the ticker or from a
  // walk of every line and sector.
  std::vector<std::string> Play(int tics, bool walk) {
    StartLevel(Map());
    M_ClearRandom();
    std::vector<std::string> states;
    for (int t = 0; t < tics; t++) {
      if (walk) {
        for (int i = 0; i < NumLines(); i++)
          if (Lines()[i].xg) XG_LineTicker(&Lines()[i]);
        for (int i = 0; i < NumSectors(); i++)
          if (Sectors()[i].xg) XG_SectorThinker(&Sectors()[i]);
      } else {
        XG_Ticker();
      }
      leveltime++;
      states.push_back(Snapshot());
    }
    return states;
  }
};

TEST_F(XgActive, TickersMatchAWalkOfTheWholeMap) {
  ReadDefs(Defs());
  const std::vector<std::string> walked = Play(38, true);
  // The walk saw what the list must see: types given and taken on the way.
  ASSERT_TRUE(Lines()[1].xg && Lines()[8].xg) << walked.back();
  bool sectorGained = false, sectorLost = false;
  for (size_t t = 1; t < walked.size(); t++) {
    sectorGained |= walked[t].find("S1 xg") != std::string::npos && walked[t - 1].find("S1 xg") == std::string::npos;
    sectorLost |= walked[t].find("S1 xg") == std::string::npos && walked[t - 1].find("S1 xg") != std::string::npos;
  }
  ASSERT_TRUE(sectorGained && sectorLost);

  const std::vector<std::string> ticked = Play(38, false);
  ASSERT_EQ(ticked.size(), walked.size());
  for (size_t t = 0; t < walked.size(); t++) ASSERT_EQ(ticked[t], walked[t]) << "after tic " << t + 1;
}

// A level set up again without XG_Init: a line given a type still ticks.
TEST_F(XgActive, ALevelSetUpAgainWithoutXgInit) {
  ReadDefs(Defs());
  StartLevel(Map());
  XG_Ticker();
  ASSERT_EQ(P_SetupLevel(1, 1, 0, 2), 1) << TakeLog();
  XG_SetLineType(&Lines()[3], 101);
  const Side& side = Sides()[Lines()[3].sideNum[0]];
  const fixed_t before = side.textureOffset;
  XG_Ticker();
  EXPECT_NE(side.textureOffset, before);
}

}  // namespace
