/*
 * Hands out list nodes by index from one growing zone array and joins them into circular lists.
 * NP_New claims a node whose ptr is null and leaves it linked to itself; NP_Attach and NP_Detach
 * then change links alone, so a detached node stays taken until its ptr is cleared. Index 0 is
 * kept out of the search, which lets 0 mean nothing found.
 */
#include "engine/core/base/m_nodepile.h"

#include <cstring>

#include "engine/core/console/con_msg.h"
#include "kv/engine_exports.h"
#include "kv/zone_tags.h"

void NP_InitPile(NodePile* pile, int count) {
  if (count < 2) count = 2;
  if (count > NP_MAX_NODES) count = NP_MAX_NODES;
  pile->count = count;
  // The pile owns its block: when the level's memory is freed the zone
  // clears pile->nodes, so that no one links into the freed nodes.
  pile->nodes = static_cast<LinkNode*>(Z_MallocClear(sizeof(LinkNode) * size_t(count), ZONE_LEVEL, &pile->nodes));
  pile->pos = 1;
}

nodeindex_t NP_New(NodePile* pile, void* ptr) {
  int start = pile->pos % pile->count;
  if (start == 0) start = 1;
  pile->pos = start + 1;

  int found = 0;
  for (int i = start, looked = 0; looked < pile->count - 1; looked++) {
    if (!pile->nodes[i].ptr) {
      found = i;
      break;
    }
    pile->pos++;
    if (++i == pile->count) i = 1;
  }

  if (!found) {
    if (pile->count >= NP_MAX_NODES) Con_FatalError("NP_New: Out of linknodes! Contact the developer.\n");
    int oldCount = pile->count;
    int newCount = oldCount < 1024 ? oldCount * 2 : oldCount + 1024;
    if (newCount > NP_MAX_NODES) newCount = NP_MAX_NODES;
    LinkNode* old = pile->nodes;
    auto* nodes = static_cast<LinkNode*>(Z_MallocClear(sizeof(LinkNode) * size_t(newCount), ZONE_LEVEL, &pile->nodes));
    // Nodes keep their indexes, so existing links stay good, but LinkNode pointers taken earlier
    // do not.
    memcpy(nodes, old, sizeof(LinkNode) * size_t(oldCount));
    Z_Free(old);  // clears the owner's pointer too
    // Must follow the free, which would otherwise clear the new address.
    pile->nodes = nodes;
    pile->count = newCount;
    found = oldCount;
    pile->pos = oldCount + 1;
  }

  LinkNode* n = &pile->nodes[found];
  n->ptr = ptr;
  n->next = n->prev = nodeindex_t(found);
  return nodeindex_t(found);
}

void NP_Attach(NodePile* pile, nodeindex_t node, nodeindex_t root) {
  LinkNode* nodes = pile->nodes;
  nodes[node].prev = root;
  nodes[node].next = nodes[root].next;
  // Reads the root's old successor, so it has to come before root.next changes.
  nodes[nodes[root].next].prev = node;
  nodes[root].next = node;
}

void NP_Detach(NodePile* pile, nodeindex_t node) {
  LinkNode* nodes = pile->nodes;
  nodes[nodes[node].prev].next = nodes[node].next;
  nodes[nodes[node].next].prev = nodes[node].prev;
  nodes[node].next = nodes[node].prev = node;
}
