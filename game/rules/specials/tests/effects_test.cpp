// Light effects, switches and buttons, teleports and the sector effects on
// a player, on fixture maps.
#include <set>

#include "specials_fixture.h"

namespace {

using Specials = SpecialsTest;

Line* Trigger() { return SpecialsTest::LineBetween(0, 1); }

int CountThinkers(ThinkFunc f) {
  int n = 0;
  Thinker* head = engineTable.thinkerHead;
  for (Thinker* th = head->next; th != head; th = th->next) n += th->function == f;
  return n;
}

// A: light 96, B: the effect's sector, C: light 96.
wad::MapDesc LitRooms(int special, int sectorSpecial, int light, int others = 96) {
  wad::MapDesc m = ThreeRooms(special, 1, 0, 128);
  m.rooms[0].light = m.rooms[2].light = static_cast<int16_t>(others);
  m.rooms[1].light = static_cast<int16_t>(light);
  m.rooms[1].special = static_cast<int16_t>(sectorSpecial);
  return m;
}

std::set<int> LightsSeen(int tics) {
  std::set<int> seen;
  for (int i = 0; i < tics; i++) {
    SpecialsTest::Tick();
    seen.insert(SpecialsTest::Sec(1)->lightLevel);
  }
  return seen;
}

TEST_F(Specials, LightEffectsStayWithinTheirLevels) {
  struct Case {
    const char* name;
    int sectorSpecial, light, others;
    std::set<int> allowed;
  };
  const Case cases[] = {
      {"fire flicker (17): the light less 0-48 in steps of 16, not below the dimmest neighbour + 16", 17, 160, 96,
       {112, 128, 144, 160}},
      {"flash (1): between its light and the dimmest neighbour", 1, 160, 96, {96, 160}},
      {"strobe (2)", 2, 160, 96, {96, 160}},
      {"strobe with neighbours as bright flashes to black", 3, 160, 160, {0, 160}},
      {"glow (8) between 112 and 160 in steps of 8, never resting on either end", 8, 160, 112,
       {120, 128, 136, 144, 152}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(LitRooms(0, c.sectorSpecial, c.light, c.others));
    EXPECT_EQ(Sec(1)->special, 0);  // the effect took the low bits
    std::set<int> seen = LightsSeen(400);
    EXPECT_GE(seen.size(), 2u);
    for (int l : seen) EXPECT_TRUE(c.allowed.count(l)) << l;
  }
}

TEST_F(Specials, LightSpecialsTriggeredAgainAddNoThinkers) {
  Load(LitRooms(156, 2, 160));  // a strobe sector and a repeatable strobe line
  Mobj* player = SpawnPlayer(64, 128);
  EXPECT_EQ(CountThinkers(P_StrobeThinker), 1);
  for (int i = 0; i < 3; i++) P_CrossLineSpecial(Trigger(), 0, player);
  EXPECT_EQ(CountThinkers(P_StrobeThinker), 1);
  // The same on a sector that had no effect: the first use adds one.
  Load(LitRooms(156, 0, 160));
  player = SpawnPlayer(64, 128);
  for (int i = 0; i < 3; i++) P_CrossLineSpecial(Trigger(), 0, player);
  EXPECT_EQ(CountThinkers(P_StrobeThinker), 1);
  EXPECT_EQ(Trigger()->special, 156);  // repeatable
}

TEST_F(Specials, InstantLightChanges) {
  struct Case {
    int special;
    int expected;
  };
  // B 160 between A 96 and C 200.
  const Case cases[] = {{13, 255}, {35, 35}, {12, 200}, {104, 96}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.special);
    wad::MapDesc m = LitRooms(c.special, 0, 160);
    m.rooms[2].light = 200;
    Load(m);
    Mobj* player = SpawnPlayer(64, 128);
    P_CrossLineSpecial(Trigger(), 0, player);
    EXPECT_EQ(Sec(1)->lightLevel, c.expected);
    EXPECT_EQ(Trigger()->special, 0);  // W1 lights are used up whatever they did
  }
  // Partway: 0 the dimmest, 1 the brightest neighbour, beyond clamped.
  Load(LitRooms(0, 0, 160));
  Line line = *Trigger();
  line.tag = 1;
  for (auto [fraction, expected] : {std::pair{0, 96}, {FRACUNIT, 96}, {-5, 96}}) {
    Sec(1)->lightLevel = 160;
    P_LightTaggedPartway(&line, fraction);
    EXPECT_EQ(Sec(1)->lightLevel, expected) << fraction;  // both neighbours are 96
  }
  Sec(2)->lightLevel = 200;
  for (auto [fraction, expected] : {std::pair{0, 96}, {FRACUNIT / 2, 148}, {FRACUNIT, 200}, {3 * FRACUNIT, 200}}) {
    Sec(1)->lightLevel = 160;
    P_LightTaggedPartway(&line, fraction);
    EXPECT_EQ(Sec(1)->lightLevel, expected) << fraction;
  }
}

// SWITCHES: SW1BRN/SW2BRN for every game, SW1GOLD/SW2GOLD only in the
// 32-map game (episode 3); the list ends at episode 0.
std::string SwitchesLump() {
  std::string out;
  auto rec = [&](const char* a, const char* b, int episode) {
    char buf[20] = {};
    strncpy(buf, a, 9);
    strncpy(buf + 9, b, 9);
    buf[18] = static_cast<char>(episode);
    out.append(buf, 20);
  };
  rec("SW1BRN", "SW2BRN", 1);
  rec("SW1GOLD", "SW2GOLD", 3);
  rec("SW1NEVER", "SW2NEVER", 0);
  return out;
}

TEST_F(Specials, RepeatableSwitchFlipsItsTextureAndBack) {
  AddLump("SWITCHES", SwitchesLump());
  wad::MapDesc m = ThreeRooms(62, 1, 64, 128);  // SR lift
  m.rooms[0].edges[2].upper = "SW1BRN";
  Load(m);
  P_ReadSwitches();
  Side* front = &Sides()[Trigger()->sideNum[0]];
  Mobj* player = SpawnPlayer(64, 128);
  EXPECT_EQ(P_UseLineSpecial(player, Trigger(), 0), 1);
  EXPECT_EQ(front->topTexture, Texture("SW2BRN"));
  EXPECT_EQ(sounds.back(), SFX_SWTCHN);
  Tick(34);
  EXPECT_EQ(front->topTexture, Texture("SW2BRN"));
  Tick(1);
  EXPECT_EQ(front->topTexture, Texture("SW1BRN"));
  EXPECT_EQ(sounds.back(), SFX_SWTCHN);
  EXPECT_EQ(Trigger()->special, 62);

  // Used twice within the second: one timer; the second use flips it back at
  // once, and the timer writes the first state again.
  Tick(200);  // the lift is back
  P_UseLineSpecial(player, Trigger(), 0);
  Tick(10);
  P_UseLineSpecial(player, Trigger(), 0);  // the lift is busy: nothing starts, nothing flips
  EXPECT_EQ(front->topTexture, Texture("SW2BRN"));
  int timers = 0;
  for (const ButtonSlot& b : buttonSlots) timers += b.timer != 0;
  EXPECT_EQ(timers, 1);
}

TEST_F(Specials, SwitchOnceFlipsForGoodAndTheListFollowsTheGame) {
  AddLump("SWITCHES", SwitchesLump());
  wad::MapDesc m = ThreeRooms(21, 1, 64, 128);  // S1 lift, the switch as the lower texture
  m.rooms[0].edges[2].lower = "SW1GOLD";
  Load(m);
  Side* front = &Sides()[Trigger()->sideNum[0]];
  Mobj* player = SpawnPlayer(64, 128);
  for (auto [mode, flips] : {std::pair{GM_BREVANE, true}, {GM_ALTIVOR, false}}) {
    gameMode = mode;
    P_ReadSwitches();
    front->bottomTexture = static_cast<int16_t>(Texture("SW1GOLD"));
    Line line = *Trigger();
    line.special = 21;
    Sec(1)->specialData[MOVER_FLOOR] = nullptr;
    EXPECT_EQ(P_UseLineSpecial(player, &line, 0), 1);
    EXPECT_EQ(line.special, 0);
    EXPECT_EQ(front->bottomTexture, Texture(flips ? "SW2GOLD" : "SW1GOLD")) << mode;
  }
}

TEST_F(Specials, SeventeenthButtonFinishesTheNearestTimer) {
  AddLump("SWITCHES", SwitchesLump());
  Load(ThreeRooms(0, 0, 0, 128));
  Side* front = &Sides()[Trigger()->sideNum[0]];
  Line lines[17];
  for (int i = 0; i < 17; i++) lines[i] = *Trigger();
  for (int i = 0; i < 16; i++) P_StartButton(&lines[i], BUTTON_TOP, 100 + i, 35 - i);
  front->topTexture = 0;
  P_StartButton(&lines[16], BUTTON_TOP, 200, 35);
  EXPECT_EQ(front->topTexture, 115);  // the slot of 20 tics left gave its texture back early
  int withNew = 0, running = 0;
  for (const ButtonSlot& b : buttonSlots) {
    withNew += b.line == &lines[16];
    running += b.timer != 0;
  }
  EXPECT_EQ(withNew, 1);
  EXPECT_EQ(running, 16);
  // A line that already has a running timer starts none.
  P_StartButton(&lines[16], BUTTON_TOP, 300, 35);
  for (const ButtonSlot& b : buttonSlots)
    if (b.line == &lines[16]) EXPECT_EQ(b.texture, 200);
}

TEST_F(Specials, ExitSwitchRefusesADeadPlayer) {
  AddLump("SWITCHES", SwitchesLump());
  wad::MapDesc m = ThreeRooms(11, 0, 0, 128);
  m.rooms[0].edges[2].middle = "SW1BRN";
  Load(m);
  P_ReadSwitches();
  Mobj* player = SpawnPlayer(64, 128);
  players[0].health = 0;
  EXPECT_EQ(P_UseLineSpecial(player, Trigger(), 0), 0);
  EXPECT_EQ(sounds, std::vector<int>{SFX_NOWAY});
  EXPECT_EQ(Trigger()->special, 11);
  EXPECT_EQ(gameAction, GAV_NOTHING);
  players[0].health = 50;
  EXPECT_EQ(P_UseLineSpecial(player, Trigger(), 0), 1);
  EXPECT_EQ(sounds.back(), SFX_SWTCHX);
  EXPECT_EQ(Trigger()->special, 0);
  EXPECT_EQ(gameAction, GAV_COMPLETED);
}

TEST_F(Specials, MonstersUseOnlyTheirSpecialsAndNeverSecretLines) {
  Load(ThreeRooms(1, 0, 0, 0));
  Mobj* monster = SpawnThing(1, 128, 128);
  Trigger()->flags |= ML_SECRET;
  EXPECT_EQ(P_UseLineSpecial(monster, Trigger(), 0), 0);
  EXPECT_EQ(Sec(1)->specialData[MOVER_CEILING], nullptr);
  Trigger()->flags &= ~ML_SECRET;
  EXPECT_EQ(P_UseLineSpecial(monster, Trigger(), 0), 1);
  EXPECT_NE(Sec(1)->specialData[MOVER_CEILING], nullptr);
  // The back of a line is never used.
  EXPECT_EQ(P_UseLineSpecial(monster, Trigger(), 1), 0);
}

// A teleport line (39 or 207) on A's east wall, tagged to C, where the
// marker stands facing north.
struct TeleportMap {
  Mobj* player;
  Mobj* marker;
};
TeleportMap LoadTeleport(SpecialsTest& t, int special) {
  wad::MapDesc m = ThreeRooms(special, 3, 0, 128);
  m.rooms[1].tag = 0;
  m.rooms[2].tag = 3;
  m.rooms[2].floor = 16;
  t.Load(m);
  TeleportMap tm;
  tm.marker = SpecialsTest::SpawnThing(41, 450, 128);
  tm.marker->angle = ANG90;
  tm.player = SpecialsTest::SpawnPlayer(240, 128);
  return tm;
}

TEST_F(Specials, TeleportToMarkerStopsThePlayerWithFog) {
  TeleportMap tm = LoadTeleport(*this, 39);
  Mobj* p = tm.player;
  p->momx = U(5);
  // From the back, or a missile: nothing.
  P_CrossLineSpecial(Trigger(), 1, p);
  EXPECT_EQ(p->x, U(240));
  Mobj* missile = SpawnThing(16, 200, 100);
  P_CrossLineSpecial(Trigger(), 0, missile);
  EXPECT_EQ(missile->x, U(200));
  EXPECT_EQ(Trigger()->special, 39);

  P_CrossLineSpecial(Trigger(), 0, p);
  EXPECT_EQ(p->x, U(450));
  EXPECT_EQ(p->y, U(128));
  EXPECT_EQ(p->z, U(16));
  EXPECT_EQ(p->angle, ANG90);
  EXPECT_EQ(p->momx, 0);
  EXPECT_EQ(p->reactionTime, 18);
  EXPECT_EQ(players[0].plr->clAngle, ANG90);
  EXPECT_TRUE(players[0].plr->flags & EPF_FIXANGLES);
  EXPECT_EQ(sounds, (std::vector<int>{SFX_TELEPT, SFX_TELEPT}));
  int fogs = 0;
  Thinker* head = engineTable.thinkerHead;
  for (Thinker* th = head->next; th != head; th = th->next)
    if (Mobj* mo = P_MobjOfThinker(th); mo && mo->type == MT_TFOG) fogs++;
  EXPECT_EQ(fogs, 2);
  EXPECT_EQ(Trigger()->special, 0);
}

TEST_F(Specials, SilentTeleportKeepsSpeedAndHeightTurnedByTheLines) {
  TeleportMap tm = LoadTeleport(*this, 207);
  Mobj* p = tm.player;
  p->momx = U(5);
  p->z = U(10);
  angle_t before = p->angle;
  P_CrossLineSpecial(Trigger(), 0, p);
  EXPECT_EQ(p->x, U(450));
  // The line runs south (270 degrees): turned by 270 + 90 - 90.
  EXPECT_EQ(p->angle, before + ANG270);
  EXPECT_NEAR(p->momx / 65536.0, 0, 0.01);
  EXPECT_NEAR(p->momy / 65536.0, -5, 0.01);
  EXPECT_EQ(p->z, U(26));  // 10 above the new floor
  EXPECT_TRUE(sounds.empty());
}

TEST_F(Specials, SectorEffectsOnAPlayer) {
  wad::MapDesc m = ThreeRooms(0, 0, 0, 128);
  m.rooms[0].special = 9;
  m.rooms[2].special = 9 | 0x80 | 0x40;  // generalized: damage 2, secret
  Load(m);
  EXPECT_EQ(totalSecret, 1);  // only the plain secret counts
  cfg.secretMsg = 1;
  Mobj* p = SpawnPlayer(64, 128);
  P_SectorEffectsOnPlayer(&players[0]);
  EXPECT_EQ(players[0].secretCount, 1);
  EXPECT_EQ(Sec(0)->special, 0);
  EXPECT_EQ(sounds, std::vector<int>{SFX_SECRET});
  P_SectorEffectsOnPlayer(&players[0]);
  EXPECT_EQ(players[0].secretCount, 1);
  // Above the floor nothing happens.
  P_UnlinkMobj(p);
  p->x = U(500);
  P_LinkMobj(p);
  p->z = U(8);
  P_SectorEffectsOnPlayer(&players[0]);
  EXPECT_EQ(players[0].secretCount, 1);
  p->z = 0;
  P_SectorEffectsOnPlayer(&players[0]);
  EXPECT_EQ(players[0].secretCount, 2);
  EXPECT_EQ(Sec(2)->special, 9 | 0x40);  // the secret bit went, the damage stays
}

TEST_F(Specials, DamagingFloorsHurtOnEveryThirtySecondTicUnlessTheSuitIsOn) {
  wad::MapDesc m = ThreeRooms(0, 0, 0, 128);
  m.rooms[0].special = 5;  // 10 a time
  Load(m);
  SpawnPlayer(64, 128);
  for (int t = 0; t < 64; t++, leveltime++) P_SectorEffectsOnPlayer(&players[0]);
  EXPECT_EQ(players[0].health, 80);  // tics 0 and 32
  players[0].powers[3] = 100;        // the radiation suit
  for (int t = 0; t < 64; t++, leveltime++) P_SectorEffectsOnPlayer(&players[0]);
  EXPECT_EQ(players[0].health, 80);
}

}  // namespace

namespace {

using Specials = SpecialsTest;

// ANIMATED: a texture range WFALL1..WFALL3 of 8 tics and a flat range of
// 1 tic; ANIMDEFS: a texture frame list with its own durations.
std::string AnimatedLump() {
  std::string out;
  auto rec = [&](int type, const char* last, const char* first, int tics) {
    char buf[23] = {};
    buf[0] = static_cast<char>(type);
    strncpy(buf + 1, last, 9);
    strncpy(buf + 10, first, 9);
    buf[19] = static_cast<char>(tics);
    out.append(buf, 23);
  };
  rec(1, "WFALL3", "WFALL1", 8);
  rec(1, "NOSUCH2", "NOSUCH1", 8);  // unknown names: skipped
  out.push_back(static_cast<char>(0xFF));
  return out;
}

TEST_F(Specials, AnimationsCycleTheirFrames) {
  int w1 = Texture("WFALL1"), w2 = Texture("WFALL2"), w3 = Texture("WFALL3");
  int s1 = Texture("SLADRIP1"), s2 = Texture("SLADRIP2");
  AddLump("ANIMATED", AnimatedLump());
  AddLump("ANIMDEFS", "texture SLADRIP1\n pic 1 tics 3\n pic 2 tics 5\nflat NOFLAT pic 1 tics 2 pic 2 tics 2\n");
  Load(ThreeRooms(0, 0, 0, 128));
  P_InitPicAnims();
  // A duration of 8 leaves 7 tics for the first frame, then 8 for each.
  Tick(6);
  EXPECT_EQ(textureShown[w1], w1);
  Tick(1);
  EXPECT_EQ(textureShown[w1], w2);  // every frame shows the next one
  EXPECT_EQ(textureShown[w2], w3);
  EXPECT_EQ(textureShown[w3], w1);
  // The frame list: 3 tics of its first frame, then 5 of the second.
  EXPECT_EQ(textureShown[s1], s2);
  Tick(1);
  EXPECT_EQ(textureShown[s1], s1);
  EXPECT_EQ(textureShown[s2], s1);
  Tick(3);
  EXPECT_EQ(textureShown[s1], s2);
  // The frame kinds the map analysis reads.
  const uint8_t* kinds = P_AnimFrameKinds();
  ASSERT_NE(kinds, nullptr);
  EXPECT_EQ(kinds[w2], 2);
  EXPECT_EQ(kinds[s1], 2);
}

TEST_F(Specials, TagChainsOfAnEmptyMapEndAtOnce) {
  Line line{};
  line.tag = 5;
  EXPECT_EQ(P_NextTaggedSector(&line, -1), -1);  // no level: no sectors, no lines
  EXPECT_EQ(P_NextTaggedLine(&line, -1), -1);
  Load(ThreeRooms(0, 0, 0, 128));
  EXPECT_EQ(P_NextTaggedSector(&line, -1), -1);
  EXPECT_EQ(P_NextTaggedSector(&line, 99), -1);  // a start past the end
}

}  // namespace

namespace {

using Specials = SpecialsTest;

TEST_F(Specials, LineTeleportKeepsThePlaceAlongTheLine) {
  // A's east wall (243 or 262, tag 4) sends to B's east wall (tag 4, to C),
  // both 256 long running south; the player enters a quarter along from v1.
  struct Case {
    int special;
    int y;  // a quarter from the exit's v2 (y 0), or from its v1 (y 256) reversed
    angle_t turn;
  };
  for (const Case& c : {Case{243, 64, ANG180}, Case{262, 192, 0}}) {
    SCOPED_TRACE(c.special);
    wad::MapDesc m = ThreeRooms(c.special, 4, 0, 128, 128);
    m.rooms[1].tag = 0;
    m.rooms[1].edges.resize(4);
    m.rooms[1].edges[2].tag = 4;
    Load(m);
    Mobj* p = SpawnPlayer(248, 192);
    angle_t before = p->angle;
    P_CrossLineSpecial(LineBetween(0, 1), 0, p);
    EXPECT_EQ(p->x, U(384));
    EXPECT_EQ(p->y, U(c.y));
    EXPECT_EQ(p->angle, before + c.turn);
  }
}

}  // namespace
