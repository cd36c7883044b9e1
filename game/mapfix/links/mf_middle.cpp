// The middle passes: rings of middle textures, class 2 and 26 rings, class
// 5 structures, stair structures, class 4 loops, class 10 chains, ladder
// groups, class 6, 8, 30 and 36 links.
#include <vector>

#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/links/mf_links.h"
#include "game/mapfix/search/mf_search.h"

namespace mapfix {

namespace {

// Recognises rings, loops and chains of lines and gives them new classes, render links, light or
// floor sources. The passes run over sectors, lines or subsectors and hand results on through the
// map tables, where a change mark makes many of the sector passes leave a sector alone. Closed
// rings are found by marking vertexes and then testing both ends of each line. The scratch arrays
// are shared and mean something else in each pass, so a pass clears those it fills. The ladder
// pass is the exception in part: it expects its candidates to be marked 3 in lineScratch2
// beforehand.
void LinkMiddleTextureRing(int sector) {
  ClearVertexScratch();
  ClearLineScratch();
  int count = 0;
  for (int l : LinesOf(sector)) {
    if (Skipped(l)) continue;
    const Side& fs = FrontSide(l);
    const Side& bs = BackSide(l);
    if (SelfRef(l)) {
      // Self-referencing lines may lie inside the ring but do not count towards its four lines.
      if (fs.texturesGiven != 2 || bs.texturesGiven != 2) return;
      continue;
    }
    if (!TwoSided(l) || (L(l).missingParts & ~0x50) || mf.vertexLineCount[V1(l)] != 2 ||
        mf.vertexLineCount[V2(l)] != 2 || fs.topTexture || fs.bottomTexture || bs.topTexture || bs.bottomTexture ||
        (fs.texturesGiven != 2 && bs.texturesGiven != 2))
      return;
    mf.lineScratch[l] = 1;
    MarkOriented(l, sector);
    count++;
  }
  // Nothing has been written to the map up to this point, so a sector that fails the count or the
  // closing test keeps its classes.
  if (count != 4) return;
  for (int l : LinesOf(sector))
    if (mf.lineScratch[l] && !EndsClosed(l)) return;
  int c = -1;
  // The ring lines become class 63 even if no nearby sector turns up. Only with a light source do
  // all unskipped lines, the self-referencing ones included, go on to class 59.
  for (int l : LinesOf(sector)) {
    if (!mf.lineScratch[l]) continue;
    SetLineClass(l, 63);
    if (c < 0) c = FindAdjacentSectorNear(l, 9, 0);
  }
  if (c < 0) return;
  for (int l : LinesOf(sector))
    if (!Skipped(l)) SetLineClass(l, 59);
  mf.lightSource[sector] = c;
  MarkSectorChanged(sector);
}

// Marks follow the drawn direction of each line, 1 at its start and 2 at its end. A vertex reads 3
// only where one class 30 line starts and another ends, so two lines that both start there leave
// it at 1.
bool Class30LinesClosed(int sector) {
  ClearVertexScratch();
  for (int l : LinesOf(sector))
    if (L(l).lineClass == 30) mf.vertexScratch[V1(l)] |= 1, mf.vertexScratch[V2(l)] |= 2;
  for (int l : LinesOf(sector))
    if (L(l).lineClass == 30 && !EndsClosed(l)) return false;
  return true;
}

}  // namespace

void LinkMiddleTextureRings() {
  // More than six lines leaves at least three besides the ring of four.
  for (int s = 0; s < mf.numSectors; s++)
    if (NumLinesOf(s) > 6 && mf.sectorChanged[s] == 0 && (mf.sectorInfo[s] & 0x80)) LinkMiddleTextureRing(s);
}

// Looks for sectors bounded by nothing but class 26 and class 2 lines, at least three of each and
// all with closed ends. Within each group the lines must share front and back sector, so one line
// can speak for its group.
void LinkClass2And26Rings() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorChanged[s] != 0) continue;
    ClearVertexScratch();
    int first26 = -1, first2 = -1, n26 = 0, n2 = 0;
    bool ok = true;
    for (int l : LinesOf(s)) {
      int c = L(l).lineClass;
      if (c == 26 && (L(l).missingParts & 0xA0)) {
        if (first26 < 0) first26 = l;
        if (L(l).missingParts != L(first26).missingParts || Front(l) != Front(first26) || Back(l) != Back(first26))
          ok = false;
        n26++;
      } else if (c == 2) {
        if (first2 < 0) first2 = l;
        if (Front(l) != Front(first2) || Back(l) != Back(first2)) ok = false;
        n2++;
      } else {
        ok = false;
      }
      if (!ok) break;
      mf.vertexScratch[V1(l)] |= 1;
      mf.vertexScratch[V2(l)] |= 2;
    }
    if (!ok || n26 < 3 || n2 < 3) continue;
    bool closed = true;
    for (int l : LinesOf(s))
      if (!EndsClosed(l)) closed = false;
    if (!closed) continue;
    // The first class 26 line stands for all: missing parts of exactly 0x20 select its back
    // sector, any other value its front. Both sectors at the class 2 lines then get it as ceiling
    // link.
    int c = L(first26).missingParts == 0x20 ? Back(first26) : Front(first26);
    for (int t : {Front(first2), Back(first2)})
      if (t >= 0) S(t).ceilingLinkSector = c;
  }
}

void LinkClass5Structures() {
  for (int s = 0; s < mf.numSectors; s++) {
    // Both bits, 0x100 and 0x80, have to be set.
    if (mf.sectorChanged[s] != 0 || (mf.sectorInfo[s] & 0x180) != 0x180) continue;
    bool has5 = false;
    for (int l : LinesOf(s))
      if (L(l).lineClass == 5) has5 = true;
    if (!has5) continue;
    int e = FindEnclosingSectorIndex(s);
    if (e < 0) continue;
    // One class 5 line is enough to link all unskipped lines of the sector, whatever their class.
    for (int l : LinesOf(s))
      if (!Skipped(l)) SetLineRenderSector(l, e);
    MarkSectorChanged(s);
  }
}

// Takes sectors made only of skipped, class 33 and class 1 lines, with at least three skipped ones
// and one of each class. The first class 1 line whose search succeeds names the sector that lends
// its floor.
void CopyStairStructureFloors() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorChanged[s] != 0 || !(mf.sectorInfo[s] & 0x80)) continue;
    int skipped = 0, k33 = 0, k1 = 0, a = -1;
    bool ok = true;
    for (int l : LinesOf(s)) {
      if (Skipped(l))
        skipped++;
      else if (L(l).lineClass == 33)
        k33++;
      else if (L(l).lineClass == 1) {
        k1++;
        if (a < 0) a = FindSectorOfSelfRefLine(l);
      } else {
        ok = false;
        break;
      }
    }
    if (!ok || a < 0 || skipped <= 2 || k33 == 0 || k1 == 0) continue;
    for (int l : LinesOf(s))
      if (L(l).lineClass == 1) SetLineClass(l, 63);
    CopyFloorSource(s, a);
  }
}

void ReclassifyClass4Loops() {
  for (int l = 0; l < mf.numLines; l++) {
    if (L(l).lineClass != 4) continue;
    int f = Front(l);
    if ((S(f).flags & 0x0020) && (mf.sectorInfo[f] & 0x03)) {
      // The search answer is stored unchecked, so a failed search leaves the line in class 14
      // without a link.
      SetLineClass(l, 14);
      SetLineRenderSector(l, FindAdjacentSectorNear(l, 3, 0));
    }
  }
}

void LinkClass10Chains() {
  // Cleared once for the whole pass. 0 means not yet walked, 2 part of the current chain and 1
  // finished, so a line shared by two sectors is not joined twice.
  ClearLineScratch();
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorChanged[s] != 0) continue;
    for (int start : LinesOf(s)) {
      if (L(start).lineClass != 10) continue;
      bool mixed = false;
      Chain chain{V1(start), V2(start)};
      // The walk joins lines of other classes too and notes them in mixed. Refusing them would end
      // the scan early and hide that the chain is not pure.
      int k = WalkChain(
          s, chain, [&](int l) { return l != start && mf.lineScratch[l] == 0; },
          [&](int l) {
            mf.lineScratch[l] = 2;
            if (L(l).lineClass != 10) mixed = true;
            return true;
          });
      if (k == 0) continue;
      mf.lineScratch[start] = 2;
      // A chain that is open or mixed is only marked finished; its classes and links stay as they
      // were.
      bool open = !chain.Closed() || mixed;
      int f = -1;
      bool found = false;
      for (int l : LinesOf(s)) {
        if (mf.lineScratch[l] != 2) continue;
        if (open) {
          mf.lineScratch[l] = 1;
          continue;
        }
        SetLineClass(l, 9);
        int o = OtherSectorAtLineMiddle(l);
        if (o >= 0) {
          f = o;
          found = true;
          break;
        }
      }
      if (open) continue;
      // As a second way, look for a subsector that holds both a seg of a chain line and a
      // one-sided line. The front of the one-sided line is the answer if it is neither side of the
      // chain line.
      if (!found) {
        for (int m : LinesOf(s)) {
          if (mf.lineScratch[m] != 2 || found) continue;
          for (int ss = 0; ss < mf.numSubsectors && !found; ss++) {
            int first = SubsectorFirstSeg(ss), count = SubsectorSegCount(ss);
            int oneSided = -1;
            bool holdsM = false;
            for (int q = 0; q < count; q++) {
              int line = SegLine(first + q);
              if (line < 0) continue;
              if (oneSided < 0 && !TwoSided(line)) oneSided = line;
              if (line == m) holdsM = true;
            }
            if (oneSided >= 0 && holdsM && Front(oneSided) != Front(m) && Front(oneSided) != Back(m)) {
              f = Front(oneSided);
              found = true;
            }
          }
        }
      }
      for (int l : LinesOf(s)) {
        if (mf.lineScratch[l] != 2) continue;
        SetLineRenderSector(l, f);
        mf.lineScratch[l] = 1;
      }
    }
  }
}

// Groups marked lines that touch each other within a sector and gives the unlinked ones the render
// sector most common in the group.
void LinkLadderGroups() {
  std::vector<int> counts;
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorChanged[s] != 0 || S(s).floorSource != NO_FLOOR_SOURCE) continue;
    ClearLineScratch();
    bool stop = false;
    for (int p : LinesOf(s)) {
      if (stop) break;
      if (mf.lineScratch2[p] != 3) continue;
      if (!(S(Front(p)).flags & 0x0010)) {
        // All class 36 lines are tried, so the last one that crosses p sets the second link. A
        // second link on p ends the work on this sector.
        for (int q = 0; q < mf.numLines; q++)
          if (L(q).lineClass == 36 && OtherLineCrosses(p, q, 0)) SetLineRenderSector2(p, Front(q));
        if (L(p).renderSector2 != -1) {
          stop = true;
          break;
        }
      }
      ClearSectorScratch();
      ClearVertexScratch();
      mf.vertexScratch[V1(p)] = mf.vertexScratch[V2(p)] = 1;
      mf.lineScratch[p] = 1;
      if (ValidSector(L(p).renderSector)) mf.sectorScratch[L(p).renderSector]++;
      int k = 0;
      // The scan starts over after each joined line, because its vertexes may now touch a line
      // that was passed over before.
      for (bool more = true; more;) {
        more = false;
        for (int r : LinesOf(s)) {
          if (mf.lineScratch[r] || mf.lineScratch2[r] != 3) continue;
          if (!mf.vertexScratch[V1(r)] && !mf.vertexScratch[V2(r)]) continue;
          mf.lineScratch[r] = 1;
          mf.vertexScratch[V1(r)] = mf.vertexScratch[V2(r)] = 1;
          if (ValidSector(L(r).renderSector)) mf.sectorScratch[L(r).renderSector]++;
          k++;
          more = true;
          break;
        }
      }
      if (k == 0) continue;
      int t = -1, best = 0;
      // Only a strictly higher count replaces the best, so the lowest sector number wins a tie.
      // Links 5, 5 and 9 give 5; a group without links gives -1.
      for (int x = 0; x < mf.numSectors; x++)
        if (mf.sectorScratch[x] > best) best = mf.sectorScratch[x], t = x;
      for (int l : LinesOf(s)) {
        if (!mf.lineScratch[l] || mf.lineScratch2[l] != 3) continue;
        if (L(l).renderSector == -1) SetLineRenderSector(l, t);
        mf.lineScratch2[l] = 1;
      }
    }
  }
}

// Where class 6 and linked class 3 lines meet in one subsector, the class 3 link is passed to the
// unlinked class 6 lines that face the same front sector. The scratch mark keeps that sector from
// being done again.
void LinkClass6Lines() {
  ClearSectorScratch();
  for (int ss = 0; ss < mf.numSubsectors; ss++) {
    int sector = mf.subsectorSector[ss];
    if (mf.sectorScratch[sector]) continue;
    int first = SubsectorFirstSeg(ss), count = SubsectorSegCount(ss);
    bool has6 = false;
    for (int q = 0; q < count; q++) {
      int line = SegLine(first + q);
      if (line >= 0 && L(line).lineClass == 6) {
        has6 = true;
        break;
      }
    }
    if (!has6) continue;
    for (int q = 0; q < count; q++) {
      int line = SegLine(first + q);
      if (line < 0 || L(line).lineClass != 3 || L(line).renderSector == -1) continue;
      int f = L(line).renderSector, ff = Front(line);
      mf.sectorScratch[ff] = 1;
      for (int l : LinesOf(ff))
        if (L(l).lineClass == 6 && Front(l) == ff && L(l).renderSector == -1) SetLineRenderSector(l, f);
      break;
    }
  }
}

void LinkClass8Light() {
  for (int l = 0; l < mf.numLines; l++) {
    if (L(l).lineClass != 8) continue;
    int f = Front(l);
    // The first line that finds a sector wins, since the light source it sets turns later lines
    // away.
    if (mf.lightSource[f] != -1 || f == Back(l) || !(S(f).flags & 0x0008)) continue;
    int a = FindAdjacentSectorNear(l, 8, 0);
    if (a >= 0) mf.lightSource[f] = a;
  }
}

void CopyClass30Floors() {
  for (int s = 0; s < mf.numSectors; s++) {
    if (S(s).tag != 0) continue;
    for (int l : LinesOf(s)) {
      if (L(l).lineClass != 30 || !(L(l).missingParts & 0x50)) continue;
      int f = Front(l), b = Back(l);
      // One-sided lines and closed loops of class 30 lines end the work on this sector without a
      // copy.
      if (b < 0 || Class30LinesClosed(s)) break;
      // Bit 0x40 makes both sides use the front floor; with 0x10 alone both use the back floor.
      if (L(l).missingParts & 0x40) {
        CopyFloorSource(f, f);
        CopyFloorSource(b, f);
      } else {
        CopyFloorSource(f, b);
        CopyFloorSource(b, b);
      }
      break;
    }
  }
}

// Shortens two-step links. If all lines of s are class 36 with the same first link 4 and second
// link 7, the lines of s and of sector 4 are all linked to 7.
void ResolveClass36Links() {
  ClearSectorScratch();
  for (int s = 0; s < mf.numSectors; s++) {
    if (mf.sectorChanged[s] != 0 || mf.sectorScratch[s] || NumLinesOf(s) == 0) continue;
    bool all = true, any = false;
    int b = L(LineOf(s, 0)).renderSector, n = L(LineOf(s, 0)).renderSector2;
    for (int l : LinesOf(s)) {
      if (L(l).lineClass == 36)
        any = true;
      else
        all = false;
      if (L(l).renderSector != b || L(l).renderSector2 != n) all = false;
    }
    if (b == -1 || n == -1) all = false;
    // In a sector that is not uniform, class 36 lines lose both links if the linked floor is
    // higher than the sector's own.
    if (any && !all) {
      for (int l : LinesOf(s)) {
        int r = L(l).renderSector;
        if (L(l).lineClass == 36 && ValidSector(r) && FloorH(s) < FloorH(r))
          L(l).renderSector = L(l).renderSector2 = -1;
      }
    }
    if (all && ValidSector(b) && ValidSector(n)) {
      for (int l : LinesOf(s)) SetLineRenderSector(l, n);
      for (int l : LinesOf(b)) SetLineRenderSector(l, n);
      // Both sectors are passed over if the scan has yet to reach them, so the new links are not
      // worked on again.
      mf.sectorScratch[b] = mf.sectorScratch[n] = 1;
    }
  }
}

}  // namespace mapfix
