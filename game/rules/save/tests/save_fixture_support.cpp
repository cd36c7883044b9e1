// The savegame tests' shared fakes.
#include <strings.h>

#include <cstring>

#include "engine/core/defs/def_main.h"
#include "game/rules/save/tests/save_fixture.h"
#include "kv/export_table.h"
#include "kv/values.h"
#include "platform/lzss/lzss.h"

// Puts fakes behind the engine's name and lump lookups, so that the save code meets real names,
// and packs and unpacks save files for comparing bytes. SV_UseTestNames does the wiring: flats
// first, then the lump count, the exports and last the state table. The names, the old cache
// function and the states live at file level and outlast a test, so the fixtures call it anew in
// SetUp.
extern const EngineExports* kv_engine_exports;

namespace {
std::vector<std::string> textureNames = {"-"};
int TextureNum(const char* name) {
  if (name[0] == '-') return 0;
  for (size_t i = 1; i < textureNames.size(); i++)
    if (!strncasecmp(textureNames[i].c_str(), name, 8)) return static_cast<int>(i);
  // A name of 8 characters may come without a terminator, hence the bounded length. The first
  // unknown name gets number 1, as 0 belongs to "-".
  textureNames.emplace_back(name, strnlen(name, 8));
  return static_cast<int>(textureNames.size()) - 1;
}
const char* TextureName(int n) {
  return n >= 0 && n < static_cast<int>(textureNames.size()) ? textureNames[n].c_str() : nullptr;
}
void* (*realCache)(int, int) = nullptr;
void* CacheLump(int lump, int tag) {
  // With this tag the caller gets the lump's name; other tags go on to the function that was
  // installed before.
  if (tag == 100000) return const_cast<char*>(fake.lumps.at(lump).first.c_str());
  return realCache(lump, tag);
}
State bigStates[1000];
State* bigStatesPtr = bigStates;
}  // namespace

int SV_TestFlat(const char* name) {
  for (int i = static_cast<int>(fake.lumps.size()) - 1; i >= 0; i--)
    if (!strncasecmp(fake.lumps[i].first.c_str(), name, 8) && fake.lumps[i].first.size() == strnlen(name, 8))
      return i;
  return -1;
}

void SV_UseTestNames(bool stateTable) {
  textureNames = {"-"};
  GameTest::AddLump("F_START");
  for (const char* flat : {"FLOOR", "CEIL", "FLAT5"}) GameTest::AddLump(flat, std::string(4096, '\1'));
  GameTest::AddLump("F_END");
  fake.values[EV_NUMLUMPS] = static_cast<intptr_t>(fake.lumps.size());
  // Read before the next line replaces the entry, or CacheLump would call itself without end.
  realCache = reinterpret_cast<void* (*)(int, int)>(kv_engine_exports->fn[export_ordinal::W_CacheLumpNum]);
  GameTest::SetExport(export_ordinal::W_CacheLumpNum, reinterpret_cast<void*>(&CacheLump));
  GameTest::SetExport(export_ordinal::R_FlatNumForName, reinterpret_cast<void*>(&SV_TestFlat));
  GameTest::SetExport(export_ordinal::R_TextureNumForName, reinterpret_cast<void*>(&TextureNum));
  GameTest::SetExport(export_ordinal::R_LookupTextureNum, reinterpret_cast<void*>(&TextureNum));
  GameTest::SetExport(export_ordinal::R_GetTextureName, reinterpret_cast<void*>(&TextureName));
  if (!stateTable) return;
  memset(bigStates, 0, sizeof bigStates);
  bigStates[1].tics = -1;
  bigStates[1].nextState = 1;
  ::states = bigStates;
  countStates.num = 1000;
  // The engine table holds the address of a pointer, so the pointer needs static storage as well.
  engineTable.states = &bigStatesPtr;
  fake.values[EV_NUM_STATES] = 1000;
}

std::vector<uint8_t> SV_ReadUnpacked(const std::string& path) {
  std::vector<uint8_t> bytes;
  LZFile* f = LZ_Open(path.c_str(), "rp");
  if (!f) return bytes;
  uint8_t chunk[4096];
  size_t n;
  while ((n = LZ_Read(chunk, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  LZ_Close(f);
  return bytes;
}

void SV_WritePacked(const std::string& path, const std::vector<uint8_t>& bytes) {
  LZFile* f = LZ_Open(path.c_str(), "wp");
  if (!f) return;
  LZ_Write(bytes.data(), bytes.size(), f);
  LZ_Close(f);
}

std::vector<uint8_t> SV_WithoutGameId(std::vector<uint8_t> b) {
  // Bytes 68 to 71 may differ between two saves of one world; a shorter file stays as it is.
  if (b.size() >= 72) memset(&b[68], 0, 4);
  return b;
}
