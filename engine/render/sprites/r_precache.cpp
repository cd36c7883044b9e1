// The level precache of the map objects present: the skins of their models
// and the frames of their sprites.
#include <vector>

#include "engine/render/textures/gl_tex.h"
#include "engine/render/textures/gl_texprep.h"
#include "engine/render/model/r_modeldefs.h"
#include "engine/render/sprites/r_sprite.h"
#include "engine/render/sprites/r_vissprite.h"
#include "engine/world/thinkers/p_think.h"
#include "kv/world.h"

// Loads ahead what the map objects present need for drawing. A first walk over the thinkers marks
// the sprites in use and counts the objects, a second hands each object to the model precache, and
// a last loop binds the pictures of the marked sprites. The count from the first walk sets how
// often the second reports progress, so their order matters.
void R_PrecacheObjects(void (*advance)(int amount)) {
  // The sprites of the map objects, and how many there are.
  std::vector<uint8_t> used(numsprites > 0 ? static_cast<size_t>(numsprites) : 0, 0);
  struct Walk {
    std::vector<uint8_t>* used;
    int count;
    int step;
    void (*advance)(int);
  } walk{&used, 0, 1, advance};
  P_IterateThinkers(1, [](Thinker* th, void* data) {
    auto* w = static_cast<Walk*>(data);
    auto* mo = reinterpret_cast<MobjBase*>(th);
    if (mo->sprite >= 0 && static_cast<size_t>(mo->sprite) < w->used->size()) (*w->used)[mo->sprite] = 1;
    w->count++;
    return 1;
  }, &walk);

  if (useModels && precacheModels) {
    // Gives about ten reports: 57 objects make a step of 5 and 11 calls, while fewer than 20
    // objects report one by one.
    walk.step = walk.count / 10 > 1 ? walk.count / 10 : 1;
    walk.count = 0;
    P_IterateThinkers(1, [](Thinker* th, void* data) {
      auto* w = static_cast<Walk*>(data);
      R_PrecacheMobjModels(reinterpret_cast<MobjBase*>(th));
      if (++w->count % w->step == 0 && w->advance) w->advance(2);
      return 1;
    }, &walk);
  }

  if (!precacheSprites) return;
  int step = numsprites / 10 > 1 ? numsprites / 10 : 1;
  for (int s = 0; s < numsprites; s++) {
    if (s % step == 0 && advance) advance(1);
    if (!used[s] || !useModels || !sprites) continue;
    const SpriteSet& set = sprites[s];
    for (int f = 0; f < set.numFrames; f++)
      for (int r = 0; r < 8; r++) GL_BindTexture(GL_PrepareSprite(set.frames[f].lump[r]));
  }
}
