/*
 * Starts POSIX threads and lets a caller pause them with their cooperation. Sys_StartThread
 * allocates a record that the caller and the new thread share, and Sys_JoinThread frees it, so the
 * pointer is dead after the join. Holding goes through one flag in that record:
 * Sys_SetThreadSuspended writes it, and Sys_ThreadHoldPoint sleeps while it is set.
 */
#include "engine/core/system/sys_thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <condition_variable>
#include <mutex>

#include "engine/core/console/con_msg.h"
#include "engine/core/base/m_args.h"

struct SysThread {
  pthread_t id{};
  SysThreadFunc func = nullptr;
  void* parameter = nullptr;
  int priority = 0;
  std::mutex lock;
  std::condition_variable wake;
  bool held = false;
};

namespace {
void* ThreadMain(void* arg) {
  auto* t = static_cast<SysThread*>(arg);
  // The function's int result is dropped here; the join does not hand it on.
  t->func(t->parameter);
  return nullptr;
}

// Ordinary threads share one priority level on Linux; the levels above
// normal are the real-time round-robin class, the levels below it the
// idle and batch classes.
bool ApplyPriority(SysThread* t, int priority) {
  // The policies that are not real-time accept only a sched_priority of 0, which this zeroing
  // supplies.
  sched_param sp{};
  int policy = SCHED_OTHER;
  switch (priority) {
    case -3: policy = SCHED_IDLE; break;
    case -2:
    case -1: policy = SCHED_BATCH; break;
    case 1: policy = SCHED_RR; sp.sched_priority = sched_get_priority_min(SCHED_RR); break;
    // Linux gives round-robin threads the range 1 to 99, so this level gets (1 + 99) / 2 = 50.
    case 2: policy = SCHED_RR; sp.sched_priority = (sched_get_priority_min(SCHED_RR) + sched_get_priority_max(SCHED_RR)) / 2; break;
    case 3: policy = SCHED_RR; sp.sched_priority = sched_get_priority_max(SCHED_RR); break;
    default: return true;
  }
  return pthread_setschedparam(t->id, policy, &sp) == 0;
}
}  // namespace

SysThread* Sys_StartThread(SysThreadFunc func, void* parameter, int priority) {
  auto* t = new SysThread;
  t->func = func;
  t->parameter = parameter;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, SYS_THREAD_STACK);
  int err = pthread_create(&t->id, &attr, ThreadMain, t);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    Con_Log("Sys_StartThread: Failed to start new thread (%x).\n", err);
    delete t;
    return nullptr;
  }
  if (priority >= -3 && priority <= 3 && priority != 0) {
    if (ApplyPriority(t, priority)) {
      // Stored only on success, so Sys_ThreadPriority reports 0 after a refusal.
      t->priority = priority;
    } else if (ArgPresent("-verbose")) {
      Con_Log("Sys_StartThread: priority %i needs privileges this process lacks; the thread runs at normal priority.\n",
              priority);
    }
  }
  return t;
}

void Sys_SetThreadSuspended(SysThread* thread, int suspend) {
  if (!thread) return;
  {
    std::lock_guard<std::mutex> g(thread->lock);
    thread->held = suspend != 0;
  }
  thread->wake.notify_all();
}

void Sys_ThreadHoldPoint(SysThread* thread) {
  if (!thread) return;
  std::unique_lock<std::mutex> g(thread->lock);
  // The condition is tested before sleeping and after every wake-up, so a thread that is not held
  // passes straight through and a spurious wake-up does not release one.
  thread->wake.wait(g, [thread] { return !thread->held; });
}

int Sys_ThreadPriority(const SysThread* thread) { return thread ? thread->priority : 0; }

void Sys_JoinThread(SysThread* thread) {
  if (!thread) return;
  // A thread waiting at a hold point would never return, and the join below would block for ever.
  Sys_SetThreadSuspended(thread, 0);
  pthread_join(thread->id, nullptr);
  delete thread;
}
