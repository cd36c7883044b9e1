// Stair and step textures, step and ladder lines, stair runs.
#pragma once

namespace mapfix {

void ClassifyStepTextures();
void ClassifyStepLines();

// Stair runs, class 34 lines, self-referencing polygons, late links.
void LinkClass34Lines();
void LinkStairRuns();
void LinkSkyStairRuns();
void LinkMoverStairs();
void LinkTriangleSectors();
void LinkSelfRefPolygons();
void CopyClass26Ceilings();

}  // namespace mapfix
