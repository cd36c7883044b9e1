// The chain walk shared by the chain passes.
#pragma once

#include "game/mapfix/data/mf_data.h"

namespace mapfix {

template <typename Candidate, typename Join>
int WalkChain(int sector, Chain& chain, Candidate candidate, Join join, bool* refused) {
  int joined = 0;
  for (;;) {
    int thisScan = 0;
    bool broken = false;
    for (int l : LinesOf(sector)) {
      if (!candidate(l)) continue;
      int a = V1(l), b = V2(l);
      int* end = nullptr;
      int to = -1;
      if (a == chain.h)
        end = &chain.h, to = b;
      else if (b == chain.o)
        end = &chain.o, to = a;
      else if (b == chain.h)
        end = &chain.h, to = a;
      else if (a == chain.o)
        end = &chain.o, to = b;
      if (!end) continue;
      if (!join(l)) {
        broken = true;
        if (refused) *refused = true;
        break;
      }
      *end = to;
      thisScan++;
    }
    joined += thisScan;
    if (thisScan == 0) break;
    (void)broken;
  }
  return joined;
}

}  // namespace mapfix
