#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick {

class Connection;

// One local day of one input source whose daily statistics are rescored.
struct DailyStatsPartition {
    std::string date;           // "yyyy-MM-dd", local
    std::string inputSourceId;  // trimmed; empty when absent

    bool operator==(const DailyStatsPartition&) const = default;
    // By input source, then date: every stored list.
    static bool storageOrder(const DailyStatsPartition& a, const DailyStatsPartition& b);
    // By date, then input source: the writes of one source.
    static bool applyOrder(const DailyStatsPartition& a, const DailyStatsPartition& b);
};

// The stored form: [{"date": ..., "inputSourceId": ...}, ...] in storage order.
std::string pendingPartitionsJson(std::vector<DailyStatsPartition> partitions);
// Throws CanonicalRescoreError(invalidPendingPartitionsJSON) for an unreadable list.
std::vector<DailyStatsPartition> parsePendingPartitionsJson(const std::string& json);

class CanonicalRescoreError : public std::runtime_error {
public:
    enum class Code { stage2NotComplete, lockUnavailable, lockLost, invalidPendingPartitionsJSON };
    explicit CanonicalRescoreError(Code code);
    Code code() const { return code_; }

private:
    Code code_;
};

// The lease and the resumable state of the canonical daily-statistics
// rescore. Each operation runs inside the caller's transaction.
class ReScoreEngine {
public:
    static constexpr const char* kCanonicalRescoreLockName = "daily_stats_canonical_rescore";
    static constexpr std::int64_t kCanonicalRescoreRepairVersion = 1;
    static constexpr std::int64_t kLeaseStaleAfterMs = 60'000;

    struct RescoreLockLease {
        std::string owner;  // upper-case UUID text, new for every run
        std::int64_t generation = 0;
        bool operator==(const RescoreLockLease&) const = default;
    };
    struct PendingCanonicalRescoreState {
        std::string state;
        std::optional<std::string> lockOwner;
        std::optional<std::int64_t> lockGeneration;
        std::optional<std::string> activeInputSourceId;
        std::optional<std::string> earliestAffectedDate;
        std::optional<std::string> pendingPartitionsJSON;
        bool operator==(const PendingCanonicalRescoreState&) const = default;
    };

    // Takes the lease when it is free or its heartbeat is older than 60 s;
    // throws lockUnavailable while another holder is live.
    static RescoreLockLease acquireRescoreLock(Connection& db, const std::string& lockName, const std::string& owner,
                                               std::int64_t nowMs);
    // Throws lockLost unless this lease still holds the row.
    static void heartbeatRescoreLock(Connection& db, const std::string& lockName, const RescoreLockLease& lease,
                                     std::int64_t nowMs);
    // Runs `body` only while the lease holds, before and after it; throws lockLost otherwise.
    static void withVerifiedRescoreLease(Connection& db, const std::string& lockName, const RescoreLockLease& lease,
                                         const std::function<void(Connection&)>& body);
    static void deleteRescoreLock(Connection& db, const std::string& lockName, const RescoreLockLease& lease);

    // Replaces the state row. With a guard (the lease, else the stored owner
    // and generation) the write is dropped, with a warning, once that
    // holding has ended.
    struct StateWrite {
        std::string state;
        std::optional<std::string> lockOwner;
        std::optional<std::int64_t> lockGeneration;
        std::optional<RescoreLockLease> guardLease;
        std::string lockName = kCanonicalRescoreLockName;
        std::int64_t repairVersion = kCanonicalRescoreRepairVersion;
        std::optional<std::string> activeInputSourceId;
        std::optional<std::string> earliestAffectedDate;
        std::optional<std::string> pendingPartitionsJSON;
    };
    static void writeRescoreState(Connection& db, const StateWrite& write, std::int64_t nowMs);
    // The state row while a run is in flight; none otherwise.
    static std::optional<PendingCanonicalRescoreState> readPendingCanonicalRescoreState(Connection& db,
                                                                                         std::int64_t repairVersion);
    static void markRescoreRequiresReview(Connection& db, std::int64_t repairVersion,
                                          std::optional<std::int64_t> lockGeneration,
                                          const std::optional<std::string>& lockOwner, std::int64_t nowMs);
};

}  // namespace tarnwick
