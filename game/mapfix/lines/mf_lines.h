// Line classification and texture repair.
#pragma once

#include <cstdint>

namespace mapfix {

void ClassifyLines();
void MarkSectorsWithoutWallSteps();
void RepairMissingTextures(int line);
void ReportReplacedTexture(int line, int side, int sourceSide, bool upper, int sourcePart);
bool SectorsLookAlike(int line);

// Glow classes; sets bit 0 of the level flags for a tall BSTONE3 wall.
void ClassifyGlow(uint8_t* levelFlags);

}  // namespace mapfix
