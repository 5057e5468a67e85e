#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace tarnwick {

// Turns for the refreshes a commit sets off. Every tab store watches the
// tables the history jobs and the word writes change, so one long job makes
// them all reload at once, each holding its working set beside the others';
// taking turns keeps one reload's worth in memory and one core for the job.
// Refreshes the user asked for (start, foreground, a button) take no turn.
class RefreshTurns {
public:
    using Release = std::function<void()>;
    // A turn held longer than this no longer keeps the others waiting, so
    // one refresh that hangs cannot stop every tab from following commits.
    static constexpr double kLongestTurnSeconds = 15.0;

    explicit RefreshTurns(std::function<double()> now = {});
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
    // Lets waiters past a turn held too long; the engines call it with each
    // new request, so a hung refresh is passed while commits keep coming.
    void poke();

    int held() const;  // 1 while a turn keeps the others waiting, else 0
    std::size_t waiting() const;

private:
    struct Hold;
    struct Turn {
        std::uint64_t id;
        double since;
    };
    Release grantLocked();
    void release(std::uint64_t id);
    void pump();
    void dropOverdueLocked();

    const std::function<double()> now_;
    mutable std::mutex mutex_;
    std::optional<Turn> held_;
    std::uint64_t nextId_ = 0;
    std::deque<std::function<void(Release)>> waiting_;
};

}  // namespace tarnwick
