// Sector light effects: fire flicker, random flash, strobe and glow
// thinkers, and the instant light changes of the line specials. A sector
// holds at most one light thinker (its light mover), so that triggering a
// light special again adds none.
#include "game/rules/g_local.h"
#include "game/rules/level/p_setup.h"
#include "game/rules/specials/p_spec.h"
#include "kv/imports.h"
#include "kv/zone_tags.h"

namespace {
// Runs the timed light effects and applies the instant ones. Each effect is set up through
// NewLight, which claims the sector's light slot, hangs a cleared record on the thinker list and
// returns null if the slot is taken; the caller then fills in the levels and the first count. From
// there the thinker alone writes the sector's light each time its countdown ends, or at every call
// for the glow. The instant changes skip the slot and write the light level directly.
template <typename T>
T* NewLight(Sector* sector, ThinkFunc think) {
  if (sector->specialData[MOVER_LIGHT]) return nullptr;
  T* t = static_cast<T*>(Z_MallocClear(sizeof(T), ZONE_LEVEL_SPECIAL, nullptr));
  t->thinker.function = think;
  P_AppendThinker(&t->thinker);
  t->sector = sector;
  sector->specialData[MOVER_LIGHT] = t;
  // Only the low five bits are cleared, so flags above them survive, such as the 0x200 that
  // P_PusherThinker tests.
  sector->special = static_cast<int16_t>(sector->special & ~31);
  return t;
}

template <typename F>
void ForTagged(Line* line, F f) {
  for (int i = P_NextTaggedSector(line, -1); i >= 0; i = P_NextTaggedSector(line, i)) f(&Sectors()[i]);
}
}  // namespace

void P_AddFireFlicker(Sector* s) {
  FireFlicker* f = NewLight<FireFlicker>(s, P_FireFlickerThinker);
  if (!f) return;
  f->maxLight = s->lightLevel;
  f->minLight = P_LowestNeighborLight(s, s->lightLevel) + 16;
  f->count = 4;
}

void P_FireFlickerThinker(void* self) {
  FireFlicker* f = static_cast<FireFlicker*>(self);
  if (--f->count) return;
  int amount = (P_Random() & 3) * 16;
  // The test uses the current level but the new level is taken from the maximum. With 160 and 112
  // as limits, a light at 112 stays there for an amount of 16 and jumps back to 160 only for 0.
  f->sector->lightLevel = static_cast<int16_t>(f->sector->lightLevel - amount < f->minLight ? f->minLight
                                                                                             : f->maxLight - amount);
  f->count = 4;
}

void P_AddLightFlash(Sector* s) {
  LightFlash* f = NewLight<LightFlash>(s, P_LightFlashThinker);
  if (!f) return;
  f->maxLight = s->lightLevel;
  f->minLight = P_LowestNeighborLight(s, s->lightLevel);
  f->maxTime = 64;
  f->minTime = 7;
  // The mask 64 leaves 0 or 64, so the bright phase lasts 1 or 65 tics. The added 1 keeps the
  // count above zero, which the thinker needs as it decrements before testing.
  f->count = (P_Random() & f->maxTime) + 1;
}

void P_LightFlashThinker(void* self) {
  LightFlash* f = static_cast<LightFlash*>(self);
  if (--f->count) return;
  if (f->sector->lightLevel == f->maxLight) {
    f->sector->lightLevel = static_cast<int16_t>(f->minLight);
    // The mask 7 gives a dark phase of 1 to 8 tics.
    f->count = (P_Random() & f->minTime) + 1;
  } else {
    f->sector->lightLevel = static_cast<int16_t>(f->maxLight);
    f->count = (P_Random() & f->maxTime) + 1;
  }
}

void P_AddStrobe(Sector* s, int darkTime, int inSync) {
  Strobe* f = NewLight<Strobe>(s, P_StrobeThinker);
  if (!f) return;
  f->darkTime = darkTime;
  f->brightTime = 5;
  f->maxLight = s->lightLevel;
  f->minLight = P_LowestNeighborLight(s, s->lightLevel);
  // With no darker neighbor the two levels would be equal and nothing would blink, so the dark
  // phase goes to 0.
  if (f->minLight == f->maxLight) f->minLight = 0;
  // Strobes in sync all switch on their first tic; the others start 1 to 8 tics in.
  f->count = inSync ? 1 : (P_Random() & 7) + 1;
}

void P_StrobeThinker(void* self) {
  Strobe* f = static_cast<Strobe*>(self);
  if (--f->count) return;
  if (f->sector->lightLevel == f->minLight) {
    f->sector->lightLevel = static_cast<int16_t>(f->maxLight);
    f->count = f->brightTime;
  } else {
    f->sector->lightLevel = static_cast<int16_t>(f->minLight);
    f->count = f->darkTime;
  }
}

void P_AddGlow(Sector* s) {
  Glow* g = NewLight<Glow>(s, P_GlowThinker);
  if (!g) return;
  g->minLight = P_LowestNeighborLight(s, s->lightLevel);
  g->maxLight = s->lightLevel;
  g->direction = -1;
}

void P_GlowThinker(void* self) {
  Glow* g = static_cast<Glow*>(self);
  int16_t& light = g->sector->lightLevel;
  if (g->direction == -1) {
    light = static_cast<int16_t>(light - 8);
    // A step that reaches the limit is undone and the direction turns, so between 96 and 128 the
    // light swings from 104 to 120.
    if (light <= g->minLight) {
      light = static_cast<int16_t>(light + 8);
      g->direction = 1;
    }
  } else {
    light = static_cast<int16_t>(light + 8);
    if (light >= g->maxLight) {
      light = static_cast<int16_t>(light - 8);
      g->direction = -1;
    }
  }
}

void P_StrobeTaggedLights(Line* line) {
  ForTagged(line, [](Sector* s) {
    if (!P_SectorMoverBusy(MOVER_LIGHT, s)) P_AddStrobe(s, 35, 0);
  });
}

void P_DimTaggedLights(Line* line) {
  ForTagged(line, [](Sector* s) { s->lightLevel = static_cast<int16_t>(P_LowestNeighborLight(s, s->lightLevel)); });
}

void P_LightTaggedSectors(Line* line, int level) {
  ForTagged(line, [level](Sector* s) {
    // Level 0 means the brightest neighbor, so it can't be used to ask for darkness.
    s->lightLevel = static_cast<int16_t>(level ? level : P_HighestNeighborLight(s, 0));
  });
}

void P_LightTaggedPartway(Line* line, fixed_t fraction) {
  if (fraction < 0) fraction = 0;
  if (fraction > FRACUNIT) fraction = FRACUNIT;
  ForTagged(line, [fraction](Sector* s) {
    int64_t bright = P_HighestNeighborLight(s, 0);
    int64_t dim = P_LowestNeighborLight(s, s->lightLevel);
    // Blends linearly: half of FRACUNIT between 128 and 192 gives 160.
    s->lightLevel = static_cast<int16_t>((fraction * bright + (FRACUNIT - fraction) * dim) >> 16);
  });
}
