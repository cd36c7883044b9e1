// The archives of a save: map objects by number (slot + 1, 0 none), and the
// names of the flats and textures that the sectors and sides use, so that a
// save finds them again by name in another set of WAD files.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/rules/level/p_setup.h"
#include "game/rules/save/sv_local.h"
#include "kv/imports.h"

namespace {
// Gives the objects, flats and textures of a save small numbers and turns object numbers back into
// pointers. The two thing tables mirror each other: saving asks for a number and gets a new one at
// first sight, while loading registers each object under its saved number. The name archives are
// rebuilt from the current level by SV_InitNameArchives, which has to run before flats or textures
// are looked up in them.
std::vector<const void*> thingSlots;                 // number - 1 -> object
std::unordered_map<const void*, int> thingNumbers;   // object -> number

struct NameArchive {
  std::vector<std::string> names;
  std::map<std::string, int> index;  // upper-case name -> index

  void Clear() {
    names.clear();
    index.clear();
  }
  static std::string Key(const char* name) {
    std::string k(name, strnlen(name, 8));
    for (char& c : k) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return k;
  }
  void Add(const char* name) {
    std::string k = Key(name);
    // Repeated names keep their first index, so indices follow the order of first use; once the
    // archive is full, further names are dropped.
    if (index.count(k) || names.size() >= SV_MAX_ARCHIVED_THINGS) return;
    index[k] = static_cast<int>(names.size());
    // The name is stored as spelled, while the index key is upper case, so searches ignore case.
    names.emplace_back(name, strnlen(name, 8));
  }
  // The index of the name, 0 when it is absent.
  int Search(const char* name) const {
    auto it = index.find(Key(name));
    return it == index.end() ? 0 : it->second;
  }
};
NameArchive flatArchive, textureArchive;

const char* FlatLumpName(int lump) {
  // The static buffer is overwritten by the next call; Add and Search copy the name before that
  // happens.
  static char name[9];
  const char* n = lump >= 0 ? static_cast<const char*>(W_CacheLumpNum(lump, 100000)) : nullptr;
  snprintf(name, sizeof name, "%.8s", n ? n : "-");
  return name;
}

const char* TextureNameOf(int texture) {
  static char name[9];
  const char* n = R_GetTextureName(texture);
  snprintf(name, sizeof name, "%.8s", n ? n : "-");
  return name;
}
}  // namespace

void SV_ClearThingArchive() {
  thingSlots.clear();
  thingNumbers.clear();
}

// Null gives 0 and a known object its old number; a new one takes the next, so the third object
// gets 3. A full archive also answers 0.
int SV_ThingArchiveNum(const void* mobj) {
  if (!mobj) return 0;
  auto it = thingNumbers.find(mobj);
  if (it != thingNumbers.end()) return it->second;
  if (thingSlots.size() >= SV_MAX_ARCHIVED_THINGS) return 0;
  thingSlots.push_back(mobj);
  int number = static_cast<int>(thingSlots.size());
  thingNumbers[mobj] = number;
  return number;
}

void SV_SetArchiveThing(Mobj* mobj, int number) {
  if (number < 1 || number > SV_MAX_ARCHIVED_THINGS) return;
  // Numbers may arrive in any order: 5 in an empty archive makes five slots, the first four null
  // until they are filled.
  if (thingSlots.size() < static_cast<size_t>(number)) thingSlots.resize(number, nullptr);
  thingSlots[number - 1] = mobj;
  thingNumbers[mobj] = number;
}

Mobj* SV_GetArchiveThing(int number) {
  if (number < 1 || static_cast<size_t>(number) > thingSlots.size()) return nullptr;
  return static_cast<Mobj*>(const_cast<void*>(thingSlots[number - 1]));
}

void SV_InitNameArchives() {
  flatArchive.Clear();
  for (int i = 0; i < NumSectors(); i++) {
    flatArchive.Add(FlatLumpName(Sectors()[i].floorPic));
    flatArchive.Add(FlatLumpName(Sectors()[i].ceilingPic));
  }
  textureArchive.Clear();
  for (int i = 0; i < NumSides(); i++) {
    const Side& s = Sides()[i];
    textureArchive.Add(TextureNameOf(s.midTexture));
    textureArchive.Add(TextureNameOf(s.topTexture));
    textureArchive.Add(TextureNameOf(s.bottomTexture));
  }
}

int SV_FlatArchiveNum(int flat) { return flatArchive.Search(FlatLumpName(flat)); }
int SV_TextureArchiveNum(int texture) { return textureArchive.Search(TextureNameOf(texture)); }
int SV_NumFlatNames() { return static_cast<int>(flatArchive.names.size()); }
// The index must lie below SV_NumFlatNames, and the pointer lasts only until the archives are
// built again.
const char* SV_FlatName(int index) { return flatArchive.names[index].c_str(); }
int SV_NumTextureNames() { return static_cast<int>(textureArchive.names.size()); }
const char* SV_TextureName(int index) { return textureArchive.names[index].c_str(); }
