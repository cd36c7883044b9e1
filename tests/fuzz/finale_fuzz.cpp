// Fuzz target: finale scripts. Whatever the script, the interpreter reads
// only inside it and its token buffer, keeps its pictures' frames and the
// names of pictures and texts inside their records, and counts its times
// and positions without overflow, over a run of tics with skip requests.
// fuzz-sources: tests/fuzz/finale_interpreter.cpp tests/fuzz/finale_commands.cpp
#undef KV_ENGINE
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/rules/g_local.h"
#include "game/rules/game/g_qgl.h"
#include "game/rules/net/d_net.h"
#include "game/rules/level/p_setup.h"
#include "game/ui/finale/f_local.h"
#include "game/ui/hud/hu_local.h"
#include "game_exports_stub.h"
#include "kv/sprite_info.h"

// The game's state that the interpreter reads and sets.
EngineApiTable engineTable;
Player players[GAME_MAXPLAYERS];
QglTable gqgl;
PatchInfo hu_font_a[HU_FONTSIZE], hu_font_b[HU_FONTSIZE];
int gameAction, gameState, gameMode, gameMission, deathmatch, automapActive, secretExit, skipBriefing;
int levelStartTic, leveltime, mapTime;
int verbose;
void NetSv_Finale(int, const char*) {}
void P_StartLevelMusic() {}

namespace {
// A small directory: a name that begins with a letter from A to M is a
// lump of 4096 bytes.
std::vector<uint8_t> g_lumpBytes(4096, 0);
int FindLump(const char* name) { return name && name[0] >= 'A' && name[0] <= 'M' ? name[0] - 'A' : -1; }
int LumpLength(int lump) { return lump >= 0 && lump < 13 ? 4096 : 0; }
void* CacheLump(int lump, int) { return lump >= 0 && lump < 13 ? g_lumpBytes.data() : nullptr; }
void ChangeTag(void*, int) {}
void Log(const char*, ...) {}
int DefGet(int, const char*, void*) { return 0; }
intptr_t GetValue(int) { return 0; }
void Nothing() {}
void IntNothing(int) {}
void IntIntNothing(int, int) {}
void SpriteFrame(int, int, SpriteFrameInfo* info) { *info = SpriteFrameInfo{}; }
void Sound(int, MobjBase*) {}
void SoundAtVolume(int, MobjBase*, float) {}
int StartMusic(const char*, int) { return 1; }
void Filter(uint32_t) {}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace fuzz_exports;
  Set(ORD_W_FindNumForName, &FindLump);
  Set(ORD_W_LumpLength, &LumpLength);
  Set(ORD_W_CacheLumpNum, &CacheLump);
  Set(ORD_Z_ChangeTag, &ChangeTag);
  Set(ORD_Con_Log, &Log);
  Set(ORD_Def_Get, &DefGet);
  Set(ORD_BW_GetValue, &GetValue);
  Set(ORD_GL_UnbindTexture, &Nothing);
  Set(ORD_GL_BindFlat, &IntNothing);
  Set(ORD_GL_BindRawScreen, &IntIntNothing);
  Set(ORD_R_SpriteFrameInfo, &SpriteFrame);
  Set(ORD_S_PlaySoundLocal, &Sound);
  Set(ORD_S_PlaySoundLocalAtVolume, &SoundAtVolume);
  Set(ORD_S_StartMusic, &StartMusic);
  Set(ORD_S_HaltMusic, &Nothing);
  Set(ORD_GL_SetScreenFilter, &Filter);
  return 0;
}

namespace {
template <size_t N>
void CheckTerminated(const char (&field)[N]) {
  if (strnlen(field, N) >= N) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  std::string script(reinterpret_cast<const char*>(data), size);
  FI_Start(script.c_str(), size & 1);
  for (int tic = 0; tic < 120 && fi.active; tic++) {
    FI_Ticker();
    if (tic % 50 == 49) FI_SkipRequest();
    if (fi.cursor < fi.script || fi.cursor > fi.scriptEnd) abort();
    CheckTerminated(fi.token);
    for (const FiPic& pic : fiPics) {
      CheckTerminated(pic.name);
      if (pic.frame < 0 || pic.frame >= FI_MAX_FRAMES) abort();
    }
    for (const FiText& text : fiTexts) CheckTerminated(text.name);
  }
  FI_End();
  return 0;
}
