#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/db/ColumnChangeCounter.hpp"
#include "models/db/DatabasePool.hpp"

namespace tarnwick {

// The results of one read by key, kept while no commit of the pool may have
// changed what the read's statements return (see `ColumnChangeCounter`): a
// kept result is the one the read would give again. A result for which
// `softColumnsDecide` says false is also kept across commits that set soft
// columns only. Holds at most `capacity` keys, the oldest dropped first.
// Thread-safe.
template <typename Key, typename Value>
class KeptReads {
public:
    KeptReads(std::vector<std::string> statements, TableSet tables, std::size_t capacity, TableSet softColumns = {},
              std::function<bool(const Value&)> softColumnsDecide = {})
        : capacity_(capacity),
          softColumnsDecide_(std::move(softColumnsDecide)),
          watch_(std::move(statements), std::move(tables), std::move(softColumns),
                 [weak = std::weak_ptr<Entries>(entries_)](bool) {
                     if (auto entries = weak.lock()) entries->clear();
                 }) {}

    // `fetch(connection)` in one read of `pool`, or the result kept for `key`.
    template <typename Fetch>
    Value read(DatabasePool& pool, const Key& key, Fetch&& fetch) {
        const auto before = watch_.countsBefore(pool);
        return pool.read([&](Connection& db) -> Value { return readAfter(before, pool, db, key, fetch); });
    }

    // The same on `db`, a reader of `pool` in a read transaction that has read
    // nothing yet: its snapshot, taken by the first statement, follows the
    // counts. None while `pool` is not watched yet (this starts the watch):
    // the caller reads what it needs itself, and nothing is kept.
    template <typename Fetch>
    std::optional<Value> readIn(DatabasePool& pool, Connection& db, const Key& key, Fetch&& fetch) {
        const auto before = watch_.countsBeforeIn(pool, db);
        if (!before) return std::nullopt;
        return readAfter(before, pool, db, key, fetch);
    }

    // For a read that asks `db` what to read before reading it: the counts
    // to pass to `readAt`, taken before `db` reads anything. None while `pool`
    // is not watched yet (this starts the watch).
    std::optional<ChangeCounts> countsIn(DatabasePool& pool, Connection& db) {
        return watch_.countsBeforeIn(pool, db);
    }
    // For a read of `pool` that has not begun yet (one queued to run later):
    // the counts to pass to `readAt` on its connection. Watches `pool` from
    // now on; none when it reports no commits.
    std::optional<ChangeCounts> countsBefore(DatabasePool& pool) { return watch_.countsBefore(pool); }
    // The result kept for `key` while it holds; reads nothing.
    std::optional<Value> kept(DatabasePool& pool, const Key& key) {
        const auto counts = watch_.current(pool);
        if (!counts) return std::nullopt;
        std::lock_guard lock(entries_->mutex);
        const auto found = entries_->byKey.find(key);
        if (found == entries_->byKey.end() || !found->second.holdsAt(*counts)) return std::nullopt;
        return found->second.value;
    }
    // `fetch(db)`, or the result kept for `key`, with `before` from `countsIn`
    // on `db` or from `countsBefore` before its read began: without counts
    // nothing is kept.
    template <typename Fetch>
    Value readAt(const std::optional<ChangeCounts>& before, DatabasePool& pool, Connection& db, const Key& key,
                 Fetch&& fetch) {
        return readAfter(before, pool, db, key, fetch);
    }

private:
    template <typename Fetch>
    Value readAfter(const std::optional<ChangeCounts>& before, DatabasePool& pool, Connection& db, const Key& key,
                    Fetch& fetch) {
        if (const auto counts = before ? watch_.current(pool) : std::nullopt) {
            std::lock_guard lock(entries_->mutex);
            const auto found = entries_->byKey.find(key);
            if (found != entries_->byKey.end() && found->second.holdsAt(*counts)) return found->second.value;
        }
        Value value = fetch(db);
        const bool decide = !softColumnsDecide_ || softColumnsDecide_(value);
        // Kept only when no commit since `before` may have changed what was read.
        const auto after = before ? watch_.current(pool) : std::nullopt;
        if (after && before->holdUntil(*after, decide)) {
            entries_->store(key, Entry{*after, decide, value}, capacity_);
        }
        return value;
    }

    struct Entry {
        ChangeCounts counts;
        bool softColumnsDecide = true;
        Value value;
        bool holdsAt(const ChangeCounts& now) const { return counts.holdUntil(now, softColumnsDecide); }
    };
    // Shared with the watch's callback, which may run on the writer after this is gone.
    struct Entries {
        std::mutex mutex;
        std::map<Key, Entry> byKey;
        std::vector<Key> order;  // oldest first

        void clear() {
            std::lock_guard lock(mutex);
            byKey.clear();
            order.clear();
        }
        void store(const Key& key, Entry entry, std::size_t capacity) {
            std::lock_guard lock(mutex);
            if (byKey.insert_or_assign(key, std::move(entry)).second) order.push_back(key);
            while (order.size() > capacity) {
                byKey.erase(order.front());
                order.erase(order.begin());
            }
        }
    };

    const std::size_t capacity_;
    const std::function<bool(const Value&)> softColumnsDecide_;
    const std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
    ReadChangeWatch watch_;
};

}  // namespace tarnwick
