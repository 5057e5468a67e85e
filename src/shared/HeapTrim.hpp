#pragma once

namespace tarnwick {

// Hands the heap's free pages back to the system. A job that walked the
// history leaves tens of megabytes freed in the allocator's per-thread pools,
// which it keeps (and counts as resident) until asked. Takes a few
// milliseconds; never on the GUI thread.
void releaseFreedHeapMemory();

// Caps the allocator's pools at kHeapArenas, for the whole process. By
// default a thread that allocates while another holds a pool gets one of its
// own (up to eight per core), and each pool keeps what its threads freed in
// pieces no trim can hand back: on five years of history the start-up jobs
// left some 40 MB of such holes across the pools.
//
// Every allocation beyond a thread's small cache locks its pool, and SQLite
// and the cipher allocate for each page they read. With two pools the
// database's threads queued on those locks (2,900-3,600 waits in the first
// five seconds of a launch with the one-time fills), and a tab's read ran
// several times as long as the same read alone. With four, the tabs' first
// refreshes 1.5 s into a plain launch on five years still spent a fifth of
// their processor time waking and waiting on those locks (some 20 of 90 ms),
// enough to keep a launch from going quiet. Eight pools took that stage to
// 54-86 ms; the peak of the launch that runs the one-time fills was 142 MB in
// three runs of four and 155 MB in one, where four pools gave 143-150 MB.
//
// And fixes the size from which a block is a mapping of its own at
// kHeapMappedBlockBytes. The allocator otherwise raises that size to the
// largest mapped block freed so far (up to 32 MB), after which a job's large
// buffers come from the pools and leave holes there when freed: on five years
// some 10 MB stayed resident that way after the start-up jobs.
//
// Call first in main, before any thread starts.
inline constexpr int kHeapArenas = 8;
inline constexpr int kHeapMappedBlockBytes = 1 << 20;
void configureHeap();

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
