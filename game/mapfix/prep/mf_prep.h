// Preparation passes and the closed-shape tests.
#pragma once

#include "game/mapfix/data/mf_data.h"

namespace mapfix {

void BuildTagChains();
void CountVertexLines();
void MarkLineSpecialSectors();
void MarkClosedOutline(int sector);
bool ClosedClassLoopTest(int sector, int lineClass);
void MarkSelfReferencingSectors();

bool TraceClosedChain(int sector, int firstLine);
bool AllLinesSelfReferencing(int sector);
bool IsSelfRefPolygon(int sector);
bool IsEnclosedPlatform(int sector);
int LineNearestBoxEdge(int sector);

// The next sector after start (-1: from the first) whose tag is the line's,
// through the tag chains.
int NextTaggedSector(int line, int start);

// fn(sector) for every sector whose tag is the line's, in index order: the
// sectors NextTaggedSector gives one by one, in one walk of the chain.
template <typename Fn>
void ForTaggedSectors(int line, Fn fn) {
  if (mf.numSectors <= 0) return;
  const int tag = L(line).tag;
  int s = S(static_cast<int>(static_cast<uint32_t>(static_cast<int32_t>(tag)) % static_cast<uint32_t>(mf.numSectors))).tagHead;
  for (int steps = 0, last = -1; ValidSector(s) && steps < mf.numSectors; steps++, s = S(s).tagNext)
    if (s > last && S(s).tag == tag) fn(last = s);
}

}  // namespace mapfix
