#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

class Connection;

}  // namespace tarnwick

// The lease and the state row of the canonical daily-statistics rescore:
// `daily_stats_rescore_lock` (one row per lock name: its holder, generation
// and heartbeat) and `daily_stats_rescore_state` (one row per repair
// version). Each function runs on the connection it is given, cached, and
// throws the database's error unchanged; the writes need the writer.
namespace tarnwick::re_score_engine_queries {

// The holding of a lock row, as its next holder judges it.
struct LockHolding {
    std::int64_t generation = 0;
    std::int64_t heartbeatMs = 0;
};
// The lock row of `lockName`; none while nobody holds it.
std::optional<LockHolding> lockHolding(Connection& db, const std::string& lockName);
// Stores a first holding of `lockName`: generation 1, acquired and beating at `nowMs`.
void insertLock(Connection& db, const std::string& lockName, const std::string& owner, std::int64_t nowMs);
// Hands the lock row of `lockName` to `owner` at `generation`, acquired and beating at `nowMs`.
void takeOverLock(Connection& db, const std::string& lockName, const std::string& owner, std::int64_t generation,
                  std::int64_t nowMs);
// Renews the heartbeat of the holding; false unless exactly its one row changed.
bool renewLockHeartbeat(Connection& db, const std::string& lockName, const std::string& owner, std::int64_t generation,
                        std::int64_t nowMs);
// Whether exactly one lock row of `lockName` is the holding's (counted).
bool leaseHeld(Connection& db, const std::string& lockName, const std::string& owner, std::int64_t generation);
// Whether a lock row of `lockName` is the holding's (the state write's guard).
bool leaseRowExists(Connection& db, const std::string& lockName, const std::string& owner, std::int64_t generation);
// Removes the lock row of `lockName` while it is the holding's.
void deleteLock(Connection& db, const std::string& lockName, const std::string& owner, std::int64_t generation);

// One write of a repair version's state row; the texts are read during the call only.
struct StateRow {
    std::int64_t repairVersion = 0;
    std::string_view state;
    std::optional<std::string_view> lockOwner;
    std::optional<std::int64_t> lockGeneration;
    std::optional<std::string_view> activeInputSourceId;
    std::optional<std::string_view> earliestAffectedDate;  // "yyyy-MM-dd"
    std::optional<std::string_view> pendingPartitionsJson;
    std::int64_t updatedMs = 0;
};
// Inserts the state row, or replaces every column of the version's row.
void upsertState(Connection& db, const StateRow& row);

// A repair version's state row as stored.
struct StoredState {
    std::string state;
    std::optional<std::string> lockOwner;
    std::optional<std::int64_t> lockGeneration;
    std::optional<std::string> activeInputSourceId;
    std::optional<std::string> earliestAffectedDate;
    std::optional<std::string> pendingPartitionsJson;
};
// The state row of `repairVersion`; none without one, or before the table exists.
std::optional<StoredState> storedState(Connection& db, std::int64_t repairVersion);
// Moves the version's row to 'requires_review' with no holder, where it is
// held at `lockGeneration` or by no generation; false unless exactly that one
// row changed.
bool markStateRequiresReview(Connection& db, std::int64_t repairVersion, std::optional<std::int64_t> lockGeneration,
                             std::int64_t nowMs);

}  // namespace tarnwick::re_score_engine_queries
