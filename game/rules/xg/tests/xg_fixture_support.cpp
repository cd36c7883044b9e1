/*
 * Runs XG code on small maps with definitions parsed by the engine's own reader, while textures,
 * sounds and engine values are answered by local fakes. SetUp installs the fakes over the level
 * fixture's exports and routes Def_Get to the real engine. A test then calls ReadDefs to write and
 * parse its definitions, StartLevel to build the map, and the ticker to advance it. The sound
 * fakes write into the static XgDefsTest::sounds, and defsRead records whether parsed definitions
 * are waiting to be destroyed. TearDown undoes the process-wide definition settings before the
 * base fixture shuts down.
 */
#include "game/rules/xg/tests/xg_fixture.h"

#include <strings.h>

#include <cstdio>
#include <string>

#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/p_mobj.h"
#include "game/rules/xg/xg_line.h"
#include "kv/values.h"

#include "engine/core/defs/def_main.h"
#include "game/rules/xg/xg_types.h"
#include "kv/export_table.h"

// The engine's own export table (the game is built without the engine's view of it).
const EngineExports* BW_ExportTable();

namespace {
// Saved during static initialisation, before SetUp replaces the hook, so that TearDown can put it
// back.
intptr_t (*const kDefaultGameValue)(int) = defGameGetValue;
const ActionLink kNoActions[] = {{nullptr, nullptr}};
// The action link query gets a table holding just its null entry, so no action name can be found
// in it; other ids get 0.
intptr_t GameValue(int id) { return id == GV_ACTION_LINKS ? reinterpret_cast<intptr_t>(kNoActions) : 0; }
int NoHooks(int) { return 0; }
bool defsRead = false;

// A texture's number is its index here. The count 6 is repeated in TextureNum and TextureName and
// has to follow any change to the list.
const char* const kTextures[] = {"-", "WALL", "SW1ON", "SW2ON", "DOOR", "STEP"};
// Ignores case and compares at most 8 characters: "sw1on" gives 2, an unlisted name -1.
int TextureNum(const char* name) {
  for (int i = 0; i < 6; i++)
    if (!strncasecmp(name, kTextures[i], 8)) return i;
  return -1;
}
// Unlisted names become 1, WALL, instead of -1, so definitions may name textures the fixture
// lacks.
int TextureNumOrWall(const char* name) { return TextureNum(name) < 0 ? 1 : TextureNum(name); }
const char* TextureName(int n) { return n >= 0 && n < 6 ? kTextures[n] : nullptr; }
// A sector's sound is recognised by the address of its soundOrg; any other emitter, null included,
// is logged as a thing.
void SoundShared(int sound, MobjBase* emitter) {
  Sector* sectors = Sectors();
  for (int i = 0; i < NumSectors(); i++)
    if (emitter == reinterpret_cast<MobjBase*>(&sectors[i].soundOrg)) {
      XgDefsTest::sounds.push_back("sector " + std::to_string(i) + " sound " + std::to_string(sound));
      return;
    }
  XgDefsTest::sounds.push_back("thing sound " + std::to_string(sound));
}
// The entry carries the player number, as in "player 0 sound 3"; the emitter is not recorded.
void SoundForPlayer(int sound, MobjBase* emitter, int player) {
  XgDefsTest::sounds.push_back("player " + std::to_string(player) + " sound " + std::to_string(sound));
}
void StopSounds(int, MobjBase*) {}
int TextureHeight = 64;
void SetValue(int id, intptr_t value) {
  // A height query is a write whose answer the caller reads back from EV_QUERY_RESULT. The value
  // written is ignored, so every texture has the same height.
  if (id == EV_TEXTURE_HEIGHT_QUERY) fake.values[EV_QUERY_RESULT] = TextureHeight;
  else fake.values[id] = value;
  FakeEngineConsoleValue(id, value);
}
}  // namespace

std::vector<std::string> XgDefsTest::sounds;

int XgDefsTest::TextureNumber(const std::string& name) { return TextureNum(name.c_str()); }

void XgDefsTest::StartLevel(const wad::MapDesc& map) {
  AddMap("MAP01", map, true);
  // A failed assertion returns from StartLevel only, leaving XG_Init undone and player unchanged
  // while the test goes on.
  ASSERT_EQ(P_SetupLevel(1, 1, 0, 2), 1) << TakeLog();
  XG_Init();
  player = players[0].plr && players[0].plr->mo ? static_cast<Mobj*>(players[0].plr->mo) : nullptr;
  // Drops sounds logged during set-up, so a test sees only those made after this call.
  sounds.clear();
}

void XgDefsTest::Tics(int n) {
  for (int i = 0; i < n; i++) {
    // Ticks before advancing the time, so the first tic runs at the level's current leveltime.
    XG_Ticker();
    leveltime++;
  }
}

// Written ahead of the test's own text in the same file. A flag missing here, such as lref_tagged,
// has to be defined by the test. Numbers are not unique: spref_index and spref_current_floor are
// both 5.
const char* XgDefsTest::kFlags = R"(
Flag { ID = "ltc_chain_sequence"; Value = 1; }
Flag { ID = "ltc_plane_move"; Value = 2; }
Flag { ID = "ltc_build_stairs"; Value = 3; }
Flag { ID = "ltc_damage"; Value = 4; }
Flag { ID = "ltc_power"; Value = 5; }
Flag { ID = "ltc_line_type"; Value = 6; }
Flag { ID = "ltc_sector_type"; Value = 7; }
Flag { ID = "ltc_sector_light"; Value = 8; }
Flag { ID = "ltc_activate"; Value = 9; }
Flag { ID = "ltc_key"; Value = 10; }
Flag { ID = "ltc_music"; Value = 11; }
Flag { ID = "ltc_line_count"; Value = 12; }
Flag { ID = "ltc_end_level"; Value = 13; }
Flag { ID = "ltc_disable_if_active"; Value = 14; }
Flag { ID = "ltc_enable_if_active"; Value = 15; }
Flag { ID = "ltc_explode"; Value = 16; }
Flag { ID = "ltc_plane_texture"; Value = 17; }
Flag { ID = "ltc_wall_texture"; Value = 18; }
Flag { ID = "ltc_command"; Value = 19; }
Flag { ID = "ltc_sound"; Value = 20; }
Flag { ID = "ltt_chain"; Value = 2; }
Flag { ID = "ltf_active"; Value = 0x1; }
Flag { ID = "ltf_player_use_a"; Value = 0x2; }
Flag { ID = "ltf_any_cross_a"; Value = 0x20; }
Flag { ID = "ltf_player_cross_a"; Value = 0x80; }
Flag { ID = "ltf_ticker_a"; Value = 0x8000000; }
Flag { ID = "ltf_ticker_d"; Value = 0x10000000; }
Flag { ID = "ltf2_when_act"; Value = 0x1; }
Flag { ID = "ltf2_when_deact"; Value = 0x2; }
Flag { ID = "ltf2_single"; Value = 0x40000; }
Flag { ID = "ltf2_skills"; Value = 0xE00000; }
Flag { ID = "ltf2_multi"; Value = 0x180000; }
Flag { ID = "ltf2_tag_chain"; Value = 0x10000000; }
Flag { ID = "sf_gravity"; Value = 0x100; }
Flag { ID = "scef_player_a"; Value = 0x1; }
State { ID = "S0"; Tics = -1; }
Thing { ID = "IMP"; }
Flag { ID = "chsf_deactivate"; Value = 1; }
Flag { ID = "chsf_loop"; Value = 2; }
Flag { ID = "spref_front"; Value = 1; }
Flag { ID = "spref_tagged"; Value = 2; }
Flag { ID = "spref_line_tagged"; Value = 3; }
Flag { ID = "spref_index"; Value = 5; }
Flag { ID = "cpref_line_tagged"; Value = 9; }
Flag { ID = "spref_highest_floor"; Value = 7; }
Flag { ID = "spref_current_floor"; Value = 5; }
Flag { ID = "spref_front_ceiling"; Value = 2; }
Music { ID = "intro"; Lump = "D_INTRO"; }
Music { ID = "song"; Lump = "D_SONG"; }
Sound { ID = "none"; }
Sound { ID = "doropn"; Lump = "DSDOROPN"; }
Sound { ID = "swtchn"; Lump = "DSSWTCHN"; }
)";

void XgDefsTest::SetUp() {
  // Comes first so that the exports set below replace those of the base fixture.
  LevelTest::SetUp();
  sounds.clear();
  SetExport(export_ordinal::R_TextureNumForName, reinterpret_cast<void*>(&TextureNumOrWall));
  SetExport(export_ordinal::R_LookupTextureNum, reinterpret_cast<void*>(&TextureNum));
  SetExport(export_ordinal::R_GetTextureName, reinterpret_cast<void*>(&TextureName));
  SetExport(export_ordinal::S_PlaySoundShared, reinterpret_cast<void*>(&SoundShared));
  SetExport(export_ordinal::S_PlaySoundForPlayer, reinterpret_cast<void*>(&SoundForPlayer));
  SetExport(export_ordinal::S_StopMatchingSounds, reinterpret_cast<void*>(&StopSounds));
  SetExport(export_ordinal::BW_SetValue, reinterpret_cast<void*>(&SetValue));
  defGameGetValue = GameValue;
  defCallHooks = NoHooks;
  SetExport(export_ordinal::Def_Get, BW_ExportTable()->fn[export_ordinal::Def_Get]);
  XG_ReloadTypes();
}

void XgDefsTest::ReadDefs(const std::string& qed) {
  std::string path = dir.file("xg.qed");
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs(kFlags, f);
  fputs(qed.c_str(), f);
  // Closing flushes the text to disk before the engine opens the file.
  fclose(f);
  // A second ReadDefs in one test drops the earlier definitions before reading the new ones.
  if (defsRead) Def_Destroy();
  Def_SetMainFile(path.c_str());
  Def_Init();
  BW_ReadDefs();
  defsRead = true;
}

void XgDefsTest::TearDown() {
  XG_ReloadTypes();
  if (defsRead) Def_Destroy();
  defsRead = false;
  defGameGetValue = kDefaultGameValue;
  // The main file name outlives the fixture, and would otherwise still point into this test's
  // temporary directory.
  Def_SetMainFile(">Defs\\Brimwold.qed");
  LevelTest::TearDown();
}
