// WAD files and the lump directory.
#include "engine/core/files/w_wad.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/console/con_msg.h"
#include "engine/core/base/m_misc.h"
#include "engine/core/files/w_dirread.h"
#include "engine/core/base/z_zone.h"
#include "platform/fs/fs_path.h"

LumpInfo* lumpinfo = nullptr;
int numlumps = 0;

namespace {

std::vector<LumpInfo> lumps;
std::vector<void*> lumpcache;
std::vector<WadFile> wadFiles;
bool loadingStartup = false;
bool iwadLoaded = false;
char nameQuery[9];
const char* const* iwadCandidates = nullptr;
// Why the last W_AddFile failed, and each IWAD of the start-up that could
// not be used ("path: reason"), for the question and the fatal message.
std::string lastAddError;
std::vector<std::string> iwadProblems;

bool HasIwadProblem(const std::string& path) {
  for (const std::string& p : iwadProblems)
    if (p.compare(0, path.size() + 2, path + ": ") == 0) return true;
  return false;
}

void NoteIwadProblem(const std::string& path, const std::string& reason) {
  if (!HasIwadProblem(path)) iwadProblems.push_back(path + ": " + reason);
}

// Name index: every lump number of a name, ascending. Rebuilt whenever the
// directory changes, so a lookup costs the same however many lumps there are.
std::unordered_map<uint64_t, std::vector<int>> nameIndex;

uint64_t NameKey(const char name[8]) {
  uint64_t k;
  memcpy(&k, name, 8);
  return k;
}

// The first 8 characters of a text, NUL-padded and upper-cased.
void LookupName(const char* text, char out[8]) {
  memset(out, 0, 8);
  for (int i = 0; i < 8 && text[i]; ++i) out[i] = static_cast<char>(toupper(static_cast<unsigned char>(text[i])));
}

void Publish() {
  numlumps = static_cast<int>(lumps.size());
  lumpinfo = lumps.empty() ? nullptr : lumps.data();
  // The cache has one slot per lump; each cached block's owner is its slot.
  lumpcache.resize(lumps.size(), nullptr);
  for (size_t i = 0; i < lumpcache.size(); ++i)
    if (lumpcache[i]) Z_ChangeUser(lumpcache[i], &lumpcache[i]);
  nameIndex.clear();
  for (int i = 0; i < numlumps; ++i) nameIndex[NameKey(lumps[i].name)].push_back(i);
}

// The zone block header of a cached copy, checked for the zone id.
void CheckZoneId(void* data, int line) {
  auto* block = reinterpret_cast<ZoneBlock*>(static_cast<uint8_t*>(data) - sizeof(ZoneBlock));
  if (block->id != ZONE_ID) Con_FatalError("Z_CT at bw_wad:%i", line);
}

bool EndsWith(const char* path, const char* ext) {
  size_t n = strlen(path);
  return n >= 3 && !strcasecmp(path + n - 3, ext);
}

void FixSlashes(char* path) {
  for (; *path; ++path)
    if (*path == '\\') *path = '/';
}

// Section markers: 1 flats, 2 sprites; 0 for any other name.
const char* const kStartMarkers[] = {nullptr, "F_START", "S_START"};
const char* const kEndMarkers[] = {nullptr, "F_END", "S_END"};

int W_MarkerId(const char name[8], bool end) {
  char n[9] = {};
  memcpy(n, name, 8);
  const char* const* markers = end ? kEndMarkers : kStartMarkers;
  for (int id = 1; id <= 2; ++id)
    if (!strncasecmp(n, markers[id], 8) || !strncasecmp(n + 1, markers[id], 7)) return id;
  return 0;
}

// Forward search with the name as given, without upper-casing.
int W_FindLumpFrom(const char* name, int start) {
  char key[8] = {};
  strncpy(key, name, 8);
  for (int i = std::max(start, 0); i < static_cast<int>(lumps.size()); ++i)
    if (!memcmp(lumps[i].name, key, 8)) return i;
  return -1;
}

LumpInfo MakeLump(const WadEntry& e, int handle) {
  LumpInfo l;
  memcpy(l.name, e.name, 8);
  l.handle = handle;
  l.position = e.position;
  l.size = e.size;
  return l;
}

// Puts the file's entries into the directory, merging its flat and sprite
// sections into the sections already loaded. Returns the lumps added.
int W_AddDirectory(const std::vector<WadEntry>& entries, int handle) {
  const size_t before = lumps.size();
  int section = 0;
  const WadEntry* startMarker = nullptr;
  std::vector<LumpInfo> block;
  for (const WadEntry& e : entries) {
    if (!section) {
      if (int id = W_MarkerId(e.name, false)) {
        section = id;
        startMarker = &e;
        block.clear();
      } else {
        lumps.push_back(MakeLump(e, handle));
        lumpcache.push_back(nullptr);
      }
      continue;
    }
    if (W_MarkerId(e.name, true) != section) {
      block.push_back(MakeLump(e, handle));
      continue;
    }
    int g = W_FindLumpFrom(kEndMarkers[section], 0);
    if (g >= 0) {
      // At the end of the existing section, just before its end marker.
      lumps.insert(lumps.begin() + g, block.begin(), block.end());
      lumpcache.insert(lumpcache.begin() + g, block.size(), nullptr);
    } else {
      lumps.push_back(MakeLump(*startMarker, handle));
      lumps.insert(lumps.end(), block.begin(), block.end());
      lumps.push_back(MakeLump(e, handle));
      lumpcache.resize(lumps.size(), nullptr);
    }
    section = 0;
  }
  // A section that is never closed adds nothing from its start marker on.
  Publish();
  return static_cast<int>(lumps.size() - before);
}

// Removes every lump of the handle; the lumps behind move up in order.
void W_RemoveFileLumps(int handle) {
  size_t out = 0;
  for (size_t i = 0; i < lumps.size(); ++i) {
    if (lumps[i].handle != handle) {
      lumps[out] = lumps[i];
      lumpcache[out] = lumpcache[i];
      ++out;
      continue;
    }
    if (void* data = lumpcache[i]) {
      // The copy stays in the zone and goes with the next freeing of level memory.
      if (Z_GetTag(data) < ZONE_LEVEL) {
        CheckZoneId(data, __LINE__);
        Z_ChangeTag(data, ZONE_LEVEL);
      }
      Z_ChangeUser(data, reinterpret_cast<void*>(ZONE_OWNER_NONE));
    }
  }
  lumps.resize(out);
  lumpcache.resize(out);
  Publish();
}

std::string UdirPath(const char* path) {
  if (strchr(path, '\\') || FS_Exists(path) || !ArgFind("-udir")) return path;
  const char* udir = ArgNextParam();
  if (!udir) return path;
  std::string alt = std::string(".\\") + udir + "\\pwads\\" + path;
  return FS_Exists(alt.c_str()) ? alt : std::string(path);
}

void CheckLump(int lump, const char* function) {
  if (lump < 0 || lump >= numlumps) Con_FatalError("%s: %i >= numlumps", function, lump);
}

void ReadAt(int lump, void* dest, int64_t offset, int length, const char* function) {
  const LumpInfo& l = lumps[lump];
  int done = 0;
  while (done < length) {
    ssize_t n = pread(l.handle, static_cast<uint8_t*>(dest) + done, length - done, l.position + offset + done);
    if (n <= 0) break;
    done += static_cast<int>(n);
  }
  if (done < length) Con_FatalError("%s: only read %i of %i on lump %i", function, done, length, lump);
}

}  // namespace

int W_FileCount() { return static_cast<int>(wadFiles.size()); }
const WadFile* W_File(int index) {
  return index >= 0 && index < W_FileCount() ? &wadFiles[index] : nullptr;
}

void W_SetIWADCandidates(const char* const* list) { iwadCandidates = list; }

int W_AddFile(const char* given) {
  if (!given || !*given) return 1;
  char copy[256];
  // A longer path cut short could name another file: it is refused whole.
  if (strlen(given) >= sizeof copy) {
    Con_Log("W_AddFile: ERROR: the path %.60s... is longer than %i bytes.\n", given, static_cast<int>(sizeof copy) - 1);
    lastAddError = "refused: the path is longer than 255 bytes";
    return 0;
  }
  snprintf(copy, sizeof copy, "%s", given);
  const std::string path = UdirPath(copy);

  const int handle = open(FS_FindPath(path.c_str()).c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (handle < 0 || fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (handle >= 0) close(handle);
    Con_Log("W_AddFile: ERROR: %s not found!\n", path.c_str());
    lastAddError = "not found";
    return 0;
  }
  if (loadingStartup && !CheckFile(path.c_str())) {
    close(handle);
    lastAddError = "not accepted (already loaded, or too many files)";
    return 0;
  }
  Con_Log("W_AddFile: %s\n", path.c_str());

  std::vector<WadEntry> entries;
  bool iwadMagic = false;
  if (EndsWith(path.c_str(), "wad") || EndsWith(path.c_str(), "gwa")) {
    char magic[4];
    std::string error;
    auto read = [handle](int64_t offset, void* dest, size_t count) {
      size_t done = 0;
      while (done < count) {
        ssize_t n = pread(handle, static_cast<uint8_t*>(dest) + done, count - done, offset + done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
      }
      return true;
    };
    switch (W_ReadWadDirectory(st.st_size, read, magic, &entries, &error)) {
      case WAD_READ_OK:
        break;
      case WAD_READ_BAD_MAGIC:
        close(handle);
        Con_FatalError("Wad file %s doesn't have IWAD or PWAD id\n", path.c_str());
      case WAD_READ_REFUSED:
        close(handle);
        Con_Log("W_AddFile: ERROR: %s refused: %s.\n", path.c_str(), error.c_str());
        lastAddError = "refused: " + error;
        return 0;
    }
    iwadMagic = !memcmp(magic, "IWAD", 4);
  } else {
    if (st.st_size > INT32_MAX) {
      close(handle);
      Con_Log("W_AddFile: ERROR: %s refused: larger than a lump can be.\n", path.c_str());
      lastAddError = "refused: larger than a lump can be";
      return 0;
    }
    WadEntry e{0, static_cast<int32_t>(st.st_size), {}};
    M_FileBaseName(path.c_str(), e.name);
    entries.push_back(e);
  }

  WadFile rec{};
  snprintf(rec.path, sizeof rec.path, "%s", path.c_str());
  FixSlashes(rec.path);
  rec.handle = handle;
  rec.addedAfterStartup = loadingStartup ? 0 : 1;
  if (iwadMagic) {
    iwadLoaded = true;
    rec.iwad = EndsWith(path.c_str(), "wad") ? 1 : 0;
  }
  wadFiles.push_back(rec);
  const int index = W_FileCount() - 1;
  wadFiles[index].lumpCount = W_AddDirectory(entries, handle);
  // The identification sums the file's lumps, so it is known once they are in.
  if (rec.iwad) Con_Log("  IWAD identification: %08x\n", W_FileIdentification(index));

  if (EndsWith(path.c_str(), "wad")) {
    std::string gwa = path.substr(0, path.size() - 3) + "gwa";
    if (FS_Exists(gwa.c_str())) W_AddFile(gwa.c_str());
  }
  return 1;
}

namespace {
void RemoveFileAt(size_t index) {
  const int handle = wadFiles[index].handle;
  W_RemoveFileLumps(handle);
  close(handle);
  wadFiles.erase(wadFiles.begin() + static_cast<long>(index));
}
}  // namespace

int W_RemoveFile(const char* given) {
  if (!given) return 0;
  char path[WAD_PATH_MAX];
  snprintf(path, sizeof path, "%s", given);
  FixSlashes(path);
  for (size_t i = 0; i < wadFiles.size(); ++i) {
    if (!strcasecmp(wadFiles[i].path, path)) {
      RemoveFileAt(i);
      return 1;
    }
  }
  return 0;
}

// Removes the run-time files themselves, not the first file of their path:
// a start-up file loaded again at run time keeps its start-up copy.
void W_Reset() {
  for (size_t i = wadFiles.size(); i-- > 0;)
    if (wadFiles[i].addedAfterStartup) RemoveFileAt(i);
}

int W_IsIWADFile(const char* path) {
  FILE* f = FS_Open(path, "rb");
  if (!f) return 0;
  char magic[4];
  const bool iwad = fread(magic, 1, 4, f) == 4 && !strncasecmp(magic, "IWAD", 4);
  fclose(f);
  return iwad ? 1 : 0;
}

namespace {
// The default places tried that held no file, kept for the log.
std::vector<std::string> iwadDefaultsMissing;

// Tries the IWAD candidates while no IWAD is loaded.
void TryIwadCandidates() {
  iwadDefaultsMissing.clear();
  for (const char* const* p = iwadCandidates; p && *p && !iwadLoaded; ++p) {
    const std::string path = UdirPath(*p);
    if (HasIwadProblem(path)) continue;  // tried and refused already
    if (!M_FileReadable(*p)) {
      if (std::find(iwadDefaultsMissing.begin(), iwadDefaultsMissing.end(), path) == iwadDefaultsMissing.end())
        iwadDefaultsMissing.push_back(path);
    }
    // A file not accepted was tried already under another name.
    else if (!W_AddFile(*p) && lastAddError.compare(0, 12, "not accepted") != 0) NoteIwadProblem(path, lastAddError);
  }
}

// Without an IWAD: the files named and refused, each with its reason, and
// one line for the default places that held none (the log lists them).
// Going on is offered only when the files loaded hold the palette and the
// patch names, without which nothing can be drawn.
void GoOnWithoutIwad() {
  std::string reasons;
  for (const std::string& p : iwadProblems) reasons += "  " + p + "\n";
  if (!iwadDefaultsMissing.empty()) {
    Con_Log("W_CheckIWAD: no IWAD in the default places:\n");
    for (const std::string& p : iwadDefaultsMissing) Con_Log("  %s\n", p.c_str());
    reasons += "  No IWAD in the default places (" + std::to_string(iwadDefaultsMissing.size()) +
               " tried; the log lists them).\n";
  }
  const bool named = !iwadProblems.empty();
  iwadProblems.clear();
  iwadDefaultsMissing.clear();
  if (W_FindNumForName("PLAYPAL") < 0 || W_FindNumForName("PNAMES") < 0) {
    Con_FatalError("W_CheckIWAD: Init aborted: no IWAD could be used%s\n%s", named ? ":" : ".", reasons.c_str());
  }
  const std::string question =
      !named ? "No IWAD has been specified! Important data might be missing. "
               "Are you sure you want to continue?"
             : "No IWAD could be used:\n" + reasons +
                   "Important data might be missing. Are you sure you want to continue?";
  Con_Log("W_CheckIWAD: %s\n", question.c_str());
  const int yes = Sys_AskYesNo(question.c_str());
  if (!yes) {
    if (!named) Con_FatalError("W_CheckIWAD: Init aborted.\n");
    Con_FatalError("W_CheckIWAD: Init aborted: no IWAD could be used:\n%s", reasons.c_str());
  }
}
}  // namespace

void W_CheckIWAD() {
  TryIwadCandidates();
  if (iwadLoaded) {
    iwadProblems.clear();
    return;
  }
  GoOnWithoutIwad();
}

void W_InitMultipleFiles(const char* const* list) {
  iwadLoaded = false;
  lumps.clear();
  Publish();
  loadingStartup = true;
  size_t n = 0;
  while (list && list[n]) ++n;
  std::vector<bool> done(n, false);
  iwadProblems.clear();
  for (size_t i = 0; i < n; ++i) {
    if (W_IsIWADFile(list[i])) {
      if (!W_AddFile(list[i])) NoteIwadProblem(UdirPath(list[i]), lastAddError);
      done[i] = true;
    } else if (list[i][0] && list[i][0] != '>' && !M_FileReadable(list[i])) {
      // A file the user named that is not there (the engine's own files,
      // under the base folder, begin with '>').
      NoteIwadProblem(UdirPath(list[i]), "not found");
    }
  }
  TryIwadCandidates();
  for (size_t i = 0; i < n; ++i)
    if (!done[i]) W_AddFile(list[i]);
  if (!iwadLoaded) GoOnWithoutIwad();
  iwadProblems.clear();
  loadingStartup = false;
  if (!numlumps) Con_FatalError("W_InitMultipleFiles: no files found");
}

void W_Shutdown() {
  for (void*& slot : lumpcache)
    if (slot) Z_ChangeUser(slot, reinterpret_cast<void*>(ZONE_OWNER_NONE)), slot = nullptr;
  for (const WadFile& f : wadFiles) close(f.handle);
  wadFiles.clear();
  lumps.clear();
  lumpcache.clear();
  iwadLoaded = false;
  loadingStartup = false;
  Publish();
}

// ---------------------------------------------------------------- lookups

int W_FindNumForName(const char* name) {
  if (!name) return -1;
  char key[8];
  LookupName(name, key);
  auto it = nameIndex.find(NameKey(key));
  return it == nameIndex.end() ? -1 : it->second.back();
}

int W_GetNumForName(const char* name) {
  int lump = W_FindNumForName(name);
  if (lump < 0) Con_FatalError("W_GetNumForName: %s not found!", name ? name : "(null)");
  return lump;
}

int W_FindNextLumpNum(const char* name, int* position) {
  const int from = *position;
  *position = numlumps;
  if (!name || from < 0 || from > numlumps) return -1;
  char key[8];
  LookupName(name, key);
  auto it = nameIndex.find(NameKey(key));
  if (it == nameIndex.end()) return -1;
  auto next = std::lower_bound(it->second.begin(), it->second.end(), from);
  if (next == it->second.end()) return -1;
  *position = *next + 1;
  return *next;
}

int W_LumpLength(int lump) {
  CheckLump(lump, "W_LumpLength");
  return lumps[lump].size;
}

const char* W_LumpName(int lump) {
  CheckLump(lump, "W_LumpName");
  return lumps[lump].name;
}

void W_ReadLump(int lump, void* dest) {
  CheckLump(lump, "W_ReadLump");
  ReadAt(lump, dest, 0, lumps[lump].size, "W_ReadLump");
}

void W_ReadLumpSection(int lump, void* dest, int offset, int length) {
  CheckLump(lump, "W_ReadLumpSection");
  const int size = lumps[lump].size;
  if (offset < 0 || length < 0 || offset > size || length > size - offset) {
    // Only the part inside the lump is read; the rest of the section is 0.
    Con_Log("W_ReadLumpSection: %i bytes at %i lie outside lump %i (%i bytes).\n", length, offset, lump, size);
    if (length <= 0) return;
    memset(dest, 0, static_cast<size_t>(length));
    int64_t from = offset < 0 ? 0 : offset, to = static_cast<int64_t>(offset) + length;
    if (to > size) to = size;
    if (from < to)
      ReadAt(lump, static_cast<uint8_t*>(dest) + (from - offset), from, static_cast<int>(to - from), "W_ReadLumpSection");
    return;
  }
  ReadAt(lump, dest, offset, length, "W_ReadLumpSection");
}

void* W_CacheLumpNum(int lump, int tag) {
  CheckLump(lump, "W_CacheLumpNum");
  if (tag == WAD_NAME_QUERY_TAG) {
    memcpy(nameQuery, lumps[lump].name, 8);
    nameQuery[8] = 0;
    return nameQuery;
  }
  if (!lumpcache[lump]) {
    void* data = Z_Malloc(static_cast<size_t>(lumps[lump].size), tag, &lumpcache[lump]);
    ReadAt(lump, data, 0, lumps[lump].size, "W_ReadLump");
  } else {
    CheckZoneId(lumpcache[lump], __LINE__);
    Z_ChangeTag(lumpcache[lump], tag);
  }
  return lumpcache[lump];
}

void* W_CacheLumpByName(const char* name, int tag) { return W_CacheLumpNum(W_GetNumForName(name), tag); }

void W_SetLumpCacheTag(int lump, int tag) {
  if (lump < 0 || lump >= numlumps || !lumpcache[lump]) return;
  auto* block = reinterpret_cast<ZoneBlock*>(static_cast<uint8_t*>(lumpcache[lump]) - sizeof(ZoneBlock));
  if (block->id == ZONE_ID) Z_ChangeTag(lumpcache[lump], tag);
}

const char* W_LumpSourceWAD(int lump) {
  if (lump < 0 || lump >= numlumps) Con_FatalError("W_LumpSourceWAD: Bad lump number: %i.", lump);
  for (const WadFile& f : wadFiles)
    if (f.handle == lumps[lump].handle) return f.path;
  return "";
}

uint32_t W_FileIdentification(int index) {
  if (index < 0 || index >= W_FileCount()) return 0;
  uint32_t id = 0;
  const int handle = wadFiles[index].handle;
  for (const LumpInfo& l : lumps) {
    if (l.handle != handle) continue;
    id += static_cast<uint32_t>(l.size);
    for (char c : l.name) id += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  }
  return id;
}

int W_IWADIdentification() {
  for (int i = 0; i < W_FileCount(); ++i)
    if (wadFiles[i].iwad) return static_cast<int>(W_FileIdentification(i));
  return 0;
}

void W_PrintDirectory(FILE* out) {
  fprintf(out, "Lumps (%d total):\n", numlumps);
  for (int i = 0; i < numlumps; ++i) {
    const LumpInfo& l = lumps[i];
    fprintf(out, "%04d - %-8.8s (hndl: %d, pos: %d, size: %d)\n", i, l.name, l.handle, l.position, l.size);
  }
}
