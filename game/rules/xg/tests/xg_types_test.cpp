// XG types: the BWXGDATA lump against the definitions, dumpxg, damaged lumps.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "game/rules/xg/tests/xg_fixture.h"
#include "game/rules/xg/xg_lump.h"
#include "game/rules/xg/xg_types.h"

namespace {

// Feeds type records through the lump writer and reader and checks what lookups by ID then return.
// ReadDefs supplies definitions from text, Dump turns them into a file through the console
// command, and UseLump installs bytes as BWXGDATA and reloads the tables. Order matters, because
// lookups try the lump first and fall back on the definitions, so a test of the lump alone must
// empty the definitions. Some values here are too wide for their lump fields, or name nothing, on
// purpose.
const char* kTypes = R"(
Line { ID = 10; Flags = "ltf_active ltf_player_use_a"; Flags2 = "ltf2_when_act ltf2_single"; Class = "ltc_damage";
  Type = "ltt_chain"; Count = 3; Time = 1.5; Act tag = 7; Ap0 = -4; Ap9 = "nosuch"; Act sound = "doropn";
  Wall section = "ltf_active"; Act message = "Opened"; Deact message = ""; Ip0 = 5; Ip19 = -70000; Fp3 = 2.25;
  Sp0 = "echo hi"; Sp4 = "last"; Ticker tics = 12; Event chain = 300; }
Line { ID = 40000; Class = "ltc_music"; Ip0 = 2; }
Sector { ID = 5; Flags = "sf_gravity"; Act tag = 3; Floor chain = 10; Floor chain flags = "scef_player_a";
  Ticker chain min interval = 0.5; Ambient sound = "swtchn"; Gravity = 0.25; Friction = 0.9;
  Light fn = "abcz"; Light fn min tics = 3; Light fn max tics = 70000; Red fn = "z"; Floor fn = "aZ";
  Floor fn scale = 8; Floor fn offset = -16; Ceiling fn max tics = -2; }
)";

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Makes a null text comparable, since building a std::string from a null pointer is undefined; a
// missing text then fails the check instead of crashing the test.
std::string Text(const char* s) { return s ? s : "(none)"; }

class XgTypes : public XgDefsTest {
 protected:
  // Runs dumpxg with the test's folder as the user directory.
  bool Dump(const std::string& name) {
    // The working directory belongs to the whole process, so it is saved here and restored after
    // the command; otherwise later tests would run from this test's folder.
    char old[4096];
    EXPECT_NE(getcwd(old, sizeof old), nullptr);
    EXPECT_EQ(chdir(dir.path().c_str()), 0);
    char* argv[] = {const_cast<char*>("dumpxg"), const_cast<char*>(name.c_str())};
    bool ok = CCmdDumpXG(2, argv) != 0;
    EXPECT_EQ(chdir(old), 0);
    return ok;
  }
  // The log is emptied before the reload, so that fake.log afterwards holds only what reading this
  // lump reported.
  void UseLump(const std::vector<uint8_t>& bytes) {
    AddLump("BWXGDATA", std::string(bytes.begin(), bytes.end()));
    TakeLog();
    XG_ReloadTypes();
  }
};

// dumpxg writes what the definitions hold; read back as BWXGDATA it gives
// the same records, with the numbers narrowed to the lump's field sizes.
TEST_F(XgTypes, DumpedTypesReadBackTheSame) {
  ReadDefs(kTypes);
  // Copies, because the later ReadDefs("") replaces the definitions these pointers lead to. Only
  // numbers from the copies are compared afterwards, never their text pointers.
  XgLineType defLine = *XG_GetLineType(10);
  XgSectorType defSector = *XG_GetSectorType(5);
  ASSERT_TRUE(Dump("types.xg"));
  UseLump(ReadFile(dir.file("types.xg")));
  EXPECT_NE(fake.log.find("Reading XG types from BWXGDATA"), std::string::npos) << fake.log;
  ASSERT_EQ(XG_LumpLineTypeCount(), 2);
  ASSERT_EQ(XG_LumpSectorTypeCount(), 1);

  ReadDefs("");  // from here on only the lump can answer
  const XgLineType* l = XG_GetLineType(10);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->flags, defLine.flags);
  EXPECT_EQ(l->flags2, defLine.flags2);
  EXPECT_EQ(l->lineClass, 4);
  EXPECT_EQ(l->actType, 2);
  EXPECT_EQ(l->actCount, 3);
  EXPECT_FLOAT_EQ(l->actTime, 1.5f);
  EXPECT_EQ(l->actTag, 7);
  EXPECT_EQ(l->aparm[0], -4);
  // "nosuch" matches no defined name and became -1 when the definitions were read; the lump
  // carries that number on.
  EXPECT_EQ(l->aparm[9], -1);
  EXPECT_EQ(l->actSound, defLine.actSound);
  // Without this, a sound name that resolved to 0 on both sides would pass the comparison above.
  EXPECT_NE(l->actSound, 0);
  EXPECT_EQ(l->evChain, 300);
  EXPECT_EQ(l->wallSection, 1);
  EXPECT_EQ(l->tickerInterval, 12);
  EXPECT_EQ(Text(l->actMsg), "Opened");
  EXPECT_EQ(l->deactMsg, nullptr);  // an empty text is no text
  EXPECT_EQ(l->iparm[0], 5);
  // -70000 doesn't fit 16 bits, so this shows that the integer parameters keep their full width,
  // unlike IDs and tics.
  EXPECT_EQ(l->iparm[19], -70000);
  EXPECT_FLOAT_EQ(l->fparm[3], 2.25f);
  EXPECT_EQ(Text(l->sparm[0]), "echo hi");
  EXPECT_EQ(Text(l->sparm[4]), "last");
  EXPECT_EQ(l->sparm[1], nullptr);

  // An ID above 32767 is an int16 in the lump and reads back negative.
  EXPECT_EQ(XG_GetLineType(40000), nullptr);
  // 40000 - 65536 is -25536, the same 16 bits read as signed.
  ASSERT_NE(XG_GetLineType(40000 - 65536), nullptr);
  EXPECT_EQ(XG_GetLineType(40000 - 65536)->lineClass, 11);

  const XgSectorType* s = XG_GetSectorType(5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->flags, 0x100);
  EXPECT_EQ(s->actTag, 3);
  EXPECT_EQ(s->chain[0], 10);
  EXPECT_EQ(s->chainFlags[0], 1);
  // The first index picks the chain, with the ticker chain at 3, and the second picks minimum or
  // maximum.
  EXPECT_FLOAT_EQ(s->interval[3][0], 0.5f);
  EXPECT_EQ(s->ambientSound, defSector.ambientSound);
  EXPECT_FLOAT_EQ(s->gravity, 0.25f);
  EXPECT_FLOAT_EQ(s->friction, 0.9f);
  EXPECT_EQ(Text(s->lightFunc), "abcz");
  EXPECT_EQ(s->lightInterval[0], 3);
  // 70000 - 65536 leaves 4464.
  EXPECT_EQ(s->lightInterval[1], static_cast<int16_t>(70000));  // tics are int16 in the lump
  EXPECT_EQ(Text(s->colFunc[0]), "z");
  EXPECT_EQ(s->colFunc[1], nullptr);
  EXPECT_EQ(Text(s->floorFunc), "aZ");
  EXPECT_FLOAT_EQ(s->floorMul, 8);
  EXPECT_FLOAT_EQ(s->floorOff, -16);
  EXPECT_EQ(s->ceilInterval[1], -2);
}

// ID 10 exists in both places with different classes, 4 in the definitions and 13 in the lump, so
// the class tells which one answered. ID 11 is in neither and gives null.
TEST_F(XgTypes, LumpRecordWinsOverDefinition) {
  ReadDefs(kTypes);
  XgLineType lumpLine{};
  lumpLine.id = 10;
  lumpLine.lineClass = 13;
  UseLump([&] {
    std::vector<uint8_t> b;
    XG_WriteTypes(b, {lumpLine}, {});
    return b;
  }());
  ASSERT_NE(XG_GetLineType(10), nullptr);
  EXPECT_EQ(XG_GetLineType(10)->lineClass, 13);
  ASSERT_NE(XG_GetSectorType(5), nullptr);  // not in the lump: the definitions answer
  EXPECT_FLOAT_EQ(XG_GetSectorType(5)->gravity, 0.25f);
  EXPECT_EQ(XG_GetLineType(11), nullptr);
}

TEST_F(XgTypes, EmptyLumpGivesEmptyTables) {
  // Two 16-bit counts of zero, then the segment byte 0 that ends the data: the shortest lump that
  // is accepted.
  UseLump({0, 0, 0, 0, 0});
  EXPECT_EQ(XG_LumpLineTypeCount(), 0);
  EXPECT_EQ(fake.log.find("damaged"), std::string::npos) << fake.log;
}

// Damaged lumps are refused whole with a message; nothing is kept of them
// and the game goes on with the definitions.
TEST_F(XgTypes, DamagedLumpsAreRefused) {
  XgLineType line{};
  line.id = 1;
  line.actMsg = "0123456789012345678901234567890123456789";
  XgSectorType sector{};
  sector.id = 2;
  std::vector<uint8_t> good;
  XG_WriteTypes(good, {line}, {sector});
  const size_t msgLen = 4 + 1 + 94;  // the activation message's length field
  // The offset is counted by hand, so this stops the test if the record layout shifts and the
  // cases below would damage some other field. 40 is the low byte of the length; the high byte
  // follows it.
  ASSERT_EQ(good[msgLen], 40);
  // Two records with 700-character messages make the lump roomy enough for a declared count of 3
  // to pass the size check, so the mismatch is found only once the data has been read.
  std::vector<uint8_t> longMessages;
  std::string big(700, 'x');
  line.actMsg = big.c_str();
  XG_WriteTypes(longMessages, {line, line}, {});

  using Bytes = std::vector<uint8_t>;
  // Each damage function edits a fresh copy of the good lump. Setting the length's high byte to
  // 0xFF gives 0xFF28, which is -216, while 0x7F gives 0x7F28, which is 32552 and runs past the
  // end.
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* message;
  } cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, "shorter than its header"},
      {"negative count", [](Bytes& b) { b[1] = 0x80; }, "negative number"},
      {"count past the lump", [](Bytes& b) { b[2] = 50; }, "more than the lump can hold"},
      {"bad segment", [](Bytes& b) { b[4] = 7; }, "bad segment 7"},
      {"no end byte", [](Bytes& b) { b.pop_back(); }, "no end byte"},
      {"cut inside a record", [](Bytes& b) { b.resize(b.size() - 20); }, "ends inside a record"},
      {"negative text length", [&](Bytes& b) { b[msgLen + 1] = 0xFF; }, "negative length"},
      {"text past the end", [&](Bytes& b) { b[msgLen + 1] = 0x7F; }, "ends inside a record"},
      {"more line types than declared", [](Bytes& b) { b[0] = 0; }, "more line types"},
      {"fewer types than declared",
       [&](Bytes& b) {
         b = longMessages;
         b[0] = 3;
       },
       "the data holds 2 and 0"},
  };
  for (const Case& c : cases) {
    Bytes bytes = good;
    c.damage(bytes);
    // Removes the previous case's lump, so that the reload can find only this one.
    fake.lumps.clear();
    UseLump(bytes);
    EXPECT_EQ(XG_LumpLineTypeCount() + XG_LumpSectorTypeCount(), 0) << c.name;
    EXPECT_NE(fake.log.find("BWXGDATA is damaged"), std::string::npos) << c.name << ": " << fake.log;
    EXPECT_NE(fake.log.find(c.message), std::string::npos) << c.name << ": " << fake.log;
  }
  // The undamaged bytes must still load after all the refusals, which also shows that the damage
  // alone caused them.
  fake.lumps.clear();
  UseLump(good);
  EXPECT_EQ(XG_LumpLineTypeCount(), 1);
  EXPECT_EQ(Text(XG_GetLineType(1)->actMsg), "0123456789012345678901234567890123456789");
}

// A ".." is allowed while the path stays at or below its start: "sub/../types.xg" comes back to
// it, but "a/../../types.xg" climbs one level above. Rooted and drive paths are refused, and so is
// ".", which names a directory.
TEST_F(XgTypes, DumpWritesOnlyInsideTheUserDirectory) {
  struct {
    const char* path;
    bool allowed;
  } cases[] = {
      {"types.xg", true},    {"sub/../types.xg", true}, {"../types.xg", false}, {"/tmp/types.xg", false},
      {"\\types.xg", false}, {">types.xg", false},      {"C:\\types.xg", false}, {"a/../../types.xg", false},
      {".", false},
  };
  for (const auto& c : cases) {
    std::string native;
    EXPECT_EQ(XG_UserFilePath(c.path, &native), c.allowed) << c.path;
  }
  ReadDefs(kTypes);
  TakeLog();
  EXPECT_FALSE(Dump("../escaped.xg"));
  EXPECT_NE(fake.log.find("outside the user directory"), std::string::npos) << fake.log;
  // This path passes the directory check and fails only when the file is opened, hence the
  // different message.
  EXPECT_FALSE(Dump("nosuchdir/types.xg"));
  EXPECT_NE(fake.log.find("Can't open \"nosuchdir/types.xg\" for writing."), std::string::npos) << fake.log;
  // Dump always passes a name, so the call without one is made directly. It returns 1 even though
  // it only prints the usage.
  char* argv[] = {const_cast<char*>("dumpxg")};
  TakeLog();
  EXPECT_EQ(CCmdDumpXG(1, argv), 1);
  EXPECT_NE(fake.log.find("Usage: dumpxg (file)"), std::string::npos) << fake.log;
}

}  // namespace
