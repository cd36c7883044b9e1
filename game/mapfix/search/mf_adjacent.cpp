// The adjacent-sector search: the strategies run on the subsectors near the
// query line's first vertex, over the other lines of the subsectors that
// hold a seg of the query line.
#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/search/mf_search.h"
#include "kv/imports.h"

namespace mapfix {

namespace {

// Finds a sector beside a line by weighing the other lines that share a subsector with it. Each
// Find entry hands its line to SearchSubsectorsNearLine, which walks subsectors outward from the
// line's first vertex, and RunAdjacentStrategy runs the chosen strategy on those holding a seg of
// the line. The first answer of zero or more ends the search. Line stamps are shared by the whole
// search, so a candidate is weighed once at most. The self-referencing and third searches also
// reset mf.lastTestedLine and may leave a line in it for their callers.
enum Strategy { SELF_REF, IN_SUBSECTOR, THIRD, MARKED, FACING, ADJACENT };

struct Query {
  int q, f, b;
  int searchCase;
  int value;
  // Strategy 0's flags of the query line.
  bool qEmpty, qInfoTest, qOneMid;
};

bool SingleEnd(int line) { return mf.vertexLineCount[V1(line)] == 1 || mf.vertexLineCount[V2(line)] == 1; }
bool NoPresence(int line) { return FrontSide(line).texturesGiven == 0 && BackSide(line).texturesGiven == 0; }
bool AnimatedSameHeight(int a, int b) { return IsAnimatedFloor(a) && IsAnimatedFloor(b) && FloorH(a) == FloorH(b); }
bool SkyCeiling(int s) { return S(s).ceilingPic == mf.skyFlat; }
int MidCount(int line) { return (FrontSide(line).midTexture > 0) + (BackSide(line).midTexture > 0); }

// The next candidate line among a subsector's segs, stamped; -1 at the end.
struct Candidates {
  int seg, end;
  // Lines already stamped in this search are passed over. The seg position moves on before the
  // test, so the next call resumes after the line returned.
  int Next() {
    while (seg < end) {
      int line = SegLine(seg++);
      if (line < 0 || !StampLine(line)) continue;
      return line;
    }
    return -1;
  }
};

// The query's class chooses the rules: class 57 accepts only bare self-referencing lines, while
// other classes go through the self-referencing, two-sided and one-sided branches.
// mf.lastTestedLine is set only for class 57 and one-sided answers and stays -1 after the others.
int SelfRefStrategy(Candidates& cs, const Query& qr) {
  const int q = qr.q, f = qr.f;
  for (int c; (c = cs.Next()) >= 0;) {
    int cf = Front(c), cb = Back(c);
    if (Skipped(c) || SingleEnd(c) || ((mf.sectorInfo[f] & 0x100) && (mf.sectorInfo[cf] & 0x100))) continue;
    if (L(q).lineClass == 57) {
      if (SelfRef(c) && NoPresence(c)) {
        mf.lastTestedLine = c;
        return cf;
      }
      continue;
    }
    if (L(q).lineClass == 8 && L(c).lineClass == 8) continue;
    if (SelfRef(c)) {
      if (qr.qEmpty && NoPresence(c)) {
        if (IsAnimatedFloor(f)) {
          if (IsAnimatedFloor(cf) || FloorH(cf) < FloorH(f)) return cf;
        } else if (qr.qInfoTest && S(cf).floorPic == S(f).floorPic && S(cf).ceilingPic == S(f).ceilingPic) {
          return cf;
        }
        if (S(f).floorPic == S(f).ceilingPic && SkyCeiling(cf) && !SkyCeiling(f) && S(cf).floorPic != S(f).floorPic)
          return cf;
        continue;
      }
      if ((L(c).missingParts & 0x0F) || (L(q).missingParts & 0x0F)) continue;
      if (qr.qOneMid && (mf.sectorInfo[cf] & 0x10)) continue;
      if (qr.qEmpty && MidCount(c) == 1) continue;
      if (L(q).lineClass != 34 && !AnimatedSameHeight(f, cf) && cf != f) {
        // Info bits 0x03, or class 3 on both lines, rule the candidate out, except that a class 3
        // query still takes a class 33 line with texturesGiven 2 on both sides.
        if ((mf.sectorInfo[cf] & 0x03) || (L(q).lineClass == 3 && L(c).lineClass == 3)) {
          if (L(q).lineClass == 3 && L(c).lineClass == 33 && FrontSide(c).texturesGiven == 2 &&
              BackSide(c).texturesGiven == 2)
            return cf;
        } else {
          return cf;
        }
      }
      continue;
    }
    if (TwoSided(c) && cf != cb) {
      int r = FacingSectorOfLine(q, c);
      if (r >= 0) {
        // The facing sector stands unless OtherLineCrosses reports a line between; then a side of
        // the candidate with a sky ceiling is preferred, front before back.
        if (SkyCeiling(f) || f == cf || f == cb || !OtherLineCrosses(q, c, 1)) return r;
        if (SkyCeiling(cf)) return cf;
        if (SkyCeiling(cb)) return cb;
        return r;
      }
      continue;
    }
    if (!TwoSided(c) && L(q).lineClass != 34 && cf != f) {
      mf.lastTestedLine = c;
      return cf;
    }
  }
  return -1;
}

int InSubsectorStrategy(Candidates& cs, const Query& qr) {
  for (int c; (c = cs.Next()) >= 0;) {
    int cf = Front(c);
    if (TwoSided(c) && cf != Back(c)) {
      int r = FacingSectorOfLine(qr.q, c);
      if (r >= 0) return r;
    } else if (SelfRef(c)) {
      if (cf != qr.f && !AnimatedSameHeight(qr.f, cf)) return cf;
    } else if (!TwoSided(c) && cf != qr.f) {
      return cf;
    }
  }
  return -1;
}

// Wants a sector that is on neither side of the query line, and takes it only from a one-sided or
// self-referencing candidate.
int ThirdStrategy(Candidates& cs, const Query& qr) {
  for (int c; (c = cs.Next()) >= 0;) {
    if (SingleEnd(c)) continue;
    int cf = Front(c);
    if (cf != qr.f && cf != qr.b && (!TwoSided(c) || SelfRef(c))) {
      mf.lastTestedLine = c;
      return cf;
    }
  }
  return -1;
}

// Relies on the caller having filled mf.sectorScratch: the value 2 marks the sectors that may be
// answered.
int MarkedStrategy(Candidates& cs, const Query& qr) {
  for (int c; (c = cs.Next()) >= 0;)
    if (SelfRef(c) && Front(c) != qr.f && mf.sectorScratch[Front(c)] == 2) return Front(c);
  return -1;
}

int FacingStrategy(Candidates& cs, const Query& qr) {
  const float k = 1.0f / 65536.0f;
  for (int c; (c = cs.Next()) >= 0;) {
    if (!TwoSided(c) || Skipped(c) || SingleEnd(c)) continue;
    if (L(qr.q).lineClass == 36 && L(c).lineClass == 36) continue;
    const Vertex& c1 = Vx(V1(c));
    const Vertex& c2 = Vx(V2(c));
    float dx = c2.x * k - c1.x * k, dy = c2.y * k - c1.y * k;
    // The sign of a cross product: for c1 (0,0) and c2 (0,64), the point (10,0) gives 10 * 64 - 0
    // = 640, so front is the right-hand side. A point exactly on the line gives 0 and counts as
    // behind.
    auto front = [&](const Vertex& p) { return (p.x * k - c1.x * k) * dy - (p.y * k - c1.y * k) * dx > 0; };
    bool a = front(Vx(V1(qr.q))), b = front(Vx(V2(qr.q)));
    // The query line must lie wholly to one side; if its ends fall on different sides, the
    // candidate is passed over. A missingParts of exactly 0x30 in front, or 0xC0 behind, selects
    // the far side instead of the near one.
    if (a && b) {
      if (L(c).missingParts == 0x30) return Back(c);
      if (Front(c) != qr.f) return Front(c);
    } else if (!a && !b) {
      if (L(c).missingParts == 0xC0) return Front(c);
      if (Back(c) != qr.f) return Back(c);
    }
  }
  return -1;
}

// searchCase picks the rule each candidate is held to; value is a floor height that only cases 6,
// 13 and 14 read.
int AdjacentStrategy(Candidates& cs, const Query& qr) {
  const int q = qr.q, f = qr.f, value = qr.value;
  int remembered = -1;
  for (int c; (c = cs.Next()) >= 0;) {
    if (SingleEnd(c)) continue;
    int cf = Front(c), cb = Back(c);
    bool two = TwoSided(c);
    switch (qr.searchCase) {
      case 0:
        if (L(c).lineClass == 3) break;
        if (SelfRef(c) && cf != f && !(mf.sectorInfo[cf] & 0x40)) {
          if (FloorH(cf) < FloorH(f)) return cf;
          // A floor that is not lower is kept as a fallback, replaced by any later one. With the
          // query's front floor at 64, a floor at 32 is answered at once and one at 96 is
          // remembered.
          remembered = cf;
        } else if (!two && cf != f) {
          remembered = cf;
        }
        break;
      case 1:
        if (!two && cf != f) return cf;
        break;
      case 2:
        if (!two) {
          if (cf != f) return cf;
        } else if (cf != f && cb != f && cb != cf && L(c).missingParts == 0 && FrontSide(c).texturesGiven == 1 &&
                   BackSide(c).texturesGiven == 0 && CeilH(cf) == CeilH(f) && S(cf).ceilingPic == S(f).ceilingPic) {
          return FacingSectorOfLine(q, c);
        }
        break;
      case 3:
        if (!two) {
          if (cf != f) return cf;
        } else if (cf != f && cb != cf) {
          return FloorH(cf) < FloorH(cb) ? cf : cb;
        }
        break;
      case 6:
        if (SelfRef(c) && cf != f && FloorH(cf) == value && !(mf.sectorInfo[cf] & 0x40)) return cf;
        break;
      case 8:
        if (SelfRef(c) && cf == qr.b && ValidSector(L(c).renderSector) && FloorH(L(c).renderSector) < FloorH(f))
          return L(c).renderSector;
        break;
      case 9:
        if (two) {
          int r = FacingSectorOfLine(q, c);
          if (r >= 0) return r;
        } else if (cf != f) {
          return cf;
        }
        break;
      case 11:
        // The first one-sided or self-referencing line decides. A -1 ends only this walk:
        // RunAdjacentStrategy goes on to the next seg of the query line, and the search to further
        // subsectors.
        if (!two || SelfRef(c)) return (cf == f || OtherLineCrosses(q, c, 0)) ? -1 : cf;
        break;
      case 13:
        if (cf != f && FloorH(cf) == value && CeilH(cf) >= CeilH(f)) return cf;
        if (two && cb != f && FloorH(cb) == value && CeilH(cb) >= CeilH(f)) return cb;
        // Both matches are tried before this exit, so a line touching the query's front sector can
        // still be answered through its other side.
        if (cf == f || (two && cb == f)) return -1;
        break;
      case 14:
        if (cf != f && FloorH(cf) != value) return cf;
        if (two && cb != f && FloorH(cb) != value) return cb;
        break;
      case 21:
        if (two && cb == f && cb != cf && (L(c).missingParts & 0x80)) return cf;
        break;
      default: Con_FatalError("FindAdjacentSector case %i", qr.searchCase);
    }
  }
  return remembered;
}

int RunAdjacentStrategy(int ss, Strategy strategy, const Query& qr) {
  int first = SubsectorFirstSeg(ss), count = SubsectorSegCount(ss);
  for (int k = 0; k < count; k++) {
    // A second seg of the query line restarts the walk, but the stamps leave it just the lines not
    // reached before.
    if (SegLine(first + k) != qr.q) continue;
    Candidates cs{first, first + count};
    int r = -1;
    switch (strategy) {
      case SELF_REF: r = SelfRefStrategy(cs, qr); break;
      case IN_SUBSECTOR: r = InSubsectorStrategy(cs, qr); break;
      case THIRD: r = ThirdStrategy(cs, qr); break;
      case MARKED: r = MarkedStrategy(cs, qr); break;
      case FACING: r = FacingStrategy(cs, qr); break;
      case ADJACENT: r = AdjacentStrategy(cs, qr); break;
    }
    if (r >= 0) return r;
  }
  return -1;
}

int SearchSubsectorsNearLine(int line, Strategy strategy, int searchCase = 0, int value = 0) {
  Query qr{line, Front(line), Back(line), searchCase, value, false, false, false};
  if (strategy == SELF_REF) {
    int f = qr.f;
    bool single = mf.vertexLineCount[V1(line)] == 1 || mf.vertexLineCount[V2(line)] == 1;
    qr.qEmpty = NoPresence(line);
    // 400 to 415 is 0x190 to 0x19F: bits 0x100, 0x80 and 0x10 set, the low four free and nothing
    // above.
    qr.qInfoTest = mf.sectorInfo[f] >= 400 && mf.sectorInfo[f] <= 415 && qr.qEmpty &&
                   mf.vertexLineCount[V1(line)] == 2 && mf.vertexLineCount[V2(line)] == 2;
    qr.qOneMid = !single && MidCount(line) == 1 && (mf.sectorInfo[f] & 0x110) == 0x110;
  }
  const Vertex& v = Vx(V1(line));
  int i = PointInSubsectorLocal(v.x, v.y);
  if (i < 0) return -1;
  NewValidCount();
  // Stamped after the new count begins, so that the query line never turns up as its own
  // candidate.
  StampLine(line);
  // Covers subsector i and up to 99 after it, then goes back as far as i - 100. With i = 30 of
  // 1000 that is 30 to 129, then 30 down to 0.
  for (int j = i; j < std::min(i + 100, mf.numSubsectors); j++) {
    int r = RunAdjacentStrategy(j, strategy, qr);
    if (r >= 0) return r;
  }
  if (i == 0) return -1;
  for (int j = i; j >= std::max(i - 100, 0); j--) {
    int r = RunAdjacentStrategy(j, strategy, qr);
    if (r >= 0) return r;
  }
  return -1;
}

}  // namespace

int FindSectorOfSelfRefLine(int line) {
  mf.lastTestedLine = -1;
  if (Back(line) != Front(line)) return -1;
  return SearchSubsectorsNearLine(line, SELF_REF);
}

int FindSectorInSubsector(int line) { return SearchSubsectorsNearLine(line, IN_SUBSECTOR); }

int FindThirdSector(int line) {
  mf.lastTestedLine = -1;
  if (!TwoSided(line) || Front(line) == Back(line) || Skipped(line)) return -1;
  return SearchSubsectorsNearLine(line, THIRD);
}

int FindMarkedSector(int line) { return SearchSubsectorsNearLine(line, MARKED); }
int FindFacingSector(int line) { return SearchSubsectorsNearLine(line, FACING); }
int FindAdjacentSectorNear(int line, int searchCase, int value) {
  return SearchSubsectorsNearLine(line, ADJACENT, searchCase, value);
}

}  // namespace mapfix
