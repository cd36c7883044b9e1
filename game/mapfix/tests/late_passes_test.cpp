// The late passes: glow classes, sky heights, tagged sectors, render and
// copy links, step lines, node analysis and the final sector flags.
#include <climits>

#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/lines/mf_lines.h"
#include "game/mapfix/links/mf_links.h"
#include "game/mapfix/nodes/mf_nodes.h"
#include "game/mapfix/sectors/mf_sectors.h"
#include "game/mapfix/stairs/mf_stairs.h"
#include "engine/render/sprites/tests/sprite_fixture.h"
#include "kv/world.h"
#include "mapfix_fixture.h"

using namespace mapfix;

namespace {

// The square has its lower left corner at (x, y), and its four walls carry the given middle
// texture.
void Square(TestMap& map, int s, int x, int y, int size, int wall = 1) {
  map.AddRoom(s, {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}}, wall);
}

}  // namespace

// The walls use number 20, registered here under the stone texture's name. A height of 129 sets
// the level flag and 128 does not, so the wall must be taller than 128 units. With the argument
// the flag stays 0 even at 129, and the two-sided line gets its glow instead.
TEST_F(MapFixTest, TallStoneWallRaisesTheLevelFlagAndVornglowGivesEveryLineGlow) {
  textureNumbers["BSTONE3"] = 20;
  struct Case {
    const char* args;
    int ceiling;
    uint8_t flag;
    int glowOfTwoSided;
  } cases[] = {{"", 129, 1, 0}, {"", 128, 0, 0}, {"-vornglow", 129, 0, 1}};
  for (const Case& c : cases) {
    SetArgs(c.args);
    TestMap m;
    int room = m.AddSector(0, c.ceiling), shut = m.AddSector(64, 64);
    Square(m, room, 0, 0, 256, 20);
    // A two-sided line to a closed sector: no glow unless every line glows.
    int l = m.AddTwoSided(m.AddVertex(64, 64), m.AddVertex(64, 128), room, shut, 0, 0, 0, 0, 0, 0);
    m.Finish();
    uint8_t flags = 0;
    Analyze(&flags);
    EXPECT_EQ(flags, c.flag) << c.args << " " << c.ceiling;
    EXPECT_EQ(L(l).glowClass, c.glowOfTwoSided) << c.args;
    EXPECT_EQ(L(0).glowClass, 1) << "a one-sided wall keeps its glow";
  }
}

// Sectors low and high share a two-sided line and form one group with its top at 192, so low is
// raised by 192 - 128 = 64 and high by 0.
TEST_F(MapFixTest, SkyGroupRaisesItsLowerSectorsToTheHighestSkyCeiling) {
  int low = map.AddSector(0, 128, 1, skyFlat), high = map.AddSector(0, 192, 1, skyFlat),
      lone = map.AddSector(0, 96, 1, skyFlat), deep = map.AddSector(0, 64, 1, skyFlat);
  int a = map.AddVertex(0, 0), b = map.AddVertex(128, 0), c = map.AddVertex(128, 128), d = map.AddVertex(0, 128);
  int e = map.AddVertex(256, 0), f = map.AddVertex(256, 128), g = map.AddVertex(384, 0), h = map.AddVertex(384, 128);
  map.AddLine(a, b, map.AddSide(low, 0, 1, 0));
  map.AddLine(c, d, map.AddSide(low, 0, 1, 0));
  map.AddLine(d, a, map.AddSide(low, 0, 1, 0));
  map.AddTwoSided(c, b, low, high, 0, 0, 0, 0, 0, 0);
  map.AddLine(b, e, map.AddSide(high, 0, 1, 0));
  map.AddLine(f, c, map.AddSide(high, 0, 1, 0));
  map.AddTwoSided(f, e, deep, high, 0, 0, 0, 0, 0, 0);  // deep shows a height sector: it joins no group
  map.AddLine(e, g, map.AddSide(deep, 0, 1, 0));
  map.AddLine(g, h, map.AddSide(deep, 0, 1, 0));
  map.AddLine(h, f, map.AddSide(deep, 0, 1, 0));
  Square(map, lone, 600, 0, 64);
  // Without this link deep would belong to the group through its line to high and would be raised
  // by 192 - 64 = 128.
  map.sectors[deep].heightSector = lone;
  map.Finish();
  Analyze();
  EXPECT_EQ(S(low).skyMaskHeight, 64 * UNIT);
  EXPECT_EQ(S(high).skyMaskHeight, 0);
  EXPECT_EQ(S(lone).skyMaskHeight, 0) << "a lone sky sector is its own top";
  EXPECT_EQ(S(deep).skyMaskHeight, 0);
}

TEST_F(MapFixTest, SolidThingRaisesItsSkyGroupByWhatTheRendererDraws) {
  // The engine's own answer for the top of an object: a sprite that a
  // later lump replaced reaches as high as its picture's top offset.
  SpriteTablesFixture sprites;
  // The picture's top offset of 240 lies above both ceilings, so it changes the result as soon as
  // it is taken into account.
  int tall = sprites.Lump(32, 240, 16, 240);
  sprites.Sprite({SpriteTablesFixture::OnePicture(tall)});        // 0: as the IWAD has it
  sprites.Sprite({SpriteTablesFixture::OnePicture(tall)}, true);  // 1: replaced by a later lump
  sprites.Publish();
  struct Case {
    int sprite, flags;
    fixed_t low, high;
  } cases[] = {
      {0, 0x2, 64 * UNIT, 0},               // not replaced: z + height (56) stays below the high sky
      {1, 0x2, 112 * UNIT, 48 * UNIT},      // replaced: its picture's top (240) is the group's top
      {1, 0x2 | 0x4000, 64 * UNIT, 0},      // floating things do not count
  };
  // When the picture counts, the group's top is 240: low gets 240 - 128 = 112 and high gets 240 -
  // 192 = 48. Otherwise the top stays at 192, which leaves 64 and 0.
  for (const Case& c : cases) {
    TestMap m;
    int low = m.AddSector(0, 128, 1, skyFlat), high = m.AddSector(0, 192, 1, skyFlat);
    int a = m.AddVertex(0, 0), b = m.AddVertex(128, 0), cc = m.AddVertex(128, 128), d = m.AddVertex(0, 128);
    int e = m.AddVertex(256, 0), f = m.AddVertex(256, 128);
    m.AddLine(a, b, m.AddSide(low, 0, 1, 0));
    m.AddLine(cc, d, m.AddSide(low, 0, 1, 0));
    m.AddLine(d, a, m.AddSide(low, 0, 1, 0));
    m.AddTwoSided(cc, b, low, high, 0, 0, 0, 0, 0, 0);
    m.AddLine(b, e, m.AddSide(high, 0, 1, 0));
    m.AddLine(e, f, m.AddSide(high, 0, 1, 0));
    m.AddLine(f, cc, m.AddSide(high, 0, 1, 0));
    // Zeroing the object puts it at height 0 and ends the sector's thing list after it. With its
    // height of 56 it reaches 56, well under the sky at 192.
    MobjBase thing{};
    thing.sprite = c.sprite;
    thing.height = 56 * UNIT;
    thing.flags = c.flags;
    m.sectors[low].thingList = &thing;
    m.Finish();
    Analyze();
    EXPECT_EQ(S(low).skyMaskHeight, c.low) << "sprite " << c.sprite << " flags " << c.flags;
    EXPECT_EQ(S(high).skyMaskHeight, c.high) << "sprite " << c.sprite << " flags " << c.flags;
  }
}

TEST_F(MapFixTest, StairSpecialMarksTheStepsAfterTheFirstUntilTheFlatChanges) {
  // Four sectors in a row; the first is tagged by a stair special; the last has another floor flat.
  int s[4];
  // The floors rise by 8 from 0 to 24. Tag 9 is on the first sector alone, so the others can be
  // found only by walking from one to the next.
  for (int k = 0; k < 4; k++) s[k] = map.AddSector(8 * k, 128, k == 3 ? 5 : 1, 2, k == 0 ? 9 : 0);
  int trigger = map.AddSector(0, 128, 1, 2, 0);
  std::vector<int> bottom, top;
  for (int k = 0; k <= 4; k++) bottom.push_back(map.AddVertex(64 * k, 0)), top.push_back(map.AddVertex(64 * k, 64));
  map.AddLine(top[0], bottom[0], map.AddSide(s[0], 0, 1, 0));
  for (int k = 0; k < 4; k++) {
    map.AddLine(bottom[k], bottom[k + 1], map.AddSide(s[k], 0, 1, 0));
    map.AddLine(top[k + 1], top[k], map.AddSide(s[k], 0, 1, 0));
    // Each shared edge has the lower step on its front side and the next step on its back side.
    // The last sector has no successor and is closed by a wall after the loop.
    if (k < 3) map.AddTwoSided(bottom[k + 1], top[k + 1], s[k], s[k + 1], 0, 0, 0, 0, 0, 0);
  }
  map.AddLine(bottom[4], top[4], map.AddSide(s[3], 0, 1, 0));
  Square(map, trigger, 500, 0, 64);
  // The last line added is a wall of the trigger square, so the special sits outside the stair and
  // reaches it by tag alone.
  map.lines.back().special = 7, map.lines.back().tag = 9;
  map.AddLine(map.AddVertex(600, 0), map.AddVertex(610, 0), map.AddSide(trigger, 0, 1, 0), -1, 1, 9);  // a door
  map.Finish();
  RunSteps(13);
  // Bit 0x100 marks the tagged sector and 0x200 the steps that follow it. Testing both together
  // shows that the first step does not get the second bit.
  EXPECT_EQ(S(s[0]).flags & 0x300, 0x100) << "the first step is the tagged sector; a door special is static";
  EXPECT_EQ(S(s[1]).flags & 0x200, 0x200);
  EXPECT_EQ(S(s[2]).flags & 0x200, 0x200);
  EXPECT_EQ(S(s[3]).flags & 0x200, 0) << "another floor flat ends the stair";
}

// The lines of open have no step, because both sectors span 0 to 96. Sector upper reaches 128, so
// its sides show texture 7 between 96 and 128, which sets two of the three bits.
TEST_F(MapFixTest, SectorSideTextureFlags) {
  int walls = map.AddSector(0, 96), open = map.AddSector(0, 96), upper = map.AddSector(0, 128);
  Square(map, walls, 0, 0, 256);
  int v[4] = {map.AddVertex(32, 32), map.AddVertex(96, 32), map.AddVertex(96, 96), map.AddVertex(32, 96)};
  for (int k = 0; k < 4; k++) map.AddTwoSided(v[k], v[(k + 1) % 4], open, walls, 0, 0, 0, 0, 0, 0);
  int w[4] = {map.AddVertex(128, 128), map.AddVertex(192, 128), map.AddVertex(192, 192), map.AddVertex(128, 192)};
  for (int k = 0; k < 4; k++) map.AddTwoSided(w[k], w[(k + 1) % 4], upper, walls, 7, 0, 0, 0, 0, 0);
  map.Finish();
  RunSteps(12);
  EXPECT_EQ(S(walls).flags & 0x3800, 0x3800) << "one-sided walls, and every side of its lines counts";
  EXPECT_EQ(S(open).flags & 0x3800, 0);
  EXPECT_EQ(S(upper).flags & 0x3800, 0x1800) << "a visible upper texture";
}

TEST_F(MapFixTest, ClassTwoLineWithTexturesBecomesClass40) {
  int a = map.AddSector(0, 128), b = map.AddSector(0, 128);
  Square(map, a, 0, 0, 256);
  int bare = map.AddTwoSided(map.AddVertex(64, 64), map.AddVertex(64, 128), a, b, 0, 0, 0, 0, 0, 0);
  int textured = map.AddTwoSided(map.AddVertex(96, 64), map.AddVertex(96, 128), a, b, 0, 3, 0, 0, 0, 0);
  map.Finish();
  RunSteps(33);
  // The classes are overwritten after the earlier steps, so the result depends on this pass and
  // not on how those steps classed the lines. The two lines differ in the front middle texture 3,
  // which alone decides between 40 and 61.
  L(bare).lineClass = L(textured).lineClass = 2;
  LinkClassRenderSectors();
  EXPECT_EQ(L(textured).lineClass, 40);
  EXPECT_EQ(L(bare).lineClass, 61) << "loose ends and no mover beside it";
}

TEST_F(MapFixTest, RailNeedsANegativeRowOffset) {
  textureNumbers = {{"STEPLAD1", 10}, {"STEPTOP", 11}};
  textureHeights = {{10, 32}};
  for (int row : {-16, 0}) {
    TestMap m;
    int s = m.AddSector(0, 128);
    // The room has corners at (128,0) and (128,256), so the line runs from wall to wall and has no
    // loose ends.
    m.AddRoom(s, {{0, 0}, {128, 0}, {256, 0}, {256, 256}, {128, 256}, {0, 256}});
    int l = m.AddTwoSided(m.AddVertex(128, 0), m.AddVertex(128, 256), s, s, 0, 10, 0, 0, 10, 0);
    // Both cases have these flags and the same ladder texture on both sides, which leaves the row
    // offset as the one difference: -16 gives class 3 and 0 gives class 38.
    m.lines[l].flags |= ML_BLOCKING | ML_DONTPEGBOTTOM;
    m.sides[m.lines[l].sideNum[0]].rowOffset = m.sides[m.lines[l].sideNum[1]].rowOffset = row * UNIT;
    m.Finish();
    RunSteps(19);
    EXPECT_EQ(L(l).lineClass, row < 0 ? 3 : 38) << row;
    EXPECT_EQ(mf.lineScratch2[l], row < 0 ? 3 : 0) << row;
  }
}

TEST_F(MapFixTest, MoverStairCopiesTheFloorOfALookAlikeSectorElseLinksItsLines) {
  for (bool alike : {true, false}) {
    TestMap m;
    int room = m.AddSector(16, 128), stair = m.AddSector(0, 128);
    Square(m, room, 0, 0, 256);
    // The sectors count as alike although their floors are 16 and 0, since the floor is what gets
    // copied. A different light level is enough to end the likeness.
    if (!alike) m.sectors[room].lightLevel = 96;
    int l = m.AddTwoSided(m.AddVertex(64, 64), m.AddVertex(64, 128), stair, stair, 0, 3, 0, 0, 3, 0);
    // Both sides of the line name stair, so its surroundings are known only from where it is
    // placed, and this puts it in the room.
    m.PlaceIn(l, room);
    m.Finish();
    RunSteps(44);
    // The state is set by hand after the earlier steps: a class 33 line without a render sector,
    // in a sector marked with 0x10 and not yet changed.
    L(l).lineClass = 33, L(l).renderSector = -1;
    mf.sectorInfo[stair] |= 0x10;
    mf.sectorChanged[stair] = 0;
    LinkMoverStairs();
    // The two outcomes exclude each other: either the floor is copied and the line stays unlinked,
    // or the floor source stays INT_MAX, meaning none, and the line is linked to the room.
    EXPECT_EQ(S(stair).floorSource, alike ? 16 * UNIT : INT_MAX) << alike;
    EXPECT_EQ(L(l).renderSector, alike ? -1 : room) << alike;
  }
}

TEST_F(MapFixTest, StepSubsectorsTakeTheSectorOfTheirClass36Line) {
  int room = map.AddSector(0, 128), step = map.AddSector(16, 128);
  Square(map, room, 0, 0, 256);
  int l = map.AddTwoSided(map.AddVertex(64, 64), map.AddVertex(64, 128), step, step, 0, 0, 0, 0, 0, 0);
  map.PlaceIn(l, room);
  map.Finish();
  MF_AllocBuffers();
  L(l).lineClass = 36;
  // The pass needs both the line's class 36 and this bit on its sector. They are set directly, so
  // no earlier step has to run.
  mf.sectorInfo[step] = 0x04;
  EXPECT_EQ(FixStepSubsectors1(), 1);
  // The subsector's sector is kept twice, as a pointer in the map and as an index in the context,
  // and the pass must change both together.
  EXPECT_EQ(map.subsectors[room].sector, &map.sectors[step]);
  EXPECT_EQ(mf.subsectorSector[room], step);
}

TEST_F(MapFixTest, OnlySelfReferencingStructuresWithoutLooseEndsKeepFlag0x10) {
  int a = map.AddSector(0, 128), b = map.AddSector(0, 128), c = map.AddSector(0, 128);
  Square(map, a, 0, 0, 64);
  Square(map, b, 100, 0, 64);
  Square(map, c, 200, 0, 64);
  map.AddLine(map.AddVertex(230, 30), map.AddVertex(240, 40), map.AddSide(c, 0, 1, 0));  // loose ends
  map.Finish();
  RunSteps(2);
  // All three sectors start with the flag, because the pass takes it away where it does not
  // belong. Sectors a and b differ only in bit 0x100 of their info, and c differs from a only in
  // its extra line with loose ends.
  for (int s : {a, b, c}) S(s).flags |= 0x10;
  mf.sectorInfo[a] = 0x190, mf.sectorInfo[b] = 0x90, mf.sectorInfo[c] = 0x190;
  MarkSelfRefStructureFlags();
  EXPECT_EQ(S(a).flags & 0x10, 0x10);
  EXPECT_EQ(S(b).flags & 0x10, 0);
  EXPECT_EQ(S(c).flags & 0x10, 0);
}

TEST_F(MapFixTest, FourLineBoxOfUpperStepsTakesACeilingLinkOnlyWithBothKinds) {
  for (bool both : {true, false}) {
    TestMap m;
    int outer = m.AddSector(0, 128), box = m.AddSector(0, 96);
    Square(m, outer, 0, 0, 256);
    int v[4] = {m.AddVertex(64, 64), m.AddVertex(64, 128), m.AddVertex(128, 128), m.AddVertex(128, 64)};
    std::vector<int> lines;
    for (int k = 0; k < 4; k++) lines.push_back(m.AddTwoSided(v[k], v[(k + 1) % 4], box, outer, 0, 0, 0, 0, 0, 0));
    m.Finish();
    RunSteps(49);
    for (int k = 0; k < 4; k++) {
      L(lines[k]).lineClass = 26;
      // With both set, one line has 0x80 and the other three 0x20; otherwise all four have 0x20,
      // and the mix of the two is what the pass looks for.
      L(lines[k]).missingParts = (both && k == 0) ? 0x80 : 0x20;
    }
    // The box is reset to unchanged and without links, so that the pass still treats it as open
    // and any link found later is its own work.
    mf.sectorChanged[box] = 0;
    S(box).floorSource = INT_MAX;
    S(box).ceilingLinkSector = S(box).floorLinkSector = -1;
    LinkUnlinkedSectorClasses();
    EXPECT_EQ(S(box).ceilingLinkSector, both ? outer : -1) << both;
    // The line checked is one with 0x20, not the one with 0x80, which shows that the new class 56
    // reaches beyond the line that differs.
    EXPECT_EQ(L(lines[1]).lineClass, both ? 56 : 26) << both;
  }
}

TEST_F(MapFixTest, FenceChainTakesTheRenderSectorOfOneOfItsLinesWhenItsMiddlesDiffer) {
  for (bool differ : {true, false}) {
    TestMap m;
    int s = m.AddSector(0, 128), other = m.AddSector(0, 64);
    m.AddRoom(s, {{0, 0}, {128, 0}, {256, 0}, {256, 256}, {128, 256}, {0, 256}});
    Square(m, other, 400, 0, 64);
    // The three lines meet end to end from (128,0) to (128,256), both of which are corners of the
    // room, so the chain has no loose ends.
    int v[4] = {m.AddVertex(128, 0), m.AddVertex(128, 96), m.AddVertex(128, 160), m.AddVertex(128, 256)};
    std::vector<int> chain;
    for (int k = 0; k < 3; k++) {
      int l = m.AddTwoSided(v[k], v[k + 1], s, s, 0, 3, 0, 0, differ ? 4 : 3, 0);
      m.sides[m.lines[l].sideNum[0]].rowOffset = m.sides[m.lines[l].sideNum[1]].rowOffset = -8 * UNIT;
      chain.push_back(l);
    }
    m.Finish();
    RunSteps(45);
    for (int l : chain) L(l).renderSector = -1;
    // Only the middle line has a render sector, so it has to spread in both directions along the
    // chain. With front 3 and back 4 all three lines end with it; with 3 on both sides the outer
    // two stay at -1.
    L(chain[1]).renderSector = other;
    LinkSelfRefChains();
    for (int l : chain) EXPECT_EQ(L(l).renderSector, differ || l == chain[1] ? other : -1) << differ << " " << l;
  }
}
