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

}  // namespace mapfix
