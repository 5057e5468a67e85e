#include "classification/WordEventHistoricalDedupeRepair.hpp"

#include <chrono>

#include <algorithm>
#include <set>
#include <vector>

#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/db/Connection.hpp"
#include "models/queries/OverviewProjectionQueries.hpp"
#include "models/records/RecordMapping.hpp"

namespace tarnwick {

namespace {

using Repair = WordEventHistoricalDedupeRepair;
constexpr const char* kPairSavepoint = "cwe_pipeline_v1_dedupe_pair";

void expectOneChange(Connection& db, const std::string& prefix, const std::string& suffix) {
    const auto changed = record_detail::changes(db);
    if (changed != 1) throw DatabaseError(1, prefix + std::to_string(changed) + suffix);
}

bool wordEventExists(Connection& db, std::int64_t id) {
    return db.fetchOne<bool>("SELECT EXISTS(SELECT 1 FROM word_events WHERE id = ?)", id).value_or(false);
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
    const auto dependents = db.fetchOne<std::optional<std::int64_t>>(
        "SELECT\n  (SELECT COUNT(*) FROM keystroke_replay WHERE word_event_id = ?)\n  +\n"
        "  (SELECT COUNT(*) FROM error_patterns WHERE word_event_id = ?)",
        pipelineId, pipelineId);
    if (dependents && *dependents && **dependents != 0) {
        throw DatabaseError(1, "pipeline_v1_legacy companion has dependent rows");
    }
    db.run("UPDATE word_events SET\n"
           "  error_types = COALESCE((SELECT error_types FROM word_events WHERE id = ?1), error_types),\n"
           "  error_positions = COALESCE((SELECT error_positions FROM word_events WHERE id = ?1), error_positions),\n"
           "  error_keys = COALESCE((SELECT error_keys FROM word_events WHERE id = ?1), error_keys),\n"
           "  intended_keys = COALESCE((SELECT intended_keys FROM word_events WHERE id = ?1), intended_keys),\n"
           "  classified_at_ms = COALESCE((SELECT classified_at_ms FROM word_events WHERE id = ?1), classified_at_ms)\n"
           "WHERE id = ?2",
           pipelineId, legacyId);
    expectOneChange(db, "legacy word_event merge updated ", " rows");
    db.run("DELETE FROM word_events WHERE id = ? AND event_source = 'pipeline_v1_legacy'", pipelineId);
    expectOneChange(db, "pipeline_v1_legacy delete removed ", " rows");
    db.run("UPDATE word_event_repair_pairs SET status = 'merged'\n"
           "WHERE repair_kind = ? AND repair_version = ? AND legacy_id = ? AND status = 'pending'",
           Repair::kRepairKind, Repair::kRepairVersion, legacyId);
    expectOneChange(db, "repair pair marker update changed ", " rows");
    db.run("UPDATE data_repairs SET merged_count = merged_count + 1, deleted_count = deleted_count + 1,\n"
           "  last_processed_id = ?, notes = 'runtime repair merged pair'\nWHERE id = ?",
           legacyId, runId);
}

void markPairSkipped(std::int64_t legacyId, std::int64_t runId, Connection& db) {
    db.run("UPDATE word_event_repair_pairs SET status = 'skipped_missing'\n"
           "WHERE repair_kind = ? AND repair_version = ? AND legacy_id = ?",
           Repair::kRepairKind, Repair::kRepairVersion, legacyId);
    db.run("UPDATE data_repairs SET skipped_missing_count = skipped_missing_count + 1,\n"
           "  last_processed_id = ?, notes = 'runtime repair skipped missing pair'\nWHERE id = ?",
           legacyId, runId);
}

void rollBackPairQuietly(Connection& db) {
    try {
        db.execute(std::string("ROLLBACK TO SAVEPOINT ") + kPairSavepoint);
    } catch (const std::exception& error) {
        logCaughtError("word_event_historical_dedupe_repair.roll_back_pair", error);
    }
    try {
        db.execute(std::string("RELEASE SAVEPOINT ") + kPairSavepoint);
    } catch (const std::exception& error) {
        logCaughtError("word_event_historical_dedupe_repair.release_pair", error);
    }
}

}  // namespace

void WordEventHistoricalDedupeRepair::mergePair(std::int64_t legacyId, std::int64_t pipelineId, std::int64_t runId,
                                                Connection& db) {
    db.execute(std::string("SAVEPOINT ") + kPairSavepoint);
    try {
        if (wordEventExists(db, legacyId) && wordEventExists(db, pipelineId)) {
            mergeExistingPair(legacyId, pipelineId, runId, db);
            db.execute(std::string("RELEASE SAVEPOINT ") + kPairSavepoint);
            return;
        }
        markPairSkipped(legacyId, runId, db);
        db.execute(std::string("RELEASE SAVEPOINT ") + kPairSavepoint);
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
    db.run("UPDATE word_event_repair_pairs SET status = 'failed'\n"
           "WHERE repair_kind = ? AND repair_version = ? AND legacy_id = ? AND status = 'pending'",
           kRepairKind, kRepairVersion, legacyId);
    db.run("UPDATE data_repairs SET failed_count = failed_count + 1, last_processed_id = ?, notes = ?\nWHERE id = ?",
           legacyId, "runtime repair failed pair: " + text, runId);
}

WordEventHistoricalDedupeRepairResult WordEventHistoricalDedupeRepair::run(Connection& db, std::int64_t nowMs,
                                                                           int batchSize,
                                                                           std::optional<std::chrono::milliseconds> budget) {
    const auto deadline = budget ? std::chrono::steady_clock::now() + *budget : std::chrono::steady_clock::time_point::max();
    WordEventHistoricalDedupeRepairResult result;
    if (!db.tableExists("data_repairs") || !db.tableExists("word_event_repair_pairs")) return result;

    auto latest = db.prepare(
        "SELECT id, status FROM data_repairs WHERE repair_kind = ? AND repair_version = ?\nORDER BY id DESC\nLIMIT 1");
    latest.bindAll(kRepairKind, kRepairVersion);
    if (!latest.step()) return result;
    const std::int64_t runId = latest.columnInt64(0);
    const std::string status = latest.columnText(1);
    if (status == "complete_all_runnable_pairs" || status == "requires_review") {
        result.finalized = true;
        result.status = status;
        return result;
    }
    if (status != "pending_runtime_repair" && status != "running") {
        result.status = status;
        return result;
    }

    db.run("UPDATE data_repairs SET status = 'running', notes = 'runtime repair running' WHERE id = ?", runId);
    auto pending = db.prepare(
        "SELECT legacy_id, pipeline_id FROM word_event_repair_pairs\n"
        "WHERE repair_kind = ? AND repair_version = ? AND status = 'pending'\nORDER BY legacy_id ASC\nLIMIT ?");
    pending.bindAll(kRepairKind, kRepairVersion, std::int64_t{std::max(batchSize, 1)});
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
    while (pending.step()) pairs.emplace_back(pending.columnInt64(0), pending.columnInt64(1));

    std::size_t handled = 0;
    std::set<std::string> mergedDays;
    for (const auto& [legacyId, pipelineId] : pairs) {
        // The rest stay pending for the next batch once the budget is spent.
        if (handled > 0 && std::chrono::steady_clock::now() >= deadline) break;
        ++handled;
        try {
            const auto day = db.fetchOne<std::optional<std::string>>(
                "SELECT strftime('%Y-%m-%d', timestamp / 1000, 'unixepoch', 'localtime') FROM word_events WHERE id = ?",
                legacyId);
            mergePair(legacyId, pipelineId, runId, db);
            if (day && *day) mergedDays.insert(**day);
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

    const auto stillPending = db.fetchOne<std::int64_t>(
        "SELECT COUNT(*) FROM word_event_repair_pairs\nWHERE repair_kind = ? AND repair_version = ? AND status = 'pending'",
        kRepairKind, kRepairVersion);
    result.finalized = !stillPending || *stillPending == 0;
    const auto failedCount =
        db.fetchOne<std::optional<std::int64_t>>("SELECT failed_count FROM data_repairs WHERE id = ?", runId)
            .value_or(std::nullopt);
    const bool requiresReview = result.finalized && failedCount && *failedCount > 0;
    result.status = !result.finalized ? "running" : requiresReview ? "requires_review" : "complete_all_runnable_pairs";
    if (result.finalized) {
        db.run("UPDATE data_repairs SET finished_ms = ?, status = ?, notes = ? WHERE id = ?", nowMs, *result.status,
               requiresReview ? "runtime repair completed with failed pairs"
                              : "runtime repair completed all runnable pairs",
               runId);
    }
    result.processed = static_cast<int>(handled);
    return result;
}

}  // namespace tarnwick
