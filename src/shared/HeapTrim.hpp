#pragma once

namespace tarnwick {

// Hands the heap's free pages back to the system. A job that walked the
// history leaves tens of megabytes freed in the allocator's per-thread pools,
// which it keeps (and counts as resident) until asked. Takes a few
// milliseconds; never on the GUI thread.
void releaseFreedHeapMemory();

// While at least one history job runs, the heap is trimmed every second (a
// long job's freed peaks would otherwise stay resident until it ends, and the
// start-up's peak comes in its first seconds), and once more as each job
// ends. Each job calls `begin` and `end` once.
class HeapTrimDuringJobs {
public:
    static void begin();
    static void end();
};

}  // namespace tarnwick
