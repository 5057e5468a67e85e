#include "models/db/ValueObserver.hpp"

#include "shared/TaskPool.hpp"

namespace tarnwick {

ValueObserver::ValueObserver(std::shared_ptr<DatabasePool> pool, std::chrono::nanoseconds throttle)
    : pool_(std::move(pool)), throttle_(throttle) {}

ValueObserver::~ValueObserver() = default;

void ValueObserver::start() {
    const bool registered = pool_->addTransactionObserver(shared_from_this());
    {
        std::lock_guard lock(mutex_);
        if (registered) {
            // A commit may have scheduled the first fetch already.
            if (!ended_ && phase_ == Phase::idle) scheduleLocked();
            return;
        }
        ended_ = true;
    }
    deliverCompletion(nullptr);
}

void ValueObserver::scheduleLocked() {
    phase_ = Phase::scheduled;
    const auto now = DelayedQueue::Clock::now();
    const auto due = lastFetch_ ? *lastFetch_ + throttle_ : now;
    if (due <= now) {
        submitFetchLocked();
        return;
    }
    std::weak_ptr<ValueObserver> weak = weak_from_this();
    timer_ = DelayedQueue::shared().schedule(due, [weak] {
        if (auto self = weak.lock()) self->timerFired();
    });
}

void ValueObserver::submitFetchLocked() {
    TaskPool::shared().submit(TaskPriority::utility, [self = shared_from_this()] { self->runFetch(); });
}

void ValueObserver::timerFired() {
    std::lock_guard lock(mutex_);
    timer_.reset();
    if (ended_ || phase_ != Phase::scheduled) return;
    submitFetchLocked();
}

void ValueObserver::runFetch() {
    {
        std::lock_guard lock(mutex_);
        if (ended_) {
            if (phase_ == Phase::scheduled) phase_ = Phase::idle;
            return;
        }
        phase_ = Phase::running;
        touchedDuringRun_.clear();
        lastFetch_ = DelayedQueue::Clock::now();
    }
    std::optional<DatabaseRegion> region;
    std::exception_ptr error;
    try {
        region = fetchAndDeliver(*pool_);
    } catch (...) {
        error = std::current_exception();
    }
    bool complete = false;
    {
        std::lock_guard lock(mutex_);
        phase_ = Phase::idle;
        if (completeAfterRun_) {
            completeAfterRun_ = false;
            complete = true;
            error = nullptr;  // the pool went away under the fetch: a normal end
        } else if (error && !ended_) {
            ended_ = true;
            complete = true;
        } else if (region) {
            region_ = std::move(*region);
            if (!ended_ && region_.intersects(touchedDuringRun_)) scheduleLocked();
        }
        runEnded_.notify_all();
    }
    if (!complete) return;
    if (error) pool_->removeTransactionObserver(this);
    deliverCompletion(error);
}

void ValueObserver::databaseDidCommit(const TableSet& tables) {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    switch (phase_) {
        case Phase::running:
            touchedDuringRun_.insert(tables.begin(), tables.end());
            break;
        case Phase::scheduled:
            break;  // the pending fetch starts after this commit and sees it
        case Phase::idle:
            if (region_.intersects(tables)) scheduleLocked();
            break;
    }
}

void ValueObserver::databaseWillStopObservations() {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        ended_ = true;
        if (timer_) DelayedQueue::shared().cancel(*timer_);
        timer_.reset();
        if (phase_ == Phase::running) {
            completeAfterRun_ = true;
            return;
        }
        phase_ = Phase::idle;
    }
    deliverCompletion(nullptr);
}

void ValueObserver::cancelAndWait() {
    {
        std::unique_lock lock(mutex_);
        ended_ = true;
        completeAfterRun_ = false;
        if (timer_) DelayedQueue::shared().cancel(*timer_);
        timer_.reset();
        runEnded_.wait(lock, [this] { return phase_ != Phase::running; });
    }
    pool_->removeTransactionObserver(this);
}

}  // namespace tarnwick
