// The definition database: growable arrays of the 18 record kinds and the
// add and remove operations that the QED reader and the plug-ins use.
#include <cstdlib>
#include <cstring>

#include "engine/core/defs/def_main.h"

namespace {

// Null leaves the field untouched, which in a new record means empty. Longer text is cut to fit
// the terminator: a field of 8 bytes keeps 7 characters.
void CopyField(char* dest, size_t size, const char* text) {
  if (!text) return;
  strncpy(dest, text, size - 1);
  dest[size - 1] = 0;
}

// The copy belongs to the record and is released with free. The text must not be null; callers
// check that first.
char* HeapCopy(const char* text) {
  size_t n = strlen(text);
  char* out = static_cast<char*>(malloc(n + 1));
  memcpy(out, text, n + 1);
  return out;
}

// Returns an index because growing may move the array: a pointer or reference to a record of this
// kind is good only until the next add or remove. The address of num is passed as a pair, so the
// capacity must directly follow num in the count entry.
template <typename T>
int AddRecord(DefDatabase* db, T*& array, DefKind kind) {
  QED_ArrayAddOne(reinterpret_cast<void**>(&array), &db->count[kind].num, sizeof(T));
  return db->count[kind].num - 1;
}

// Later records move down to close the gap, so their indices drop by one.
template <typename T>
void RemoveRecord(DefDatabase* db, T*& array, DefKind kind, int index) {
  QED_ArrayRemove(index, reinterpret_cast<void**>(&array), &db->count[kind].num, sizeof(T));
}

// Removals that free a record's own memory need this check first. QED_ArrayRemove checks the range
// too, but by then the record would already have been read.
bool InRange(const DefDatabase* db, DefKind kind, int index) {
  return index >= 0 && index < db->count[kind].num;
}

// Releases what the records point to, so it must run while the arrays still exist. Pointers that
// were never set are null, which free accepts.
void FreeOwnedTexts(DefDatabase* db) {
  for (int i = 0; i < db->count[DEFK_TEXT].num; i++) free(db->text[i].text);
  for (int i = 0; i < db->count[DEFK_TEXTUREENV].num; i++) {
    TextureEnvDef& t = db->textureEnv[i];
    QED_ArrayFree(reinterpret_cast<void**>(&t.textures), &t.count);
  }
  for (int i = 0; i < db->count[DEFK_VALUE].num; i++) {
    free(db->values[i].id);
    free(db->values[i].text);
  }
  for (int i = 0; i < db->count[DEFK_FINALE].num; i++) free(db->finales[i].script);
}

}  // namespace

// QED_KindArray finds an array by counting pointers from includes, so kind 2 lies two pointers
// further on. This catches a field added or removed in between, but not two that are swapped: the
// members must stay in the order of DefKind.
static_assert(offsetof(DefDatabase, sectorTypes) == offsetof(DefDatabase, includes) + 17 * sizeof(void*));

void** QED_KindArray(DefDatabase* db, int kind) {
  return reinterpret_cast<void**>(reinterpret_cast<char*>(db) + offsetof(DefDatabase, includes) +
                                  kind * sizeof(void*));
}

// Appends n zeroed elements and returns the first of them. Capacity doubles when it runs out, so
// single adds to an empty array give capacities 1, 2, 4, 8 and copying stays rare.
extern "C" void* QED_ArrayGrow(void** array, int32_t* countCap, int elemSize, int n) {
  int32_t& count = countCap[0];
  int32_t& cap = countCap[1];
  // Nothing is added, and the result points just past the last element, so it must not be written
  // through.
  if (n <= 0) return static_cast<char*>(*array) + static_cast<size_t>(count) * elemSize;
  count += n;
  if (count > cap) {
    cap *= 2;
    // Doubling is not enough from capacity 0 or for a large n: with 4 of 4 used and n = 10,
    // doubling gives 8 but 14 are needed.
    if (cap < count) cap = count;
    *array = realloc(*array, static_cast<size_t>(cap) * elemSize);
    if (!*array) Con_FatalError("QED_ArrayGrow: Out of memory (%d elements).\n", cap);
  }
  char* first = static_cast<char*>(*array) + static_cast<size_t>(count - n) * elemSize;
  // Needed for fresh memory and also for slots left by a removal, which still hold old bytes. The
  // add functions rely on it for empty strings and null pointers.
  memset(first, 0, static_cast<size_t>(n) * elemSize);
  return first;
}

extern "C" void* QED_ArrayAddOne(void** array, int32_t* countCap, int elemSize) {
  return QED_ArrayGrow(array, countCap, elemSize, 1);
}

extern "C" void QED_ArrayRemove(int index, void** array, int32_t* countCap, int elemSize) {
  int32_t& count = countCap[0];
  int32_t& cap = countCap[1];
  if (index < 0 || index >= count) return;
  char* base = static_cast<char*>(*array);
  // The ranges overlap, hence memmove. Removing index 1 of 5 moves 3 elements down.
  memmove(base + static_cast<size_t>(index) * elemSize, base + static_cast<size_t>(index + 1) * elemSize,
          static_cast<size_t>(count - index - 1) * elemSize);
  count--;
  // With capacity 8, dropping to 3 elements shrinks it to 4, so the rest still fit. Capacity 1
  // stays even when the array is empty, as 0 < 0 is false, so realloc is not asked for zero bytes.
  if (count < cap / 2) {
    cap /= 2;
    *array = realloc(*array, static_cast<size_t>(cap) * elemSize);
  }
}

extern "C" void QED_ArrayFree(void** array, int32_t* countCap) {
  free(*array);
  *array = nullptr;
  // With pointer, count and capacity all zero, the array can be grown again or freed a second
  // time.
  countCap[0] = countCap[1] = 0;
}

// Must come before the first add, which reads the counts and reallocates from the pointers. On a
// database in use it would drop the arrays without freeing them; call QED_FreeDatabase first.
extern "C" int QED_InitDatabase(DefDatabase* db) {
  memset(db, 0, sizeof(*db));
  db->version = DEF_DATABASE_VERSION;
  return 0;
}

extern "C" void QED_FreeDatabase(DefDatabase* db) {
  // The owned memory is reached through the arrays, so it has to go before them.
  FreeOwnedTexts(db);
  for (int k = 0; k < DEFK_COUNT; k++) QED_ArrayFree(QED_KindArray(db, k), &db->count[k].num);
}

extern "C" int QED_AddInclude(DefDatabase* db, const char* path) {
  int i = AddRecord(db, db->includes, DEFK_INCLUDE);
  CopyField(db->includes[i].path, sizeof(db->includes[i].path), path);
  return i;
}

extern "C" int QED_AddFlag(DefDatabase* db, const char* id, int value) {
  int i = AddRecord(db, db->flags, DEFK_FLAG);
  CopyField(db->flags[i].id, sizeof(db->flags[i].id), id);
  // Stored unsigned, so -1 becomes 0xFFFFFFFF.
  db->flags[i].value = static_cast<uint32_t>(value);
  return i;
}

// Each function appends without looking for the same id, so duplicates become separate records.
// The last argument names the field that takes the text: state for lights and generators, id for
// the rest.
#define KV_ADD_BY_ID(func, member, kind, field)                             \
  extern "C" int func(DefDatabase* db, const char* id) {                   \
    int i = AddRecord(db, db->member, kind);                               \
    CopyField(db->member[i].field, sizeof(db->member[i].field), id);       \
    return i;                                                              \
  }
KV_ADD_BY_ID(QED_AddThing, things, DEFK_THING, id)
KV_ADD_BY_ID(QED_AddState, states, DEFK_STATE, id)
KV_ADD_BY_ID(QED_AddSprite, sprites, DEFK_SPRITE, id)
KV_ADD_BY_ID(QED_AddLight, lights, DEFK_LIGHT, state)
KV_ADD_BY_ID(QED_AddSound, sounds, DEFK_SOUND, id)
KV_ADD_BY_ID(QED_AddMusic, music, DEFK_MUSIC, id)
KV_ADD_BY_ID(QED_AddText, text, DEFK_TEXT, id)
KV_ADD_BY_ID(QED_AddTextureEnv, textureEnv, DEFK_TEXTUREENV, id)
KV_ADD_BY_ID(QED_AddGenerator, ptcGens, DEFK_GENERATOR, state)
#undef KV_ADD_BY_ID

extern "C" int QED_AddModel(DefDatabase* db, const char* spriteName) {
  int i = AddRecord(db, db->models, DEFK_MODEL);
  ModelDef& m = db->models[i];
  CopyField(m.sprite, sizeof(m.sprite), spriteName);
  // The record starts zeroed, so the range runs from 0 to 1. The ones here and below are the
  // defaults that zero would get wrong, such as a scale of 0.
  m.interRange[1] = 1.0f;
  for (float& s : m.scale) s = 1.0f;
  for (SubModelDef& sub : m.sub)
    for (float& c : sub.shinyColor) c = 1.0f;
  return i;
}

extern "C" int QED_AddMapInfo(DefDatabase* db, const char* id) {
  int i = AddRecord(db, db->mapInfo, DEFK_MAPINFO);
  MapInfoDef& m = db->mapInfo[i];
  CopyField(m.id, sizeof(m.id), id);
  m.gravity = 1.0f;
  m.skyHeight = 0.6666667f;
  return i;
}

extern "C" int QED_AddValue(DefDatabase* db, const char* key) {
  int i = AddRecord(db, db->values, DEFK_VALUE);
  // A null key leaves the id null, so code that compares ids must allow for that.
  if (key) db->values[i].id = HeapCopy(key);
  return i;
}

extern "C" int QED_AddDetail(DefDatabase* db, const char* lumpName) {
  int i = AddRecord(db, db->details, DEFK_DETAIL);
  DetailDef& d = db->details[i];
  CopyField(d.detailLump, sizeof(d.detailLump), lumpName);
  d.scale = 1.0f;
  d.strength = 1.0f;
  return i;
}

extern "C" int QED_AddLineType(DefDatabase* db, int id) {
  int i = AddRecord(db, db->lineTypes, DEFK_LINETYPE);
  db->lineTypes[i].id = id;
  return i;
}

extern "C" int QED_AddSectorType(DefDatabase* db, int id) {
  int i = AddRecord(db, db->sectorTypes, DEFK_SECTORTYPE);
  db->sectorTypes[i].id = id;
  return i;
}

// Has no id to set. A script stored in the record must come from malloc, since FreeOwnedTexts
// frees it.
int QED_AddFinale(DefDatabase* db) { return AddRecord(db, db->finales, DEFK_FINALE); }

// Only for kinds that FreeOwnedTexts has nothing to free for. A kind that gains memory of its own
// needs a written-out function like those below and a loop there.
#define KV_REMOVE(func, member, kind) \
  extern "C" void func(DefDatabase* db, int index) { RemoveRecord(db, db->member, kind, index); }
KV_REMOVE(QED_RemoveInclude, includes, DEFK_INCLUDE)
KV_REMOVE(QED_RemoveFlag, flags, DEFK_FLAG)
KV_REMOVE(QED_RemoveThing, things, DEFK_THING)
KV_REMOVE(QED_RemoveState, states, DEFK_STATE)
KV_REMOVE(QED_RemoveSprite, sprites, DEFK_SPRITE)
KV_REMOVE(QED_RemoveLight, lights, DEFK_LIGHT)
KV_REMOVE(QED_RemoveModel, models, DEFK_MODEL)
KV_REMOVE(QED_RemoveSound, sounds, DEFK_SOUND)
KV_REMOVE(QED_RemoveMusic, music, DEFK_MUSIC)
KV_REMOVE(QED_RemoveMapInfo, mapInfo, DEFK_MAPINFO)
KV_REMOVE(QED_RemoveDetail, details, DEFK_DETAIL)
KV_REMOVE(QED_RemoveGenerator, ptcGens, DEFK_GENERATOR)
KV_REMOVE(QED_RemoveLineType, lineTypes, DEFK_LINETYPE)
KV_REMOVE(QED_RemoveSectorType, sectorTypes, DEFK_SECTORTYPE)
#undef KV_REMOVE

extern "C" void QED_RemoveText(DefDatabase* db, int index) {
  if (!InRange(db, DEFK_TEXT, index)) return;
  // Must precede the removal, after which this index holds the next record.
  free(db->text[index].text);
  RemoveRecord(db, db->text, DEFK_TEXT, index);
}

extern "C" void QED_RemoveTextureEnv(DefDatabase* db, int index) {
  if (!InRange(db, DEFK_TEXTUREENV, index)) return;
  TextureEnvDef& t = db->textureEnv[index];
  // The reference points into the array that the next call shifts and may reallocate, so it must
  // not be used after that.
  QED_ArrayFree(reinterpret_cast<void**>(&t.textures), &t.count);
  RemoveRecord(db, db->textureEnv, DEFK_TEXTUREENV, index);
}

extern "C" void QED_RemoveValue(DefDatabase* db, int index) {
  if (!InRange(db, DEFK_VALUE, index)) return;
  // Both texts are the record's own, and either may be null.
  free(db->values[index].id);
  free(db->values[index].text);
  RemoveRecord(db, db->values, DEFK_VALUE, index);
}
