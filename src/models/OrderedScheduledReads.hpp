#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <stop_token>
#include <utility>
#include <vector>

#include "models/DatabaseManager.hpp"
#include "models/DatabaseQueryIntent.hpp"

namespace tarnwick {

// Scheduled reads begun together and taken one by one in the caller's order.
// Each `begin` queues its read at once on the intent's read queue, so the
// reads run side by side as far as the queue allows, whatever order they are
// taken in. The first `take` that throws cancels every read not yet started,
// waits for every read begun (the last begun first) and rethrows its error
// unchanged; the other reads' errors are dropped. The destructor does the
// same, so no read outlives the group.
class OrderedScheduledReads {
public:
    OrderedScheduledReads(DatabaseManager& db, DatabaseQueryIntent intent) : db_(db), intent_(intent) {}
    ~OrderedScheduledReads() { finishAll(); }
    OrderedScheduledReads(const OrderedScheduledReads&) = delete;
    OrderedScheduledReads& operator=(const OrderedScheduledReads&) = delete;

    template <typename R>
    class Pending {
    public:
        Pending() = default;

    private:
        friend class OrderedScheduledReads;
        std::shared_ptr<std::future<R>> future_;
    };

    // Queues `operation(reader)` under `label`; `operation` must own what it
    // reads from.
    template <typename F>
    auto begin(AppLogName label, F operation) -> Pending<std::invoke_result_t<F&, Connection&>> {
        using R = std::invoke_result_t<F&, Connection&>;
        Pending<R> pending;
        pending.future_ = std::make_shared<std::future<R>>(
            db_.startScheduledRead(label, std::move(operation), stop_.get_token(), intent_));
        finishers_.push_back([future = pending.future_] {
            if (future->valid()) future->wait();
        });
        return pending;
    }

    // The read's value, waiting for it when it has not ended.
    template <typename R>
    R take(Pending<R>& pending) {
        try {
            return pending.future_->get();
        } catch (...) {
            finishAll();
            throw;
        }
    }

    bool cancelled() const { return stop_.stop_requested(); }

private:
    void finishAll() {
        stop_.request_stop();
        for (auto it = finishers_.rbegin(); it != finishers_.rend(); ++it) (*it)();
        finishers_.clear();
    }

    DatabaseManager& db_;
    DatabaseQueryIntent intent_;
    std::stop_source stop_;
    std::vector<std::function<void()>> finishers_;
};

}  // namespace tarnwick
