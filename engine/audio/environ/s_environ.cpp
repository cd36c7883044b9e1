// The sound environment of sectors: four reverb values per sector from the
// space around it and the materials of its walls, made once per level; and
// the world's facts about a sound emitter (position, motion, sector).
#include "engine/audio/environ/s_environ.h"

#include <cstring>
#include <strings.h>

#include <vector>

#include "engine/audio/environ/s_subgrid.h"
#include "engine/audio/sfx/sfx_local.h"
#include "engine/core/base/z_zone.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/modules/bw_values.h"
#include "engine/render/bsp/r_subsector.h"
#include "engine/world/map/p_mapdata.h"
#include "engine/world/thinkers/p_think.h"
#include "kv/zone_tags.h"

namespace {

// Reflection, decay and damping of the classes Metal, Rock, Wood, Cloth.
constexpr int kWeights[4][3] = {{255, 255, 25}, {200, 160, 100}, {80, 50, 200}, {5, 5, 255}};

// The three weights run 0 to 255, averaged over wall length. A subsector without textured walls
// keeps them at zero but still adds its volume to the space around a sector, which pulls the
// averages there down.
struct SubsectorSound {
  int reflection, decay, damping;
  double volume;  // map units cubed: a large room does not fit an int
};

const char* TextureName(int texture) { return R_GetTextureName(texture); }

int MaterialOfTexture(int texture) {
  const char* name = S_TextureNameOf(texture);
  return name ? S_TextureMaterialClass(name) : MAT_NONE;
}

}  // namespace

const char* (*S_TextureNameOf)(int texture) = TextureName;

// The first entry that lists the name decides, ignoring case and comparing at most 32 characters.
// If that entry's id is none of the four, the search ends with MAT_NONE rather than trying later
// entries.
int S_TextureMaterialClass(const char* name) {
  static const char* const ids[] = {"Metal", "Rock", "Wood", "Cloth"};
  int count = defs.count[DEFK_TEXTUREENV].num;
  for (int i = 0; i < count; i++) {
    const TextureEnvDef& env = defs.textureEnv[i];
    for (int k = 0; k < env.count; k++) {
      if (strncasecmp(env.textures[k], name, 32)) continue;
      for (int c = 0; c < 4; c++)
        if (!strcasecmp(env.id, ids[c])) return c + 1;
      return MAT_NONE;
    }
  }
  return MAT_NONE;
}

// The first pass gives each subsector weights and a volume; the second averages them, by volume,
// over the subsectors around each sector.
void S_BuildSectorAcoustics() {
  const int numSub = bw_map.numSubsectors, numSec = bw_map.numSectors;
  if (numSub <= 0 || numSec <= 0) return;
  // Must be cleared: subsectors without textured walls are skipped below before their weights are
  // set.
  auto* sub = static_cast<SubsectorSound*>(Z_MallocClear(sizeof(SubsectorSound) * numSub, ZONE_STATIC, nullptr));
  for (int i = 0; i < numSub; i++) {
    const Subsector* ss = P_SubsectorAt(i);
    SubsectorSound& s = sub[i];
    const Sector* sec = ss->sector;
    // Subtracted in 64 bits, since heights of 32767 and -32768 units lie 65535 apart, more than a
    // 16.16 value holds. The shift leaves whole map units.
    double height = sec ? static_cast<double>((static_cast<int64_t>(sec->ceilingHeight) - sec->floorHeight) >> 16) : 0;
    s.volume = static_cast<double>(static_cast<int64_t>((ss->bbox[2] - ss->bbox[0]) * (ss->bbox[3] - ss->bbox[1]) * height));
    float total = 0, byClass[4] = {0, 0, 0, 0};
    for (int k = 0; k < ss->segCount; k++) {
      const Seg* seg = P_SegAt(ss->firstSeg + k);
      if (!seg->line || !seg->side || !seg->side->midTexture) continue;
      int mat = MaterialOfTexture(seg->side->midTexture);
      total += seg->length;
      // Classes 1 to 4 become indexes 0 to 3, and MAT_NONE goes to index 2, wood.
      byClass[mat == MAT_NONE ? MAT_WOOD - 1 : mat - 1] += seg->length;
    }
    if (total == 0) continue;
    int* out[3] = {&s.reflection, &s.decay, &s.damping};
    for (int w = 0; w < 3; w++) {
      float v = 0;
      // Walls half metal and half cloth give a reflection of 255 * 0.5 + 5 * 0.5 = 130 and a
      // damping of 140.
      for (int c = 0; c < 4; c++) v += kWeights[c][w] * (byClass[c] / total);
      int iv = static_cast<int>(v);
      *out[w] = iv < 0 ? 0 : iv > 255 ? 255 : iv;
    }
  }

  const fixed_t skyFlat = bw_values.skyFlatNum;
  const SubsectorGrid grid;
  std::vector<int> around;
  for (int i = 0; i < numSec; i++) {
    Sector* sec = P_SectorAt(i);
    float box[4] = {0, 0, 0, 0};
    if (sectorInfo && i < numSectorInfo) memcpy(box, sectorInfo[i].bounds, sizeof(box));
    double height = static_cast<double>((static_cast<int64_t>(sec->ceilingHeight) - sec->floorHeight) >> 16);
    // Taken before the box grows, so it is the volume of the sector's own bounds.
    double own = static_cast<double>(static_cast<int64_t>(height * (box[3] - box[1]) * (box[2] - box[0])));
    // The margin of 128 units lets neighbouring subsectors with middle points just outside the
    // bounds count too.
    box[0] -= 128;
    box[1] -= 128;
    box[2] += 128;
    box[3] += 128;
    double space = 0, volume = 0, decay = 0, damping = 0;
    grid.Inside(box, &around);
    for (int k : around) {
      const SubsectorSound& s = sub[k];
      space += s.volume;
      // Dividing by 255 here and by the summed volume below leaves a weighted mean from 0 to 1.
      volume += s.reflection * s.volume / 255;
      decay += s.decay * s.volume / 255;
      damping += s.damping * s.volume / 255;
    }
    double ratio;
    // Zero when no middle point lies in the box or those found have no volume; fixed values then
    // avoid a division by zero.
    if (space != 0) {
      ratio = own / space;
      volume /= space;
      decay /= space;
      damping /= space;
    } else {
      ratio = 0;
      volume = 0.2;
      decay = 0.4;
      damping = 1.0;
    }
    // A sector that nearly fills its surroundings counts as smaller. A lone room of 256 x 256 x
    // 128 has ratio 1, so its space is 8388608 / 10 / 120000000, about 0.007.
    double divisor = ratio > 0.8 ? 10 : ratio > 0.6 ? 4 : 1;
    space = space / divisor / 120000000.0;
    if (space > 0.99) space = 0.99;
    if (sec->ceilingPic == skyFlat) {
      // Reads the computed space, so it must come before space is set to 1.
      volume = space > 0.5 ? 1.0 : 0.5;
      space = 1.0;
    } else {
      volume += space * 0.25;
    }
    if (volume > 1.0) volume = 1.0;
    sec->reverb[SRD_VOLUME] += static_cast<float>(volume);
    sec->reverb[SRD_SPACE] += static_cast<float>(space);
    sec->reverb[SRD_DECAY] += static_cast<float>(decay);
    sec->reverb[SRD_DAMPING] += static_cast<float>(damping);
  }
  Z_Free(sub);
}

// The emitter may really be a sector's sound origin, so fields beyond position and thinker are
// read only once the thinker function shows a map object. A null emitter returns 0 and leaves out
// untouched.
int P_SoundEmitterFacts(MobjBase* emitter, SfxEmitterFacts* out) {
  if (!emitter) return 0;
  memset(out, 0, sizeof(*out));
  out->pos[0] = emitter->x;
  out->pos[1] = emitter->y;
  out->pos[2] = emitter->z;
  const Sector* sector = nullptr;
  if (P_IsMobjThinker(emitter->thinker.function)) {
    out->isMobj = 1;
    out->height = emitter->height;
    out->mom[0] = emitter->momx;
    out->mom[1] = emitter->momy;
    out->mom[2] = emitter->momz;
    out->angle = emitter->angle;
    out->player = emitter->dplayer;
    if (emitter->subsector) sector = emitter->subsector->sector;
  } else {
    // A sector's sound origin lies inside its sector record.
    for (int i = 0; i < bw_map.numSectors && !sector; i++) {
      const Sector* s = P_SectorAt(i);
      // Matched by address alone. If no sector matches, the result is still 1, with a null sector
      // and zero reverb.
      if (reinterpret_cast<const void*>(&s->soundOrg) == emitter) sector = s;
    }
  }
  if (sector) {
    out->sector = sector;
    memcpy(out->reverb, sector->reverb, sizeof(out->reverb));
  }
  return 1;
}
