#pragma once

// The lowest priority a thread can take without being starved: nice 19 for
// the processor and the lowest level of the best-effort disk class. Not
// SCHED_IDLE nor the idle disk class: a one-time fill holds the database's
// writer while it writes, and on a busy machine a thread of those classes
// can wait for minutes with it, holding up capture's writes and the quit
// behind them. There is no way back for a process without privileges, so
// only threads that do nothing else are lowered.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarnwick {

// True when both took effect; a refusal leaves the thread as it was.
inline bool makeCurrentThreadIdle() {
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    const bool processor = ::setpriority(PRIO_PROCESS, thread, 19) == 0;  // a thread id: this thread only
    constexpr int kWhoProcess = 1;       // IOPRIO_WHO_PROCESS; with 0, the calling thread
    constexpr int kClassBestEffort = 2;  // IOPRIO_CLASS_BE
    constexpr int kLowestLevel = 7;
    constexpr int kClassShift = 13;
    const bool disk = ::syscall(SYS_ioprio_set, kWhoProcess, 0, (kClassBestEffort << kClassShift) | kLowestLevel) == 0;
    return processor && disk;
}

}  // namespace tarnwick
