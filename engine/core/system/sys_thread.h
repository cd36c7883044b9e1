// The one thread facility of the engine: threads with a 512 KB stack and a
// priority, and holding a thread at its hold points.
#pragma once

struct SysThread;
typedef int (*SysThreadFunc)(void* parameter);

constexpr unsigned SYS_THREAD_STACK = 0x80000;

// Priority -3..3 (idle, lowest, below normal, normal, above normal, highest,
// time critical); 0 and any other value leave the normal priority. A
// priority that needs privileges the process lacks stays normal, with a
// -verbose note. NULL when the thread cannot be created.
SysThread* Sys_StartThread(SysThreadFunc func, void* parameter, int priority);

// Holds (flag non-zero) or releases the thread. A thread cannot be stopped
// from outside on this system: it stops at its next Sys_ThreadHoldPoint.
void Sys_SetThreadSuspended(SysThread* thread, int suspend);
// Called by the thread itself: waits while it is held.
void Sys_ThreadHoldPoint(SysThread* thread);
// The scheduling priority the thread got (-3..3, 0 normal).
int Sys_ThreadPriority(const SysThread* thread);
// Waits for the thread's function to return and frees the record.
void Sys_JoinThread(SysThread* thread);
