#include "engine/render/r_view.h"

#include <cstdint>
#include <cstdio>

#include "engine/core/main/bw_links.h"

double R_TicTimeBase = 0;

char viewBorderNames[NUM_BORDER_PARTS][9];
int viewBorderSize = 0;

namespace {
constexpr int PU_CACHE = 101;
}  // namespace

void R_SetViewWindow(int x, int y, int w, int h) { viewWindow = {x, y, w, h}; }

void R_SetViewBorderPatches(const char* const* names) {
  for (int i = 0; i < NUM_BORDER_PARTS; i++) {
    const char* name = names ? names[i] : nullptr;
    snprintf(viewBorderNames[i], sizeof(viewBorderNames[i]), "%.8s", name ? name : "-");
  }
  R_InitViewBorder();
}

void R_InitViewBorder() {
  if (!W_FindNumForName || !W_CacheLumpNum || !W_LumpLength) return;
  int lump = W_FindNumForName(viewBorderNames[BORDER_TOP]);
  if (lump < 0) return;
  // A patch header begins with its width and height (int16 each).
  if (W_LumpLength(lump) < 4) return;
  const uint8_t* patch = static_cast<const uint8_t*>(W_CacheLumpNum(lump, PU_CACHE));
  if (!patch) return;
  viewBorderSize = static_cast<int16_t>(patch[2] | patch[3] << 8);
}

void R_DrawPlayerView(EnginePlayer*) {
  // Nothing to draw with: the world renderer is not in this build.
  BW_NotInBuild("R_DrawPlayerView", "the world renderer");
}
