// The XG type tables, their lookups and the dumpxg command.
#include "game/rules/xg/xg_types.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "game/rules/xg/xg_lump.h"
#include "kv/imports.h"
#include "kv/zone_tags.h"
#include "platform/fs/fs_path.h"

namespace {

// Holds one set of line and sector types parsed from a lump and answers lookups from it before
// asking the definitions. A reload empties the set and parses the lump again; a good parse
// replaces the whole set at once. The dump command works apart from that set: it checks the file
// name, collects the definitions' types alone by trying IDs in turn, and writes them out as bytes.
XgTypeSet lumpTypes;
XgLineType lineScratch;
XgSectorType sectorScratch;

// The definitions take a string pointer as key, so the number travels as the pointer's value and
// must not be read as text.
const char* IdKey(int id) { return reinterpret_cast<const char*>(static_cast<intptr_t>(id)); }

}  // namespace

void XG_ReadTypes(const char* lumpName) {
  int lump = W_FindNumForName(lumpName);
  if (lump < 0) return;
  Con_Log("XG_ReadTypes: Reading XG types from %s.\n", lumpName);
  int length = W_LumpLength(lump);
  const uint8_t* data = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZONE_STATIC));
  XgTypeSet read;
  std::string error;
  int ok = data && length >= 0 ? XG_ParseTypes(data, static_cast<size_t>(length), &read, &error) : 0;
  // Freed before the result is tested, so that both outcomes release the lump.
  if (data) Z_Free(const_cast<uint8_t*>(data));
  if (!ok) {
    Con_Log("XG_ReadTypes: %s is damaged (%s); its types are not used.\n", lumpName,
            error.empty() ? "it cannot be read" : error.c_str());
    return;
  }
  lumpTypes = std::move(read);
}

void XG_ReloadTypes() {
  // Emptied first, so after a missing or damaged lump the lookups find only the definitions'
  // types.
  lumpTypes.Clear();
  XG_ReadTypes("BWXGDATA");
}

XgLineType* XG_GetLineType(int id) {
  // With duplicate IDs the first record wins.
  for (const XgLineType& t : lumpTypes.lines)
    if (t.id == id) {
      lineScratch = t;
      return &lineScratch;
    }
  if (Def_Get(DEF_XGDATA_LINES, IdKey(id), &lineScratch)) return &lineScratch;
  return nullptr;
}

XgSectorType* XG_GetSectorType(int id) {
  for (const XgSectorType& t : lumpTypes.sectors)
    if (t.id == id) {
      sectorScratch = t;
      return &sectorScratch;
    }
  if (Def_Get(DEF_XGDATA_SECTORS, IdKey(id), &sectorScratch)) return &sectorScratch;
  return nullptr;
}

int XG_LumpLineTypeCount() { return static_cast<int>(lumpTypes.lines.size()); }
int XG_LumpSectorTypeCount() { return static_cast<int>(lumpTypes.sectors.size()); }

// A name part adds one level and ".." takes one away: "a/../b.txt" goes 1, 0, 1 and passes, while
// "../a/b" is refused at once, though it would end at 1.
bool XG_UserFilePath(const char* path, std::string* native) {
  if (!path || !*path || *path == '>' || *path == '}' || *path == '/' || *path == '\\') return false;
  if (isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return false;
  int depth = 0;
  std::string part;
  // The terminator counts as a separator, so the last part is judged too.
  for (const char* p = path;; p++) {
    if (*p == '/' || *p == '\\' || *p == 0) {
      if (part == "..") {
        if (--depth < 0) return false;
      } else if (!part.empty() && part != ".") {
        depth++;
      }
      part.clear();
      if (*p == 0) break;
    } else {
      part += *p;
    }
  }
  if (depth < 1) return false;  // names no file
  *native = FS_FindPath(path);
  return true;
}

int CCmdDumpXG(int argc, char** argv) {
  if (argc != 2) {
    Con_Log("Usage: %s (file)\n", argv[0]);
    Con_Log("Writes XG line and sector types to the file.\n");
    return 1;
  }
  std::string native;
  if (!XG_UserFilePath(argv[1], &native)) {
    Con_Log("%s: \"%s\" is outside the user directory; give a path inside it.\n", argv[0], argv[1]);
    return 0;
  }
  std::vector<XgLineType> lines;
  std::vector<XgSectorType> sectors;
  for (int id = 1; id <= 65535 && lines.size() < 32767; id++) {
    // Zeroed for each ID, so no field carries over from the type before.
    XgLineType t{};
    if (Def_Get(DEF_XGDATA_LINES, IdKey(id), &t)) lines.push_back(t);
  }
  for (int id = 1; id <= 65535 && sectors.size() < 32767; id++) {
    XgSectorType t{};
    if (Def_Get(DEF_XGDATA_SECTORS, IdKey(id), &t)) sectors.push_back(t);
  }
  FILE* file = fopen(native.c_str(), "wb");
  if (!file) {
    Con_Log("Can't open \"%s\" for writing.\n", argv[1]);
    return 0;
  }
  std::vector<uint8_t> bytes;
  XG_WriteTypes(bytes, lines, sectors);
  bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing flushes the buffer and can fail too; it stands before the && so that it also runs
  // after a short write.
  ok = fclose(file) == 0 && ok;
  if (!ok) {
    Con_Log("Can't write \"%s\".\n", argv[1]);
    return 0;
  }
  return 1;
}
