// XG sectors and plane movers on fixture maps: function strings, chains,
// gravity, friction, wind, the sector classes of lines, plane moves and
// stairs, with heights, lights and sounds after the stated tics.
#include <cmath>
#include <cstring>

#include "game/rules/g_local.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/xg/tests/xg_fixture.h"
#include "game/rules/xg/xg_line.h"
#include "game/rules/xg/xg_mover.h"
#include "game/rules/xg/xg_sector.h"
#include "kv/map.h"
#include "kv/values.h"

namespace {

// Rooms in a row, 256 wide, floors at 0; room 0 has the player start and
// the sector type `sectorType`; line 0 (room 0's west wall) has `special`
// and `tag`; the other rooms have `sectorTag`.
wad::MapDesc Row(int rooms, int16_t sectorType, int16_t special = 0, int16_t tag = 0, int16_t sectorTag = 0) {
  wad::MapDesc map;
  for (int i = 0; i < rooms; i++) {
    wad::Room r = wad::Room::rect(256 * i, 0, 256 * (i + 1), 256);
    r.tag = i ? sectorTag : 0;
    map.rooms.push_back(r);
  }
  map.rooms[0].special = sectorType;
  map.rooms[0].edges.resize(4);
  map.rooms[0].edges[0].special = special;
  map.rooms[0].edges[0].tag = tag;
  map.things.push_back({64, 64, 90, 1});
  return map;
}

constexpr const char* kLineBase =
    R"(Flags = "ltf_player_use_a"; Flags2 = "ltf2_single ltf2_skills ltf2_when_act"; Type = "ltt_chain"; Count = -1;)";

class XgSectors : public XgDefsTest {
 protected:
  void Start(const std::string& qed, const wad::MapDesc& map) {
    ReadDefs(qed);
    StartLevel(map);
  }
  Sector& S(int i) { return Sectors()[i]; }
  // The XG ticker and the XG plane movers, tic by tic.
  void Run(int tics) {
    for (int i = 0; i < tics; i++) {
      Tics(1);
      Thinker* head = engineTable.thinkerHead;
      for (Thinker* th = head->next; th != head; th = th->next)
        if (th->function == reinterpret_cast<ThinkFunc>(&XG_PlaneMoverThinker)) th->function(th);
    }
  }
};

// Light functions: lowercase letters climb from one value to the next over
// the step's tics, uppercase letters jump; the end of the text holds.
TEST_F(XgSectors, LightFunctionsStepThroughTheirText) {
  struct {
    const char* fn;
    int tic;
    int light;
  } cases[] = {
      {"az", 1, 0}, {"az", 18, 123}, {"az", 36, 255}, {"az", 100, 255},
      {"AZ", 1, 0}, {"AZ", 36, 0},   {"AZ", 37, 255}, {"AZ", 100, 255},
  };
  std::string qed;
  int id = 50;
  for (const auto& c : cases)
    qed += "Sector { ID = " + std::to_string(id++) + "; Light fn = \"" + c.fn +
           "\"; Light fn min tics = 35; Light fn max tics = 35; }\n";
  Start(qed, Row(2, 50));
  id = 50;
  for (const auto& c : cases) {
    XG_SetSectorType(&S(0), id++);  // the function starts again
    ASSERT_NE(S(0).xg, nullptr);
    Run(c.tic);
    EXPECT_EQ(S(0).lightLevel, c.light) << c.fn << " after " << c.tic << " tics";
  }
}

// "=l" links the red component to the light; "+f" starts the floor from its
// height as loaded.
TEST_F(XgSectors, LinkedAndPresetFunctions) {
  Start(R"(Sector { ID = 50; Light fn = "AZ"; Light fn min tics = 2; Light fn max tics = 2; Red fn = "=l";
                    Floor fn = "+f/8"; Floor fn scale = 1; Floor fn offset = 0; })",
        Row(2, 50));
  Run(1);
  EXPECT_EQ(S(0).rgb[0], 0);
  EXPECT_EQ(S(0).floorHeight, 8 * FRACUNIT);
  Run(3);
  EXPECT_EQ(S(0).lightLevel, 255);
  EXPECT_EQ(S(0).rgb[0], 255);
  EXPECT_EQ(S(0).floorHeight, 8 * FRACUNIT);
}

// A function text that names no function is refused with a message, and
// the sector goes on without it.
TEST_F(XgSectors, BadFunctionTextsAreRefused) {
  Start(R"(Sector { ID = 50; Light fn = "=q"; Floor fn = "+x/8"; })", Row(2, 50));
  std::string log = TakeLog();
  EXPECT_NE(log.find("XF_Init: Bad linked func (=q)"), std::string::npos) << log;
  EXPECT_NE(log.find("XF_Init: Bad preset offset (+x/8)"), std::string::npos) << log;
  Run(5);
  EXPECT_EQ(S(0).lightLevel, 160);
  EXPECT_EQ(S(0).floorHeight, 0);
}

// A ticker chain with count 2 fires twice, once a second, and then never.
TEST_F(XgSectors, TickerChainKeepsItsCount) {
  Start(std::string("Line { ID = 101; ") + kLineBase + R"( Class = "ltc_sound"; Ip0 = "spref_front"; Ip2 = "doropn"; }
        Sector { ID = 50; Ticker chain = 101; Ticker chain count = 2; Ticker chain min interval = 1;
                 Ticker chain max interval = 1; })",
        Row(2, 50));
  Run(200);
  EXPECT_EQ(sounds, (std::vector<std::string>{"sector 0 sound 1", "sector 0 sound 1"}));
}

TEST_F(XgSectors, GravityFrictionAndWind) {
  Start(R"(Flag { ID = "sf_gravity_set"; Value = 1; } Flag { ID = "sf_friction_set"; Value = 2; }
           Flag { ID = "sf_wind_players"; Value = 8; }
           Sector { ID = 50; Flags = "sf_gravity_set sf_friction_set sf_wind_players"; Gravity = 0.25;
                    Friction = 0.95; Wind angle = 90; Wind speed = 2; Vertical wind = 1; })",
        Row(2, 50));
  EXPECT_EQ(XG_SectorGravity(&S(0)), FRACUNIT / 4);
  EXPECT_EQ(XG_SectorFriction(&S(0)), static_cast<fixed_t>(0.95f * FRACUNIT));
  double x = static_cast<fixed_t>(0.95f * FRACUNIT) / 65536.0;
  EXPECT_EQ(XG_SectorMoveFactor(&S(0)),
            static_cast<fixed_t>(((208.0448223 - x * 114.7338958) * x - 93.31092643) * 65536));
  fake.values[EV_GRAVITY] = FRACUNIT;
  EXPECT_EQ(XG_SectorGravity(&S(1)), FRACUNIT);  // no XG type: the engine's
  EXPECT_EQ(XG_SectorMoveFactor(&S(1)), FRACUNIT);
  ASSERT_NE(player, nullptr);
  player->momx = player->momy = player->momz = 0;
  Run(1);
  EXPECT_NEAR(player->momx, 0, 64);  // the fine cosine of a quarter turn is not quite 0
  EXPECT_NEAR(player->momy, 2 * FRACUNIT, 64);
  EXPECT_EQ(player->momz, FRACUNIT);
}

// Gravities and frictions past what fixed point holds stop at its edge.
TEST_F(XgSectors, GravityAndFrictionPastTheFixedRangeStopAtItsEdge) {
  Start(R"(Flag { ID = "sf_gravity_set"; Value = 1; } Flag { ID = "sf_friction_set"; Value = 2; }
           Sector { ID = 50; Flags = "sf_gravity_set sf_friction_set"; Gravity = 1e12; Friction = -1e12; }
           Sector { ID = 51; Flags = "sf_gravity_set sf_friction_set"; Gravity = -1e12; Friction = 1e12; })",
        [] {
          wad::MapDesc map = Row(2, 50);
          map.rooms[1].special = 51;
          return map;
        }());
  EXPECT_EQ(XG_SectorGravity(&S(0)), INT32_MAX);
  EXPECT_EQ(XG_SectorFriction(&S(0)), INT32_MIN);
  EXPECT_EQ(XG_SectorGravity(&S(1)), INT32_MIN);
  EXPECT_EQ(XG_SectorFriction(&S(1)), INT32_MAX);
}

// The sector classes of lines: type, light and colour, plane texture, sound.
TEST_F(XgSectors, LineClassesChangeSectors) {
  std::string qed = std::string("Sector { ID = 60; Light fn = \"Z\"; }") +
                    "Line { ID = 101; " + kLineBase + R"( Class = "ltc_sector_type"; Ip0 = "spref_line_tagged"; Ip2 = 60; }
       Line { ID = 102; )" + kLineBase + R"( Class = "ltc_sector_light"; Ip0 = "spref_line_tagged"; Ip2 = 1; Ip3 = 1;
              Ip4 = 0; Ip5 = 40; Ip6 = 0; Ip7 = 10; Ip8 = 300; Ip9 = -5; }
       Line { ID = 103; )" + kLineBase + R"( Class = "ltc_plane_texture"; Ip0 = "cpref_line_tagged";
              Ip2 = "spref_front_ceiling"; }
       Line { ID = 104; )" + kLineBase + R"( Class = "ltc_sound"; Ip0 = "spref_line_tagged"; Ip2 = "swtchn"; })";
  wad::MapDesc map = Row(3, 0, 102, 4, 4);
  map.rooms[0].ceilingFlat = "FLAT9";
  Start(qed, map);
  Line* line = &Lines()[0];
  ASSERT_EQ(XG_UseLine(line, 0, player), 1);
  EXPECT_EQ(S(1).lightLevel, 40);
  EXPECT_EQ(S(2).lightLevel, 40);
  EXPECT_EQ(S(1).rgb[0], 10);
  EXPECT_EQ(S(1).rgb[1], 255);
  EXPECT_EQ(S(1).rgb[2], 0);
  EXPECT_EQ(S(0).lightLevel, 160);  // not tagged

  XG_SetLineType(line, 103);
  ASSERT_EQ(XG_UseLine(line, 0, player), 1);
  EXPECT_EQ(S(2).ceilingPic, S(0).ceilingPic);

  XG_SetLineType(line, 104);
  sounds.clear();
  ASSERT_EQ(XG_UseLine(line, 0, player), 1);
  EXPECT_EQ(sounds, (std::vector<std::string>{"sector 1 sound 2", "sector 2 sound 2"}));

  XG_SetLineType(line, 101);
  ASSERT_EQ(XG_UseLine(line, 0, player), 1);
  ASSERT_NE(S(1).xg, nullptr);
  EXPECT_EQ(S(1).special, 60);
  Run(1);
  EXPECT_EQ(S(1).lightLevel, 255);
}

// Class 2 on three tagged sectors with a first delay of 1 s and 0.5 s more
// for each further one: the floors start after 35, 52 and 70 tics.
TEST_F(XgSectors, PlaneMovesStartAfterTheirDelays) {
  Start(std::string("Line { ID = 101; ") + kLineBase +
            R"( Class = "ltc_plane_move"; Ip0 = "spref_line_tagged"; Ip2 = "spref_current_floor";
                Fp0 = 64; Fp2 = 64; Fp5 = 1; Fp6 = 0.5; Ip5 = "doropn"; Ip3 = "pmf_one_sound_only"; }
            Flag { ID = "pmf_one_sound_only"; Value = 0x100; })",
        Row(4, 0, 101, 7, 7));
  ASSERT_EQ(XG_UseLine(&Lines()[0], 0, player), 1);
  struct {
    int tics;
    fixed_t floors[3];
  } steps[] = {
      {35, {0, 0, 0}}, {1, {64, 0, 0}}, {17, {64, 64, 0}}, {18, {64, 64, 64}},
  };
  int at = 0;
  for (const auto& s : steps) {
    Run(s.tics);
    at += s.tics;
    for (int i = 0; i < 3; i++) EXPECT_EQ(S(i + 1).floorHeight, s.floors[i] * FRACUNIT) << "sector " << i + 1 << " at tic " << at;
  }
  EXPECT_EQ(sounds.front(), "sector 1 sound 1");  // the end sound, for the first sector only
  EXPECT_EQ(sounds.size(), 1u);
}

// Class 3 climbs one sector per pass through the lines from each step.
TEST_F(XgSectors, StairsClimbOneStepPerSector) {
  Start(std::string("Line { ID = 101; ") + kLineBase +
            R"( Class = "ltc_build_stairs"; Ip0 = "spref_index"; Ip1 = 1; Fp0 = 16; Fp1 = 16; })",
        Row(4, 0, 101));
  ASSERT_EQ(XG_UseLine(&Lines()[0], 0, player), 1);
  Run(10);
  EXPECT_EQ(S(0).floorHeight, 0);
  EXPECT_EQ(S(1).floorHeight, 16 * FRACUNIT);
  EXPECT_EQ(S(2).floorHeight, 32 * FRACUNIT);
  EXPECT_EQ(S(3).floorHeight, 48 * FRACUNIT);
}

}  // namespace
