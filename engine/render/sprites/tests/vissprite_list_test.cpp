// The frame's vissprite array and its far-to-near order.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/sprites/r_vissprite.h"

namespace {

// Fills the frame's vissprite array through Add, sorts it and walks the ring from its head to
// compare the order of the ids. The array and the head are globals shared by the tests, so each
// test begins with R_ClearVisSprites.
std::vector<int> SortedIds() {
  std::vector<int> ids;
  for (VisSprite* v = visSprSortedHead.next; v != &visSprSortedHead; v = v->next) ids.push_back(v->data.mo.id);
  return ids;
}

void Add(int id, float distance) {
  VisSprite* v = R_NewVisSprite();
  v->type = VSPR_MAP_OBJECT;
  v->distance = distance;
  v->data.mo.id = id;
}

TEST(VisSpriteList, SortsFarthestFirstAndLaterOfEqualFirst) {
  R_ClearVisSprites();
  Add(1, 100);
  Add(2, 400);
  Add(3, 100);
  Add(4, 250);
  Add(5, 400);
  R_SortVisSprites();
  EXPECT_EQ(SortedIds(), (std::vector<int>{5, 2, 4, 3, 1}));
  // The ring closes both ways.
  EXPECT_EQ(visSprSortedHead.prev->data.mo.id, 1);
  EXPECT_EQ(visSprSortedHead.next->prev, &visSprSortedHead);
}

TEST(VisSpriteList, EmptyFrameSortsToAnEmptyRing) {
  R_ClearVisSprites();
  // The record stays in the array after the second clear; only the count hides it from the sort.
  Add(1, 5);
  R_ClearVisSprites();
  R_SortVisSprites();
  EXPECT_EQ(visSprSortedHead.next, &visSprSortedHead);
}

TEST(VisSpriteList, RecordsPastTheArrayAreNotInTheFrame) {
  R_ClearVisSprites();
  for (int i = 0; i < MAXVISSPRITES; i++) Add(i, 10);
  VisSprite* extra = R_NewVisSprite();
  VisSprite* again = R_NewVisSprite();
  EXPECT_EQ(extra, again);  // one scratch record, overwritten
  // At this distance the scratch record would come first in the ring if the sort linked it.
  extra->distance = 1e6f;
  extra->data.mo.id = -1;
  EXPECT_EQ(R_VisSpriteCount(), MAXVISSPRITES);
  R_SortVisSprites();
  std::vector<int> ids = SortedIds();
  ASSERT_EQ(ids.size(), static_cast<size_t>(MAXVISSPRITES));
  for (int id : ids) EXPECT_NE(id, -1);
}

}  // namespace
