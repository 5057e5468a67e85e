#include "shared/HeapTrim.hpp"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>  // defines __GLIBC__ on glibc
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarnwick {

void releaseFreedHeapMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void configureHeap() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kHeapArenas);
    mallopt(M_MMAP_THRESHOLD, kHeapMappedBlockBytes);
#endif
}

namespace {

constexpr auto kTrimInterval = std::chrono::seconds(1);

struct Trimmer {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    bool threadStarted = false;

    void loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return running > 0; });
            // Sleeps while jobs run; wakes early only to notice they are all done.
            if (changed.wait_for(lock, kTrimInterval, [this] { return running == 0; })) continue;
            lock.unlock();
            releaseFreedHeapMemory();
            lock.lock();
        }
    }
};

Trimmer& trimmer() {
    static Trimmer* instance = new Trimmer;  // its thread lives as long as the process
    return *instance;
}

}  // namespace

void HeapTrimDuringJobs::begin() {
    Trimmer& t = trimmer();
    std::lock_guard lock(t.mutex);
    ++t.running;
    if (!t.threadStarted) {
        t.threadStarted = true;
        std::thread([&t] {
            pthread_setname_np(pthread_self(), "Tarnwick.HeapTr");
            t.loop();
        }).detach();
    }
    t.changed.notify_all();
}

void HeapTrimDuringJobs::end() {
    Trimmer& t = trimmer();
    {
        std::lock_guard lock(t.mutex);
        --t.running;
    }
    t.changed.notify_all();
    // What the job read is freed now; the jobs after it start from a trimmed heap.
    releaseFreedHeapMemory();
}

}  // namespace tarnwick
