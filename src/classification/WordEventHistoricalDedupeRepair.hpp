#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace tarnwick {

class Connection;

// What one batch (or a whole run) of the historical dedupe repair did.
struct WordEventHistoricalDedupeRepairResult {
    int processed = 0;
    int merged = 0;
    int skippedMissing = 0;
    int failed = 0;
    bool finalized = false;
    std::optional<std::string> status;  // the run's status, or "disabled" / "failed"

    bool operator==(const WordEventHistoricalDedupeRepairResult&) const = default;
};

// Merges each legacy word event with its pipeline companion: the legacy row
// takes over the companion's classification and the companion is deleted.
// The pairs were frozen by a schema migration; runs record their progress in
// data_repairs so an interrupted repair resumes with the pairs still pending.
class WordEventHistoricalDedupeRepair {
public:
    WordEventHistoricalDedupeRepair() = delete;

    static constexpr const char* kRepairKind = "pipeline_v1_dedupe";
    static constexpr std::int64_t kRepairVersion = 1;
    static constexpr std::size_t kFailureNoteLimit = 180;

    // A pair one of whose rows no longer exists: thrown by `mergePair`, not a failure.
    struct RepairPairOutcome {
        enum class Case { skippedMissing };
        Case value = Case::skippedMissing;
    };

    // One batch of at most `batchSize` pending pairs, inside the caller's write
    // transaction; database errors outside the per-pair savepoints propagate.
    // With a `budget`, the batch ends once that much time has passed (after at
    // least one pair), so a batch of many pairs holds the writer no longer.
    static WordEventHistoricalDedupeRepairResult run(Connection& db, std::int64_t nowMs, int batchSize,
                                                     std::optional<std::chrono::milliseconds> budget = std::nullopt);
    // Merges one pair in its own savepoint; throws `RepairPairOutcome` for a
    // skipped pair and any other error for a failed one (nothing of it stays).
    static void mergePair(std::int64_t legacyId, std::int64_t pipelineId, std::int64_t runId, Connection& db);
    static void markPairFailed(std::int64_t legacyId, std::int64_t runId, const std::exception_ptr& error,
                               Connection& db);
};

}  // namespace tarnwick
