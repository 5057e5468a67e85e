#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The historical dedupe repair's reads and writes over `word_events`, the
// frozen pairs of `word_event_repair_pairs` and the runs of `data_repairs`.
// A repair is named by its kind and version. Each runs one statement inside
// the caller's write, unless it says two, and throws the database's error
// unchanged.
namespace tarnwick {
class Connection;
}

namespace tarnwick::word_event_historical_dedupe_repair_queries {

// The newest run of the repair: its id and status ("" where none is stored).
struct RepairRun {
    std::int64_t id = 0;
    std::string status;
};
// None without any run. Prepared afresh.
std::optional<RepairRun> latestRun(Connection& db, std::string_view repairKind, std::int64_t repairVersion);

// Marks the run `runId` running. Cached.
void markRunRunning(Connection& db, std::int64_t runId);

struct RepairPair {
    std::int64_t legacyId = 0;
    std::int64_t pipelineId = 0;
};
// Up to `limit` pending pairs of the repair, by legacy id. Prepared afresh.
std::vector<RepairPair> pendingPairs(Connection& db, std::string_view repairKind, std::int64_t repairVersion,
                                     std::int64_t limit);

// The local day key of the word `id`, as SQLite's 'localtime' gives it;
// none without the word or its time. Cached.
std::optional<std::string> wordEventDayKey(Connection& db, std::int64_t id);

// Whether the word `id` exists. Cached.
bool wordEventExists(Connection& db, std::int64_t id);

// The replayed keystrokes and error patterns that name the word `id`. Cached.
std::int64_t dependentRowCount(Connection& db, std::int64_t id);

// The legacy word `legacyId` takes each classification column the word
// `pipelineId` holds; the rows changed. Cached.
std::int64_t mergeClassification(Connection& db, std::int64_t pipelineId, std::int64_t legacyId);

// Deletes the companion `pipelineId` stored as 'pipeline_v1_legacy'; the rows changed. Cached.
std::int64_t deleteLegacyCompanion(Connection& db, std::int64_t pipelineId);

// Marks the pending pair of `legacyId` merged; the rows changed. Cached.
std::int64_t markPairMerged(Connection& db, std::string_view repairKind, std::int64_t repairVersion,
                            std::int64_t legacyId);

// Counts a merged pair (a merge and a delete) on the run `runId`, at `legacyId`. Cached.
void countMergedPair(Connection& db, std::int64_t legacyId, std::int64_t runId);

// Marks the pair of `legacyId` skipped for a missing row, and counts it on
// the run `runId`, at `legacyId`. Two statements, cached.
void recordSkippedPair(Connection& db, std::string_view repairKind, std::int64_t repairVersion, std::int64_t legacyId,
                       std::int64_t runId);

// Marks the pending pair of `legacyId` failed, and counts it on the run
// `runId`, at `legacyId`, with `notes`. Two statements, cached.
void recordFailedPair(Connection& db, std::string_view repairKind, std::int64_t repairVersion, std::int64_t legacyId,
                      std::int64_t runId, const std::string& notes);

// The pairs of the repair still pending. Cached.
std::int64_t pendingPairCount(Connection& db, std::string_view repairKind, std::int64_t repairVersion);

// The failed pairs counted on the run `runId`; none without the run or a count. Cached.
std::optional<std::int64_t> failedPairCount(Connection& db, std::int64_t runId);

// Ends the run `runId` at `finishedMs` with its final status and notes. Cached.
void finishRun(Connection& db, std::int64_t runId, std::int64_t finishedMs, const std::string& status,
               std::string_view notes);

}  // namespace tarnwick::word_event_historical_dedupe_repair_queries
