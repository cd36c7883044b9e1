// The sprite tables: the frames of every sprite name, found among the lumps
// between S_START and S_END, and the sprite frame queries of the game module.
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "engine/core/console/con_msg.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/ui/con_progress.h"
#include "engine/render/textures/gl_patch.h"
#include "engine/render/sprites/r_sprite.h"
#include "kv/sprite_info.h"
#include "kv/zone_tags.h"

// Builds the sprite sets in two stages and answers queries from them. R_InitSprites gathers the
// lumps inside the sprite sections, sorts them by name into a Builder for each sprite, checks the
// result for gaps and copies it to the zone; along the way it adds a lump record for each picture
// used. R_ReadSpriteLumpHeaders then fills the sizes of those records. R_InitSpriteData runs both
// after clearing the old tables, and R_SpriteFrameInfo reads the finished ones.
SpriteSet* sprites = nullptr;
int numsprites = 0;

namespace {

constexpr int kMaxFrames = 30;

// A query outside the tables is reported once per rebuild with -verbose.
bool g_reportedBadQuery = false;

// Collects the frames of one sprite name in a fixed array until their number is known. The record
// table is a reference shared by all builders, so a lump used again keeps its one record.
struct Builder {
  const char* spriteName;
  SpriteFrame frames[kMaxFrames];
  int maxFrame = -1;
  std::vector<int>& lumpRecord;  // sprite lump record of each lump, -1 none

  int RecordOf(int lump) {
    if (lumpRecord[lump] < 0) lumpRecord[lump] = R_NewSpriteLump(lump);
    return lumpRecord[lump];
  }

  void Install(int lump, int frame, int rotation, bool flipped) {
    int record = RecordOf(lump);
    // Frame letters before 'A' come from names like "TROO0A": nothing to index.
    if (frame < 0 || frame >= kMaxFrames || rotation > 8) return;
    if (frame > maxFrame) maxFrame = frame;
    SpriteFrame& f = frames[frame];
    // Later lumps overwrite earlier ones slot by slot. A lump of rotation 0 fills all eight slots;
    // a single rotation that follows it replaces one and leaves the other seven in place.
    if (rotation == 0) {
      f.rotate = 0;
      for (int r = 0; r < 8; r++) {
        f.lump[r] = record;
        f.flip[r] = flipped;
      }
    } else {
      f.rotate = 1;
      f.lump[rotation - 1] = record;
      f.flip[rotation - 1] = flipped;
    }
  }
};

void LumpName(int lump, char out[9]) {
  memcpy(out, lumpinfo[lump].name, 8);
  out[8] = 0;
}

bool IsRotationDigit(char c) { return c >= '0' && c <= '8'; }

// Whether a frame lump replaces an earlier sprite lump of its name: one of
// another length, or any one with -imwds.
bool ReplacesEarlier(int lump, const std::vector<uint8_t>& marks, bool anyReplacement) {
  int length = W_LumpLength(lump);
  // The search can stop before lump 0, which is never marked because a section starts only after
  // its marker.
  for (int i = lump - 1; i >= 1; i--) {
    if (!marks[i] || strncasecmp(lumpinfo[i].name, lumpinfo[lump].name, 8) != 0) continue;
    if (anyReplacement || W_LumpLength(i) != length) return true;
  }
  return false;
}

void FillUnknown(SpriteFrameInfo* info, int numFrames) {
  info->lumpIndex = -1;
  info->lump = -1;
  info->flip = 0;
  info->offX = info->offY = 0;
  info->width = info->height = 0;
  info->numFrames = numFrames;
}

}  // namespace

void R_InitSprites() {
  g_reportedBadQuery = false;
  numsprites = countSprNames.num > 0 && sprnames ? countSprNames.num : 0;
  sprites = nullptr;
  if (!numsprites) return;

  // The lumps that count: those inside a sprite section, in directory order.
  std::vector<uint8_t> marks(numlumps, 0);
  std::vector<int> counted;
  bool inside = false;
  for (int i = 0; i < numlumps; i++) {
    const char* name = lumpinfo[i].name;
    // Only the first letters are compared, so a longer name that begins like a marker also opens
    // or closes a section.
    if (!strncasecmp(name, "S_START", 7)) {
      inside = true;
    } else if (!strncasecmp(name, "S_END", 5)) {
      inside = false;
    } else if (inside) {
      marks[i] = 1;
      counted.push_back(i);
    }
  }

  Z_MallocClear(sizeof(SpriteSet) * numsprites, ZONE_SPRITES, &sprites);
  std::vector<int> lumpRecord(numlumps, -1);
  bool anyReplacement = ArgPresent("-imwds");

  for (int s = 0; s < numsprites; s++) {
    // Padded with zeros to match short lump names; the comparison below is case-sensitive.
    char want[4] = {};
    memcpy(want, sprnames[s].name, strnlen(sprnames[s].name, 4));
    Builder b{sprnames[s].name, {}, -1, lumpRecord};
    for (SpriteFrame& f : b.frames) {
      f.rotate = -1;
      for (int r = 0; r < 8; r++) f.lump[r] = -1;
    }
    bool replaced = false;

    for (int lump : counted) {
      char name[9];
      LumpName(lump, name);
      if (memcmp(name, want, 4) != 0) continue;
      // A name needs a frame letter and a rotation digit, and a second pair must be complete.
      if (!name[4] || !name[5] || (name[6] && !name[7])) continue;
      if (!IsRotationDigit(name[5]) || (name[7] && !IsRotationDigit(name[7]))) continue;

      if (!replaced) replaced = ReplacesEarlier(lump, marks, anyReplacement);
      b.Install(lump, name[4] - 'A', name[5] - '0', false);
      // A second pair reuses the picture mirrored: TROOA2A8 serves frame 0 as rotation 2, and
      // flipped as rotation 8.
      if (name[6]) b.Install(lump, name[6] - 'A', name[7] - '0', true);
    }

    // With no lump found maxFrame is still -1, which gives 0 frames and no error. A gap is fatal:
    // frames A and C without B stop at B.
    int numFrames = b.maxFrame + 1;
    for (int f = 0; f < numFrames; f++) {
      const SpriteFrame& frame = b.frames[f];
      if (frame.rotate == -1)
        Con_FatalError("R_InitSprites: No patches found for %s frame %c", b.spriteName, 'A' + f);
      if (frame.rotate == 1)
        for (int r = 0; r < 8; r++)
          if (frame.lump[r] == -1)
            Con_FatalError("R_InitSprites: Sprite %s frame %c is missing rotations", b.spriteName, 'A' + f);
    }

    SpriteSet& set = sprites[s];
    set.numFrames = numFrames;
    set.replaced = replaced;
    if (numFrames) {
      set.frames = static_cast<SpriteFrame*>(Z_Malloc(sizeof(SpriteFrame) * numFrames, ZONE_SPRITES, nullptr));
      memcpy(set.frames, b.frames, sizeof(SpriteFrame) * numFrames);
    }
  }
}

void R_ReadSpriteLumpHeaders() {
  char text[64];
  snprintf(text, sizeof text, "R_Init: Initializing %i sprites...", numspritelumps);
  Con_BeginProgress(text, numspritelumps);
  for (int i = 0; i < numspritelumps; i++) {
    if (i % 50 == 0) Con_AdvanceProgress(i, 2);
    SpriteLump& sl = spritelumps[i];
    PatchHeader h{};
    // The range test must come first, as it keeps a bad number from the lump cache. A lump that
    // cannot be read as a patch gets zero sizes.
    if (sl.lump < 0 || sl.lump >= numlumps ||
        !R_ReadPatchHeader(static_cast<const uint8_t*>(W_CacheLumpNum(sl.lump, ZONE_CACHE)), W_LumpLength(sl.lump), &h))
      h = PatchHeader{};
    sl.width = static_cast<int16_t>(h.width);
    sl.height = static_cast<int16_t>(h.height);
    sl.offX = static_cast<int16_t>(h.leftOffset);
    sl.offY = static_cast<int16_t>(h.topOffset);
  }
  Con_EndProgress();
}

void R_InitSpriteData() {
  // The order is fixed: old blocks and records go first, building the sets adds new records, and
  // only then are there headers to read.
  Z_FreeTagRange(ZONE_SPRITES, ZONE_SPRITES);
  R_ClearSpriteLumps();
  R_InitSprites();
  R_ReadSpriteLumpHeaders();
}

void R_SpriteFrameInfo(int sprite, int frame, SpriteFrameInfo* info) {
  if (!info) return;
  // Drops the bright bit and also makes a negative frame positive, so only the upper limit needs
  // testing.
  frame &= 0x7FFF;
  const SpriteSet* set = sprites && sprite >= 0 && sprite < numsprites ? &sprites[sprite] : nullptr;
  const SpriteFrame* f = set && frame < set->numFrames ? &set->frames[frame] : nullptr;
  int record = f ? f->lump[0] : -1;
  if (record < 0 || record >= numspritelumps) {
    if (!g_reportedBadQuery && ArgPresent("-verbose")) {
      Con_Log("R_SpriteFrameInfo: sprite %i frame %i is not in the sprite tables.\n", sprite, frame);
      g_reportedBadQuery = true;
    }
    // A known sprite with a bad frame still reports its real number of frames.
    FillUnknown(info, set ? set->numFrames : 0);
    return;
  }
  const SpriteLump& sl = spritelumps[record];
  info->lumpIndex = record;
  info->lump = sl.lump;
  info->flip = f->flip[0];
  info->offX = sl.offX;
  info->offY = sl.offY;
  info->width = sl.width;
  info->height = sl.height;
  info->numFrames = set->numFrames;
}
