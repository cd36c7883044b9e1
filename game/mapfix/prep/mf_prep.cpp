// Tag chains, vertex line counts, marks from line specials and the tests of
// closed outlines and loops.
#include "game/mapfix/prep/mf_prep.h"

#include <cstdlib>

#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/tagged/mf_tagged.h"

namespace mapfix {

// Builds hash chains inside the records: tagHead of record h starts bucket h, while tagNext
// belongs to the record itself. With 10 sectors, tags 13 and 23 both land in bucket 3, so readers
// must still compare the tag. Negative tags are hashed as unsigned, which keeps the bucket in
// range.
void BuildTagChains() {
  for (int i = 0; i < mf.numSectors; i++) S(i).tagHead = -1;
  // Inserting at the head from the last sector to the first leaves each chain in rising order,
  // which NextTaggedSector relies on.
  for (int i = mf.numSectors - 1; i >= 0; i--) {
    int h = static_cast<int>(static_cast<uint32_t>(static_cast<int32_t>(S(i).tag)) % static_cast<uint32_t>(mf.numSectors));
    S(i).tagNext = S(h).tagHead;
    S(h).tagHead = i;
  }
  for (int i = 0; i < mf.numLines; i++) L(i).tagHead = -1;
  for (int i = mf.numLines - 1; i >= 0; i--) {
    int h = static_cast<int>(static_cast<uint32_t>(static_cast<int32_t>(L(i).tag)) % static_cast<uint32_t>(mf.numLines));
    L(i).tagNext = L(h).tagHead;
    L(h).tagHead = i;
  }
}

// Returns the lowest matching sector above start, so a caller begins with -1 and passes each
// result back in until it gets -1. The step limit bounds the walk by the number of sectors.
int NextTaggedSector(int line, int start) {
  if (mf.numSectors <= 0) return -1;
  int tag = L(line).tag;
  int h = static_cast<int>(static_cast<uint32_t>(static_cast<int32_t>(tag)) % static_cast<uint32_t>(mf.numSectors));
  int s = S(h).tagHead;
  for (int steps = 0; ValidSector(s) && steps < mf.numSectors; steps++, s = S(s).tagNext)
    if (s > start && S(s).tag == tag) return s;
  return -1;
}

// Adds to the counts without clearing them, so they must be zero beforehand and a second run would
// double them. It also marks both vertexes of lines that lack a needed upper or lower texture.
void CountVertexLines() {
  for (int i = 0; i < mf.numLines; i++) {
    for (int v : {V1(i), V2(i)})
      if (mf.vertexLineCount[v] < 255) mf.vertexLineCount[v]++;
    if (!TwoSided(i) || Front(i) == Back(i)) continue;
    int f = Front(i), b = Back(i);
    // Where both sectors are closed there is no opening, and a lacking texture doesn't matter.
    if (FloorH(f) >= CeilH(f) && FloorH(b) >= CeilH(b)) continue;
    int fg = FrontSide(i).texturesGiven, bg = BackSide(i).texturesGiven;
    // The side with the lower floor needs the bottom texture and the side with the higher ceiling
    // the top one: with a front floor of 0 and a back floor of 24, the front side must have
    // TG_BOTTOM.
    bool lacks = (FloorH(f) < FloorH(b) && !(fg & TG_BOTTOM)) || (FloorH(f) > FloorH(b) && !(bg & TG_BOTTOM)) ||
                 (CeilH(f) > CeilH(b) && !(fg & TG_TOP)) || (CeilH(f) < CeilH(b) && !(bg & TG_TOP));
    if (lacks) {
      SetVertexMark(mf.vertexMarks, V1(i));
      SetVertexMark(mf.vertexMarks, V2(i));
    }
  }
}

namespace {
bool In(int special, std::initializer_list<int> list) {
  for (int s : list)
    if (s == special) return true;
  return false;
}
}  // namespace

// The first loop stores which line or front sector governs a tagged sector; when several lines
// name the same sector, the last one stays. The second loop turns specials into sectorInfo bits,
// which add up over all lines that reach the sector.
void MarkLineSpecialSectors() {
  for (int i = 0; i < mf.numLines; i++) {
    int special = L(i).special;
    if (special != 213 && special != 261 && special != 242 && special != 271) continue;
    ForTaggedSectors(i, [&](int s) {
      switch (special) {
        case 213: S(s).floorLightSector = Front(i); break;
        case 261: S(s).ceilingLightSector = Front(i); break;
        case 242:
          S(s).heightSector = Front(i);
          for (int l : LinesOf(s)) SetGlowClass(l, 3);
          break;
        case 271: S(s).skyLine = static_cast<int32_t>(static_cast<uint32_t>(i) | 0x80000000u); break;
      }
    });
  }
  for (int i = 0; i < mf.numLines; i++) {
    int special = L(i).special;
    if (!special) continue;
    ForTaggedSectors(i, [&](int s) {
      if (L(i).tag && !IsStaticSpecial(special)) mf.sectorInfo[s] |= 0x10;
      if (In(special, {2, 5, 18, 30}))
        mf.sectorInfo[s] |= 0x01;
      else if (In(special, {19, 56, 58, 59, 91, 92, 93, 94, 96, 119, 128, 129, 130, 142, 147}))
        mf.sectorInfo[s] |= 0x04;
      else if (In(special, {36, 37, 38, 82, 83, 84, 88, 98, 151, 220, 230}))
        mf.sectorInfo[s] |= 0x02;
      else if (In(special, {39, 97, 125, 126, 207, 208, 243, 244}) || (special >= 262 && special <= 269))
        mf.sectorInfo[s] |= 0x08;
      else if (special == 242)
        mf.sectorInfo[s] |= 0x40;
      else if (special >= 0x4000 && special <= 0x5FFF) {
        // Sets the marks 0x01 and 0x02 together, and flags the front sector of the line itself
        // besides the tagged one.
        mf.sectorInfo[s] |= 0x03;
        S(Front(i)).flags |= 0x0080;
      }
    });
  }
}

// Fewer than three lines can't enclose an area. A single line that EndsClosed rejects leaves the
// flag unset; a flag already set isn't cleared.
void MarkClosedOutline(int sector) {
  if (NumLinesOf(sector) < 3) return;
  ClearVertexScratch();
  for (int l : LinesOf(sector)) MarkOriented(l, sector);
  for (int l : LinesOf(sector))
    if (!EndsClosed(l)) return;
  S(sector).flags |= 0x0008;
}

// Each counted line marks its start with 1 and its end with 2, so a closed loop has 3 at every
// vertex. Lines A-B, B-C and C-A pass; with the last one drawn as A-C, A holds only 1 and C only
// 2, and the test fails.
bool ClosedClassLoopTest(int sector, int lineClass) {
  if (NumLinesOf(sector) < 3) return false;
  ClearVertexScratch();
  int counted = 0;
  for (int l : LinesOf(sector)) {
    if (L(l).lineClass != lineClass || Front(l) != sector || L(l).missingParts != 0 || !HasBackSide(l)) continue;
    if (FrontSide(l).texturesGiven != 2 || BackSide(l).texturesGiven != 2) continue;
    mf.vertexScratch[V1(l)] |= 1;
    mf.vertexScratch[V2(l)] |= 2;
    counted++;
  }
  if (counted < 3) return false;
  // Only the counted lines' vertexes can be marked.
  for (int l : LinesOf(sector)) {
    for (int v : {V1(l), V2(l)})
      if (mf.vertexScratch[v] != 0 && mf.vertexScratch[v] != 3) return false;
  }
  return true;
}

// Follows joined lines whichever way they are drawn. The caller must clear lineScratch first,
// because lines marked there are passed over; the lines taken are marked on return.
bool TraceClosedChain(int sector, int firstLine) {
  ClearVertexScratch();
  mf.vertexScratch[V1(firstLine)] |= 1;
  mf.vertexScratch[V2(firstLine)] |= 2;
  mf.lineScratch[firstLine] = 1;
  int n = 1;
  for (bool joined = true; joined;) {
    joined = false;
    for (int l : LinesOf(sector)) {
      if (Skipped(l) || mf.lineScratch[l]) continue;
      int a = V1(l), b = V2(l);
      if (!mf.vertexScratch[a] && !mf.vertexScratch[b]) continue;
      if (!mf.vertexScratch[a]) std::swap(a, b);  // a is the marked end
      if (mf.vertexScratch[a] & 1) {
        mf.vertexScratch[a] |= 2;
        mf.vertexScratch[b] |= 1;
      } else {
        mf.vertexScratch[a] |= 1;
        mf.vertexScratch[b] |= 2;
      }
      mf.lineScratch[l] = 1;
      n++;
      joined = true;
      break;
    }
  }
  if (n < 3) return false;
  // Lines the chain never reached aren't tested, so a separate inner loop doesn't spoil the
  // result.
  for (int l : LinesOf(sector))
    if (!Skipped(l) && mf.lineScratch[l] && !EndsClosed(l)) return false;
  return true;
}

// Also true when every line is skipped or the sector has none.
bool AllLinesSelfReferencing(int sector) {
  for (int l : LinesOf(sector))
    if (!Skipped(l) && !(TwoSided(l) && Front(l) == sector && Back(l) == sector)) return false;
  return true;
}

bool IsSelfRefPolygon(int sector) {
  int count = 0;
  for (int l : LinesOf(sector)) {
    if (Skipped(l)) continue;
    if (!TwoSided(l) || L(l).lineClass != 0 || Front(l) != Back(l) || FrontSide(l).texturesGiven != 2 ||
        BackSide(l).texturesGiven != 2)
      return false;
    count++;
  }
  if (count < 3) return false;
  // Both calls below read lineScratch, and marks left by another pass would hide lines from them.
  // Whatever it held before is lost.
  ClearLineScratch();
  int first = LineNearestBoxEdge(sector);
  if (first < 0) return false;
  return TraceClosedChain(sector, first);
}

// The first line sets the pattern of front sector, back sector and bottom texture, and one line
// that departs from it rejects the sector. Sectors already marked 0x080 or 0x100 are refused at
// once.
bool IsEnclosedPlatform(int sector) {
  if (mf.sectorInfo[sector] & 0x180) return false;
  if (NumLinesOf(sector) == 0) return false;
  int first = LineOf(sector, 0);
  int f = Front(first), b = Back(first);
  if (b < 0 || f == b) return false;
  int t = FrontSide(first).bottomTexture;
  if (!t) return false;
  ClearVertexScratch();
  for (int l : LinesOf(sector)) {
    if (!TwoSided(l) || L(l).missingParts != 0 || Front(l) != f || Back(l) != b || FrontSide(l).texturesGiven != 1 ||
        BackSide(l).texturesGiven != 0 || FrontSide(l).bottomTexture != t)
      return false;
    mf.vertexScratch[V1(l)] |= 1;
    mf.vertexScratch[V2(l)] |= 2;
  }
  for (int l : LinesOf(sector))
    if (!EndsClosed(l)) return false;
  return true;
}

// A vertex on the edge of the box gives distance 0, so the trace tends to start on the outer
// outline and not on an inner loop. On a tie the earlier line stays, and -1 means that no unmarked
// line was left.
int LineNearestBoxEdge(int sector) {
  const Box& box = mf.sectorBox[sector];
  int64_t best = INT64_MAX;
  int answer = -1;
  for (int l : LinesOf(sector)) {
    if (Skipped(l) || mf.lineScratch[l]) continue;
    const Vertex& a = Vx(V1(l));
    const Vertex& b = Vx(V2(l));
    int64_t d[8] = {std::llabs(int64_t(a.x) - box.left), std::llabs(int64_t(a.x) - box.right),
                    std::llabs(int64_t(b.x) - box.left), std::llabs(int64_t(b.x) - box.right),
                    std::llabs(int64_t(a.y) - box.top),  std::llabs(int64_t(a.y) - box.bottom),
                    std::llabs(int64_t(b.y) - box.top),  std::llabs(int64_t(b.y) - box.bottom)};
    for (int64_t v : d)
      if (v < best) best = v, answer = l;
  }
  return answer;
}

// Relies on heightSector being set beforehand. The mark 0x200 is added here only on top of 0x100,
// and 0x400 only when the first test fails.
void MarkSelfReferencingSectors() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (NumLinesOf(s) == 0) continue;
    if (S(s).heightSector == -1 && AllLinesSelfReferencing(s)) {
      mf.sectorInfo[s] |= 0x100;
      if (IsSelfRefPolygon(s)) mf.sectorInfo[s] |= 0x200;
    } else if (IsEnclosedPlatform(s)) {
      mf.sectorInfo[s] |= 0x400;
    }
  }
}

}  // namespace mapfix
