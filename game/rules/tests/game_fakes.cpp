/*
 * Lets the game rules run in tests without a full engine: a copy of the real export table gets
 * chosen entries replaced by local functions, which serve lumps, values and players from one
 * global record or write the calls down in it. Setup rebuilds the record, then the table, then the
 * module's globals, so a test starts from a known state. The test adds lumps, arguments or single
 * exports, calls game code and reads the record. Entries that are not replaced still reach the
 * real engine, so teardown has to shut its files, console and arguments down.
 */
#include <strings.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <new>
#include <set>

#include "engine/core/main/bw_main.h"
#include "engine/core/console/con_main.h"
#include "engine/core/modules/exports.h"
#include "engine/core/base/m_args.h"
#include "engine/core/files/w_wad.h"
#include "game/rules/game/g_qgl.h"
#include "game_fixture.h"
#include "kv/values.h"

extern const EngineExports* kv_engine_exports;

FakeEngine fake;
State GameTest::states[600];
MobjInfo GameTest::mobjInfo[40];
char* GameTest::texts[400];

// Some values are commands: setting them has an effect at once besides being stored. The specials
// fixture replaces BW_SetValue and calls this too, so console lines still run there.
void FakeEngineConsoleValue(int id, intptr_t value) {
  if (id == EV_MAP_CONSOLE_LINE) {
    const auto* line = reinterpret_cast<const MapConsoleLine*>(value);
    Con_ExecuteLineFrom(line->text, line->silent, line->source);
  } else if (id == EV_RESTRICT_COMMAND) {
    Con_RestrictCommand(reinterpret_cast<const char*>(value));
  }
}

namespace {

#define KV_ORD(ord, ret, name, params, args) constexpr int ORD_##name = ord;
KV_EXPORTS(KV_ORD, KV_ORD)
#undef KV_ORD

std::string Format(const char* fmt, va_list ap) {
  char buf[4096];
  vsnprintf(buf, sizeof(buf), fmt, ap);
  return buf;
}

// Searches from the end, so the lump added last wins: with MAP01 at 0 and again at 5 the answer is
// 5. Case does not matter, and a longer query is judged by its first 8 characters.
int FindLump(const char* name) {
  for (int i = static_cast<int>(fake.lumps.size()) - 1; i >= 0; i--)
    if (!strncasecmp(fake.lumps[i].first.c_str(), name, 8) && fake.lumps[i].first.size() == strnlen(name, 8))
      return i;
  return -1;
}

int W_FindNumForName_(const char* name) { return FindLump(name); }
int W_GetNumForName_(const char* name) {
  int i = FindLump(name);
  if (i < 0) Con_FatalError("W_GetNumForName: %s not found!\n", name);
  return i;
}
const char* W_LumpName_(int lump) { return fake.lumps.at(lump).first.c_str(); }
// Walks upwards, unlike FindLump, and keeps its place in *position. With lumps A, B, A and a start
// of -1 it returns 0 and sets 1, then returns 2 and sets 3, then returns -1 with the position at
// the end.
int W_FindNextLumpNum_(const char* name, int* position) {
  int from = *position;
  *position = static_cast<int>(fake.lumps.size());
  for (int i = from < 0 ? 0 : from; i < static_cast<int>(fake.lumps.size()); i++)
    if (!strncasecmp(fake.lumps[i].first.c_str(), name, 8) && fake.lumps[i].first.size() == strnlen(name, 8)) {
      *position = i + 1;
      return i;
    }
  return -1;
}
int W_LumpLength_(int lump) { return static_cast<int>(fake.lumps.at(lump).second.size()); }
void W_ReadLump_(int lump, void* dest) {
  const auto& data = fake.lumps.at(lump).second;
  if (!data.empty()) memcpy(dest, data.data(), data.size());
}
// The cached lumps are copies of the fake's own; every other block is the
// engine's zone memory (the game's Z_Malloc), freed by the engine.
std::set<void*> lumpCopies;
void* W_CacheLumpNum_(int lump, int tag) {
  const auto& data = fake.lumps.at(lump).second;
  // The extra byte makes an empty lump get a pointer of its own, as malloc(0) may return null. A
  // new copy is made on each call, so changes to one do not reach the record or another copy.
  void* copy = malloc(data.size() + 1);
  if (!data.empty()) memcpy(copy, data.data(), data.size());
  lumpCopies.insert(copy);
  return copy;
}
void Z_Free_(void* ptr) {
  if (lumpCopies.erase(ptr)) {
    free(ptr);
    return;
  }
  // Must go through the real table: in the local one this entry is Z_Free_ itself, which would
  // then call itself without end.
  if (ptr) reinterpret_cast<void (*)(void*)>(BW_ExportTable()->fn[ORD_Z_Free])(ptr);
}
void Z_CheckHeap_() {}

intptr_t BW_GetValue_(int id) {
  if (id == EV_TRANSLATION_TABLES) return reinterpret_cast<intptr_t>(fake.translation);
  auto it = fake.values.find(id);
  return it == fake.values.end() ? 0 : it->second;
}
void BW_SetValue_(int id, intptr_t value) {
  fake.values[id] = value;
  FakeEngineConsoleValue(id, value);
}
EnginePlayer* BW_GetPlayerRecord_(int player) { return &fake.players[player]; }
GameAction* B_RegisterActions_(GameAction* table) { return fake.actions = table; }
int BW_AddIWADPath_(const char* path) {
  fake.iwads.push_back(path);
  return 1;
}
int BW_AddStartupFile_(const char* path) {
  fake.startupFiles.push_back(path);
  return 1;
}
int BW_SetConfigName_(const char* name) {
  fake.configName = name;
  return 1;
}
void BW_SetMainDefsName_(const char* name) { fake.defsName = name; }

// The meaning of the result depends on the kind: values and map infos return 1 or 0 and fill out
// if it is given, while states return their number. A missing state is -1, since 0 is a state
// number too. The text pointer handed out belongs to the record and lasts until that entry changes
// or SetUp rebuilds it.
int Def_Get_(int kind, const char* key, void* out) {
  switch (kind) {
    case DEF_VALUE: {
      auto it = fake.defValues.find(key);
      if (it == fake.defValues.end()) return 0;
      if (out) *static_cast<const char**>(out) = it->second.c_str();
      return 1;
    }
    case DEF_STATE: {
      auto it = fake.defStates.find(key);
      return it == fake.defStates.end() ? -1 : it->second;
    }
    case DEF_MAPINFO: {
      auto it = fake.mapParTimes.find(key);
      if (it == fake.mapParTimes.end()) return 0;
      if (out) static_cast<MapInfoQuery*>(out)->parTime = it->second;
      return 1;
    }
    default: return 0;
  }
}

void Con_Log_(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fake.log += Format(fmt, ap);
  va_end(ap);
}
void Con_PrintWithFlags_(int flags, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fake.prints.emplace_back(flags, Format(fmt, ap));
  va_end(ap);
}
void Con_SetFontRecord_(const ConsoleFont* font) { fake.font = font; }

void Call(const std::string& what) { fake.calls.push_back(what); }
void R_SetViewBorderPatches_(const char* const* names) { fake.borders.assign(names, names + 9); }
void R_SetViewWindow_(int x, int y, int w, int h) {
  Call("R_SetViewWindow " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
       std::to_string(h));
}
int R_LookupTextureNum_(const char*) { return -1; }
int S_StartMusic_(const char* id, int looped) {
  Call(std::string("S_StartMusic ") + id + " " + std::to_string(looped));
  return 1;
}
int S_StartMusicByIndex_(int index, int looped) {
  Call("S_StartMusicByIndex " + std::to_string(index) + " " + std::to_string(looped));
  return 1;
}
void S_LocalSound_(int sound, MobjBase*, const float*, float) { Call("S_LocalSound " + std::to_string(sound)); }
// As the engine does it: a local sound at full volume.
void S_PlaySoundLocal_(int sound, MobjBase* emitter) { S_LocalSound_(sound, emitter, nullptr, 1); }
void S_StopMatchingSounds_(int, MobjBase*) { Call("S_StopMatchingSounds"); }
void GL_SetScreenFilter_(uint32_t) {}
void GL_RequestUpdate_(int) {}
void GL_UnbindTexture_() {}
void GL_DrawPatchFullScreen_(int lump) { Call("GL_DrawPatchFullScreen " + fake.lumps.at(lump).first); }
void GL_BindFlat_(int flat) { Call("GL_BindFlat " + std::to_string(flat)); }
void GL_DrawPatchPlain_(int x, int y, int lump) { Call("GL_DrawPatchPlain " + fake.lumps.at(lump).first); }
// Each number gets a leading space, so the result is joined straight to a call's name. %g drops
// trailing zeros and keeps six digits: 1.0 gives 1 and 0.25 gives 0.25, and a test must expect
// that text.
std::string Args(std::initializer_list<double> values) {
  std::string text;
  char buf[32];
  for (double v : values) {
    snprintf(buf, sizeof(buf), " %g", v);
    text += buf;
  }
  return text;
}
std::string LumpName(int lump) {
  return lump >= 0 && lump < static_cast<int>(fake.lumps.size()) ? fake.lumps[lump].first : std::to_string(lump);
}
void GL_DrawPatchCurrentColor_(int x, int y, int lump) {
  Call("GL_DrawPatchCurrentColor " + LumpName(lump) + Args({double(x), double(y)}));
}
void GL_BindPatch_(int lump) { Call("GL_BindPatch " + LumpName(lump)); }
void GL_DrawColorRect_(float x, float y, float w, float h, float r, float g, float b, float a) {
  Call("GL_DrawColorRect" + Args({x, y, w, h, r, g, b, a}));
}
void GL_DrawTiledRect_(int x, int y, int w, int h, int tw, int th) {
  Call("GL_DrawTiledRect" + Args({double(x), double(y), double(w), double(h), double(tw), double(th)}));
}
void GL_SetColorRGBA_(float r, float g, float b, float a) { Call("GL_SetColorRGBA" + Args({r, g, b, a})); }

// The renderer library as the game sees it: every call is written down.
void Qgl(const std::string& what) { fake.qgl.push_back(what); }
void QG_Clear_(int bits) { Qgl("QG_Clear" + Args({double(bits)})); }
int QG_GetIntegerv_(int name, int* values) {
  auto it = fake.qglIntegers.find(name);
  values[0] = it == fake.qglIntegers.end() ? 0 : it->second;
  return 1;
}
int QG_GetInteger_(int name) {
  auto it = fake.qglIntegers.find(name);
  return it == fake.qglIntegers.end() ? 0 : it->second;
}
void QG_Scissor_(int x, int y, int w, int h) { Qgl("QG_Scissor" + Args({double(x), double(y), double(w), double(h)})); }
void QG_Color4ub_(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Qgl("QG_Color4ub" + Args({double(r), double(g), double(b), double(a)}));
}
int QG_Enable_(int cap) { Qgl("QG_Enable" + Args({double(cap)})); return 1; }
void QG_Disable_(int cap) { Qgl("QG_Disable" + Args({double(cap)})); }
void QG_Func_(int func, int p1, int p2) { Qgl("QG_Func" + Args({double(func), double(p1), double(p2)})); }
// Gives the same name each time, so tests can expect 77 in the binds that follow but cannot tell
// two textures apart.
unsigned QG_NewTexture_() { Qgl("QG_NewTexture"); return 77; }
void QG_DeleteTextures_(int count, const unsigned* names) { Qgl("QG_DeleteTextures" + Args({double(names[0])})); }
int QG_TexImage_(int format, int w, int h, int mipmap, const void*) {
  Qgl("QG_TexImage" + Args({double(format), double(w), double(h), double(mipmap)}));
  return 1;
}
void QG_TexParameter_(int pname, int param) { Qgl("QG_TexParameter" + Args({double(pname), double(param)})); }
void QG_Bind_(unsigned texture) { Qgl("QG_Bind" + Args({double(texture)})); }
void QG_MatrixMode_(int mode) { Qgl("QG_MatrixMode" + Args({double(mode)})); }
void QG_PushMatrix_() { Qgl("QG_PushMatrix"); }
void QG_PopMatrix_() { Qgl("QG_PopMatrix"); }
void QG_LoadIdentity_() { Qgl("QG_LoadIdentity"); }
void QG_Translatef_(float x, float y, float z) { Qgl("QG_Translatef" + Args({x, y, z})); }
void QG_Rotatef_(float a, float x, float y, float z) { Qgl("QG_Rotatef" + Args({a, x, y, z})); }
void QG_Scalef_(float x, float y, float z) { Qgl("QG_Scalef" + Args({x, y, z})); }
void QG_Color3f_(float r, float g, float b) { Qgl("QG_Color3f" + Args({r, g, b})); }
void QG_Color4f_(float r, float g, float b, float a) { Qgl("QG_Color4f" + Args({r, g, b, a})); }
// The vector forms are recorded under the names of the plain ones, so a test does not depend on
// which form the code picked.
void QG_Color3fv_(const float* c) { Qgl("QG_Color3f" + Args({c[0], c[1], c[2]})); }
void QG_Color4fv_(const float* c) { Qgl("QG_Color4f" + Args({c[0], c[1], c[2], c[3]})); }
void QG_Color3ub_(uint8_t r, uint8_t g, uint8_t b) { Qgl("QG_Color3ub" + Args({double(r), double(g), double(b)})); }
void QG_Ortho_(float l, float t, float r, float b, float n, float f) { Qgl("QG_Ortho" + Args({l, t, r, b, n, f})); }
void QG_Begin_(int mode) { Qgl("QG_Begin" + Args({double(mode)})); }
void QG_End_() { Qgl("QG_End"); }
void QG_Vertex2f_(float x, float y) { Qgl("QG_Vertex2f" + Args({x, y})); }
void QG_TexCoord2f_(float s, float t) { Qgl("QG_TexCoord2f" + Args({s, t})); }

// Looks entries up by name, and an unlisted name gives null. A new QG_ fake must be added to this
// list as well as defined above.
void* BW_GetQGLProc_(const char* name) {
#define KV_FAKE_QGL(n) \
  if (!strcmp(name, #n)) return reinterpret_cast<void*>(&n##_);
  KV_FAKE_QGL(QG_Clear) KV_FAKE_QGL(QG_GetIntegerv) KV_FAKE_QGL(QG_Enable) KV_FAKE_QGL(QG_Disable)
  KV_FAKE_QGL(QG_Func) KV_FAKE_QGL(QG_NewTexture) KV_FAKE_QGL(QG_DeleteTextures) KV_FAKE_QGL(QG_TexImage)
  KV_FAKE_QGL(QG_TexParameter) KV_FAKE_QGL(QG_Bind) KV_FAKE_QGL(QG_MatrixMode) KV_FAKE_QGL(QG_PushMatrix)
  KV_FAKE_QGL(QG_PopMatrix) KV_FAKE_QGL(QG_LoadIdentity) KV_FAKE_QGL(QG_Translatef) KV_FAKE_QGL(QG_Rotatef)
  KV_FAKE_QGL(QG_Scalef) KV_FAKE_QGL(QG_Color3f) KV_FAKE_QGL(QG_Color4f) KV_FAKE_QGL(QG_Color3fv)
  KV_FAKE_QGL(QG_Color4fv) KV_FAKE_QGL(QG_Color3ub) KV_FAKE_QGL(QG_Ortho) KV_FAKE_QGL(QG_Begin) KV_FAKE_QGL(QG_End)
  KV_FAKE_QGL(QG_Vertex2f) KV_FAKE_QGL(QG_TexCoord2f) KV_FAKE_QGL(QG_GetInteger) KV_FAKE_QGL(QG_Scissor)
  KV_FAKE_QGL(QG_Color4ub)
#undef KV_FAKE_QGL
  return nullptr;
}
int Sys_ElapsedTics_() { return fake.elapsedTics; }
int M_SaveScreenshotTGA_(const char* name, int bits) {
  // A file is really written, so code that looks for the screenshot on disk finds it.
  std::ofstream(name) << "shot";
  Call(std::string("M_SaveScreenshotTGA ") + name + " " + std::to_string(bits));
  return 1;
}

EngineExports table;

void BuildTable() {
  // Starting from the real table keeps the entries that are not replaced working, and throws away
  // what SetExport changed in an earlier test. FAKE ties each export to the function of the same
  // name with an underscore.
  table = *BW_ExportTable();
#define FAKE(name) table.fn[ORD_##name] = reinterpret_cast<void*>(&name##_)
  FAKE(W_FindNumForName); FAKE(W_GetNumForName); FAKE(W_LumpLength); FAKE(W_ReadLump); FAKE(W_CacheLumpNum);
  FAKE(W_LumpName); FAKE(W_FindNextLumpNum);
  FAKE(Z_Free); FAKE(Z_CheckHeap);
  FAKE(BW_GetValue); FAKE(BW_SetValue); FAKE(BW_GetPlayerRecord); FAKE(BW_GetQGLProc); FAKE(B_RegisterActions);
  FAKE(BW_AddIWADPath); FAKE(BW_AddStartupFile); FAKE(BW_SetConfigName); FAKE(BW_SetMainDefsName);
  FAKE(Def_Get); FAKE(Con_Log); FAKE(Con_PrintWithFlags); FAKE(Con_SetFontRecord);
  FAKE(R_SetViewBorderPatches); FAKE(R_SetViewWindow); FAKE(R_LookupTextureNum);
  FAKE(S_StartMusic); FAKE(S_StartMusicByIndex); FAKE(S_LocalSound); FAKE(S_PlaySoundLocal); FAKE(S_StopMatchingSounds);
  FAKE(GL_SetScreenFilter); FAKE(GL_RequestUpdate); FAKE(GL_UnbindTexture); FAKE(GL_DrawPatchFullScreen);
  FAKE(GL_BindFlat); FAKE(GL_DrawPatchPlain); FAKE(Sys_ElapsedTics); FAKE(M_SaveScreenshotTGA);
  FAKE(GL_DrawPatchCurrentColor); FAKE(GL_BindPatch); FAKE(GL_DrawColorRect); FAKE(GL_DrawTiledRect);
  FAKE(GL_SetColorRGBA);
#undef FAKE
}

}  // namespace

void GameTest::SetUp() {
  // Rebuilt in place, so the address of fake stays the same while its contents go back to their
  // defaults. Values must be set after this, and pointers into its old strings and lists are dead.
  fake.~FakeEngine();
  new (&fake) FakeEngine();
  fake.values[EV_CONSOLEPLAYER] = 0;
  fake.players[0].inGame = 1;
  BuildTable();
  kv_engine_exports = &table;
  BW_InitConsole();
  ArgInit("Kelvarne");
  memset(states, 0, sizeof(states));
  memset(mobjInfo, 0, sizeof(mobjInfo));
  memset(texts, 0, sizeof(texts));

  // The module's state as after a fresh start.
  gameState = GS_DEMOSCREEN;
  gameAction = GAV_NOTHING;
  gameMode = GM_UNDETERMINED;
  gameMission = MI_NONE;
  gameSkill = 2, gameEpisode = 1, gameMap = 1;
  demoSequence = -1;
  advanceDemo = 0;
  pageTics = 0;
  pageName = nullptr;
  // Both random indices start at 0, so a test draws the same numbers on each run.
  prndIndex = rndIndex = 0;
  paused = pauseRequest = 0;
  menuActive = 0;
  viewSize = viewSizeVar = 10;
  leveltime = mapTime = 0;
  forwardMove[0] = 25, forwardMove[1] = 50;
  sideMove[0] = 24, sideMove[1] = 40;
  fastMonsters = 0;
  deathmatch = respawnParm = noMonstersParm = fastParm = devParm = 0;
  skipBriefing = 0;
  povDirection = -1;
  povLook = povLookTarget = 0;
  G_ClearInput();
  for (Player& p : players) p = Player{};
  G_SetConfigDefaults();
}

// The caller must match the entry's real signature, as the cast to void* hides it. The change
// lasts until the next SetUp builds the table again.
void GameTest::SetExport(int ordinal, void* fn) { table.fn[ordinal] = fn; }

void GameTest::UseFakeRenderer() { G_FetchRendererEntries(); }

void GameTest::TearDown() {
  W_Shutdown();
  Con_Shutdown();
  ArgShutdown();
}

// Replaces the arguments and does not add to them. The program name is put in front, as in a real
// command line.
void GameTest::SetArgs(const std::string& line) {
  ArgShutdown();
  ArgInit(("Kelvarne " + line).c_str());
}

void GameTest::AddLump(const std::string& name, const std::string& data) {
  fake.lumps.emplace_back(name, std::vector<uint8_t>(data.begin(), data.end()));
}

// Swaps the fake lump list for real files: the listed functions go back to the engine's own, so
// lumps from AddLump are no longer found by name. A file that fails to open leaves the function
// early, with the fakes still in place.
void GameTest::UseWadFiles(const std::vector<std::string>& paths) {
  W_Shutdown();
  for (const std::string& path : paths) ASSERT_EQ(W_AddFile(path.c_str()), 1) << path;
  const EngineExports* real = BW_ExportTable();
  for (int ord : {ORD_W_FindNumForName, ORD_W_GetNumForName, ORD_W_LumpLength, ORD_W_ReadLump, ORD_W_LumpName,
                  ORD_W_FindNextLumpNum})
    table.fn[ord] = real->fn[ord];
}

// The table points at the local pointers, so these are static and stay valid after the return. A
// given base is copied; its size, version, states, object infos and texts are then replaced by the
// fixture's. GetGameAPI hands the table over before G_PreInit runs.
void GameTest::StartModule(const EngineApiTable* base) {
  static EngineApiTable engine;
  static State* statesPtr;
  static MobjInfo* infoPtr;
  static char** textsPtr;
  statesPtr = states;
  infoPtr = mobjInfo;
  textsPtr = texts;
  engine = base ? *base : EngineApiTable{};
  engine.size = sizeof(EngineApiTable);
  engine.version = KV_ENGINE_VERSION;
  engine.states = &statesPtr;
  engine.mobjInfo = &infoPtr;
  engine.texts = &textsPtr;
  GetGameAPI(&engine);
  G_PreInit();
}

// Empties the log as it reads it, so a second call returns only what was logged since.
std::string GameTest::TakeLog() {
  std::string text;
  text.swap(fake.log);
  return text;
}
