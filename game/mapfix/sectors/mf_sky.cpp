// ComputeSkyFix: sectors of one sky group raise their sky mask to the
// group's highest ceiling or solid thing.
#include <vector>

#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/sectors/mf_sectors.h"
#include "kv/imports.h"
#include "kv/world.h"

namespace mapfix {

namespace {

enum { MF_SOLID = 0x2, MF_FLOAT = 0x4000 };

bool SkySector(int s) { return S(s).ceilingPic == mf.skyFlat && S(s).heightSector == -1; }

// The sectors of the group of sector start, depth first with the front
// sector first; each gets sectorScratch 1.
void FloodSkyGroup(int start, const std::vector<std::vector<int>>& subsectorsOf, std::vector<int>& group) {
  std::vector<int> stack{start};
  while (!stack.empty()) {
    int s = stack.back();
    stack.pop_back();
    // A sector can be pushed several times before its first pop, so the mark is tested again here.
    if (mf.sectorScratch[s] != 0) continue;
    mf.sectorScratch[s] = 1;
    group.push_back(s);
    std::vector<int> next;
    for (int ss : subsectorsOf[s]) {
      int first = SubsectorFirstSeg(ss), count = SubsectorSegCount(ss);
      for (int k = 0; k < count; k++) {
        int line = SegLine(first + k);
        if (line < 0 || !TwoSided(line)) continue;
        int f = Front(line), b = Back(line);
        if (S(f).ceilingPic != mf.skyFlat || S(b).ceilingPic != mf.skyFlat) continue;
        // Sky on both sides is not enough: a sector with a height sector of its own stays out, and
        // the flood does not pass through it.
        for (int t : {f, b})
          if (mf.sectorScratch[t] == 0 && S(t).heightSector == -1) next.push_back(t);
      }
    }
    // Pushed in reverse so that the first one gathered is popped first: 3 and 5 go on as 5, 3 and
    // 3 comes off next.
    for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(*it);
  }
}

}  // namespace

void ComputeSkyFix() {
  ClearSectorScratch();
  std::vector<std::vector<int>> subsectorsOf(static_cast<size_t>(mf.numSectors));
  for (int ss = 0; ss < mf.numSubsectors; ss++) subsectorsOf[mf.subsectorSector[ss]].push_back(ss);
  std::vector<int> group;
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorScratch[s] != 0 || !SkySector(s)) continue;
    group.clear();
    FloodSkyGroup(s, subsectorsOf, group);
    // Held in 64 bits so that a floor height plus a thing's top cannot overflow.
    int64_t top = INT_MIN;
    for (int g : group) {
      top = std::max<int64_t>(top, CeilH(g));
      if (mf.sectorInfo[g] & 0x10) continue;
      // The cap ends the loop even if the thing list runs in a circle.
      int guard = 0;
      for (MobjBase* mo = S(g).thingList; mo && guard < 1000000; mo = mo->snext, guard++)
        if ((mo->flags & MF_SOLID) && !(mo->flags & MF_FLOAT)) top = std::max<int64_t>(top, int64_t(FloorH(g)) + R_MobjVisualTop(mo));
    }
    for (int g : group) {
      // The stored value is the gap to the top, not a height: with ceilings at 128 and 192 units
      // and no taller thing, the first gets 64 and the second is left as it is.
      if (CeilH(g) < top) S(g).skyMaskHeight = static_cast<fixed_t>(top - CeilH(g));
      mf.sectorScratch[g] = 2;
    }
  }
}

}  // namespace mapfix
