// Line classification and texture repair.
#pragma once

namespace mapfix {

void ClassifyLines();
void MarkSectorsWithoutWallSteps();
void RepairMissingTextures(int line);
void ReportReplacedTexture(int line, int side, int sourceSide, bool upper, int sourcePart);
bool SectorsLookAlike(int line);

}  // namespace mapfix
