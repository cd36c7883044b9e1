// Files made to do harm, run through the real program: weapon states of no
// tics, node trees as deep as their lumps allow, damaged MIDI music and
// sizes that no memory holds. Each is refused or bounded with a message
// that names what is wrong, and the game goes on to its quit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "accept_support.h"
#include "pwad_support.h"
#include "kv_display.h"
#include "tools/wadwriter/wad_writer.h"

namespace {

bool SanitizerSpoke(const std::string& text) {
  return text.find("runtime error") != std::string::npos || text.find("AddressSanitizer") != std::string::npos ||
         text.find("Sanitizer") != std::string::npos;
}

void Put16(wad::Bytes& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

struct Outcome {
  ProgramResult result;
  std::string log;
};

// The real game in a window with the PWAD, the options and the console lines.
Outcome RunWith(const std::string& iwad, const TempDir& user, const std::vector<std::string>& options,
                const std::vector<std::string>& lines, const std::vector<std::string>& env = {}) {
  KelvarneRun run;
  run.realGame = true;
  run.video = true;
  run.timeoutSeconds = 600;  // a bound for a busy machine
  run.env = env;
  run.args = {"-width", "320", "-height", "240"};
  run.args.insert(run.args.end(), options.begin(), options.end());
  run.args.push_back("-command");
  run.args.insert(run.args.end(), lines.begin(), lines.end());
  Outcome o{RunKelvarne(user, iwad, run), ""};
  o.log = ReadTextFile(user.file("Kelvarne.out"));
  return o;
}

void ExpectCleanEnd(const Outcome& o) {
  EXPECT_FALSE(o.result.timedOut) << o.log;
  EXPECT_EQ(o.result.signal, 0) << o.result.output;
  EXPECT_EQ(o.result.exitCode, 0) << o.result.output;
  EXPECT_FALSE(SanitizerSpoke(o.result.output)) << o.result.output;
}

// A Snapwelt patch that gives every attack frame of the fist no tics: the
// last one's A_ReFire starts the attack again at once while fire is held.
// The chain is held for a tic, said once, and the player goes on punching.
TEST(HostileRun, FistAttackFramesOfNoTicsAreHeldForATic) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  std::string patch = "Patch File for Snapwelt v3.0\nVorn version = 19\nPatch format = 6\n\n";
  for (int frame = 5; frame <= 9; frame++) patch += "Frame " + std::to_string(frame) + "\nDuration = 0\n\n";
  wad::Writer pwad;
  pwad.add("SNAPWELT", wad::Bytes(patch.begin(), patch.end()));
  pwad.save(user.file("fist.wad"), false);
  Outcome o = RunWith(data + "/iwad/Vorn.wad", user, {"-warp", "1", "1", "-file", user.file("fist.wad")},
                      {"after 10 +weapon1", "after 12 -weapon1", "after 60 +fire", "after 200 -fire", "after 210 coord",
                       "after 212 quit!"});
  ExpectCleanEnd(o);
  const std::string said = "P_SetWeaponSprite: zero-tic weapon states loop at state ";
  EXPECT_EQ(MissingInOrder(o.log, {said, "Console 0: X="}), "") << o.log;
  EXPECT_EQ(o.log.find(said), o.log.rfind(said)) << "said once";
}

// Without GL nodes the subsector polygons are clipped down the map's node
// tree: a chain of 32,767 nodes (the most a node lump can number), each with
// the root's partition, is walked without a frame or a copied path per level.
TEST(HostileRun, ANodeChainAsDeepAsTheLumpIsWalkedWithoutGlNodes) {
  REQUIRE_GAME_DATA(data);
  wad::MapLumps m = wad::buildMap(TwoIwadRooms());
  ASSERT_EQ(m.nodes.size(), 28u);
  const wad::Bytes root = m.nodes;
  for (int n = 1; n < 32767; n++) {
    wad::Bytes link = root;
    Put16(link, 24, n - 1);  // the right side leads down the chain
    m.nodes.insert(m.nodes.end(), link.begin(), link.end());
  }
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  wad::Writer pwad;
  AddMapLumps(pwad, "E1M1", m);
  pwad.save(user.file("deep.wad"), false);
  KelvarneRun k;
  k.realGame = true;
  k.timeoutSeconds = 600;
  k.args = {"-nogwa", "-warp", "1", "1", "-file", user.file("deep.wad")};
  k.input = "quit!\n";
  ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn.wad", k);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  EXPECT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.signal, 0) << r.output;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(SanitizerSpoke(r.output)) << r.output;
  EXPECT_EQ(MissingInOrder(log, {"SetupLevel: E1M1\n", "R_PolygonsFromBSP: the tree is deeper than 256 nodes"}), "")
      << log;
  EXPECT_EQ(log.find("cannot be played"), std::string::npos) << log;
}

// A MIDI file of four bytes, one whose track is longer than the file and
// one whose track never ends: the level's music and two played from the
// console are refused with the lump named, and the level goes on.
TEST(HostileRun, DamagedMidiMusicIsRefusedAndTheLevelGoesOn) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  const wad::Bytes head = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0};
  wad::Bytes longTrack = head;
  longTrack.insert(longTrack.end(), {'M', 'T', 'r', 'k', 0x7F, 0xFF, 0xFF, 0xF0, 0x00, 0x90, 60, 100});
  wad::Bytes openTrack = head;
  const wad::Bytes events = {0x00, 0x90, 60, 100, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 60, 0};
  openTrack.insert(openTrack.end(), {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(events.size())});
  openTrack.insert(openTrack.end(), events.begin(), events.end());
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  wad::Writer pwad;
  pwad.add("D_E1M1", wad::Bytes{'M', 'T', 'h', 'd'});
  pwad.add("BADMID1", longTrack);
  pwad.add("BADMID2", openTrack);
  pwad.save(user.file("music.wad"), false);
  Outcome o = RunWith(data + "/iwad/Vorn.wad", user, {"-warp", "1", "1", "-file", user.file("music.wad")},
                      {"after 20 \"playmusic lump BADMID1\"", "after 40 \"playmusic lump BADMID2\"", "after 60 coord",
                       "after 62 quit!"},
                      {"SDL_AUDIODRIVER=dummy"});
  ExpectCleanEnd(o);
  EXPECT_EQ(MissingInOrder(o.log, {"Mus_GetExt: lump D_E1M1 is a damaged MIDI file (the header is cut off)",
                                   "playmusic: lump BADMID1 is a damaged MIDI file (chunk of ",
                                   "playmusic: lump BADMID2 is a damaged MIDI file (track 1 has no end of track)",
                                   "Console 0: X="}),
            "")
      << o.log;
}

// A TEXTURE1 lump that makes the IWAD's textures 4096 x 4096 and
// 32767 x 32767: each is refused by name as it is read, and the level is
// set up and drawn without them.
TEST(HostileRun, TexturesLargerThanMemoryHoldsAreNotDrawn) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  wad::Bytes textures;
  {
    std::map<std::string, std::string> lumps = ReadWadLumps(data + "/iwad/Vorn.wad");
    ASSERT_TRUE(lumps.count("TEXTURE1"));
    textures.assign(lumps["TEXTURE1"].begin(), lumps["TEXTURE1"].end());
  }
  auto get32 = [&](size_t at) {
    return static_cast<int32_t>(textures[at] | textures[at + 1] << 8 | textures[at + 2] << 16 |
                                static_cast<uint32_t>(textures[at + 3]) << 24);
  };
  const int count = get32(0);
  ASSERT_GT(count, 2);
  std::string first(reinterpret_cast<const char*>(&textures[static_cast<size_t>(get32(4))]), 8);
  first = first.c_str();
  for (int i = 0; i < count; i++) {
    size_t rec = static_cast<size_t>(get32(4 + 4 * static_cast<size_t>(i)));
    int side = i % 2 ? 4096 : 32767;
    Put16(textures, rec + 12, side);
    Put16(textures, rec + 14, side);
  }
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  wad::Writer pwad;
  pwad.add("TEXTURE1", textures);
  pwad.save(user.file("huge.wad"), false);
  Outcome o = RunWith(data + "/iwad/Vorn.wad", user, {"-warp", "1", "1", "-file", user.file("huge.wad")},
                      {"after 10 coord", "after 12 screenshot", "after 14 quit!"});
  ExpectCleanEnd(o);
  EXPECT_EQ(MissingInOrder(o.log, {"R_InitTextures: texture " + first + " of TEXTURE1 is 32767 x 32767, more than " +
                                       "4194304 texels; it is not drawn.\n",
                                   "SetupLevel: E1M1", "Console 0: X=", "Wrote VORN00.TGA.\n"}),
            "")
      << o.log.substr(0, 20000);
  EXPECT_NE(o.log.find(" is 4096 x 4096, more than 4194304 texels; it is not drawn.\n"), std::string::npos);
}

}  // namespace

namespace {

// Maps whose size comes near what the memory zone holds: thousands of
// sectors without a REJECT lump, and one room from -32767 to 32767 (a
// blockmap of 512 x 512 cells). Each is set up in what the zone has, and
// the program goes on to its quit. Maps whose lumps or records do not fit
// beside what the zone already holds are refused, and the program goes back
// to the title loop and on to its quit.
TEST(HostileRun, MapsLargerThanTheZoneDoNotEndTheProgram) {
  REQUIRE_GAME_DATA(data);
  REQUIRE_DISPLAY();
  struct Case {
    const char* what;
    wad::MapDesc map;
    int extraSectors;     // sectors that no side names, without a REJECT lump
    int extraThings;      // bonuses on the player's start
    const char* refused;  // the refusal's message, or null when the map plays
  };
  std::vector<Case> cases;
  // An all-clear matrix of 6 MB would fill the smallest zone.
  cases.push_back({"7,002 sectors without REJECT", TwoIwadRooms(), 7000, 0, nullptr});
  // 9,002 sectors need 3 MB of records; 400,002 make a lump of 10 MB.
  for (int extra : {9000, 40000, 400000})
    cases.push_back({"sectors past the zone", TwoIwadRooms(), extra, 0, "map E1M1 cannot be played: lump SECTORS: "});
  cases.push_back({"things past the zone", TwoIwadRooms(), 0, 200000, "map E1M1 cannot be played: lump THINGS: "});
  {
    wad::MapDesc wide;
    wide.rooms.push_back(wad::Room::rect(-32767, -32767, 32767, 32767));
    wide.things.push_back({0, 0, 90, 1});
    wide.blockmap = false;  // more cells than its 16-bit offsets reach; the engine builds its own
    cases.push_back({"a room of 65534 x 65534", wide, 0, 0, nullptr});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (wad::Room& room : c.map.rooms) {
      room.floorFlat = "FLOOR4_8";
      room.ceilingFlat = "CEIL3_5";
      room.wall = "STARTAN3";
    }
    wad::MapLumps m = wad::buildMap(c.map);
    if (c.extraSectors) {
      m.reject.clear();
      const wad::Bytes one(m.sectors.begin(), m.sectors.begin() + 26);
      for (int i = 0; i < c.extraSectors; i++) m.sectors.insert(m.sectors.end(), one.begin(), one.end());
    }
    for (int i = 0; i < c.extraThings; i++) {
      const uint8_t bonus[10] = {64, 0, 64, 0, 0, 0, 0xDE, 0x07, 7, 0};  // 2014 on every skill
      m.things.insert(m.things.end(), bonus, bonus + 10);
    }
    TempDir user;
    PrepareUserDir(user, /*realGame=*/true);
    wad::Writer pwad, gwa;
    AddMapLumps(pwad, "E1M1", m);
    gwa.add("GL_E1M1");
    gwa.add("GL_VERT", m.glVert);
    gwa.add("GL_SEGS", m.glSegs);
    gwa.add("GL_SSECT", m.glSsect);
    gwa.add("GL_NODES", m.glNodes);
    pwad.save(user.file("large.wad"), false);
    gwa.save(user.file("large.gwa"), false);
    std::vector<std::string> options = {"-warp", "1", "1", "-file", user.file("large.wad")};
    if (c.extraSectors || c.extraThings) options.insert(options.end(), {"-maxzone", "16M"});  // the smallest zone
    Outcome o = RunWith(data + "/iwad/Vorn.wad", user, options, {"after 10 coord", "after 12 quit!"});
    const ProgramResult& r = o.result;
    const std::string& log = o.log;
    EXPECT_FALSE(r.timedOut) << log;
    EXPECT_EQ(r.signal, 0) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    EXPECT_FALSE(SanitizerSpoke(r.output)) << r.output;
    EXPECT_EQ(log.find("Z_Malloc: Failed"), std::string::npos) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    const std::string tail = log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    if (c.refused) {
      EXPECT_NE(log.find(c.refused), std::string::npos) << c.extraSectors << "\n" << tail;
      EXPECT_NE(log.find(" fit in memory"), std::string::npos) << tail;
    } else {
      EXPECT_NE(log.find("Console 0: X="), std::string::npos) << tail;
    }
  }
}

}  // namespace
