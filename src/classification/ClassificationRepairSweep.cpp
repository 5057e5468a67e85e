#include "classification/ClassificationRepairSweep.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/UnclassifiedWordsIndex.hpp"
#include "models/queries/ClassificationRepairSweepQueries.hpp"
#include "models/queries/ErrorTypeStatsQueries.hpp"
#include "models/queries/UnclassifiedWordsQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/BuildInfo.hpp"
#include "shared/CancellationError.hpp"
#include "shared/Formatters.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/Preferences.hpp"
#include "shared/StepSize.hpp"
#include "shared/UnicodeText.hpp"
#include "shared/UserActivity.hpp"

namespace tarnwick {

namespace {

namespace sweep_queries = classification_repair_sweep_queries;
constexpr const char* kKeyStatsSavepoint = "cwe_sweep_key_stats_aggregate";

std::unique_ptr<ClassificationRepairSweep>& sharedSweepSlot() {
    static std::unique_ptr<ClassificationRepairSweep> sweep;
    return sweep;
}
std::mutex& sharedSweepMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string errorTypesText(const std::vector<ErrorClassifier::ErrorType>& types) {
    return types.empty() ? std::string("[]") : errorTypesJson(types);
}

void releaseSavepointQuietly(Connection& db, bool rollBack) {
    if (rollBack) {
        try {
            db.rollBackToSavepoint(kKeyStatsSavepoint);
        } catch (const std::exception& error) {
            logCaughtError("classification_repair_sweep.roll_back_key_stats", error);
        }
    }
    try {
        db.releaseSavepoint(kKeyStatsSavepoint);
    } catch (const std::exception& error) {
        logCaughtError("classification_repair_sweep.release_key_stats", error);
    }
}

AppLog::Field countField(AppLog::FieldKey key, int value) { return AppLog::Field::integer(key, value); }

}  // namespace

ClassificationRepairSweep::ClassificationRepairSweep(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {
    if (!dependencies_.dbManager || !dependencies_.classify) {
        throw std::invalid_argument("ClassificationRepairSweep needs a database and a classifier");
    }
    // The same counters as the classification pipeline's, unless a test gives its own.
    if (!dependencies_.statistics.applyDaily)
        dependencies_.statistics.applyDaily = &error_type_stats_queries::fetchDailyStatRow;
    if (!dependencies_.statistics.applyKeyStats) {
        dependencies_.statistics.applyKeyStats = &error_type_stats_queries::applyErrorTypeKeyStats;
    }
    if (!dependencies_.appVersionProvider) {
        dependencies_.appVersionProvider = [] {
            const std::string version = build::kApplicationVersion;
            return version.empty() ? std::string("unknown") : version;
        };
    }
    if (!dependencies_.nowMs) dependencies_.nowMs = [] { return currentTimeMs(); };
}

void ClassificationRepairSweep::configureShared(Dependencies dependencies) {
    std::lock_guard lock(sharedSweepMutex());
    sharedSweepSlot() = std::make_unique<ClassificationRepairSweep>(std::move(dependencies));
}

ClassificationRepairSweep& ClassificationRepairSweep::shared() {
    std::lock_guard lock(sharedSweepMutex());
    if (!sharedSweepSlot()) throw std::logic_error("ClassificationRepairSweep::shared() before configureShared");
    return *sharedSweepSlot();
}

bool ClassificationRepairSweep::killSwitch(const char* key) const {
    const Preferences& preferences = dependencies_.preferences ? *dependencies_.preferences : Preferences::standard();
    return preferences.boolean(key);
}

std::int64_t ClassificationRepairSweep::now() const { return dependencies_.nowMs(); }

// --- the sweep of unstamped corrected words

ClassificationRepairSweep::SweepCounts ClassificationRepairSweep::sweepUnclassified() {
    std::lock_guard actor(actor_);
    SweepCounts counts;
    if (killSwitch(kSweepKillSwitch)) return counts;
    const std::string version = dependencies_.appVersionProvider();
    const std::stop_token stop = dependencies_.dbManager->backgroundStopToken();

    std::vector<Candidate> candidates;
    try {
        counts.reset = resetQuarantinedForNewAppVersion(version);
        candidates = fetchCandidates();
    } catch (const std::exception& error) {
        if (stop.stop_requested()) {
            DatabaseManager::logBackgroundJobStopped();
            return {};
        }
        AppLog::error(AppLog::EventID::classificationRepairSweepCweClassificationSweepStartupSkipped, {}, error);
        return {};
    }

    for (const auto& candidate : candidates) {
        // Out of the way of typing and of a tab's load, as the history fills
        // (the lock held meanwhile orders the sweep's own background jobs only).
        user_activity::waitUntilIdle(stop);
        if (stop.stop_requested()) {
            DatabaseManager::logBackgroundJobStopped();
            return counts;
        }
        try {
            if (repairCandidate(candidate)) ++counts.repaired;
        } catch (const std::exception& error) {
            // Quitting refused the write: no fault of the row, which stays as it was.
            if (stop.stop_requested()) {
                DatabaseManager::logBackgroundJobStopped();
                return counts;
            }
            ++counts.failed;
            if (recordRetry(candidate, version)) ++counts.quarantined;
            AppLog::error(AppLog::EventID::classificationRepairSweepCweClassificationSweepFailedId,
                          {AppLog::Field::integer(AppLog::FieldKey::id, candidate.id)}, error);
        }
    }
    counts.attempted = static_cast<int>(candidates.size());
    if (counts.attempted > 0 || counts.reset > 0) {
        AppLog::info(AppLog::EventID::classificationRepairSweepCweClassificationSweepAttemptedRepairedFailedQuarantinedReset,
                     {countField(AppLog::FieldKey::attemptCount, counts.attempted),
                      countField(AppLog::FieldKey::repairedCount, counts.repaired),
                      countField(AppLog::FieldKey::failedCount, counts.failed),
                      countField(AppLog::FieldKey::quarantinedCount, counts.quarantined),
                      countField(AppLog::FieldKey::resetCount, counts.reset)});
    }
    if (counts.repaired > 0) wordsClassified().emit();
    return counts;
}

Signal<>& ClassificationRepairSweep::wordsClassified() {
    static Signal<> signal;
    return signal;
}

int ClassificationRepairSweep::resetQuarantinedForNewAppVersion(const std::string& version) {
    std::lock_guard actor(actor_);
    ensureUnclassifiedIndex();
    // Found in a short read, released in a short write.
    const auto ids =
        dependencies_.dbManager->scheduledRead("classification_repair_sweep.quarantined_ids", [&](Connection& db) {
            return sweep_queries::quarantinedIdsOfOtherVersions(
                db, version, std::int64_t{std::max(0, dependencies_.quarantineResetCap)});
        });
    if (ids.empty()) return 0;
    return dependencies_.dbManager->withCountedPool([&](DatabasePool& pool) {
        return pool.write(
            [&](Connection& db) { return static_cast<int>(sweep_queries::releaseQuarantined(db, version, ids)); });
    });
}

std::vector<ClassificationRepairSweep::Candidate> ClassificationRepairSweep::fetchCandidates() {
    ensureUnclassifiedIndex();
    return dependencies_.dbManager->scheduledRead("classification_repair_sweep.candidates", [&](Connection& db) {
        return sweep_queries::oldestCandidates(db, std::int64_t{dependencies_.maxRetries},
                                               std::int64_t{std::max(0, dependencies_.maxRowsPerRun)});
    });
}

void ClassificationRepairSweep::ensureUnclassifiedIndex() {
    auto& database = *dependencies_.dbManager;
    const bool present = database.scheduledRead("classification_repair_sweep.unclassified_index",
                                                [](Connection& db) { return unclassified_words_queries::indexExists(db); });
    if (present) return;
    // Once per database: one pass over the words, on the writer, seconds on a
    // long history. It starts while the user is idle and the writer has had
    // a lull, and gives the writer up to any write asked for meanwhile, to
    // start again at the next lull: every write of the program would wait
    // behind it otherwise. Its statistics are read from the index alone;
    // without them the next optimize at open would analyse the whole table.
    const std::stop_token stop = database.backgroundStopToken();
    for (;;) {
        user_activity::waitUntilIdle(stop);
        if (stop.stop_requested()) throw CancellationError();
        const auto built = database.withCountedPool([&](DatabasePool& pool) -> std::optional<bool> {
            if (pool.writerQuietFor() < dependencies_.indexBuildLull) return std::nullopt;
            return pool.writeGivingWay([](Connection& db) { sweep_queries::buildUnclassifiedIndex(db); });
        });
        if (built == true) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool ClassificationRepairSweep::repairCandidate(const Candidate& c) {
    std::lock_guard actor(actor_);
    const auto first = text::characters(c.firstAttempt);
    const auto final = text::characters(c.finalWord);
    const auto types = dependencies_.classify(first, final, std::nullopt, ErrorClassifier::ClassificationSignal{});
    sweep_queries::StampColumns stamp;
    stamp.errorTypes = errorTypesText(types);
    if (const auto details = computeErrorDetails(first, final, types)) {
        stamp.errorPositions = integersJson(details->positions);
        stamp.errorKeys = stringsJson(details->errorKeys);
        stamp.intendedKeys = stringsJson(details->intendedKeys);
    }
    stamp.classifiedAtMs = now();
    const std::string dayKey =
        formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(c.timestamp)));

    return dependencies_.dbManager->withCountedPool([&](DatabasePool& pool) {
        return pool.write([&](Connection& db) {
            if (sweep_queries::stampCandidate(db, c.id, c.attemptId, stamp) < 1) return false;
            if (!types.empty()) dependencies_.statistics.applyDaily(dayKey, c.inputSourceId, types, db);
            try {
                db.savepoint(kKeyStatsSavepoint);
            } catch (const std::exception& error) {
                AppLog::error(AppLog::EventID::classificationRepairSweepCweClassificationSweepKeyStatAggregationFailedAfterCanonicalStamp,
                              {}, error);
                return true;
            }
            try {
                dependencies_.statistics.applyKeyStats(c.id, db);
                db.releaseSavepoint(kKeyStatsSavepoint);
            } catch (const std::exception& error) {
                releaseSavepointQuietly(db, true);
                AppLog::error(AppLog::EventID::classificationRepairSweepCweClassificationSweepKeyStatAggregationFailedAfterCanonicalStamp,
                              {}, error);
            }
            return true;
        });
    });
}

bool ClassificationRepairSweep::recordRetry(const Candidate& c, const std::string& version) {
    std::lock_guard actor(actor_);
    const std::int64_t stamp = now();
    const int maxRetries = dependencies_.maxRetries;
    try {
        dependencies_.dbManager->withCountedPool([&](DatabasePool& pool) {
            pool.write([&](Connection& db) {
                const auto stored = sweep_queries::unstampedRetryCount(db, c.id, c.attemptId);
                if (!stored) return;
                const std::int64_t newCount = *stored + 1;
                const bool quarantine = newCount >= maxRetries;
                sweep_queries::recordRetry(
                    db, c.id, c.attemptId, newCount,
                    quarantine ? std::optional(sweep_queries::Quarantine{stamp, version}) : std::nullopt);
            });
        });
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::classificationRepairSweepCweClassificationSweepFailedToRecordRetryId,
                      {AppLog::Field::integer(AppLog::FieldKey::id, c.id)}, error);
    }
    return c.retryCount + 1 >= maxRetries;
}

// --- the historical dedupe repair and its follow-up

WordEventHistoricalDedupeRepairResult ClassificationRepairSweep::runHistoricalDedupeRepair() {
    std::lock_guard actor(actor_);
    if (killSwitch(kDedupeKillSwitch)) return {0, 0, 0, 0, false, std::string("disabled")};
    WordEventHistoricalDedupeRepairResult total;
    WordEventHistoricalDedupeRepairResult batch;
    // Each batch records its progress; a quit between or in batches resumes at the next start.
    const std::stop_token stop = dependencies_.dbManager->backgroundStopToken();
    try {
        do {
            if (stop.stop_requested()) {
                DatabaseManager::logBackgroundJobStopped();
                return total;
            }
            const std::int64_t batchNow = now();
            batch = dependencies_.dbManager->withCountedPool([&](DatabasePool& pool) {
                return pool.write([&](Connection& db) {
                    return WordEventHistoricalDedupeRepair::run(db, batchNow, kDedupeBatchCap, kDedupeBatchBudget);
                });
            });
            total.processed += batch.processed;
            total.merged += batch.merged;
            total.skippedMissing += batch.skippedMissing;
            total.failed += batch.failed;
        } while (batch.processed >= 1 && !batch.finalized);
    } catch (const std::exception& error) {
        if (stop.stop_requested()) {
            DatabaseManager::logBackgroundJobStopped();
            return total;
        }
        AppLog::error(AppLog::EventID::classificationRepairSweepCweHistoricalRepairFailed, {}, error);
        return {0, 0, 0, 1, false, std::string("failed")};
    }
    total.finalized = batch.finalized;
    total.status = batch.status;
    const std::vector<AppLog::Field> fields{countField(AppLog::FieldKey::updatedCount, total.processed),
                                            countField(AppLog::FieldKey::mergedCount, total.merged),
                                            countField(AppLog::FieldKey::skippedCount, total.skippedMissing),
                                            countField(AppLog::FieldKey::failedCount, total.failed)};
    if (total.status == "requires_review") {
        AppLog::warning(AppLog::EventID::classificationRepairSweepEventL156, fields);
    } else if (total.processed >= 1) {
        AppLog::info(AppLog::EventID::classificationRepairSweepEventL158, fields);
    }
    return total;
}

bool ClassificationRepairSweep::isFollowUpRescoreOwed() {
    std::lock_guard actor(actor_);
    try {
        return dependencies_.dbManager->scheduledRead(
            "classification_repair_sweep.is_follow_up_rescore_owed",
            [](Connection& db) {
                if (!db.tableExists("data_repairs")) return false;
                const auto latest = sweep_queries::latestRepairRun(db, WordEventHistoricalDedupeRepair::kRepairKind,
                                                                   WordEventHistoricalDedupeRepair::kRepairVersion);
                if (!latest || latest->status != "complete_all_runnable_pairs") return false;
                const std::int64_t merged = latest->mergedCount;
                const auto first = fetchSettingValue(db, kFollowUpRescoreMarker);
                const auto second = fetchSettingValue(db, kFollowUpCountsRescoreMarker);
                if (first != "1" && merged >= 1) return true;
                if (second == "1") return false;
                if (merged < 1) return sweep_queries::excludedWordEventsExist(db);
                return true;
            },
            DatabaseQueryIntent::batch);
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::classificationRepairSweepCweHistoricalRepairStage4FollowUpOwedCheckFailed, {},
                      error);
        return false;
    }
}

std::vector<std::pair<std::string, std::string>> ClassificationRepairSweep::followUpRescorePartitions(
    Connection& db, std::int64_t afterId, std::int64_t throughId) {
    if (!db.tableExists("word_event_repair_pairs") || !db.tableExists("word_events")) return {};
    return sweep_queries::mergedAndExcludedPartitions(db, WordEventHistoricalDedupeRepair::kRepairKind,
                                                      WordEventHistoricalDedupeRepair::kRepairVersion, afterId,
                                                      throughId);
}

std::vector<std::pair<std::string, std::string>> ClassificationRepairSweep::followUpRescorePartitions(
    DatabaseManager& database, std::int64_t idSpan) {
    const auto ids = database.scheduledRead(
        "classification_repair_sweep.follow_up_rescore_partitions",
        [](Connection& db) -> std::optional<std::pair<std::int64_t, std::int64_t>> {
            if (!db.tableExists("word_events")) return std::nullopt;
            return sweep_queries::wordEventIdRange(db);
        },
        DatabaseQueryIntent::batch);
    if (!ids) return {};
    // Words stored after the first read are not looked at, as in one read.
    // The span follows the time the last read took, towards kReadStepMs: the
    // rows' pages may be cached or not, and a long history's are mostly not.
    constexpr double kReadStepMs = 50;
    std::set<std::pair<std::string, std::string>> partitions;
    std::int64_t span = std::max<std::int64_t>(idSpan, 1);
    for (std::int64_t after = ids->first - 1; after < ids->second;) {
        const std::int64_t through = ids->second - after > span ? after + span : ids->second;
        const auto began = std::chrono::steady_clock::now();
        auto found = database.scheduledRead(
            "classification_repair_sweep.follow_up_rescore_partitions_2",
            [&](Connection& db) { return followUpRescorePartitions(db, after, through); }, DatabaseQueryIntent::batch);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        partitions.insert(std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        after = through;
        span = nextStepSize(span, ms, kReadStepMs, std::min<std::int64_t>(std::max<std::int64_t>(idSpan, 1), 1'000),
                            std::max<std::int64_t>(idSpan, 1'000));
    }
    return {partitions.begin(), partitions.end()};
}

void ClassificationRepairSweep::markFollowUpRescoreDone() {
    std::lock_guard actor(actor_);
    try {
        dependencies_.dbManager->withCountedPool([&](DatabasePool& pool) {
            pool.write([&](Connection& db) {
                saveSettingValue(db, kFollowUpRescoreMarker, "1");
                saveSettingValue(db, kFollowUpCountsRescoreMarker, "1");
            });
        });
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::classificationRepairSweepCweHistoricalRepairFailedToRecordStage4FollowUp, {},
                      error);
    }
}

}  // namespace tarnwick
