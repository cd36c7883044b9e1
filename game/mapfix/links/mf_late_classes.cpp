// Late line-class passes: single lines, and the sectors still without a
// floor source or floor link decided by the class of their lines.
#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/links/mf_links.h"
#include "game/mapfix/search/mf_search.h"

namespace mapfix {

namespace {

// Settles classes, render links and floor sources for lines and sectors that are still undecided.
// Two passes scan the line table. The other two go through sectors with no change mark, floor
// source or floor link, and let the class of a line pick the helper that judges the whole sector.
// The helpers count skipped lines and test closed ends in the shared vertex scratch, which each
// test clears before use. MarkSectorChanged and the floor source fields carry the outcome, since
// both sector passes check them before they look at a sector.
bool NoTextures(int l) { return FrontSide(l).texturesGiven == 0 && BackSide(l).texturesGiven == 0; }
bool LooksAlike(int a, int b) {
  return FloorH(a) == FloorH(b) && CeilH(a) == CeilH(b) && S(a).floorPic == S(b).floorPic &&
         S(a).ceilingPic == S(b).ceilingPic;
}

// Skipped lines do not count, so a sector that has nothing but skipped lines also answers true.
bool AllLinesOfClass(int s, int c) {
  for (int l : LinesOf(s))
    if (!Skipped(l) && L(l).lineClass != c) return false;
  return true;
}

// The first line of the class for which the search answers a sector.
template <typename Search>
int FirstAnswer(int s, int c, Search search) {
  // Lines are tried in sector order and the first non-negative answer ends the scan, so the order
  // of the lines decides between several possible sectors.
  for (int l : LinesOf(s))
    if (L(l).lineClass == c) {
      int r = search(l);
      if (r >= 0) return r;
    }
  return -1;
}

// Counts skipped two-sided lines (t), skipped one-sided lines (o), tolerated class 61 lines (k)
// and lines of class c (m), then asks for the mix that c needs. A result of 0 or more means the
// outline fits. A result of -1 means that it does not, or that the sector was already dealt with
// in here, so the caller must stop in both cases.
int CheckClassStructure(int s, int c) {
  int t = 0, o = 0, k = 0, m = 0, tLine = -1, mLine = -1;
  if (NumLinesOf(s) < 6 && (mf.sectorInfo[s] & 0x80)) return -1;
  ClearVertexScratch();
  for (int l : LinesOf(s)) {
    if (Skipped(l)) {
      if (TwoSided(l))
        t++, tLine = l;
      else
        o++;
      // Only skipped lines leave marks, so the closing test at the end concerns the skipped lines
      // alone.
      MarkOriented(l, s);
      continue;
    }
    int cls = L(l).lineClass;
    if (cls != c) {
      if (c == 0 && cls == 61) {
        k++;
        continue;
      }
      return -1;
    }
    if (c == 0 && !(SelfRef(l) && FrontSide(l).texturesGiven == 2 && BackSide(l).texturesGiven == 2)) return -1;
    if (c == 36 && L(l).renderSector != -1 && !(mf.sectorInfo[s] & 0x80)) return -1;
    // Two vertexes with a count of 1 mean a line that hangs free, and one such line rules out the
    // whole sector.
    if (mf.vertexLineCount[V1(l)] == 1 && mf.vertexLineCount[V2(l)] == 1) return -1;
    m++, mLine = l;
  }
  switch (c) {
    case 0:
      // The sum leaves no room for class 61 lines. Four one-sided skipped lines and four class 0
      // lines, for example, give 0 + 4 + 4 = 8 and are settled here.
      if ((o > 0 || t > 0) && m == 4 && NumLinesOf(s) == t + o + 4) {
        if (!(S(s).flags & 0x0800)) {
          int e = FindEnclosingSector(s);
          if (e >= 0)
            for (int l : LinesOf(s))
              if (!Skipped(l)) SetLineRenderSector(l, e);
          MarkSectorChanged(s);
        }
        return -1;
      }
      if (!((k > 0 && o >= 2 && t == 1 && m > 0 && L(tLine).missingParts == 0x60) ||
            (k == 0 && o >= 3 && t == 0 && m > 0)))
        return -1;
      break;
    case 1:
      if (!(o == 4 && t == 0 && m == 4)) return -1;
      break;
    case 28:
      // A sector of exactly four class 28 lines is finished on the spot with the sector across its
      // first line. The new class 63 also stops the caller's scan from matching these lines again.
      if (NumLinesOf(s) == 4 && m == 4 && !(S(s).flags & 0x0800)) {
        int r = OtherSector(LineOf(s, 0), s);
        for (int l : LinesOf(s)) {
          SetLineClass(l, 63);
          SetLineRenderSector(l, r);
        }
      }
      MarkSectorChanged(s);
      return -1;
    case 29:
      if (!(o == 0 && t >= 3 && m == 4)) return -1;
      break;
    default:
      if (!(t > 0 && o + t >= 3 && m >= 3)) return -1;
  }
  for (int l : LinesOf(s))
    if (Skipped(l) && !EndsClosed(l)) return -1;
  return tLine >= 0 ? tLine : mLine;
}

void LinkStructureClass(int s, int c) {
  switch (c) {
    case 0:
    case 28: {
      if (CheckClassStructure(s, c) < 0) return;
      bool liquid = IsAnimatedFloor(s);
      int n = -1;
      // Class 0 lines had to be self-referencing to pass the check, so for class 0 the neighbour
      // can come only from a class 61 line. Without one, n stays -1 and nothing is linked.
      for (int l : LinesOf(s))
        if (!Skipped(l) && (Front(l) != s || (Back(l) >= 0 && Back(l) != s))) {
          n = OtherSector(l, s);
          break;
        }
      if (n < 0 || (liquid && IsAnimatedFloor(n))) return;
      // A neighbour with bit 0x80 lends its floor source instead of becoming the render sector,
      // and n = -1 then clears the links of the class lines.
      if (mf.sectorInfo[n] & 0x80) {
        CopyFloorSource(s, n);
        n = -1;
      }
      for (int l : LinesOf(s))
        if (L(l).lineClass == c) SetLineRenderSector(l, n);
      return;
    }
    case 1:
    case 8:
    case 29:
    case 60: {
      if (CheckClassStructure(s, c) < 0) return;
      int n = FirstAnswer(s, c, FindSectorOfSelfRefLine);
      if (n < 0) return;
      for (int l : LinesOf(s)) {
        if (L(l).lineClass != c) continue;
        SetLineRenderSector(l, n);
        if (c == 60) SetLineClass(l, 63);
      }
      return;
    }
    case 33:
    case 36: {
      int q = CheckClassStructure(s, c), m = 0;
      for (int l : LinesOf(s)) m += L(l).lineClass == c;
      // A common link needs a fitting outline with exactly four class lines, or a sector made of
      // class lines alone. If the outline fits but there are, say, six class lines among others,
      // each unlinked one takes the sector it faces.
      if ((q < 0 || m != 4) && m != NumLinesOf(s)) {
        if (q >= 0)
          for (int l : LinesOf(s))
            if (L(l).lineClass == c && L(l).renderSector == -1) SetLineRenderSector(l, FindFacingSector(l));
        return;
      }
      int b = FirstAnswer(s, c, FindFacingSector);
      if (b < 0) return;
      // If the faced sector has a linked class 38 line, that link is followed one step, so the
      // lines point at its target and not at the sector in between.
      if (c == 36 && q >= 0 && (mf.sectorInfo[b] & 0x80))
        for (int l : LinesOf(b))
          if (L(l).lineClass == 38 && L(l).renderSector != -1) {
            b = L(l).renderSector;
            break;
          }
      for (int l : LinesOf(s))
        if (L(l).lineClass == c) SetLineRenderSector(l, b);
      return;
    }
    case 55:
      if (!AllLinesOfClass(s, 55)) return;
      for (int l : LinesOf(s)) SetLineClass(l, 63);
      CopyFloorSource(s, s);
      MarkSectorChanged(s);
      return;
  }
}

// Accepts the sector only if each line is skipped or is a two-sided class 61 line between equal
// floors. The sky test covers skipped two-sided lines too, so one other ceiling next door rejects
// it.
void LinkSkyClass61Structure(int s) {
  for (int l : LinesOf(s)) {
    bool two = TwoSided(l);
    if (!(Skipped(l) || (L(l).lineClass == 61 && two && FloorH(Front(l)) == FloorH(Back(l))))) return;
    if (two && (S(Front(l)).ceilingPic != mf.skyFlat || S(Back(l)).ceilingPic != mf.skyFlat)) return;
  }
  CopyFloorSource(s, s);
  for (int l : LinesOf(s))
    if (!Skipped(l)) SetLineClass(l, 63);
}

// Links the lines of one class in a sector. With 0, 3 or 4 skipped lines the sector is searched
// from the lines themselves; any other count, such as 1 or 5, takes the enclosing sector.
void LinkSelfRefClass(int s, int c) {
  int skipped = 0;
  for (int l : LinesOf(s)) {
    if (Skipped(l)) {
      skipped++;
      continue;
    }
    int cls = L(l).lineClass;
    // A class 3 line that already has a link makes the helper give up. Class 1 lines may stand
    // among class 4 lines, but they are not linked below.
    bool ok = (cls == c && !(c == 3 && L(l).renderSector != -1)) || (c == 4 && cls == 1);
    if (!ok) return;
  }
  if (skipped == 3 || skipped == 4 || skipped == 0) {
    int r = -1;
    for (int l : LinesOf(s))
      if (!Skipped(l) && L(l).lineClass == c && (r = FindSectorOfSelfRefLine(l)) >= 0) break;
    if (r < 0) return;
    for (int l : LinesOf(s)) {
      if (L(l).lineClass != c) continue;
      int x = -1;
      // A line free at both ends with another line across it leaves the common link: it takes the
      // front sector of the crossing line where bit 0x10 is set, and otherwise becomes class 57
      // with no link.
      if (mf.vertexLineCount[V1(l)] == 1 && mf.vertexLineCount[V2(l)] == 1 && (x = FindCrossingLine(l, 2)) >= 0) {
        if (mf.sectorInfo[s] & 0x10) {
          SetLineRenderSector(l, Front(x));
        } else {
          SetLineClass(l, 57);
          L(l).renderSector = -1;
        }
        continue;
      }
      SetLineRenderSector(l, r);
    }
    return;
  }
  int a = FindEnclosingSectorIndex(s);
  if (a >= 0)
    for (int l : LinesOf(s))
      if (L(l).lineClass == c) SetLineRenderSector(l, a);
}

void LinkClass33Sector(int s, int c) {
  // Skipped lines are not excused here, unlike in AllLinesOfClass.
  for (int l : LinesOf(s))
    if (L(l).lineClass != c) return;
  int n = FirstAnswer(s, c, FindSectorOfSelfRefLine);
  if (n < 0) return;
  for (int l : LinesOf(s)) SetLineRenderSector(l, n);
}

// True if the sector has 3 or 4 skipped lines, all its other lines are of class c, and every line
// has closed ends. It clears the vertex scratch, so marks made earlier by a caller are lost.
bool ClassLinesAroundSkipped(int s, int c) {
  int skipped = 0;
  ClearVertexScratch();
  for (int l : LinesOf(s)) {
    if (!Skipped(l) && L(l).lineClass != c) return false;
    skipped += Skipped(l);
    MarkOriented(l, s);
  }
  if (skipped != 3 && skipped != 4) return false;
  for (int l : LinesOf(s))
    if (!EndsClosed(l)) return false;
  return true;
}

void LinkClass37Sector(int s, int c) {
  int b = FirstAnswer(s, c, FindSectorOfSelfRefLine);
  if (b < 0) {
    // The failed search leaves the line it tested last in this shared field, so it has to be read
    // before another search runs. If that line is self-referencing, its sector gets one more try
    // with the same search.
    int p = mf.lastTestedLine;
    if (p >= 0 && SelfRef(p)) {
      int t = Front(p);
      if ((mf.sectorInfo[t] & 0x03) && ClassLinesAroundSkipped(t, c)) b = FirstAnswer(t, c, FindSectorOfSelfRefLine);
    }
    if (b < 0) return;
  }
  // A sector with the same heights and flats would show no difference, so s becomes its own floor
  // source and the links are cleared.
  if (LooksAlike(b, s)) {
    CopyFloorSource(s, s);
    b = -1;
  }
  for (int l : LinesOf(s))
    if (L(l).lineClass == c) SetLineRenderSector(l, b);
}

// Tries three layouts in turn: a lower front sector beside a raised back one, class 42 lines mixed
// with other classes, and four class 42 lines of two kinds.
void LinkClass42Structure(int s) {
  int o = -1;
  bool haveH = false;
  fixed_t h = 0;
  for (int l : LinesOf(s)) {
    if (Skipped(l)) continue;
    // A line that fails here ends only the first layout; the two below are still tried.
    if (!TwoSided(l) || mf.vertexLineCount[V1(l)] != 2 || mf.vertexLineCount[V2(l)] != 2) {
      haveH = false;
      break;
    }
    int cls = L(l).lineClass;
    if (cls == 0) {
      int f = Front(l);
      if (f != s && L(l).missingParts == 0x01 && FrontSide(l).texturesGiven == 1 && BackSide(l).texturesGiven == 0 &&
          FloorH(f) == FloorH(s))
        o = f;
    } else if (cls == 42) {
      int b = Back(l);
      if (L(l).missingParts == 0x10 && NoTextures(l) && b != s && S(b).floorPic == S(s).floorPic &&
          S(b).ceilingPic == S(s).ceilingPic) {
        h = FloorH(b);
        haveH = true;
      } else {
        haveH = false;
        break;
      }
    }
  }
  // With s and o at floor 0 and the back sector at 8, both s and o get 8 as floor source and take
  // their light from s.
  if (o >= 0 && haveH && FloorH(o) < h) {
    for (int l : LinesOf(s))
      if (L(l).lineClass == 42) SetLineClass(l, 62);
    SetFloorSource(s, h);
    SetFloorSource(o, h);
    mf.lightSource[o] = s;
    mf.lightSource[s] = s;
    MarkSectorChanged(s);
    return;
  }
  bool other = false;
  for (int l : LinesOf(s))
    if (!Skipped(l) && L(l).lineClass != 42) other = true;
  if (other) {
    for (int l : LinesOf(s))
      if (!Skipped(l) && L(l).lineClass == 42 && (L(l).missingParts & 0x50) &&
          !(IsAnimatedFloor(Front(l)) && IsAnimatedFloor(Back(l))))
        SetLineClass(l, 63);
    MarkSectorChanged(s);
    return;
  }
  int a = 0, b = 0;
  fixed_t f = 0;
  for (int l : LinesOf(s)) {
    if (Skipped(l)) continue;
    if (L(l).missingParts == 0x10)
      a++, f = FloorH(Front(l));
    else if (L(l).missingParts == 0x40)
      b++;
    else
      return;
  }
  // Needs both kinds and four lines in total, such as three with 0x10 and one with 0x40. The
  // height comes from the front of the last 0x10 line.
  if (a > 0 && b > 0 && a + b == 4) {
    SetFloorSource(s, f);
    for (int l : LinesOf(s))
      if (!Skipped(l)) SetLineClass(l, 63);
    MarkSectorChanged(s);
  }
}

void LinkClass26Box(int s) {
  bool up20 = false, up80 = false;
  for (int l : LinesOf(s)) {
    if (L(l).lineClass != 26) return;
    if (L(l).missingParts == 0x20)
      up20 = true;
    else if (L(l).missingParts == 0x80)
      up80 = true;
    else
      return;
  }
  // Both kinds have to occur; four lines that all miss the same part are no box of this sort.
  if (!up20 || !up80) return;
  S(s).ceilingLinkSector = OtherSector(LineOf(s, 0), s);
  for (int l : LinesOf(s)) SetLineClass(l, 56);
}

}  // namespace

void ReclassifyPlainLines() {
  for (int l = 0; l < mf.numLines; l++) {
    if (!TwoSided(l)) continue;
    const Side& fs = FrontSide(l);
    const Side& bs = BackSide(l);
    if (L(l).lineClass == 0 && fs.texturesGiven == 2 && bs.texturesGiven == 2 && fs.rowOffset <= 0 &&
        fs.rowOffset == bs.rowOffset) {
      SetLineClass(l, 4);
    } else if (L(l).lineClass == 1 && mf.vertexLineCount[V1(l)] == 1 && mf.vertexLineCount[V2(l)] == 1 &&
               L(l).missingParts == 0 && NoTextures(l) && fs.rowOffset == 0 && bs.rowOffset == 0 &&
               int64_t(CeilH(Front(l))) - FloorH(Front(l)) > 0x7FFFF) {
      // The 64-bit subtraction above cannot overflow for extreme heights. Its limit lets through
      // fronts of 8 units or more in 16.16 fixed point.
      int x = FindCrossingSelfRefLine(l, 0);
      if (x >= 0 && FrontSide(x).texturesGiven == 2 && BackSide(x).texturesGiven == 2) SetLineClass(l, 57);
    }
  }
}

void ReclassifySingleLines() {
  for (int l = 0; l < mf.numLines; l++) {
    if (L(l).lineClass == 1 && mf.vertexLineCount[V1(l)] == 2 && mf.vertexLineCount[V2(l)] == 2 &&
        CountCrossingSectors(l, 1) > 2) {
      SetLineClass(l, 57);
      L(l).renderSector = -1;
    } else if (L(l).lineClass == 57) {
      // Reached only by lines that were class 57 before this step, because a line turned into 57
      // just above took the other branch.
      int x = FindCrossingLine(l, 1);
      if (x >= 0 && L(x).lineClass == 3) {
        SetLineClass(l, 1);
        L(l).renderSector = -1;
      }
    }
    if (L(l).lineClass == 0 && TwoSided(l)) {
      const Side& fs = FrontSide(l);
      const Side& bs = BackSide(l);
      // Offsets may differ here as long as neither is negative: 8 and 0 pass, though
      // ReclassifyPlainLines turns them down.
      if (L(l).missingParts == 0 && fs.rowOffset >= 0 && bs.rowOffset >= 0 && fs.texturesGiven == 2 &&
          bs.texturesGiven == 2) {
        SetLineClass(l, 4);
      } else if (fs.texturesGiven == 7 && bs.texturesGiven == 2) {
        int d = FindDuplicateLine(l);
        // The duplicate has to lie in a third sector. The subsectors behind l then move to that
        // sector, and both lines lose their links.
        if (d >= 0 && (L(d).lineClass == 4 || L(d).lineClass == 6) && SelfRef(d) && Front(d) != Front(l) &&
            Front(d) != Back(l)) {
          ReplaceSubsectorSector(Back(l), Front(d), l);
          L(l).renderSector = -1;
          L(d).renderSector = -1;
          SetLineClass(d, 4);
        }
      }
    }
    // This also sees a line that went from class 57 back to 1 earlier in the same round.
    if (TwoSided(l) && L(l).lineClass == 1 && L(l).missingParts == 0 && NoTextures(l) &&
        mf.vertexLineCount[V1(l)] == 1)
      SetLineClass(l, 63);
  }
}

// The first unskipped line of a listed class picks the helper. Classes 28 and 33 let the scan go
// on, and since the class is read anew for each line, changes made by a helper count at once.
void LinkStructureClasses() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorChanged[s] || S(s).floorSource != NO_FLOOR_SOURCE || S(s).floorLinkSector != -1) continue;
    const bool structure = mf.sectorInfo[s] & 0x80;
    for (int l : LinesOf(s)) {
      if (Skipped(l)) continue;
      const int c = L(l).lineClass;
      if (c == 0 || c == 1 || c == 8 || c == 29 || c == 55 || c == 60) {
        if (structure) LinkStructureClass(s, c);
        break;
      }
      if (c == 28) {
        if (!structure) LinkStructureClass(s, 28);
        continue;
      }
      if (c == 33) {
        LinkStructureClass(s, 33);
        continue;
      }
      if (c == 36) {
        LinkStructureClass(s, 36);
        if (structure) {
          bool only36 = true, same = true;
          int a = -1;
          for (int k : LinesOf(s)) {
            if (!Skipped(k) && L(k).lineClass != 36) only36 = false;
            if (L(k).renderSector == -1) continue;
            if (a < 0)
              a = L(k).renderSector;
            else if (a != L(k).renderSector)
              same = false;
          }
          // Links that agree on a sector with the same ceiling height and flats are spread to the
          // class 36 lines still without one.
          if (only36 && same && ValidSector(a) && CeilH(a) == CeilH(s) && S(a).floorPic == S(s).floorPic &&
              S(a).ceilingPic == S(s).ceilingPic)
            for (int k : LinesOf(s))
              if (L(k).lineClass == 36) SetLineRenderSector(k, a);
        }
        break;
      }
      if (c == 61) {
        if (structure) LinkSkyClass61Structure(s);
        break;
      }
    }
  }
}

// A ceiling link also counts as settled here, so a box handled by LinkClass26Box is not taken up
// again.
void LinkUnlinkedSectorClasses() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorChanged[s] || S(s).floorSource != NO_FLOOR_SOURCE || S(s).floorLinkSector != -1 ||
        S(s).ceilingLinkSector != -1)
      continue;
    const bool structure = mf.sectorInfo[s] & 0x80;
    for (int l : LinesOf(s)) {
      if (!TwoSided(l) || Skipped(l) || L(l).lineClass > 42) continue;
      const int c = L(l).lineClass;
      if (c == 4 && (mf.sectorInfo[Front(l)] & 0x300) == 0x300) continue;
      if (c == 0 || c == 3 || c == 4) {
        // The scan ends even if this line is not self-referencing, so no later line of the sector
        // gets a say.
        if (SelfRef(l)) LinkSelfRefClass(s, c);
        break;
      }
      if (c == 26) {
        if (NumLinesOf(s) == 4 && S(s).ceilingPic != mf.skyFlat) {
          LinkClass26Box(s);
          break;
        }
        continue;
      }
      if (c == 33) {
        if (!structure) LinkClass33Sector(s, 33);
        break;
      }
      if (c == 37) {
        LinkClass37Sector(s, 37);
        break;
      }
      if (c == 42 && structure) {
        LinkClass42Structure(s);
        break;
      }
    }
  }
}

}  // namespace mapfix
