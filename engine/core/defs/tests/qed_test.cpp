// The definition database and the QED reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/defs/def_main.h"
#include "engine/core/modules/exports.h"
#include "engine/core/base/m_args.h"
#include "kv_test.h"

namespace {

// Covers the 41 ordinals from 155 to 195 as well as 11, 12 and 111. EXPECT lets the loop go on
// after a failure, so one run names each ordinal that fails.
TEST(DefExports, EveryDefinitionExportIsInTheTable) {
  std::vector<int> ordinals = {11, 12, 111};
  for (int o = 155; o <= 195; o++) ordinals.push_back(o);
  for (int o : ordinals) EXPECT_FALSE(BW_ExportIsTrap(o)) << "ordinal " << o;
}

// ---- Growable arrays ----

TEST(DefArray, GrowsByDoublingAndShrinksByHalves) {
  // A growable array is a pointer with a pair of numbers: cc[0] is the count of elements in use,
  // cc[1] the capacity allocated. An empty one is a null pointer with both numbers zero.
  void* array = nullptr;
  int32_t cc[2] = {0, 0};
  std::vector<int> caps;
  for (int i = 1; i <= 9; i++) {
    // The call returns the address of the new, zeroed element. The array pointer goes in by
    // address because growing can replace the block, so an element address should not be kept
    // across a later add.
    int* e = static_cast<int*>(QED_ArrayAddOne(&array, cc, sizeof(int)));
    EXPECT_EQ(*e, 0);
    *e = i;
    caps.push_back(cc[1]);
  }
  // Capacity changes just when the count would pass it: the fifth element takes it from 4 to 8,
  // the ninth from 8 to 16.
  EXPECT_EQ(caps, (std::vector<int>{1, 2, 4, 4, 8, 8, 8, 8, 16}));

  // Capacity is halved once the count drops below half of it. With 8 of 16 in use it stays, 7 of
  // 16 brings it to 8, 3 of 8 brings it to 4, and the emptied array still has room for one.
  std::vector<int> shrunk;
  while (cc[0] > 0) {
    QED_ArrayRemove(0, &array, cc, sizeof(int));
    shrunk.push_back(cc[1]);
    if (cc[0] > 0) {
      // Removing index 0 moves the rest down in order. The elements were 1 to 9, so with 8 left
      // the first is 2, which is 10 - 8.
      EXPECT_EQ(static_cast<int*>(array)[0], 10 - cc[0]);
    }
  }
  // Counts 8..0 after each removal.
  EXPECT_EQ(shrunk, (std::vector<int>{16, 8, 8, 8, 8, 4, 4, 2, 1}));
  QED_ArrayRemove(0, &array, cc, sizeof(int));  // nothing left: nothing happens
  QED_ArrayRemove(-1, &array, cc, sizeof(int));
  EXPECT_EQ(cc[0], 0);
  // Freeing also resets the pointer and the capacity, which is why the same pair can be used for
  // the next growth below.
  QED_ArrayFree(&array, cc);
  EXPECT_EQ(array, nullptr);
  EXPECT_EQ(cc[1], 0);

  // Growing by ten in one call allocates exactly ten, not the 16 that adding one at a time would
  // have reached.
  QED_ArrayGrow(&array, cc, sizeof(int), 10);
  EXPECT_EQ(cc[0], 10);
  EXPECT_EQ(cc[1], 10);
  QED_ArrayFree(&array, cc);
}

// Gives each test a freshly initialised database and frees it afterwards, so texts that a test
// hands to the database must be ones that QED_FreeDatabase may release.
class DefDb : public ::testing::Test {
 protected:
  void SetUp() override { QED_InitDatabase(&db); }
  void TearDown() override { QED_FreeDatabase(&db); }
  DefDatabase db;
};

TEST_F(DefDb, AddFunctionsSetTheirDefaults) {
  EXPECT_EQ(db.version, 5);
  EXPECT_EQ(QED_AddModel(&db, "POSS"), 0);
  // This reference points into the growable model array. It stays good here because no second
  // model is added while it is in use.
  const ModelDef& m = db.models[0];
  EXPECT_STREQ(m.sprite, "POSS");
  EXPECT_EQ(m.interRange[1], 1.0f);
  for (int i = 0; i < 3; i++) EXPECT_EQ(m.scale[i], 1.0f);
  for (const SubModelDef& s : m.sub) EXPECT_EQ(s.shinyColor[2], 1.0f);
  QED_AddMapInfo(&db, "E1M1");
  EXPECT_EQ(db.mapInfo[0].gravity, 1.0f);
  // Two thirds has no exact binary form, so this check allows rounding, while the defaults of 1.0
  // can be compared exactly.
  EXPECT_FLOAT_EQ(db.mapInfo[0].skyHeight, 0.6666667f);
  QED_AddDetail(&db, "DTLROCK");
  EXPECT_STREQ(db.details[0].detailLump, "DTLROCK");
  EXPECT_EQ(db.details[0].strength, 1.0f);
  EXPECT_EQ(QED_AddLineType(&db, 400), 0);
  EXPECT_EQ(db.lineTypes[0].id, 400);
  // A null id is accepted and stays null instead of becoming an empty string.
  QED_AddValue(&db, nullptr);
  EXPECT_EQ(db.values[0].id, nullptr);
  // A long id is cut to its field.
  QED_AddThing(&db, std::string(40, 'T').c_str());
  // Of the 40 characters 31 remain, followed by the terminating zero.
  EXPECT_EQ(strlen(db.things[0].id), 31u);
}

TEST_F(DefDb, RemovingAValueFreesItsTextsAndKeepsTheOthersInOrder) {
  for (const char* k : {"a", "b", "c"}) {
    int i = QED_AddValue(&db, k);
    // The database takes over this text and releases it with the value, so it has to be a heap
    // copy and not the literal itself.
    db.values[i].text = strdup(k);
  }
  QED_RemoveValue(&db, 0);
  QED_RemoveValue(&db, 7);  // outside: nothing
  ASSERT_EQ(db.count[DEFK_VALUE].num, 2);
  // The later entries move down by one: "b" goes from index 1 to 0 and "c" from 2 to 1. An index
  // saved before a removal may therefore name another value afterwards.
  EXPECT_STREQ(db.values[0].id, "b");
  EXPECT_STREQ(db.values[1].text, "c");
}

TEST_F(DefDb, FreeThenInitLeavesAnEmptyDatabase) {
  QED_AddText(&db, "T");
  db.text[0].text = strdup("hello");
  QED_AddTextureEnv(&db, "Metal");
  // The address of count is passed as the count and capacity pair, so the capacity has to follow
  // count directly in the structure.
  QED_ArrayAddOne(reinterpret_cast<void**>(&db.textureEnv[0].textures), &db.textureEnv[0].count, 32);
  QED_AddFinale(&db);
  db.finales[0].script = strdup("text");
  QED_AddState(&db, "S");
  QED_FreeDatabase(&db);  // the sanitizer checks that the owned texts go too
  // TearDown frees the database once more, so it must be back in its initial state by then.
  QED_InitDatabase(&db);
  EXPECT_EQ(db.version, 5);
  // Goes through all kinds, not just the five filled above, so a kind that initialisation forgets
  // shows up here.
  for (int k = 0; k < DEFK_COUNT; k++) {
    EXPECT_EQ(db.count[k].num, 0);
    EXPECT_EQ(*QED_KindArray(&db, k), nullptr);
  }
}

// ---- Reader ----

class Qed : public DefDb {
 protected:
  // Options set by ArgInit are global and would reach the next test if they were not dropped here.
  // The base version is hidden by this override and has to be called by hand, or the database
  // would leak.
  void TearDown() override {
    ArgShutdown();
    DefDb::TearDown();
  }
  // Returns the reader's result, 1 for success and 0 for an error. By default the database is
  // emptied first; source is the path against which includes are resolved.
  int Read(const std::string& text, int clear = 1, const char* source = "/defs/base/test.qed") {
    // An exact-size heap copy: reading past the end is caught by the sanitizer.
    std::unique_ptr<char[]> copy(new char[text.size() ? text.size() : 1]);
    // No terminating zero is copied, so the reader has to stop by the size alone.
    memcpy(copy.get(), text.data(), text.size());
    return QED_ReadData(&db, clear, copy.get(), text.size(), source);
  }
};

// One successful reading: the name becomes part of the test's name, and check looks at the
// database after the text has been read.
struct ReadCase {
  const char* name;
  const char* text;
  std::function<void(const DefDatabase&)> check;
};

// The names must be unique and made of letters and digits, because the test framework builds test
// names from them.
const ReadCase kReadCases[] = {
    {"CommentsOnly", "# a line\n  #> across\n lines <#\n\t# end", [](const DefDatabase& d) {
       // Both comment forms are used: "#" runs to the end of the line, "#>" runs over line ends up
       // to "<#". None of the words inside may create a definition.
       for (int k = 0; k < DEFK_COUNT; k++) EXPECT_EQ(d.count[k].num, 0) << k;
     }},
    {"Header", "Header { Version = 6; Thing prefix = \"MT_\"; Default model scale = 2.5; Model path = \"md2\"; }",
     [](const DefDatabase& d) {
       // A header fills single fields of the database instead of adding an entry. It takes effect
       // here because Read clears by default.
       EXPECT_EQ(d.version, 6);
       EXPECT_STREQ(d.thingPrefix, "MT_");
       EXPECT_EQ(d.modelScale, 2.5f);
       EXPECT_STREQ(d.modelPath, "md2");
     }},
    {"FlagReadsUnsignedAndBaseDetected", "Flag { ID = \"A\"; Value = 0xFFFFFFFF; }\nflag{id=\"B\";value=010;}",
     [](const DefDatabase& d) {
       // ASSERT stops the check when entries are missing, since the lines below would index past
       // the end of the array.
       ASSERT_EQ(d.count[DEFK_FLAG].num, 2);
       // This value is beyond the signed 32-bit range, so flags need an unsigned conversion. The
       // second flag, in lower case and without blanks, shows that neither letter case nor spacing
       // matters.
       EXPECT_EQ(d.flags[0].value, 0xFFFFFFFFu);
       EXPECT_STREQ(d.flags[1].id, "B");
       EXPECT_EQ(d.flags[1].value, 8u);  // octal
     }},
    {"Thing",
     "Thing { ID = \"POSSESSED\"; VornEd number = 0x10; Spawn state = \"POSS_STND\"; Speed = 1.5;\n"
     "  Flags = \"MF_SOLID MF_SHOOTABLE\"; Misc3 = -4; Name = \"0123456789012345678901234567890123456789\"; }",
     [](const DefDatabase& d) {
       ASSERT_EQ(d.count[DEFK_THING].num, 1);
       const ThingDef& t = d.things[0];
       EXPECT_STREQ(t.id, "POSSESSED");
       EXPECT_EQ(t.vornEdNum, 16);
       EXPECT_STREQ(t.spawnState, "POSS_STND");
       EXPECT_EQ(t.speed, 1.5f);
       EXPECT_STREQ(t.flags, "MF_SOLID MF_SHOOTABLE");
       // Labels count from one and the array from zero, so Misc3 is stored at index 2.
       EXPECT_EQ(t.misc[2], -4);
       EXPECT_EQ(std::string(t.name), "0123456789012345678901234567890");  // cut to 31
     }},
    {"StateAndSprite",
     "Sprite { ID = \"POSS\"; }\nState { ID = \"S1\"; Sprite = \"POSS\"; Frame = 32769; Tics = -1;\n"
     " Action = \"A_Look\"; Next state = \"S2\"; Misc2 = 7; }",
     [](const DefDatabase& d) {
       EXPECT_STREQ(d.sprites[0].id, "POSS");
       const StateDef& s = d.states[0];
       // 32769 is one more than 32768 and would turn negative in a signed 16-bit field.
       EXPECT_EQ(s.frame, 32769);
       EXPECT_EQ(s.tics, -1);
       EXPECT_STREQ(s.action, "A_Look");
       EXPECT_STREQ(s.nextState, "S2");
       EXPECT_EQ(s.misc[1], 7);
     }},
    {"CopiedLightKeepsThePreviousValues",
     "Light { State = \"A\"; Size = 0.5; Color { 1 0.5 0.25 }; X Offset = 3; }\nCopy Light { State = \"B\"; }\n"
     "Light { State = \"C\"; }",
     [](const DefDatabase& d) {
       ASSERT_EQ(d.count[DEFK_LIGHT].num, 3);
       const LightDef& b = d.lights[1];
       // The state given in the copied block replaces "A"; what the block leaves out, here size,
       // color and offset, comes from the light before it.
       EXPECT_STREQ(b.state, "B");
       EXPECT_EQ(b.size, 0.5f);
       EXPECT_EQ(b.color[1], 0.5f);
       EXPECT_EQ(b.color[2], 0.25f);
       EXPECT_EQ(b.xOffset, 3.0f);
       EXPECT_EQ(d.lights[2].size, 0.0f);  // the copy flag lasts one block
     }},
    {"ModelScaleOffsetAndDashes",
     "Model { State = \"A\"; Sprite = \"POSS\"; Offset = 5; Md2 { File = \"a.md2\"; Frame = \"f\"; }; "
     "Sub { File = \"b.md2\"; Selskins { 1 2 3 }; Shiny color { 0.5 0.5 0.5 }; }; }\n"
     "Model { State = \"B\"; Sprite = \"-\"; Scale = 2; Md2 { File = \"-\"; }; }",
     [](const DefDatabase& d) {
       ASSERT_EQ(d.count[DEFK_MODEL].num, 2);
       const ModelDef& a = d.models[0];
       EXPECT_EQ(a.offset[0], 0.0f);
       // A single Offset number goes to the middle component alone, whereas a single Scale number,
       // checked further down, fills all three.
       EXPECT_EQ(a.offset[1], 5.0f);
       EXPECT_EQ(a.offset[2], 0.0f);
       EXPECT_EQ(a.scale[0], 1.0f);
       // Md2 and Sub open the same kind of block, and each such block takes the next submodel:
       // "a.md2" is at index 0, "b.md2" at index 1.
       EXPECT_STREQ(a.sub[1].filename, "b.md2");
       EXPECT_EQ(a.sub[1].selSkins[2], 3);
       EXPECT_EQ(a.sub[1].shinyColor[0], 0.5f);
       EXPECT_EQ(a.sub[0].shinyColor[0], 1.0f);
       const ModelDef& b = d.models[1];
       // A dash takes over the value of the previous model, here "POSS", and for the file name
       // that of the submodel with the same index.
       EXPECT_STREQ(b.sprite, "POSS");
       EXPECT_STREQ(b.sub[0].filename, "a.md2");
       EXPECT_STREQ(b.sub[0].frame, "");  // not given: stays empty
       // The second model has one Md2 block, so its next submodel stays empty although the
       // previous model had "b.md2" there.
       EXPECT_STREQ(b.sub[1].filename, "");
       EXPECT_EQ(b.scale[0], 2.0f);
       EXPECT_EQ(b.scale[2], 2.0f);
     }},
    {"SoundAndMusic",
     "Sound { ID = \"pistol\"; Lump = \"DSPISTOL\"; Link = \"x\"; Priority = 64; File name = \"p.wav\"; }\n"
     "Music { ID = \"e1m1\"; Lump = \"D_E1M1\"; Ext = \"e1m1.mp3\"; CD track = 2; }",
     [](const DefDatabase& d) {
       EXPECT_STREQ(d.sounds[0].lumpName, "DSPISTOL");
       EXPECT_EQ(d.sounds[0].priority, 64);
       // "File name" in a sound and "Ext" in music both end up in the ext field.
       EXPECT_STREQ(d.sounds[0].ext, "p.wav");
       EXPECT_STREQ(d.music[0].ext, "e1m1.mp3");
       EXPECT_EQ(d.music[0].cdTrack, 2);
     }},
    {"MapWithSkyLayers",
     "Map { ID = \"E1M1\"; Name = \"Landing Yard\"; Fog color G = 0.5; Sky Layer 2 { Texture = \"SKY1\"; Offset = 3; };\n"
     " Par time = 30; }",
     [](const DefDatabase& d) {
       const MapInfoDef& m = d.mapInfo[0];
       EXPECT_STREQ(m.name, "Landing Yard");
       EXPECT_EQ(m.fogColor[1], 0.5f);
       // Sky layers are numbered from one in the text, so layer 2 is index 1.
       EXPECT_STREQ(m.skyLayers[1].texture, "SKY1");
       EXPECT_EQ(m.skyLayers[1].offset, 3.0f);
       EXPECT_EQ(m.parTime, 30.0f);
       // The map gives no gravity, so the default set when the entry was added has to survive the
       // reading.
       EXPECT_EQ(m.gravity, 1.0f);
     }},
    {"TextKeepsEscapesAndJoinsLines",
     "Text { ID = \"GOTARMOR\"; Text = \"Took \\\"the\\\" vest.\\n\n      Next\\\\line\"; }",
     [](const DefDatabase& d) {
       EXPECT_STREQ(d.text[0].id, "GOTARMOR");
       // An escaped quote or backslash loses its escape, but \n stays as two characters. The real
       // line end and the blanks that begin the next line vanish, so a long text can be indented
       // freely.
       EXPECT_STREQ(d.text[0].text, "Took \"the\" vest.\\nNext\\line");
     }},
    {"TextureEnvironmentNames",
     "Texture { ID = \"Metal\"; Texture { ID = \"METAL1\"; }; Texture { ID = \"SUPPORT2\"; }; }",
     [](const DefDatabase& d) {
       const TextureEnvDef& t = d.textureEnv[0];
       EXPECT_STREQ(t.id, "Metal");
       // The outer Texture block makes the environment; the ones inside it add names to its list
       // and do not start environments of their own.
       ASSERT_EQ(t.count, 2);
       EXPECT_STREQ(t.textures[1], "SUPPORT2");
     }},
    {"ValuesJoinGroupKeys",
     "Values { Player { Max ammo { Clip = \"200\"; }; Health = \"100\"; }; Top = \"x\"; }",
     [](const DefDatabase& d) {
       ASSERT_EQ(d.count[DEFK_VALUE].num, 3);
       // The names of the open groups are joined with "|" in front of the label. Closing "Max
       // ammo" takes off just that part, so the next key is "Player|Health", and outside any group
       // "Top" has no prefix.
       EXPECT_STREQ(d.values[0].id, "Player|Max ammo|Clip");
       EXPECT_STREQ(d.values[0].text, "200");
       EXPECT_STREQ(d.values[1].id, "Player|Health");
       EXPECT_STREQ(d.values[2].id, "Top");
     }},
    {"DetailAndGenerator",
     "Detail { Wall = \"STARTAN3\"; Lump = \"DTL\"; Distance = 256; }\n"
     "Generator { State = \"S\"; Mobj = \"PUFF\"; Vector { 1 2 3 }; Particles = 50;\n"
     "  Stage { Type = \"pt_point\"; Color { 1 0.5 0.25 0.75 }; Tics = 9; };\n"
     "  Stage { Radius = 2; }; }",
     [](const DefDatabase& d) {
       EXPECT_EQ(d.details[0].maxDist, 256.0f);
       EXPECT_EQ(d.details[0].scale, 1.0f);
       const GeneratorDef& g = d.ptcGens[0];
       // The Mobj label is stored in type, the same field name that a stage uses for its own Type
       // label.
       EXPECT_STREQ(g.type, "PUFF");
       EXPECT_EQ(g.vector[2], 3.0f);
       EXPECT_EQ(g.particles, 50);
       EXPECT_STREQ(g.stages[0].type, "pt_point");
       EXPECT_EQ(g.stages[0].color[3], 0.75f);
       EXPECT_EQ(g.stages[0].tics, 9);
       // Each Stage block moves on to the next stage, so the radius belongs to index 1 and leaves
       // the first stage alone.
       EXPECT_EQ(g.stages[1].radius, 2.0f);
     }},
    {"FinaleScript",
     "Finale { After = \"E1M8\"; Game = 1; Script { text 10 10 \"He said \\\"go\\\"\"; wait 5; { nested } }; }",
     [](const DefDatabase& d) {
       const FinaleDef& f = d.finales[0];
       EXPECT_STREQ(f.after, "E1M8");
       EXPECT_EQ(f.game, 1);
       // The script is stored as one line: semicolons are dropped, an escaped quote within a
       // string becomes two quotes, and inner braces are kept. Braces must be counted, or the
       // script would end at the one that closes "nested".
       EXPECT_STREQ(f.script, "text 10 10 \"He said \"\"go\"\"\" wait 5 { nested }");
     }},
    {"LineAndSectorTypes",
     "Line { ID = 400; Class = \"ltc_music\"; Ip0 = \"e1m2\"; Ip1 = 7; Fp19 = 0.5; Sp4 = \"msg\";\n"
     "  Health above = 3; Line act lref = \"lref_tagged\"; Act message = \"Open\"; }\n"
     "Sector { ID = 0x20; Ceiling chain = 5; Ceiling chain min interval = 1.5; Ticker chain flags = \"x\";\n"
     "  Ambient sound = \"wind\"; Blue fn = \"abc\"; Blue fn max tics = 9; }",
     [](const DefDatabase& d) {
       const LineTypeDef& l = d.lineTypes[0];
       EXPECT_EQ(l.id, 400);
       EXPECT_STREQ(l.iparmStr[0], "e1m2");
       // Ip0 was given as a string, so the text goes to iparmStr and the number stays 0; Ip1 was
       // given as a number and goes straight to iparm.
       EXPECT_EQ(l.iparm[0], 0);
       EXPECT_EQ(l.iparm[1], 7);
       EXPECT_EQ(l.fparm[19], 0.5f);
       EXPECT_STREQ(l.sparm[4], "msg");
       EXPECT_EQ(l.aparm0, 3);
       EXPECT_STREQ(l.aparm4, "lref_tagged");
       EXPECT_STREQ(l.actMsg, "Open");
       const SectorTypeDef& s = d.sectorTypes[0];
       EXPECT_EQ(s.id, 32);
       // The label picks the array index: ceiling is chain 1 and ticker chain 3. In the intervals
       // the second index is 0 for the minimum and 1 for the maximum.
       EXPECT_EQ(s.chain[1], 5);
       EXPECT_EQ(s.interval[1][0], 1.5f);
       EXPECT_STREQ(s.chainFlags[3], "x");
       EXPECT_STREQ(s.ambientSound, "wind");
       EXPECT_STREQ(s.colFunc[2], "abc");
       EXPECT_EQ(s.colInterval[2][1], 9);
     }},
    {"MisspelledKeywordIsSkippedWordByWord",
     "Thnig { ID = \"X\"; Sprite { ID = \"TROO\"; }; }",
     [](const DefDatabase& d) {
       // At the top level an unknown word is passed over without an error, and so are the brace
       // and the label after it. Inside a known block the same mistake stops the reading with
       // "Unknown label".
       EXPECT_EQ(d.count[DEFK_THING].num, 0);
       ASSERT_EQ(d.count[DEFK_SPRITE].num, 1);  // a keyword inside is still read
       EXPECT_STREQ(d.sprites[0].id, "TROO");
     }},
    {"IncludesAreRelativeToTheSource",
     "Include \"more.qed\";\nInclude \"/abs/x.qed\";\nIncludeIf -nosuchoption \"no.qed\";\n"
     "IncludeIf Not -nosuchoption \"sub\\yes.qed\";",
     [](const DefDatabase& d) {
       // Three of the four includes are recorded: the option is not set, so the plain IncludeIf is
       // dropped and the one with Not is kept.
       ASSERT_EQ(d.count[DEFK_INCLUDE].num, 3);
       EXPECT_STREQ(d.includes[0].path, "/defs/base/more.qed");
       EXPECT_STREQ(d.includes[1].path, "/abs/x.qed");
       // The source's directory is put in front, but the backslash in the given name is left as it
       // is.
       EXPECT_STREQ(d.includes[2].path, "/defs/base/sub\\yes.qed");
     }},
    {"LongStringIsCutAndTheReadingGoesOn",
     "Sprite { ID = \"ABCDEFGH\"; }\nSprite { ID = \"B\"; }",
     [](const DefDatabase& d) {
       ASSERT_EQ(d.count[DEFK_SPRITE].num, 2);
       // A sprite id keeps four characters. The rest is still consumed up to the closing quote, or
       // the second sprite would not be found.
       EXPECT_STREQ(d.sprites[0].id, "ABCD");
     }},
};

class QedRead : public Qed, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(QedRead, FillsTheDatabase) {
  // After a failed reading the check would look at a half-filled database, so ASSERT ends the test
  // and prints the reader's message.
  ASSERT_EQ(Read(GetParam().text), 1) << QED_ErrorMessage();
  GetParam().check(db);
}

INSTANTIATE_TEST_SUITE_P(Directives, QedRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One failing text with the exact message expected, line number included.
struct ErrorCase {
  const char* text;
  const char* message;
};

const ErrorCase kErrorCases[] = {
    {"Thing { ID = \"A\" }", "Line 1: Missing semicolon."},
    {"Thing {\n Bogus = 1; }", "Line 2: Unknown label."},
    {"Thing { ID = A; }", "Line 1: Syntax error in string value."},
    {"Thing { ID = \"never closed; }", "Line 1: Syntax error in string value."},
    {"Text { Text = 5; }", "Line 1: Syntax error in text value."},
    {"Thing { Mass = ; }", "Line 1: Missing integer value."},
    {"Thing { Speed = ; }", "Line 1: Missing float value."},
    {"Thing { ; }", "Line 1: Label without value."},
    {"\n\nThing { ID = \"A\";", "Line 3: Unexpected end of file."},
    {"Values { A|B = \"x\"; }", "Line 1: Value labels can't include | characters (ASCII 124)."},
    {"Values { A ; }", "Line 1: Illegal token."},
    {"Map { Sky Layer 1 { Texture = \"SKY1\"; } }", "Line 1: Missing semicolon."},
    {"SkipIf -nosuchoption\nThing { }", "Line 2: Missing semicolon."},
};

class QedError : public Qed, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(QedError, StopsWithTheMessage) {
  EXPECT_EQ(Read(GetParam().text), 0);
  EXPECT_STREQ(QED_ErrorMessage(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Messages, QedError, ::testing::ValuesIn(kErrorCases));

TEST_F(Qed, SeventeenthGeneratorStageIsAnError) {
  std::string text = "Generator { State = \"S\";";
  // Sixteen stages fit, so the last of these 17 blocks is the one that fails.
  for (int i = 0; i < 17; i++) text += " Stage { Tics = 1; };";
  EXPECT_EQ(Read(text + " }"), 0);
  EXPECT_STREQ(QED_ErrorMessage(), "Line 1: Too many generator stages.");
  EXPECT_EQ(db.count[DEFK_GENERATOR].num, 1);  // what was added stays
}

// Four submodels fit. Unlike one stage too many, which makes the reader return 0, a fifth submodel
// ends in a fatal error that names the model by its state.
TEST_F(Qed, FifthSubModelIsFatal) {
  std::string text = "Model { State = \"POSS_RUN\";";
  for (int i = 0; i < 5; i++) text += " Md2 { };";
  EXPECT_FATAL(Read(text + " }"), "QED_ReadData: Too many submodels (POSS_RUN).");
}

TEST_F(Qed, HeaderIsReadOnlyWhenClearing) {
  ASSERT_EQ(Read("Header { Version = 9; }", 1), 1);
  QED_AddSprite(&db, "KEEP");
  ASSERT_EQ(Read("Header { Version = 7; Thing prefix = \"X\"; }", 0), 1);
  // The second reading does not clear, so its header is parsed without being stored: version 9 and
  // the sprite added by hand both remain.
  EXPECT_EQ(db.version, 9);
  EXPECT_STREQ(db.sprites[0].id, "KEEP");
  ASSERT_EQ(Read("Sprite { ID = \"NEW\"; }", 1), 1);  // clear empties the database first
  ASSERT_EQ(db.count[DEFK_SPRITE].num, 1);
  // Clearing put the default version back, and this text has no header to change it.
  EXPECT_EQ(db.version, 5);
}

TEST_F(Qed, SkipIfEndsTheReadingWhenTheOptionHolds) {
  ArgInit("kv -nomodels");
  // Skipping counts as success: the result is 1 although nothing after the directive was read.
  EXPECT_EQ(Read("SkipIf -nomodels;\nSprite { ID = \"A\"; }"), 1);
  EXPECT_EQ(db.count[DEFK_SPRITE].num, 0);
  EXPECT_EQ(Read("SkipIf Not -nomodels;\nSprite { ID = \"A\"; }"), 1);
  // The single sprite comes from the second reading, where Not makes the condition false and the
  // text is read to its end.
  EXPECT_EQ(db.count[DEFK_SPRITE].num, 1);
}

TEST_F(Qed, OverlongWordsAndUnterminatedTextStayInsideTheirBuffers) {
  std::string word(1000, 'W');
  testing::internal::CaptureStdout();
  // The cut word is still just an unknown word at the top level, so it causes a warning on the
  // standard output and the sprite after it is read.
  EXPECT_EQ(Read(word + " Sprite { ID = \"A\"; } " + word), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Line 1: a word longer than 127 characters was cut."),
            std::string::npos);
  EXPECT_EQ(db.count[DEFK_SPRITE].num, 1);
  // Within a block the cut word matches no label, so here it is an error.
  EXPECT_EQ(Read("Thing { " + word + " = 1; }"), 0);
  EXPECT_STREQ(QED_ErrorMessage(), "Line 1: Unknown label.");
  EXPECT_EQ(Read("Thing { ID = \"" + word), 0);  // ends inside a string
  EXPECT_STREQ(QED_ErrorMessage(), "Line 1: Syntax error in string value.");
  // A block comment may run to the end of the data without an error, unlike the string above.
  EXPECT_EQ(Read("Sprite { ID = \"A\"; } #> never closed"), 1);
}

TEST_F(Qed, LoadFileReadsAFileAndReportsAMissingOne) {
  TempDir dir;
  std::string path = dir.file("a.qed");
  FILE* f = fopen(path.c_str(), "wb");
  // The carriage returns must count as blanks. Binary mode keeps the bytes exactly as written
  // here.
  fputs("Sprite { ID = \"PLAY\"; }\r\nInclude \"b.qed\";\r\n", f);
  fclose(f);
  ASSERT_EQ(QED_LoadFile(&db, path.c_str(), 1), 1) << QED_ErrorMessage();
  EXPECT_STREQ(db.sprites[0].id, "PLAY");
  // With a file, its own path serves as the source, so the include is looked for beside it.
  EXPECT_EQ(std::string(db.includes[0].path), dir.path() + "/b.qed");
  EXPECT_EQ(QED_LoadFile(&db, dir.file("missing.qed").c_str(), 0), 0);
  EXPECT_STREQ(QED_ErrorMessage(), "Line 0: File can't be opened for reading.");
  // An included device was read until memory ran out.
  EXPECT_EQ(QED_LoadFile(&db, "/dev/zero", 0), 0);
  EXPECT_STREQ(QED_ErrorMessage(), "Line 0: File can't be opened for reading.");
}

TEST_F(Qed, LumpOutsideTheDirectoryIsRefused) {
  EXPECT_EQ(QED_ReadLump(&db, -1, 0), 0);
  EXPECT_STREQ(QED_ErrorMessage(), "Line 0: Bad lump number.");
}

}  // namespace
