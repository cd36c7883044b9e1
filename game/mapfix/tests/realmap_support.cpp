/*
 * Runs the game's level setup on the IWAD maps with the engine's real lump, texture and blockmap
 * code, and condenses the outcome into a line of text and a hash. SetUp routes selected exports to
 * the engine's own functions, while values and queries go through local functions over the
 * fixture's store. SetUpMap then switches WAD files when needed and sets up one level. Summary and
 * FieldHash read the global map records, so they describe the last map set up and must be called
 * before the next one.
 */
#include <climits>
#include <cstring>
#include <map>

#include "engine/core/files/w_wad.h"
#include "kv/exports.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/exports.h"
#include "engine/render/data/r_data.h"
#include "game/mapfix/data/mf_data.h"
#include "game/rules/level/p_setup.h"
#include "kv/values.h"
#include "realmap_fixture.h"

// 4 * 9 + 2 * 32 = 100 entries. Maps of one file stand together, because SetUpMap reloads the data
// whenever the file differs from the previous one.
std::vector<RealMap> AllRealMaps() {
  std::vector<RealMap> maps;
  for (int e = 1; e <= 4; e++)
    for (int m = 1; m <= 9; m++)
      maps.push_back({"Vorn.wad", GM_ALTIVOR, e, m, "E" + std::to_string(e) + "M" + std::to_string(m)});
  for (const char* wad : {"Vorn2.wad", "Arena.wad"})
    for (int m = 1; m <= 32; m++) {
      char name[16];
      snprintf(name, sizeof(name), "MAP%02d", m);
      // The two files use the same map names, so the file name without its four-character ending
      // goes in front, as in Arena:MAP01, to keep the summary lines distinct.
      maps.push_back({wad, GM_BREVANE, 1, m, std::string(wad).substr(0, std::string(wad).size() - 4) + ":" + name});
    }
  return maps;
}

namespace {

// Turns the export list into one constant per entry, such as ORD_Z_Free. Only number and name are
// used, so one macro serves for both of the list's parameters.
#define KV_ORD(ord, ret, name, params, args) constexpr int ORD_##name = ord;
KV_EXPORTS(KV_ORD, KV_ORD)
#undef KV_ORD

int queryResult = 0;
// An id that was never set reads as 0; find is used so that reading adds no entry to the store.
intptr_t GetValue(int id) {
  switch (id) {
    case EV_QUERY_RESULT: return queryResult;
    case EV_NUMLUMPS: return R_LumpCount();
    default: {
      auto it = fake.values.find(id);
      return it == fake.values.end() ? 0 : it->second;
    }
  }
}
// The two query ids are answered at once and not stored. The answer waits in queryResult for
// EV_QUERY_RESULT until another query replaces it.
void SetValue(int id, intptr_t value) {
  if (id == EV_TEXTURE_HEIGHT_QUERY)
    queryResult = R_TextureHeight(static_cast<int>(value));
  else if (id == EV_TEXTURE_MASKED_QUERY)
    queryResult = R_TextureHoled(static_cast<int>(value));
  else
    fake.values[id] = value;
}
}  // namespace

void RealMapTest::SetUp() {
  LevelTest::SetUp();
  // The wall statics would need the game's thing definitions, which this fixture lacks.
  SetArgs("-nostatic");
  const EngineExports* real = BW_ExportTable();
  // Lump contents and texture numbers must come from the loaded WAD files, so these ordinals get
  // the engine's own functions.
  for (int ord : {ORD_W_CacheLumpNum, ORD_Z_Free, ORD_R_LookupTextureNum, ORD_R_TextureNumForName,
                  ORD_R_FlatNumForName})
    SetExport(ord, real->fn[ord]);
  SetExport(ORD_BW_GetValue, reinterpret_cast<void*>(&GetValue));
  SetExport(ORD_BW_SetValue, reinterpret_cast<void*>(&SetValue));
  // The analysis searches the engine's blockmap.
  engineTable.blockmapLump = &bw_map.blockmapLump;
  // The table receives the address of the engine's field, not its present value, so the blockmap
  // of each later map is found without setting this again.
  engineTable.blockmap = &bw_map.blockmap;
}

void RealMapTest::TearDown() {
  R_ShutdownData();
  LevelTest::TearDown();
}

bool RealMapTest::SetUpMap(const std::string& dataDir, const RealMap& map) {
  // Empty before the first load, when there is nothing to shut down. On a change, the render data
  // of the old file goes before the files under it are replaced.
  if (loaded_ != map.iwad) {
    if (!loaded_.empty()) R_ShutdownData();
    std::string base = dataDir + "/iwad/" + map.iwad.substr(0, map.iwad.size() - 4);
    // Both files are opened together: Vorn.wad yields Vorn.wad and Vorn.gwa, the latter with the
    // GL nodes.
    UseWadFiles({base + ".wad", base + ".gwa"});
    R_InitData();
    loaded_ = map.iwad;
    // A lump number holds only for the files now loaded, so it is looked up again after each
    // switch. GetValue serves it from this store.
    fake.values[EV_SKYFLATNUM] = W_FindNumForName("F_SKY1");
  }
  gameMode = map.gameMode;
  return P_SetupLevel(map.episode, map.map, 0, 2) != 0;
}

namespace {

struct Hash {
  uint64_t h = 1469598103934665603ull;
  void Add(int64_t v) {
    // Xor, then multiply, byte by byte as in FNV-1a, so the order of values matters: 1 then 2
    // hashes differently from 2 then 1. Shifting the bytes out, lowest first, keeps the result
    // independent of the machine's byte order.
    for (int i = 0; i < 8; i++) h = (h ^ static_cast<uint8_t>(v >> (8 * i))) * 1099511628211ull;
  }
};

}  // namespace

// The choice and order of the fields are part of the result: adding or moving one changes the
// hash, and with it the recorded summaries.
uint64_t RealMapTest::FieldHash() {
  Hash h;
  for (int i = 0; i < NumLines(); i++) {
    const Line& l = Lines()[i];
    for (int64_t v : {int64_t(l.renderSector), int64_t(l.renderSector2), int64_t(l.lineClass), int64_t(l.glowClass),
                      int64_t(l.missingParts), int64_t(l.lineFlagsEx), int64_t(l.partnerLine), int64_t(l.tagHead),
                      int64_t(l.tagNext)})
      h.Add(v);
  }
  for (int i = 0; i < NumSides(); i++) {
    const Side& s = Sides()[i];
    for (int64_t v : {int64_t(s.topTexture), int64_t(s.bottomTexture), int64_t(s.midTexture),
                      int64_t(s.texturesGiven), int64_t(s.rowOffset)})
      h.Add(v);
  }
  for (int i = 0; i < NumSectors(); i++) {
    const Sector& s = Sectors()[i];
    for (int64_t v : {int64_t(s.flags), int64_t(s.heightSector), int64_t(s.floorLightSector),
                      int64_t(s.ceilingLightSector), int64_t(s.floorLinkSector), int64_t(s.ceilingLinkSector),
                      int64_t(s.floorSource), int64_t(s.ceilingSource), int64_t(s.skyLine), int64_t(s.skyMaskHeight),
                      int64_t(s.tagHead), int64_t(s.tagNext)})
      h.Add(v);
  }
  for (int i = 0; i < NumSubsectors(); i++) {
    const Subsector& s = Subsectors()[i];
    // The sector goes in as an index, since a raw address could differ between two runs over the
    // same map.
    for (int64_t v : {int64_t(s.sector - Sectors()), int64_t(s.analysisFlags), int64_t(s.lightOverride),
                      int64_t(s.ceilingOverride), int64_t(s.lowestFloor), int64_t(s.lightSector)})
      h.Add(v);
  }
  return h.h;
}

std::string RealMapTest::Summary(const std::string& name) {
  std::map<int, int> classes;
  int glow[4] = {}, missing = 0, render = 0, render2 = 0, partner = 0, skipped = 0;
  for (int i = 0; i < NumLines(); i++) {
    const Line& l = Lines()[i];
    // Class 0 is left out, and the ordered map lists the rest by rising class, which keeps the
    // text stable.
    if (l.lineClass) classes[l.lineClass]++;
    // The mask keeps the index inside the four counters. Class 1, the third of them not printed
    // below, is counted all the same.
    glow[l.glowClass & 3]++;
    missing += l.missingParts != 0;
    render += l.renderSector != -1;
    render2 += l.renderSector2 != -1;
    partner += l.partnerLine != -1;
    skipped += (l.lineFlagsEx & LFX_ANALYSIS_SKIP) != 0;
  }
  int floorSource = 0, ceilingSource = 0, floorLink = 0, ceilingLink = 0, lightLinks = 0, skyMask = 0;
  for (int i = 0; i < NumSectors(); i++) {
    const Sector& s = Sectors()[i];
    // INT_MAX for floors and INT_MIN for ceilings mean no source, so a source height of 0 still
    // counts.
    floorSource += s.floorSource != INT_MAX;
    ceilingSource += s.ceilingSource != INT_MIN;
    floorLink += s.floorLinkSector != -1;
    ceilingLink += s.ceilingLinkSector != -1;
    // Counts links rather than sectors: a sector with both a floor and a ceiling light link adds
    // 2.
    lightLinks += (s.floorLightSector != -1) + (s.ceilingLightSector != -1);
    skyMask += s.skyMaskHeight != 0;
  }
  int subLight = 0, subLowest = 0, subFlags = 0;
  for (int i = 0; i < NumSubsectors(); i++) {
    const Subsector& s = Subsectors()[i];
    subLight += s.lightSector != -1;
    subLowest += s.lowestFloor != INT_MAX;
    subFlags += s.analysisFlags != 0;
  }
  std::string text = name + ": lines " + std::to_string(NumLines()) + ", classes";
  for (auto [c, n] : classes) text += " " + std::to_string(c) + ":" + std::to_string(n);
  char rest[512];
  snprintf(rest, sizeof(rest),
           "; glow 0:%d 2:%d 3:%d; missing %d; render %d/%d; partners %d; skipped %d; texture repairs %d; "
           "sectors %d: floor sources %d, ceiling sources %d, links %d/%d, light links %d, sky masks %d; "
           "subsectors %d: light %d, lowest %d, flags %d; fields %016llx",
           glow[0], glow[2], glow[3], missing, render, render2, partner, skipped, mapfix::mf.textureErrors,
           NumSectors(), floorSource, ceilingSource, floorLink, ceilingLink, lightLinks, skyMask, NumSubsectors(),
           subLight, subLowest, subFlags, static_cast<unsigned long long>(FieldHash()));
  return text + rest;
}
