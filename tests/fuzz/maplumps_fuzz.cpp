// Fuzz target: the map lump readers. The input is one map's lumps: a byte of
// flags (bit 0: the GL lumps are used), fourteen 16-bit lengths, then the
// lumps in this order: THINGS, LINEDEFS, SIDEDEFS, VERTEXES, SEGS, SSECTORS,
// NODES, SECTORS, REJECT, BLOCKMAP, GL_VERT, GL_SEGS, GL_SSECT, GL_NODES
// (each cut to what is left). Whatever the bytes, a map is read whole or
// refused with a message, and a map that is read holds only pointers into
// its own arrays: the walk from the root reaches subsectors whose segs and
// sectors are in range.
// fuzz-sources: game/rules/level/p_mapread.cpp engine/core/base/m_tables.cpp
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/base/m_tables.h"
#include "game/rules/level/p_mapread.h"

namespace {

std::vector<void*> blocks;

void* Alloc(size_t bytes) {
  void* p = malloc(bytes ? bytes : 1);
  memset(p, 0xA5, bytes);  // level memory is not cleared
  blocks.push_back(p);
  return p;
}
int FlatNum(const char* name) { return name[0] & 7; }
int TextureNum(const char* name) { return name[0] == '-' ? 0 : 1 + (name[1] & 7); }
int Tint(const char* name) { return name[0] == 'C' ? 0x70000000 : -1; }
int Translucency(const char* name) { return name[0] == 'T' ? 3 : -1; }
void Log(const char* text) {
  if (!memchr(text, 0, 4096)) abort();
}

template <typename T>
bool Inside(const T* p, const T* array, int32_t count) {
  return p >= array && p < array + count;
}

void CheckMap(const MapData& m) {
  for (int32_t i = 0; i < m.numLines; i++) {
    const Line& l = m.lines[i];
    if (!Inside(l.v1, m.vertexes, m.numVertexes) || !Inside(l.v2, m.vertexes, m.numVertexes)) abort();
    if (!Inside(l.frontSector, m.sectors, m.numSectors)) abort();
    if (l.backSector && !Inside(l.backSector, m.sectors, m.numSectors)) abort();
    for (int32_t s : l.sideNum)
      if (s < -1 || s >= m.numSides) abort();
  }
  for (int32_t i = 0; i < m.numSegs; i++) {
    const Seg& s = m.segs[i];
    if (!Inside(s.v1, m.vertexes, m.numVertexes) || !Inside(s.v2, m.vertexes, m.numVertexes)) abort();
    if (s.line && (!Inside(s.line, m.lines, m.numLines) || !Inside(s.side, m.sides, m.numSides))) abort();
  }
  for (int32_t i = 0; i < m.numSectors; i++) {
    const Sector& s = m.sectors[i];
    for (int32_t k = 0; k < s.lineCount; k++)
      if (!Inside(s.lines[k], m.lines, m.numLines)) abort();
  }
  // Down from the root to a leaf by either child, never past the arrays.
  for (int choice = 0; choice < 2; choice++) {
    int32_t node = m.numNodes - 1;
    int steps = 0;
    while (node >= 0 && !(node & static_cast<int32_t>(NF_SUBSECTOR))) {
      if (node >= m.numNodes || ++steps > m.numNodes) abort();
      node = m.nodes[node].children[(steps + choice) & 1];
    }
    int32_t ss = node < 0 && node != -1 ? node & 0x7FFFFFFF : 0;
    if (ss >= m.numSubsectors) abort();
    const Subsector& sub = m.subsectors[ss];
    if (!Inside(sub.sector, m.sectors, m.numSectors)) abort();
    if (sub.firstSeg + sub.segCount > m.numSegs) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 29 || size > (1 << 20)) return 0;
  static bool tables = (M_InitAtanTable(), true);
  (void)tables;
  bool gl = data[0] & 1;
  LumpBytes lumps[14];
  size_t at = 29;
  for (int i = 0; i < 14; i++) {
    size_t want = data[1 + 2 * i] | (data[2 + 2 * i] << 8);
    size_t n = want < size - at ? want : size - at;
    lumps[i] = {data + at, n};
    at += n;
  }
  MapReadEnv env;
  env.alloc = Alloc;
  env.flatNum = FlatNum;
  env.textureNum = TextureNum;
  env.tintForName = Tint;
  env.translucencyLump = Translucency;
  env.vectorAngle16 = M_VectorAngle16;
  env.log = Log;
  env.lightRange = data[0] >> 1;
  env.verbose = data[0] & 2;

  if (gl && !MR_IsGLVertexV2(lumps[10])) return 0;  // the game ends with the GWA advice
  MapData m;
  MapError err;
  const char* ssLump = gl ? "GL_SSECT" : "SSECTORS";
  bool ok = MR_ReadVertexes(m, lumps[3], gl ? lumps[10] : LumpBytes{}, env, err) &&
            MR_ReadSectors(m, lumps[7], env, err) && MR_AllocSides(m, lumps[2], env, err) &&
            MR_ReadLines(m, lumps[1], env, err) && MR_ReadSides(m, lumps[2], env, err) &&
            MR_CheckLines(m, env, err);
  if (ok) {
    if (gl)
      ok = MR_ReadSubsectors(m, lumps[12], ssLump, env, err) && MR_ReadNodes(m, lumps[13], "GL_NODES", env, err) &&
           MR_ReadGLSegs(m, lumps[11], env, err);
    else
      ok = MR_ReadSubsectors(m, lumps[5], ssLump, env, err) && MR_ReadNodes(m, lumps[6], "NODES", env, err) &&
           MR_ReadSegs(m, lumps[4], env, err);
  }
  ok = ok && MR_CheckTree(m, ssLump, gl ? "GL_NODES" : "NODES", err) &&
       MR_GroupLines(m, ssLump, -(512 << 16), -(512 << 16), 16, 16, env, err);
  if (ok) CheckMap(m);
  else if (!err.text[0] || !err.lump[0]) abort();  // a refusal always says why
  for (void* p : blocks) free(p);
  blocks.clear();
  return 0;
}
