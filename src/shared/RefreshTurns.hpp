#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace tarnwick {

// Turns for the refreshes a commit sets off. Every tab store watches the
// tables the history jobs and the word writes change, so one long job makes
// them all reload at once, each holding its working set beside the others';
// taking turns keeps one reload's worth in memory and one core for the job.
// Refreshes the user asked for (start, foreground, a button) take no turn.
class RefreshTurns {
public:
    using Release = std::function<void()>;

    explicit RefreshTurns(int width = 1) : width_(width < 1 ? 1 : width) {}
    RefreshTurns(const RefreshTurns&) = delete;
    RefreshTurns& operator=(const RefreshTurns&) = delete;

    // The turns of the tab stores.
    static RefreshTurns& shared();

    // Calls `start` with a release at once when a turn is free, otherwise
    // inside the release of the turn it waits for, in the order asked, on
    // whichever thread released it. The release may be called from any
    // thread; calls after the first do nothing, and a release dropped without
    // a call gives the turn back when its last copy goes.
    void take(std::function<void(Release)> start);

    int held() const;
    std::size_t waiting() const;

private:
    struct Hold;
    Release makeRelease();
    void release();

    const int width_;
    mutable std::mutex mutex_;
    int held_ = 0;
    std::deque<std::function<void(Release)>> waiting_;
};

}  // namespace tarnwick
