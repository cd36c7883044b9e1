// Fuzz target: whole PWADs through level setup and a few tics. The input is
// a PWAD image; the engine's own WAD reader takes it into the lump
// directory (or refuses it), its BW_DEFNS lumps go through the definition
// reader and its SNAPWELT lump through the patch reader onto what they
// defined, then the game sets up its MAP01 (map lumps and their GL nodes)
// and runs 35 tics of the players and the world. Whatever the bytes, each
// reader takes what it can or refuses with a message, and a level that was
// set up runs its tics; the sanitizers and the checks below find the rest.
//
// The target links the game module and the engine around the level-setup
// fixture of the game's tests, so run_fuzz.sh builds it with a build of its
// own made with clang. Its seeds are maps of the project's WAD writer,
// written when the fuzzer starts (-kv_seeds=DIR): rooms with doors,
// scrolling walls and lights, with definitions and a patch beside them.
// fuzz-cmake-target: level_fuzz
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/core/defs/def_main.h"
#include "engine/core/files/w_wad.h"
#include "kv/values.h"
#include "kv_test.h"
#include "engine/core/modules/exports.h"
#include "game/rules/level/tests/level_fixture.h"
#include "game/rules/player/p_player.h"
#include "plugins/patchread/patchread.h"
#include "tools/wadwriter/wad_writer.h"

PatchReader patch;
// The patch reader's includes of other files: the target reads no file but the PWAD.
bool LoadPatchText(const char*, char**, size_t*) { return false; }

namespace {

class Harness : public LevelTest {
 public:
  void TestBody() override {}
};

std::string g_dir;

template <size_t N>
void CheckTerminated(const char (&field)[N]) {
  if (strnlen(field, N) >= N) abort();
}

// The PWAD's definitions: each BW_DEFNS lump read into a database of its
// own, the SNAPWELT lump applied to it, as the engine and the patch
// reader's plug-in do at start-up.
void ReadDefinitions() {
  DefDatabase db;
  QED_InitDatabase(&db);
  int position = 0;
  for (int lump; (lump = W_FindNextLumpNum("BW_DEFNS", &position)) >= 0;) {
    int length = W_LumpLength(lump);
    if (length <= 0) continue;
    std::string text(static_cast<size_t>(length), '\0');
    W_ReadLump(lump, text.data());
    int result = QED_ReadData(&db, 0, text.data(), text.size(), "BW_DEFNS");
    if (result == 0 && strncmp(QED_ErrorMessage(), "Line ", 5) != 0) abort();  // a refusal says where
  }
  int snapwelt = W_FindNumForName("SNAPWELT");
  if (snapwelt >= 0 && W_LumpLength(snapwelt) > 0) {
    std::string text(static_cast<size_t>(W_LumpLength(snapwelt)) + 1, '\0');  // writable and terminated
    W_ReadLump(snapwelt, text.data());
    patch = PatchReader{};
    patch.db = &db;
    ReadPatch(text.data(), text.size() - 1);
  }
  for (int k = 0; k < DEFK_COUNT; k++)
    if (db.count[k].num < 0 || db.count[k].num > db.count[k].max) abort();
  for (int i = 0; i < db.count[DEFK_THING].num; i++) CheckTerminated(db.things[i].id);
  for (int i = 0; i < db.count[DEFK_STATE].num; i++) CheckTerminated(db.states[i].sprite);
  QED_FreeDatabase(&db);
}

// ---- Seeds: maps of the WAD writer.

wad::Bytes Text(const char* text) { return wad::Bytes(text, text + strlen(text)); }

void AddLevel(wad::Writer& w, const wad::MapDesc& map) {
  w.addMap("MAP01", map);
  w.addGLMap("MAP01", map);
}

void WriteSeeds(const std::string& dir) {
  wad::MapDesc two = LevelTest::TwoRooms();
  // Three rooms in a row: a door between the first two, a wall that
  // scrolls, a blinking light, a lift and a second player start.
  wad::MapDesc three = two;
  three.rooms.push_back(wad::Room::rect(512, 0, 768, 256, 0, 96));
  three.rooms[0].edges.resize(4);
  three.rooms[0].edges[3].special = 48;  // the west wall scrolls
  three.rooms[1].special = 1;           // a blinking light
  three.rooms[1].ceiling = 0;           // a closed door ...
  three.rooms[0].edges[1].special = 1;  // ... that the shared line opens
  three.rooms[2].tag = 3;
  three.things.push_back({600, 128, 180, 2});
  struct Seed {
    const char* name;
    const wad::MapDesc* map;
    const char* defs;
    const char* snapwelt;
  } seeds[] = {
      {"two-rooms", &two, nullptr, nullptr},
      {"three-rooms-specials", &three, nullptr, nullptr},
      {"with-definitions", &two,
       "Header { Version = 5; }\n"
       "Sprite { ID = \"FUZZ\"; }\n"
       "State { ID = \"FUZZ1\"; Sprite = \"FUZZ\"; Frame = 0; Tics = 8; Next state = \"FUZZ1\"; }\n"
       "Thing { ID = \"FUZZ_THING\"; VornEd number = 7001; Spawn state = \"FUZZ1\"; Radius = 20; Height = 56; }\n",
       "Patch File for Snapwelt v3.0\nVorn version = 19\nPatch format = 6\n\n"
       "Thing 1 (Player)\nInitial health = 150\nSpeed = 12\n\nFrame 1\nDuration = 4\n"},
  };
  for (const Seed& s : seeds) {
    wad::Writer w;
    AddLevel(w, *s.map);
    if (s.defs) w.add("BW_DEFNS", Text(s.defs));
    if (s.snapwelt) w.add("SNAPWELT", Text(s.snapwelt));
    w.save(dir + "/" + s.name, /*iwad=*/false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; i++)
    if (!strncmp((*argv)[i], "-kv_seeds=", 10)) WriteSeeds((*argv)[i] + 10);
  char pattern[] = "/tmp/level_fuzz.XXXXXX";
  if (!mkdtemp(pattern)) abort();
  g_dir = pattern;
  if (chdir(g_dir.c_str()) != 0) abort();  // whatever the game writes goes here
  atexit([] { std::filesystem::remove_all(g_dir); });
  // The engine's console writes to standard output; the fuzzer reports on standard error.
  if (!freopen("/dev/null", "w", stdout)) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12 || size > (1 << 20)) return 0;
  const std::string path = g_dir + "/input.wad";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  fwrite(data, 1, size, f);
  fclose(f);

  Harness h;
  h.SetUp();
  W_Shutdown();
  FatalCatcher catcher;  // the program's end (a file that is no WAD, a map without GL nodes) ends this input only
  try {
    if (W_AddFile(path.c_str()) == 1) {
      // The game looks its lumps up in the engine's directory.
      const EngineExports* real = BW_ExportTable();
      for (int ord : {export_ordinal::W_FindNumForName, export_ordinal::W_GetNumForName, export_ordinal::W_LumpLength,
                      export_ordinal::W_ReadLump, export_ordinal::W_LumpName, export_ordinal::W_FindNextLumpNum,
                      export_ordinal::W_CacheLumpNum})
        GameTest::SetExport(ord, real->fn[ord]);
      fake.values[EV_NUMLUMPS] = numlumps;
      ReadDefinitions();
      if (P_SetupLevel(1, 1, 0, 2) == 1) {
        gameState = GS_LEVEL;
        for (int tic = 0; tic < 35; tic++) {
          for (Player& p : players)
            if (p.plr && p.plr->inGame && p.plr->mo) P_PlayerTic(&p);
          P_RunWorld();
        }
      }
    }
  } catch (const KvFatal& fatal) {
    if (fatal.message.empty()) abort();  // the end of the program says why
  }
  h.TearDown();
  remove(path.c_str());
  return 0;
}
