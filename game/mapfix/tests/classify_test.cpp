// Line classification and texture repair.
#include "game/mapfix/data/mf_data.h"
#include "mapfix_fixture.h"

using namespace mapfix;

namespace {

// Sector a (west, 0..128) and sector b (east, 128..256) of the given heights
// with the line between them (front side in a) carrying the given textures.
int Pair(TestMap& map, int aFloor, int aCeil, int bFloor, int bCeil, int fTop, int fMid, int fBot, int bTop, int bMid,
         int bBot, int aCeilPic = 2, int bCeilPic = 2) {
  // The six outer walls are added before the shared line, so in an empty map that line is number
  // 6, which the missing-texture message has to name. Adding or moving a wall here breaks that
  // expectation.
  int a = map.AddSector(aFloor, aCeil, 1, aCeilPic), b = map.AddSector(bFloor, bCeil, 1, bCeilPic);
  int p = map.AddVertex(0, 0), q = map.AddVertex(128, 0), r = map.AddVertex(128, 128), s = map.AddVertex(0, 128);
  int t = map.AddVertex(256, 0), u = map.AddVertex(256, 128);
  map.AddLine(p, q, map.AddSide(a, 0, 1, 0));
  map.AddLine(r, s, map.AddSide(a, 0, 1, 0));
  map.AddLine(s, p, map.AddSide(a, 0, 1, 0));
  map.AddLine(q, t, map.AddSide(b, 0, 1, 0));
  map.AddLine(t, u, map.AddSide(b, 0, 1, 0));
  map.AddLine(u, r, map.AddSide(b, 0, 1, 0));
  // Going from r (128,128) down to q (128,0), the right-hand side is west, so sector a gets the
  // front side and the first three textures.
  return map.AddTwoSided(r, q, a, b, fTop, fMid, fBot, bTop, bMid, bBot);
}

}  // namespace

// The mask in texturesGiven counts 1 for the bottom, 2 for the middle and 4 for the top. A
// one-sided wall shows its middle part, so texture 7 moves there and the mask goes from 1 to 2.
TEST_F(MapFixTest, OneSidedWallWithOnlyABottomTextureGetsItAsMiddle) {
  int s = map.AddSector(0, 128);
  map.AddRoom(s, {{0, 0}, {64, 0}, {0, 64}});
  map.sides[0].midTexture = 0, map.sides[0].bottomTexture = 7, map.sides[0].texturesGiven = 1;
  map.Finish();
  RunSteps(5);
  EXPECT_EQ(FrontSide(0).midTexture, 7);
  EXPECT_EQ(FrontSide(0).bottomTexture, 0);
  EXPECT_EQ(FrontSide(0).texturesGiven, 2);
}

TEST_F(MapFixTest, SelfReferencingLineWithoutMiddlesLosesItsHiddenParts) {
  int s = map.AddSector(0, 128);
  map.AddRoom(s, {{0, 0}, {256, 0}, {256, 256}, {0, 256}});
  // Both sides lie in sector s, so there is no height step on which texture 5 or texture 6 could
  // be seen.
  int l = map.AddTwoSided(map.AddVertex(64, 64), map.AddVertex(64, 128), s, s, 5, 0, 0, 0, 0, 6);
  map.Finish();
  RunSteps(5);
  EXPECT_EQ(L(l).missingParts, 0x06) << "front upper and back lower hidden; the bits stay";
  EXPECT_EQ(FrontSide(l).topTexture, 0);
  EXPECT_EQ(BackSide(l).bottomTexture, 0);
  EXPECT_EQ(L(l).lineClass, 1);
}

// Seen from a, the floor rises from 0 to 16, so the front side needs a lower texture. It takes its
// own middle, 3, and not the 4 of the back side; its mask becomes 2 + 1 = 3. The count is printed
// in both cases, and the argument adds the message that names the line.
TEST_F(MapFixTest, MissingLowerTextureIsFilledFromTheMiddleAndCounted) {
  struct Case {
    const char* args;
    std::string log;
  } cases[] = {{"", "     1 missing tex error(s) noted.\n"},
               {"-texerror", "ERROR: Missing low tex, line 6\n     1 missing tex error(s) noted.\n"}};
  for (const Case& c : cases) {
    SetArgs(c.args);
    // Each case needs a new map, because the repair changes the sides and a second run over them
    // would have no gap left to count.
    TestMap m;
    int l = Pair(m, 0, 128, 16, 128, 0, 3, 0, 0, 4, 0);
    m.Finish();
    TakeLog();
    RunSteps(5);
    EXPECT_EQ(TakeLog(), c.log) << c.args;
    EXPECT_EQ(FrontSide(l).bottomTexture, 3);
    EXPECT_EQ(FrontSide(l).texturesGiven, 3);
    EXPECT_EQ(L(l).missingParts, 0);
    MF_FreeBuffers();
  }
}

TEST_F(MapFixTest, TexturesGivenToTheWrongSideAreMoved) {
  // Sector b spans 16 to 112 inside a's 0 to 128, so the lower and the upper step both face a.
  // Textures 8 and 9 are on b's side, where nothing shows them; on the front they give the mask 4
  // + 1 = 5.
  int l = Pair(map, 0, 128, 16, 112, 0, 0, 0, 8, 0, 9);
  map.Finish();
  RunSteps(5);
  EXPECT_EQ(FrontSide(l).topTexture, 8);
  EXPECT_EQ(FrontSide(l).bottomTexture, 9);
  EXPECT_EQ(BackSide(l).topTexture, 0);
  EXPECT_EQ(BackSide(l).bottomTexture, 0);
  EXPECT_EQ(FrontSide(l).texturesGiven, 5);
  EXPECT_EQ(BackSide(l).texturesGiven, 0);
  EXPECT_EQ(L(l).missingParts, 0);
  EXPECT_EQ(L(l).glowClass, 0);
}

TEST_F(MapFixTest, TwoSkyCeilingsNeverMissAnUpperPart) {
  // The ceiling drops from 128 to 96 without an upper texture, which would leave a gap if the two
  // ceilings were not both sky.
  int l = Pair(map, 0, 128, 0, 96, 0, 0, 0, 0, 0, 0, skyFlat, skyFlat);
  map.Finish();
  RunSteps(5);
  EXPECT_EQ(L(l).missingParts & 0xA0, 0);
}

TEST_F(MapFixTest, EmptyLinesTakeTheirClassFromTheirSectors) {
  struct Case {
    const char* what;
    int aFloor, aCeil, bFloor, bCeil;
    bool selfRef;
    int lineClass;
  } cases[] = {{"self-referencing", 0, 128, 0, 128, true, 1},
               {"between two open sectors of one height", 0, 128, 0, 128, false, 2},
               {"between two closed sectors", 0, 0, 0, 0, false, 62}};
  for (const Case& c : cases) {
    TestMap m;
    int l = Pair(m, c.aFloor, c.aCeil, c.bFloor, c.bCeil, 0, 0, 0, 0, 0, 0);
    // Until Finish runs, a side's sector field holds a sector index cast to a pointer, so 0 here
    // means sector a and not null. The change has to come before Finish.
    if (c.selfRef) m.sides[m.lines[l].sideNum[1]].sector = reinterpret_cast<Sector*>(intptr_t(0));
    m.Finish();
    RunSteps(5);
    EXPECT_EQ(L(l).lineClass, c.lineClass) << c.what;
    MF_FreeBuffers();
  }
}

TEST_F(MapFixTest, SectorsWithoutWallStepsAreFlagged) {
  int l = Pair(map, 0, 128, 16, 128, 0, 3, 5, 0, 4, 0);
  (void)l;
  int inner = map.AddSector(0, 128);
  int v[4] = {map.AddVertex(40, 40), map.AddVertex(60, 40), map.AddVertex(60, 60), map.AddVertex(40, 60)};
  // The ring lies inside sector 0 and both sectors span 0 to 128, so none of the four lines has a
  // step.
  for (int k = 0; k < 4; k++) map.AddTwoSided(v[k], v[(k + 1) % 4], inner, 0, 0, 0, 0, 0, 0, 0);
  map.Finish();
  RunSteps(6);
  EXPECT_EQ(S(inner).flags & 0x06, 0x06) << "only two-sided lines without steps";
  EXPECT_EQ(S(0).flags & 0x06, 0) << "one-sided walls";
}

// Rooms that reach from the lowest height to the highest, beside rooms of
// every kind: their heights and the steps between them are measured in 64
// bits (the height of such a room overflowed before).
TEST_F(MapFixTest, RoomsFromTheLowestHeightToTheHighestAreMeasuredWithoutOverflow) {
  // A floor at -32767 under a ceiling at 32767 is 65534 units high, more than a signed 32-bit
  // value holds once fraction bits are added. The third row puts the floor above the ceiling,
  // which gives the same size with a negative sign.
  const struct {
    int aFloor, aCeil, bFloor, bCeil;
  } heights[] = {
      {-32767, 12, 0, 128},
      {-32767, 32767, -32767, 32767},
      {32767, -32767, -32767, 32767},
      {-32767, 32767, 0, 0},
  };
  // Factor 0 leaves the line bare, and factor 1 gives its four upper and lower parts the different
  // textures 3 to 6, so each pair of heights runs with and without textures to place.
  for (const auto& h : heights)
    for (int textures : {0, 1}) {
      SCOPED_TRACE(std::to_string(h.aFloor) + " " + std::to_string(h.aCeil) + " " + std::to_string(h.bFloor) + " " +
                   std::to_string(h.bCeil) + " textures " + std::to_string(textures));
      TestMap m;
      int l = Pair(m, h.aFloor, h.aCeil, h.bFloor, h.bCeil, textures * 3, 0, textures * 4, textures * 5, 0,
                   textures * 6);
      m.Finish();
      Analyze();
      EXPECT_GE(L(l).lineClass, 0);
      MF_FreeBuffers();
    }
}
