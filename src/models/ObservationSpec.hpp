#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "models/db/ValueObserver.hpp"

namespace tarnwick {

// A value behind one mutex: every read copies it out, every write replaces it.
template <typename T>
class LockedBox {
public:
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

// The values of one observation, from its producer to the loop that delivers
// them: unbounded, ends normally or with an error.
template <typename T>
class ValueChannel {
public:
    struct Next {
        std::optional<T> value;    // set: a value
        std::exception_ptr error;  // the end, with an error
        bool cancelled = false;    // the consumer was cancelled
    };

    void push(T value) {
        {
            std::lock_guard lock(mutex_);
            if (ended_) return;
            values_.push_back(std::move(value));
        }
        changed_.notify_all();
    }
    void finish(std::exception_ptr error) {
        {
            std::lock_guard lock(mutex_);
            if (ended_) return;
            ended_ = true;
            error_ = error;
        }
        changed_.notify_all();
    }
    // Waits for the next value, the end, or a stop request.
    Next next(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, stop, [this] { return !values_.empty() || ended_; });
        Next next;
        if (stop.stop_requested()) {
            next.cancelled = true;
        } else if (!values_.empty()) {
            next.value = std::move(values_.front());
            values_.pop_front();
        } else {
            next.error = error_;
        }
        return next;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<T> values_;
    bool ended_ = false;
    std::exception_ptr error_;
};

// One run of an observation: its values, and the means to stop the work that
// feeds them (returns once that work has ended).
template <typename Value>
struct ManagedObservation {
    std::shared_ptr<ValueChannel<Value>> values;
    std::function<void()> cancelAndWait;
};

// One database observation: a name, the minimum spacing of delivered values,
// and a factory of fresh observations over a pool.
template <typename Value>
struct ObservationSpec {
    std::string id;
    double throttleInterval = 0;  // seconds
    std::function<ManagedObservation<Value>(std::shared_ptr<DatabasePool>)> makeObservation;

    // The spec of an observer whose `fetch` reads one value from a read-only
    // connection; it may run on any thread.
    static ObservationSpec make(std::string id, double throttleInterval, std::function<Value(Connection&)> fetch) {
        const auto throttle =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(throttleInterval));
        ObservationSpec spec;
        spec.id = std::move(id);
        spec.throttleInterval = throttleInterval;
        spec.makeObservation = [fetch = std::move(fetch), throttle](std::shared_ptr<DatabasePool> pool) {
            auto channel = std::make_shared<ValueChannel<Value>>();
            auto producer = std::make_shared<LockedBox<std::shared_ptr<ValueObservation<Value>>>>();
            producer->set(ValueObservation<Value>::start(
                std::move(pool), fetch, throttle, [channel](Value value) { channel->push(std::move(value)); },
                [channel](std::exception_ptr error) { channel->finish(error); }));
            return ManagedObservation<Value>{channel, [producer] {
                                                 if (auto observation = producer->get()) observation->cancelAndWait();
                                             }};
        };
        return spec;
    }
};

// The handle of an observation task: ends when its loop ends; cancelling it
// ends the loop. Dropping it neither cancels nor waits.
class ObservationHandle {
public:
    struct State {
        std::stop_source stop;
        std::promise<void> finished;
        std::shared_future<void> done = finished.get_future().share();
        std::mutex sleepMutex;
        std::condition_variable_any sleepWake;

        // Sleeps for `duration` or until cancelled; returns false when cancelled.
        bool sleep(std::chrono::nanoseconds duration) {
            std::unique_lock lock(sleepMutex);
            const auto token = stop.get_token();
            sleepWake.wait_for(lock, token, duration, [] { return false; });
            return !token.stop_requested();
        }
    };

    ObservationHandle() = default;
    explicit ObservationHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool valid() const { return static_cast<bool>(state_); }
    void cancel() const {
        if (state_) state_->stop.request_stop();
    }
    bool isCancelled() const { return state_ && state_->stop.stop_requested(); }
    // Blocks until the loop has ended. Never call from the main thread.
    void wait() const {
        if (state_) state_->done.wait();
    }
    bool waitFor(std::chrono::milliseconds timeout) const {
        return !state_ || state_->done.wait_for(timeout) == std::future_status::ready;
    }
    bool isFinished() const { return waitFor(std::chrono::milliseconds(0)); }

private:
    std::shared_ptr<State> state_;
};

}  // namespace tarnwick
