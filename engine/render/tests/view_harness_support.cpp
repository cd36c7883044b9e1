/*
 * Runs the real renderer for a test. Start brings up the zone, the arguments, the library, the WAD
 * files, the refresh data and texturing; Prepare then publishes a map, Place puts player 1 in it
 * and Draw renders and reads the window. Place looks up a subsector, so it needs a prepared map,
 * and Draw relies on the size stored by Start. The state behind this is the engine's globals, so
 * only one harness can run at a time.
 */
#include "view_harness.h"

#include <cstdio>
#include <cstring>

#include "engine/core/base/m_args.h"
#include "engine/core/base/m_misc.h"
#include "engine/core/base/m_tables.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/system/sys_library.h"
#include "engine/render/main/gl_main.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/level/r_prepare.h"
#include "engine/render/data/r_data.h"
#include "engine/render/view/r_view.h"
#include "engine/render/world/rend_world.h"
#include "kv/qgl.h"

bool ViewHarness::Start(int w, int h, const std::string& runDir, const std::vector<std::string>& files,
                        const char* skyFlat) {
  width = w;
  height = h;
  Z_InitWithSize(256 << 20);
  M_ResetCheckedFiles();
  M_InitAtanTable();
  ArgInit(("Kelvarne -window -width " + std::to_string(w) + " -height " + std::to_string(h) + " " + extraArgs).c_str());
  Sys_SetProgramDir(runDir.c_str());
  // Without the library it gives up here, before any WAD is opened.
  if (BW_InitQGL() != 1) return false;
  GL_Init();
  // The engine's own WAD, as the program loads it: the light texture.
  std::vector<std::string> all = files;
  std::string engineWad = runDir + "/Data/Brimwold.wad";
  // Opened only to learn whether it exists, so a run folder without this file still works.
  if (FILE* f = fopen(engineWad.c_str(), "rb")) {
    fclose(f);
    all.push_back(engineWad);
  }
  std::vector<const char*> list;
  // The pointers lead into the strings of all, which must not change until the files have been
  // opened.
  for (const std::string& f : all) list.push_back(f.c_str());
  list.push_back(nullptr);
  W_InitMultipleFiles(list.data());
  R_InitData();
  BW_ResetValues();
  // Set between the reset, which would undo it, and R_InitSkyFlat.
  if (skyFlat) BW_SetValue(EV_SKYFLAT_NAME, reinterpret_cast<intptr_t>(skyFlat));
  R_InitSkyFlat();
  GL_InitTexturing();
  Rend_StartUp();
  // Given on the engine's 320x200 scale, whatever the size of the real window.
  R_SetViewWindow(0, 0, 320, 200);
  return GL_IsStarted();
}

void ViewHarness::Stop() {
  // The player record belongs to the engine while mo points at this harness's mobj, so the link is
  // cut before the harness can go away.
  BW_GetPlayerRecord(0)->mo = nullptr;
  RL_FreeAllLists();
  GL_ShutdownTextureManager();
  R_ShutdownData();
  GL_Shutdown();
  BW_ShutdownQGL();
  W_Shutdown();
  Z_Shutdown();
  ArgShutdown();
  BW_ResetValues();
}

void ViewHarness::Prepare(FixtureMap& map, const char* name) {
  map.Publish();
  R_PrepareLevel(name, RPL_LINKS_ONLY);
  R_PrepareLevel(name, 15);
}

// Uses the harness's single mobj, cleared first, so a second call moves the viewer and keeps
// nothing of the earlier place. The object stands on the floor of the subsector found at the
// point.
EnginePlayer* ViewHarness::Place(fixed_t x, fixed_t y, angle_t angle, int eye, float look) {
  mobj = MobjBase{};
  mobj.x = x;
  mobj.y = y;
  mobj.angle = angle;
  mobj.subsector = R_SubsectorAtPoint(x, y);
  mobj.floorz = mobj.subsector->sector->floorHeight;
  mobj.ceilingz = mobj.subsector->sector->ceilingHeight;
  mobj.z = mobj.floorz;
  EnginePlayer* p = BW_GetPlayerRecord(0);
  p->mo = &mobj;
  // eye is in whole map units: 41 adds 41 * 65536. A product, unlike a shift, is also well defined
  // for a negative eye.
  p->viewZ = mobj.floorz + eye * 0x10000;
  p->lookDir = look;
  return p;
}

std::vector<uint8_t> ViewHarness::Draw(EnginePlayer* player) {
  R_DrawPlayerView(player);
  std::vector<uint8_t> f(size_t(width) * height * 3);
  qgl.QG_ReadPixels(0, 0, width, height, QGL_RGB, f.data());
  return f;
}

wad::MapLumps ReadMapLumps(int marker, int glMarker) {
  // Copies the lump, so the result does not depend on how long the cached data stays.
  auto lump = [](int n) {
    const uint8_t* p = static_cast<const uint8_t*>(W_CacheLumpNum(n, 101));
    return wad::Bytes(p, p + W_LumpLength(n));
  };
  wad::MapLumps m;
  // Lumps are taken by position, not by name: things at marker + 1 up to sectors at marker + 8.
  // The order of this list is therefore the order in the WAD.
  wad::Bytes* order[] = {&m.things, &m.linedefs, &m.sidedefs, &m.vertexes, &m.segs, &m.ssectors, &m.nodes, &m.sectors};
  for (int i = 0; i < 8; i++) *order[i] = lump(marker + 1 + i);
  wad::Bytes* glOrder[] = {&m.glVert, &m.glSegs, &m.glSsect, &m.glNodes};
  for (int i = 0; i < 4; i++) *glOrder[i] = lump(glMarker + 1 + i);
  return m;
}

bool IsMapLumpName(const char* n) {
  // The tests run left to right and stop at the first mismatch, so a short name is not read past
  // its end. E1M1 passes and E1M10 fails on its fifth character; MAP07 passes and MAP7 fails.
  if (n[0] == 'E' && n[1] >= '1' && n[1] <= '9' && n[2] == 'M' && n[3] >= '1' && n[3] <= '9' && !n[4]) return true;
  return !strncmp(n, "MAP", 3) && n[3] >= '0' && n[3] <= '9' && n[4] >= '0' && n[4] <= '9' && !n[5];
}
