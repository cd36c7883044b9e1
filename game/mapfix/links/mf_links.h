// Render sectors of class 1 chains and the middle passes: rings, ladders and
// class links.
#pragma once

namespace mapfix {

void LinkClass1Chains();
void LinkMiddleTextureRings();
void LinkClass2And26Rings();
void LinkClass5Structures();
void CopyStairStructureFloors();
void ReclassifyClass4Loops();
void LinkClass10Chains();
void LinkLadderGroups();
void LinkClass6Lines();
void LinkClass8Light();
void CopyClass30Floors();
void ResolveClass36Links();

// Render links by line class.
void LinkPlatformRingSectors();
void LinkClassRenderSectors();
void LinkTriggerLines();
void LinkMoverNeighbours();
void LinkBridgeRings();
void LinkSelfRefLines();
void DropStepRenderLinks();
void TidyRenderLinks();
// Every subsector of sector old that holds a seg of the line gets sector.
void ReplaceSubsectorSector(int sector, int old, int line);

// Self-referencing chains and subsector light.
void LinkSelfRefChains();
void LinkSubsectorLight();

// Late line-class passes.
void ReclassifyPlainLines();
void LinkStructureClasses();
void LinkUnlinkedSectorClasses();
void ReclassifySingleLines();

// A chain of connected lines of one sector with its two free ends.
struct Chain {
  int h, o;
  bool Closed() const { return h == o; }
};
// Walks a chain over the sector's lines: a line for which candidate() holds
// joins when one of its vertexes is a free end, if join() accepts it; a
// refused line ends the scan (refused is then set). Returns the number of
// lines joined.
template <typename Candidate, typename Join>
int WalkChain(int sector, Chain& chain, Candidate candidate, Join join, bool* refused = nullptr);

}  // namespace mapfix

#include "game/mapfix/links/mf_chain.inl"
