// The searches for a sector beside a line (among the subsectors that hold
// the line's segs) and for the sector that encloses a sector.
#pragma once

namespace mapfix {

// Adjacent-sector search; every entry answers a sector index or -1.
int FindSectorOfSelfRefLine(int line);
int FindSectorInSubsector(int line);
int FindThirdSector(int line);
int FindMarkedSector(int line);
int FindFacingSector(int line);
int FindAdjacentSectorNear(int line, int searchCase, int value);

// Enclosing-sector search.
int FindEnclosingSector(int sector, bool skipSelfRef = false);
int FindEnclosingSectorIndex(int sector, bool skipSelfRef = false);
int SectorLiesInside(int outer, int sector, bool sectorIsBox);
bool SectorsShareNoNeighbour(int sector, int outer);
int NearestLineOfSector(int line, int outer);
bool LineFacesSector(int line, int outer);
bool SectorIsBox(int sector);

}  // namespace mapfix
