// The translation of the server's lump numbers into this client's.
#include <cstring>

#include "engine/core/files/w_wad.h"
#include "engine/net/clworld/cl_internal.h"
#include "engine/net/deltas/sv_delta_wire.h"
#include "engine/net/msgbuf/net_msg.h"

namespace {
// Maps the server's lump numbers to local lumps of the same name through one table indexed by
// server number. The table starts as the identity, lump sections overwrite entries by name, and
// the sector reader looks its planes' pictures up with Cl_TranslateLump. Lookup and setter both
// build the table on first use; a number that fails Translatable gives lump 0.
constexpr int ZONE_TEXTURE_TABLES = 11;
int16_t* table = nullptr;  // zone block with table as its owner: cleared when the block goes

bool Translatable(int lump) { return lump >= 0 && !(lump & 0x8000) && lump <= 0x3FFF; }

bool Verbose() { return ArgPresent("-verbose"); }
}  // namespace

void Cl_ResetLumpTranslation() {
  if (!table)  // a table freed with the renderer's tables has cleared its owner
    table = static_cast<int16_t*>(Z_Malloc(sizeof(int16_t) * CL_LUMP_TABLE_SIZE, ZONE_TEXTURE_TABLES, &table));
  memset(table, 0, sizeof(int16_t) * CL_LUMP_TABLE_SIZE);
  for (int i = 0; i < CL_LUMP_TABLE_SIZE && i < numlumps; i++) table[i] = static_cast<int16_t>(i);
}

void Cl_SetLumpTranslation(int serverLump, const char* name) {
  if (!Translatable(serverLump)) return;
  if (!table) Cl_ResetLumpTranslation();
  // The extra zero byte ends a name that fills the whole field. The copy has a fixed size, so name
  // must have DELTA_LUMP_NAME_SIZE readable bytes.
  char cut[DELTA_LUMP_NAME_SIZE + 1] = {};
  memcpy(cut, name, DELTA_LUMP_NAME_SIZE);
  int local = W_FindNumForName(cut);
  if (local < 0 || local >= CL_LUMP_TABLE_SIZE) {
    if (Verbose()) Con_Log("Cl_SetLumpTranslation: %s not found.\n", cut);
    local = 0;
  }
  table[serverLump] = static_cast<int16_t>(local);
}

int Cl_TranslateLump(int serverLump) {
  if (!Translatable(serverLump)) return 0;
  if (!table) Cl_ResetLumpTranslation();
  return table[serverLump];
}

bool Cl_ReadLumpSection(FrameRead& r) {
  for (;;) {
    const int lump = Net_ReadPackedShort();
    if (netBuffer.readShort) return r.Fail("lump translations cut short");
    if (lump == DSET_END_OTHERS) return true;
    char name[DELTA_LUMP_NAME_SIZE + 1] = {};
    Net_ReadBlock(name, DELTA_LUMP_NAME_SIZE);
    if (netBuffer.readShort) return r.Fail("a lump name cut short");
    // Bytes from 0x80 up are refused whether char is signed (they are below 0x20) or unsigned
    // (above 0x7E).
    for (const char* c = name; *c; c++)
      if (*c < 0x20 || *c > 0x7E) return r.Fail("a lump name that is no name");
    if (!r.apply) continue;
    if (Verbose()) Con_Log("LumpTranslate: %i => %s\n", lump, name);
    Cl_SetLumpTranslation(lump, name);
  }
}
