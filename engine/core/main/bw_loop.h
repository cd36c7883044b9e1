// The main loop and the tic runner. Export: BW_FrameRate (88).
#pragma once

#include <cstdint>

#include "kv/engine_exports.h"

// The counters the loop reads and advances.
struct BwTics {
  int32_t newTics = 0;     // elapsed tics not yet run (added by the tic exchange)
  int32_t readyCmds = 0;   // local tic commands built and not yet run
  int32_t realTime = 1;    // 0 under -timedemo: one tic per pass
  uint32_t systemTics = 0; // every tic run, also while the game is paused
  int32_t demoTic = 0;     // advances with the game tic
  int32_t frameCount = 0;
  int32_t latchTic = 0;    // clock tic of the last frame-rate latch
  int32_t latchFrames = 0;
  int32_t fps = 0;
  bool autoStartDone = false;
};
extern BwTics bw_tics;

// Entered once at the end of start-up; never returns.
void BW_GameLoop() __attribute__((noreturn));
// One pass of the loop.
void BW_LoopPass();
void BW_RunTics();
void BW_BeginFrame();
void BW_EndFrame();
void BW_Drawer();
void BW_AutoStartDemo();

// The tic exchange that feeds newTics and readyCmds: the network's by
// default. Tests set their own; NULL restores the default.
typedef void (*BwExchangeFn)();
void BW_SetTicExchange(BwExchangeFn exchange);

// Resets the counters (tests).
void BW_ResetTics();
