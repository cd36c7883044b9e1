#include "engine/core/system/sys_timer.h"

#include <time.h>

#include <cmath>

#include "engine/core/console/con_msg.h"

namespace {
constexpr float DEFAULT_TIC_RATE = 35.0f;

uint64_t SystemClockMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

SysClockFn g_source = SystemClockMs;
bool g_firstCall = true;
uint64_t g_start = 0;
float g_ticRate = DEFAULT_TIC_RATE;
SysSleepFn g_sleep = nullptr;
}  // namespace

void Sys_SetClockSource(SysClockFn source) {
  g_source = source ? source : SystemClockMs;
  g_firstCall = true;
  g_ticRate = DEFAULT_TIC_RATE;
}

uint64_t Sys_ElapsedMs64() {
  uint64_t now = g_source();
  if (g_firstCall) {
    g_firstCall = false;
    g_start = now;
  }
  return now - g_start;
}

extern "C" uint32_t Sys_ElapsedMs() { return static_cast<uint32_t>(Sys_ElapsedMs64()); }

extern "C" double Sys_ElapsedSeconds() { return static_cast<double>(Sys_ElapsedMs64()) * 0.001; }

double Sys_ElapsedTicsF() {
  return static_cast<double>(Sys_ElapsedMs64()) * static_cast<double>(g_ticRate) * 0.001;
}

extern "C" int Sys_ElapsedTics() { return static_cast<int>(std::trunc(Sys_ElapsedTicsF())); }

bool Sys_TicRateUsable(double rate) { return rate > 0.0 && rate <= SYS_MAX_TIC_RATE; }

extern "C" void Sys_SetTicRate(float rate) {
  // A rate that cannot count time would stop or reverse the game clock; one
  // far above it would run the tic count past its range within hours.
  if (!Sys_TicRateUsable(rate)) {
    Con_Log("Sys_SetTicRate: %g is not a usable tic rate.\n", static_cast<double>(rate));
    return;
  }
  g_ticRate = rate;
}

float Sys_TicRate() { return g_ticRate; }

void Sys_SetSleepFunction(SysSleepFn sleep) { g_sleep = sleep; }

extern "C" void Sys_SleepMs(int ms) {
  if (ms <= 0) return;
  if (g_sleep) {
    g_sleep(ms);
    return;
  }
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// The system timer needs no resolution request here: the monotonic clock
// and nanosleep already work in milliseconds and below.
void Sys_InitTimer() { Con_Log("Sys_InitTimer.\n"); }
void Sys_ShutdownTimer() {}
