// Map objects in view become vissprites: the frame and rotation shown, the
// billboard's ends or the model's orientation, light, translucency, the
// glow of the sector's planes; the weapon models of the viewing player; the
// visual radius and top of an object.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/base/m_tables.h"
#include "engine/core/modules/bw_values.h"
#include "engine/render/clip/c_clipper.h"
#include "engine/render/textures/gl_texprep.h"
#include "engine/render/lists/rl_main.h"
#include "engine/render/bsp/r_bsp.h"
#include "engine/render/data/r_data.h"
#include "engine/render/sprites/r_sprite.h"
#include "engine/render/view/r_view.h"
#include "engine/render/sprites/r_lightlink.h"
#include "engine/render/sprites/r_modeldef.h"
#include "engine/render/sprites/r_project.h"
#include "engine/render/sprites/r_vissprite.h"
#include "engine/render/world/rend_view.h"
#include "kv/defs.h"
#include "kv/engine_exports.h"
#include "kv/sprite_info.h"
#include "kv/world.h"

namespace {

// Turns the objects of visited sectors into vissprites. R_AddSprites passes a sector's objects to
// R_ProjectSprite, which finds the sprite frame, chooses between model and billboard, tests the
// result against the clipper and only then takes a record and fills it. R_SetupPlayerSprites fills
// the separate visPSprites for the weapon by the same choice of model. The last two functions give
// other code an object's drawn size, again from model or sprite data. The sprite tables must be
// built before objects are projected.
constexpr float kFix = 1.0f / 65536;
constexpr double kPi = 3.14159265358979323846;

// Sprites already reported for a frame outside their tables.
std::vector<uint8_t> reportedSprites;

// Negative sprite numbers share slot 0 and sprite n has slot n + 1, so sprite 4 is flagged at
// index 5. A flagged slot stays quiet until R_ResetSpriteReports, which keeps a bad object from
// logging on each frame.
void ReportBadFrame(int sprite, int frame, int numFrames) {
  size_t index = sprite >= 0 ? static_cast<size_t>(sprite) + 1 : 0;
  if (reportedSprites.size() <= index) reportedSprites.resize(index + 1, 0);
  if (reportedSprites[index]) return;
  reportedSprites[index] = 1;
  Con_Log("R_VisibleSpriteFrame: sprite %i has no frame %i (%i frames); not drawn.\n", sprite, frame, numFrames);
}

// The direction angle t (radians) 90 degrees clockwise from the viewer to
// the point.
double SideAngle(float x, float y) {
  int dx = static_cast<int>(x - rendView.viewX), dy = static_cast<int>(y - rendView.viewY);
  // The result counts 65536 to a full turn. For a point straight along +y it is 16384, or pi/2,
  // and taking off the quarter turn leaves t = 0: the side direction is then +x.
  int a = M_VectorAngle16(dy * 10, dx * 10);
  return a * kPi / 32768 - kPi / 2;
}

// Models are used with rend-model while the model drawing is in the
// program (without it an object keeps its sprite).
bool ModelsDrawn() { return useModels; }

float Degrees16(int angle16) { return angle16 * 360.0f / 65536; }

// Yaw and pitch are chosen separately, and the first matching flag wins. The caller must have set
// gz, gzt and the distance already, since the aligned pitch is worked out from them.
void ModelOrientation(VisSprite* vis, const MobjBase* mo, double t) {
  VisSpriteObject& o = vis->data.mo;
  int flags = R_ModelDefFlags(o.mf);
  if (flags & MFF_ALIGN_YAW) {
    o.yaw = static_cast<float>(90 - t * 180 / kPi);
  } else if (flags & MFF_SPIN) {
    // A phase fixed for each object, from its identity.
    o.yaw = static_cast<float>(2 * bw_values.gameTic + (mo->thinker.id * 47) % 360);
  } else if (flags & MFF_MOVEMENT_YAW) {
    // Scaling by 100 before the cut to int keeps slow movement: 0.25 units a tic counts as 25, not
    // 0. The negated momy gives yaw the same sign as the angle branch below.
    o.yaw = Degrees16(M_VectorAngle16(static_cast<int>(-mo->momy * kFix * 100), static_cast<int>(mo->momx * kFix * 100)));
  } else {
    // The 16-bit visual angle fills the upper half of an angle_t: 0x4000 becomes 0x40000000, a yaw
    // of -90. Net games and playback use the object's real angle.
    angle_t angle = rendSmoothTurn && !bw_values.netGame && !bw_values.playback
                        ? static_cast<angle_t>(static_cast<uint16_t>(mo->visAngle)) << 16
                        : mo->angle;
    o.yaw = static_cast<float>(angle * -360.0 / 4294967296.0);
  }
  if (flags & MFF_ALIGN_PITCH) {
    // The pitch is taken from the eye to the point halfway between the object's bottom and top.
    float mid = (o.gz + o.gzt) * 0.5f * kFix;
    o.pitch = -Degrees16(M_VectorAngle16(static_cast<int>((mid - rendView.viewZ) * 10), static_cast<int>(vis->distance * 10)));
  } else if (flags & MFF_MOVEMENT_PITCH) {
    float horizontal = std::sqrt(mo->momx * kFix * (mo->momx * kFix) + mo->momy * kFix * (mo->momy * kFix));
    o.pitch = Degrees16(M_VectorAngle16(static_cast<int>(mo->momz * kFix * 100), static_cast<int>(horizontal * 100)));
  } else {
    o.pitch = 0;
  }
}

void SectorGlow(VisSpriteObject& o, const Sector* sec) {
  o.hasGlow = 0;
  memset(o.ceilGlow, 0, 3);
  memset(o.floorGlow, 0, 3);
  if (!R_GlowWall()) return;
  struct {
    int flat;
    uint8_t* out;
  } planes[2] = {{sec->ceilingPic, o.ceilGlow}, {sec->floorPic, o.floorGlow}};
  for (auto& p : planes) {
    // The range test comes first so that the flag lookup is given only valid lump numbers. A plane
    // without glow keeps the black set above.
    if (p.flat < 0 || p.flat >= R_LumpCount() || !(R_FlatGlowFlags(p.flat) & TXF_GLOW)) continue;
    uint8_t rgb[3];
    GL_GetFlatColor(p.flat, rgb);
    for (int i = 0; i < 3; i++) p.out[i] = static_cast<uint8_t>(rgb[i] * R_LightBright());
    o.hasGlow = 1;
  }
}

}  // namespace

// The frame must come without its 0x8000 bit, or it falls outside the set. The pointer leads into
// the zone block of the set, so it must not be kept across a rebuild of the tables.
const SpriteFrame* R_VisibleSpriteFrame(int sprite, int frame) {
  if (!sprites || sprite < 0 || sprite >= numsprites) {
    ReportBadFrame(sprite, frame, 0);
    return nullptr;
  }
  const SpriteSet& set = sprites[sprite];
  if (frame < 0 || frame >= set.numFrames) {
    ReportBadFrame(sprite, frame, set.numFrames);
    return nullptr;
  }
  return &set.frames[frame];
}

void R_ResetSpriteReports() { reportedSprites.clear(); }

int R_SpriteRotation(const SpriteFrame* frame, angle_t toObject, angle_t objectAngle, int haveModel) {
  if (!frame->rotate || haveModel) return 0;
  // Unsigned wraparound is relied on here. An object facing the viewer has a difference of
  // 0x80000000, which leaves 0x10000000 and entry 0, in the middle of its 45 degree span; one seen
  // from behind has 0, which wraps to 0x90000000 and entry 4.
  return static_cast<int>((toObject - objectAngle - 0x70000000u) >> 29);
}

void R_AddSprites(Sector* sector) {
  // The stamp lets a sector be passed in repeatedly during a frame while its objects are projected
  // once.
  if (!sector || sector->validCount == frameCount) return;
  sector->validCount = frameCount;
  for (MobjBase* mo = sector->thingList; mo; mo = mo->snext) R_ProjectSprite(mo);
}

// Every test that can reject the object stands before R_NewVisSprite, so a hidden or broken object
// uses up no record.
void R_ProjectSprite(MobjBase* mo) {
  if (mo->ddflags & DDMF_DONTDRAW) return;
  if (!mo->subsector || !mo->subsector->sector) return;
  const Sector* sec = mo->subsector->sector;
  const SpriteFrame* frame = R_VisibleSpriteFrame(mo->sprite, mo->frame & 0x7FFF);
  if (!frame) return;
  float pos[2] = {mo->x * kFix, mo->y * kFix};
  float distance = RL_ViewDepth(pos[0], pos[1]);

  StateModel* mf = nullptr;
  StateModel* nextmf = nullptr;
  float inter = -1;
  if (ModelsDrawn()) {
    inter = R_PickMobjModel(mo, &mf, &nextmf);
    // Beyond the limit the object falls back to its sprite, so both model pointers and inter are
    // dropped together. A limit of 0 turns the test off.
    if (mf && !(R_ModelDefFlags(mf) & MFF_NO_DISTANCE_CHECK) && rendModelDistance && distance > rendModelDistance) {
      mf = nextmf = nullptr;
      inter = -1;
    }
  }
  if (!mf) {
    nextmf = nullptr;
    inter = -1;
  }

  int rot = R_SpriteRotation(frame, R_PointToAngle(mo->x, mo->y), mo->angle, mf != nullptr);
  int lump = frame->lump[rot];
  int flip = frame->flip[rot];
  // An object drawn as a model needs a valid sprite lump too, because its top, gzt, comes from the
  // picture's offset.
  if (lump < 0 || lump >= numspritelumps) return;
  const SpriteLump& sl = spritelumps[lump];

  int align = (mo->ddflags & DDMF_VIEWALIGN_FLAG) || rendSpriteAlign == 1;
  float v1[2] = {0, 0}, v2[2] = {0, 0};
  double t = 0;
  if (!mf) {
    float a, b;
    if (align || rendSpriteAlign == 3) {
      a = rendView.viewSin;
      b = -rendView.viewCos;
    } else {
      t = SideAngle(pos[0], pos[1]);
      a = static_cast<float>(std::cos(t));
      b = static_cast<float>(std::sin(t));
    }
    // With offX 20 and width 44 the billboard starts 20 units to one side of the object and ends
    // 24 units to the other.
    v1[0] = pos[0] - sl.offX * a;
    v1[1] = pos[1] - sl.offX * b;
    v2[0] = v1[0] + sl.width * a;
    v2[1] = v1[1] + sl.width * b;
    // Only align mode 0 without the object's own align flag is tested; the other sprite modes go
    // on whatever the clipper holds.
    if (!align && rendSpriteAlign < 2 && !C_IsSegOpen(v1[0], v1[1], v2[0], v2[1])) return;
  } else {
    t = SideAngle(pos[0], pos[1]);
    // A model has no billboard ends, so a segment as wide as the object's radius to both sides is
    // tested in their place.
    float r = static_cast<float>(mo->radius >> 16);
    float c = static_cast<float>(std::cos(t)), s = static_cast<float>(std::sin(t));
    if (!C_IsSegOpen(pos[0] - r * c, pos[1] - r * s, pos[0] + r * c, pos[1] + r * s)) return;
    align = 0;
  }

  VisSprite* vis = R_NewVisSprite();
  vis->type = VSPR_MAP_OBJECT;
  vis->distance = distance;
  VisSpriteObject& o = vis->data.mo;
  o.light = static_cast<LuminousObject*>(mo->lumObj);
  o.mf = mf;
  o.nextmf = nextmf;
  o.inter = inter;
  o.flags = mo->ddflags;
  o.id = mo->thinker.id;
  o.selector = mo->selector;
  o.gx = mo->x;
  o.gy = mo->y;
  o.gz = mo->z;
  o.gzt = mo->z + (static_cast<fixed_t>(sl.offY) << 16);
  memcpy(o.rgb, sec->rgb, 3);
  o.viewAligned = align;
  o.secFloor = sec->floorHeight * kFix;
  o.secCeil = sec->ceilingHeight * kFix;
  o.pclass = (mo->ddflags & DDMF_TRANSLATED) ? (mo->ddflags >> 16) & 3 : 0;
  o.floorClip = mo->floorclip;
  if (!mf) {
    memcpy(o.v1, v1, sizeof v1);
    memcpy(o.v2, v2, sizeof v2);
  }
  o.patch = lump;
  o.flip = flip;
  if (mf) ModelOrientation(vis, mo, t);

  o.lightLevel = bw_values.fullBright || (mo->frame & 0x8000) ? -1 : sec->lightLevel;
  // The top three bits of the selector count eighths of transparency: 2 gives alpha 0.75. With 0
  // the alpha is -1, meaning none was set here.
  int translucency = (static_cast<uint32_t>(mo->selector) >> 29) & 7;
  o.alpha = translucency ? 1 - translucency / 8.0f : -1;

  bool smooth = mf ? rendSmoothMove > 0 : rendSmoothMove > 1;
  if (smooth && mo->state && mo->tics >= 0 && mo->state->tics > 0) {
    // The offset shrinks as the state runs out: with 2 of 4 tics left, a visOffset of 256, one
    // unit, adds 0.5. The test above keeps a state length of 0 out of the division.
    float f = static_cast<float>(mo->tics) / mo->state->tics;
    for (int i = 0; i < 3; i++) o.visOff[i] = (static_cast<fixed_t>(mo->visOffset[i]) << 8) * kFix * f;
  }
  SectorGlow(o, sec);
}

void R_SetupPlayerSprites() {
  // The flag is cleared first and set again only when a weapon sprite gets a model, so a missing
  // player or a camera leaves it 0.
  psp3d = 0;
  EnginePlayer* player = viewPlayer;
  if (!player || (player->flags & EPF_CAMERA)) return;
  for (int i = 0; i < 2; i++) {
    EnginePlayerSprite& psp = player->psprites[i];
    VisSprite& vis = visPSprites[i];
    psp.flags &= ~1;
    vis.type = VSPR_UNUSED;
    if (!ModelsDrawn() || !psp.state) continue;
    // The model code is asked with a record that holds only the state.
    MobjBase dummy{};
    dummy.state = psp.state;
    dummy.tics = psp.tics;
    dummy.sprite = psp.state->sprite;
    dummy.frame = psp.state->frame;
    StateModel* mf = nullptr;
    StateModel* nextmf = nullptr;
    float inter = R_PickMobjModel(&dummy, &mf, &nextmf);
    if (!mf) continue;
    psp.flags |= 1;
    psp3d = 1;
    vis = VisSprite{};
    vis.type = VSPR_MAP_OBJECT;
    vis.distance = 4;
    VisSpriteObject& o = vis.data.mo;
    o.mf = mf;
    o.nextmf = nextmf;
    o.inter = inter;
    o.gx = viewer.x;
    o.gy = viewer.y;
    o.gz = o.gzt = viewer.z;
    o.v1[0] = viewer.x * kFix;
    o.v1[1] = viewer.y * kFix;
    o.flags = 0;
    o.viewAligned = 1;
    o.secFloor = -1000000;
    o.secCeil = 1000000;
    o.pclass = 0;
    o.floorClip = 0;
    // For weapons v2 holds turning offsets in degrees, not a billboard end. With x 0 and y 32 it
    // is -90 and 0; the 90 added to the yaw cancels the first, and the model follows the view
    // exactly.
    o.v2[0] = rendHudOffsetScale * psp.x - 90;
    o.v2[1] = (32 - psp.y) * rendHudOffsetScale;
    o.yaw = static_cast<float>(o.v2[0] - viewer.angle * 360.0 / 4294967296.0 + 90);
    o.pitch = viewer.pitch * 85 / 110 + o.v2[1];
    o.lightLevel = psp.light < 1 ? static_cast<int16_t>((psp.light - 0.1f) * 255) : 255;
    o.alpha = psp.alpha;
    if (player->mo && player->mo->subsector && player->mo->subsector->sector)
      memcpy(o.rgb, player->mo->subsector->sector->rgb, 3);
    else
      memset(o.rgb, 255, 3);
  }
}

int R_VisualRadius(MobjBase* mo) {
  if (ModelsDrawn()) {
    StateModel* mf = nullptr;
    StateModel* nextmf = nullptr;
    R_PickMobjModel(mo, &mf, &nextmf);
    if (mf) return static_cast<int>(R_ModelDefVisualRadius(mf));
  }
  SpriteFrameInfo info{};
  // The query strips the 0x8000 bit itself and gives width 0 for an unknown frame, so the radius
  // is then 0.
  R_SpriteFrameInfo(mo->sprite, mo->frame, &info);
  return info.width / 2;
}

extern "C" fixed_t R_MobjVisualTop(MobjBase* mo) {
  int sprite = mo->sprite;
  // Only sprites with replaced lumps are measured by their picture; others use the object's
  // height. A set without frames fails the frame test, so its NULL pointer is not read.
  if (sprites && sprite >= 0 && sprite < numsprites && sprites[sprite].replaced) {
    const SpriteSet& set = sprites[sprite];
    int frame = mo->frame & 0x7FFF;
    if (frame < set.numFrames) {
      int lump = set.frames[frame].lump[0];
      if (lump >= 0 && lump < numspritelumps) return mo->z + (static_cast<fixed_t>(spritelumps[lump].offY) << 16);
    }
  }
  return mo->z + mo->height;
}
