// Stair and step textures, class 1 chains and ladder groups.
#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/links/mf_links.h"
#include "game/mapfix/stairs/mf_stairs.h"
#include "mapfix_fixture.h"

using namespace mapfix;

// Each case builds its own small map, calls RunSteps(20), clears the line's class and mark and
// then calls ClassifyStepTextures, so the values checked come from that last call alone.
TEST_F(MapFixTest, StairTexturesGiveLadderAndStepClasses) {
  textureNumbers = {{"STEPLAD1", 10}, {"STEPTOP", 11}, {"STEP1", 12}, {"STEP2", 13},
                    {"STEP3", 14},    {"STEP4", 15},   {"STEP5", 16}, {"STEP6", 17}};
  textureHeights = {{10, 32}, {12, 16}};
  struct Case {
    const char* what;
    int texture, flags, row, special;
    int lineClass, ladderMark;
  } cases[] = {
      {"a ladder", 10, 0, -16, 0, 3, 3},
      {"a self-referencing stair step", 12, ML_BLOCKING, 0, 0, 33, 0},
      {"special 260 is no stair", 12, ML_BLOCKING, 0, 260, 0, 0},
      {"a stair step with the lower texture unpegged", 12, ML_BLOCKING | ML_DONTPEGBOTTOM, -16, 0, 33, 0},
  };
  for (const Case& c : cases) {
    TestMap m;
    int s = m.AddSector(0, 128);
    m.AddRoom(s, {{0, 0}, {256, 0}, {256, 256}, {0, 256}});
    // Both sides face sector s and carry the case's texture, which makes the line
    // self-referencing.
    int l = m.AddTwoSided(m.AddVertex(64, 64), m.AddVertex(64, 128), s, s, 0, c.texture, 0, 0, c.texture, 0);
    m.lines[l].flags |= c.flags;
    m.lines[l].special = static_cast<int16_t>(c.special);
    m.sides[m.lines[l].sideNum[0]].rowOffset = m.sides[m.lines[l].sideNum[1]].rowOffset = c.row * UNIT;
    m.Finish();
    RunSteps(20);
    L(l).lineClass = 0, mf.lineScratch2[l] = 0;  // as the step lines left it
    ClassifyStepTextures();
    EXPECT_EQ(L(l).lineClass, c.lineClass) << c.what;
    EXPECT_EQ(mf.lineScratch2[l], c.ladderMark) << c.what;
    MF_FreeBuffers();
  }
}

// The two runs differ only in the ceiling of the line's sector: at 0 it meets the floor and the
// class becomes 34, at 128 the line ends with class 1.
TEST_F(MapFixTest, LoneClass1LineInAClosedSectorBecomesClass34) {
  for (bool closed : {true, false}) {
    TestMap m;
    int room = m.AddSector(0, 128), s = m.AddSector(0, closed ? 0 : 128);
    m.AddRoom(room, {{0, 0}, {256, 0}, {256, 256}, {0, 256}});
    int l = m.AddTwoSided(m.AddVertex(64, 64), m.AddVertex(64, 128), s, s, 0, 0, 0, 0, 0, 0);
    m.Finish();
    RunSteps(19);
    LinkClass1Chains();
    EXPECT_EQ(L(l).lineClass, closed ? 34 : 1) << (closed ? "closed" : "open");
    MF_FreeBuffers();
  }
}

TEST_F(MapFixTest, LadderGroupTakesItsMostCommonRenderSector) {
  int s = map.AddSector(0, 128);
  map.AddRoom(s, {{0, 0}, {512, 0}, {512, 512}, {0, 512}});
  // Eight small rooms bring the map to nine sectors, so the numbers 5 and 7 given to the ladder
  // lines below exist.
  for (int k = 1; k < 9; k++) map.AddRoom(map.AddSector(0, 128), {{600 + 20 * k, 0}, {610 + 20 * k, 0}, {600 + 20 * k, 10}});
  int v[5] = {map.AddVertex(100, 100), map.AddVertex(100, 120), map.AddVertex(120, 120), map.AddVertex(120, 140),
              map.AddVertex(140, 140)};
  int ladder[4];
  // Each line starts at the vertex where the previous one ends, which joins the four into one
  // group.
  for (int k = 0; k < 4; k++) ladder[k] = map.AddTwoSided(v[k], v[k + 1], s, s, 0, 5, 0, 0, 5, 0);
  map.Finish();
  MF_AllocBuffers();
  const int given[4] = {5, 7, 5, -1};
  for (int k = 0; k < 4; k++) {
    mf.lineScratch2[ladder[k]] = 3;
    L(ladder[k]).renderSector = given[k];
  }
  LinkLadderGroups();
  // Sector 5 has two votes against one for 7, so the line that had -1 takes 5; the line with 7
  // keeps its own.
  const int expected[4] = {5, 7, 5, 5};
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(L(ladder[k]).renderSector, expected[k]) << k;
    EXPECT_EQ(mf.lineScratch2[ladder[k]], 1) << k;
  }
}
