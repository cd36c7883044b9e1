// XG lines on fixture maps: events and their permissions, activation and its
// effects, timing, tickers, chains and the class actions.
#include <cstring>
#include <functional>

#include "game/rules/g_local.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/tests/game_fixture.h"
#include "game/rules/xg/tests/xg_fixture.h"
#include "game/rules/xg/xg_line.h"
#include "game/rules/xg/xg_lump.h"
#include "game/rules/xg/xg_types.h"
#include "kv/map.h"

namespace {

// Rooms in a row, 256 wide; room 0 holds the player start. The west wall of
// room 0 (line 0) gets `special` and `tag`; rooms after the first get
// `sectorTag`.
wad::MapDesc Row(int rooms, int16_t special, int16_t tag = 0, int16_t sectorTag = 0) {
  wad::MapDesc map;
  for (int i = 0; i < rooms; i++) {
    wad::Room r = wad::Room::rect(256 * i, 0, 256 * (i + 1), 256);
    if (i > 0) r.tag = sectorTag;
    map.rooms.push_back(r);
  }
  map.rooms[0].edges.resize(4);
  map.rooms[0].edges[0].special = special;
  map.rooms[0].edges[0].tag = tag;
  map.things.push_back({64, 64, 90, 1});
  return map;
}

XgLine* StateOf(int line) { return static_cast<XgLine*>(Lines()[line].xg); }

// Flags2 bits that let a line work in single play at every skill.
constexpr const char* kAnywhere = "ltf2_single ltf2_skills";

class XgLines : public XgDefsTest {
 protected:
  void Start(const std::string& qed, const wad::MapDesc& map) {
    ReadDefs(qed);
    StartLevel(map);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(StateOf(0), nullptr) << TakeLog();
  }
};

// Which events and activators may change a line, by its Flags.
TEST_F(XgLines, EventsNeedTheirPermissionBits) {
  struct {
    const char* flags;
    int event;
    bool byPlayer;
    int side;
    bool changes;
  } cases[] = {
      {"ltf_player_use_a", XLE_USE, true, 0, true},
      {"ltf_player_use_a", XLE_USE, false, 0, false},    // a monster may not
      {"ltf_player_use_a", XLE_USE, true, 1, false},     // not from the back
      {"ltf_player_use_a", XLE_CROSS, true, 0, false},   // another event
      {"ltf_any_cross_a", XLE_CROSS, false, 0, true},
      {"ltf_player_cross_a", XLE_CROSS, false, 0, false},
      {"ltf_player_cross_a", XLE_CROSS, true, 0, true},
      {"ltf_ticker_a", XLE_TICKER, false, 0, true},
      {"ltf_ticker_a", XLE_CHAIN, false, 0, true},      // chains always pass
      {"", XLE_USE, true, 0, false},
  };
  std::string qed;
  int id = 100;
  for (const auto& c : cases)
    qed += "Line { ID = " + std::to_string(id++) + "; Flags = \"" + c.flags + "\"; Flags2 = \"" + kAnywhere +
           "\"; Type = \"ltt_chain\"; Count = -1; }\n";
  Start(qed, Row(2, 100));
  Mobj monster{};
  monster.flags = MF_COUNTKILL;
  monster.health = 20;
  id = 100;
  for (const auto& c : cases) {
    XG_SetLineType(&Lines()[0], id++);  // a fresh, inactive state
    Mobj* who = c.byPlayer ? player : &monster;
    EXPECT_EQ(XG_LineEvent(c.event, 0, &Lines()[0], c.side, who), c.changes ? 1 : 0) << c.flags << " " << c.event;
    EXPECT_EQ(StateOf(0)->active, c.changes ? 1 : 0) << c.flags << " " << c.event;
  }
}

// A line without the game mode or skill bits never activates; with them,
// the remaining count limits events but not chains.
TEST_F(XgLines, ModeSkillAndCount) {
  Start(R"(Line { ID = 100; Flags = "ltf_player_use_a"; Flags2 = "ltf2_multi ltf2_skills"; Type = "ltt_chain"; }
           Line { ID = 101; Flags = "ltf_player_use_a"; Flags2 = "ltf2_single ltf2_skills"; Type = "ltt_chain"; Count = 1; })",
        Row(2, 100));
  EXPECT_EQ(XG_UseLine(&Lines()[0], 0, player), 0);  // a network-only line in single play
  XG_SetLineType(&Lines()[0], 101);
  EXPECT_EQ(XG_UseLine(&Lines()[0], 0, player), 1);
  EXPECT_EQ(XG_UseLine(&Lines()[0], 0, player), 0);  // the count is used up
  EXPECT_EQ(StateOf(0)->active, 1);
  EXPECT_EQ(XG_LineEvent(XLE_CHAIN, 0, &Lines()[0], 0, player), 1);  // chains still work
  EXPECT_EQ(StateOf(0)->active, 0);
}

// Activation: message, sound at the front sector, texture on the wall
// section, SW1 and SW2 swap; a Type 0 line with Time 2 turns off again
// after 70 tics.
TEST_F(XgLines, ActivationEffectsAndTiming) {
  ReadDefs("");
  XgLineType t{};
  t.id = 100;
  t.flags = 0x2;  // use by a player
  t.flags2 = 0x40000 | 0xE00000;
  t.actType = 0;
  t.actTime = 2;
  t.actCount = -1;
  t.actMsg = "Door opens";
  t.actSound = 7;
  t.deactSound = 8;
  t.wallSection = 2;  // upper
  t.actTex = TextureNumber("DOOR");
  std::vector<uint8_t> lump;
  XG_WriteTypes(lump, {t}, {});
  AddLump("BWXGDATA", std::string(lump.begin(), lump.end()));
  XG_ReloadTypes();
  wad::MapDesc map = Row(2, 100);
  map.rooms[0].edges[0].middle = "SW1ON";
  StartLevel(map);
  Side& side = Sides()[Lines()[0].sideNum[0]];
  ASSERT_EQ(side.midTexture, TextureNumber("SW1ON"));

  ASSERT_EQ(XG_UseLine(&Lines()[0], 0, player), 1);
  EXPECT_STREQ(players[0].message, "Door opens");
  EXPECT_EQ(sounds, std::vector<std::string>{"sector 0 sound 7"});
  EXPECT_EQ(side.topTexture, TextureNumber("DOOR"));
  EXPECT_EQ(side.midTexture, TextureNumber("SW2ON"));
  EXPECT_EQ(XG_UseLine(&Lines()[0], 0, player), 0);  // Type 0: activate only

  Tics(70);
  EXPECT_EQ(StateOf(0)->active, 1);
  Tics(1);
  EXPECT_EQ(StateOf(0)->active, 0);
  EXPECT_EQ(side.midTexture, TextureNumber("SW1ON"));
  EXPECT_EQ(sounds.back(), "sector 0 sound 8");
}

// A ticker with Ticker tics 35 fires every 36 tics.
TEST_F(XgLines, TickerFiresAfterItsInterval) {
  Start(std::string(R"(Line { ID = 100; Flags = "ltf_ticker_a ltf_ticker_d"; Flags2 = ")") + kAnywhere +
            R"("; Type = "ltt_chain"; Count = -1; Ticker tics = 35; })",
        Row(2, 100));
  int changes = 0, last = StateOf(0)->active;
  for (int i = 0; i < 36 * 3; i++) {
    Tics(1);
    if (StateOf(0)->active != last) changes++, last = StateOf(0)->active;
    if (i == 34) EXPECT_EQ(changes, 0);
  }
  EXPECT_EQ(changes, 3);
}

// Tag-mates: activation sends a chain event to the other line, which does
// nothing back to the first (already active).
TEST_F(XgLines, TagMatesFollowThroughChains) {
  wad::MapDesc map = Row(2, 100, 9);
  map.rooms[1].edges.resize(4);
  map.rooms[1].edges[1].special = 100;
  map.rooms[1].edges[1].tag = 9;
  Start(std::string(R"(Line { ID = 100; Flags = "ltf_player_use_a"; Flags2 = ")") + kAnywhere +
            R"( ltf2_tag_chain"; Type = "ltt_chain"; Count = -1; })",
        map);
  int mate = -1;
  for (int i = 1; i < NumLines(); i++)
    if (Lines()[i].special == 100) mate = i;
  ASSERT_GT(mate, 0);
  ASSERT_EQ(XG_UseLine(&Lines()[0], 0, player), 1);
  EXPECT_EQ(StateOf(0)->active, 1);
  EXPECT_EQ(StateOf(mate)->active, 1);
}

// A line whose activation chains to its own type would run forever; the
// chain stops at its depth limit with a message.
TEST_F(XgLines, SelfChainingLinesAreBounded) {
  Start(std::string(R"(Line { ID = 100; Flags = "ltf_player_use_a"; Flags2 = ")") + kAnywhere +
            R"("; Type = "ltt_chain"; Count = -1; Act chain = 100; Deact chain = 100; })",
        Row(2, 100));
  TakeLog();
  EXPECT_EQ(XG_UseLine(&Lines()[0], 0, player), 1);
  EXPECT_NE(TakeLog().find("deeper than 32"), std::string::npos);
}

// Each class on activation, by its parameters.
TEST_F(XgLines, ClassActions) {
  struct Case {
    const char* name;
    std::string params;  // class and parameters of the line type
    std::function<void(XgLines&)> before;
    std::function<void(XgLines&)> check;
  } cases[] = {
      {"4 heals within the limit", "Class = \"ltc_damage\"; Ip0 = -30; Ip1 = -30; Ip2 = 0; Ip3 = 110;",
       [](XgLines& t) { t.player->health = players[0].health = 90; },
       [](XgLines& t) {
         EXPECT_EQ(t.player->health, 110);
         EXPECT_EQ(players[0].health, 110);
         EXPECT_TRUE(players[0].update & 0x2);
       }},
      {"5 armour within its range", "Class = \"ltc_power\"; Ip0 = 50; Ip1 = 50; Ip2 = 0; Ip3 = 120;",
       [](XgLines&) { players[0].armorPoints = 100; }, [](XgLines&) { EXPECT_EQ(players[0].armorPoints, 120); }},
      {"10 gives and takes keys", "Class = \"ltc_key\"; Ip0 = 5; Ip1 = 2;",
       [](XgLines&) { players[0].keys[1] = 1; },
       [](XgLines&) {
         EXPECT_EQ(players[0].keys[0], 1);
         EXPECT_EQ(players[0].keys[1], 0);
         EXPECT_EQ(players[0].keys[2], 1);
       }},
      {"11 music", "Class = \"ltc_music\"; Ip0 = \"song\"; Ip1 = 1;", nullptr,
       [](XgLines&) {
         ASSERT_FALSE(LevelTest::musicStarted.empty());
         EXPECT_EQ(LevelTest::musicStarted.back(), 1);
       }},
      {"13 secret exit", "Class = \"ltc_end_level\"; Ip0 = 1;", [](XgLines&) { AddLump("MAP31"); },
       [](XgLines&) {
         EXPECT_EQ(gameAction, GAV_COMPLETED);
         EXPECT_EQ(secretExit, 1);
       }},
      {"19 console command", "Class = \"ltc_command\"; Sp0 = \"msg-count 7\";", nullptr,
       [](XgLines&) { EXPECT_EQ(cfg.msgCount, 7); }},
      {"12 sets the count of this line", "Class = \"ltc_line_count\"; Ip0 = 0; Ip2 = 1; Ip3 = 5;", nullptr,
       [](XgLines&) { EXPECT_EQ(StateOf(0)->info.actCount, 5); }},
      {"14 disables this line", "Class = \"ltc_disable_if_active\"; Ip0 = 0;", nullptr,
       [](XgLines&) { EXPECT_EQ(StateOf(0)->disabled, 1); }},
  };
  std::string qed;
  int id = 100;
  for (const Case& c : cases)
    qed += "Line { ID = " + std::to_string(id++) + "; Flags = \"ltf_player_use_a\"; Flags2 = \"" + kAnywhere +
           " ltf2_when_act\"; Type = \"ltt_chain\"; Count = -1; " + c.params + " }\n";
  Start(qed, Row(2, 100));
  id = 100;
  for (const Case& c : cases) {
    XG_SetLineType(&Lines()[0], id++);
    gameAction = GAV_NOTHING;
    if (c.before) c.before(*this);
    TakeLog();
    EXPECT_EQ(XG_UseLine(&Lines()[0], 0, player), 1) << c.name;
    fake.log = TakeLog();
    SCOPED_TRACE(c.name);
    c.check(*this);
  }
}

// Class 19 runs the map's text through the console's command path, no
// longer than a console line, and tells so under -verbose.
TEST_F(XgLines, ConsoleCommandsKeepToTheConsoleLine) {
  ReadDefs("");
  XgLineType t{};
  t.id = 100;
  t.flags = 0x2;
  t.flags2 = 0x1 | 0x40000 | 0xE00000;
  t.actType = 2;
  t.actCount = -1;
  t.lineClass = 19;
  std::string longText = "msg-count 6;" + std::string(300, ' ');
  t.sparm[0] = longText.c_str();
  XgLineType shortOne = t;
  shortOne.id = 101;
  shortOne.sparm[0] = "msg-count 3";
  std::vector<uint8_t> lump;
  XG_WriteTypes(lump, {t, shortOne}, {});
  AddLump("BWXGDATA", std::string(lump.begin(), lump.end()));
  XG_ReloadTypes();
  SetArgs("-verbose");
  StartLevel(Row(2, 100));
  cfg.msgCount = 4;
  TakeLog();
  ASSERT_EQ(XG_UseLine(&Lines()[0], 0, player), 1);
  EXPECT_EQ(cfg.msgCount, 4);
  EXPECT_NE(TakeLog().find("longer than 255 characters; not run"), std::string::npos);
  XG_SetLineType(&Lines()[0], 101);
  ASSERT_EQ(XG_UseLine(&Lines()[0], 0, player), 1);
  EXPECT_EQ(cfg.msgCount, 3);
  EXPECT_NE(TakeLog().find("running the map's console command \"msg-count 3\""), std::string::npos);
}

// Class 1 fires its chain parameters in turn after their delays.
TEST_F(XgLines, ChainSequenceFiresInTurn) {
  Start(std::string(R"(Line { ID = 100; Flags = "ltf_player_use_a"; Flags2 = ")") + kAnywhere +
            R"( ltf2_when_act"; Type = "ltt_chain"; Count = -1; Class = "ltc_chain_sequence";
              Ip0 = "chsf_deactivate"; Ip1 = 101; Ip2 = 101; Fp0 = 0; Fp1 = 1; Fp2 = 0.5; }
            Line { ID = 101; Flags2 = ")" + kAnywhere + R"( ltf2_when_act"; Type = "ltt_chain"; Count = -1;
              Class = "ltc_power"; Ip0 = 10; Ip1 = 10; Ip2 = 0; Ip3 = 200; })",
        Row(2, 100));
  players[0].armorPoints = 0;
  ASSERT_EQ(XG_UseLine(&Lines()[0], 0, player), 1);
  Tics(35);
  EXPECT_EQ(players[0].armorPoints, 0);
  Tics(1);
  EXPECT_EQ(players[0].armorPoints, 10);  // after one second
  Tics(18);
  EXPECT_EQ(players[0].armorPoints, 20);  // half a second later
  EXPECT_EQ(StateOf(0)->active, 0);       // Ip0 bit 1: done, the line goes off
  Tics(100);
  EXPECT_EQ(players[0].armorPoints, 20);
}

}  // namespace
