// kvdefdump DEFS_DIR OUT_FILE
//
// Reads the game's definition set in DEFS_DIR with the engine's own reader,
// the way the start-up reads it (the main file Corva/Corva.qed and its
// includes, then -defs Ostyl/KVObjects.qed Ostyl/KVSprites.qed), linked to
// the game's action names, and writes the run-time tables built from it as
// tab-separated text, one record a line:
//   thing  N id editor-number spawn see pain melee missile crash death xdeath
//          raise see-sound attack-sound pain-sound death-sound active-sound
//          flags flags2 flags3 height
//   state  N id sprite-name frame tics action-name next-state
//   sprite N name
//   sound  N id lump link
//   music  N id lump
//   text   N id
// State and sound references are numbers (-1: none or unknown); height is
// fixed point. An action name is the name of the game's action the state's
// run-time action is, empty for none. check_defs.py --engine-dump reads it.
// The reading's log (with -verbose: unknown references, mended loops of
// zero-tic states) goes to the standard output.
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "engine/core/defs/def_main.h"
#include "engine/core/base/m_args.h"
#include "engine/core/tests/game_actions.h"
#include "platform/fs/fs_path.h"

namespace {

constexpr int kMaxActions = 256;
constexpr int kNumActions = sizeof(kv_test::kGameActions) / sizeof(kv_test::kGameActions[0]) - 1;
static_assert(kNumActions < kMaxActions);

// One function of its own per action, so that a run-time action names its
// entry of the table.
volatile int g_lastAction;
template <int N>
void Stub() {
  g_lastAction = N;
}
template <int... N>
constexpr auto MakeStubs(std::integer_sequence<int, N...>) {
  return std::array<void (*)(), sizeof...(N)>{&Stub<N>...};
}
const auto kStubs = MakeStubs(std::make_integer_sequence<int, kMaxActions>{});

ActionLink g_links[kMaxActions + 1];

intptr_t GameValue(int id) { return id == GV_ACTION_LINKS ? reinterpret_cast<intptr_t>(g_links) : 0; }
int NoHooks(int) { return 0; }

const char* ActionName(void (*func)()) {
  if (!func) return "";
  for (int i = 0; i < kNumActions; i++)
    if (g_links[i].func == func) return g_links[i].name;
  return "?";
}

const char* SpriteName(int n) { return n >= 0 && n < countSprNames.num ? sprnames[n].name : ""; }

void Dump(FILE* out) {
  for (int i = 0; i < countMobjInfo.num; i++) {
    const MobjInfo& m = mobjInfo[i];
    fprintf(out, "thing\t%d\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n", i,
            defs.things[i].id, m.vornEdNum, m.spawnState, m.seeState, m.painState, m.meleeState, m.missileState,
            m.crashState, m.deathState, m.xdeathState, m.raiseState, m.seeSound, m.attackSound, m.painSound,
            m.deathSound, m.activeSound, m.flags, m.flags2, m.flags3, m.height);
  }
  for (int i = 0; i < countStates.num; i++) {
    const State& s = states[i];
    fprintf(out, "state\t%d\t%s\t%s\t%d\t%d\t%s\t%d\n", i, defs.states[i].id, SpriteName(s.sprite), s.frame, s.tics,
            ActionName(s.action), s.nextState);
  }
  for (int i = 0; i < countSprNames.num; i++) fprintf(out, "sprite\t%d\t%s\n", i, sprnames[i].name);
  for (int i = 0; i < countSounds.num; i++)
    fprintf(out, "sound\t%d\t%s\t%s\t%d\n", i, defs.sounds[i].id, sounds[i].lumpName,
            sounds[i].link ? static_cast<int>(sounds[i].link - sounds) : -1);
  for (int i = 0; i < defs.count[DEFK_MUSIC].num; i++)
    fprintf(out, "music\t%d\t%s\t%s\n", i, defs.music[i].id, defs.music[i].lumpName);
  for (int i = 0; i < countTexts.num; i++) fprintf(out, "text\t%d\t%s\n", i, defs.text[i].id);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: kvdefdump DEFS_DIR OUT_FILE\n");
    return 2;
  }
  for (int i = 0; i < kNumActions; i++) g_links[i] = {kv_test::kGameActions[i].name, kStubs[i]};
  g_links[kNumActions] = {nullptr, nullptr};

  // The set is read from the folder that holds Defs, as from the program's base.
  std::filesystem::path defsDir = std::filesystem::absolute(argv[1]).lexically_normal();
  if (defsDir.filename().empty()) defsDir = defsDir.parent_path();
  std::string base = defsDir.parent_path().string() + "/";
  std::string defsName = defsDir.filename().string();
  FS_SetBaseDir(base.c_str());

  std::string args = "kvdefdump -verbose -defs >" + defsName + "\\Ostyl\\KVObjects.qed >" + defsName + "\\Ostyl\\KVSprites.qed";
  std::string mainFile = ">" + defsName + "\\Corva\\Corva.qed";
  ArgInit(args.c_str());
  defGameGetValue = GameValue;
  defCallHooks = NoHooks;
  Def_SetMainFile(mainFile.c_str());
  Def_Init();
  BW_ReadDefs();

  FILE* out = fopen(argv[2], "w");
  if (!out) {
    fprintf(stderr, "kvdefdump: cannot write %s\n", argv[2]);
    Def_Destroy();
    ArgShutdown();
    return 1;
  }
  Dump(out);
  int bad = ferror(out) | fclose(out);
  Def_Destroy();
  ArgShutdown();
  if (bad) {
    fprintf(stderr, "kvdefdump: writing %s failed\n", argv[2]);
    return 1;
  }
  return 0;
}
