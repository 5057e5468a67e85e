#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "models/db/DatabasePool.hpp"
#include "models/db/DatabaseRegion.hpp"
#include "models/db/DelayedQueue.hpp"

namespace tarnwick {

// The scheduling half of a value observation: fetches once at the start, then
// again after each commit that changed a table the previous fetch read. Fetches
// run one at a time on the shared task pool (utility), at least `throttle`
// apart; a change inside the interval is fetched at its end, so the last change
// of a burst is always delivered.
class ValueObserver : public TransactionObserver, public std::enable_shared_from_this<ValueObserver> {
public:
    ValueObserver(std::shared_ptr<DatabasePool> pool, std::chrono::nanoseconds throttle);
    ~ValueObserver() override;

    // Stops fetching and returns once a running fetch (and its delivery) has
    // ended; nothing is delivered afterwards. Never call from a delivery.
    void cancelAndWait();

    void databaseDidCommit(const TableSet& tables) override;
    void databaseWillStopObservations() override;

protected:
    // Registers with the pool and schedules the first fetch.
    void start();
    // Runs the fetch on a reader, delivers its value, and returns what it read.
    virtual DatabaseRegion fetchAndDeliver(DatabasePool& pool) = 0;
    // The observation ended: with the fetch's error, or normally (null) when
    // the pool stopped its observations.
    virtual void deliverCompletion(std::exception_ptr error) = 0;

private:
    enum class Phase { idle, scheduled, running };

    void scheduleLocked();
    void submitFetchLocked();
    void timerFired();
    void runFetch();

    const std::shared_ptr<DatabasePool> pool_;
    const std::chrono::nanoseconds throttle_;

    std::mutex mutex_;
    std::condition_variable runEnded_;
    Phase phase_ = Phase::idle;
    bool ended_ = false;
    bool completeAfterRun_ = false;  // stopped while a fetch ran
    DatabaseRegion region_ = DatabaseRegion::wholeDatabase();
    TableSet touchedDuringRun_;  // commits seen while a fetch ran
    std::optional<DelayedQueue::Clock::time_point> lastFetch_;
    std::optional<DelayedQueue::Id> timer_;
};

// A value observation of `T`: `onValue` receives each fetched value in order,
// on a task-pool thread; `onCompletion` receives the fetch error that ended it,
// or null when the pool stopped observations.
template <typename T>
class ValueObservation final : public ValueObserver {
public:
    using Fetch = std::function<T(Connection&)>;
    using OnValue = std::function<void(T)>;
    using OnCompletion = std::function<void(std::exception_ptr)>;

    static std::shared_ptr<ValueObservation> start(std::shared_ptr<DatabasePool> pool, Fetch fetch,
                                                   std::chrono::nanoseconds throttle, OnValue onValue,
                                                   OnCompletion onCompletion) {
        std::shared_ptr<ValueObservation> observation(new ValueObservation(
            std::move(pool), std::move(fetch), throttle, std::move(onValue), std::move(onCompletion)));
        observation->ValueObserver::start();
        return observation;
    }

private:
    ValueObservation(std::shared_ptr<DatabasePool> pool, Fetch fetch, std::chrono::nanoseconds throttle,
                     OnValue onValue, OnCompletion onCompletion)
        : ValueObserver(std::move(pool), throttle),
          fetch_(std::move(fetch)),
          onValue_(std::move(onValue)),
          onCompletion_(std::move(onCompletion)) {}

    DatabaseRegion fetchAndDeliver(DatabasePool& pool) override {
        auto [value, region] = pool.readTrackingRegion(fetch_);
        onValue_(std::move(value));
        return region;
    }

    void deliverCompletion(std::exception_ptr error) override {
        if (onCompletion_) onCompletion_(error);
    }

    Fetch fetch_;
    OnValue onValue_;
    OnCompletion onCompletion_;
};

}  // namespace tarnwick
