#include "classification/WordEventHistoricalDedupeRepair.hpp"

#include <chrono>

#include <algorithm>
#include <set>
#include <vector>

#include "diagnostics/CaughtError.hpp"
#include "models/db/Connection.hpp"
#include "models/queries/OverviewProjectionQueries.hpp"
#include "models/queries/WordEventHistoricalDedupeRepairQueries.hpp"
#include "models/records/RecordMapping.hpp"

namespace tarnwick {

namespace {

namespace dedupe_queries = word_event_historical_dedupe_repair_queries;
using Repair = WordEventHistoricalDedupeRepair;
constexpr const char* kPairSavepoint = "cwe_pipeline_v1_dedupe_pair";

void expectOneChange(std::int64_t changed, const std::string& prefix, const std::string& suffix) {
    if (changed != 1) throw DatabaseError(1, prefix + std::to_string(changed) + suffix);
}

std::string errorText(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        // Not a standard exception: no text to note.
    }
    return "unknown error";
}

void mergeExistingPair(std::int64_t legacyId, std::int64_t pipelineId, std::int64_t runId, Connection& db) {
    if (dedupe_queries::dependentRowCount(db, pipelineId) != 0) {
        throw DatabaseError(1, "pipeline_v1_legacy companion has dependent rows");
    }
    expectOneChange(dedupe_queries::mergeClassification(db, pipelineId, legacyId), "legacy word_event merge updated ",
                    " rows");
    expectOneChange(dedupe_queries::deleteLegacyCompanion(db, pipelineId), "pipeline_v1_legacy delete removed ",
                    " rows");
    expectOneChange(dedupe_queries::markPairMerged(db, Repair::kRepairKind, Repair::kRepairVersion, legacyId),
                    "repair pair marker update changed ", " rows");
    dedupe_queries::countMergedPair(db, legacyId, runId);
}

void rollBackPairQuietly(Connection& db) {
    try {
        db.rollBackToSavepoint(kPairSavepoint);
    } catch (const std::exception& error) {
        logCaughtError("word_event_historical_dedupe_repair.roll_back_pair", error);
    }
    try {
        db.releaseSavepoint(kPairSavepoint);
    } catch (const std::exception& error) {
        logCaughtError("word_event_historical_dedupe_repair.release_pair", error);
    }
}

}  // namespace

void WordEventHistoricalDedupeRepair::mergePair(std::int64_t legacyId, std::int64_t pipelineId, std::int64_t runId,
                                                Connection& db) {
    db.savepoint(kPairSavepoint);
    try {
        if (dedupe_queries::wordEventExists(db, legacyId) && dedupe_queries::wordEventExists(db, pipelineId)) {
            mergeExistingPair(legacyId, pipelineId, runId, db);
            db.releaseSavepoint(kPairSavepoint);
            return;
        }
        dedupe_queries::recordSkippedPair(db, kRepairKind, kRepairVersion, legacyId, runId);
        db.releaseSavepoint(kPairSavepoint);
    } catch (...) {
        rollBackPairQuietly(db);
        throw;
    }
    throw RepairPairOutcome{};
}

void WordEventHistoricalDedupeRepair::markPairFailed(std::int64_t legacyId, std::int64_t runId,
                                                     const std::exception_ptr& error, Connection& db) {
    std::string text = errorText(error);
    if (text.size() > kFailureNoteLimit) text.resize(kFailureNoteLimit);
    dedupe_queries::recordFailedPair(db, kRepairKind, kRepairVersion, legacyId, runId,
                                     "runtime repair failed pair: " + text);
}

WordEventHistoricalDedupeRepairResult WordEventHistoricalDedupeRepair::run(Connection& db, std::int64_t nowMs,
                                                                           int batchSize,
                                                                           std::optional<std::chrono::milliseconds> budget) {
    const auto deadline = budget ? std::chrono::steady_clock::now() + *budget : std::chrono::steady_clock::time_point::max();
    WordEventHistoricalDedupeRepairResult result;
    if (!db.tableExists("data_repairs") || !db.tableExists("word_event_repair_pairs")) return result;

    const auto latest = dedupe_queries::latestRun(db, kRepairKind, kRepairVersion);
    if (!latest) return result;
    const std::int64_t runId = latest->id;
    const std::string& status = latest->status;
    if (status == "complete_all_runnable_pairs" || status == "requires_review") {
        result.finalized = true;
        result.status = status;
        return result;
    }
    if (status != "pending_runtime_repair" && status != "running") {
        result.status = status;
        return result;
    }

    dedupe_queries::markRunRunning(db, runId);
    const auto pairs =
        dedupe_queries::pendingPairs(db, kRepairKind, kRepairVersion, std::int64_t{std::max(batchSize, 1)});

    std::size_t handled = 0;
    std::set<std::string> mergedDays;
    for (const auto& [legacyId, pipelineId] : pairs) {
        // The rest stay pending for the next batch once the budget is spent.
        if (handled > 0 && std::chrono::steady_clock::now() >= deadline) break;
        ++handled;
        try {
            const auto day = dedupe_queries::wordEventDayKey(db, legacyId);
            mergePair(legacyId, pipelineId, runId, db);
            if (day) mergedDays.insert(*day);
            ++result.merged;
        } catch (const RepairPairOutcome&) {
            ++result.skippedMissing;
        } catch (...) {
            ++result.failed;
            markPairFailed(legacyId, runId, std::current_exception(), db);
        }
    }

    // A merge removes a word that the overview's bursts counted.
    overview_projection_queries::reprojectOverviewDays(db, {mergedDays.begin(), mergedDays.end()});

    result.finalized = dedupe_queries::pendingPairCount(db, kRepairKind, kRepairVersion) == 0;
    const auto failedCount = dedupe_queries::failedPairCount(db, runId);
    const bool requiresReview = result.finalized && failedCount && *failedCount > 0;
    result.status = !result.finalized ? "running" : requiresReview ? "requires_review" : "complete_all_runnable_pairs";
    if (result.finalized) {
        dedupe_queries::finishRun(db, runId, nowMs, *result.status,
                                  requiresReview ? "runtime repair completed with failed pairs"
                                                 : "runtime repair completed all runnable pairs");
    }
    result.processed = static_cast<int>(handled);
    return result;
}

}  // namespace tarnwick
