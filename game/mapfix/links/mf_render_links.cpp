// Render links by line class.
#include <vector>

#include "game/mapfix/data/mf_data.h"
#include "game/mapfix/links/mf_links.h"
#include "game/mapfix/prep/mf_prep.h"
#include "game/mapfix/search/mf_search.h"

namespace mapfix {

namespace {

// Fills in, spreads and finally prunes the render sectors of lines. A pass typically finds one
// line with a usable link, or searches for a sector, and then gives the result to related lines of
// the same sector; lineScratch records lines already served. LinkSelfRefLines also moves
// subsectors to another sector through ReplaceSubsectorSector, which changes the map itself and
// not just a link. DropStepRenderLinks and TidyRenderLinks only take links away or change a class,
// so they work on what is set by the time they run.
void Link(int line, int sector) { SetLineRenderSector(line, sector); }
// Replaces a link only if it is unset or points at the line's own front sector. The target counts
// as served even when its old link stays.
void CopyLink(int from, int to) {
  if (L(to).renderSector == -1 || L(to).renderSector == Front(to)) Link(to, L(from).renderSector);
  mf.lineScratch[to] = 1;
}

// Each line of an all class 1 ring takes its own search result. Results 7, -1, 7 fill the gap with
// 7 and turn the ring into class 63; with 7, -1, 8 the answers stay as found and the sector is not
// marked.
void LinkPlatformRing(int s) {
  for (int l : LinesOf(s))
    if (!TwoSided(l) || L(l).lineClass != 1) return;
  bool all = true, same = true;
  int b = -1;
  for (int l : LinesOf(s)) {
    int found = FindSectorOfSelfRefLine(l);
    Link(l, found);
    if (found < 0) {
      all = false;
      continue;
    }
    if (b < 0)
      b = found;
    else if (found != b)
      same = false;
  }
  // When every search succeeds, the lines may keep different sectors.
  if (all) return MarkSectorChanged(s);
  if (!same) return;
  for (int l : LinesOf(s)) {
    SetLineClass(l, 63);
    if (L(l).renderSector == -1) Link(l, b);
  }
  MarkSectorChanged(s);
}

// Every line must fit one of two groups: class 36 lines that share a link, or unlinked class 55 or
// 26 lines that have s behind them and share a front sector. With at least three of each, the
// shared link goes to all lines.
void LinkBridgeRing(int s) {
  int c = -1, front = -1, n36 = 0, nOther = 0;
  for (int l : LinesOf(s)) {
    int k = L(l).lineClass;
    if (k == 36 && L(l).renderSector != -1) {
      if (c >= 0 && c != L(l).renderSector) return;
      c = L(l).renderSector;
      n36++;
    } else if ((k == 55 || k == 26) && L(l).renderSector == -1 && Back(l) == s) {
      if (front >= 0 && front != Front(l)) return;
      front = Front(l);
      nOther++;
    } else {
      return;
    }
  }
  if (n36 > 2 && nOther > 2)
    for (int l : LinesOf(s)) Link(l, c);
}

// Each sector is counted by itself; whether both counts come from the same line is not compared.
bool SingleSharedDoorLine(int s, int t) {
  auto count = [](int sector) {
    int n = 0;
    for (int l : LinesOf(sector)) n += L(l).missingParts == 0x60;
    return n;
  };
  return count(s) == 1 && count(t) == 1;
}

void ClassifyStepInBox(int l) {
  if (L(l).missingParts != 32 || FrontSide(l).texturesGiven != 1 || BackSide(l).texturesGiven != 0) return;
  int f = Front(l);
  if (NumLinesOf(f) != 4) return;
  int n = 0;
  for (int k : LinesOf(f)) n += (L(k).missingParts & 0xA0) != 0;
  // The line itself has bit 0x20 and so counts once in its front sector. A count below 2 therefore
  // means that no other line there has either bit.
  if (n < 2) SetLineClass(l, 41);
}

void MoveSubsectorsIfClosed(int target, int line) {
  int b = Back(line);
  if (b < 0) return;
  ClearVertexScratch();
  // Marks as if the lines faced away from B.
  for (int k : LinesOf(b)) MarkOriented(k, Back(k) == b ? Front(k) : Back(k));
  // Both marks at an end of this line mean the outline is already closed there, and then nothing
  // is moved.
  if (mf.vertexScratch[V1(line)] == 3 || mf.vertexScratch[V2(line)] == 3) return;
  for (int k : LinesOf(b))
    if (k != line && mf.vertexScratch[V1(k)] != 3) return;
  ReplaceSubsectorSector(target, b, line);
}

}  // namespace

void ReplaceSubsectorSector(int sector, int old, int line) {
  // Callers may pass a failed search result, which ends here without a change.
  if (!ValidSector(sector)) return;
  for (int ss = 0; ss < mf.numSubsectors; ss++) {
    if (mf.subsectorSector[ss] != old) continue;
    int first = SubsectorFirstSeg(ss), count = SubsectorSegCount(ss);
    for (int k = 0; k < count; k++)
      if (SegLine(first + k) == line) {
        // The sector number and the pointer in the subsector describe the same thing and have to
        // change together.
        mf.subsectorSector[ss] = sector;
        mf.subsectors[ss].sector = &mf.sectors[sector];
        break;
      }
  }
}

void LinkPlatformRingSectors() {
  for (int s = 0; s < mf.numSectors; s++)
    if (!mf.sectorChanged[s] && !(S(s).flags & 0x800) && mf.sectorInfo[s] == 0x100 && !IsAnimatedFloor(s))
      LinkPlatformRing(s);
}

// Spreads known links among class 1, 3 and 14 lines that share a front sector, then settles the
// class 2 lines of the whole map.
void LinkClassRenderSectors() {
  ClearLineScratch();
  for (int s = 0; s < mf.numSectors; s++) {
    int b = -1;
    for (int k : LinesOf(s)) {
      if (mf.lineScratch[k]) continue;
      const int cls = L(k).lineClass, kf = Front(k);
      if (cls == 3 && L(k).renderSector >= 0 && b < 0) b = L(k).renderSector;
      int c;
      // A second link on a class 3 line takes precedence over its first.
      if (cls == 3 && L(k).renderSector2 != -1) {
        c = L(k).renderSector2;
      } else {
        // A link to the line's own front sector is no use as a source.
        if (!(L(k).renderSector >= 0 && L(k).renderSector != kf)) continue;
        c = -1;
      }
      if (cls == 1 && !(L(k).missingParts & 0x0F)) {
        // Class 1 lines do not copy the link; each unlinked one runs its own search.
        for (int l : LinesOf(s))
          if (L(l).lineClass == 1 && Front(l) == kf && L(l).renderSector == -1) {
            Link(l, FindSectorOfSelfRefLine(l));
            mf.lineScratch[l] = 1;
          }
        mf.lineScratch[k] = 1;
      } else if (cls == 3) {
        for (int l : LinesOf(s)) {
          if (L(l).lineClass != 3 || Front(l) != kf) continue;
          if (c < 0) {
            CopyLink(k, l);
          } else {
            // The first link is cleared and the second set, for line k as well, so the class 3
            // lines facing this sector end up alike.
            Link(l, -1);
            SetLineRenderSector2(l, c);
          }
        }
        mf.lineScratch[k] = 1;
      } else if (cls == 14) {
        for (int l : LinesOf(s))
          if (L(l).lineClass == 14 && Front(l) == kf) CopyLink(k, l);
        mf.lineScratch[k] = 1;
      }
    }
    // Self-referencing class 4 and 33 lines with neither link take over the first class 3 link
    // seen in the sector.
    if ((S(s).flags & 0x08) && b >= 0)
      for (int l : LinesOf(s)) {
        int cls = L(l).lineClass;
        if (SelfRef(l) && (cls == 4 || cls == 33) && L(l).renderSector == -1 && L(l).renderSector2 == -1) Link(l, b);
      }
  }
  for (int l = 0; l < mf.numLines; l++) {
    if (L(l).lineClass != 2) continue;
    if (FrontSide(l).texturesGiven || BackSide(l).texturesGiven) {
      SetLineClass(l, 40);
      continue;
    }
    int f = Front(l), b = Back(l);
    bool fm = mf.sectorInfo[f] & 0x10, bm = b >= 0 && (mf.sectorInfo[b] & 0x10);
    // With bit 0x10 on one side only, the line is linked to the side without it: if the front has
    // the bit, the back is chosen.
    if (mf.vertexLineCount[V1(l)] == 2 && mf.vertexLineCount[V2(l)] == 2 && fm != bm) {
      Link(l, fm ? b : f);
      continue;
    }
    SetLineClass(l, 61);
    if (b >= 0 && NumLinesOf(b) == 4 && (S(f).tag || S(b).tag) && (S(b).flags & 0x08)) {
      int u = -1;
      // The first line with a sector near enough decides for all four lines.
      for (int k : LinesOf(b))
        if ((u = FindAdjacentSectorNear(k, 21, 0)) >= 0) break;
      if (u >= 0)
        for (int k : LinesOf(b)) Link(k, u);
    }
  }
}

// Works in three steps: spread links among class 38 lines with the same front, shorten links that
// lead on to another linked sector, and find a sector for those still without one.
void LinkTriggerLines() {
  ClearLineScratch();
  for (int s = 0; s < mf.numSectors; s++)
    for (int k : LinesOf(s)) {
      if (mf.lineScratch[k] || L(k).lineClass != 38 || L(k).renderSector < 0) continue;
      for (int l : LinesOf(s))
        if (l != k && L(l).lineClass == 38 && Front(l) == Front(k)) CopyLink(k, l);
      mf.lineScratch[k] = 1;
      break;
    }
  for (int s = 0; s < mf.numSectors; s++) {
    // From here on the scratch holds sector numbers and not flags, so -1 has to stand for none
    // because 0 is a valid sector.
    mf.sectorScratch[s] = -1;
    for (int k : LinesOf(s))
      if (L(k).lineClass == 38 && L(k).renderSector != -1) {
        mf.sectorScratch[s] = L(k).renderSector;
        break;
      }
  }
  std::vector<int> triggers;
  for (int l = 0; l < mf.numLines; l++)
    if (L(l).lineClass == 38) triggers.push_back(l);
  // If sector 3 leads to 5 and 5 leads to 9, lines linked to 3 or 5 are linked to 9. The table is
  // not refreshed while the links move.
  for (int j = 0; j < mf.numSectors; j++) {
    int t = mf.sectorScratch[j];
    if (!ValidSector(t)) continue;
    int u = mf.sectorScratch[t];
    if (!ValidSector(u)) continue;
    for (int l : triggers)
      if (L(l).renderSector == j || L(l).renderSector == t) Link(l, u);
  }
  std::vector<int> votes;
  for (int s = 0; s < mf.numSectors; s++) {
    int first = -1;
    bool linked = false, all = true;
    for (int k : LinesOf(s)) {
      if (L(k).lineClass != 38) {
        all = false;
        continue;
      }
      if (first < 0) first = k;
      if (L(k).renderSector != -1) linked = true;
    }
    if (first < 0 || linked) continue;
    int b = -1;
    for (int k : LinesOf(s))
      if (L(k).lineClass == 38 && (b = FindLevelNeighbour(s, k)) >= 0) break;
    if (b < 0) {
      // The vote is held only if all lines of the sector are class 38 and there are at least two.
      if (!all || NumLinesOf(s) <= 1) continue;
      votes.assign(static_cast<size_t>(mf.numSectors), 0);
      for (int k : LinesOf(s)) {
        int v = FindAdjacentSectorNear(k, 9, 0);
        if (v >= 0) votes[v]++;
      }
      int best = 0;
      // Strictly more votes are needed to replace the best, so a tie goes to the lowest sector
      // number.
      for (int x = 0; x < mf.numSectors; x++)
        if (votes[x] > best) best = votes[x], b = x;
      if (b < 0) continue;
    }
    for (int k : LinesOf(s))
      if (L(k).lineClass == 38) Link(k, b);
  }
}

// For tagged lines with one of four specials, links the class 4 and 33 lines of the tagged sectors
// to a matching sector with a lower floor. A second loop then sets class 39 by special and height
// sector.
void LinkMoverNeighbours() {
  for (int line = 0; line < mf.numLines; line++) {
    int sp = L(line).special;
    if (!L(line).tag || (sp != 5 && sp != 230 && sp != 234 && sp != 238)) continue;
    // Lives across all tagged sectors of this line, so a sector found for one also serves those
    // after it.
    int o = -1;
    bool stop = false;
    for (int t = NextTaggedSector(line, -1); t >= 0 && !stop; t = NextTaggedSector(line, t)) {
      int counted = 0;
      for (int l : LinesOf(t)) {
        if (!TwoSided(l) || (L(l).missingParts & 0x0F)) continue;
        int c = L(l).lineClass;
        if (c == 0 || c == 28) {
          int x = Front(l);
          if (o < 0 && Back(l) == t && x != t && L(l).missingParts == 0 && FrontSide(l).texturesGiven == 5 &&
              FrontSide(l).topTexture == FrontSide(l).bottomTexture && BackSide(l).texturesGiven == 0 &&
              FloorH(x) < FloorH(t))
            o = x;
        } else if (c == 4 || c == 33) {
          counted++;
        } else {
          stop = true;
          break;
        }
      }
      // A line of an unexpected class, or a sector without class 4 or 33 lines, ends the work for
      // this special line and not just for the sector.
      if (stop || counted == 0) break;
      auto linkMovers = [&](int to) {
        for (int l : LinesOf(t))
          if (L(l).lineClass == 4 || L(l).lineClass == 33) Link(l, to);
      };
      if (o >= 0) {
        linkMovers(o);
        continue;
      }
      for (int l : LinesOf(t)) {
        int x = OtherSectorAtLineMiddle(l);
        o = x;
        if (x >= 0 && x != t && S(x).ceilingPic == S(t).ceilingPic && S(x).floorPic == S(t).floorPic &&
            FloorH(x) < FloorH(t)) {
          linkMovers(x);
          break;
        }
      }
    }
  }
  for (int l = 0; l < mf.numLines; l++) {
    if (!TwoSided(l)) continue;
    int sp = L(l).special;
    // The range covers 0x3400 to 0x37FF, and only the front sector may have a height sector.
    if (S(Front(l)).heightSector != -1 && S(Back(l)).heightSector == -1 && sp >= 0x3400 && sp < 0x3800)
      SetLineClass(l, 39);
  }
}

void LinkBridgeRings() {
  for (int s = 0; s < mf.numSectors; s++)
    if (mf.sectorInfo[s] == 0) LinkBridgeRing(s);
}

void LinkSelfRefLines() {
  ClearLineScratch();
  for (int l = 0; l < mf.numLines; l++) {
    if (mf.lineScratch[l] || !TwoSided(l)) continue;
    const int cls = L(l).lineClass;
    if (cls == 26) {
      ClassifyStepInBox(l);
      continue;
    }
    if ((cls == 29 || cls == 45) && L(l).renderSector == -1) {
      const int f = Front(l);
      if (SelfRef(l)) {
        bool ok = true;
        // A self-referencing start line is accepted only if the other unskipped lines of its
        // sector are class 29 or 45 as well.
        for (int k : LinesOf(f))
          if (!Skipped(k) && L(k).lineClass != 29 && L(k).lineClass != 45) ok = false;
        if (!ok) continue;
      }
      // The whole front sector is handled in one go. Marking each line first, skipped ones
      // included, keeps the outer loop from starting on the same sector again.
      for (int k : LinesOf(f)) {
        mf.lineScratch[k] = 1;
        if (Skipped(k) || !TwoSided(k)) continue;
        int kf = Front(k), kb = Back(k);
        if (kf == kb) {
          // Without the lower unpegged flag a self-referencing line gets nothing. With it, a
          // failed search falls back to the sector's own floor height as floor source.
          if (L(k).flags & ML_DONTPEGBOTTOM) {
            int found = FindSectorOfSelfRefLine(k);
            if (found >= 0)
              Link(k, found);
            else
              SetFloorSource(kf, FloorH(kf));
          }
        } else if (!Closed(kb) || FloorH(kb) == FloorH(kf)) {
          // A link is looked for only if the front is exactly one unit high with level floors, or
          // if the line hangs free at both ends.
          if ((SectorHeight(kf) == UNIT && FloorH(kf) == FloorH(kb)) ||
              (mf.vertexLineCount[V1(k)] == 1 && mf.vertexLineCount[V2(k)] == 1))
            Link(k, FindAdjacentSectorNear(k, 9, 0));
        } else {
          // Behind the line is a closed sector at another floor height, so its subsectors are
          // moved to the neighbour instead of linking the line.
          int n = FindAdjacentSectorNear(k, 1, 0);
          if (n >= 0) MoveSubsectorsIfClosed(n, k);
        }
        if (L(k).renderSector != -1) mf.sectorChanged[f] = 1;
      }
      if (!mf.sectorChanged[f] && mf.sectorInfo[f] == 0x10 && SectorHeight(f) < 4 * UNIT) {
        for (int k : LinesOf(f))
          if (L(k).lineClass == 29 && L(k).missingParts == 0xC0) SetLineClass(k, 45);
        MarkSectorChanged(f);
      }
      continue;
    }
    if (FrontSide(l).texturesGiven == 7 && (BackSide(l).texturesGiven & TG_MIDDLE)) {
      Link(l, -1);
      continue;
    }
    int f = Front(l), b = Back(l);
    // Two such sectors at equal heights are joined on one floor, that of the front sector. The
    // render links of all their lines are then dropped.
    if (cls == 0 && f != b && (mf.sectorInfo[f] & 0x80) && (mf.sectorInfo[b] & 0x80) && FloorH(f) == FloorH(b) &&
        CeilH(f) == CeilH(b) && FrontSide(l).texturesGiven == 2 && BackSide(l).texturesGiven == 2 &&
        SingleSharedDoorLine(f, b)) {
      CopyFloorSource(f, f);
      CopyFloorSource(b, f);
      for (int k : LinesOf(f)) Link(k, -1);
      for (int k : LinesOf(b)) Link(k, -1);
    }
  }
}

// Checks self-referencing lines that hang free over an animated floor. Their link stays only if
// the linked sector has at least one class 3, 4 or 33 line.
void DropStepRenderLinks() {
  for (int l = 0; l < mf.numLines; l++) {
    if (!TwoSided(l) || L(l).lineClass == 33 || Front(l) != Back(l)) continue;
    int s = Front(l), r = L(l).renderSector;
    if (!IsAnimatedFloor(s) || !ValidSector(r) || mf.vertexLineCount[V1(l)] != 1 || mf.vertexLineCount[V2(l)] != 1)
      continue;
    bool keep = false;
    for (int k : LinesOf(r)) {
      int c = L(k).lineClass;
      if (c == 3 || c == 4 || c == 33) keep = true;
    }
    if (!keep) Link(l, -1);
  }
}

void TidyRenderLinks() {
  for (int l = 0; l < mf.numLines; l++) {
    // A second link does not stand without a first one after this pass.
    if (L(l).renderSector2 >= 0 && L(l).renderSector == -1) L(l).renderSector2 = -1;
    if (L(l).lineClass == 26 && L(l).missingParts == 0x18) SetLineClass(l, 63);
  }
}

}  // namespace mapfix
