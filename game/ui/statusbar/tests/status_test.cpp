// The status bar: its number widgets, the face's expressions, the screen
// filter and the bar drawn from the player's values.
#include "game/rules/player/p_player.h"
#include "game/ui/statusbar/st_local.h"
#include "game/ui/tests/present_fixture.h"
#include "kv/world.h"

namespace {

class Status : public PresentTest {
 protected:
  void SetUp() override {
    PresentTest::SetUp();
    char name[16];
    for (int i = 0; i < 10; i++) {
      snprintf(name, sizeof(name), "STTNUM%d", i);
      AddLump(name, PatchData(14, 16));
      snprintf(name, sizeof(name), "STYSNUM%d", i);
      AddLump(name, PatchData(4, 6));
    }
    for (const char* n : {"STTPRCNT", "STTMINUS", "STBAR", "STARMS", "STFST00", "STFGOD0", "STFDEAD0"})
      AddLump(n, PatchData(10, 10));
    fake.values[EV_NUMLUMPS] = static_cast<intptr_t>(fake.lumps.size());
    ST_Init();
    Player& p = players[0];
    p.health = 100;
    p.readyWeapon = 1;
    weaponInfo[1].ammo = 0;
    ST_Start();
  }
};

// Digits are drawn right to left from the right edge, each as wide as 0.
TEST_F(Status, NumbersFromTheRightEdgeWithSignAndBlank) {
  struct Case {
    int value, width;
    std::vector<DrawnPatch> expected;
  } cases[] = {
      {0, 3, {{"STTNUM0", 86, 0}}},
      {47, 3, {{"STTNUM7", 86, 0}, {"STTNUM4", 72, 0}}},
      {-150, 3, {{"STTNUM9", 86, 0}, {"STTNUM9", 72, 0}, {"STTMINUS", 64, 0}}},
      {-150, 2, {{"STTNUM9", 86, 0}, {"STTMINUS", 78, 0}}},
      {1234, 3, {{"STTNUM4", 86, 0}, {"STTNUM3", 72, 0}, {"STTNUM2", 58, 0}}},
      {ST_BLANK, 3, {}},
  };
  for (const Case& c : cases) {
    drawn.clear();
    int32_t value = c.value, on = 1;
    PatchInfo digits[10];
    for (int i = 0; i < 10; i++) HU_LoadPatchInfo(&digits[i], ("STTNUM" + std::to_string(i)).c_str());
    StNumber n{100, 0, c.width, &value, &on, digits};
    STlib_DrawNumber(&n);
    EXPECT_EQ(drawn, c.expected) << c.value;
  }
}

TEST_F(Status, PainLevelsAndFaces) {
  EXPECT_EQ(ST_PainOffset(150), 0);
  EXPECT_EQ(ST_PainOffset(1), 32);
  EXPECT_EQ(ST_PainOffset(60), 8);

  Player& p = players[0];
  MobjBase self{}, enemy{};
  self.x = 0, self.y = 0, self.angle = 0;
  enemy.x = 0, enemy.y = 100 << 16;  // a quarter turn to the left
  fake.players[0].mo = &self;
  SetExport(export_ordinal::R_AngleBetweenPoints,
            reinterpret_cast<void*>(+[](fixed_t, fixed_t, fixed_t, fixed_t) -> angle_t { return 0x40000000u; }));
  // Losing 40 health to an attacker turns the face towards it, no ouch.
  ST_Ticker();
  p.health = 60;
  p.damageCount = 40;
  p.attacker = &enemy;
  ST_Ticker();
  EXPECT_EQ(stFaceIndex, 8 + 4);
  EXPECT_EQ(stFacePriority, 7);
  // A rise of more than 20 while the damage count runs is the ouch face.
  stFacePriority = 0;
  p.health = 90;
  ST_Ticker();
  EXPECT_EQ(stFaceIndex, 0 + 5);

  // Holding attack 70 tics shows the rampage face; god mode the god face.
  p.damageCount = 0;
  p.attacker = nullptr;
  p.attackDown = 1;
  stFacePriority = 0;
  int rampage = -1;
  for (int t = 0; t < 72; t++) {
    ST_Ticker();
    if (stFacePriority == 5 && rampage < 0) rampage = t;
  }
  EXPECT_EQ(rampage, 70);
  p.attackDown = 0;
  stFacePriority = 0;
  p.cheats |= CF_GODMODE;
  ST_Ticker();
  EXPECT_EQ(stFaceIndex, ST_GODFACE);
  p.health = 0;
  stFacePriority = 0;
  ST_Ticker();
  EXPECT_EQ(stFaceIndex, ST_DEADFACE);
}

TEST_F(Status, FilterColours) {
  EXPECT_EQ(D_SetFilter(0), 0u);
  EXPECT_EQ(D_SetFilter(8), 255u | 226u << 24);
  EXPECT_EQ(D_SetFilter(1), 255u | 28u << 24);
  EXPECT_EQ(D_SetFilter(12), 255u | 204u << 8 | 127u << 16 | 63u << 24);
  EXPECT_EQ(D_SetFilter(13), 178u << 8 | 38u << 24);
  EXPECT_FATAL(D_SetFilter(14), "D_SetFilter: Real strange filter number: 14.");

  Player& p = players[0];
  p.damageCount = 100;
  ST_UpdateFilter();
  EXPECT_EQ(fake.players[0].filter, D_SetFilter(8));
  p.damageCount = 0;
  p.bonusCount = 6;
  ST_UpdateFilter();
  EXPECT_EQ(fake.players[0].filter, D_SetFilter(10));
  p.bonusCount = 0;
  p.powers[3] = 200;
  ST_UpdateFilter();
  EXPECT_EQ(fake.players[0].filter, D_SetFilter(13));
}

// The bar shows the player's values at their places; a weapon without
// ammunition leaves the ready number blank.
TEST_F(Status, BarShowsThePlayersValues) {
  Player& p = players[0];
  p.health = 73;
  p.armorPoints = 5;
  p.ammo[0] = 42;
  p.maxAmmo[0] = 200;
  ST_Ticker();
  ST_Drawer(0, 0);
  auto at = [](int x, int y) {
    std::vector<std::string> names;
    for (const DrawnPatch& d : drawn)
      if (d.x == x && d.y == y) names.push_back(d.name);
    return names;
  };
  EXPECT_EQ(at(44 - 14, 171), std::vector<std::string>{"STTNUM2"});   // ready ammunition 42
  EXPECT_EQ(at(44 - 28, 171), std::vector<std::string>{"STTNUM4"});
  EXPECT_EQ(at(90 - 14, 171), std::vector<std::string>{"STTNUM3"});   // health 73
  EXPECT_EQ(at(90 - 28, 171), std::vector<std::string>{"STTNUM7"});
  EXPECT_EQ(at(221 - 14, 171), std::vector<std::string>{"STTNUM5"});  // armour 5
  EXPECT_EQ(at(314 - 12, 173), std::vector<std::string>{"STYSNUM2"});  // maximum 200
  EXPECT_EQ(at(0, 168), std::vector<std::string>{"STBAR"});

  weaponInfo[0].ammo = 5;
  p.readyWeapon = 0;
  ST_Ticker();
  drawn.clear();
  ST_Drawer(0, 0);
  EXPECT_TRUE(at(44 - 14, 171).empty());
}

}  // namespace
