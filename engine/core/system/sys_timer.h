// The game clock: milliseconds since the first reading, tics at the tic
// rate (35 a second by default), sleeping. Exports: Sys_ElapsedMs (49),
// Sys_ElapsedSeconds (48), Sys_ElapsedTics (47), Sys_SetTicRate (46),
// Sys_SleepMs (50).
#pragma once

#include <cstdint>

#include "kv/engine_exports.h"

// 64-bit milliseconds since the first reading: never wraps.
uint64_t Sys_ElapsedMs64();
double Sys_ElapsedTicsF();
float Sys_TicRate();
// The tic rates the clock takes: above 0, at most a hundred times the
// normal 35 a second (the tic count then lasts a week).
constexpr double SYS_MAX_TIC_RATE = 3500.0;
bool Sys_TicRateUsable(double rate);

// The source of monotonic milliseconds (any origin). NULL restores the
// system clock. Setting a source restarts the clock at its next reading and
// puts the tic rate back to 35.
typedef uint64_t (*SysClockFn)();
void Sys_SetClockSource(SysClockFn source);

// Sleeping goes to this function instead when set (tests move their clock
// with it); NULL restores the system's sleep.
typedef void (*SysSleepFn)(int ms);
void Sys_SetSleepFunction(SysSleepFn sleep);

void Sys_InitTimer();
void Sys_ShutdownTimer();
