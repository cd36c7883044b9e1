// Structure sectors and the early sector links.
#pragma once

namespace mapfix {

// Structure sectors.
void FindStructureSectors();
void FindChainFromClass54(int sector);
void FindSmallLoopStructure(int sector);
bool FindSelfRefStructure(int sector);
bool EnclosedLoopStructure(int sector);
void MarkClosedChainStructure(int sector, int maxLines);
void SkipInnerBoxSector(int sector);

// Early links.
void LinkClass28Rings();
void LinkInsetSectors();
void FloodLiquidFloors();
void LinkMovingStructures();

// Sky ceiling heights.
void ComputeSkyFix();

// Sector copy links.
void LinkCloseSectorsToRing();
void MarkSectorSideTextures();
void LinkLiftSectors();
void LinkDoorTrackSectors();
void LinkEnclosedRingSectors();
void MarkSubsectorsInRing();

// Final sector passes.
void CopyRingCeilingSources();
void LinkWholeSectorClasses();
void CopySelfFloorSources();
void ClassifyFakeHeightLines();
void ReclassifyClass49Sectors();
void CopyLowerNeighbourFloors();
void LinkBoxedSelfRefSectors();
void LinkTwoClassRings();
void CopyEnclosingSources();
void RetargetClass3Lines();
void MarkSelfRefStructureFlags();

}  // namespace mapfix
