#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace tarnwick {

// Items handed from any thread to one consumer, which takes them in batches:
// the producer schedules one drain per batch instead of one task per item, and
// never waits for the consumer. At most `capacity` items wait; beyond that the
// oldest waiting item is dropped, so a flood of producers cannot grow memory.
template <typename T>
class PendingBatch {
public:
    explicit PendingBatch(std::size_t capacity) : capacity_(capacity) {}
    PendingBatch(const PendingBatch&) = delete;
    PendingBatch& operator=(const PendingBatch&) = delete;

    // Adds `item`. Returns true when the caller must schedule a drain: the
    // first item since the last `take`.
    bool push(T item) {
        std::optional<T> dropped;  // freed after the lock is released
        std::lock_guard lock(mutex_);
        if (items_.size() >= capacity_) {
            dropped.emplace(std::move(items_.front()));
            items_.pop_front();
            ++dropped_;
        }
        items_.push_back(std::move(item));
        return !std::exchange(drainScheduled_, true);
    }

    // Everything waiting, oldest first; the next `push` schedules a new drain.
    std::deque<T> take() {
        std::lock_guard lock(mutex_);
        drainScheduled_ = false;
        return std::exchange(items_, {});
    }

    // Items dropped because the consumer fell `capacity` items behind.
    std::uint64_t droppedCount() const {
        std::lock_guard lock(mutex_);
        return dropped_;
    }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<T> items_;
    bool drainScheduled_ = false;  // a drain is queued and has not yet taken the items
    std::uint64_t dropped_ = 0;
};

}  // namespace tarnwick
