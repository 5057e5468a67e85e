#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "models/db/ColumnChangeCounter.hpp"
#include "models/db/DatabasePool.hpp"

namespace tarnwick {

// The results of one read by key, kept while no commit of the pool may have
// changed what the read's statements return (see `ColumnChangeCounter`): a
// kept result is the one the read would give again. Holds at most `capacity`
// keys, the oldest dropped first. Thread-safe.
template <typename Key, typename Value>
class KeptReads {
public:
    KeptReads(std::vector<std::string> statements, TableSet tables, std::size_t capacity)
        : capacity_(capacity),
          watch_(std::move(statements), std::move(tables), [weak = std::weak_ptr<Entries>(entries_)] {
              if (auto entries = weak.lock()) entries->clear();
          }) {}

    // `fetch(connection)` in one read of `pool`, or the result kept for `key`.
    template <typename Fetch>
    Value read(DatabasePool& pool, const Key& key, Fetch&& fetch) {
        const auto count = watch_.countBefore(pool);
        return pool.read([&](Connection& db) -> Value {
            if (count && watch_.isCurrent(pool, *count)) {
                std::lock_guard lock(entries_->mutex);
                const auto found = entries_->byKey.find(key);
                if (found != entries_->byKey.end() && found->second.first == *count) return found->second.second;
            }
            Value value = fetch(db);
            // A commit since the count was taken: the result may be newer than what the count names.
            if (count && watch_.isCurrent(pool, *count)) entries_->store(key, *count, value, capacity_);
            return value;
        });
    }

private:
    // Shared with the watch's callback, which may run on the writer after this is gone.
    struct Entries {
        std::mutex mutex;
        std::map<Key, std::pair<std::uint64_t, Value>> byKey;
        std::vector<Key> order;  // oldest first

        void clear() {
            std::lock_guard lock(mutex);
            byKey.clear();
            order.clear();
        }
        void store(const Key& key, std::uint64_t count, const Value& value, std::size_t capacity) {
            std::lock_guard lock(mutex);
            if (byKey.insert_or_assign(key, std::pair(count, value)).second) order.push_back(key);
            while (order.size() > capacity) {
                byKey.erase(order.front());
                order.erase(order.begin());
            }
        }
    };

    const std::size_t capacity_;
    const std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
    ReadChangeWatch watch_;
};

}  // namespace tarnwick
