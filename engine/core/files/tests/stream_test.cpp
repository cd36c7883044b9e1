// File streams, the BW_DIREC mappings and the path functions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/console/con_main.h"
#include "engine/core/files/f_path.h"
#include "engine/core/base/m_args.h"
#include "wad_fixture.h"

namespace {

// Exercises streams and mappings end to end: a test writes files into the fixture's directory,
// LoadDirec builds and adds a WAD with a BW_DIREC lump, and F_OpenStream then has to pick lump or
// disk file. The tests open by relative name what they write under dir_, so they need it as the
// current directory. The PathTest cases work on strings and need no WAD. Slots, mappings, base
// directory and configuration path are global state, so what one step leaves there affects the
// opens that follow.
class StreamTest : public WadFixture {
 protected:
  // A PWAD with a BW_DIREC lump of the given text and the named lumps.
  void LoadDirec(const std::string& direc, const std::vector<std::pair<std::string, std::string>>& lumps) {
    wad::Writer w;
    w.add("BW_DIREC", wad::Bytes(direc.begin(), direc.end()));
    for (const auto& [name, text] : lumps) w.add(name, wad::Bytes(text.begin(), text.end()));
    w.save(dir_.file("direc.wad"), false);
    ASSERT_EQ(W_AddFile(dir_.file("direc.wad").c_str()), 1);
    F_InitDirec();
  }
  void WriteFile(const std::string& rel, const std::string& text) {
    FILE* f = fopen(dir_.file(rel).c_str(), "wb");
    fputs(text.c_str(), f);
    fclose(f);
  }
  static std::string ReadAll(FileStream* s) {
    std::string out;
    char buf[64];
    // F_ReadStream gives 0 at the end, so the loop works for both kinds of stream and for lengths
    // beyond the 64-byte buffer.
    for (int n; (n = F_ReadStream(buf, sizeof buf, s)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  // Expected paths pass through the same function as the mapped ones, so that both have the same
  // native form.
  std::string Abs(const std::string& rel) { return F_AbsolutePath(dir_.file(rel).c_str()); }
};

TEST_F(StreamTest, LumpStreamReadsInPiecesAndSeeks) {
  LoadDirec("TEN ten.bin\n", {{"TEN", "0123456789"}});
  FileStream* s = F_OpenStream("ten.bin", "rb");
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->flags & FSF_REAL_FILE);
  char buf[4];
  EXPECT_EQ(F_ReadStream(buf, 4, s), 4);
  EXPECT_EQ(F_ReadStream(buf, 4, s), 4);
  // Eight of ten bytes are read and nothing was asked for beyond the end. The next read asks for
  // 4, gets the last 2 and sets the flag.
  EXPECT_FALSE(s->flags & FSF_END);
  EXPECT_EQ(F_ReadStream(buf, 4, s), 2);
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_TRUE(s->flags & FSF_END);
  // The result is the place before the move: 10, the end reached by the reads. Seeking also clears
  // the end flag.
  EXPECT_EQ(F_SeekStream(s, 0, 2), 10);
  EXPECT_FALSE(s->flags & FSF_END);
  EXPECT_EQ(F_ReadStream(buf, 4, s), 0);

  EXPECT_EQ(F_SeekStream(s, 3, 0), 10);
  EXPECT_EQ(F_GetCStream(s), '3');
  EXPECT_EQ(F_SeekStream(s, 2, 1), 4);
  EXPECT_EQ(F_GetCStream(s), '6');
  // A place outside the copy reads nothing and marks the end.
  F_SeekStream(s, 5, 2);
  EXPECT_EQ(F_ReadStream(buf, 1, s), 0);
  EXPECT_TRUE(s->flags & FSF_END);
  // A seek from the start needs no old position, so it brings back a stream whose cursor was lost
  // by seeking to 15 in 10 bytes.
  F_RewindStream(s);
  EXPECT_EQ(F_GetCStream(s), '0');
  F_CloseStream(s);
  // The handle still points into the static table, where a closed slot has no flags, so these
  // calls give 0.
  EXPECT_EQ(F_ReadStream(buf, 1, s), 0);
  EXPECT_EQ(F_GetCStream(s), 0);
  EXPECT_EQ(F_TellStream(s), 0);
}

TEST_F(StreamTest, DirecMapsPathsToLumps) {
  mkdir(dir_.file("defs").c_str(), 0755);
  WriteFile("defs/extra.qed", "disk");
  mkdir(dir_.file("base").c_str(), 0755);
  FS_SetBaseDir((dir_.path() + "/base/").c_str());
  // LONELY has no path and TAIL ends the text, so neither maps; twice.txt is named twice and takes
  // one entry. That leaves the three mappings counted below.
  LoadDirec(
      "  MYDEFS\tdefs/extra.qed  \r\n"
      "\n"
      "LONELY\n"
      "longlumpname  \\inbase.txt\n"
      "FIRST  twice.txt\n"
      "SECOND twice.txt\n"
      "TAIL",
      {{"MYDEFS", "lump"}, {"LONGLUMP", "based"}, {"SECOND", "second"}});

  // Mapped: the lump wins over the disk file; with "f" the disk file is read.
  FileStream* s = F_OpenStream("defs\\extra.qed", "rt");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadAll(s), "lump");
  F_CloseStream(s);
  s = F_OpenStream("defs/extra.qed", "rf");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->flags & FSF_REAL_FILE);
  EXPECT_EQ(ReadAll(s), "disk");
  F_CloseStream(s);

  ASSERT_EQ(F_DirecCount(), 3);
  EXPECT_EQ(std::string(F_DirecPath(0)), Abs("defs/extra.qed"));
  // A leading slash or backslash is below the base directory; the name is cut to 8.
  EXPECT_EQ(std::string(F_DirecPath(1)), Abs("base/inbase.txt"));
  EXPECT_STREQ(F_DirecLump(1), "LONGLUMP");
  s = F_OpenStream(">inbase.txt", "r");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadAll(s), "based");
  F_CloseStream(s);
  // The same path twice: one entry, the second name.
  EXPECT_STREQ(F_DirecLump(2), "SECOND");
  EXPECT_EQ(F_FindDirecPath(Abs("TWICE.TXT").c_str()), 2);

  // A mapping whose lump is missing does not fall back to the disk file.
  LoadDirec("NOLUMP defs/extra.qed\n", {});
  EXPECT_EQ(F_OpenStream("defs/extra.qed", "r"), nullptr);
  EXPECT_EQ(F_FileExists("defs/extra.qed"), 0);
  // The lookup comes before the test for "w", so here too it is the missing lump that gives NULL.
  EXPECT_EQ(F_OpenStream("defs/extra.qed", "w"), nullptr);
  EXPECT_EQ(F_OpenStream("missing.txt", nullptr), nullptr);
}

// Seven characters fit in the buffer of 8, so "twelve chars" splits after its blank. "last" has no
// line feed: reading it meets the end and sets FSF_END, and the loop stops without an extra empty
// line.
TEST_F(StreamTest, ReadLineDropsCarriageReturnsAndCutsLongLines) {
  WriteFile("lines.txt", "one\r\n\r\ntwelve chars\nlast");
  FileStream* s = F_OpenStream("lines.txt", "rt");
  ASSERT_NE(s, nullptr);
  std::vector<std::string> lines;
  char buf[8];
  for (int guard = 0; guard < 20 && !(s->flags & FSF_END); ++guard) {
    M_ReadLine(buf, sizeof buf, s);
    lines.push_back(buf);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "", "twelve ", "chars", "last"}));
  F_CloseStream(s);
}

// Found by fuzzing: a path of only a separator, with no base directory set,
// named no file and was mapped as the empty path.
TEST_F(StreamTest, APathThatNamesNoFileIsNotMapped) {
  FS_SetBaseDir("");
  // The semicolon has no meaning to the parser: ";X" is a name like the others and is dropped
  // because of its path.
  F_ParseDirecLump(";X\t\t/\nY \\\nKEPT /real.txt\n");
  ASSERT_EQ(F_DirecCount(), 1);
  EXPECT_STREQ(F_DirecLump(0), "KEPT");
}

TEST_F(StreamTest, TooManyMappingsAreFatal) {
  std::string text;
  for (int i = 0; i < F_MAX_DIRECS; ++i) text += "L" + std::to_string(i) + " p" + std::to_string(i) + "\n";
  F_ParseDirecLump(text.c_str());
  EXPECT_EQ(F_DirecCount(), F_MAX_DIRECS);
  // p0 is mapped already, yet the call is fatal, because F_AddDirec tests for a full table before
  // it looks the path up.
  EXPECT_FATAL(F_AddDirec("MORE", "p0"), "F_AddDirec: Not enough direcs (p0).");
}

TEST_F(StreamTest, AllStreamSlotsInUseGiveNull) {
  WriteFile("a.txt", "a");
  std::vector<FileStream*> open;
  for (int i = 0; i < F_MAX_STREAMS; ++i) open.push_back(F_OpenStream("a.txt", "r"));
  EXPECT_EQ(std::count(open.begin(), open.end(), nullptr), 0);
  EXPECT_EQ(F_OpenStream("a.txt", "r"), nullptr);
  F_CloseStream(open[5]);
  // F_NewStream takes the first free slot, and the one just closed is the single free one.
  EXPECT_EQ(F_OpenStream("a.txt", "r"), open[5]);
}

// A configuration file that loads a WAD half-way: the reader goes on with
// the same file to its end.
TEST_F(StreamTest, StreamsStayOpenAcrossLoadAndUnload) {
  WriteFile("autoexec.cfg", "load mod.wad\nunload mod.wad\nreset\nlast line\n");
  Wad("mod.wad", {"MODLUMP"});
  LoadDirec("CFGLUMP mapped.cfg\n", {{"CFGLUMP", "from lump\n"}});
  FileStream* cfg = F_OpenStream("autoexec.cfg", "rt");
  FileStream* mapped = F_OpenStream("mapped.cfg", "rt");
  ASSERT_NE(cfg, nullptr);
  ASSERT_NE(mapped, nullptr);

  std::vector<std::string> lines;
  std::string line;
  for (int guard = 0; guard < 1000 && !(cfg->flags & FSF_END); ++guard) {
    // F_GetCStream gives 0 at the end as well as for a zero byte, so both end the line as a line
    // feed does.
    int c = F_GetCStream(cfg);
    if (c && c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    if (line.empty()) continue;
    lines.push_back(line);
    std::string word = line.substr(0, line.find(' '));
    // For "reset" find gives npos: the word is then the whole line, and npos + 1 wraps to 0, so
    // the argument is the whole line too. CCmdResetLumps gets a count of 1, which leaves the
    // argument out.
    std::string arg = line.substr(line.find(' ') + 1);
    char* argv[] = {word.data(), arg.data()};
    if (word == "load") CCmdLoadFile(2, argv);
    if (word == "unload") CCmdUnloadFile(2, argv);
    if (word == "reset") CCmdResetLumps(1, argv);
    // A stream opened now must not take the slot of the one being read.
    if (FileStream* other = F_OpenStream("mod.wad", "rb")) {
      EXPECT_NE(other, cfg);
      F_CloseStream(other);
    }
    line.clear();
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"load mod.wad", "unload mod.wad", "reset", "last line"}));
  // The lump stream was opened before the load and unload and still has its text, since it reads
  // its own copy.
  EXPECT_EQ(ReadAll(mapped), "from lump\n");
  F_CloseStream(cfg);
  F_CloseStream(mapped);
}

// ---------------------------------------------------------------- paths

TEST(PathTest, NormalizeDir) {
  const struct {
    const char* in;
    const char* out;
  } dirs[] = {
      {"data/maps/  \t", "data\\maps\\"},
      {"data/maps", "data\\maps\\"},
      {"data\\maps\\", "data\\maps\\"},
      {"", "\\"},
  };
  for (const auto& c : dirs) {
    char text[F_PATH_MAX + 1];
    strcpy(text, c.in);
    F_NormalizeDir(text);
    EXPECT_STREQ(text, c.out) << c.in;
  }
}

TEST(PathTest, ArgTakeParamGivesTheWordAfterTheOption) {
  ArgInit("Kelvarne -out log.txt -quiet");
  const char* out = "unchanged";
  EXPECT_EQ(ArgTakeParam("-out", &out), 1);
  EXPECT_STREQ(out, "log.txt");
  // -quiet is the last word: the option is found, so the result is 1, but out keeps what the
  // earlier call stored.
  EXPECT_EQ(ArgTakeParam("-quiet", &out), 1);
  EXPECT_STREQ(out, "log.txt");
  EXPECT_EQ(ArgTakeParam("-missing", &out), 0);
  EXPECT_EQ(ArgTakeParam("-out", nullptr), 1);
  ArgShutdown();
}

TEST(PathTest, WildcardMatching) {
  // The whole text has to match, so "a*c" fails on "abcd". "*ab" fails on "aab" because a star
  // stops at the first 'a' and is not tried again further on: the second 'a' is then compared with
  // 'b'.
  const struct {
    const char* text;
    const char* pattern;
    int match;
  } cases[] = {
      {"Corva.QED", "*.qed", 1}, {"corva.qed", "*.qe", 0}, {"aab", "*ab", 0},   {"ab", "*ab", 1},
      {"abc", "a?c", 1},         {"ac", "a?c", 0},         {"abc", "abc**", 1}, {"", "*", 1},
      {"abc", "", 0},            {"x.qed", "*", 1},        {"abcd", "a*d", 1},  {"abcd", "a*c", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(F_MatchWildcard(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

TEST(PathTest, IdentityTellsApartPathsWhoseChecksumsCollide) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(F_PathIdentity("maps/../Maps/e1.wad"), F_PathIdentity((std::string(cwd) + "/MAPS\\E1.WAD").c_str()));
  // Characters four places apart fall on the same byte of the checksum.
  EXPECT_EQ(F_PathChecksum("AxxxB.wad"), F_PathChecksum("BxxxA.wad"));
  // A and B change places four characters apart, so their byte sums agree; the identity keeps the
  // whole path and differs.
  EXPECT_NE(F_PathIdentity("AxxxB.wad"), F_PathIdentity("BxxxA.wad"));
}

TEST_F(StreamTest, DirectoryRecordsAndTheWalkOverMappedPathsAndFiles) {
  mkdir(dir_.file("defs").c_str(), 0755);
  WriteFile("defs/b.qed", "");
  WriteFile("defs/A.QED", "");
  WriteFile("defs/c.txt", "");
  LoadDirec("M1 defs/mapped.qed\nM2 other/x.qed\n", {{"M1", ""}});

  DirRecord dir;
  F_PathDirectory("defs/b.qed", &dir);
  EXPECT_EQ(std::string(dir.path), Abs("defs") + "/");
  F_ResolveDir("defs", &dir);
  EXPECT_EQ(F_AbsolutePath(dir.path), Abs("defs") + "/");
  F_ResolveDir("defs/", &dir);
  EXPECT_EQ(F_AbsolutePath(dir.path), Abs("defs") + "/");

  std::vector<std::string> seen;
  auto collect = [](const char* path, void* p) {
    static_cast<std::vector<std::string>*>(p)->push_back(path);
    return 1;
  };
  EXPECT_EQ(F_ForAll("defs/*.qed", &seen, collect), 1);
  // The mapped path comes first, though the test puts no such file on disk. other/x.qed fails the
  // pattern's directory and c.txt its extension.
  EXPECT_EQ(seen, (std::vector<std::string>{Abs("defs/mapped.qed"), Abs("defs") + "/A.QED", Abs("defs") + "/b.qed"}));

  seen.clear();
  auto stop = [](const char* path, void* p) {
    static_cast<std::vector<std::string>*>(p)->push_back(path);
    return 0;
  };
  EXPECT_EQ(F_ForAll("defs/*.qed", &seen, stop), 0);
  EXPECT_EQ(seen.size(), 1u);

  DirRecord here, there;
  F_GetCurrentDir(&here);
  F_ResolveDir("defs", &there);
  // The current directory belongs to the whole process, so the test goes back to the old one
  // below.
  ASSERT_EQ(F_SetCurrentDir(&there), 1);
  DirRecord now;
  F_GetCurrentDir(&now);
  EXPECT_EQ(F_AbsolutePath(now.path), F_AbsolutePath(there.path));
  EXPECT_EQ(F_SetCurrentDir(&here), 1);
  strcpy(there.path, "\\no\\such\\dir\\");
  EXPECT_EQ(F_SetCurrentDir(&there), 0);
}

}  // namespace

namespace {

// A WAD's BW_DIREC never stands in for the player's own start-up files: its
// text would run in place of theirs. Other files of the user folder it may.
TEST_F(StreamTest, AMappingNeverStandsInForThePlayersStartupFiles) {
  // The configuration file is set as Ostyl.cfg and mapped as ostyl.CFG, so the refusal has to
  // ignore letter case.
  Con_SetConfigPath("Ostyl.cfg");
  WriteFile("autoexec.cfg", "echo mine");
  LoadDirec("MINE autoexec.cfg\nCONF ostyl.CFG\nOTHER other.cfg\n",
            {{"MINE", "echo theirs"}, {"CONF", "echo theirs"}, {"OTHER", "echo other"}});
  ASSERT_EQ(F_DirecCount(), 1);
  EXPECT_STREQ(F_DirecLump(0), "OTHER");
  FileStream* s = F_OpenStream("autoexec.cfg", "rt");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadAll(s), "echo mine");
  F_CloseStream(s);
  Con_SetConfigPath("");
}

// Only regular files are read: a device never ends and a pipe waits for a
// writer. A link is followed to what it names.
TEST_F(StreamTest, OnlyRegularFilesAreRead) {
  WriteFile("real.txt", "real");
  ASSERT_EQ(mkfifo(dir_.file("pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", dir_.file("zero.cfg").c_str()), 0);
  ASSERT_EQ(symlink(dir_.file("real.txt").c_str(), dir_.file("link.txt").c_str()), 0);
  for (const char* path : {"/dev/zero", "/dev/stdin", "pipe", "zero.cfg"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(F_OpenStream(path, "rt"), nullptr);
    errno = 0;
    EXPECT_EQ(FS_Open(path, "rb"), nullptr);
    // What /dev/stdin names depends on how the tests were started, so the reason for its refusal
    // is not checked.
    if (strcmp(path, "/dev/stdin")) EXPECT_EQ(errno, FS_NOT_A_FILE);
  }
  EXPECT_EQ(F_OpenStream(".", "r"), nullptr) << "a folder";
  FileStream* s = F_OpenStream("link.txt", "rb");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadAll(s), "real");
  F_CloseStream(s);
  // Called directly, since F_OpenStream refuses to open for writing.
  FILE* w = FS_Open("new.txt", "w");  // writing is as before
  ASSERT_NE(w, nullptr);
  fclose(w);
}

}  // namespace
