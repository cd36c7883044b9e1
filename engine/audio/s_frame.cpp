/*
 * Weak fallbacks for the audio calls, replaced at link time by normal definitions; only S_Init
 * acts, failing with a notice unless sound is unwanted.
 */
#include "engine/audio/s_frame.h"

#include "engine/core/bw_links.h"
#include "engine/core/bw_values.h"
#include "engine/core/m_args.h"

__attribute__((weak)) int S_Init() {
  if (bw_values.dedicated || ArgPresent("-nosound")) return 1;
  BW_NotInBuild("S_Init", "sound effects and music");
  return 0;
}

__attribute__((weak)) void S_FrameUpdate() {}
__attribute__((weak)) void S_EndFrame() {}
__attribute__((weak)) void S_DrawSoundInfo() {}
__attribute__((weak)) void S_ShutdownAudio() {}
