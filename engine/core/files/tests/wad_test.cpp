// The lump directory: loading, section merging, lookups, caching, removal,
// refusal of bad files and the console commands over it.
#include <gtest/gtest.h>

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/main/bw_main.h"
#include "engine/core/console/con_main.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_window.h"
#include "wad_fixture.h"

namespace {

using Names = std::vector<std::string>;

// The subclass adds nothing and only gives the tests their suite name. The fixture's Wad writes a
// file and returns its path, and by default each lump holds its own name as data, which the
// LumpText checks rely on.
class WadTest : public WadFixture {};

// ---------------------------------------------------------------- merging

struct MergeCase {
  // Printed through SCOPED_TRACE, so that a failure inside the loop names its case.
  const char* what;
  Names first, second;  // the first file is loaded as an IWAD
  Names directory;      // the whole directory afterwards
  int secondCount;      // lumps the second file put in
};

// Each case loads two files into an empty directory and compares all the names, then the data
// behind them, since merging shifts the numbers of lumps already loaded.
TEST_F(WadTest, SectionsOfLaterFilesMergeIntoEarlierOnes) {
  // In the first case the second file has four lumps. Its two markers are dropped and NEW1 and
  // NEW2 go in before the earlier F_END, so secondCount is 2 and AFTER moves from lump 3 to lump
  // 5.
  const MergeCase cases[] = {
      {"flats go before the earlier F_END, the PWAD's markers are dropped",
       {"F_START", "FLOOR1", "F_END", "AFTER"},
       {"F_START", "NEW1", "NEW2", "F_END"},
       {"F_START", "FLOOR1", "NEW1", "NEW2", "F_END", "AFTER"},
       2},
      {"no earlier flat section: everything is appended, markers included",
       {"PLAYPAL"},
       {"F_START", "NEW1", "NEW2", "F_END"},
       {"PLAYPAL", "F_START", "NEW1", "NEW2", "F_END"},
       4},
      {"FF_START and FF_END are flat markers, C_START and C_END are not",
       {"F_START", "FLOOR1", "F_END", "AFTER"},
       {"C_START", "FF_START", "NEW1", "FF_END", "C_END"},
       {"F_START", "FLOOR1", "NEW1", "F_END", "AFTER", "C_START", "C_END"},
       3},
      {"a sprite section that is never closed adds nothing from its start on",
       {"PLAYPAL"},
       {"KEEP", "S_START", "TROOA1", "TROOA2"},
       {"PLAYPAL", "KEEP"},
       1},
      {"a marker of the other section inside a section moves with the block",
       {"S_START", "PLAYA1", "S_END", "F_START", "F_END"},
       {"S_START", "F_START", "TROOA1", "S_END"},
       {"S_START", "PLAYA1", "F_START", "TROOA1", "S_END", "F_START", "F_END"},
       2},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // ASSERT rather than EXPECT: the checks below read W_File(1), which needs both files loaded.
    ASSERT_EQ(W_AddFile(Wad("first.wad", c.first, true).c_str()), 1);
    ASSERT_EQ(W_AddFile(Wad("second.wad", c.second).c_str()), 1);
    EXPECT_EQ(Directory(), c.directory);
    EXPECT_EQ(W_File(1)->lumpCount, c.secondCount);
    // Every lump still reads its own data after the renumbering.
    for (int i = 0; i < numlumps; ++i) EXPECT_EQ(LumpText(i), Directory()[i]);
    // The next case must start from an empty directory, or W_File(1) would no longer be its second
    // file.
    W_Shutdown();
  }
}

// ---------------------------------------------------------------- lookups

TEST_F(WadTest, LookupsFindTheLastLoadedLumpAndWalkForward) {
  // The two files give PLAYPAL 0, colormap 1, E1M1 2, PLAYPAL 3 and LONGNAME 4.
  W_AddFile(Wad("a.wad", {"PLAYPAL", "colormap", "E1M1"}, true).c_str());
  W_AddFile(Wad("b.wad", {"PLAYPAL", "LONGNAME"}).c_str());
  // The case of the name asked for does not matter, and of the two PLAYPAL lumps the later one
  // wins.
  EXPECT_EQ(W_FindNumForName("playpal"), 3);
  // The first 8 characters count; directory names in lower case are never found.
  EXPECT_EQ(W_FindNumForName("longnamexyz"), 4);
  EXPECT_EQ(W_FindNumForName("colormap"), -1);
  EXPECT_EQ(W_FindNumForName("NOSUCH"), -1);

  // pos is where the search starts and, after a hit, the lump behind it: the hit on 0 leaves 1,
  // from where the next call finds 3. This walk goes from first to last, the other way round from
  // W_FindNumForName.
  int pos = 0;
  EXPECT_EQ(W_FindNextLumpNum("PlayPal", &pos), 0);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(W_FindNextLumpNum("PlayPal", &pos), 3);
  EXPECT_EQ(W_FindNextLumpNum("PlayPal", &pos), -1);
  EXPECT_EQ(pos, numlumps);
  // A start outside the directory counts as a miss, even -1, which is not taken as 0. pos ends at
  // numlumps as after any other miss.
  for (int bad : {-1, 99}) {
    pos = bad;
    EXPECT_EQ(W_FindNextLumpNum("PLAYPAL", &pos), -1);
    EXPECT_EQ(pos, numlumps);
  }
  // The same search as W_FindNumForName, but a missing name is fatal instead of giving -1.
  EXPECT_EQ(W_GetNumForName("E1M1"), 2);
  EXPECT_FATAL(W_GetNumForName("MISSING"), "W_GetNumForName: MISSING not found!");
}

TEST_F(WadTest, LumpNumbersOutsideTheDirectoryAreFatal) {
  // With one lump only number 0 is valid, so -1 and 1 are the nearest wrong numbers on either
  // side.
  W_AddFile(Wad("a.wad", {"ONE"}, true).c_str());
  char buf[8];
  for (int bad : {-1, 1}) {
    SCOPED_TRACE(bad);
    // The text says ">= numlumps" for the negative number too.
    EXPECT_FATAL(W_LumpLength(bad), "W_LumpLength: " + std::to_string(bad) + " >= numlumps");
    EXPECT_FATAL(W_LumpName(bad), "W_LumpName:");
    EXPECT_FATAL(W_ReadLump(bad, buf), "W_ReadLump:");
    EXPECT_FATAL(W_ReadLumpSection(bad, buf, 0, 1), "W_ReadLumpSection:");
    EXPECT_FATAL(W_CacheLumpNum(bad, ZONE_STATIC), "W_CacheLumpNum:");
    EXPECT_FATAL(W_LumpSourceWAD(bad), "W_LumpSourceWAD: Bad lump number: " + std::to_string(bad) + ".");
  }
  // Unlike the calls above, changing the tag of a lump outside the directory is not fatal.
  W_SetLumpCacheTag(-1, ZONE_CACHE);  // does nothing
}

// A section reaching outside its lump reads only what lies inside, the
// rest 0, and says so; one inside is read as it is.
TEST_F(WadTest, SectionsOutsideTheLumpReadOnlyItsOwnBytes) {
  W_AddFile(Wad("a.wad", {"ONE", "TWO"}, true).c_str());
  // Offset 1 with length 4 asks for bytes 1 to 4 of the three-byte ONE: 1 and 2 are N and E, 3 and
  // 4 become 0. Offset -1 with length 2 gives a 0 and then O. Offset 0x7fffffff plus 1 would
  // overflow an int, and a negative length writes nothing.
  struct Case {
    int offset, length;
    // The expected bytes. Where they hold zeros the string is built with an explicit length, as a
    // plain literal would end at the first zero.
    std::string read;
    bool logged;
  } cases[] = {
      {1, 2, "NE", false},
      {0, 3, "ONE", false},
      {1, 4, std::string("NE\0\0", 4), true},
      {-1, 2, std::string("\0O", 2), true},
      {3, 1, std::string(1, '\0'), true},
      {0x7fffffff, 1, std::string(1, '\0'), true},
      {2, -1, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
    // The x filling shows which bytes were written: everything behind the expected part must still
    // be x. Eight bytes are more than the longest section asked for, which is 4.
    std::string buf(8, 'x');
    testing::internal::CaptureStdout();
    W_ReadLumpSection(0, buf.data(), c.offset, c.length);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(buf.substr(0, c.read.size()), c.read);
    EXPECT_EQ(buf.substr(c.read.size()), std::string(8 - c.read.size(), 'x'));
    EXPECT_EQ(log.find("lie outside lump 0 (3 bytes)") != std::string::npos, c.logged) << log;
  }
}

// A path longer than 255 bytes is refused whole: cut short it could name
// another file.
TEST_F(WadTest, APathLongerThan255BytesIsRefused) {
  std::string base = dir_.file("");
  // Makes the whole path exactly 255 bytes: with a base of 20 bytes the name gets 231 letters, and
  // ".wad" adds the last 4.
  std::string name(255 - base.size() - 4, 'a');
  std::string cut = Wad(name + ".wad", {"CUT"}, true);
  ASSERT_EQ(cut.size(), 255u);
  testing::internal::CaptureStdout();
  // One byte more makes 256. Cut to 255 this would be the path of the file just written, which
  // exists and would load, so a result of 0 shows that nothing was cut.
  EXPECT_EQ(W_AddFile((cut + "x").c_str()), 0);
  std::string log = testing::internal::GetCapturedStdout();
  // The message quotes only the first 60 characters of the path.
  EXPECT_NE(log.find("W_AddFile: ERROR: the path " + cut.substr(0, 60) + "... is longer than 255 bytes.\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(W_FileCount(), 0);
  EXPECT_EQ(W_AddFile(cut.c_str()), 1);  // 255 bytes are taken
}

// ---------------------------------------------------------------- caching

TEST_F(WadTest, CachedCopiesFollowTheirLumpsWhenNumbersMove) {
  W_AddFile(Wad("a.wad", {"F_START", "F_END", "AFTER"}, true).c_str());
  // A cached lump is plain bytes, so the comparison below gives the length instead of relying on a
  // terminator.
  auto* after = static_cast<char*>(W_CacheLumpNum(2, ZONE_CACHE));
  ASSERT_EQ(std::string(after, 5), "AFTER");
  EXPECT_EQ(W_CacheLumpNum(2, ZONE_CACHE), after);  // cached, not read again

  // Two flats go in before AFTER: its copy now belongs to lump 4.
  W_AddFile(Wad("b.wad", {"F_START", "X1", "X2", "F_END"}).c_str());
  // The directory is now F_START 0, X1 1, X2 2, F_END 3, AFTER 4.
  ASSERT_EQ(W_FindNumForName("AFTER"), 4);
  // The same pointer proves that the copy moved along with its lump. Had it stayed at slot 2,
  // asking for X2 would return the bytes of AFTER.
  EXPECT_EQ(W_CacheLumpNum(4, ZONE_CACHE), after);
  auto* x1 = static_cast<char*>(W_CacheLumpNum(1, ZONE_CACHE));
  EXPECT_EQ(std::string(x1, 2), "X1");

  // Purging clears the owners' slots at their new places.
  Z_FreeTagRange(ZONE_CACHE, ZONE_CACHE);
  // From here on after and x1 point to freed blocks and must not be used, so the lumps are fetched
  // anew and compared by content. A slot that had not been cleared would hand out the freed block.
  EXPECT_EQ(std::string(static_cast<char*>(W_CacheLumpNum(4, ZONE_STATIC)), 5), "AFTER");
  EXPECT_EQ(std::string(static_cast<char*>(W_CacheLumpNum(1, ZONE_STATIC)), 2), "X1");
  EXPECT_EQ(Z_GetTag(W_CacheLumpNum(1, ZONE_STATIC)), ZONE_STATIC);

  EXPECT_STREQ(static_cast<char*>(W_CacheLumpNum(4, WAD_NAME_QUERY_TAG)), "AFTER");
  // Three zeroed bytes leave a terminator behind the two that are read: offset 2 in AFTER is T,
  // followed by E.
  char part[3] = {};
  W_ReadLumpSection(4, part, 2, 2);
  EXPECT_STREQ(part, "TE");
}

// ---------------------------------------------------------------- removal

TEST_F(WadTest, UnloadRestoresReplacedLumpsAndResetKeepsStartupFiles) {
  const std::string iwad = Wad("base.wad", {"PLAYPAL", "E1M1"}, true);
  // The list ends with a null pointer. It points into the strings, so they have to be named
  // variables that outlive the call.
  const char* startup[] = {iwad.c_str(), nullptr};
  W_InitMultipleFiles(startup);

  // Built with the writer directly because this PLAYPAL needs data other than its name; otherwise
  // the original and its replacement could not be told apart by content.
  wad::Writer w;
  w.add("PLAYPAL", wad::Bytes{'n', 'e', 'w'});
  w.save(dir_.file("mod.wad"), false);
  W_AddFile(dir_.file("mod.wad").c_str());
  // Kept across the removal below, to check what becomes of a copy whose lump goes away.
  auto* cached = W_CacheLumpNum(W_FindNumForName("PLAYPAL"), ZONE_STATIC);
  EXPECT_EQ(LumpText(W_FindNumForName("PLAYPAL")), "new");

  // The path is matched with either slash and ignoring case.
  std::string other = dir_.file("MOD.WAD");
  for (char& c : other)
    if (c == '/') c = '\\';
  EXPECT_EQ(W_RemoveFile(other.c_str()), 1);
  // The file is gone after the first call, so the second finds nothing to remove and returns 0.
  EXPECT_EQ(W_RemoveFile(other.c_str()), 0);
  // With the later PLAYPAL removed, the lookup falls back to the IWAD's lump at 0.
  EXPECT_EQ(W_FindNumForName("PLAYPAL"), 0);
  EXPECT_EQ(LumpText(0), "PLAYPAL");
  // The removed lump's copy stays in the zone, with the level's tag and no owner.
  EXPECT_EQ(Z_GetTag(cached), ZONE_LEVEL);

  // A start-up file loaded again at run time, and two more files: reset
  // removes the three run-time files and keeps the start-up copy.
  Raw("demo.lmp", {'d', 'e', 'm', 'o'});
  // The start-up list takes a path once, but W_AddFile adds it again, so four files are loaded
  // before the reset.
  W_AddFile(iwad.c_str());
  W_AddFile(dir_.file("mod.wad").c_str());
  W_AddFile(dir_.file("demo.lmp").c_str());
  W_Reset();
  ASSERT_EQ(W_FileCount(), 1);
  // Both copies of base.wad have the same path, and only this flag tells that the start-up one was
  // kept.
  EXPECT_EQ(W_File(0)->addedAfterStartup, 0);
  EXPECT_EQ(Directory(), (Names{"PLAYPAL", "E1M1"}));
  EXPECT_EQ(LumpText(1), "E1M1");
}

// A file that is not a WAD by its name becomes one lump: demo.lmp gives DEMO, with the whole file
// of 3 bytes as its data. Removing it by path takes that lump out again.
TEST_F(WadTest, SingleLumpFilesTakeTheirBaseName) {
  W_AddFile(Wad("a.wad", {"PLAYPAL"}, true).c_str());
  Raw("demo.lmp", {1, 2, 3});
  ASSERT_EQ(W_AddFile(dir_.file("demo.lmp").c_str()), 1);
  EXPECT_EQ(W_FindNumForName("DEMO"), 1);
  EXPECT_EQ(W_LumpLength(1), 3);
  EXPECT_EQ(W_File(1)->lumpCount, 1);
  EXPECT_EQ(W_RemoveFile(dir_.file("demo.lmp").c_str()), 1);
  EXPECT_EQ(numlumps, 1);
  // A lump name holds 8 characters and "ninechars" has 9. This is a fatal error, not a refusal
  // that returns 0.
  Raw("ninechars.lmp", {1});
  EXPECT_FATAL(W_AddFile(dir_.file("ninechars.lmp").c_str()), "Filename base of");
}

// ---------------------------------------------------------------- files

TEST_F(WadTest, CompanionGwaFileIsLoadedRightAfterItsWad) {
  Wad("E1.WAD", {"E1M1", "THINGS"}, true);
  Wad("e1.GWA", {"GL_E1M1", "GL_VERT"});  // found whatever its case
  Wad("other.wad", {"MORE"});
  const std::string e1 = dir_.file("E1.WAD"), other = dir_.file("other.wad");
  // The PWAD is named first and still ends up last: the IWAD moves to the front, and its companion
  // follows it directly.
  const char* startup[] = {other.c_str(), e1.c_str(), nullptr};
  W_InitMultipleFiles(startup);
  ASSERT_EQ(W_FileCount(), 3);
  EXPECT_EQ(std::string(W_File(0)->path), e1);  // IWADs first
  // The path is made from the WAD's own name with the extension replaced, so it reads E1.gwa
  // although the file on disk is called e1.GWA.
  EXPECT_EQ(std::string(W_File(1)->path), dir_.file("E1.gwa"));
  EXPECT_EQ(std::string(W_File(2)->path), other);
  EXPECT_EQ(W_File(0)->iwad, 1);
  // Being loaded along with an IWAD does not make the companion one.
  EXPECT_EQ(W_File(1)->iwad, 0);
  EXPECT_STREQ(W_LumpSourceWAD(W_FindNumForName("GL_VERT")), W_File(1)->path);
  EXPECT_EQ(W_File(2)->addedAfterStartup, 0);
}

TEST_F(WadTest, UdirPwadsFolderIsTriedForAMissingPlainName) {
  mkdir(dir_.file("me").c_str(), 0755);
  mkdir(dir_.file("me/pwads").c_str(), 0755);
  Wad("me/pwads/x.wad", {"XLUMP"});
  Wad("here.wad", {"HERE"});
  // The folder comes from -udir as a relative path, so the test depends on the working directory
  // being its own folder.
  ArgInit("Kelvarne -udir me");
  EXPECT_EQ(W_AddFile("x.wad"), 1);
  // The file remembers the path where it was found, not the name it was asked for by.
  EXPECT_STREQ(W_File(0)->path, "./me/pwads/x.wad");
  EXPECT_EQ(W_AddFile("here.wad"), 1);  // exists as given
  EXPECT_STREQ(W_File(1)->path, "here.wad");
  // The name is not a plain one, so the pwads folder is not tried, although x.wad lies there.
  EXPECT_EQ(W_AddFile("sub\\x.wad"), 0);  // a backslash: taken as given
  // The arguments are global state; without this, -udir could still apply in a later test.
  ArgShutdown();
}

// The sum takes each lump's size and the bytes of its name as signed values: 10 + 65 - 1 for the
// first lump and 3 + 66 for the second, 143 in all. Counted unsigned, the byte 0xff would add 255
// and the sum would be 399.
TEST_F(WadTest, IdentificationSumsSizesAndSignedNameBytes) {
  wad::Writer w;
  w.add("A\xff", wad::Bytes(10));  // 10 + 'A' - 1
  w.add("B", wad::Bytes(3));       // 3 + 'B'
  w.save(dir_.file("id.wad"), true);
  W_AddFile(dir_.file("id.wad").c_str());
  EXPECT_EQ(W_FileIdentification(0), 10u + 65 - 1 + 3 + 66);
  // The only file is the IWAD, so both functions must agree.
  EXPECT_EQ(W_IWADIdentification(), 10 + 65 - 1 + 3 + 66);
  // There is no file 1; the answer is 0 and no fatal error.
  EXPECT_EQ(W_FileIdentification(1), 0u);
}

TEST_F(WadTest, StartupLoadsAFileOnce) {
  const std::string iwad = Wad("base.wad", {"PLAYPAL"}, true);
  const char* twice[] = {iwad.c_str(), iwad.c_str(), nullptr};
  W_InitMultipleFiles(twice);
  EXPECT_EQ(W_FileCount(), 1);
  // At run time the same path is added again.
  EXPECT_EQ(W_AddFile(iwad.c_str()), 1);
  EXPECT_EQ(W_FileCount(), 2);
}

TEST_F(WadTest, LowerCaseIwadMagicIsTakenAsIwadAndThenFatal) {
  // Only the four magic bytes differ from a valid IWAD, so nothing else in the file can be the
  // cause of the fatal error.
  wad::Bytes img = wad::Writer().add("PLAYPAL", {1}).image(true);
  memcpy(img.data(), "iwad", 4);
  const std::string path = Raw("lower.wad", img);
  // The check that recognises IWADs ignores the case of the magic, while the loader does not, so
  // the file passes here and fails when it is loaded.
  EXPECT_EQ(W_IsIWADFile(path.c_str()), 1);
  const char* startup[] = {path.c_str(), nullptr};
  EXPECT_FATAL(W_InitMultipleFiles(startup), "doesn't have IWAD or PWAD id");
}

// Without any IWAD the player is asked whether to go on; "no" ends the start.
int g_answer = 0;
// The last yes/no question put to AnswerBox. It stays empty when nothing was asked, so the tests
// clear it before each case.
std::string g_asked;
// Takes the place of the message box: g_answer carries the wanted answer in and g_asked carries
// the question out. Boxes of other kinds get the same answer but are not recorded.
int AnswerBox(const char*, const char* text, int kind) {
  if (kind == SYS_BOX_YESNO) g_asked = text;
  return g_answer;
}

// Going on is offered only when the files given hold the palette and the
// patch names, without which nothing can be drawn; else the start ends.
TEST_F(WadTest, NoIwadAsksWhetherToGoOn) {
  const std::string standIn = Wad("full.wad", {"PLAYPAL", "PNAMES", "MODLUMP"});
  const std::string pwad = Wad("mod.wad", {"MODLUMP"});
  // Without candidates no IWAD can turn up in the default places, so the check has to deal with
  // its absence.
  W_SetIWADCandidates(nullptr);
  Sys_SetBoxHandler(AnswerBox);
  struct Case {
    const char* what;
    const std::string& file;
    // The last case would answer yes and is expected to end all the same, since the question is
    // never put.
    int answer;
    bool asked, goesOn;
  } cases[] = {
      {"stand-in, yes", standIn, 1, true, true},
      {"stand-in, no", standIn, 0, true, false},
      {"nothing to draw with", pwad, 1, false, false},
  };
  for (const Case& c : cases) {
    const char* startup[] = {c.file.c_str(), nullptr};
    g_answer = c.answer;
    g_asked.clear();
    // The first two cases start with the same file and a start takes a file only once, so what was
    // checked before has to be forgotten.
    M_ResetCheckedFiles();
    if (c.goesOn) {
      W_InitMultipleFiles(startup);
      EXPECT_EQ(W_FileCount(), 1) << c.what;
      EXPECT_GE(W_FindNumForName("MODLUMP"), 0) << c.what;
      W_Shutdown();
    } else {
      EXPECT_FATAL(W_InitMultipleFiles(startup), "W_CheckIWAD: Init aborted");
      // The fatal error ends the start half-way; whatever it had loaded must not reach the next
      // case.
      W_Shutdown();
    }
    EXPECT_EQ(g_asked.find("No IWAD has been specified!") != std::string::npos, c.asked) << c.what << ": " << g_asked;
  }
  Sys_SetBoxHandler(nullptr);
}

TEST_F(WadTest, MissingIwadIsTakenFromTheCandidates) {
  const std::string iwad = Wad("base.wad", {"PLAYPAL"}, true);
  const std::string pwad = Wad("mod.wad", {"MODLUMP"});
  // The first candidate does not exist, so the search has to go on to the second.
  const char* candidates[] = {"nothere.wad", iwad.c_str(), nullptr};
  W_SetIWADCandidates(candidates);
  const char* startup[] = {pwad.c_str(), nullptr};
  W_InitMultipleFiles(startup);
  // Candidates are global state, and later tests must not pick up this one's list.
  W_SetIWADCandidates(nullptr);
  ASSERT_EQ(W_FileCount(), 2);
  // The found IWAD goes in front of the PWAD, so lumps of the PWAD can still replace its lumps.
  EXPECT_EQ(std::string(W_File(0)->path), iwad);
}

// ---------------------------------------------------------------- bad files

wad::Bytes Header(const char* magic, int32_t count, int32_t offset) {
  // Exactly four letters, without the terminator.
  wad::Bytes b(magic, magic + 4);
  // Both numbers go in with the lowest byte first, so 12 becomes 0C 00 00 00. The cast to unsigned
  // makes shifting well defined for negative values: -1 gives four FF bytes. The header is 12
  // bytes long, so a directory at offset 12 follows it directly.
  for (int32_t v : {count, offset})
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  return b;
}

// Appends one directory entry of 16 bytes: position, size and an 8-byte name. The bytes are taken
// by value, so the caller's header is left as it was.
wad::Bytes WithEntry(wad::Bytes b, int32_t pos, int32_t size, const char* name) {
  for (int32_t v : {pos, size})
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  char n[8] = {};
  // Pads short names with zeros and writes no terminator after 8 letters; the insert below copies
  // all 8 bytes either way.
  strncpy(n, name, 8);
  b.insert(b.end(), n, n + 8);
  return b;
}

TEST_F(WadTest, BadWadsAreRefusedWithTheirReason) {
  // A header with one entry makes 28 bytes. Two entries would need 44, and BIG at 20 with 16 bytes
  // would end at 36. In 32 bits, 0x10000001 times 16 wraps to 16, and 0x7ffffff0 added to itself
  // gives -32, which a plain comparison with the file size would let pass.
  struct Case {
    const char* what;
    wad::Bytes bytes;
    // A part of the reason that must appear in the log.
    const char* message;
  } cases[] = {
      {"too short", {'P', 'W', 'A', 'D', 1}, "too short for a WAD header"},
      {"negative count", Header("PWAD", -1, 12), "negative lump count"},
      {"count past the end", WithEntry(Header("PWAD", 2, 12), 0, 0, "A"), "runs past the end"},
      {"count times 16 overflows", Header("PWAD", 0x10000001, 12), "runs past the end"},
      {"offset past the end", WithEntry(Header("PWAD", 1, 4000), 0, 0, "A"), "runs past the end"},
      {"negative offset", WithEntry(Header("PWAD", 1, -16), 0, 0, "A"), "runs past the end"},
      {"lump past the end", WithEntry(Header("PWAD", 1, 12), 20, 16, "BIG"), "lump 0 (BIG)"},
      {"size plus position overflows", WithEntry(Header("PWAD", 1, 12), 0x7ffffff0, 0x7ffffff0, "HUGE"),
       "lies outside the file"},
      {"negative size", WithEntry(Header("PWAD", 1, 12), 0, -5, "NEG"), "lies outside the file"},
  };
  // Loaded first, so that every refusal can be checked to leave the earlier file and its directory
  // untouched.
  W_AddFile(Wad("good.wad", {"PLAYPAL"}, true).c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Raw("bad.wad", c.bytes);
    testing::internal::CaptureStdout();
    EXPECT_EQ(W_AddFile(path.c_str()), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("W_AddFile: ERROR: " + path + " refused: "), std::string::npos) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(W_FileCount(), 1);
    EXPECT_EQ(Directory(), (Names{"PLAYPAL"}));
  }
  // A wrong magic is fatal, unlike the broken files above, which return 0 and let the program go
  // on.
  EXPECT_FATAL(W_AddFile(Raw("magic.wad", Header("JUNK", 0, 12)).c_str()),
               "Wad file " + dir_.file("magic.wad") + " doesn't have IWAD or PWAD id");
  // An empty marker may point anywhere: it reads nothing.
  EXPECT_EQ(W_AddFile(Raw("marker.wad", WithEntry(Header("PWAD", 1, 12), 999999, 0, "F_END")).c_str()), 1);
  EXPECT_EQ(W_AddFile(dir_.file("missing.wad").c_str()), 0);
}

// ---------------------------------------------------------------- commands

TEST_F(WadTest, ConsoleCommandsLoadListUnloadAndDump) {
  // The line "Updating state..." expected after the unload comes from this function; the command
  // itself does not print it.
  W_SetUpdateState(Con_UpdateState);
  const std::string iwad = Wad("base.wad", {"PLAYPAL", "E1M1"}, true);
  const char* startup[] = {iwad.c_str(), nullptr};
  W_InitMultipleFiles(startup);
  Raw("one.lmp", {'x'});
  Wad("mod.wad", {"MODLUMP", "E1M1"});

  std::string mod = dir_.file("mod.wad"), missing = dir_.file("missing.wad");
  // The first element is the command's own name, which the commands skip. Handlers take writable
  // strings, hence data() and the casts.
  char* load[] = {const_cast<char*>("load"), mod.data(), missing.data()};
  testing::internal::CaptureStdout();
  // A file that fails neither stops the others nor changes the result, which stays 1.
  EXPECT_EQ(CCmdLoadFile(3, load), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Loading " + mod + "...\nW_AddFile: " + mod + "\nOK\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Loading " + missing + "...\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Failed!\n"), std::string::npos) << out;

  testing::internal::CaptureStdout();
  EXPECT_EQ(CCmdListFiles(1, load), 1);
  out = testing::internal::GetCapturedStdout();
  char id[16];
  snprintf(id, sizeof id, "%08x", W_FileIdentification(0));
  // Only the start-up IWAD carries the startup mark and the identification in brackets; mod.wad
  // was loaded at run time.
  EXPECT_EQ(out, iwad + " (2 lumps, startup) [" + id + "]\n" + mod + " (2 lumps)\nTotal: 4 lumps in 2 files.\n");

  // The name is typed in lower case, but the output file takes the spelling of the directory.
  char* dump[] = {const_cast<char*>("dump"), const_cast<char*>("modlump")};
  testing::internal::CaptureStdout();
  EXPECT_EQ(CCmdDumpLump(2, dump), 1);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "MODLUMP dumped to MODLUMP.dum.\n");
  std::ifstream dumped(dir_.file("MODLUMP.dum"), std::ios::binary);
  std::stringstream content;
  content << dumped.rdbuf();
  EXPECT_EQ(content.str(), "MODLUMP");

  char* unknown[] = {const_cast<char*>("dump"), const_cast<char*>("NOSUCH")};
  testing::internal::CaptureStdout();
  EXPECT_EQ(CCmdDumpLump(2, unknown), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No such lump.\n");

  char* unload[] = {const_cast<char*>("unload"), mod.data()};
  testing::internal::CaptureStdout();
  EXPECT_EQ(CCmdUnloadFile(2, unload), 1);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Unloading " + mod + "...\nOK\nUpdating state...\n");  // the data change is followed up
  EXPECT_EQ(Directory(), (Names{"PLAYPAL", "E1M1"}));
}

}  // namespace

namespace {

// The three IWADs of the game data with their GL node files.
TEST_F(WadTest, RealIwadsLoadWithTheirCompanions) {
  REQUIRE_GAME_DATA(data);
  const std::string iwads[] = {data + "/iwad/Vorn.wad", data + "/iwad/Vorn2.wad", data + "/iwad/Arena.wad"};
  const char* startup[] = {iwads[0].c_str(), iwads[1].c_str(), iwads[2].c_str(), nullptr};
  W_InitMultipleFiles(startup);
  // Three IWADs, each followed by its companion: the WADs are at the even numbers and the
  // companions at the odd ones.
  ASSERT_EQ(W_FileCount(), 6);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::string(W_File(2 * i)->path), iwads[i]);
    EXPECT_EQ(std::string(W_File(2 * i + 1)->path), iwads[i].substr(0, iwads[i].size() - 3) + "gwa");
    EXPECT_EQ(W_File(2 * i)->iwad, 1);
    EXPECT_EQ(W_File(2 * i + 1)->iwad, 0);
  }
  // With several IWADs loaded, the identification is that of the first alone.
  EXPECT_EQ(W_IWADIdentification(), static_cast<int>(W_FileIdentification(0)));

  // The index gives what a scan from the last lump backwards gives.
  for (int i = 0; i < numlumps; i += 7) {
    // Names are compared as 8 whole bytes, so the key is upper-cased and padded with zeros. A lump
    // whose own name has lower-case letters does not match its key; then an earlier lump or -1 is
    // expected.
    char key[8] = {};
    for (int k = 0; k < 8 && lumpinfo[i].name[k]; ++k) key[k] = static_cast<char>(toupper(lumpinfo[i].name[k]));
    int expect = numlumps - 1;
    while (expect >= 0 && memcmp(lumpinfo[expect].name, key, 8)) --expect;
    EXPECT_EQ(W_FindNumForName(std::string(key, strnlen(key, 8)).c_str()), expect) << i;
  }
  const int playpal = W_FindNumForName("PLAYPAL");
  // All three are IWADs, and the one loaded last provides the lump.
  EXPECT_STREQ(W_LumpSourceWAD(playpal), iwads[2].c_str());
  EXPECT_EQ(W_LumpLength(playpal) % 768, 0);

  testing::internal::CaptureStdout();
  CCmdListFiles(1, nullptr);
  const std::string list = testing::internal::GetCapturedStdout();
  char line[512];
  snprintf(line, sizeof line, "%s (%d lumps, startup) [%08x]\n", iwads[0].c_str(), W_File(0)->lumpCount,
           W_FileIdentification(0));
  // rfind with position 0 matches only at the very start, so this checks that the list begins with
  // the line.
  EXPECT_EQ(list.rfind(line, 0), 0u) << list;
  snprintf(line, sizeof line, "Total: %d lumps in 6 files.\n", numlumps);
  EXPECT_NE(list.find(line), std::string::npos) << list;

  char* text = nullptr;
  size_t size = 0;
  // The stream sets text and size when it is closed, so they are read only after fclose. The
  // buffer belongs to the caller, who has to free it.
  FILE* out = open_memstream(&text, &size);
  W_PrintDirectory(out);
  fclose(out);
  const std::string dump(text, size);
  free(text);
  // The precision of 8 stops the read at the end of a name that fills all 8 bytes and has no
  // terminator.
  snprintf(line, sizeof line, "Lumps (%d total):\n0000 - %-8.8s (hndl: %d, pos: %d, size: %d)\n", numlumps,
           lumpinfo[0].name, lumpinfo[0].handle, lumpinfo[0].position, lumpinfo[0].size);
  EXPECT_EQ(dump.rfind(line, 0), 0u) << dump.substr(0, 200);
  // One heading line and one line for each lump.
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), numlumps + 1);
}

}  // namespace

namespace {

// The commands through the console, also from a configuration file that
// changes the files half-way through.
TEST_F(WadTest, CommandsRunFromTheConsoleAndFromAConfigurationFile) {
  // The commands have to be known to the console before the file and the lines below can run them.
  BW_InitConsole();
  const std::string base = Wad("base.wad", {"PLAYPAL"}, true);
  const char* startup[] = {base.c_str(), nullptr};
  W_InitMultipleFiles(startup);
  Wad("one.wad", {"ONE"});
  Wad("two.wad", {"TWO"});
  FILE* cfg = fopen(dir_.file("files.cfg").c_str(), "w");
  // After the first two lines only PLAYPAL is left; the last two then add TWO before ONE. That
  // order shows that the lines ran one by one, each on the files left by the one before.
  fputs("load one.wad\nunload one.wad\nload two.wad\nload one.wad\n", cfg);
  fclose(cfg);
  EXPECT_EQ(Con_ExecuteFile("files.cfg", 0), 1);
  EXPECT_EQ(Directory(), (Names{"PLAYPAL", "TWO", "ONE"}));
  EXPECT_EQ(Con_ExecuteLine("reset", 0), 1);
  EXPECT_EQ(Directory(), (Names{"PLAYPAL"}));
  // The 0 comes from the dump of an unknown lump; the load before it has taken effect, as the next
  // check shows.
  EXPECT_EQ(Con_ExecuteLine("load two.wad; dump NOSUCH", 0), 0);
  EXPECT_EQ(Directory(), (Names{"PLAYPAL", "TWO"}));
  Con_Shutdown();
}

// The question and the fatal message name each IWAD that could not be used and why.
TEST_F(WadTest, UnusableIwadIsNamedWithItsReason) {
  // Only a header of 12 bytes, so the directory it announces lies far behind the end of the file.
  const std::string broken = Raw("broken.wad", Header("IWAD", 2000, 27220478));
  const std::string missing = dir_.file("nothere.wad");
  const std::string standIn = Wad("full.wad", {"PLAYPAL", "PNAMES"});  // so that going on is asked
  struct Case {
    const char* what;
    std::vector<std::string> candidates, startup;
    // Texts that must occur in the question and, shortened, in the fatal message.
    std::vector<std::string> said;
  } cases[] = {
      {"refused", {broken}, {broken}, {broken + ": refused: directory of 2000 lumps at 27220478 runs past the end"}},
      {"named, not found", {}, {missing}, {missing + ": not found"}},
      {"both", {missing}, {broken}, {broken + ": refused: directory of", "No IWAD in the default places (1 tried"}},
  };
  Sys_SetBoxHandler(AnswerBox);
  // Answering no makes every case end in the fatal error whose message is examined.
  g_answer = 0;
  for (const Case& c : cases) {
    std::vector<const char*> candidates, startup;
    for (const std::string& s : c.candidates) candidates.push_back(s.c_str());
    for (const std::string& s : c.startup) startup.push_back(s.c_str());
    startup.push_back(standIn.c_str());
    candidates.push_back(nullptr);
    startup.push_back(nullptr);
    W_SetIWADCandidates(candidates.data());
    M_ResetCheckedFiles();  // each case is a start of its own
    g_asked.clear();
    std::string fatal;
    {
      // Caught by hand instead of with EXPECT_FATAL, because several parts of the message are
      // checked afterwards.
      FatalCatcher catcher;
      try {
        W_InitMultipleFiles(startup.data());
      } catch (const KvFatal& f) {
        fatal = f.message;
      }
    }
    // The general sentence must give way to the particular reasons once there are any.
    EXPECT_EQ(g_asked.find("No IWAD has been specified!"), std::string::npos) << c.what << ": " << g_asked;
    EXPECT_EQ(fatal.rfind("W_CheckIWAD: Init aborted", 0), 0u) << c.what << ": " << fatal;
    for (const std::string& line : c.said) {
      EXPECT_NE(g_asked.find(line), std::string::npos) << c.what << ": " << g_asked;
      // The question must hold the whole text, the fatal message only its first 40 characters.
      EXPECT_NE(fatal.find(line.substr(0, 40)), std::string::npos) << c.what << ": " << fatal;
    }
  }
  W_SetIWADCandidates(nullptr);
  Sys_SetBoxHandler(nullptr);
}

}  // namespace
