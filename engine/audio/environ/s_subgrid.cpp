// The grid of subsector middle points.
#include "engine/audio/environ/s_subgrid.h"

#include <algorithm>
#include <cmath>

#include "engine/world/map/p_mapdata.h"

// Sorts the current map's subsectors into square cells by middle point, so that a box query visits
// only the cells it touches. Building counts the members of each cell, then places their indexes
// in one shared array; a query tests each candidate exactly and sorts the result. Both use the
// same clamped Column and Row. Only indexes are kept and middle points are read again from the
// map, so a grid must not outlive the map it was built from.
SubsectorGrid::SubsectorGrid(float cell) : cell_(cell > 0 ? cell : 256) {
  const int count = bw_map.numSubsectors;
  if (count <= 0) return;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool first = true;
  for (int i = 0; i < count; i++) {
    const float* m = P_SubsectorAt(i)->midPoint;
    // A single infinite value would spoil the extents and with them the cell size.
    if (!std::isfinite(m[0]) || !std::isfinite(m[1])) continue;
    if (first || m[0] < x0) x0 = m[0];
    if (first || m[1] < y0) y0 = m[1];
    if (first || m[0] > x1) x1 = m[0];
    if (first || m[1] > y1) y1 = m[1];
    first = false;
  }
  originX_ = x0;
  originY_ = y0;
  // A map far wider than usual takes larger cells rather than more of them.
  const double span = std::max(x1 - x0, y1 - y0);
  if (span / cell_ > 1024) cell_ = static_cast<float>(span / 1024);
  // The extra column holds points on the far edge.
  columns_ = static_cast<int>((x1 - x0) / cell_) + 1;
  rows_ = static_cast<int>((y1 - y0) / cell_) + 1;
  std::vector<int> cellOf(static_cast<size_t>(count));
  start_.assign(static_cast<size_t>(columns_) * rows_ + 1, 0);
  for (int i = 0; i < count; i++) {
    const float* m = P_SubsectorAt(i)->midPoint;
    if (!std::isfinite(m[0]) || !std::isfinite(m[1])) {
      cellOf[i] = -1;
      loose_.push_back(i);
      continue;
    }
    cellOf[i] = Row(m[1]) * columns_ + Column(m[0]);
    // Counted one slot up, so the running sum turns counts 2, 0, 3 into starts 0, 2, 2, 5, the
    // last being the total.
    start_[cellOf[i] + 1]++;
  }
  for (size_t c = 1; c < start_.size(); c++) start_[c] += start_[c - 1];
  items_.resize(static_cast<size_t>(start_.back()));
  std::vector<int> fill(start_.begin(), start_.end() - 1);
  for (int i = 0; i < count; i++)
    if (cellOf[i] >= 0) items_[fill[cellOf[i]]++] = i;
}

int SubsectorGrid::Column(double x) const {
  const double c = std::floor((x - originX_) / cell_);
  // Clamped before the cast, as a double outside the range of int must not be converted.
  return c < 0 ? 0 : c >= columns_ ? columns_ - 1 : static_cast<int>(c);
}

int SubsectorGrid::Row(double y) const {
  const double r = std::floor((y - originY_) / cell_);
  return r < 0 ? 0 : r >= rows_ ? rows_ - 1 : static_cast<int>(r);
}

bool SubsectorGrid::Takes(int subsector, const float box[4]) {
  const float* m = P_SubsectorAt(subsector)->midPoint;
  // Phrased as a negation because comparisons with NaN are false: such a coordinate excludes
  // nothing.
  return !(m[0] <= box[0] || m[0] >= box[2] || m[1] <= box[1] || m[1] >= box[3]);
}

void SubsectorGrid::Inside(const float box[4], std::vector<int>* out) const {
  out->clear();
  if (!columns_) return;
  // A box or a middle point that is not a number takes what the test takes.
  if (std::isnan(box[0]) || std::isnan(box[1]) || std::isnan(box[2]) || std::isnan(box[3])) {
    for (int i = 0; i < bw_map.numSubsectors; i++)
      if (Takes(i, box)) out->push_back(i);
    return;
  }
  // These have no cell, so every query tests them.
  for (int i : loose_)
    if (Takes(i, box)) out->push_back(i);
  const int c0 = Column(box[0]), c1 = Column(box[2]), r0 = Row(box[1]), r1 = Row(box[3]);
  for (int r = r0; r <= r1; r++)
    for (int c = c0; c <= c1; c++) {
      const int cell = r * columns_ + c;
      for (int k = start_[cell]; k < start_[cell + 1]; k++)
        if (Takes(items_[k], box)) out->push_back(items_[k]);
    }
  // Cells are visited row by row, which leaves the indexes out of order.
  std::sort(out->begin(), out->end());
}
