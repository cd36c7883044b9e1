/*
 * Drives the running program: each pass checks for a quit signal, pumps window messages, runs the
 * tics that are due, sends the server's frames and draws. The tic exchange feeds the counters in
 * bw_tics, BW_RunTics waits on them and RunOneTic uses them up. The exchange is also called after
 * each tic and around drawing, so that it is not held up by a long pass. BW_GameLoop first hands
 * the system tic counter to the console and the input layer, then repeats the pass until something
 * exits the process.
 */
#include "engine/core/main/bw_loop.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/audio/s_frame.h"
#include "engine/core/console/con_main.h"
#include "engine/core/main/bw_main.h"
#include "engine/core/input/i_input.h"
#include "kv/engine_exports.h"
#include "engine/core/modules/bw_game.h"
#include "engine/core/modules/bw_qgl.h"
#include "engine/core/modules/bw_values.h"
#include "engine/core/base/m_args.h"
#include "engine/core/system/sys_signal.h"
#include "engine/core/system/sys_timer.h"
#include "engine/core/system/sys_window.h"
#include "engine/core/ui/con_draw.h"
#include "engine/core/ui/con_startup.h"
#include "engine/core/ui/ui_main.h"
#include "engine/render/textures/gl_tex.h"
#include "engine/render/draw2d/gl_draw.h"
#include "engine/render/main/r_frame.h"
#include "engine/net/client/cl_main.h"
#include "engine/net/core/net_main.h"
#include "engine/net/core/net_send.h"
#include "engine/net/demo/demo.h"
#include "engine/net/server/sv_frame.h"
#include "engine/net/server/sv_main.h"
#include "engine/world/thinkers/p_think.h"
#include "platform/fs/fs_path.h"

BwTics bw_tics;

namespace {
constexpr int SLEEP_MS = 3;
constexpr int LATCH_TICS = 35;
// NULL stands for the network's own exchange, Net_ExchangeTics.
BwExchangeFn g_exchange = nullptr;

BwExchangeFn Exchange() {
  if (g_exchange) return g_exchange;
  return Net_ExchangeTics;
}

void ExchangeTics() { Exchange()(); }

bool UiActive() { return UI_IsActive(); }

// A variable that is not registered counts as 0.
int CvarInt(const char* name) {
  if (!Con_FindVariable(name)) return 0;
  return Con_GetInt(name);
}

uint32_t SystemTics() { return bw_tics.systemTics; }

// An open panel pauses the game only outside a net game. A paused tic still runs the world,
// network and demo updates and advances systemTics, but it leaves the game tic and the ready
// commands alone.
void RunOneTic() {
  bool paused = UiActive() && !bw_values.netGame;
  if (bw_values.isClient) {
    Cl_TicUpdate();
  } else {
    Sv_TicUpdate();
  }
  Demo_TicUpdate();
  P_TicUpdate();
  if (!paused) {
    GX_REQUIRED(G_Ticker)();
    Con_Ticker();
    Net_FixLocalAngles();
  }
  if (UiActive()) UI_Ticker();
  Net_TicUpdate();
  ExchangeTics();
  bw_tics.systemTics++;
  if (!paused) {
    // Runs counted by elapsed time can outnumber the commands built, so the count must not drop
    // below zero.
    if (bw_tics.readyCmds > 0) bw_tics.readyCmds--;
    bw_values.gameTic++;
    bw_tics.demoTic++;
  }
}
}  // namespace

void BW_SetTicExchange(BwExchangeFn exchange) { g_exchange = exchange; }

void BW_ResetTics() { bw_tics = BwTics{}; }

extern "C" int BW_FrameRate() { return bw_tics.fps; }

void BW_RunTics() {
  int run = 0;
  for (;;) {
    ExchangeTics();
    // A dedicated server builds no commands of its own: it runs the elapsed
    // tics, as it does once it serves a game.
    bool elapsed = bw_values.netGame || bw_values.dedicated || UiActive();
    // The panel is among these cases because a paused tic uses up no command, so readyCmds cannot
    // tell how many tics to run.
    int due = elapsed ? bw_tics.newTics : bw_tics.readyCmds;
    if (due > 0) {
      // With 5 tics due, real time runs all 5; -timedemo runs 1, so that every tic gets its own
      // frame.
      run = bw_tics.realTime ? due : 1;
      break;
    }
    bool noSleep = (!bw_values.dedicated && CvarInt("rend-camera-smooth")) || CvarInt("net-nosleep");
    if (!bw_tics.realTime) {
      run = 1;
      break;
    }
    // Going back without a tic lets the caller draw more frames between tics.
    if (noSleep) return;
    Sys_SleepMs(SLEEP_MS);
    // Without the tic exchange nothing would ever become due.
    if (!Exchange()) return;
  }
  // Cleared before the run, because RunOneTic calls the exchange, and the tics that adds belong to
  // the next call.
  bw_tics.newTics = 0;
  for (int i = 0; i < run; i++) RunOneTic();
}

void BW_BeginFrame() {
  S_FrameUpdate();
  if (gx.BeginFrame) gx.BeginFrame();
}

void BW_EndFrame() {
  bw_tics.frameCount++;
  int now = Sys_ElapsedTics();
  // With the last latch at tic 100 and frame 440, reaching tic 135 at frame 500 gives an fps of
  // 60.
  if (now - LATCH_TICS >= bw_tics.latchTic) {
    bw_tics.latchTic = now;
    bw_tics.fps = bw_tics.frameCount - bw_tics.latchFrames;
    bw_tics.latchFrames = bw_tics.frameCount;
  }
  if (gx.EndFrame) gx.EndFrame();
  S_EndFrame();
}

void BW_Drawer() {
  if (qgl.QG_Begin) qgl.QG_Begin(QGL_SEQUENCE);
  if (UiActive()) {
    UI_Drawer();
    updateBits = 8;
  } else {
    // The game module binds textures through its own entry points, around
    // the engine's bind cache.
    GX_REQUIRED(G_Drawer)();
    GL_ForgetBoundTexture();
    if (GL_DrawScreenFilter()) GL_RequestUpdate(1);
    GX_REQUIRED(MenuDrawer)();
    GL_ForgetBoundTexture();
    Net_DrawOverlay();
    S_DrawSoundInfo();
    Con_Drawer();
  }
  if (qgl.QG_End) qgl.QG_End();
  GL_PresentFrame();
}

void BW_AutoStartDemo() {
  if (bw_tics.autoStartDone) return;
  // Set before anything is tried, so a demo is started at most once.
  bw_tics.autoStartDone = true;
  const char* demo = nullptr;
  const char* option = "-timedemo";
  if (ArgFindWithParams(option, 1)) demo = ArgNextParam();
  else if (ArgFindWithParams(option = "-playdemo", 1)) demo = ArgNextParam();
  if (!demo) return;
  // The name is put between quotes in a console line, where a quote or semicolon could begin a
  // second command. A refused name starts no playback and so ends the program below.
  if (strpbrk(demo, "\";")) Con_Log("BW_AutoStartDemo: \"%s\" is not a demo name.\n", demo);
  else Con_ExecuteLine(("playdemo \"" + std::string(demo) + "\"").c_str(), 0);
  // The program was started for this demo alone: one that cannot be played
  // ends it, as a failure.
  if (!bw_values.playback) {
    Con_Log("%s: the demo \"%s\" cannot be played; quitting.\n", option, demo);
    Sys_ExitWithStatus(1);
  }
}

void BW_LoopPass() {
  // Polled between passes, when no tic is half run, so the normal exit can save and shut down in
  // order.
  if (int signal = Sys_QuitSignal()) {
    Con_Log("%s received: quitting.\n", Sys_SignalName(signal));
    Sys_Exit();
  }
  Sys_PumpMessages();
  BW_BeginFrame();
  BW_RunTics();
  Sv_SendFrames();
  BW_EndFrame();
  if (!bw_values.noVideo) {
    ExchangeTics();
    BW_Drawer();
  }
  ExchangeTics();
  BW_AutoStartDemo();
}

void BW_GameLoop() {
  Con_StartupEnd();
  if (!bw_values.dedicated) Sys_ShowWindow(1);
  Con_SetTicSource(SystemTics);
  I_SetTicSource(SystemTics);  // key repeat
  if (ArgPresent("-debugfile")) {
    char name[32];
    snprintf(name, sizeof(name), "debug%i.txt", bw_values.consolePlayer);
    // Opening for writing and closing at once leaves an empty file; player 2 gets debug2.txt.
    if (FILE* f = FS_Open(name, "w")) fclose(f);
  }
  for (;;) BW_LoopPass();
}
