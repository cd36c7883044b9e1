// What each section of a patch writes into the definition database, and
// that numbers outside the database are reported and write nothing.
#include <functional>

#include "patch_fixture.h"

namespace patchtest {
namespace {

// A std::string must not be built from NULL, so a name that was never set becomes a text that
// simply fails the comparison.
std::string Str(const char* s) { return s ? s : "(none)"; }
// With %g whole numbers print without decimals and 8192 / 65536 prints as 0.125, so integer and
// floating-point fields can share one table of expected texts. It keeps six significant digits,
// enough for the values used here.
std::string Num(double v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// One key line, a function that reads the affected field back as text, and the text expected
// there.
struct FieldCase {
  const char* line;
  std::function<std::string(const DefDatabase&)> field;
  const char* expected;
};

// Things are numbered from one in a patch, so Thing 2 is things[1]. Frames and sounds count from
// zero and are stored by ID: sound 1 becomes pistol.
TEST_F(PatchTest, ThingKeysWriteTheirFields) {
  // Width and Height are 16.16 fixed point: 1310720 / 65536 = 20 and 3670016 / 65536 = 56. Speed
  // is accepted both ways: 10 stays 10, while 655360 and 8192 are divided, giving 10 and 0.125.
  const FieldCase cases[] = {
      {"ID # = 3004", [](const DefDatabase& d) { return Num(d.things[1].vornEdNum); }, "3004"},
      {"Initial frame = 2", [](const DefDatabase& d) { return Str(d.things[1].spawnState); }, "S_TWO"},
      {"Hit points = 60", [](const DefDatabase& d) { return Num(d.things[1].spawnHealth); }, "60"},
      {"First moving frame = 1", [](const DefDatabase& d) { return Str(d.things[1].seeState); }, "S_ONE"},
      {"Reaction time = 8", [](const DefDatabase& d) { return Num(d.things[1].reactionTime); }, "8"},
      {"Injury frame = 0", [](const DefDatabase& d) { return Str(d.things[1].painState); }, "S_NULL"},
      {"Pain chance = 200", [](const DefDatabase& d) { return Num(d.things[1].painChance); }, "200"},
      {"Close attack frame = 2", [](const DefDatabase& d) { return Str(d.things[1].meleeState); }, "S_TWO"},
      {"Far attack frame = 1", [](const DefDatabase& d) { return Str(d.things[1].missileState); }, "S_ONE"},
      {"Death frame = 2", [](const DefDatabase& d) { return Str(d.things[1].deathState); }, "S_TWO"},
      {"Exploding frame = 1", [](const DefDatabase& d) { return Str(d.things[1].xdeathState); }, "S_ONE"},
      {"Speed = 10", [](const DefDatabase& d) { return Num(d.things[1].speed); }, "10"},
      {"Speed = 655360", [](const DefDatabase& d) { return Num(d.things[1].speed); }, "10"},
      {"Speed = 8192", [](const DefDatabase& d) { return Num(d.things[1].speed); }, "0.125"},
      {"Width = 1310720", [](const DefDatabase& d) { return Num(d.things[1].radius); }, "20"},
      {"Height = 3670016", [](const DefDatabase& d) { return Num(d.things[1].height); }, "56"},
      {"Mass = 100", [](const DefDatabase& d) { return Num(d.things[1].mass); }, "100"},
      {"Missile damage = 3", [](const DefDatabase& d) { return Num(d.things[1].damage); }, "3"},
      {"Respawn frame = 2", [](const DefDatabase& d) { return Str(d.things[1].raiseState); }, "S_TWO"},
      {"Alert sound = 1", [](const DefDatabase& d) { return Str(d.things[1].seeSound); }, "pistol"},
      {"Attack sound = 1", [](const DefDatabase& d) { return Str(d.things[1].attackSound); }, "pistol"},
      {"Pain sound = 0", [](const DefDatabase& d) { return Str(d.things[1].painSound); }, "none"},
      {"Death sound = 1", [](const DefDatabase& d) { return Str(d.things[1].deathSound); }, "pistol"},
      {"action SOUND = 1", [](const DefDatabase& d) { return Str(d.things[1].activeSound); }, "pistol"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.line);
    Apply(std::string("Thing 2\n") + c.line + "\n");
    EXPECT_EQ(c.field(db), c.expected);
  }
  // An empty log means that no key was taken for unknown, including the one written in mixed case.
  EXPECT_EQ(g_log, "");
  EXPECT_STREQ(db.things[0].spawnState, "S_ONE");  // thing 1 untouched
}

// Frame numbers count from zero, so Frame 1 is states[1]. Sprite and next frame are stored as
// names. The subnumber 32773 must come back whole, although it does not fit a signed 16-bit
// integer.
TEST_F(PatchTest, FrameKeysWriteTheirFields) {
  const FieldCase cases[] = {
      {"Sprite number = 2", [](const DefDatabase& d) { return Str(d.states[1].sprite); }, "SARG"},
      {"Sprite subnumber = 32773", [](const DefDatabase& d) { return Num(d.states[1].frame); }, "32773"},
      {"Duration = -1", [](const DefDatabase& d) { return Num(d.states[1].tics); }, "-1"},
      {"Next frame = 0", [](const DefDatabase& d) { return Str(d.states[1].nextState); }, "S_NULL"},
      {"Unknown 1 = 7", [](const DefDatabase& d) { return Num(d.states[1].misc[0]); }, "7"},
      {"Unknown 2 = 9", [](const DefDatabase& d) { return Num(d.states[1].misc[1]); }, "9"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.line);
    Apply(std::string("Frame 1\n") + c.line + "\n");
    EXPECT_EQ(c.field(db), c.expected);
  }
  // Only the first two misc values have keys here; the third must stay as it was.
  EXPECT_EQ(db.states[1].misc[2], 0);
  EXPECT_EQ(g_log, "");
}

TEST_F(PatchTest, UnknownKeysAreReportedWithTheSectionAndNumber) {
  // The message for a thing counts from zero, so Thing 2 is reported as Thing 1; the other
  // sections are reported with the number given in the patch.
  Apply("Thing 2\nColour = 3\nFrame 1\nColour = 3\nSprite 1\nColour = 3\nAmmo 1\nColour = 3\nWeapon 4\nColour = 3\n"
        "Pointer 5\nColour = 3\nMisc 0\nColour = 3\n");
  for (const char* m : {"Unknown key Colour encountered in Thing 1.\n", "Unknown key Colour encountered in Frame 1.\n",
                        "Unknown key Colour encountered in Sprite 1.\n", "Unknown key Colour encountered in Ammo 1.\n",
                        "Unknown key Colour encountered in Weapon 4.\n", "Unknown key Colour encountered in Pointer 5.\n",
                        "Unknown miscellaneous info Colour = 3.\n"})
    EXPECT_TRUE(Logged(m)) << m << g_log;
}

// ---- Numbers outside the database ----

TEST_F(PatchTest, NumbersOutsideTheDatabaseAreReportedAndWriteNothing) {
  // The limits follow from kDefs: things 1 to 2, states 0 to 2, sounds 0 to 1 and sprites 0 to 2.
  // Sprite name 3 comes from (151352 - 151328) / 8. Pointer 2 is a valid pointer, but it belongs
  // to state 3, which this set lacks. A number too big for an int is held at 2147483647 and then
  // fails the range check like others.
  const struct {
    const char* body;
    const char* message;
  } cases[] = {
      {"Thing 0\nHit points = 5\nBits = SOLID\n", "Thing 0 out of range. Create more Thing defs!\n"},
      {"Thing 3\nHit points = 5\nBits = SPAWNCEILING+FLOATBOB\n", "Thing 3 out of range. Create more Thing defs!\n"},
      {"Thing 1\nInitial frame = 3\n", "State 3 out of range in Initial frame.\n"},
      {"Thing 1\nDeath frame = -1\n", "State -1 out of range in Death frame.\n"},
      {"Thing 1\nAlert sound = 2\n", "Sound 2 out of range in Alert sound.\n"},
      {"Frame 3\nDuration = 5\n", "Frame 3 out of range (Create more State defs!)\n"},
      {"Frame -2\nDuration = 5\n", "Frame -2 out of range (Create more State defs!)\n"},
      {"Frame 1\nSprite number = 3\n", "Sprite 3 out of range in Sprite number.\n"},
      {"Frame 1\nNext frame = 99999999999\n", "State 2147483647 out of range in Next frame.\n"},
      {"Sprite 3\nOffset = 151344\n", "Sprite 3 out of range. Create more Sprite defs!\n"},
      {"Sprite 0\nOffset = 151352\n", "Sprite name 3 out of range.\n"},
      {"Sprite 0\nOffset = 1\n", ""},  // not above the base: nothing to look up
      {"Sprite 0\nOffset = 2147483647\n", "out of range.\n"},
      {"Ammo 4\nMax ammo = 5\n", "Ammo 4 out of range.\n"},
      {"Ammo -1\nPer ammo = 5\n", "Ammo -1 out of range.\n"},
      {"Weapon -1\nAmmo type = 1\n", "Weapon -1 out of range.\n"},
      {"Weapon 1\nAmmo type = 6\n", "Ammo type 6 out of range.\n"},
      {"Weapon 1\nFiring frame = 3\n", "State 3 out of range in Firing frame.\n"},
      {"Pointer 448\nCodep Frame = 1\n", "Pointer 448 out of range.\n"},
      {"Pointer 0\nCodep Frame = 3\n", "Codep Frame 3 out of range.\n"},
      {"Pointer 2\nCodep Frame = 1\n", "Pointer 2: state 3 out of range.\n"},
  };
  // One snapshot serves all cases, as none may change the database. It includes the flags because
  // Bits adds flag definitions, which must not happen for a thing that does not exist.
  const std::string before = Snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    g_log.clear();
    Apply(c.body);
    EXPECT_TRUE(Logged(c.message)) << g_log;
    EXPECT_EQ(Snapshot(), before);
  }
}

// ---- Bits ----

TEST_F(PatchTest, BitsAddAFlagDefinitionNamedInTheFlagsText) {
  // The names add up: SOLID is 0x2, SHOOTABLE 0x4 and COUNTKILL 0x400000, together 0x400006. Plus,
  // bar, comma, space and tab all separate them, and an unknown name is logged while the rest
  // still count. A plain number loses its top four bits, so 4294967295 becomes 0x0FFFFFFF,
  // although a name such as TRANSLUC75 can set bits up there.
  const struct {
    const char* value;
    uint32_t first;   // 0xFFFFFFFF: the first flags text stays
    uint32_t second;  // likewise
    const char* message;
  } cases[] = {
      {"SOLID+SHOOTABLE|COUNTKILL", 0x400006, 0xFFFFFFFF, nullptr},
      {"solid, shootable", 0x6, 0xFFFFFFFF, nullptr},
      {"12", 12, 0xFFFFFFFF, nullptr},
      {"0x10", 0, 0xFFFFFFFF, nullptr},  // read in decimal
      {"4294967295", 0x0FFFFFFF, 0xFFFFFFFF, nullptr},
      {"TRANSLUC75", 0x60000000, 0xFFFFFFFF, nullptr},
      {"DROPPED", 1u << 17, 0xFFFFFFFF, nullptr},
      {"FLOATBOB", 0xFFFFFFFF, 1u << 19, nullptr},
      {"NOGRAVITY FLOAT\tRIP", (1u << 9) | (1u << 14), 1u << 8, nullptr},
      {"SOLID+WINGS", 0x2, 0xFFFFFFFF, "Unknown bit mnemonic WINGS\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    g_log.clear();
    // Definitions are numbered on from those already present, so each case needs a fresh database
    // to start at swtf_spec0. The reader keeps pointing at the same db object.
    QED_FreeDatabase(&db);
    QED_InitDatabase(&db);
    ASSERT_EQ(QED_ReadData(&db, 0, kDefs, strlen(kDefs), "test.qed"), 1);
    Apply(std::string("Thing 1\nBits = ") + c.value + "\n");
    // The wider signed type keeps the -1 for a missing flag apart from every 32-bit flag value.
    auto flagValue = [&](const char* id) -> int64_t {
      for (int i = 0; i < db.count[DEFK_FLAG].num; i++)
        if (strcmp(db.flags[i].id, id) == 0) return db.flags[i].value;
      return -1;
    };
    int added = 0;
    if (c.first != 0xFFFFFFFF) {
      EXPECT_STREQ(db.things[0].flags, "swtf_spec0");
      EXPECT_EQ(flagValue("swtf_spec0"), c.first);
      added++;
    } else {
      EXPECT_STREQ(db.things[0].flags, "MF_SOLID");
    }
    if (c.second != 0xFFFFFFFF) {
      // Numbers are given in order of creation: the second word gets swtf_spec1 only if the first
      // word has used swtf_spec0, so FLOATBOB alone gets swtf_spec0.
      const char* id = added ? "swtf_spec1" : "swtf_spec0";
      EXPECT_STREQ(db.things[0].flags2, id);
      EXPECT_EQ(flagValue(id), c.second);
      added++;
    } else {
      EXPECT_STREQ(db.things[0].flags2, "");
    }
    // A word without bits must not leave a definition behind.
    EXPECT_EQ(db.count[DEFK_FLAG].num, added);
    if (c.message) {
      EXPECT_TRUE(Logged(c.message)) << g_log;
    }
  }
}

TEST_F(PatchTest, FlagDefinitionsAreNumberedAfterTheHighestExistingOne) {
  // The next number is the highest suffix plus one and not the count of flags: two flags exist
  // here, yet the next is swtf_spec4. Flags with other names play no part.
  QED_AddFlag(&db, "swtf_spec3", 1);
  QED_AddFlag(&db, "MF_SOLID", 2);
  Apply("Thing 1\nBits = SOLID\n");
  Apply("Thing 2\nBits = SHOOTABLE\n");
  EXPECT_STREQ(db.things[0].flags, "swtf_spec4");
  EXPECT_STREQ(db.things[1].flags, "swtf_spec5");
  // Index 3 is the fourth flag, after the two added by hand and the one for Thing 1, and it holds
  // SHOOTABLE, which is 4.
  EXPECT_EQ(db.flags[3].value, 4u);
}

TEST_F(PatchTest, SpawnCeilingThingWithoutHeightTakesTheTableHeight) {
  Apply("Thing 1\nBits = SPAWNCEILING\n");
  EXPECT_EQ(db.things[0].height, 56.0f);
  // 655360 / 65536 = 10, and a height given by the patch itself is not replaced by the table's.
  Apply("Thing 2\nHeight = 655360\nBits = SPAWNCEILING+NOGRAVITY\n");
  EXPECT_EQ(db.things[1].height, 10.0f);
}

// ---- Sprites and code pointers: the names saved before the first patch ----

TEST_F(PatchTest, SpriteOffsetAndCodePointerUseTheNamesSavedBeforeTheFirstPatch) {
  Apply("Text 4 4\nSARGDEMN\n");  // sprite 2 renamed by the first patch
  EXPECT_STREQ(db.sprites[2].id, "DEMN");
  // Changes the live action directly between the two patches; the pointer below must still copy
  // the action saved earlier, A_Pain.
  strcpy(db.states[2].action, "A_Later");
  // Offset 151344 is sprite 2 for version 19. Its live name is now DEMN, but the saved one is
  // written.
  Apply("Sprite 0\nOffset = 151344\nPointer 0\nCodep Frame = 2\n");
  EXPECT_STREQ(db.sprites[0].id, "SARG");
  EXPECT_STREQ(db.states[1].action, "A_Pain");  // pointer 0 is state 1
}

// ---- Value definitions ----

TEST_F(PatchTest, AmmoWeaponAndMiscSetValueDefinitions) {
  // Nested blocks of the definition text are joined with bars into one key, so the clip limit of
  // kDefs is Player|Max ammo|Clip. Frames are written as state names and ammo types as words, type
  // 5 being noammo. Deselect frame goes to Up and Select frame to Down.
  const struct {
    const char* body;
    const char* key;
    const char* value;
  } cases[] = {
      {"Ammo 0\nMax ammo = 300\n", "Player|Max ammo|Clip", "300"},
      {"Ammo 3\nPer ammo = 2\n", "Player|Clip ammo|Misl", "2"},
      {"Weapon 2\nAmmo type = 1\n", "Weapon Info|2|Type", "shell"},
      {"Weapon 8\nAmmo type = 5\n", "Weapon Info|8|Type", "noammo"},
      {"Weapon 1\nDeselect frame = 1\n", "Weapon Info|1|Up", "S_ONE"},
      {"Weapon 1\nSelect frame = 2\n", "Weapon Info|1|Down", "S_TWO"},
      {"Weapon 1\nBobbing frame = 0\n", "Weapon Info|1|Ready", "S_NULL"},
      {"Weapon 1\nShooting frame = 2\n", "Weapon Info|1|Atk", "S_TWO"},
      {"Weapon 1\nFiring frame = 1\n", "Weapon Info|1|Flash", "S_ONE"},
      {"Misc\nInitial Health = 150\n", "Player|Health", "150"},
      {"Misc\nInitial Bullets = 20\n", "Player|Init ammo|Clip", "20"},
      {"Misc\nBFG Cells/Shot = 30\n", "Weapon Info|6|Per shot", "30"},
      {"Misc\nMonsters Infight = 221\n", "AI|Infight", "221"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Apply(c.body);
    EXPECT_EQ(Str(Value(c.key)), c.value);
    // Setting a key must replace an existing definition and not append a second one; the clip
    // limit already exists with 200, while the other keys are new.
    EXPECT_EQ(ValueCount(c.key), 1);
  }
  EXPECT_EQ(g_log, "");
}

// ---- Par times ----

TEST_F(PatchTest, ParLinesSetTheParTimesOfTheirMaps) {
  // A remark after the numbers is not a third number.
  Apply("[PARS]\npar 1 3 120\npar 15 90\npar 15  75  # 01:15 - 3 runs\npar 7\nbogus = 1\npar 9 9 9\n"
        "Thing 1\nMass = 4\n");
  EXPECT_EQ(db.mapInfo[0].parTime, 120.0f);
  // Both lines for MAP15 take effect in turn, so the later 75 remains. Two numbers name a MAPxx
  // map and three an ExMy one.
  EXPECT_EQ(db.mapInfo[1].parTime, 75.0f);
  EXPECT_TRUE(Logged("Par for E1M3 changed to 120\n"));
  EXPECT_TRUE(Logged("Par for MAP15 changed to 90\nPar for MAP15 changed to 75\n")) << g_log;
  EXPECT_TRUE(Logged("Need data after par.\n"));
  // An unknown key does not end the section, for the par line after it is still handled.
  EXPECT_TRUE(Logged("Unknown key in [PARS] section: bogus\n"));
  EXPECT_TRUE(Logged("No map information for E9M9: par ignored.\n"));
  // A par time for a map without information is dropped and no entry is created for it.
  EXPECT_EQ(db.count[DEFK_MAPINFO].num, 2);
  EXPECT_EQ(db.things[0].mass, 4);  // the section ended at the next keyword
}

// ---- Texts ----

TEST_F(PatchTest, TextReplacesTheFirstKindThatMatches) {
  // Adds a second TROO as sprite 3, so the first case can show that the renaming does not stop at
  // the first match.
  QED_AddSprite(&db, "TROO");
  const struct {
    const char* name;
    // The two numbers are the lengths of the old and the new text, which follow run together:
    // RUNNINstalk with 6 and 5 is RUNNIN and stalk. Carriage returns are not counted, so line one
    // and line two with their newline make 8 + 1 + 8 = 17. In the stored text a newline is written
    // as a backslash and an n.
    std::string chunk;
    std::function<std::string(const DefDatabase&)> field;
    const char* expected;
  } cases[] = {
      {"every sprite of the name", "Text 4 4\nTROOIMPX", [](const DefDatabase& d) {
         return std::string(d.sprites[0].id) + d.sprites[3].id; }, "IMPXIMPX"},
      {"sprite names are case-sensitive", "Text 4 4\ntrooZZZZ", [](const DefDatabase& d) {
         return std::string(d.sprites[0].id); }, "IMPX"},
      {"a long sprite text is cut", "Text 4 6\nPOSSLONGER", [](const DefDatabase& d) {
         return std::string(d.sprites[1].id); }, "LONG"},
      {"music as a d_ lump", "Text 6 5\nRUNNINstalk", [](const DefDatabase& d) {
         return std::string(d.music[1].lumpName); }, "D_STALK"},
      {"map names ignore case", "Text 12 8\nsludge WORKSNew Name", [](const DefDatabase& d) {
         return std::string(d.mapInfo[0].name); }, "New Name"},
      {"texts with newlines", "Text 17 8\nline one\r\nline twoone\ntwo!", [](const DefDatabase& d) {
         return std::string(d.text[1].text); }, "one\\ntwo!"},
      {"texts ignore case", "Text 23 9\nlight ARMOR vest TAKEN.Got armor", [](const DefDatabase& d) {
         return std::string(d.text[0].text); }, "Got armor"},
  };
  // The cases build on each other: the second expects the IMPX left by the first, so their order
  // matters.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The Thing section checks that reading resumes right after the counted characters; a wrong
    // count would leave part of the text to be read as a keyword.
    Apply(c.chunk + "\nThing 1\nMass = 8\n");
    EXPECT_EQ(c.field(db), c.expected);
    EXPECT_EQ(db.things[0].mass, 8);
    db.things[0].mass = 0;
  }
}

TEST_F(PatchTest, TextProblemsAreReported) {
  patch.verbose = true;
  Apply("Text 3 3\nabcxyz\n");
  EXPECT_TRUE(Logged("Searching for text:\nabc\n"));
  EXPECT_TRUE(Logged("   (Unmatched)\n"));

  const std::string before = Snapshot();
  g_log.clear();
  // Without a second size the chunk takes no characters, so the next line is read as an ordinary
  // section.
  Apply("Text 4\nThing 1\nMass = 3\n");
  EXPECT_TRUE(Logged("Text chunk is missing size of new string.\n"));
  EXPECT_EQ(db.things[0].mass, 3);  // reading went on with the next line
  // The snapshot was taken while mass was 0, so it is put back before the comparisons below.
  db.things[0].mass = 0;

  g_log.clear();
  // The patch ends long before 400 characters, and a replacement that is not complete must not be
  // applied in part.
  Apply("Text 4 400\nTROOshort\n");
  EXPECT_TRUE(Logged("Unexpected end-of-file.\n"));
  EXPECT_EQ(Snapshot(), before);

  g_log.clear();
  // A negative size is reported with both numbers and nothing is replaced.
  Apply("Text -4 4\nTROOIMPX\n");
  EXPECT_TRUE(Logged("Text chunk has a bad size (-4, 4).\n"));
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace patchtest
