#include "models/LayoutResolutionLog.hpp"

#include <sqlite3.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/InputSourceLogName.hpp"
#include "models/DatabaseManager.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {

namespace {

// A new id gets its row; a known one moves its last sighting and adds to its
// count, keeping its first sighting, its stamp and its notes.
constexpr const char* kUpsertSQL =
    "INSERT INTO layout_resolution_log (input_source_id, first_seen_ms, last_seen_ms, occurrence_count) "
    "VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT(input_source_id) DO UPDATE SET last_seen_ms = ?3, occurrence_count = occurrence_count + ?5";
// The stamp is set once.
constexpr const char* kStampSQL =
    "UPDATE layout_resolution_log SET resolved_at_ms = ?1 WHERE input_source_id = ?2 AND resolved_at_ms IS NULL";

// What one flush hands to its write.
struct Batch {
    std::map<std::string, std::int64_t> increments;
    std::map<std::string, std::int64_t> firstSeen;
    std::map<std::string, std::int64_t> lastSeen;
    std::set<std::string> resolves;
    std::int64_t now = 0;
};

// The outcome of one flush's write: the ids stamped, or the error. Shared with
// the write task, which may finish after the flush stopped waiting for it.
struct ResultBox {
    std::mutex mutex;
    std::condition_variable finished;
    std::optional<std::set<std::string>> stamped;
    std::exception_ptr error;
    bool done = false;

    void set(std::optional<std::set<std::string>> value, std::exception_ptr failure) {
        {
            std::lock_guard lock(mutex);
            stamped = std::move(value);
            error = std::move(failure);
            done = true;
        }
        finished.notify_all();
    }
};

std::int64_t valueOr(const std::map<std::string, std::int64_t>& map, const std::string& key, std::int64_t fallback) {
    const auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
}

// Upserts the observations, then stamps the resolves, in one transaction, so an
// id observed and resolved in one batch gets its row and its stamp together.
// Returns the ids whose stamp was written.
std::set<std::string> writeBatch(DatabaseManager& database, const Batch& batch) {
    const auto counted = database.beginAsyncOperation();  // ends the count on every path
    auto stamped = counted.pool().write([&](Connection& writer) {
        for (const auto& [id, count] : batch.increments) {
            writer.run(kUpsertSQL, id, valueOr(batch.firstSeen, id, batch.now), valueOr(batch.lastSeen, id, batch.now),
                       count, count);
        }
        std::set<std::string> ids;
        for (const auto& id : batch.resolves) {
            writer.run(kStampSQL, batch.now, id);
            if (sqlite3_changes(writer.handle()) > 0) ids.insert(id);
        }
        return ids;
    });
    // Logged once committed: a stamp that a later statement rolled back was never written.
    for (const auto& id : stamped) {
        AppLog::info(AppLog::EventID::layoutResolutionLogLayoutResolutionResolvedInputSourceIdResolvedAtMs,
                     {AppLog::Field::name(AppLog::FieldKey::inputSourceId, inputSourceLogName(id))});
    }
    return stamped;
}

}  // namespace

LayoutResolutionLog& LayoutResolutionLog::shared() {
    // Never released: the resolver may report until the process ends.
    static auto* const instance = new LayoutResolutionLog(DatabaseManager::shared().shared_from_this());
    return *instance;
}

LayoutResolutionLog::WallClockMs LayoutResolutionLog::defaultClock() {
    return [] { return currentTimeMs(); };
}

LayoutResolutionLog::LayoutResolutionLog(std::shared_ptr<DatabaseManager> database, WallClockMs clock,
                                         std::chrono::milliseconds writeTimeout)
    : database_(std::move(database)), clock_(std::move(clock)), writeTimeout_(writeTimeout) {}

LayoutResolutionLog::~LayoutResolutionLog() = default;

void LayoutResolutionLog::recordObservation(const std::string& inputSourceID) {
    if (inputSourceID.empty()) return;
    const std::int64_t t = clock_();
    queue_.async([this, inputSourceID, t] { observe(inputSourceID, t); });
}

void LayoutResolutionLog::markResolved(const std::string& inputSourceID) {
    if (inputSourceID.empty()) return;
    queue_.async([this, inputSourceID] { resolve(inputSourceID); });
}

void LayoutResolutionLog::waitUntilIdle() {
    queue_.sync([] {});
}

void LayoutResolutionLog::observe(const std::string& id, std::int64_t t) {
    if (seenThisSession_.insert(id).second) {
        AppLog::info(AppLog::EventID::layoutResolutionLogLayoutResolutionUnmappedInputSourceId,
                     {AppLog::Field::name(AppLog::FieldKey::inputSourceId, inputSourceLogName(id))});
        pendingFirstSeen_[id] = t;
    }
    pendingIncrements_[id] += 1;
    pendingLastSeen_[id] = t;
    flush();
}

void LayoutResolutionLog::resolve(const std::string& id) {
    if (resolvedSet_.contains(id)) return;
    // Only an id observed as unmapped in this process is ever stamped.
    const bool qualifies =
        seenThisSession_.contains(id) || persistedOccurrences_.contains(id) || pendingIncrements_.contains(id);
    if (!qualifies) return;
    pendingResolves_.insert(id);
    flush();
}

void LayoutResolutionLog::flush() {
    if (pendingIncrements_.empty() && pendingResolves_.empty()) return;
    auto batch = std::make_shared<Batch>();
    batch->increments = std::exchange(pendingIncrements_, {});
    batch->firstSeen = std::exchange(pendingFirstSeen_, {});
    batch->lastSeen = std::exchange(pendingLastSeen_, {});
    batch->resolves = std::exchange(pendingResolves_, {});
    batch->now = clock_();

    auto box = std::make_shared<ResultBox>();
    TaskPool::shared().submit(TaskPriority::utility, [database = database_, batch, box] {
        try {
            box->set(writeBatch(*database, *batch), nullptr);
        } catch (...) {
            box->set(std::nullopt, std::current_exception());
        }
    });

    // Blocks the queue: later requests wait and go into the next flushes.
    std::optional<std::set<std::string>> stamped;
    std::exception_ptr error;
    {
        std::unique_lock lock(box->mutex);
        if (box->finished.wait_for(lock, writeTimeout_, [&] { return box->done; })) {
            stamped = box->stamped;
            error = box->error;
        } else {
            // The task may still finish; its outcome is ignored.
            error = std::make_exception_ptr(
                DatabaseError(SQLITE_ERROR, "layout_resolution_log DatabaseManager write timed out"));
        }
    }

    if (error) {
        AppLog::error(AppLog::EventID::layoutResolutionLogLayoutResolutionLogFlushFailed, {}, error);
    } else if (stamped) {
        resolvedSet_.insert(stamped->begin(), stamped->end());
    }
    // A dropped batch counts too, so its ids still qualify for a resolve.
    for (const auto& [id, count] : batch->increments) persistedOccurrences_[id] += count;
}

}  // namespace tarnwick
