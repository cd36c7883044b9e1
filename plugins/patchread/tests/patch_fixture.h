// The patch reader's code against the engine's own definition database:
// the reader calls the engine through the real export table, with the log
// caught.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/defs/def_main.h"
#include "engine/core/modules/exports.h"
#include "engine/core/base/m_args.h"
#include "kv_test.h"
#include "plugins/patchread/patchread.h"

// SetUp points this at the fixture's own table and TearDown clears it, so the reader may be called
// only between the two.
extern const EngineExports* kv_engine_exports;

namespace patchtest {

// Turns each row of KV_EXPORTS into a constant such as ORD_Con_Log holding its ordinal, which then
// serves as the index into table.fn.
#define KV_ORD(ord, ret, name, params, args) constexpr int ORD_##name = ord;
KV_EXPORTS(KV_ORD, KV_ORD)
#undef KV_ORD

inline std::string g_log;

// Stands in for Con_Log and is called through the table, so it has to keep the printf-like
// signature. A message longer than 8191 characters is cut before it is appended.
inline void PatchTestLog(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char buf[8192];
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  g_log += buf;
}

// A small definition set: three sprites, three states with actions, two
// sounds, two things, music, maps, texts and a value.
inline const char* kDefs = R"(
Sprite { ID = "TROO"; }
Sprite { ID = "POSS"; }
Sprite { ID = "SARG"; }
State { ID = "S_NULL"; Sprite = "TROO"; Action = "A_Look"; Tics = 1; }
State { ID = "S_ONE"; Sprite = "POSS"; Action = "A_Chase"; Tics = 2; }
State { ID = "S_TWO"; Sprite = "SARG"; Action = "A_Pain"; Tics = 3; }
Sound { ID = "none"; }
Sound { ID = "pistol"; Lump = "DSPISTOL"; }
Thing { ID = "PLAYER"; Height = 56; Radius = 16; Spawn state = "S_ONE"; Flags = "MF_SOLID"; }
Thing { ID = "POSSESSED"; Height = 56; }
Music { ID = "e1m1"; Lump = "D_E1M1"; }
Music { ID = "runnin"; Lump = "d_runnin"; }
Map { ID = "E1M3"; Name = "Sludge Works"; Par time = 30; }
Map { ID = "MAP15"; Name = "Works District"; }
Text { ID = "GOTARMOR"; Text = "Light armor vest taken."; }
Text { ID = "TWOLINES"; Text = "line one\nline two"; }
Values { Player { Max ammo { Clip = "200"; }; }; }
)";

// A header the reader accepts without logging anything, so tests that expect an empty log can
// start from it.
inline const std::string kHeader = "Patch File for Snapwelt v3.0\nVorn version = 19\nPatch format = 6\n\n";

class PatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table = *BW_ExportTable();
    // The table was copied first, so replacing this entry leaves the engine's own table as it is.
    table.fn[ORD_Con_Log] = reinterpret_cast<void*>(&PatchTestLog);
    kv_engine_exports = &table;
    // The reader's state is global; without this reset, flags such as verbose would carry over
    // from one test to the next.
    patch = PatchReader{};
    g_log.clear();
    ArgInit("Kelvarne");
    QED_InitDatabase(&db);
    ASSERT_EQ(QED_ReadData(&db, 0, kDefs, strlen(kDefs), "test.qed"), 1) << QED_ErrorMessage();
    patch.db = &db;
  }
  void TearDown() override {
    QED_FreeDatabase(&db);
    ArgShutdown();
    kv_engine_exports = nullptr;
  }
  // Reads one patch text.
  void Read(const std::string& text) {
    // ReadPatch gets a writable copy. The appended zero byte is not counted in the length passed.
    std::string copy = text;
    copy.push_back(0);
    ReadPatch(copy.data(), text.size());
  }
  // A patch with the header and the given sections.
  void Apply(const std::string& body) { Read(kHeader + body); }
  void WriteFile(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  bool Logged(const std::string& text) const { return g_log.find(text) != std::string::npos; }
  // Matches the exact spelling and returns the first hit, or NULL if the key is absent.
  const char* Value(const char* key) const {
    for (int i = 0; i < db.count[DEFK_VALUE].num; i++)
      if (db.values[i].id && strcmp(db.values[i].id, key) == 0) return db.values[i].text;
    return nullptr;
  }
  // Ignores case, unlike Value, so a second definition that differs only in case is counted too.
  int ValueCount(const char* key) const {
    int n = 0;
    for (int i = 0; i < db.count[DEFK_VALUE].num; i++)
      if (db.values[i].id && strcasecmp(db.values[i].id, key) == 0) n++;
    return n;
  }

  // Everything of the database that the sections may write, as text.
  std::string Snapshot() const {
    std::string s;
    char buf[256];
    // The counts come first, so adding a definition shows even for kinds whose contents are not
    // dumped below.
    for (int k = 0; k < DEFK_COUNT; k++) s += std::to_string(db.count[k].num) + ",";
    auto bytes = [&](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
    // Raw bytes cover the fields without naming them. Such snapshots are meant for comparison
    // within one test, on the same database.
    bytes(db.things, sizeof(ThingDef) * db.count[DEFK_THING].num);
    bytes(db.states, sizeof(StateDef) * db.count[DEFK_STATE].num);
    bytes(db.sprites, sizeof(SpriteDef) * db.count[DEFK_SPRITE].num);
    bytes(db.music, sizeof(MusicDef) * db.count[DEFK_MUSIC].num);
    bytes(db.mapInfo, sizeof(MapInfoDef) * db.count[DEFK_MAPINFO].num);
    bytes(db.flags, sizeof(FlagDef) * db.count[DEFK_FLAG].num);
    for (int i = 0; i < db.count[DEFK_VALUE].num; i++) {
      // A key and value longer than 255 characters together are cut here.
      snprintf(buf, sizeof buf, "%s=%s;", db.values[i].id, db.values[i].text);
      s += buf;
    }
    for (int i = 0; i < db.count[DEFK_TEXT].num; i++) s += std::string(db.text[i].text) + ";";
    return s;
  }

  EngineExports table{};
  DefDatabase db{};
};

}  // namespace patchtest
