// Link-node piles: nodes handed out by 16-bit index and linked into rings.
// The world model ties map objects and lines together with them.
#pragma once

#include <cstdint>

typedef uint16_t nodeindex_t;

struct LinkNode {
  nodeindex_t prev, next;
  void* ptr;     // the linked object; NULL = the node is free
  int32_t data;  // for the user (the partner node of a line link)
};

struct NodePile {
  int32_t count;   // nodes in the array
  int32_t pos;     // search hint: where the next search starts
  LinkNode* nodes; // a zone block of the level that the pile owns: NULL once the
                   // level's memory is freed (node 0 is never handed out)
};

constexpr int NP_MAX_NODES = 65535;

// count is raised to at least 2 (and held to NP_MAX_NODES); all nodes free.
void NP_InitPile(NodePile* pile, int count);
// A free node for the object, a ring of its own; the pile grows when full.
nodeindex_t NP_New(NodePile* pile, void* ptr);
// Links the node into the root's ring right after the root.
void NP_Attach(NodePile* pile, nodeindex_t node, nodeindex_t root);
// Unlinks the node and makes it a ring of its own; the caller clears ptr.
void NP_Detach(NodePile* pile, nodeindex_t node);
