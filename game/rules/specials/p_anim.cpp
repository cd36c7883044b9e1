// Flat and texture animations: the ANIMATED ranges and ANIMDEFS frame
// lists, the frame-kind array of the map analysis, and the per-tic frame
// change.
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/rules/g_local.h"
#include "game/rules/specials/p_spec.h"
#include "kv/imports.h"
#include "kv/values.h"
#include "kv/zone_tags.h"

namespace {

// Turns the two kinds of animation definitions into one list and steps it each tic by swapping
// which picture a number shows. P_InitPicAnims reads the ranges first and the frame lists second,
// so that a list can replace a range with the same first frame, and then marks the frames by
// number. P_TickPicAnims counts down in the same list, while P_AnimFrameKinds hands out the marks.
struct PicAnim {
  int16_t firstFrame;
  int16_t count;
  uint8_t isTexture;
  uint8_t isList;
  uint8_t ticsLeft;
  // Counts from 0 to count - 1: for a list the frame that all show, for a range the shift.
  uint8_t current;
  // A range uses entry 0 alone; a list has a pair for each frame.
  uint8_t minTics[32];
  uint8_t maxTics[32];
  int16_t frames[32];
};

std::vector<PicAnim> anims;
std::vector<uint8_t> frameKinds;
int numFrameKinds = 0;

// The pointer holds only until the next animation is added, as the vector may then move its
// records.
PicAnim* NewAnim() {
  anims.push_back(PicAnim{});
  return &anims.back();
}

// A 9-byte name field as a terminated text of at most 8 characters.
void NameOf(const uint8_t* field, char* out) {
  memcpy(out, field, 8);
  out[8] = 0;
}

void ReadAnimated() {
  int lump = W_FindNumForName("ANIMATED");
  if (lump == -1) return;
  int length = W_LumpLength(lump);
  const uint8_t* data = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZONE_STATIC));
  // Records of 23 bytes: kind, last name, first name, tics. The length test keeps a cut-off record
  // from being read, and FF ends the list early.
  for (int at = 0; at + 23 <= length && data[at] != 0xFF; at += 23) {
    const uint8_t* r = data + at;
    char last[9], first[9];
    NameOf(r + 1, last);
    NameOf(r + 10, first);
    bool texture = r[0] & 1;
    // A range with either end missing is skipped, so the lump may name pictures that the loaded
    // files don't have.
    if (texture ? (R_LookupTextureNum(first) == -1 || R_LookupTextureNum(last) == -1)
                : (W_FindNumForName(first) == -1 || W_FindNumForName(last) == -1))
      continue;
    int a = texture ? R_TextureNumForName(first) : R_FlatNumForName(first);
    int b = texture ? R_TextureNumForName(last) : R_FlatNumForName(last);
    // Both ends count: 10 to 12 gives 3 frames. The last must lie after the first in number.
    if (b - a + 1 < 2) Con_FatalError("P_InitPicAnims: bad cycle from %s to %s", first, last);
    PicAnim* p = NewAnim();
    p->firstFrame = static_cast<int16_t>(a);
    p->count = static_cast<int16_t>(b - a + 1);
    p->isTexture = texture;
    p->minTics[0] = p->maxTics[0] = r[19];
    // With 8 tics the first change comes on the seventh tic and later ones on every eighth.
    p->ticsLeft = static_cast<uint8_t>(r[19] - 1);
  }
  Z_Free(const_cast<uint8_t*>(data));
}

void ParseAnimDef(bool texture) {
  SC_RequireToken();
  int base = texture ? R_LookupTextureNum(scToken) : W_FindNumForName(scToken);
  // A definition whose picture is missing is still parsed, to get past its tokens, but into a
  // record that is thrown away.
  PicAnim scratch;
  PicAnim* p = &scratch;
  if (base != -1) {
    p = nullptr;
    // An animation with the same start and kind is overwritten in place, so the later definition
    // wins and the frames are not swapped twice.
    for (size_t i = 0; i < anims.size(); i++)
      if (anims[i].firstFrame == base && anims[i].isTexture == texture) p = &anims[i];
    if (!p) p = NewAnim();
  }
  memset(p, 0, sizeof(*p));
  p->firstFrame = static_cast<int16_t>(base);
  p->isTexture = texture;
  p->isList = 1;
  memset(p->minTics, 1, sizeof(p->minTics));
  memset(p->maxTics, 1, sizeof(p->maxTics));
  while (SC_ReadToken()) {
    if (SC_TokenIs("allowdecals")) continue;
    if (!SC_TokenIs("pic")) {
      // The token belongs to the next definition, so it goes back for ReadAnimDefs to read.
      SC_PushBack();
      break;
    }
    // Checked before the frame is stored, as the arrays have 32 entries.
    if (p->count == 32) SC_Fail("Animation has too many frames");
    SC_RequireNumber();
    // Pictures count from 1: with base 100, pic 3 is number 102.
    int frame = base + scNumber - 1;
    SC_RequireToken();
    int n = p->count;
    if (SC_TokenIs("tics")) {
      SC_RequireNumber();
      int t = scNumber < 0 ? 0 : scNumber > 255 ? 255 : scNumber;
      p->minTics[n] = p->maxTics[n] = static_cast<uint8_t>(t);
    } else if (SC_TokenIs("rand")) {
      SC_RequireNumber();
      int lo = scNumber < 0 ? 0 : scNumber;
      SC_RequireNumber();
      int hi = scNumber > 255 ? 255 : scNumber;
      p->minTics[n] = static_cast<uint8_t>(lo);
      p->maxTics[n] = static_cast<uint8_t>(hi);
    } else {
      SC_Fail("Must specify a duration for animation frame");
    }
    p->frames[n] = static_cast<int16_t>(frame);
    p->count++;
  }
  if (p->count < 2) SC_Fail("Animation needs at least 2 frames");
  p->ticsLeft = p->minTics[0];
}

void ReadAnimDefs() {
  // The search cursor, carried from call to call so that each ANIMDEFS lump is read once.
  int position = 0;
  for (int lump; (lump = W_FindNextLumpNum("ANIMDEFS", &position)) != -1;) {
    SC_OpenLump(lump);
    while (SC_ReadToken()) {
      if (SC_TokenIs("flat"))
        ParseAnimDef(false);
      else if (SC_TokenIs("texture"))
        ParseAnimDef(true);
    }
    SC_Close();
  }
}

void MarkFrame(int number, uint8_t kind, bool texture) {
  if (number < 0) return;
  if (number >= numFrameKinds) {
    Con_Log("anim %s number > numlumps\n", texture ? "tex" : "flat");
    return;
  }
  frameKinds[number] = kind;
}

void MarkAnimFrames() {
  numFrameKinds = static_cast<int>(BW_GetValue(EV_NUMLUMPS));
  // At least one entry even without lumps, so that an empty array means that nothing has been read
  // yet.
  frameKinds.assign(static_cast<size_t>(numFrameKinds > 0 ? numFrameKinds : 1), 0);
  bool cache = ArgFind("-cacheanims") != 0;
  double start = Sys_ElapsedSeconds();
  for (size_t i = 0; i < anims.size(); i++) {
    const PicAnim& p = anims[i];
    uint8_t kind = p.isTexture ? 2 : 1;
    for (int k = 0; k < p.count; k++) {
      int n = p.isList ? p.frames[k] : p.firstFrame + k;
      MarkFrame(n, kind, p.isTexture);
      if (cache && n >= 0) {
        if (p.isTexture)
          R_CacheTextureGroup(n);
        else
          R_CacheFlatGroup(n);
      }
    }
  }
  if (cache)
    Con_Log("PRECACHING: cacheing animated flats took %.2f seconds.\n", Sys_ElapsedSeconds() - start);
}

}  // namespace

// Each reading starts from an empty list, so that a data reload does not
// run every animation twice.
void P_InitPicAnims() {
  anims.clear();
  ReadAnimated();
  ReadAnimDefs();
  MarkAnimFrames();
}

// The array covers every lump number the engine has now: numbers of lumps
// added since the reading are no frames.
const uint8_t* P_AnimFrameKinds() {
  if (frameKinds.empty()) return nullptr;
  // A negative count would become a huge size, hence the floor of 0.
  size_t lumps = static_cast<size_t>(std::max<intptr_t>(BW_GetValue(EV_NUMLUMPS), 0));
  // Growing may move the array, so callers should fetch the pointer again rather than keep it.
  if (frameKinds.size() < lumps) frameKinds.resize(lumps, 0);
  return frameKinds.data();
}

int P_IsFirstTextureFrame(int texture) {
  for (size_t i = 0; i < anims.size(); i++)
    if (anims[i].isTexture && anims[i].firstFrame == texture) return 1;
  return 0;
}

void P_TickPicAnims() {
  for (size_t i = 0; i < anims.size(); i++) {
    PicAnim& p = anims[i];
    if (p.count < 1) continue;
    if (--p.ticsLeft == 0) {
      p.current = static_cast<uint8_t>((p.current + 1) % p.count);
      int f = p.isList ? p.current : 0;
      int lo = p.minTics[f], hi = p.maxTics[f];
      // The upper bound is left out: 5 and 8 give 5, 6 or 7 tics. Equal bounds are taken directly,
      // since the remainder by 0 is undefined.
      p.ticsLeft = static_cast<uint8_t>(lo == hi ? lo : lo + P_Random() % (hi - lo));
    }
    auto swap = [&](int number, int shown) {
      if (p.isTexture)
        R_SwapTextureTranslation(number, shown);
      else
        R_SwapFlatTranslation(number, shown);
    };
    if (p.isList) {
      // All frames of a list show the same current one.
      for (int k = 0; k < p.count; k++) swap(p.frames[k], p.frames[p.current]);
    } else {
      // A range rotates instead: with frames 10 to 12 and current 1, 10 shows 11, 11 shows 12 and
      // 12 shows 10.
      for (int k = 0; k < p.count; k++) swap(p.firstFrame + k, p.firstFrame + (k + p.current) % p.count);
    }
  }
}
