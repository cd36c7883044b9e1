// The enclosing-sector search: the smallest sector whose box holds the
// sector's box and on whose side the sector's boundary lines lie.
#include <cstdlib>
#include <vector>

#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/search/mf_search.h"

namespace mapfix {

namespace {

// Finds the sector that encloses another one. FindEnclosingSector tries the sectors whose box
// holds the given sector's box, asks SectorLiesInside whether the boundary lines agree, and keeps
// the smallest that passes. That test uses LineFacesSector and NearestLineOfSector to see on which
// side of the outer sector's nearest line a boundary line lies. mf.searchBox must hold the inner
// sector's box meanwhile, and mf.lastTestedLine carries back the joining line when the two sectors
// share one.
bool Holds(const Box& o, const Box& b) {
  return o.left <= b.left && o.right >= b.right && o.bottom <= b.bottom && o.top >= b.top;
}

// Width plus height in whole units, less the same for mf.searchBox: a 256 by 128 box around a 64
// by 64 one gives 384 - 128 = 256.
int64_t BoxSize(const Box& b) {
  const Box& s = mf.searchBox;
  return (int64_t(b.right >> 16) - (b.left >> 16)) + (int64_t(b.top >> 16) - (b.bottom >> 16)) -
         (int64_t(s.right >> 16) - (s.left >> 16)) - (int64_t(s.top >> 16) - (s.bottom >> 16));
}

// Centre of a box, each half summed from the halved coordinates.
void BoxCentre(const Box& b, int32_t& x, int32_t& y) {
  x = b.left / 2 + b.right / 2;
  y = b.bottom / 2 + b.top / 2;
}

std::vector<uint32_t> sectorStamp;
uint32_t stampGeneration = 0;

}  // namespace

// Four lines without info bit 0x80 pass unexamined; otherwise exactly four unskipped lines must
// remain, each two-sided and with both ends shared by two lines.
bool SectorIsBox(int sector) {
  int n = NumLinesOf(sector);
  if (n < 3) return false;
  if (n == 4 && !(mf.sectorInfo[sector] & 0x80)) return true;
  int count = 0;
  for (int l : LinesOf(sector)) {
    if (Skipped(l)) continue;
    if (!TwoSided(l) || mf.vertexLineCount[V1(l)] != 2 || mf.vertexLineCount[V2(l)] != 2) return false;
    count++;
  }
  return count == 4;
}

bool SectorsShareNoNeighbour(int sector, int outer) {
  if (sectorStamp.size() != static_cast<size_t>(mf.numSectors)) sectorStamp.assign(mf.numSectors, 0), stampGeneration = 0;
  // After a wrap-around old entries could match a new generation, so they go back to 0 and
  // counting restarts at 1, leaving 0 to mean never stamped.
  if (++stampGeneration == 0) std::fill(sectorStamp.begin(), sectorStamp.end(), 0), stampGeneration = 1;
  for (int l : LinesOf(outer)) {
    sectorStamp[Front(l)] = stampGeneration;
    if (TwoSided(l)) sectorStamp[Back(l)] = stampGeneration;
  }
  for (int l : LinesOf(sector)) {
    if (sectorStamp[Front(l)] == stampGeneration) return false;
    if (TwoSided(l) && sectorStamp[Back(l)] == stampGeneration) return false;
  }
  return true;
}

int NearestLineOfSector(int line, int outer) {
  int32_t x, y;
  BoxCentre(LineBox(line), x, y);
  int64_t best = INT_MAX;
  int chosen = -1;
  for (int k : LinesOf(outer)) {
    if (Skipped(k)) continue;
    int32_t kx, ky;
    BoxCentre(LineBox(k), kx, ky);
    int64_t d = std::llabs(int64_t(kx) - x) + std::llabs(int64_t(ky) - y);
    int a = L(line).slopeType, b = L(k).slopeType;
    if ((a == 0 && b == 1) || (a == 1 && b == 0)) continue;
    if (d < best) {
      chosen = k;
      best = d;
      // When the segment between the centres crosses the chosen line, the distance to the crossing
      // point replaces the centre distance as the one to beat.
      if (SegmentCrossesLine(Vertex{x, y}, Vertex{kx, ky}, k, 1))
        best = std::llabs(int64_t(mf.crossY) - y) + std::llabs(int64_t(mf.crossX) - x);
    }
  }
  return chosen >= 0 && TwoSided(chosen) ? chosen : -1;
}

bool LineFacesSector(int line, int outer) {
  int p = NearestLineOfSector(line, outer);
  if (p < 0) return false;
  if (Front(p) == outer && Back(p) == outer) return true;
  const float k = 1.0f / 65536.0f;
  const Vertex& c1 = Vx(V1(p));
  const Vertex& c2 = Vx(V2(p));
  float dx = c2.x * k - c1.x * k, dy = c2.y * k - c1.y * k;
  auto front = [&](const Vertex& v) { return (v.x * k - c1.x * k) * dy - (v.y * k - c1.y * k) * dx > 0; };
  bool a = front(Vx(V1(line))), b = front(Vx(V2(line)));
  if (outer == Front(p) && a && b) return true;
  if (outer == Back(p) && !a && !b) return true;
  return false;
}

// Answers 1 for inside, 0 for not inside, and -1 when a line of outer borders sector directly,
// with that line left in mf.lastTestedLine.
int SectorLiesInside(int outer, int sector, bool sectorIsBox) {
  if (!SectorsShareNoNeighbour(sector, outer)) {
    for (int l : LinesOf(outer)) {
      if (Front(l) == sector || Back(l) == sector) {
        mf.lastTestedLine = l;
        return -1;
      }
    }
  }
  if (NumLinesOf(sector) == 0) return 1;
  const Box& sb = mf.sectorBox[sector];
  for (int l : LinesOf(sector)) {
    if (sectorIsBox && Holds(mf.sectorBox[outer], mf.searchBox)) return 1;
    if (Skipped(l) || !TwoSided(l)) continue;
    Box lb = LineBox(l);
    // Only lines touching the edge of the sector's own box are tested; those strictly inside it do
    // not decide.
    if (lb.left <= sb.left || lb.right >= sb.right || lb.bottom <= sb.bottom || lb.top >= sb.top)
      if (!LineFacesSector(l, outer)) return 0;
  }
  return 1;
}

int FindEnclosingSector(int sector, bool skipSelfRef) {
  bool isBox = SectorIsBox(sector);
  mf.searchBox = mf.sectorBox[sector];
  mf.lastTestedLine = -1;
  int64_t best = -1;
  int result = -1;
  for (int o = 0; o < mf.numSectors; o++) {
    if (o == sector || (skipSelfRef && (mf.sectorInfo[o] & 0x100))) continue;
    if (!Holds(mf.sectorBox[o], mf.searchBox)) continue;
    int64_t size = BoxSize(mf.sectorBox[o]);
    // Equal sizes go through, so among ties the last one that passes wins.
    if (best >= 0 && size > best) continue;
    switch (SectorLiesInside(o, sector, isBox)) {
      case 1:
        best = size;
        result = o;
        break;
      case -1: {
        int l = mf.lastTestedLine;
        // A one-sided joining line ends the whole search. Otherwise the sector across it is
        // answered at once if it lacks bit 0x80 and its box holds the inner one.
        if (!TwoSided(l)) return -1;
        int r = Front(l) == sector ? Back(l) : Front(l);
        if (!(mf.sectorInfo[r] & 0x80) && Holds(mf.sectorBox[r], mf.searchBox)) return r;
        break;
      }
      default: break;
    }
  }
  return result;
}

int FindEnclosingSectorIndex(int sector, bool skipSelfRef) { return FindEnclosingSector(sector, skipSelfRef); }

}  // namespace mapfix
