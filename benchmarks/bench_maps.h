// The real IWADs and their largest maps for the benchmarks of level setup
// and of the map analysis: the three IWADs with their GL node files loaded
// once, and a map read into level memory as level setup reads it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/base/m_tables.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/console/con_main.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/modules/bw_game.h"
#include "engine/render/data/r_data.h"
#include "engine/world/map/p_mapdata.h"
#include "game/rules/level/p_mapread.h"
#include "kv/values.h"

namespace bench_maps {

inline std::string DataDir() {
  const char* env = getenv("KV_GAME_DATA");
  return env ? env : std::string(KV_SOURCE_DIR) + "/../shared/data";
}

// Runs fn with standard output sent to /dev/null.
template <typename Fn>
void Quietly(Fn fn) {
  fflush(stdout);
  const int saved = dup(1), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  fn();
  fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
}

// Loads Vorn, Vorn2 and Arena with their GL node files once, with the
// refresh tables; false when the game data is not there.
inline bool LoadIwads() {
  static int loaded = -1;
  if (loaded >= 0) return loaded == 1;
  std::string files[6];
  const char* list[7] = {nullptr};
  int n = 0;
  for (const char* name : {"Vorn", "Vorn2", "Arena"})
    for (const char* ext : {".wad", ".gwa"}) {
      files[n] = DataDir() + "/iwad/" + name + ext;
      if (FILE* f = fopen(files[n].c_str(), "rb"))
        fclose(f);
      else
        return (loaded = 0) == 1;
      list[n] = files[n].c_str();
      n++;
    }
  Z_InitWithSize(96 << 20);
  M_InitAtanTable();
  Quietly([&] {
    Con_Init();
    W_InitMultipleFiles(list);
    R_InitData();
    BW_SetValue(EV_SKYFLAT_NAME, reinterpret_cast<intptr_t>("F_SKY1"));
    R_InitSkyFlat();
  });
  loaded = 1;
  return true;
}

inline bool FromFile(int lump, const std::string& file) {
  std::string source = W_LumpSourceWAD(lump);
  return source.size() >= file.size() && source.compare(source.size() - file.size(), file.size(), file) == 0;
}

// The map marker of the WAD whose LINEDEFS lump is the longest.
inline int LargestMap(const std::string& wad) {
  int best = -1, bestSize = -1;
  for (int i = 0; i + 2 < numlumps; i++)
    if (!strncasecmp(lumpinfo[i + 2].name, "LINEDEFS", 8) && lumpinfo[i + 2].size > bestSize && FromFile(i, wad)) {
      best = i;
      bestSize = lumpinfo[i + 2].size;
    }
  return best;
}

// The GL marker of a map in a GL node file.
inline int GLMarker(const char* map, const std::string& gwa) {
  char name[12];
  snprintf(name, sizeof(name), "GL_%s", map);
  for (int i = 0; i < numlumps; i++)
    if (!strncasecmp(lumpinfo[i].name, name, 8) && FromFile(i, gwa)) return i;
  return -1;
}

inline LumpBytes Lump(int lump) {
  return {static_cast<const uint8_t*>(W_CacheLumpNum(lump, 1)), static_cast<size_t>(W_LumpLength(lump))};
}

inline void* LevelAlloc(size_t bytes) { return Z_Malloc(bytes, 50, nullptr); }
inline int FlatNum(const char* name) { return R_FlatNumForName(name); }
inline int TextureNum(const char* name) { return R_TextureNumForName(name); }
inline int NoTint(const char*) { return -1; }
inline int NoTable(const char*) { return -1; }

// Reads the map with its GL nodes into level memory (freeing the previous
// one) and publishes it to the engine, which builds its blockmap; the
// engine's further steps run in beforeGrouping, before the lines are
// grouped into sectors. False with the reason in error.
template <typename Fn>
bool ReadMap(int map, int gl, MapData& m, std::string& error, Fn beforeGrouping) {
  Z_FreeTagRange(50, 99);
  m = MapData{};
  MapReadEnv env;
  env.alloc = LevelAlloc;
  env.flatNum = FlatNum;
  env.textureNum = TextureNum;
  env.tintForName = NoTint;
  env.translucencyLump = NoTable;
  env.vectorAngle16 = M_VectorAngle16;
  gx.vertexSize = sizeof(Vertex), gx.segSize = sizeof(Seg), gx.sectorSize = sizeof(Sector);
  gx.subsectorSize = sizeof(Subsector), gx.nodeSize = sizeof(BspNode), gx.lineSize = sizeof(Line);
  gx.sideSize = sizeof(Side);
  MapError err;
  bool ok = MR_ReadVertexes(m, Lump(map + 4), Lump(gl + 1), env, err) && MR_ReadSectors(m, Lump(map + 8), env, err) &&
            MR_AllocSides(m, Lump(map + 3), env, err) && MR_ReadLines(m, Lump(map + 2), env, err) &&
            MR_ReadSides(m, Lump(map + 3), env, err) && MR_CheckLines(m, env, err);
  bw_map = BwMapData{};
  bw_map.numVertexes = m.numVertexes, bw_map.vertexes = m.vertexes;
  bw_map.numSectors = m.numSectors, bw_map.sectors = m.sectors;
  bw_map.numSides = m.numSides, bw_map.sides = m.sides;
  bw_map.numLines = m.numLines, bw_map.lines = m.lines;
  Quietly([&] { P_SetupBlockmap(map + 10); });
  ok = ok && MR_ReadSubsectors(m, Lump(gl + 3), "GL_SSECT", env, err) &&
       MR_ReadNodes(m, Lump(gl + 4), "GL_NODES", env, err) && MR_ReadGLSegs(m, Lump(gl + 2), env, err) &&
       MR_CheckTree(m, "GL_SSECT", "GL_NODES", err);
  bw_map.numSubsectors = m.numSubsectors, bw_map.subsectors = m.subsectors;
  bw_map.numNodes = m.numNodes, bw_map.nodes = m.nodes;
  bw_map.numSegs = m.numSegs, bw_map.segs = m.segs;
  beforeGrouping();
  ok = ok && MR_GroupLines(m, "GL_SSECT", bw_map.blockmapOriginX, bw_map.blockmapOriginY, bw_map.blockmapWidth,
                           bw_map.blockmapHeight, env, err);
  if (!ok) error = err.text;
  return ok;
}

}  // namespace bench_maps
