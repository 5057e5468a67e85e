#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/MainThreadExecutor.hpp"
#include "shared/RefreshTurns.hpp"

namespace tarnwick {

// One queued refresh request of a store.
template <typename Request>
struct RefreshWorkItem {
    std::uint64_t generation = 0;  // strictly increasing per engine; the first request gets 1
    Request request;
    double enqueuedAt = 0;  // seconds since 2001-01-01 UTC; only the stores' merges read it
};

enum class RefreshEnqueueOutcome { appended, replaced, overflowMerged };

std::string_view rawValue(RefreshEnqueueOutcome outcome);
std::optional<RefreshEnqueueOutcome> parseRefreshEnqueueOutcome(std::string_view raw);

template <typename Request>
struct RefreshEnqueueResult {
    RefreshWorkItem<Request> workItem;  // as queued: the merged item, or the given one when appended
    RefreshEnqueueOutcome outcome = RefreshEnqueueOutcome::appended;
    int pendingDepthBefore = 0;
    int queueDepth = 0;  // pending items after the call, not counting one that started at once
    bool hadInFlightWork = false;
    bool hadPendingWork = false;
};

// How a store's queue folds its requests: the backlog limit, the coalescing
// test and the merge (older item first, newer second). With `turns`, an item
// for which `takesTurn` holds runs only once it has a turn, kept until its
// runner is done.
template <typename Request>
struct RefreshEngineConfiguration {
    using Item = RefreshWorkItem<Request>;
    int maxPendingDepth = 1;
    std::function<bool(const Item& lastPending, const Item& incoming)> shouldCoalesce;
    std::function<Item(const Item& lastPending, const Item& incoming)> mergeWorkItems;
    RefreshTurns* turns = nullptr;
    std::function<bool(const Item& item)> takesTurn{};
};

// A store's refresh queue: runs requests one at a time and in order on one
// loop, folds bursts into the last waiting request, bounds the backlog and
// lets callers wait until it is idle. Main thread only.
//
// The runner receives the item, a stop token that a `stop()` trips, and a
// completion it must call exactly once on the main thread when the refresh is
// done (also when it gave up because of the token). The engine's own steps
// between two runner calls happen without waiting.
//
// Each loop carries a token: a loop whose runner returns after a `stop()`
// touches the engine only while it is still the current loop, so a stop
// followed by an enqueue never yields two loops.
template <typename Request>
class RefreshEngine {
public:
    using Item = RefreshWorkItem<Request>;
    using Completion = std::function<void()>;
    using Runner = std::function<void(const Item& item, std::stop_token stop, Completion done)>;

    // `queueDepthHandler` may be empty. `mainThread` defaults to the process-wide executor.
    RefreshEngine(RefreshEngineConfiguration<Request> configuration, Runner runner,
                  std::function<void(int)> queueDepthHandler = {}, MainThreadExecutor* mainThread = nullptr)
        : configuration_(std::move(configuration)),
          runner_(std::move(runner)),
          queueDepthHandler_(std::move(queueDepthHandler)),
          mainThread_(mainThread ? *mainThread : MainThreadExecutor::current()),
          alive_(std::make_shared<bool>(true)) {}
    ~RefreshEngine() { *alive_ = false; }
    RefreshEngine(const RefreshEngine&) = delete;
    RefreshEngine& operator=(const RefreshEngine&) = delete;

    // Consumes a generation (wrapping) and stamps the request with it.
    Item makeWorkItem(Request request, double enqueuedAt) {
        ++nextGeneration_;
        return Item{nextGeneration_, std::move(request), enqueuedAt};
    }

    RefreshEnqueueResult<Request> enqueue(Item item) {
        assert(mainThread_.isMainThread());
        if (configuration_.turns) configuration_.turns->poke();
        RefreshEnqueueResult<Request> result;
        result.pendingDepthBefore = static_cast<int>(pendingWork_.size());
        result.hadInFlightWork = inFlightWorkItem_.has_value();
        result.hadPendingWork = result.pendingDepthBefore > 0;
        if (!pendingWork_.empty() && configuration_.shouldCoalesce(pendingWork_.back(), item)) {
            pendingWork_.back() = configuration_.mergeWorkItems(pendingWork_.back(), item);
            result.outcome = RefreshEnqueueOutcome::replaced;
            result.workItem = pendingWork_.back();
        } else if (result.pendingDepthBefore < configuration_.maxPendingDepth) {
            result.workItem = item;
            pendingWork_.push_back(std::move(item));
            result.outcome = RefreshEnqueueOutcome::appended;
        } else if (!pendingWork_.empty()) {
            pendingWork_.back() = configuration_.mergeWorkItems(pendingWork_.back(), item);
            result.outcome = RefreshEnqueueOutcome::overflowMerged;
            result.workItem = pendingWork_.back();
        } else {
            result.workItem = item;
            pendingWork_.push_back(std::move(item));
            result.outcome = RefreshEnqueueOutcome::overflowMerged;
        }
        reportDepth();
        startLoopIfNeeded();
        checkInvariants();
        result.queueDepth = static_cast<int>(pendingWork_.size());
        return result;
    }

    // Cancels the loop (its current runner call still runs to its end), drops
    // every queued and in-flight request and resumes every waiter.
    void stop() {
        assert(mainThread_.isMainThread());
        if (loop_) {
            loop_->stop.request_stop();
            loop_.reset();
        }
        inFlightWorkItem_.reset();
        pendingWork_.clear();
        if (queueDepthHandler_) queueDepthHandler_(0);
        resumeIdleWaiters();
    }

    // Calls `resume` at once when idle, otherwise on the main thread when the
    // engine next becomes idle or is stopped; waiters resume in arrival order.
    void waitUntilIdle(std::function<void()> resume) {
        if (isIdle()) {
            resume();
            return;
        }
        idleWaiters_.push_back(std::move(resume));
    }

    bool isIdle() const { return !loop_ && !inFlightWorkItem_ && pendingWork_.empty(); }
    bool hasLoop() const { return loop_ != nullptr; }
    int pendingDepth() const { return static_cast<int>(pendingWork_.size()); }
    const std::optional<Item>& inFlightWorkItem() const { return inFlightWorkItem_; }
    const std::vector<Item>& pendingWork() const { return pendingWork_; }  // oldest first
    std::uint64_t lastGeneration() const { return nextGeneration_; }
    int maxPendingDepth() const { return configuration_.maxPendingDepth; }

private:
    struct Loop {
        std::uint64_t token = 0;
        std::stop_source stop;
    };

    // An item runs only inside a loop, and the backlog never passes its bound
    // (one item where the bound is below one).
    void checkInvariants() const {
        assert(!inFlightWorkItem_ || loop_);
        assert(pendingWork_.size() <= static_cast<std::size_t>(std::max(1, configuration_.maxPendingDepth)));
    }

    void reportDepth() {
        if (queueDepthHandler_) queueDepthHandler_(static_cast<int>(pendingWork_.size()));
    }

    Item takeFirstPending() {
        Item item = std::move(pendingWork_.front());
        pendingWork_.erase(pendingWork_.begin());
        reportDepth();
        inFlightWorkItem_ = item;
        return item;
    }

    void startLoopIfNeeded() {
        if (loop_ || inFlightWorkItem_) return;
        if (pendingWork_.empty()) {
            resumeIdleWaiters();
            return;
        }
        Item first = takeFirstPending();
        loop_ = std::make_shared<Loop>();
        loop_->token = ++loopTokens_;
        // Like a freshly started task, the first runner call begins after the
        // caller's turn on the main thread.
        mainThread_.post([this, alive = std::weak_ptr<bool>(alive_), loop = loop_, first = std::move(first)] {
            auto engine = alive.lock();
            if (!engine || !*engine) return;
            runItem(loop, first);
        });
    }

    void runItem(const std::shared_ptr<Loop>& loop, const Item& item) {
        if (!configuration_.turns || !configuration_.takesTurn || !configuration_.takesTurn(item)) {
            startRunner(loop, item, {});
            return;
        }
        // The turn may come inside another store's release, on its thread.
        configuration_.turns->take([this, alive = std::weak_ptr<bool>(alive_), loop, item,
                                    mainThread = &mainThread_](RefreshTurns::Release release) {
            mainThread->post([this, alive, loop, item, release = std::move(release)]() mutable {
                auto engine = alive.lock();
                // Stopped while it waited: the turn goes on at once.
                if (!engine || !*engine || !loop_ || loop_->token != loop->token) return release();
                startRunner(loop, item, std::move(release));
            });
        });
    }

    void startRunner(const std::shared_ptr<Loop>& loop, const Item& item, RefreshTurns::Release turn) {
        auto called = std::make_shared<bool>(false);
        runner_(item, loop->stop.get_token(),
                [this, alive = std::weak_ptr<bool>(alive_), loop, called, turn = std::move(turn)] {
                    if (std::exchange(*called, true)) return;
                    if (turn) turn();
                    mainThread_.runOrPost([this, alive, loop] {
                        auto engine = alive.lock();
                        if (!engine || !*engine) return;
                        itemFinished(loop);
                    });
                });
    }

    void itemFinished(const std::shared_ptr<Loop>& loop) {
        // A loop replaced since its stop leaves the current loop's state alone.
        if (!loop_ || loop_->token != loop->token) return;
        inFlightWorkItem_.reset();
        if (loop->stop.stop_requested() || pendingWork_.empty()) {
            finishWorkItem();
            return;
        }
        Item next = takeFirstPending();
        checkInvariants();
        runItem(loop, next);
    }

    void finishWorkItem() {
        inFlightWorkItem_.reset();
        loop_.reset();
        if (!pendingWork_.empty()) startLoopIfNeeded();
        else resumeIdleWaiters();
        checkInvariants();
    }

    void resumeIdleWaiters() {
        if (!isIdle()) return;
        auto waiters = std::exchange(idleWaiters_, {});
        for (auto& resume : waiters) resume();
    }

    RefreshEngineConfiguration<Request> configuration_;
    Runner runner_;
    std::function<void(int)> queueDepthHandler_;
    MainThreadExecutor& mainThread_;
    std::shared_ptr<bool> alive_;  // posted steps hold it weakly: a loop never keeps the engine alive

    // All of the state below is the main thread's; nothing locks it.
    std::shared_ptr<Loop> loop_;  // the current loop; none while idle
    std::uint64_t loopTokens_ = 0;
    std::vector<Item> pendingWork_;  // oldest first
    std::optional<Item> inFlightWorkItem_;
    std::uint64_t nextGeneration_ = 0;  // the last generation handed out
    std::vector<std::function<void()>> idleWaiters_;
};

}  // namespace tarnwick
