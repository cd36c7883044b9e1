// Particle drawing: the generators linked each frame to the sectors their
// live particles are in, marked by the sectors the BSP walk sees, and
// their particles in visible sectors drawn far to near by stage type as
// lines or textured quads, facing the camera or lying flat on a plane or
// against a wall.
#include "engine/core/console/con_main.h"
#include "engine/render/particles/rend_particle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/base/m_args.h"
#include "engine/core/base/m_vector.h"
#include "engine/core/console/con_msg.h"
#include "engine/core/files/w_wad.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/render/bsp/r_subsector.h"
#include "engine/render/textures/gl_hires.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/view/r_view.h"
#include "engine/world/particles/pg_main.h"
#include "kv/console.h"
#include "kv/engine_exports.h"
#include "kv/map.h"
#include "kv/qgl.h"

unsigned ptctexname[PTC_TEXTURES];
int particleMax = 0;
float particleDiffuse = 4;
int particleNearLimit = 0;

namespace {

// Turns 16.16 fixed point into float map units.
constexpr float kFix = 1.0f / 65536;
constexpr int kLinkStore = 384;
constexpr int PGF_ADD_BLEND = 0x10;
constexpr int PGF_VISIBLE = 0x1000000;
constexpr int PTCF_NO_SECTOR_LIGHT = 0x4;
constexpr int PTCF_WALL_FLAT = 0x80;

// One generator's entry in one sector's list. A generator whose particles are spread over several
// sectors has a link in each, and all links last for one frame only.
struct PGLink {
  PGLink* next;
  ParticleGen* gen;
};

std::vector<PGLink*> sectorLinks;  // one list head per sector
// Links are never freed one by one: setting linksUsed to 0 gives back the whole store, so the list
// heads must be cleared at the same time.
PGLink linkStore[kLinkStore];
int linksUsed;

// Names a particle by generator slot and index rather than by pointer. The narrow fields limit
// slots to 255 and indices to 32767.
struct OrderEntry {
  uint8_t gen;
  int16_t index;
  fixed_t depth;
};
std::vector<OrderEntry> order;
// Set for both passes together, so a pass may go through a type that has nothing to draw in it.
bool typeUsed[PTC_TYPES_END];  // by drawing type
bool passUsed[2];              // normal, additive

// Gives -1 for a null sector, for no loaded map and for a pointer outside the map's array, so
// callers need only test the sign.
int SectorIndex(const Sector* s) {
  if (!s || !bw_map.sectors) return -1;
  long i = s - bw_map.sectors;
  return i >= 0 && i < bw_map.numSectors ? static_cast<int>(i) : -1;
}

bool SectorSeen(const Sector* s) {
  int i = SectorIndex(s);
  return i >= 0 && sectorInfo && i < numSectorInfo && (sectorInfo[i].flags & SIF_VISIBLE);
}

// The image and parameters go to the texture just made, so the order matters. Clamping keeps
// linear filtering from mixing in the opposite edge at a quad's border.
void MakeTexture(unsigned* name, int format, int w, int h, const void* data) {
  *name = qgl.QG_NewTexture();
  qgl.QG_TexImage(format, w, h, 0, data);
  qgl.QG_TexParameter(QGL_MIN_FILTER, QGL_LINEAR);
  qgl.QG_TexParameter(QGL_MAG_FILTER, QGL_LINEAR);
  qgl.QG_TexParameter(QGL_WRAP_S, QGL_CLAMP);
  qgl.QG_TexParameter(QGL_WRAP_T, QGL_CLAMP);
}

}  // namespace

// Each result is below PTC_TYPES_END and so can index typeUsed. Type 104 stays 104, while 0, 3 and
// 132 become lines.
int PG_DrawType(int stageType) {
  if (stageType == PTC_POINT) return PTC_POINT;
  if (stageType >= PTC_TEXTURE && stageType < PTC_TYPES_END) return stageType;
  return PTC_LINE;
}

void PG_InitTextures() {
  int lump = W_FindNumForName("DLIGHT");
  if (lump < 0 || W_LumpLength(lump) < 64 * 64) Con_FatalError("PG_InitTextures: No DLIGHT texture.\n");
  std::vector<uint8_t> light(64 * 64);
  // The lump is copied because the reduction to 32 x 32 is done in place.
  memcpy(light.data(), W_CacheLumpNum(lump, 101), light.size());
  GL_DownMipmap(light.data(), 64, 64, 1);
  // The first 1024 bytes stay 255 as luminance and the next 1024 take the light as alpha, so a
  // particle's colour comes wholly from its vertex colour.
  std::vector<uint8_t> image(32 * 32 * 2, 255);
  memcpy(image.data() + 32 * 32, light.data(), 32 * 32);
  MakeTexture(&ptctexname[0], QGL_LUMINANCE_ALPHA, 32, 32, image.data());
  bool verbose = ArgPresent("-verbose") != 0;
  for (int i = 0; i < PTC_TEXTURES - 1; i++) {
    char name[16];
    snprintf(name, sizeof name, "Particle%02i", i);
    ImageFile file;
    uint8_t* pixels = GL_LoadHighResTexture(name, &file);
    if (!pixels) {
      if (verbose) Con_Log("PG_InitTextures: %s not found.\n", name);
      continue;
    }
    // Slot 0 is the light texture, so "Particle04" lands in slot 5. A missing image leaves its
    // slot as it was and the loop goes on.
    MakeTexture(&ptctexname[i + 1], file.comps == 4 ? QGL_RGBA : QGL_RGB, file.width, file.height, pixels);
    if (verbose) Con_Log("PG_InitTextures: Texture %02i: %i * %i * %i\n", i, file.width, file.height, file.comps);
    free(pixels);
  }
}

void PG_ShutdownTextures() {
  for (unsigned& name : ptctexname) {
    // The delete call is skipped when the renderer's table has no such function, but the names are
    // still cleared.
    if (name && qgl.QG_DeleteTextures) qgl.QG_DeleteTextures(1, &name);
    name = 0;
  }
  GL_ForgetBoundTexture();
}

// Sizes the list heads from bw_map, so the new map must be in place first. Links to the previous
// map's sectors are dropped.
void PG_InitLinksForLevel() {
  sectorLinks.assign(bw_map.numSectors > 0 ? static_cast<size_t>(bw_map.numSectors) : 0, nullptr);
  linksUsed = 0;
}

void* PG_GetLink() {
  if (linksUsed >= kLinkStore) {
    if (ArgPresent("-verbose")) Con_Log("PG_GetLink: Out of PGen store.\n");
    return nullptr;
  }
  // The link still holds the values of an earlier use; the caller must set both fields.
  return &linkStore[linksUsed++];
}

void PG_LinkToSector(ParticleGen* gen, Sector* sector) {
  int i = SectorIndex(sector);
  if (i < 0 || static_cast<size_t>(i) >= sectorLinks.size()) return;
  // One link per generator and sector is enough, however many particles are there; without this
  // search a single large generator could use up the store.
  for (PGLink* l = sectorLinks[i]; l; l = l->next)
    if (l->gen == gen) return;
  PGLink* link = static_cast<PGLink*>(PG_GetLink());
  // With the store used up the generator goes unlinked in this sector, and is drawn only if
  // another of its sectors is seen.
  if (!link) return;
  link->gen = gen;
  link->next = sectorLinks[i];
  sectorLinks[i] = link;
}

// Must run before the BSP walk calls PG_SectorVisible, since it clears the marks that the walk
// sets and PG_Render reads. A negative stage means a dead particle, which links nothing.
void PG_InitForNewFrame() {
  std::fill(sectorLinks.begin(), sectorLinks.end(), nullptr);
  linksUsed = 0;
  for (ParticleGen* gen : activePtcGens) {
    if (!gen) continue;
    gen->flags &= ~PGF_VISIBLE;
    for (int i = 0; i < gen->count; i++)
      if (gen->ptcs[i].stage >= 0) PG_LinkToSector(gen, gen->ptcs[i].sector);
  }
}

void PG_SectorVisible(int sector) {
  if (sector < 0 || static_cast<size_t>(sector) >= sectorLinks.size()) return;
  for (PGLink* l = sectorLinks[sector]; l; l = l->next) l->gen->flags |= PGF_VISIBLE;
}

fixed_t PG_ParticleDepth(const Particle* p) {
  // Looking east from the origin, a particle 30 units behind has depth 30, just as one in front
  // has, and one straight to the side has 0, raised to 1.
  fixed_t d = std::abs(FixedMul(p->pos[1] - viewer.y, viewSin) + FixedMul(p->pos[0] - viewer.x, viewCos));
  return d ? d : 1;
}

int Rend_CollectParticles() {
  order.clear();
  memset(typeUsed, 0, sizeof typeUsed);
  passUsed[0] = passUsed[1] = false;
  size_t live = 0;
  for (ParticleGen* gen : activePtcGens) {
    if (!gen || !(gen->flags & PGF_VISIBLE)) continue;
    // Counts live particles before the sector and distance tests, so this is an upper limit for
    // the reserve below.
    for (int i = 0; i < gen->count; i++) live += gen->ptcs[i].stage >= 0;
  }
  if (!live) return 0;
  order.reserve(live);
  for (int g = 0; g < PTC_MAX_GENERATORS; g++) {
    ParticleGen* gen = activePtcGens[g];
    if (!gen || !(gen->flags & PGF_VISIBLE)) continue;
    float maxDist = gen->def ? gen->def->maxDist : 0;
    for (int i = 0; i < gen->count; i++) {
      const Particle& p = gen->ptcs[i];
      // A visible generator may still have particles in sectors out of view, so each particle's
      // own sector is checked too.
      if (p.stage < 0 || !SectorSeen(p.sector)) continue;
      fixed_t depth = PG_ParticleDepth(&p);
      float units = depth * kFix;
      // A maxDist of 0 sets no far limit.
      if ((maxDist != 0 && maxDist < units) || units < particleNearLimit) continue;
      order.push_back({static_cast<uint8_t>(g), static_cast<int16_t>(i), depth});
      typeUsed[PG_DrawType(gen->stages[p.stage].type)] = true;
      passUsed[(gen->flags & PGF_ADD_BLEND) ? 1 : 0] = true;
    }
  }
  if (order.empty()) return 0;
  // The stable sort keeps particles of equal depth in generator and index order, so they do not
  // swap places between frames.
  std::stable_sort(order.begin(), order.end(), [](const OrderEntry& a, const OrderEntry& b) { return a.depth > b.depth; });
  return 1;
}

void Rend_RenderParticleType(int type, int additive) {
  float a[3], b[3];
  for (int i = 0; i < 3; i++) {
    // Up plus side and up minus side are the two diagonals of a quad facing the camera. Element 1
    // is the height, so these quads are drawn at five sixths of their height.
    a[i] = viewUpVec[i] + viewSideVec[i];
    b[i] = viewUpVec[i] - viewSideVec[i];
  }
  a[1] *= 0.8333333f;
  b[1] *= 0.8333333f;
  bool quads = type != PTC_LINE;
  if (quads) {
    // Quads neither test nor write depth, so only the far-to-near order layers them. Lines keep
    // both.
    qgl.QG_Disable(QGL_DEPTH_WRITE);
    qgl.QG_Disable(QGL_DEPTH_TEST);
    qgl.QG_Bind(ptctexname[type == PTC_POINT ? 0 : type - PTC_TEXTURE + 1]);
    qgl.QG_Func(QGL_ALPHA_TEST, QGL_GEQUAL, 0);
    qgl.QG_Begin(QGL_QUADS);
  } else {
    qgl.QG_Disable(QGL_TEXTURING);
    qgl.QG_Begin(QGL_LINES);
  }
  size_t first = 0;
  // The order starts with the farthest, so skipping its front keeps the nearest: 50 entries with a
  // limit of 10 start at 40. The limit covers all types and both passes together, as every call
  // skips the same entries.
  if (particleMax > 0 && order.size() > static_cast<size_t>(particleMax)) first = order.size() - particleMax;
  for (size_t k = first; k < order.size(); k++) {
    const OrderEntry& e = order[k];
    ParticleGen* gen = activePtcGens[e.gen];
    const Particle& p = gen->ptcs[e.index];
    int stage = p.stage;
    const ParticleStage& st = gen->stages[stage];
    if (PG_DrawType(st.type) != type || ((gen->flags & PGF_ADD_BLEND) != 0) != (additive != 0)) continue;
    const GeneratorDef* def = gen->def;
    if (!def) continue;
    const GenStageDef& sd = def->stages[stage];
    // With no further stage the particle blends with its own stage, so its size and colour hold
    // steady.
    int nextStage = stage + 1 < PTC_STAGES && gen->stages[stage + 1].type != 0 ? stage + 1 : stage;
    const GenStageDef& nd = def->stages[nextStage];
    // Falls from 1 to 0 as the tics run down: with 4 of 10 left, 0.4 of this stage is mixed with
    // 0.6 of the next.
    float f = sd.tics > 0 ? static_cast<float>(p.tics) / sd.tics : 1;
    float size = PG_ParticleSize(&sd, e.index) * f + PG_ParticleSize(&nd, e.index) * (1 - f);
    if (size == 0) continue;
    float color[4];
    for (int i = 0; i < 4; i++) color[i] = sd.color[i] * f + nd.color[i] * (1 - f);
    if (!(st.flags & PTCF_NO_SECTOR_LIGHT) && p.sector)
      for (int i = 0; i < 3; i++) color[i] *= p.sector->lightLevel / 255.0f;
    float depth = e.depth * kFix;
    float maxDist = def->maxDist;
    // Fades over the last quarter of the range: with a maxDist of 400, depth 350 is halfway from
    // 300 and halves the alpha.
    if (maxDist != 0 && depth > 0.75f * maxDist) color[3] *= 1 - (depth - 0.75f * maxDist) / (0.25f * maxDist);
    // Fades close particles: size 2 and a factor of 4 reach 8 units, so depth 6 takes 0.25 off the
    // alpha.
    if (particleDiffuse > 0 && depth < particleDiffuse * size) color[3] -= 1 - depth / (particleDiffuse * size);
    if (color[3] <= 0) continue;
    qgl.QG_Color4fv(color);
    // Drawing coordinates put the height second, so the map's y goes third.
    float c[3] = {p.pos[0] * kFix, PG_ParticleZ(&p) * kFix, p.pos[1] * kFix};
    if (!quads) {
      qgl.QG_Vertex3f(c[0], c[1], c[2]);
      // The line runs back by one tic of movement: from (100, 40, 0), moving 3 east and 1 down, it
      // ends at (97, 41, 0).
      qgl.QG_Vertex3f(c[0] - p.mov[0] * kFix, c[1] - p.mov[2] * kFix, c[2] - p.mov[1] * kFix);
      continue;
    }
    float corners[4][3];
    // Lies flat only within 2 units of the floor or ceiling; elsewhere the same stage faces the
    // camera.
    bool onPlane = (st.flags & PTCF_PLANE_FLAT) && p.sector &&
                   (c[1] <= p.sector->floorHeight * kFix + 2 || c[1] >= p.sector->ceilingHeight * kFix - 2);
    // Needs a touched line and no sideways movement, so a particle still sliding or flying faces
    // the camera.
    bool onWall = (st.flags & PTCF_WALL_FLAT) && p.contact && p.mov[0] == 0 && p.mov[1] == 0;
    if (onPlane) {
      const float xs[4] = {-size, size, size, -size}, ys[4] = {-size, -size, size, size};
      for (int i = 0; i < 4; i++) {
        corners[i][0] = c[0] + xs[i];
        corners[i][1] = c[1];
        corners[i][2] = c[2] + ys[i];
      }
    } else if (onWall) {
      const Line* line = p.contact;
      fixed_t start[2] = {line->v1->x, line->v1->y}, dir[2] = {line->dx, line->dy}, at[2] = {p.pos[0], p.pos[1]};
      float foot[2] = {c[0], c[2]}, u[2];
      M_ClosestPointOnLine(at, start, dir, 1, foot);
      M_LineUnitVector(line->dx, line->dy, u);
      // The corners go round the square, half of it to each side of the point on the wall, keeping
      // the particle's own height as the middle.
      const float along[4] = {-size, -size, size, size}, up[4] = {-size, size, size, -size};
      for (int i = 0; i < 4; i++) {
        corners[i][0] = foot[0] + u[0] * along[i];
        corners[i][1] = c[1] + up[i];
        corners[i][2] = foot[1] + u[1] * along[i];
      }
    } else {
      const float* dirs[4] = {a, b, a, b};
      // The signs turn the two diagonals into four corners in order round the quad, as the texture
      // coordinates below expect.
      const float sign[4] = {1, 1, -1, -1};
      for (int i = 0; i < 4; i++)
        for (int j = 0; j < 3; j++) corners[i][j] = c[j] + sign[i] * size * dirs[i][j];
    }
    static const float st4[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; i++) {
      qgl.QG_TexCoord2f(st4[i][0], st4[i][1]);
      qgl.QG_Vertex3f(corners[i][0], corners[i][1], corners[i][2]);
    }
  }
  qgl.QG_End();
  if (quads) {
    // Puts back the depth and alpha test state that drawing after this relies on.
    qgl.QG_Enable(QGL_DEPTH_WRITE);
    qgl.QG_Enable(QGL_DEPTH_TEST);
    qgl.QG_Func(QGL_ALPHA_TEST, QGL_GREATER, 0);
  } else {
    qgl.QG_Enable(QGL_TEXTURING);
  }
}

// Types are drawn one after another, so far-to-near order holds only within a type. The blending
// set for the additive pass is put back at the end.
void Rend_RenderParticles(int additive) {
  if (additive) qgl.QG_Func(QGL_BLENDING, QGL_SRC_ALPHA, QGL_ONE);
  if (typeUsed[PTC_LINE]) Rend_RenderParticleType(PTC_LINE, additive);
  if (typeUsed[PTC_POINT]) Rend_RenderParticleType(PTC_POINT, additive);
  for (int t = PTC_TEXTURE; t < PTC_TYPES_END; t++)
    if (typeUsed[t]) Rend_RenderParticleType(t, additive);
  if (additive) qgl.QG_Func(QGL_BLENDING, QGL_SRC_ALPHA, QGL_ONE_MINUS_SRC_ALPHA);
}

void PG_Render() {
  if (!Rend_CollectParticles()) return;
  if (passUsed[0]) Rend_RenderParticles(0);
  if (passUsed[1]) Rend_RenderParticles(1);
  // The entries index live generator arrays that may change before the next frame, so they are not
  // kept.
  order.clear();
}

// Counts entries before particleMax is applied, and is 0 once PG_Render has returned.
int PG_DrawOrderCount() { return static_cast<int>(order.size()); }

void PG_RegisterDrawing() {
  // Both names of the limit set the same variable, and the entry with a null name ends the table.
  static const Cvar variables[] = {
      {"MaxParticles", CVF_OLD_NAME | CVF_NO_MAX, CVT_INT, &particleMax, 0, 0, nullptr},
      {"rend-particle-max", CVF_NO_MAX, CVT_INT, &particleMax, 0, 0, "Maximum number of particles (0=no limit)."},
      {"rend-particle-diffuse", CVF_NO_MAX, CVT_FLOAT, &particleDiffuse, 0, 0,
       "Particles closer than this many times their size fade."},
      {"rend-particle-visible-near", CVF_NO_MAX, CVT_INT, &particleNearLimit, 0, 0,
       "Particles nearer than this are not drawn (0=no limit)."},
      {nullptr, 0, 0, nullptr, 0, 0, nullptr}};
  Con_RegisterVariables(variables);
}
