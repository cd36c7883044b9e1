// Refresh data: wall textures, flats, translations, animation groups and
// the colour translation tables.
#include "engine/render/data/r_data.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>
#include <strings.h>

#include "engine/core/modules/bw_game.h"
#include "kv/engine_exports.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/console/con_msg.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/ui/con_progress.h"
#include "engine/net/clworld/cl_world.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/textures/gl_texprep.h"
#include "engine/render/sprites/r_sprite.h"
#include "engine/render/sprites/r_vissprite.h"
#include "kv/zone_tags.h"


int numtextures = 0;
WallTexture** textures = nullptr;
// Maps a texture number to the one shown in its place. It has numtextures + 1 entries, so the
// number numtextures is a valid index here though not in textures.
int* texturetranslation = nullptr;
uint8_t* textureScaleX = nullptr;
uint8_t* textureScaleY = nullptr;
// Grows by one record at a time and may move when it does, so a Flat pointer must not be kept
// across a call that can add a flat.
Flat* flats = nullptr;
int numflats = 0;
// Indexed by lump number: the place of the lump's record in flats, or -1 while it has none.
int* flatIndex = nullptr;
int flatIndexCount = 0;
LumpTexture* lumptexinfo = nullptr;
int lumptexCount = 0;
// Goes up each time lumptexinfo is allocated anew, which tells a new table from an old one.
unsigned lumptexGeneration = 0;
// Points into g_translationBlock at a 256-byte boundary; the block is what gets freed, not this
// pointer.
uint8_t* translationtables = nullptr;
int skyflatnum = -1;
int rendGlow = 1;

namespace {

uint8_t* g_translationBlock = nullptr;

// Reads little-endian bytes at any alignment. The top byte is made unsigned before the shift, so a
// set high bit does not overflow an int.
int32_t Get32(const uint8_t* p) { return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }
int16_t Get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

constexpr size_t kTextureRecord = 22;  // up to the patch placements
constexpr size_t kPlacement = 10;

void Progress(int amount, int flags) {
  Con_AdvanceProgress(amount, flags);
}

// The wall textures by name (up to eight characters, without case), for the
// lookups of a level's sides: the first texture of a name wins, as a walk
// of the table finds it. Made at the first lookup after the table was read.
struct TextureIndex {
  std::unordered_map<std::string, int> byName;
  // The array and count the index was made from; a difference from the current ones makes
  // R_LookupTextureNum rebuild it.
  const WallTexture* const* table = nullptr;
  int count = -1;
} g_textureIndex;

// A name that fills all eight characters has no terminator, so the loop stops at eight as well as
// at a zero.
std::string NameKey(const char* name) {
  std::string key;
  for (int i = 0; i < 8 && name[i]; i++) key += static_cast<char>(tolower(static_cast<unsigned char>(name[i])));
  return key;
}

void IndexTextures() {
  TextureIndex& x = g_textureIndex;
  x.byName.clear();
  x.table = textures;
  x.count = numtextures;
  // emplace does not replace an existing key, so if textures 3 and 7 share a name, 3 stays.
  for (int i = 0; textures && i < numtextures; i++)
    if (textures[i]) x.byName.emplace(NameKey(textures[i]->name), i);
}

int WalkTextures(const char* name) {
  for (int i = 0; i < numtextures; i++)
    if (textures[i] && !strncasecmp(textures[i]->name, name, 8)) return i;
  return -1;
}

}  // namespace

int R_LumpCount() { return numlumps; }

// Builds the texture table from raw lump bytes: resolves the patch names through lookup, counts
// both directories, then turns each record into a WallTexture. TEXTURE2 entries are numbered on
// from TEXTURE1, and texture2 may be null. Counts, offsets and record sizes are checked against
// the lump lengths before they are used, and a bad one is fatal.
void R_ReadTextures(const uint8_t* pnames, size_t pnamesLength, const uint8_t* texture1, size_t length1,
                    const uint8_t* texture2, size_t length2, int (*lookup)(const char* name)) {
  // PNAMES: a count, then 8-character names.
  if (pnamesLength < 4) Con_FatalError("R_InitTextures: PNAMES is too short.\n");
  int32_t nummappatches = Get32(pnames);
  // The product is taken in 64 bits, so a huge count cannot wrap round and pass the test.
  if (nummappatches < 0 || static_cast<uint64_t>(nummappatches) * 8 > pnamesLength - 4)
    Con_FatalError("R_InitTextures: PNAMES lists %i names in %zu bytes.\n", nummappatches, pnamesLength);
  int* patchlookup = static_cast<int*>(Z_Malloc(sizeof(int) * (nummappatches ? nummappatches : 1), ZONE_TEXTURES, nullptr));
  for (int i = 0; i < nummappatches; i++) {
    // The ninth byte stays zero and ends names that use all eight characters.
    char name[9] = {};
    memcpy(name, pnames + 4 + i * 8, 8);
    // A name without a lump is not an error yet; it becomes one below when a texture uses that
    // patch.
    patchlookup[i] = lookup(name);
  }

  // The two texture directories: a count, then offsets of the records.
  const uint8_t* lumps[2] = {texture1, texture2};
  size_t lengths[2] = {length1, texture2 ? length2 : 0};
  int counts[2] = {0, 0};
  for (int k = 0; k < 2; k++) {
    if (!lumps[k]) continue;
    if (lengths[k] < 4) Con_FatalError("R_InitTextures: bad texture directory");
    int32_t n = Get32(lumps[k]);
    if (n < 0 || static_cast<uint64_t>(n) * 4 > lengths[k] - 4) Con_FatalError("R_InitTextures: bad texture directory");
    counts[k] = n;
  }
  numtextures = counts[0] + counts[1];
  g_textureIndex.table = nullptr;  // the names change, even where the table's place does not

  textures = static_cast<WallTexture**>(Z_MallocClear(sizeof(WallTexture*) * (numtextures + 1), ZONE_TEXTURES, nullptr));
  textureScaleX = static_cast<uint8_t*>(Z_MallocClear(numtextures + 1, ZONE_STATIC, nullptr));
  textureScaleY = static_cast<uint8_t*>(Z_MallocClear(numtextures + 1, ZONE_STATIC, nullptr));
  char text[64];
  snprintf(text, sizeof text, "R_Init: Initializing %i textures...", numtextures);
  Con_BeginProgress(text, numtextures);

  for (int i = 0; i < numtextures; i++) {
    // With 100 textures in the first directory, number 105 is entry 5 of the second.
    int k = i < counts[0] ? 0 : 1;
    int local = k ? i - counts[0] : i;
    const uint8_t* lump = lumps[k];
    size_t length = lengths[k];
    int32_t offset = Get32(lump + 4 + local * 4);
    // The offset is compared with the length first, so the subtraction cannot go below zero.
    if (offset < 0 || static_cast<size_t>(offset) > length || length - offset < kTextureRecord)
      Con_FatalError("R_InitTextures: bad texture directory");
    const uint8_t* rec = lump + offset;
    int patchCount = Get16(rec + 20);
    if (patchCount < 0 || static_cast<size_t>(patchCount) * kPlacement > length - offset - kTextureRecord)
      Con_FatalError("R_InitTextures: bad texture directory");

    // WallTexture already has room for one patch, so only the patches beyond the first add to the
    // size.
    size_t size = sizeof(WallTexture) + sizeof(TexturePatch) * (patchCount > 1 ? patchCount - 1 : 0);
    auto* tex = static_cast<WallTexture*>(Z_MallocClear(size, ZONE_TEXTURES, nullptr));
    textures[i] = tex;
    memcpy(tex->name, rec, 8);
    tex->flags = Get16(rec + 8) ? TXF_MASKED : 0;
    tex->width = Get16(rec + 12);
    tex->height = Get16(rec + 14);
    // The product is taken in 64 bits. A texture that is too large is flagged but keeps its place,
    // so the numbers of those after it do not shift.
    if (int64_t(tex->width) * tex->height > R_MAX_TEXTURE_PIXELS) {
      tex->flags |= TXF_TOO_LARGE;
      Con_Log("R_InitTextures: texture %.8s of %s is %d x %d, more than %lld texels; it is not drawn.\n", tex->name,
              k ? "TEXTURE2" : "TEXTURE1", tex->width, tex->height, static_cast<long long>(R_MAX_TEXTURE_PIXELS));
    }
    tex->patchCount = static_cast<int16_t>(patchCount);
    for (int p = 0; p < patchCount; p++) {
      const uint8_t* pl = rec + kTextureRecord + p * kPlacement;
      tex->patches[p].originX = Get16(pl);
      tex->patches[p].originY = Get16(pl + 2);
      // The placement names its patch by position in PNAMES, which patchlookup turns into a lump
      // number.
      int index = Get16(pl + 4);
      int lumpNum = index >= 0 && index < nummappatches ? patchlookup[index] : -1;
      if (lumpNum < 0) Con_FatalError("R_InitTextures: Missing patch in texture %.8s", tex->name);
      tex->patches[p].lump = lumpNum;
    }
    // Bytes 8 and 0 are both stored as 0; other values are kept as they are.
    textureScaleX[i] = rec[10] == 8 ? 0 : rec[10];
    textureScaleY[i] = rec[11] == 8 ? 0 : rec[11];
    Progress(1, 4);
  }
  Con_EndProgress();

  texturetranslation = static_cast<int*>(Z_Malloc(sizeof(int) * (numtextures + 1), ZONE_TEXTURES, nullptr));
  // Each texture starts out shown as itself, including the extra entry at the end.
  for (int i = 0; i <= numtextures; i++) texturetranslation[i] = i;
  Z_Free(patchlookup);
}

// The lumps are held under ZONE_TEXTURES while R_ReadTextures allocates, and pass to ZONE_CACHE
// once it has copied what it needs. TEXTURE2 may be absent.
void R_InitTextures() {
  int pn = W_GetNumForName("PNAMES");
  const auto* pnames = static_cast<const uint8_t*>(W_CacheLumpNum(pn, ZONE_TEXTURES));
  int t1 = W_GetNumForName("TEXTURE1");
  const auto* tex1 = static_cast<const uint8_t*>(W_CacheLumpNum(t1, ZONE_TEXTURES));
  int t2 = W_FindNumForName("TEXTURE2");
  const uint8_t* tex2 = t2 >= 0 ? static_cast<const uint8_t*>(W_CacheLumpNum(t2, ZONE_TEXTURES)) : nullptr;
  R_ReadTextures(pnames, W_LumpLength(pn), tex1, W_LumpLength(t1), tex2, t2 >= 0 ? W_LumpLength(t2) : 0,
                 [](const char* name) { return W_FindNumForName(name); });
  W_SetLumpCacheTag(pn, ZONE_CACHE);
  W_SetLumpCacheTag(t1, ZONE_CACHE);
  if (t2 >= 0) W_SetLumpCacheTag(t2, ZONE_CACHE);
}

// Makes no flat records; R_GetFlat adds them on first use. The old pointers are dropped without
// being freed, so a caller that rebuilds must free ZONE_FLATS first. The index is sized by the
// current lump count and has to be made again when lumps are added.
void R_InitFlats() {
  numflats = 0;
  flats = nullptr;
  flatIndexCount = R_LumpCount();
  flatIndex = static_cast<int*>(Z_Malloc(sizeof(int) * (flatIndexCount + 1), ZONE_FLATS, nullptr));
  for (int i = 0; i < flatIndexCount; i++) flatIndex[i] = -1;
}

void R_InitLumpTextures() {
  if (lumptexinfo) Z_Free(lumptexinfo);
  lumptexCount = R_LumpCount();
  lumptexGeneration++;
  lumptexinfo = static_cast<LumpTexture*>(Z_MallocClear(sizeof(LumpTexture) * (lumptexCount + 1), ZONE_STATIC, nullptr));
}

// Returns the record of a flat lump, adding one on first use that is shown as itself and coloured
// white. A lump number outside the index is fatal.
Flat* R_GetFlat(int lump) {
  if (lump < 0 || lump >= flatIndexCount) Con_FatalError("R_GetFlat: Invalid flat lump number %i \n", lump);
  if (flatIndex[lump] >= 0) return &flats[flatIndex[lump]];
  // This may move the array, so pointers returned by earlier calls are no longer valid after a new
  // flat is added.
  flats = static_cast<Flat*>(Z_Resize(flats, sizeof(Flat) * (numflats + 1), ZONE_FLATS));
  Flat* f = &flats[numflats];
  memset(f, 0, sizeof *f);
  f->lump = lump;
  f->translation = lump;
  f->color[0] = f->color[1] = f->color[2] = 255;
  flatIndex[lump] = numflats++;
  return f;
}

void R_InitTranslationTables() {
  // Holds 21 tables of 256 bytes and up to 255 bytes skipped for alignment: 21 * 256 + 255 = 5631.
  g_translationBlock = static_cast<uint8_t*>(Z_Malloc(5631, ZONE_TRANSLATIONS, nullptr));
  // Rounds up to a multiple of 256: a block at 0x1010 gives tables at 0x1100.
  translationtables = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(g_translationBlock) + 255) & ~uintptr_t(255));
  // Published as the engine value of the translation tables.
  bw_translationTables = translationtables;
  bw_translationSize = NUM_TRANSLATION_TABLES * 256;
  // A table that neither a lump nor the game fills leaves the colours as they are.
  for (int t = 0; t < NUM_TRANSLATION_TABLES; t++)
    for (int i = 0; i < 256; i++) translationtables[t * 256 + i] = static_cast<uint8_t>(i);
  int first = W_FindNumForName("trantbl0");
  if (first < 0) return;
  for (int i = 0; i < NUM_TRANSLATION_TABLES; i++) {
    // The later tables are taken by position after trantbl0, not by name.
    int lump = first + i;
    if (lump >= R_LumpCount()) break;  // the directory ends before the twenty-first table
    int length = W_LumpLength(lump);
    const auto* data = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZONE_CACHE));
    // A lump shorter than a table fills what it has.
    memcpy(translationtables + i * 256, data, length < 256 ? length : 256);
  }
}

// The tables may land at a new address, so code that kept the old pointer must read it again.
void R_ResetTranslationTables() {
  Z_FreeTagRange(ZONE_TRANSLATIONS, ZONE_TRANSLATIONS);
  g_translationBlock = nullptr;
  translationtables = nullptr;
  bw_translationTables = nullptr;
  bw_translationSize = 0;
  R_InitTranslationTables();
}

// The sky flat's name is the engine value's (default "F_SKY").
void R_InitSkyFlat() {
  // The number is a lump number, and a missing sky flat is fatal. The copy in bw_values has to be
  // set along with skyflatnum.
  skyflatnum = R_FlatNumForName(bw_skyFlatName);
  bw_values.skyFlatNum = skyflatnum;
}

// Sets up neither the translation tables nor the sky flat; skyflatnum stays -1 until R_InitSkyFlat
// runs.
void R_InitData() {
  R_InitTextures();
  R_InitFlats();
  R_InitLumpTextures();
  Cl_ResetLumpTranslation();
}

// Rebuilds textures and flats from the current lumps. The new records start without animation
// groups, glow flags set through R_SetGlowFlag or swapped translations, so these must be set
// again.
void R_UpdateData() {
  GL_ClearTextureMemory();  // the textures' names live in the records freed here
  Z_FreeTagRange(ZONE_TEXTURES, ZONE_TEXTURES);
  textures = nullptr;
  texturetranslation = nullptr;
  R_InitTextures();
  Z_FreeTagRange(ZONE_FLATS, ZONE_FLATS);
  R_InitFlats();
  R_InitLumpTextures();
  Cl_ResetLumpTranslation();
}

// Clears the GL textures while their records still exist, then frees by tag what was allocated
// under a shared tag and one by one what was not. Setting the counts to zero makes the range
// checks of later lookups refuse old numbers.
void R_ShutdownData() {
  GL_ClearTextureMemory();
  Z_FreeTagRange(ZONE_TEXTURES, ZONE_TEXTURES);
  Z_FreeTagRange(ZONE_FLATS, ZONE_FLATS);
  if (textureScaleX) Z_Free(textureScaleX);
  if (textureScaleY) Z_Free(textureScaleY);
  if (lumptexinfo) Z_Free(lumptexinfo);
  if (g_translationBlock) Z_Free(g_translationBlock);
  Z_FreeTagRange(ZONE_SPRITES, ZONE_SPRITES);
  R_ClearSpriteLumps();
  textures = nullptr;
  texturetranslation = nullptr;
  textureScaleX = textureScaleY = nullptr;
  flats = nullptr;
  flatIndex = nullptr;
  lumptexinfo = nullptr;
  g_translationBlock = translationtables = nullptr;
  bw_translationTables = nullptr;
  bw_translationSize = 0;
  numtextures = numflats = flatIndexCount = lumptexCount = 0;
  skyflatnum = -1;
}

// Returns the lump number, which R_GetFlat takes, not an index into flats.
int R_FlatNumForName(const char* name) {
  int lump = W_FindNumForName(name);
  if (lump < 0) Con_FatalError("R_FlatNumForName: %.8s not found", name);
  return lump;
}

// Returns 0 for a name starting with '-', which stands for no texture, and -1 for an unknown name.
int R_LookupTextureNum(const char* name) {
  if (name[0] == '-') return 0;
  if (g_textureIndex.table != textures || g_textureIndex.count != numtextures) IndexTextures();
  auto found = g_textureIndex.byName.find(NameKey(name));
  if (found == g_textureIndex.byName.end()) return -1;
  const int i = found->second;
  // The entry is compared with the table again, because a name can change without the array or the
  // count changing.
  if (i < numtextures && textures[i] && !strncasecmp(textures[i]->name, name, 8)) return i;
  // A table changed in place since it was indexed.
  IndexTextures();
  return WalkTextures(name);
}

int R_TextureNumForName(const char* name) {
  int i = R_LookupTextureNum(name);
  if (i == -1) Con_FatalError("R_TextureNumForName: %.8s not found!\n", name);
  return i;
}

// The result points into the texture's record and is valid until the textures are freed; a number
// outside the table gives null.
const char* R_GetTextureName(int texture) {
  if (texture < 0 || texture > numtextures - 1) return nullptr;
  return textures[texture]->name;
}

// Returns the translation it replaces, so the caller can put it back later.
int R_SwapFlatTranslation(int flat, int translation) {
  Flat* f = R_GetFlat(flat);
  int old = f->translation;
  f->translation = translation;
  return old;
}

int R_SwapTextureTranslation(int texture, int translation) {
  // The number numtextures is accepted because the translation table has one entry more than there
  // are textures.
  if (texture < 0 || texture > numtextures) return texture;  // outside the table: nothing is stored
  int old = texturetranslation[texture];
  texturetranslation[texture] = translation;
  return old;
}

// Kind 5 takes a wall texture number and kind 50 a flat lump number; other kinds and numbers out
// of range are ignored. Group 0 means the texture or flat belongs to no group.
void R_AssignAnimGroup(int kind, int number, int group) {
  if (kind == 5) {
    if (number >= 0 && number < numtextures) textures[number]->group = group;
  } else if (kind == 50) {
    // R_GetFlat makes the record if needed, which is how R_CacheFlatGroup can later find all
    // members of a group in flats.
    if (number >= 0 && number < R_LumpCount()) R_GetFlat(number)->group = group;
  }
}

// Prepares all textures of the animation group, since any of them may come to be shown in place of
// this one.
void R_CacheTextureGroup(int texture) {
  if (texture < 0 || texture >= numtextures) return;
  int group = textures[texture]->group;
  if (!group) {
    GL_BindTexture(GL_PrepareTexture(texture));
    return;
  }
  for (int i = 0; i < numtextures; i++)
    if (textures[i]->group == group) GL_BindTexture(GL_PrepareTexture(i));
}

void R_CacheFlatGroup(int flat) {
  Flat* f = R_GetFlat(flat);
  if (!f->group) {
    GL_BindTexture(GL_PrepareFlat(flat));
    return;
  }
  // Copied out of the record so that the loop does not depend on f, which would dangle if a new
  // flat moved the array.
  int group = f->group;
  for (int i = 0; i < numflats; i++)
    if (flats[i].group == group) GL_BindTexture(GL_PrepareFlat(flats[i].lump));
}

// Looks at the texture shown in place of the given one and returns its whole flag word, so callers
// must test for TXF_GLOW themselves.
int R_TextureGlowFlags(int texture) {
  if (!rendGlow || texture < 0 || texture > numtextures) return 0;
  int t = texturetranslation[texture];
  // Texture 0 stands for no texture, and the extra last entry of the table maps to itself and is
  // refused here.
  if (t <= 0 || t >= numtextures) return 0;
  return textures[t]->flags;
}

// Unlike the texture version, this does not follow the flat's translation, and an invalid lump
// number is fatal while glow is on.
int R_FlatGlowFlags(int lump) {
  if (!rendGlow) return 0;
  return R_GetFlat(lump)->flags;
}

SpriteLump* spritelumps = nullptr;
int numspritelumps = 0;

// Adds a record and returns its index. The array may move, so keep the index and not a pointer. A
// lump that is out of range or has no readable patch header still gets a record, with size and
// offsets of zero.
int R_NewSpriteLump(int lump) {
  spritelumps = static_cast<SpriteLump*>(Z_Resize(spritelumps, sizeof(SpriteLump) * (numspritelumps + 1), ZONE_SPRITES));
  SpriteLump* s = &spritelumps[numspritelumps];
  memset(s, 0, sizeof *s);
  s->lump = lump;
  PatchHeader h;
  if (lump >= 0 && lump < R_LumpCount() &&
      R_ReadPatchHeader(static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZONE_CACHE)), W_LumpLength(lump), &h)) {
    s->width = static_cast<int16_t>(h.width);
    s->height = static_cast<int16_t>(h.height);
    s->offX = static_cast<int16_t>(h.leftOffset);
    s->offY = static_cast<int16_t>(h.topOffset);
  }
  return numspritelumps++;
}

// Only forgets the array; its memory belongs to ZONE_SPRITES and is freed through that tag, as
// R_ShutdownData does just before calling this.
void R_ClearSpriteLumps() {
  spritelumps = nullptr;
  numspritelumps = 0;
}

int R_TextureHeight(int texture) {
  if (texture < 0 || texture >= numtextures) return 0;
  // The height is returned in 16.16 fixed point: 128 becomes 0x800000.
  return textures[texture]->height << 16;
}

int R_TextureHoled(int texture) {
  if (texture < 0 || texture >= numtextures) return 0;
  return textures[texture]->holed;
}

// Bits 0 to 15 are the number, bit 16 turns the glow on or off, and bit 31 selects a wall texture
// instead of a flat lump. 0x80010005 makes texture 5 glow, and 0x00000005 stops flat lump 5 from
// glowing.
void R_SetGlowFlag(uint32_t packed) {
  int number = static_cast<int>(packed & 0xFFFF);
  bool on = (packed & 0x10000) != 0;
  if (packed & 0x80000000u) {
    if (number >= numtextures) return;
    if (on) textures[number]->flags |= TXF_GLOW;
    else textures[number]->flags &= ~TXF_GLOW;
    return;
  }
  if (number >= R_LumpCount()) return;
  Flat* f = R_GetFlat(number);
  if (on) f->flags |= TXF_GLOW;
  else f->flags &= ~TXF_GLOW;
}

namespace {

// Sector and side records have a size known only at run time, so fields are read by byte offset.
// The index is multiplied as size_t to avoid int overflow.
int16_t RecordField16(const void* base, int size, int index, int offset) {
  return Get16(static_cast<const uint8_t*>(base) + static_cast<size_t>(size) * index + offset);
}

void EndProgress() {
  Con_EndProgress();
}

}  // namespace

// Prepares the flats, wall textures and objects of the loaded level ahead of drawing. In dedicated
// or playback mode it just closes the progress display.
void R_CacheLevelGraphics() {
  if (bw_values.dedicated || bw_values.playback) {
    EndProgress();
    return;
  }
  Con_BeginProgress("Setting up level: Precaching...", -1);
  double started = Sys_ElapsedSeconds();

  // The floor and ceiling flats of every sector (flat lump numbers at +8 and +10).
  int sectorSize = gx.sectorSize, numsectors = bw_map.sectors && sectorSize >= 12 ? bw_map.numSectors : 0;
  // Gives about ten progress steps: 250 sectors report at every 25th. The minimum of 1 keeps the
  // modulo below from dividing by zero when there are few sectors.
  int step = numsectors / 10 > 1 ? numsectors / 10 : 1;
  for (int i = 0; i < numsectors; i++) {
    for (int offset : {8, 10}) {
      int flat = RecordField16(bw_map.sectors, sectorSize, i, offset);
      // Numbers outside the directory are skipped, because R_GetFlat would end the program on
      // them.
      if (flat >= 0 && flat < R_LumpCount()) R_CacheFlatGroup(flat);
    }
    if (i % step == 0) Progress(1, 4);
  }

  // Every texture a side names (top, bottom and middle at +8, +10, +12), once.
  int sideSize = gx.sideSize, numsides = bw_map.sides && sideSize >= 14 ? bw_map.numSides : 0;
  // Marking first means a texture named by many sides is looked up once; the extra byte keeps the
  // vector from being empty.
  std::vector<uint8_t> marked(static_cast<size_t>(numtextures) + 1, 0);
  for (int i = 0; i < numsides; i++)
    for (int offset : {8, 10, 12}) {
      int t = RecordField16(bw_map.sides, sideSize, i, offset);
      if (t >= 0 && t < numtextures) marked[t] = 1;
    }
  step = numtextures / 10 > 1 ? numtextures / 10 : 1;
  for (int t = 0; t < numtextures; t++) {
    // Takes the whole animation group along, so frames that no side names are prepared too.
    if (marked[t]) R_CacheTextureGroup(t);
    if (t % step == 0) Progress(1, 4);
  }

  R_PrecacheObjects([](int amount) { Progress(amount, 4); });

  if (ArgPresent("-verbose"))
    Con_Log("   Texture cacheing : %.2f seconds.\n", Sys_ElapsedSeconds() - started);
  Progress(100, 2);
  EndProgress();
}
