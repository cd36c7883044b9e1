/*
 * Grows a bounding box point by point; each side is tested separately because the first point
 * after a clear must set opposite sides together.
 */
#include "engine/core/base/m_bbox.h"

#include <climits>

fixed_t* M_BoxClear(fixed_t* box) {
  box[BOXTOP] = INT_MIN;
  box[BOXBOTTOM] = INT_MAX;
  box[BOXLEFT] = INT_MAX;
  box[BOXRIGHT] = INT_MIN;
  return box;
}

fixed_t* M_BoxAddPoint(fixed_t* box, fixed_t x, fixed_t y) {
  if (x < box[BOXLEFT]) box[BOXLEFT] = x;
  if (x > box[BOXRIGHT]) box[BOXRIGHT] = x;
  if (y < box[BOXBOTTOM]) box[BOXBOTTOM] = y;
  if (y > box[BOXTOP]) box[BOXTOP] = y;
  return box;
}
