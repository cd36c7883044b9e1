// The sprite tables built from the lumps between S_START and S_END, and the
// sprite frame query of the game module.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/defs/def_main.h"
#include "engine/core/base/m_args.h"
#include "engine/core/base/m_misc.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"
#include "engine/render/sprites/r_sprite.h"
#include "kv/sprite_info.h"
#include "kv_test.h"
#include "tools/wadwriter/wad_writer.h"

namespace {

// Writes small WAD files made of named lumps, loads them, runs R_InitSpriteData and compares the
// global tables sprites and spritelumps with what the lump names call for. Names sets the sprite
// names and Load the lumps, and both must come before R_InitSpriteData, which works from the two.
// A test that loads several times frees the sprite blocks, clears the lump records and shuts the
// WAD code down before the next round. Describe turns a sprite's frames into one line of text, so
// that a whole table can be compared at once. The last test runs the same build on the real game
// data.
wad::Bytes Patch(int width, int height, int left = 0, int top = 0, uint8_t index = 7) {
  wad::Picture p = wad::Picture::solid(width, height, index);
  p.leftOffset = static_cast<int16_t>(left);
  p.topOffset = static_cast<int16_t>(top);
  return wad::patch(p);
}

// Only the first characters count, in either case, so s_start and S_ENDX are written as empty
// marker lumps as well.
bool IsMarker(const std::string& name) {
  return !strncasecmp(name.c_str(), "S_START", 7) || !strncasecmp(name.c_str(), "S_END", 5);
}

// Markers as empty lumps, every other name a small patch.
wad::Writer Lumps(const std::vector<std::string>& names) {
  wad::Writer w;
  w.add("PLAYPAL", wad::Bytes(768, 0));
  for (const std::string& n : names) w.add(n, IsMarker(n) ? wad::Bytes{} : Patch(8, 8));
  return w;
}

class SpriteTables : public ::testing::Test {
 protected:
  void SetUp() override {
    Z_InitWithSize(16 << 20);
    ArgInit("Kelvarne");
    // Names points these globals at a vector inside the fixture, so TearDown has to put the old
    // values back before that vector is destroyed.
    savedNames = sprnames;
    savedCount = countSprNames;
  }
  void TearDown() override {
    // The sprite blocks belong to the zone and are freed while it still exists, hence before
    // Z_Shutdown.
    Z_FreeTagRange(ZONE_SPRITES, ZONE_SPRITES);
    R_ClearSpriteLumps();
    sprnames = savedNames;
    countSprNames = savedCount;
    W_Shutdown();
    Z_Shutdown();
    ArgShutdown();
  }

  void Names(const std::vector<std::string>& names) {
    nameTable.assign(names.size(), SpriteName{});
    // Size 5 leaves room for four characters and the terminator; a longer name is cut.
    for (size_t i = 0; i < names.size(); i++) snprintf(nameTable[i].name, 5, "%s", names[i].c_str());
    sprnames = nameTable.data();
    countSprNames = DefCount{static_cast<int32_t>(names.size()), static_cast<int32_t>(names.size())};
  }

  // The first file is the IWAD.
  void Load(const std::vector<wad::Writer>& files) {
    M_ResetCheckedFiles();
    std::vector<std::string> paths;
    for (size_t i = 0; i < files.size(); i++) {
      paths.push_back(dir.file("f" + std::to_string(i) + ".wad"));
      files[i].save(paths.back(), i == 0);
    }
    std::vector<const char*> list;
    // The pointers are taken only after paths is complete, because a growing vector may move its
    // strings and leave earlier c_str results dangling. The list ends with a null pointer.
    for (const std::string& p : paths) list.push_back(p.c_str());
    list.push_back(nullptr);
    // The loader's output is dropped. GoogleTest allows one stdout capture at a time, so Load must
    // not be called while a test is capturing.
    testing::internal::CaptureStdout();
    W_InitMultipleFiles(list.data());
    testing::internal::GetCapturedStdout();
  }

  static std::string NameOfRecord(int record) {
    if (record < 0 || record >= numspritelumps) return "?";
    // A lump name of eight characters has no terminator, so the ninth, zeroed byte ends the
    // string.
    char name[9] = {};
    memcpy(name, lumpinfo[spritelumps[record].lump].name, 8);
    return name;
  }

  // "A=NAME" for one picture in all directions ("~" mirrored), else
  // "A<rotate>=" and the eight rotations; frames joined by " | ".
  static std::string Describe(int sprite) {
    std::string out;
    const SpriteSet& set = sprites[sprite];
    for (int f = 0; f < set.numFrames; f++) {
      const SpriteFrame& fr = set.frames[f];
      if (f) out += " | ";
      out += char('A' + f);
      auto entry = [&](int r) { return (fr.flip[r] ? "~" : "") + NameOfRecord(fr.lump[r]); };
      // The short form needs rotate 0 and eight equal entries. A frame with rotate 0 but unequal
      // entries is written out as "A0=" and its eight names, so the mismatch shows in the
      // comparison.
      bool same = true;
      for (int r = 1; r < 8; r++) same = same && fr.lump[r] == fr.lump[0] && fr.flip[r] == fr.flip[0];
      if (fr.rotate == 0 && same) {
        out += "=" + entry(0);
        continue;
      }
      out += std::to_string(fr.rotate) + "=";
      for (int r = 0; r < 8; r++) out += (r ? " " : "") + entry(r);
    }
    return out;
  }

  TempDir dir;
  std::vector<SpriteName> nameTable;
  SpriteName* savedNames = nullptr;
  DefCount savedCount{};
};

struct FrameCase {
  const char* what;
  std::vector<std::string> lumps;
  const char* frames;  // Describe of TROO, or NULL when fatal
  const char* fatal = nullptr;
};

TEST_F(SpriteTables, FramesFromLumpNames) {
  // After the sprite name come one or two pairs of frame letter and rotation, the second pair
  // mirrored: TROOA2A8 fills entry 1 plain and entry 7 mirrored. Rotation 0 fills all eight
  // entries, so order matters: A3 after A0 changes only entry 2, while A0 after A3 overwrites
  // everything. As a later lump wins, TROOA0B9 after TROOA0 would show up in frame A if its valid
  // first pair were used, so one bad pair rejects the whole lump. The character '_' is 30 places
  // after 'A', just past the last of the 30 frames.
  const FrameCase cases[] = {
      {"one picture", {"S_START", "TROOA0", "S_END"}, "A=TROOA0"},
      {"eight rotations, three lumps mirrored",
       {"S_START", "TROOA1", "TROOA2A8", "TROOA3A7", "TROOA4A6", "TROOA5", "S_END"},
       "A1=TROOA1 TROOA2A8 TROOA3A7 TROOA4A6 TROOA5 ~TROOA4A6 ~TROOA3A7 ~TROOA2A8"},
      {"mirrored into another frame", {"S_START", "TROOA0C0", "TROOB0", "S_END"}, "A=TROOA0C0 | B=TROOB0 | C=~TROOA0C0"},
      {"rotation 3 after rotation 0", {"S_START", "TROOA0", "TROOA3", "S_END"},
       "A1=TROOA0 TROOA0 TROOA3 TROOA0 TROOA0 TROOA0 TROOA0 TROOA0"},
      {"rotation 0 after rotation 3", {"S_START", "TROOA3", "TROOA0", "S_END"}, "A=TROOA0"},
      {"later lump of a rotation wins", {"S_START", "TROOA0", "TROOB0A0", "S_END"}, "A=~TROOB0A0 | B=TROOB0A0"},
      {"only inside the markers, any case",
       {"TROOB0", "s_start", "TROOA0", "S_ENDX", "TROOC0", "S_START", "S_END"}, "A=TROOA0"},
      {"names that are no frame of TROO",
       {"S_START", "TROOA0", "TROO", "TROOA", "TROOA9", "TROOA0B", "TROOA0B9", "TROXB0", "troob0", "S_END"}, "A=TROOA0"},
      {"frame letters outside A to the 30th",
       {"S_START", "TROO_0", "TROOa0", "TROO00", "TROOA0_0", "TROOA0", "S_END"}, "A=TROOA0"},
      {"a missing frame", {"S_START", "TROOA0", "TROOC0", "S_END"}, nullptr,
       "R_InitSprites: No patches found for TROO frame B"},
      {"missing rotations", {"S_START", "TROOA1", "TROOA2A8", "S_END"}, nullptr,
       "R_InitSprites: Sprite TROO frame A is missing rotations"},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.what);
    Names({"TROO"});
    Load({Lumps(c.lumps)});
    if (c.fatal) {
      EXPECT_FATAL(R_InitSpriteData(), c.fatal);
    } else {
      R_InitSpriteData();
      ASSERT_EQ(numsprites, 1);
      EXPECT_EQ(Describe(0), c.frames);
      EXPECT_EQ(sprites[0].replaced, 0);
    }
    // This runs after the fatal cases too, so that nothing of a half-built table reaches the next
    // case. If an assertion leaves the loop early, TearDown does the same work.
    Z_FreeTagRange(ZONE_SPRITES, ZONE_SPRITES);
    R_ClearSpriteLumps();
    W_Shutdown();
  }
}

TEST_F(SpriteTables, OneRecordPerLumpAndEmptySprites) {
  Names({"POSS", "TROO", "SARG"});
  Load({Lumps({"S_START", "TROOA0C0", "TROOB1", "TROOB2B8", "TROOB3B7", "TROOB4B6", "TROOB5", "SARGA0", "S_END"})});
  R_InitSpriteData();
  ASSERT_EQ(numsprites, 3);
  // A name without lumps keeps its place with no frames and a null pointer, so the numbers of the
  // sprites after it do not shift.
  EXPECT_EQ(sprites[0].numFrames, 0);
  EXPECT_EQ(sprites[0].frames, nullptr);
  EXPECT_EQ(sprites[1].numFrames, 3);
  EXPECT_EQ(sprites[2].numFrames, 1);
  // Seven distinct lumps, whatever the number of frames and rotations using them.
  EXPECT_EQ(numspritelumps, 7);
  // TROOA0C0 serves frame A and, mirrored, frame C. Both must refer to the same record, and any
  // entry will do for the comparison since rotation 0 fills all eight.
  EXPECT_EQ(sprites[1].frames[0].lump[0], sprites[1].frames[2].lump[5]);

  // A data change builds the same tables again, not on top of the old ones.
  R_InitSpriteData();
  EXPECT_EQ(numspritelumps, 7);
  EXPECT_EQ(Describe(1), "A=TROOA0C0 | B1=TROOB1 TROOB2B8 TROOB3B7 TROOB4B6 TROOB5 ~TROOB4B6 ~TROOB3B7 ~TROOB2B8 | C=~TROOA0C0");

  // No sprite names: empty tables.
  Names({});
  R_InitSpriteData();
  EXPECT_EQ(numsprites, 0);
  EXPECT_EQ(numspritelumps, 0);
}

struct ReplaceCase {
  const char* what;
  const char* args;
  bool earlierOutside;  // the first file's lump lies outside its sprite section
  int width;            // of the second file's lump (the first's is 8 wide)
  int replaced;
};

TEST_F(SpriteTables, ReplacedByALaterFile) {
  // A sprite counts as replaced when a later file brings its lump in another size, or in any size
  // with -imwds. Pixels do not matter: the second file's picture uses colour 9 instead of 7, yet
  // the first case expects 0. The last case has both a new size and -imwds and still expects 0,
  // because the earlier lump was not between the markers.
  const ReplaceCase cases[] = {
      {"same size", "Kelvarne", false, 8, 0},
      {"another size", "Kelvarne", false, 9, 1},
      {"same size with -imwds", "Kelvarne -imwds", false, 8, 1},
      {"earlier lump is no sprite", "Kelvarne -imwds", true, 9, 0},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    ArgInit(c.args);
    Names({"TROO", "POSS"});
    wad::Writer first;
    first.add("PLAYPAL", wad::Bytes(768, 0));
    if (c.earlierOutside) first.add("TROOA0", Patch(8, 8));
    first.add("S_START");
    if (!c.earlierOutside) first.add("TROOA0", Patch(8, 8));
    // POSSA0 exists only in the first file, so its sprite must stay unreplaced in every case.
    first.add("POSSA0", Patch(8, 8)).add("S_END");
    wad::Writer second;
    second.add("S_START").add("TROOA0", Patch(c.width, 8, 0, 0, 9)).add("S_END");
    Load({first, second});
    R_InitSpriteData();
    EXPECT_EQ(sprites[0].replaced, c.replaced);
    EXPECT_EQ(sprites[1].replaced, 0);
    // The frame shows the later lump.
    EXPECT_EQ(spritelumps[sprites[0].frames[0].lump[0]].lump, W_GetNumForName("TROOA0"));
    EXPECT_EQ(spritelumps[sprites[0].frames[0].lump[0]].width, c.width);
    Z_FreeTagRange(ZONE_SPRITES, ZONE_SPRITES);
    R_ClearSpriteLumps();
    W_Shutdown();
  }
}

TEST_F(SpriteTables, FrameInfoReportsRotationOne) {
  Names({"TROO", "POSS"});
  wad::Writer w;
  w.add("PLAYPAL", wad::Bytes(768, 0)).add("S_START");
  // One lump serves frame A and, mirrored, frame B. The offsets are expected as stored, so B
  // reports flip 1 with offX still 5.
  w.add("TROOA0B0", Patch(20, 10, 5, -9));
  w.add("TROOC0", wad::Bytes{1, 2, 3});  // no patch: no sizes
  w.add("S_END");
  Load({w});
  R_InitSpriteData();
  int lump = W_GetNumForName("TROOA0B0");

  SpriteFrameInfo info;
  R_SpriteFrameInfo(0, 1 | 0x8000, &info);  // the full-bright bit is not part of the frame
  EXPECT_EQ(info.lumpIndex, sprites[0].frames[1].lump[0]);
  EXPECT_EQ(info.lump, lump);
  EXPECT_EQ(info.flip, 1);
  EXPECT_EQ(info.offX, 5);
  EXPECT_EQ(info.offY, -9);
  EXPECT_EQ(info.width, 20);
  EXPECT_EQ(info.height, 10);
  // Frame C counts although its lump has no readable picture: the number of frames comes from the
  // lump names.
  EXPECT_EQ(info.numFrames, 3);
  R_SpriteFrameInfo(0, 0, &info);
  EXPECT_EQ(info.flip, 0);
  R_SpriteFrameInfo(0, 2, &info);
  EXPECT_EQ(info.lump, W_GetNumForName("TROOC0"));
  EXPECT_EQ(info.width, 0);
  EXPECT_EQ(info.height, 0);
}

TEST_F(SpriteTables, FrameInfoOutsideTheTables) {
  ArgInit("Kelvarne -verbose");
  Names({"TROO", "POSS"});
  Load({Lumps({"S_START", "TROOA0", "TROOB0", "S_END"})});
  R_InitSpriteData();
  struct {
    int sprite, frame, numFrames;
  } cases[] = {{0, 2, 2}, {0, 0x7FFF, 2}, {1, 0, 0}, {-1, 0, 0}, {2, 0, 0}, {0x7FFFFFFF, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sprite << " " << c.frame);
    SpriteFrameInfo info;
    // The fill pattern makes a field that the query leaves unwritten fail the checks below.
    memset(&info, 0x55, sizeof info);
    testing::internal::CaptureStdout();
    R_SpriteFrameInfo(c.sprite, c.frame, &info);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(info.lumpIndex, -1);
    EXPECT_EQ(info.lump, -1);
    EXPECT_EQ(info.flip, 0);
    // The combined value is 0 only if each of the four fields is 0.
    EXPECT_EQ(info.offX | info.offY | info.width | info.height, 0);
    EXPECT_EQ(info.numFrames, c.numFrames);
    // Said once with -verbose, not at every query.
    EXPECT_EQ(log.find("is not in the sprite tables") != std::string::npos, &c == &cases[0]) << log;
  }

  // Freed tables are not read.
  Z_FreeTagRange(ZONE_SPRITES, ZONE_SPRITES);
  SpriteFrameInfo info;
  R_SpriteFrameInfo(0, 0, &info);
  EXPECT_EQ(info.lump, -1);
  EXPECT_EQ(info.numFrames, 0);
}

// ---- The game's sprites on the real data ----

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(SpriteTables, GameSpritesOnEveryIWAD) {
  REQUIRE_GAME_DATA(data);
  std::string path = KV_SOURCE_DIR "/data/Defs/Ostyl/KVSprites.qed";
  std::string text = ReadFile(path);
  ASSERT_FALSE(text.empty()) << path;
  static DefDatabase db;
  QED_InitDatabase(&db);
  ASSERT_TRUE(QED_ReadData(&db, 1, text.data(), text.size(), path.c_str())) << QED_ErrorMessage();
  std::vector<std::string> names;
  for (int i = 0; i < db.count[DEFK_SPRITE].num; i++) names.push_back(db.sprites[i].id);
  // An empty or nearly empty name list would let the loops below pass without checking anything.
  ASSERT_GT(names.size(), 100u);

  for (const char* iwad : {"Vorn.wad", "Vorn2.wad", "Arena.wad"}) {
    SCOPED_TRACE(iwad);
    std::string file = data + "/iwad/" + iwad;
    const char* list[] = {file.c_str(), nullptr};
    M_ResetCheckedFiles();
    testing::internal::CaptureStdout();
    W_InitMultipleFiles(list);
    testing::internal::GetCapturedStdout();
    Names(names);
    {
      // While the catcher lives, a fatal error arrives as a KvFatal exception, which becomes a
      // test failure with its message instead of ending the run.
      FatalCatcher catcher;
      try {
        R_InitSpriteData();
      } catch (const KvFatal& f) {
        ADD_FAILURE() << f.message;
      }
    }
    ASSERT_EQ(numsprites, static_cast<int>(names.size()));
    // Empty sprites are skipped by the loops below, so one sprite that must have frames is checked
    // by name.
    EXPECT_GT(sprites[Def_SpriteNumForName("PLAY")].numFrames, 0);
    for (int s = 0; s < numsprites; s++) {
      const SpriteSet& set = sprites[s];
      for (int f = 0; f < set.numFrames; f++)
        for (int r = 0; r < 8; r++) {
          std::string lumpName = NameOfRecord(set.frames[f].lump[r]);
          EXPECT_EQ(lumpName.substr(0, 4), names[s]) << f << " " << r;
        }
    }
    for (int i = 0; i < numspritelumps; i++) EXPECT_GT(spritelumps[i].width, 0) << NameOfRecord(i);
    // Every state of a sprite this edition holds shows a frame it has.
    for (int i = 0; i < db.count[DEFK_STATE].num; i++) {
      const StateDef& st = db.states[i];
      int s = Def_SpriteNumForName(st.sprite);
      // States are passed over when their sprite is unknown or has no lumps in this IWAD. For the
      // others the full-bright bit is masked off first, so 0x8001 is checked as frame 1.
      if (s < 0 || !sprites[s].numFrames) continue;
      EXPECT_LT(st.frame & 0x7FFF, sprites[s].numFrames) << st.id << " " << st.sprite;
    }
    Z_FreeTagRange(ZONE_SPRITES, ZONE_SPRITES);
    R_ClearSpriteLumps();
    W_Shutdown();
  }
  QED_FreeDatabase(&db);
}

}  // namespace
