// The reading of one patch: header and version, the line reader, section
// dispatch and the include directive.
#include <unistd.h>

#include "patch_fixture.h"

namespace patchtest {
namespace {

// ---- Header and version ----

struct HeaderCase {
  const char* name;
  std::string text;
  bool applied;          // the Thing section took effect
  // A message is looked for anywhere in the log, while NULL demands that the log stays empty.
  const char* message;   // logged, or NULL
};

// A missing version or format rejects the patch, whereas an unexpected value only logs a warning
// and reading goes on. The two cases that stop inside the header have no Thing section at all and
// must still be reported.
TEST_F(PatchTest, HeaderDecidesWhetherAndHowThePatchIsRead) {
  const std::string thing = "Thing 1\nHit points = 77\n";
  const HeaderCase cases[] = {
      {"plain", kHeader + thing, true, nullptr},
      {"no signature is read as .pex from its first line", thing, true,
       "Patch does not have Snapwelt signature. Assuming .pex\n"},
      {"unknown version", "Patch File for Snapwelt v3.0\nVorn version = 18\nPatch format = 6\n" + thing, true,
       "Patch created with unknown VORN version.\nAssuming version 1.9.\n"},
      {"other format goes on", "Patch File for Snapwelt v3.0\nVorn version = 19\nPatch format = 5\n" + thing, true,
       "Snapwelt patch version is 5.\nUnexpected results may occur.\n"},
      {"header keys in any case, others ignored",
       "Patch File for Snapwelt v2.3\nvorn VERSION = 16\nAuthor = me\npatch format = 6\n" + thing, true, nullptr},
      {"no format", "Patch File for Snapwelt v3.0\nVorn version = 19\n" + thing, false,
       "This is not a Snapwelt patch file!"},
      {"no version", "Patch File for Snapwelt v3.0\nPatch format = 6\n" + thing, false,
       "This is not a Snapwelt patch file!"},
      {"ends in the header", "Patch File for Snapwelt v3.0\nVorn version = 19\nPatch format = 6\n", false,
       "This is not a Snapwelt patch file!"},
      {"signature only, no line end", "Patch File for Snapwelt v3.0", false, "This is not a Snapwelt patch file!"},
      {"signature is case-sensitive", "patch file for Snapwelt v3.0\n" + thing, true, "Assuming .pex"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one database and log, so both are reset; otherwise a 77 left by an earlier
    // case would hide a patch that was not applied.
    g_log.clear();
    db.things[0].spawnHealth = 0;
    Read(c.text);
    EXPECT_EQ(db.things[0].spawnHealth, c.applied ? 77 : 0);
    if (c.message) {
      EXPECT_TRUE(Logged(c.message)) << g_log;
    } else {
      EXPECT_EQ(g_log, "");
    }
  }
}

TEST_F(PatchTest, VersionPicksTheSpriteTableBase) {
  // Offset of saved sprite 2 (SARG) for each version's base.
  const struct {
    int version;
    // For version 19 the offset is 129284 + 22044 + 2 * 8 = 151344. The bases differ by at least
    // 96, or 12 entries of 8, so a wrong base cannot land on index 2. The unknown version 18
    // shares the base of 19.
    int base;
  } cases[] = {{16, 129044}, {17, 129044}, {20, 129044}, {19, 129284}, {21, 129380}, {18, 129284}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // Puts the old name back, since the SARG written by the previous case would otherwise pass for
    // this one's result.
    strcpy(db.sprites[0].id, "TROO");
    Read("Patch File for Snapwelt v3.0\nVorn version = " + std::to_string(c.version) +
         "\nPatch format = 6\nSprite 0\nOffset = " + std::to_string(c.base + 22044 + 2 * 8) + "\n");
    EXPECT_STREQ(db.sprites[0].id, "SARG");
  }
}

// ---- Lines ----

TEST_F(PatchTest, LineReaderCutsKeysValuesAndComments) {
  // Blanks around keys and values are dropped, and an empty or blank line does not end the
  // section: Mass still goes to Thing 1. A number stops at its first non-digit, so -3x gives -3. A
  // # counts as a comment only in the first column; indented, it is taken for a section keyword,
  // which ends Thing 1.
  Apply(
      "# a comment in the first column\n"
      "Thing 1   \n"
      "   Hit points    =    12   \n"
      "\n"
      "\t\n"
      "Mass=400\n"
      "Reaction time = -3x\n"
      "  # indented: a keyword line\n"
      "Frame 1\n"
      "Duration = 9\n");
  EXPECT_EQ(db.things[0].spawnHealth, 12);
  EXPECT_EQ(db.things[0].mass, 400);
  EXPECT_EQ(db.things[0].reactionTime, -3);
  EXPECT_TRUE(Logged("Unknown chunk # encountered. Skipping.\n")) << g_log;
  EXPECT_EQ(db.states[1].tics, 9);
}

// A key with nothing after the equals sign stops the whole patch and not just its section: Frame 1
// keeps the 2 tics of the definition set.
TEST_F(PatchTest, KeyWithoutValueEndsThePatch) {
  Apply("Thing 1\nHit points = 5\nMass =   \nMissile damage = 8\nFrame 1\nDuration = 9\n");
  EXPECT_EQ(db.things[0].spawnHealth, 5);
  EXPECT_EQ(db.things[0].damage, 0);
  EXPECT_EQ(db.states[1].tics, 2);
  // Had only the section ended, the Missile damage line would have been reported as a key without
  // a section.
  EXPECT_FALSE(Logged("out of context"));
}

TEST_F(PatchTest, CarriageReturnsOfALumpDoNotSpoilKeysOrNumbers) {
  Read("Patch File for Snapwelt v3.0\r\nVorn version = 19\r\nPatch format = 6\r\n\r\nThing 1\r\nHit points = 44\r\n"
       "Bits = SOLID\r\n");
  EXPECT_EQ(db.things[0].spawnHealth, 44);
  // A carriage return left on the last line would make SOLID an unknown mnemonic, which would be
  // logged.
  EXPECT_EQ(g_log, "");
}

// The key under Gizmo must be dropped with its chunk and not reach a thing; Thing 2 shows that
// reading resumes at the next known keyword.
TEST_F(PatchTest, UnknownChunksAreSkippedWithTheirKeys) {
  Apply("Gizmo 4\nHit points = 9\nThing 2\nHit points = 10\n");
  EXPECT_TRUE(Logged("Unknown chunk Gizmo encountered. Skipping.\n"));
  EXPECT_EQ(db.things[0].spawnHealth, 0);
  EXPECT_EQ(db.things[1].spawnHealth, 10);
}

TEST_F(PatchTest, SectionKeywordsIgnoreCase) {
  Apply("THING 2\nhit POINTS = 10\nframe 2\nduration = 4\n");
  EXPECT_EQ(db.things[1].spawnHealth, 10);
  EXPECT_EQ(db.states[2].tics, 4);
}

// The closing Thing section proves that skipping stops at the next keyword after several
// unsupported sections in a row.
TEST_F(PatchTest, UnsupportedSectionsAreReportedAndSkipped) {
  Apply("Sound 3\nOffset = 1\nCheat 0\nChange music = x\n[STRINGS]\nA = b\n[CODEPTR]\nFrame 1 = A_Look\n"
        "Thing 1\nMass = 3\n");
  for (const char* m : {"Sound 3 (not supported)\n", "Cheat patches are not supported!\n",
                        "[Strings] patches not supported\n", "[CodePtr] patches not supported\n"})
    EXPECT_TRUE(Logged(m)) << m;
  EXPECT_EQ(db.things[0].mass, 3);
}

// ---- Tokens ----

TEST_F(PatchTest, TokenizerSplitsWordsQuotesAndPunctuation) {
  // Double quotes group words and are removed, while a single quote is a token of its own. The //
  // remark ends with its line, so the second line is still split. The byte 0xE9 is negative where
  // char is signed, and it has to come out as a token by itself.
  char text[] = "  word(\"two words\")x:=y{} // gone to the end\n'z\xe9w";
  std::vector<std::string> tokens;
  // PatchToken returns where to go on, or NULL at the end, and leaves the token in patch.token.
  // The next call overwrites that, so each one is copied into the vector.
  for (char* p = PatchToken(text); p; p = PatchToken(p)) tokens.push_back(patch.token);
  EXPECT_EQ(tokens, (std::vector<std::string>{"word", "(", "two words", ")", "x", ":", "=", "y", "{", "}", "'",
                                              "z", "\xe9", "w"}));
  // Text with nothing but blanks yields NULL at once and no empty token.
  char blank[] = "  \t ";
  EXPECT_EQ(PatchToken(blank), nullptr);
}

// ---- Include ----

class IncludeTest : public PatchTest {
 protected:
  void SetUp() override {
    PatchTest::SetUp();
    ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
    // Include directives in these tests name files without a path, so the working directory has to
    // be the one WriteFile's relative names refer to.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
  }
  void TearDown() override {
    // Members are destroyed after TearDown, so the process has left the temporary directory before
    // dir goes away.
    ASSERT_EQ(chdir(oldDir), 0);
    PatchTest::TearDown();
  }
  char oldDir[4096] = {};
  TempDir dir;
};

TEST_F(IncludeTest, IncludedPatchIsReadAndTheIncludingOneGoesOn) {
  WriteFile("inc.swt", kHeader + "Thing 1\nMass = 11\n");
  patch.verbose = true;
  // Thing 2 is opened again after the include because the directive ends the section it stands in.
  Apply("Thing 2\nMass = 1\ninclude inc.swt\nThing 2\nHit points = 22\n");
  EXPECT_EQ(db.things[0].mass, 11);
  EXPECT_EQ(db.things[1].mass, 1);
  EXPECT_EQ(db.things[1].spawnHealth, 22);
  EXPECT_TRUE(Logged("Including inc.swt\n"));
  EXPECT_TRUE(Logged("Done with include\n"));
  EXPECT_FALSE(patch.inInclude);
}

TEST_F(IncludeTest, NotextSkipsTextChunksOfTheIncludedPatchOnly) {
  WriteFile("inc.swt", kHeader + "Text 4 4\nTROOIMPX\nThing 1\nMass = 11\n");
  // Both sizes are 4, so eight characters follow: TROO to find and IMPX to put in its place.
  // Skipping the included chunk must still consume those eight, or Thing 1 after it would not be
  // recognised.
  Apply("include NOTEXT inc.swt\nText 4 4\nPOSSZOMB\n");
  EXPECT_TRUE(Logged("Skipping text chunk in included patch.\n"));
  EXPECT_STREQ(db.sprites[0].id, "TROO");
  EXPECT_EQ(db.things[0].mass, 11);  // the rest of the included patch is read
  EXPECT_STREQ(db.sprites[1].id, "ZOMB");  // the including patch's own text applies
}

TEST_F(IncludeTest, ProblemsOfTheDirectiveAreReported) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"include\n", "Include directive is missing filename\n"},
      {"include notext\n", "Include directive is missing filename\n"},
      {"include missing.swt\n", "Can't include missing.swt, it can't be found.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    g_log.clear();
    db.things[0].mass = 0;
    Apply(std::string(c.line) + "Thing 1\nMass = 5\n");
    EXPECT_TRUE(Logged(c.message)) << g_log;
    EXPECT_EQ(db.things[0].mass, 5);
    // A directive that fails must leave both flags down too, so that it has no effect on the
    // sections after it.
    EXPECT_FALSE(patch.inInclude || patch.skipTexts);
  }
}

TEST_F(IncludeTest, KeyAfterAnIncludeIsOutOfContext) {
  WriteFile("inc.swt", kHeader + "Thing 1\nMass = 11\n");
  Apply("include inc.swt\nHit points = 9\nThing 1\nHit points = 9\n");
  EXPECT_TRUE(Logged("Key Hit points encountered out of context\n"));
  // Zero shows that the patch stops at the stray key: even the well-formed Thing 1 section after
  // it is not read.
  EXPECT_EQ(db.things[0].spawnHealth, 0);
}

TEST_F(IncludeTest, NestedIncludeIsRefusedAndTheOuterKeepsItsFlags) {
  // The included patch tries to include (itself, then another), and has a
  // text chunk after the refused includes that notext must still skip.
  WriteFile("other.swt", kHeader + "Thing 2\nMass = 99\n");
  // A file that includes itself would recurse without end if nesting were allowed.
  WriteFile("self.swt", kHeader +
                            "include self.swt\n"
                            "include other.swt\n"
                            "Text 4 4\nTROOIMPX\n"
                            "Thing 1\nMass = 11\n");
  Apply("include notext self.swt\nThing 1\nHit points = 3\n");
  EXPECT_TRUE(Logged("Sorry, can't nest includes\n"));
  EXPECT_EQ(db.things[1].mass, 0);           // nothing nested was read
  EXPECT_STREQ(db.sprites[0].id, "TROO");    // still inside a notext include
  EXPECT_EQ(db.things[0].mass, 11);
  EXPECT_EQ(db.things[0].spawnHealth, 3);
  // The flags survive the refused directives but have to be cleared once the outer include is
  // done.
  EXPECT_FALSE(patch.inInclude || patch.skipTexts);
}

}  // namespace
}  // namespace patchtest
