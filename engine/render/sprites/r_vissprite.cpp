// The frame's vissprite records and their far-to-near order.
#include "engine/render/sprites/r_vissprite.h"

#include <algorithm>
#include <cstring>

VisSprite vissprites[MAXVISSPRITES];
VisSprite visPSprites[2];
int psp3d;
VisSprite visSprSortedHead;

namespace {
int numVisSprites;
// Handed out once the array is full; never drawn.
VisSprite overflowSprite;
}  // namespace

void R_ClearVisSprites() { numVisSprites = 0; }

VisSprite* R_NewVisSprite() {
  if (numVisSprites >= MAXVISSPRITES) {
    overflowSprite = VisSprite{};
    return &overflowSprite;
  }
  VisSprite* v = &vissprites[numVisSprites++];
  *v = VisSprite{};
  return v;
}

int R_VisSpriteCount() { return numVisSprites; }

void R_SortVisSprites() {
  VisSprite* head = &visSprSortedHead;
  head->next = head->prev = head;
  if (numVisSprites == 0) return;
  // Farthest first; of equal distances the record added later goes first,
  // as a selection that takes the last of equal ones would give.
  VisSprite* order[MAXVISSPRITES];
  for (int i = 0; i < numVisSprites; i++) order[i] = &vissprites[numVisSprites - 1 - i];
  std::stable_sort(order, order + numVisSprites,
                   [](const VisSprite* a, const VisSprite* b) { return a->distance > b->distance; });
  VisSprite* tail = head;
  for (int i = 0; i < numVisSprites; i++) {
    order[i]->prev = tail;
    tail->next = order[i];
    tail = order[i];
  }
  tail->next = head;
  head->prev = tail;
}
