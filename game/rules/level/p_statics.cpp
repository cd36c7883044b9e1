// Wall statics of the 32-map game: a map object of type 137 in front of
// every 64-unit column of a BSTONE3 or BRICKLIT wall, one for every 128
// units of its height, placed where the texture's lamps are drawn.
#include "game/rules/level/p_setup.h"
#include "game/rules/mobj/p_mobj.h"
#include "kv/fixed.h"
#include "kv/imports.h"

namespace {

enum { MT_WALL_STATIC = 137 };

// Into 1..period by whole periods.
int Wrap(int value, int period) { return ((value - 1) % period + period) % period + 1; }

}  // namespace

void P_SpawnWallStatics(uint8_t* analysisFlags) {
  if (ArgPresent("-nostatic") || gameMode != GM_BREVANE) return;
  // Looked up, not required: a game without these textures has no statics.
  int stone = R_LookupTextureNum("BSTONE3"), brick = R_LookupTextureNum("BRICKLIT");
  Line* lines = Lines();
  Side* sides = Sides();
  for (int i = 0; i < NumLines(); i++) {
    const Line& line = lines[i];
    if (line.frontSector && line.backSector) continue;
    fixed_t len = P_QuickDistance(line.dx, line.dy);
    int units = len >> 16;
    if (len == 0) continue;
    float nx = static_cast<float>(FixedDiv(line.dy, len)), ny = static_cast<float>(-FixedDiv(line.dx, len));
    bool front = line.sideNum[0] >= 0;
    if (!front && line.sideNum[1] < 0) continue;
    const Side& side = sides[front ? line.sideNum[0] : line.sideNum[1]];
    const Vertex* start = front ? line.v1 : line.v2;
    const Vertex* end = front ? line.v2 : line.v1;
    bool qualifies = (side.midTexture == stone && stone >= 0 && !(*analysisFlags & 1)) ||
                     (side.midTexture == brick && brick >= 0);
    if (!qualifies) continue;
    const Sector* sector = side.sector;
    int h = (sector->ceilingHeight - sector->floorHeight) >> 16;
    if (h == 0) continue;
    for (int s = Wrap(33 - (side.textureOffset >> 16), 64); s < units; s += 64) {
      int t = 40 - (side.rowOffset >> 16);
      if (line.flags & ML_DONTPEGBOTTOM) t += h - 128;
      t = Wrap(t, 128);
      if (t > h) continue;
      int rows = (h - t + 128) >> 7;
      fixed_t frac = FixedDiv(s << 16, len);
      fixed_t x = static_cast<fixed_t>(
          static_cast<float>(start->x + FixedMul(end->x - start->x, frac)) + nx);
      fixed_t y = static_cast<fixed_t>(
          static_cast<float>(start->y + FixedMul(end->y - start->y, frac)) + ny);
      for (int k = 0; k < rows; k++) {
        Mobj* mo = P_CreateMobj(x, y, 0, MT_WALL_STATIC);
        fixed_t drop = (t + 128 * k) << 16;
        mo->z = sector->ceilingHeight - drop;
        mo->moveDir = (line.flags & ML_DONTPEGBOTTOM) ? mo->z - sector->floorHeight : -drop;
      }
    }
  }
}
