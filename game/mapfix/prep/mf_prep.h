// Preparation passes and the closed-shape tests.
#pragma once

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

}  // namespace mapfix
