// Stair and step textures.
#pragma once

namespace mapfix {

void ClassifyStepTextures();

}  // namespace mapfix
