// Link-node piles and growable strings in zone memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/base/m_nodepile.h"
#include "engine/core/base/m_string.h"
#include "engine/core/base/z_zone.h"
#include "kv_test.h"

namespace {

// Exercises two containers that keep their data in zone memory: a pile of link nodes addressed by
// index, and a growable string. The fixture opens a 16 MiB zone before each test and shuts it down
// afterwards, so blocks left by a test go with it. A node is busy while its pointer is non-null,
// and the tests free one by setting that pointer to null. The ring test links busy nodes around a
// root, and the string test follows length, capacity and block address through each change.
class Containers : public ::testing::Test {
 protected:
  void SetUp() override { Z_InitWithSize(16 * 1024 * 1024); }
  void TearDown() override { Z_Shutdown(); }
  int obj = 0;
};

TEST_F(Containers, PileHandsOutFromOneAndGrowsWhenFull) {
  NodePile pile;
  NP_InitPile(&pile, 1);
  // Index 0 is never handed out, so a pile asked for one node gets two.
  EXPECT_EQ(pile.count, 2);
  EXPECT_EQ(NP_New(&pile, &obj), 1);

  NP_InitPile(&pile, 4);
  EXPECT_EQ(NP_New(&pile, &obj), 1);
  EXPECT_EQ(NP_New(&pile, &obj), 2);
  EXPECT_EQ(NP_New(&pile, &obj), 3);
  pile.nodes[2].data = 77;
  EXPECT_EQ(NP_New(&pile, &obj), 4);
  EXPECT_EQ(pile.count, 8);
  EXPECT_EQ(pile.nodes[2].data, 77) << "the old nodes move into the new block";
  EXPECT_EQ(pile.nodes[2].ptr, &obj);
  EXPECT_EQ(pile.nodes[4].next, 4);
  EXPECT_EQ(pile.nodes[4].prev, 4);
  EXPECT_EQ(pile.nodes[5].ptr, nullptr);
  EXPECT_EQ(Z_GetTag(pile.nodes), ZONE_LEVEL);
}

TEST_F(Containers, SearchWrapsToOneNeverZero) {
  NodePile pile;
  NP_InitPile(&pile, 4);
  for (int i = 0; i < 3; i++) NP_New(&pile, &obj);
  pile.nodes[1].ptr = nullptr;  // the caller frees node 1
  // Nodes 1 to 3 are used up, so the search runs off the end and must restart at 1 instead of
  // growing the pile.
  EXPECT_EQ(NP_New(&pile, &obj), 1);

  NP_InitPile(&pile, 8);
  for (int i = 0; i < 7; i++) NP_New(&pile, &obj);
  pile.nodes[3].ptr = nullptr;
  pile.nodes[6].ptr = nullptr;
  EXPECT_EQ(NP_New(&pile, &obj), 3) << "from index 1, past the busy nodes";
  EXPECT_EQ(NP_New(&pile, &obj), 6) << "on from the hint";
  EXPECT_EQ(pile.nodes[0].ptr, nullptr);
}

TEST_F(Containers, GrowthSteps) {
  // A pile of 1024 doubles, one of 1500 gains 1024 nodes, and 65000 + 1024 would pass the limit,
  // so the count stops at 65535.
  struct Case {
    int count, grown;
  } cases[] = {{1024, 2048}, {1500, 2524}, {65000, 65535}};
  for (const Case& c : cases) {
    NodePile pile;
    NP_InitPile(&pile, c.count);
    for (int i = 1; i < c.count; i++) ASSERT_EQ(NP_New(&pile, &obj), i);
    EXPECT_EQ(NP_New(&pile, &obj), c.count);
    EXPECT_EQ(pile.count, c.grown) << c.count;
    Z_Free(pile.nodes);
  }
  NodePile full;
  NP_InitPile(&full, 65535);
  // These calls take indexes 1 to 65534; the next one finds no free node and no room to grow.
  for (int i = 1; i < 65535; i++) NP_New(&full, &obj);
  EXPECT_FATAL(NP_New(&full, &obj), "NP_New: Out of linknodes! Contact the developer.\n");
}

TEST_F(Containers, RingsNewestFirst) {
  NodePile pile;
  NP_InitPile(&pile, 8);
  int a = 1, b = 2, c = 3;
  // The root needs a non-null pointer to count as busy; the walks stop at it and never dereference
  // the value.
  nodeindex_t root = NP_New(&pile, reinterpret_cast<void*>(-1));
  nodeindex_t na = NP_New(&pile, &a), nb = NP_New(&pile, &b), nc = NP_New(&pile, &c);
  NP_Attach(&pile, na, root);
  NP_Attach(&pile, nb, root);
  NP_Attach(&pile, nc, root);
  auto walk = [&] {
    std::vector<int> seen;
    for (nodeindex_t i = pile.nodes[root].next; i != root; i = pile.nodes[i].next)
      seen.push_back(*static_cast<int*>(pile.nodes[i].ptr));
    std::vector<int> back;
    // Following prev meets the oldest node first, so inserting at the front gives the same order
    // as the forward walk.
    for (nodeindex_t i = pile.nodes[root].prev; i != root; i = pile.nodes[i].prev)
      back.insert(back.begin(), *static_cast<int*>(pile.nodes[i].ptr));
    EXPECT_EQ(seen, back) << "prev links mirror next links";
    return seen;
  };
  EXPECT_EQ(walk(), (std::vector<int>{3, 2, 1}));
  NP_Detach(&pile, nb);
  EXPECT_EQ(walk(), (std::vector<int>{3, 1}));
  EXPECT_EQ(pile.nodes[nb].next, nb);
  EXPECT_EQ(pile.nodes[nb].prev, nb);
  EXPECT_EQ(pile.nodes[nb].ptr, &b) << "the caller frees the node";
}

TEST_F(Containers, GrowableStringCapacities) {
  GrowString s{};
  Str_AppendText(&s, "abc");
  EXPECT_EQ(s.length, 3u);
  // A new block holds the text, its terminator and 64 spare bytes: 3 + 1 + 64 = 68, and later 104
  // + 1 + 64 = 169.
  EXPECT_EQ(s.capacity, 68u);
  EXPECT_STREQ(s.str, "abc");
  char* block = s.str;
  Str_PrependText(&s, "x");
  EXPECT_EQ(s.length, 4u);
  EXPECT_EQ(s.capacity, 68u);
  EXPECT_EQ(s.str, block) << "fits: no new block";
  EXPECT_STREQ(s.str, "xabc");

  const std::string longText(100, 'y');
  Str_PrependText(&s, longText.c_str());
  EXPECT_EQ(s.length, 104u);
  EXPECT_EQ(s.capacity, 169u);
  EXPECT_EQ(std::string(s.str), longText + "xabc");
  Str_AppendText(&s, "!");
  EXPECT_EQ(std::string(s.str), longText + "xabc!");
  EXPECT_EQ(Z_GetTag(s.str), ZONE_STATIC);

  Str_Release(&s);
  EXPECT_EQ(s.str, nullptr);
  EXPECT_EQ(s.length, 0u);
  EXPECT_EQ(s.capacity, 0u);
  Str_AppendText(&s, "");
  EXPECT_STREQ(s.str, "");
  EXPECT_EQ(s.capacity, 65u);
  Str_Release(&s);
}

}  // namespace
