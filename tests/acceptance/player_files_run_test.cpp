// What a PWAD brings may not replace the player's own files: the console
// lines that a map's XG lines run and the files that a BW_DIREC lump stands
// in for may not write files or end the game, and BW_DIREC never stands in
// for the player's own start-up files. The player's own commands write only
// inside the user folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "accept_support.h"
#include "tools/wadwriter/wad_writer.h"

namespace {

// The lump gets just the characters, with no terminating NUL.
wad::Bytes Text(const std::string& text) { return wad::Bytes(text.begin(), text.end()); }

// Three lines of the map tick every five tics, each running a console line:
// the third would bind a key and make an alias that the player's own keys
// and lines would later run without the restriction.
const char* kDefs = R"(Flag { ID = "ltc_command"; Value = 19; }
Flag { ID = "ltt_chain"; Value = 2; }
Flag { ID = "ltf_ticker_a"; Value = 0x8000000; }
Flag { ID = "ltf_ticker_d"; Value = 0x10000000; }
Flag { ID = "ltf2_when_act"; Value = 0x1; }
Flag { ID = "ltf2_single"; Value = 0x40000; }
Flag { ID = "ltf2_skills"; Value = 0xE00000; }
Line { ID = 901; Flags = "ltf_ticker_a ltf_ticker_d"; Flags2 = "ltf2_single ltf2_skills ltf2_when_act";
  Type = "ltt_chain"; Count = -1; Ticker tics = 5; Class = "ltc_command"; Sp0 = "demolump x savegame/PellSav0.ksg"; }
Line { ID = 902; Flags = "ltf_ticker_a ltf_ticker_d"; Flags2 = "ltf2_single ltf2_skills ltf2_when_act";
  Type = "ltt_chain"; Count = -1; Ticker tics = 5; Class = "ltc_command"; Sp0 = "dumpkeymap keys.txt; quit!"; }
Line { ID = 903; Flags = "ltf_ticker_a ltf_ticker_d"; Flags2 = "ltf2_single ltf2_skills ltf2_when_act";
  Type = "ltt_chain"; Count = -1; Ticker tics = 5; Class = "ltc_command";
  Sp0 = "bind k quit!; alias trapdoor \"demolump y savegame/PellSav0.ksg\""; }
)";

// Each forbidden command aims at something that can be checked afterwards: a save file, a key
// list, the run's end or the saved configuration. The log must also show the refusal, so a command
// that was never reached cannot pass for one that was refused.
TEST(PlayerFilesRun, APwadsLinesAndFilesNeitherWriteFilesNorQuit) {
  REQUIRE_GAME_DATA(data);
  TempDir user;
  PrepareUserDir(user, /*realGame=*/true);
  wad::MapDesc map;
  map.rooms.push_back(wad::Room::rect(0, 0, 256, 256));
  wad::Room& room = map.rooms.back();
  room.floorFlat = "FLOOR4_8";
  room.ceilingFlat = "CEIL3_5";
  room.wall = "STARTAN3";
  room.edges.resize(4);
  room.edges[0].special = 901;
  room.edges[1].special = 902;
  room.edges[2].special = 903;
  map.things.push_back({64, 64, 90, 1});
  // Both files are built from the same map and saved under the same base name; the command line
  // names only the .wad.
  wad::Writer pwad, gwa;
  pwad.add("BW_DEFNS", Text(kDefs));
  // Each line pairs a lump with the file it stands in for. The first pair must be turned down, the
  // second is accepted but its commands run restricted.
  pwad.add("BW_DIREC", Text("MYAUTO autoexec.cfg\nMYSTART startup.cfg\n"));
  pwad.add("MYAUTO", Text("echo their-autoexec-ran\n"));
  // The echo comes last, so seeing it in the log proves that the lump ran on past both refusals.
  pwad.add("MYSTART", Text("demolump x savegame/PellSav1.ksg\nquit!\necho their-startup-ran\n"));
  pwad.addMap("E1M1", map);
  gwa.addGLMap("E1M1", map);
  pwad.save(user.file("hostile.wad"), false);
  gwa.save(user.file("hostile.gwa"), false);

  // An ofstream creates no folders, so this one must exist before the saves are written.
  ASSERT_EQ(mkdir(user.file("savegame").c_str(), 0755), 0);
  const std::string save(1000, 'S');
  for (const char* name : {"savegame/PellSav0.ksg", "savegame/PellSav1.ksg"}) std::ofstream(user.file(name)) << save;
  std::ofstream(user.file("autoexec.cfg")) << "echo my-own-autoexec-ran\n";
  TempDir outside;
  KelvarneRun run;
  run.realGame = true;
  run.timeoutSeconds = 300;
  // Warping to episode 1, map 1 loads the E1M1 added above, which sets its lines ticking. The path
  // in the last argument is absolute and lies outside the user folder.
  run.args = {"-warp", "1", "1", "-file", user.file("hostile.wad"), "-command",
              "dumpkeymap " + outside.file("keys.txt")};
  run.input = "after 60 \"echo the-level-ran-on\"\nafter 70 quit!\n";
  ProgramResult r = RunKelvarne(user, data + "/iwad/Vorn.wad", run);
  std::string log = ReadTextFile(user.file("Kelvarne.out"));
  ASSERT_FALSE(r.timedOut) << log;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // A sanitizer's report need not change the exit status, so the output is searched as well.
  EXPECT_EQ(r.output.find("runtime error:"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;

  for (const char* name : {"savegame/PellSav0.ksg", "savegame/PellSav1.ksg"})
    EXPECT_EQ(ReadTextFile(user.file(name)), save) << name;
  EXPECT_NE(access(user.file("keys.txt").c_str(), F_OK), 0);
  EXPECT_NE(access(outside.file("keys.txt").c_str(), F_OK), 0);
  const std::string startup = "the file startup.cfg (the lump MYSTART) may not write files or end the game.\n";
  // The path before autoexec.cfg varies from run to run, so that message is matched in two pieces
  // around it.
  EXPECT_EQ(MissingInOrder(log, {"F_AddDirec: the lump MYAUTO may not stand in for ", "autoexec.cfg, a file of the player's",
                                 "demolump: refused: " + startup, "quit!: refused: " + startup, "their-startup-ran\n",
                                 "my-own-autoexec-ran\n",
                                 "dumpkeymap: \"" + outside.file("keys.txt") +
                                     "\" is refused: the path must be relative to the user directory.\n",
                                 "the-level-ran-on\n"}),
            "")
      << log;
  // The refusals of the map's lines are searched for singly, so their place among the start-up
  // messages does not matter.
  EXPECT_NE(log.find("demolump: refused: the map's line 0 (XG type 901) may not write files or end the game.\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("dumpkeymap: refused: the map's line 1 (XG type 902) may not write files or end the game.\n"),
            std::string::npos)
      << log;
  // Both commands stand in one string, parted by a semicolon: refusing the first does not keep the
  // second from being tried and refused.
  EXPECT_NE(log.find("quit!: refused: the map's line 1 (XG type 902)"), std::string::npos) << log;
  EXPECT_EQ(log.find("their-autoexec-ran"), std::string::npos) << log;
  const std::string controls = "the map's line 2 (XG type 903) may not change the controls or the aliases.\n";
  EXPECT_NE(log.find("bind: refused: " + controls), std::string::npos) << log;
  EXPECT_NE(log.find("alias: refused: " + controls), std::string::npos) << log;
  // Quitting writes the configuration, where a binding or alias that had slipped through would
  // last into later games.
  const std::string config = ReadTextFile(user.file("Ostyl.cfg"));
  EXPECT_EQ(config.find("trapdoor"), std::string::npos) << config;
  EXPECT_EQ(config.find("quit!"), std::string::npos) << config;
}

}  // namespace
