// The subsectors of the current map on a grid of their middle points, for
// the sound environment's question of which subsectors lie inside a box:
// the cells under the box are searched, not every subsector of the map.
#pragma once

#include <vector>

class SubsectorGrid {
 public:
  // Of the current map's subsectors; `cell` map units a side.
  explicit SubsectorGrid(float cell = 256);
  // The subsectors whose middle point lies strictly inside the box (min x,
  // min y, max x, max y), in increasing index order.
  void Inside(const float box[4], std::vector<int>* out) const;

 private:
  static bool Takes(int subsector, const float box[4]);
  int Column(double x) const;
  int Row(double y) const;
  float cell_;
  double originX_ = 0, originY_ = 0;
  int columns_ = 0, rows_ = 0;
  std::vector<int> start_;  // per cell, where its subsectors begin in items_
  std::vector<int> items_;  // subsector indexes, cell by cell, each cell's increasing
  std::vector<int> loose_;  // those whose middle point is not a finite number
};
