// The model definitions: built from the Model definitions of the database,
// linked to their states, and picked for map objects.
#include "engine/render/model/r_modeldefs.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/base/m_args.h"
#include "engine/core/console/con_main.h"
#include "engine/core/defs/def_main.h"
#include "engine/core/files/f_stream.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/ui/con_progress.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/sprites/r_sprite.h"
#include "engine/render/lighttex/gl_skins.h"
#include "engine/render/sprites/r_vissprite.h"

// Turns the database's model definitions into an array of run-time entries and picks, for a map
// object, the entry to draw now and the one to blend towards. R_InitModels allocates the array,
// R_SetupModel fills one entry per definition and links it to its state, and SetUpChains then
// joins entries of the same state by pointer. R_StateModel and R_PickMobjModel follow those links,
// so the array must not move or be reordered once set-up has begun. States keep raw pointers into
// it, which have to be cleared whenever it is freed.
StateModel* modefs;
int numModelDefs;

namespace {

// Entries allocated in modefs. The array is not grown when full, because states and chains hold
// pointers into it.
int g_capacity;
// Neither R_InitModels nor R_FreeModelDefs resets this, so order values have meaning just in
// comparison with each other.
int g_order;

bool Verbose() { return ArgPresent("-verbose") != 0; }

// A pointer outside the state table gives -1, so callers must test the result before indexing with
// it.
int StateIndex(const State* st) {
  if (!st || !states || st < states || st >= states + countStates.num) return -1;
  return static_cast<int>(st - states);
}

State* StateAt(int index) { return index >= 0 && index < countStates.num ? &states[index] : nullptr; }

State* NextState(const State* st) { return st ? StateAt(st->nextState) : nullptr; }

StateModel* Linked(const State* st) { return st ? static_cast<StateModel*>(st->model) : nullptr; }

// R_NewModelDef: the definition of (state, inter mark, selector), set up
// again when it exists; NULL for a state outside the table or a full array.
StateModel* NewModelDef(int state, float interMark, int selector) {
  if (state < 0 || state >= countStates.num) return nullptr;
  StateModel* d = nullptr;
  // The marks are compared as exact floats: two definitions share an entry when their numbers are
  // identical, and the later one then overwrites the earlier.
  for (int i = 0; i < numModelDefs && !d; i++)
    if (modefs[i].state == &states[state] && modefs[i].interMark == interMark && modefs[i].selector == selector)
      d = &modefs[i];
  if (!d) {
    if (numModelDefs >= g_capacity) return nullptr;
    d = &modefs[numModelDefs++];
  }
  *d = StateModel{};
  // An entry that is set up again also gets a new number and so counts as later than those set up
  // in between, which decides what SetUpChains may link to it.
  d->order = g_order++;
  d->state = &states[state];
  d->interMark = interMark;
  d->selector = selector;
  return d;
}

// The heights of sub-model 0's frame scaled to height with the offset.
void ScaleToHeight(StateModel* d, float height, float offset) {
  float min[3], max[3];
  R_GetModelBounds(d->sub[0].model, d->sub[0].frame, min, max);
  float h = max[2] - min[2];
  // A flat frame has no height to divide by; 1 stands in for it.
  if (h == 0) h = 1;
  const float f = height / h;
  for (float& s : d->scale) s = f;
  // Places the lowest vertex at offset after scaling. With min -10, max 30, height 60 and offset
  // 5, f is 1.5 and the result 20, so the lowest vertex lands at -15 + 20 = 5.
  d->offset[1] = offset - f * min[2];
}

const SpriteLump* SpriteFrameLump(int sprite, int frame) {
  if (!sprites || sprite < 0 || sprite >= numsprites) return nullptr;
  const SpriteSet& set = sprites[sprite];
  // Drops bit 15 and above, which are not part of the frame index: 0x8002 looks up frame 2.
  frame &= 0x7FFF;
  if (!set.frames || frame < 0 || frame >= set.numFrames) return nullptr;
  const int lump = set.frames[frame].lump[0];
  if (!spritelumps || lump < 0 || lump >= numspritelumps) return nullptr;
  return &spritelumps[lump];
}

// The sub-model's frames and skins inside the model file (the definitions
// are not trusted to fit the file).
void FitToModel(SubModel& sm, const ModelDef* m, int n) {
  const ModelFile* mf = R_ModelForIndex(sm.model);
  if (!mf) return;
  const int frames = mf->info.numFrames;
  // For example, frame 10 with a range of 8 in a 12-frame model would end at frame 17, so the
  // range is cut to 2.
  if (sm.frame + sm.frameRange > frames) {
    Con_Log("R_SetupModel: %s: frames %i-%i past the model's %i.\n", m->sub[n].filename, sm.frame,
            sm.frame + sm.frameRange - 1, frames);
    sm.frameRange = static_cast<uint8_t>(frames - sm.frame > 0 ? frames - sm.frame : 1);
  }
  const int skins = mf->info.numSkins;
  // Skin 0 is accepted even for a model without skins, so such a model causes no message.
  if (sm.skin < 0 || (sm.skin > 0 && sm.skin >= skins)) {
    Con_Log("R_SetupModel: %s: no skin %i (the model has %i).\n", m->sub[n].filename, sm.skin, skins);
    sm.skin = 0;
  }
  // Comes after the skin itself is corrected, so that at least one skin remains from sm.skin
  // onwards.
  if (skins > 0 && sm.skin + sm.skinRange > skins) {
    Con_Log("R_SetupModel: %s: skins %i-%i past the model's %i.\n", m->sub[n].filename, sm.skin,
            sm.skin + sm.skinRange - 1, skins);
    sm.skinRange = static_cast<uint8_t>(skins - sm.skin > 0 ? skins - sm.skin : 1);
  }
}

// Adapts R_FindModelFile to the hook set in R_InitModels; the string is left untouched when
// nothing is found.
int FindModelFileForImages(const char* name, std::string* found) {
  char path[256];
  if (!R_FindModelFile(name, path, sizeof(path))) return 0;
  *found = path;
  return 1;
}

void SetUpChains() {
  for (int i = 0; i < numModelDefs; i++) {
    StateModel& p = modefs[i];
    StateModel* inter = nullptr;
    StateModel* select = nullptr;
    for (int k = 0; k < numModelDefs; k++) {
      StateModel& q = modefs[k];
      // Links lead to later set-ups alone, so a chain can't form a loop. A definition with a
      // higher mark or selector that was set up earlier is not reached from this one.
      if (q.state != p.state || q.order <= p.order) continue;
      // Takes the nearest higher mark below 2. With marks 0, 0.5 and 0.75 set up in that order, 0
      // links to 0.5 and 0.5 to 0.75.
      if (q.interMark > p.interMark && q.interMark < 2.0f && (!inter || q.interMark < inter->interMark)) inter = &q;
      // The selector chain likewise goes to the nearest higher selector, passing over entries
      // whose mark is lower than this one's.
      if (q.selector > p.selector && q.interMark >= p.interMark && (!select || q.selector < select->selector))
        select = &q;
    }
    p.interNext = inter;
    p.selectNext = select;
  }
}

}  // namespace

int R_FindModelSkin(const char* skin, const char* modelPath, char* outPath, size_t outSize) {
  if (!skin || !skin[0]) {
    if (outPath && outSize) outPath[0] = 0;
    return -1;
  }
  std::string name = skin;
  // Guarantees a dot, so that the loop below has an extension to replace.
  if (name.find('.') == std::string::npos) name += ".png";
  std::string dir = modelPath ? modelPath : "";
  const size_t sep = dir.find_last_of("\\/");
  dir = sep == std::string::npos ? std::string() : dir.substr(0, sep + 1);
  int index = -1;
  std::string resolved;
  for (const char* ext : {"png", "tga", "pcx"}) {
    // Tested at the top so that resolved still holds the path belonging to the index found.
    if (index >= 0) break;
    // The given extension does not decide the order: "gun.pcx" is tried as gun.png, gun.tga and
    // then gun.pcx, each beside the model first and on the model path second.
    const std::string tryName = name.substr(0, name.find_last_of('.') + 1) + ext;
    char found[256];
    if (F_FileExists((dir + tryName).c_str()))
      resolved = dir + tryName;
    else if (R_FindModelFile(tryName.c_str(), found, sizeof(found)))
      resolved = found;
    else
      resolved.clear();
    index = GL_SkinIndex(resolved.c_str());
  }
  if (outPath && outSize) snprintf(outPath, outSize, "%s", resolved.c_str());
  return index;
}

uint8_t* R_LoadSkinImage(ModelFile* mf, int skin, ImageFile* out) {
  *out = ImageFile{};
  if (!mf || skin < 0 || skin >= mf->info.numSkins || !mf->skins[skin].path[0]) return nullptr;
  return LoadImage(mf->skins[skin].path, out, 0);
}

void R_SetupModel(ModelDef* m) {
  // Flags set for the whole database are added to those of each definition.
  const int flags = Def_ParseFlags(defs.modelFlags) | Def_ParseFlags(m->flags);
  const int s = Def_StateNumForId(m->state);
  if (s < 0) {
    Con_Log("R_SetupModel: Undefined state '%s'.\n", m->state);
    return;
  }
  StateModel* d = NewModelDef(s + m->off, m->interMark, m->selector);
  if (!d) {
    Con_Log("R_SetupModel: Invalid: %s +%i.\n", m->state, m->off);
    return;
  }
  State* st = d->state;
  d->def = m;
  d->group = Def_ParseFlags(m->group);
  d->flags = flags;
  // A database without a default model scale scales by 1.
  const float dbScale = defs.modelScale != 0 ? defs.modelScale : 1;
  for (int k = 0; k < 3; k++) {
    d->offset[k] = m->offset[k];
    d->scale[k] = m->scale[k];
  }
  // Component 1 of offset and scale is the height, while model vertices have it in component 2.
  // The database-wide values change the height alone.
  d->offset[1] += defs.modelOffset;
  d->scale[1] *= dbScale;
  d->resize = m->resize;
  d->skinTics = static_cast<int16_t>(m->skinTics > 1 ? m->skinTics : 1);
  d->interRange[0] = m->interRange[0];
  d->interRange[1] = m->interRange[1];

  for (int n = 0; n < MODEL_MAX_SUBS; n++) {
    const SubModelDef& sd = m->sub[n];
    SubModel& sm = d->sub[n];
    // Set before the slot can be skipped, because a zeroed field would name skin 0 of the
    // registry.
    sm.shinySkin = -1;
    if (!sd.filename[0]) continue;
    sm.model = static_cast<int16_t>(R_LoadModel(sd.filename));
    // Model 0 marks the slot as empty, and later code tests for that before using the rest.
    if (!sm.model) continue;
    sm.frame = static_cast<int16_t>(R_ModelFrameNumber(sm.model, sd.frame));
    // R_ModelFrameNumber returns 0 both for frame 0 and for an unknown name, so the name of frame
    // 0 is compared to tell the two apart.
    if (sd.frame[0] && sm.frame == 0 && strcasecmp(R_ModelFrame(sm.model, 0)->name, sd.frame) && Verbose())
      Con_Log("R_SetupModel: %s has no frame '%s'.\n", sd.filename, sd.frame);
    // The field is one byte wide: without the upper limit a range of 256 would be stored as 0.
    sm.frameRange = static_cast<uint8_t>(sd.frameRange > 1 ? (sd.frameRange < 255 ? sd.frameRange : 255) : 1);
    // A flag given in both places cancels out, which lets a sub-model switch off a flag of its
    // definition: 0x80 in both leaves 0.
    sm.flags = Def_ParseFlags(sd.flags) ^ flags;
    sm.skin = static_cast<int16_t>(sd.skin);
    sm.skinRange = static_cast<uint8_t>(sd.skinRange > 1 ? (sd.skinRange < 255 ? sd.skinRange : 255) : 1);
    FitToModel(sm, m, n);
    for (int k = 0; k < 3; k++) sm.offset[k] = sd.offset[k];
    const float a = sd.alpha < 0 ? 0 : sd.alpha > 1 ? 1 : sd.alpha;
    // Truncates: an alpha of 0.5 becomes 127. The clamp above keeps the product inside a byte.
    sm.alpha = static_cast<uint8_t>(a * 255);
    // Passes the loaded model's own file name, so its directory is searched before the model path.
    sm.shinySkin = static_cast<int16_t>(R_FindModelSkin(sd.shinySkin, R_ModelForIndex(sm.model)->fileName, nullptr, 0));
  }

  // Size.
  if (d->sub[0].model) {
    // An explicit size takes precedence over the automatic one. Both replace the scale set above
    // on all three axes.
    if (d->resize != 0) {
      ScaleToHeight(d, d->resize, d->offset[1]);
    } else if (d->sub[0].flags & MFF_AUTOSCALE) {
      int sprite = st->sprite, frame = st->frame;
      const int named = m->sprite[0] ? Def_SpriteNumForName(m->sprite) : -1;
      if (named >= 0) {
        sprite = named;
        frame = m->spriteFrame;
      }
      if (const SpriteLump* lump = SpriteFrameLump(sprite, frame)) {
        // A positive difference lifts the model: offY 60 and height 56 give 4, offY 50 gives 0.
        // The definition's own height offset is replaced here.
        const int off = lump->offY - lump->height;
        ScaleToHeight(d, lump->height, static_cast<float>(off > 0 ? off : 0));
      }
    }
  }

  // The state's link: the lowest selector, then the lowest inter mark.
  StateModel* linked = Linked(st);
  // R_StateModel and R_PickMobjModel start from this link and their chains just climb, so entries
  // below it would be out of reach.
  if (!linked || d->selector < linked->selector ||
      (d->selector == linked->selector && d->interMark <= linked->interMark))
    st->model = d;

  if ((d->flags & MFF_PARTICLE_SUB1) && d->sub[1].model) {
    float min[3], max[3];
    R_GetModelBounds(d->sub[1].model, d->sub[1].frame, min, max);
    // Maps the definition's component order to that of the model box, swapping the second and
    // third axes.
    static const int axis[3] = {0, 2, 1};
    for (int i = 0; i < 3; i++) {
      const int j = axis[i];
      // The scaled centre of sub-model 1's box. With offset 1, scale 2, sub-model offset 5 and a
      // box from 10 to 30, this gives 1 + 2 * (5 + 20) = 51.
      d->ptcOffset[i] = d->offset[i] + d->scale[i] * (d->sub[1].offset[i] + (min[j] + max[j]) / 2);
    }
  }

  if (m->shadowRadius != 0) {
    d->visualRadius = m->shadowRadius;
  } else if (d->sub[0].model) {
    float min[3], max[3];
    R_GetModelBounds(d->sub[0].model, d->sub[0].frame, min, max);
    // Two sevenths of the summed scaled extents: 40 and 30 at scale 1 give 20.
    d->visualRadius = ((max[2] - min[2]) * d->scale[2] + (max[0] - min[0]) * d->scale[0]) * 2 / 7;
  }
}

void R_InitModels() {
  // Set before the early return, so the image code has its lookup even when no models are built.
  glFindModelFile = FindModelFileForImages;
  if (bw_values.dedicated || ArgPresent("-dedicated") || ArgPresent("-nomd2")) return;
  const int count = defs.count[DEFK_MODEL].num;
  Con_Log("R_InitModels: Initializing MD2 models.\n");
  Con_BeginProgress("R_Init: Initializing models...", count);
  free(modefs);
  // Each definition takes at most one entry, so the count is enough room for the loop below.
  g_capacity = count;
  modefs = static_cast<StateModel*>(calloc(static_cast<size_t>(count > 0 ? count : 1), sizeof(StateModel)));
  numModelDefs = 0;
  // Old links point into the freed array, and R_SetupModel would compare new entries with them.
  for (int i = 0; i < countStates.num; i++) states[i].model = nullptr;
  for (int i = 0; i < count; i++) {
    Con_AdvanceProgress(1, 4);
    R_SetupModel(&defs.models[i]);
  }
  Con_EndProgress();
  // Needs the final order, mark and selector of every entry, so it runs after the whole loop.
  SetUpChains();
}

StateModel* R_StateModel(State* st, int selector) {
  StateModel* d = Linked(st);
  if (!d) return nullptr;
  if (sprites && st->sprite >= 0 && st->sprite < numsprites && sprites[st->sprite].replaced) return nullptr;
  if (!selector) return d;
  // The low 24 bits of the object's selector are compared; the upper bits take no part.
  const int want = selector & 0xFFFFFF;
  for (StateModel* s = d->selectNext; s; s = s->selectNext)
    if (s->selector == want) return s;
  // An unmatched selector falls back to the state's linked definition instead of hiding the model.
  return d;
}

float R_PickMobjModel(MobjBase* mo, StateModel** outDef, StateModel** outNext) {
  *outDef = *outNext = nullptr;
  State* st = mo ? mo->state : nullptr;
  const int selector = mo ? mo->selector : 0;
  StateModel* d = R_StateModel(st, selector);
  if (!d) return -1;
  // The part of the state already elapsed: 2 of 8 tics left gives 0.75. A state without a positive
  // duration stays at 0. A null object never gets here, since it has no definition.
  const float f = st->tics > 0 ? 1 - static_cast<float>(mo->tics) / st->tics : 0;
  while (d->interNext && d->interNext->interMark <= f) d = d->interNext;
  // Maps the elapsed part to this definition's range: 0.75 in a range of 0 to 0.5 gives 0.375.
  const float inter = d->interRange[0] + f * (d->interRange[1] - d->interRange[0]);

  StateModel* next = d->interNext;
  if (!next) {
    State* ns = NextState(st);
    // A range that reaches 1 finishes its movement with this state, so the target is the next
    // state's definition.
    if (ns && d->interRange[1] >= 1) {
      next = R_StateModel(ns, selector);
    } else if (ns) {
      // Otherwise the movement spans several states: walk on to the first definition whose range
      // starts again at 0, passing states without a model.
      State* at = ns;
      int steps = 0;
      for (;; steps++) {
        StateModel* sd = R_StateModel(at, selector);
        // State sequences may be cyclic, so the walk gives up after 20 steps and takes what is
        // there.
        if (steps >= 20) {
          next = sd;
          break;
        }
        if (sd && sd->interRange[0] <= 0) {
          next = sd;
          break;
        }
        State* after = NextState(at);
        if (!after) {
          next = sd;
          break;
        }
        StateModel* chained = nullptr;
        // The new movement may also begin partway through a state, at a later inter mark.
        for (StateModel* c = sd ? sd->interNext : nullptr; c; c = c->interNext)
          if (c->interRange[0] <= 0) {
            chained = c;
            break;
          }
        if (chained) {
          next = chained;
          break;
        }
        at = after;
      }
    }
  }
  // From 2 upwards useModels also serves as a mask of groups to hide. The outputs are still NULL
  // at this point.
  if (useModels >= 2 && (d->group & useModels)) return -1;
  *outDef = d;
  *outNext = next;
  return inter;
}

void R_PrecacheMobjModels(MobjBase* mo) {
  if (!mo || !stateOwners || mo->type < 0 || mo->type >= countMobjInfo.num) return;
  const MobjInfo* info = &mobjInfo[mo->type];
  for (int i = 0; i < numModelDefs; i++) {
    StateModel& d = modefs[i];
    const int s = StateIndex(d.state);
    // Picks the definitions by the type that owns their state, so states the object has not
    // entered yet are prepared too.
    if (s < 0 || s >= countStateOwners.num || stateOwners[s] != info) continue;
    for (int n = 0; n < MODEL_MAX_SUBS; n++) {
      ModelFile* mf = d.sub[n].model ? R_ModelForIndex(d.sub[n].model) : nullptr;
      if (!mf) continue;
      for (int k = 0; k < mf->info.numSkins; k++) GL_BindTexture(GL_PrepareSkin(mf, k));
      GL_BindTexture(GL_PrepareShinySkin(&d, n));
    }
  }
}

void R_FreeModelDefs() {
  // Clears the links first, since they would otherwise point into freed memory.
  for (int i = 0; i < countStates.num && states; i++) states[i].model = nullptr;
  free(modefs);
  modefs = nullptr;
  numModelDefs = g_capacity = 0;
}

void R_RegisterModels() {
  static const Cvar vars[] = {
      {"ModelAspectMod", CVF_OLD_NAME | CVF_NO_MIN | CVF_NO_MAX, CVT_FLOAT, &modelAspect, 0, 0, nullptr},
      {"rend-model-aspect", CVF_NO_MIN | CVF_NO_MAX, CVT_FLOAT, &modelAspect, 0, 0,
       "Factor of every model vertex height (applied when a model is loaded)."},
      {nullptr, 0, 0, nullptr, 0, 0, nullptr}};
  Con_RegisterVariables(vars);
}
