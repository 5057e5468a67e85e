#include "classification/ClassificationPipeline.hpp"

#include <chrono>
#include <stdexcept>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/db/Connection.hpp"
#include "models/db/DatabasePool.hpp"
#include "models/queries/ErrorTypeStatsQueries.hpp"
#include "shared/BuildInfo.hpp"
#include "shared/Formatters.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/Preferences.hpp"

namespace tarnwick {
namespace {

using Characters = ClassificationPipeline::Characters;

// The stamp only takes a row that no one has classified yet: a row the repair
// sweep stamped first keeps its stamp, and its counters are not added twice.
constexpr const char* kStampSql =
    "UPDATE word_events\n"
    "   SET error_types = ?,\n"
    "       error_positions = ?,\n"
    "       error_keys = ?,\n"
    "       intended_keys = ?,\n"
    "       classified_at_ms = ?,\n"
    "       classification_source = ?\n"
    " WHERE id = ?\n"
    "   AND attempt_id = ?\n"
    "   AND event_source = 'passive'\n"
    "   AND classified_at_ms IS NULL";

constexpr const char* kAlreadyStampedSql =
    "SELECT 1 FROM word_events\n"
    " WHERE id = ?\n"
    "   AND attempt_id = ?\n"
    "   AND event_source = 'passive'\n"
    "   AND classified_at_ms IS NOT NULL";

constexpr const char* kRetryCountSql =
    "SELECT classification_retry_count\n"
    "FROM word_events\n"
    "WHERE id = ?\n"
    "  AND event_source = 'passive'\n"
    "  AND classified_at_ms IS NULL\n"
    "  AND (? IS NULL OR attempt_id = ?)";

constexpr const char* kRecordRetrySql =
    "UPDATE word_events\n"
    "   SET classification_retry_count = ?,\n"
    "       classification_quarantined_at_ms = CASE WHEN ? THEN ? ELSE classification_quarantined_at_ms END,\n"
    "       classification_quarantined_app_version = CASE WHEN ? THEN ? ELSE classification_quarantined_app_version END\n"
    " WHERE id = ?\n"
    "   AND event_source = 'passive'\n"
    "   AND classified_at_ms IS NULL\n"
    "   AND (? IS NULL OR attempt_id = ?)";

template <typename F>
std::optional<std::string> encodedOrNull(F encode) {
    try {
        return encode();
    } catch (const std::exception& error) {
        logCaughtError("classification_pipeline.encode_stamp", error);
        return std::nullopt;
    }
}

std::optional<Characters> lookaheadFrom(const WordCommit* next) {
    if (!next) return std::nullopt;
    return next->intended;
}

}  // namespace

// What a finalize writes on the row.
struct ClassificationPipeline::Stamp {
    std::vector<ErrorType> types;
    std::optional<std::string> typesText;
    std::optional<std::string> positions, errorKeys, intendedKeys;
    std::int64_t classifiedAt = 0;
};

ClassificationPipeline::ClassificationPipeline(Dependencies dependencies) : deps_(std::move(dependencies)) {
    if (!deps_.db) throw std::invalid_argument("ClassificationPipeline needs a database");
    if (!deps_.statistics.applyDaily) deps_.statistics.applyDaily = &error_type_stats_queries::fetchDailyStatRow;
    if (!deps_.statistics.applyKeyStats)
        deps_.statistics.applyKeyStats = &error_type_stats_queries::applyErrorTypeKeyStats;
    if (!deps_.classify) deps_.classify = &ErrorClassifier::classify;
    if (!deps_.nowMs) deps_.nowMs = &currentTimeMs;
    if (!deps_.isFinalizeDisabled) {
        deps_.isFinalizeDisabled = [] { return Preferences::standard().boolean(kFinalizeKillSwitchKey); };
    }
    if (deps_.appVersion.empty()) deps_.appVersion = build::kApplicationVersion;
    if (deps_.appVersion.empty()) deps_.appVersion = "unknown";
}

std::vector<WordCommit> ClassificationPipeline::pendingCommits() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

void ClassificationPipeline::enqueue(WordCommit commit) {
    if (commit.intended.empty()) return;
    std::optional<UUID> otherSession;
    {
        std::lock_guard lock(mutex_);
        if (!pending_.empty() && pending_.front().sessionId != commit.sessionId) otherSession = pending_.front().sessionId;
    }
    if (otherSession) flushSession(*otherSession);

    std::optional<WordCommit> displaced;
    std::optional<Characters> lookahead;
    {
        std::lock_guard lock(mutex_);
        const bool wasEmpty = pending_.empty();
        pending_.push_back(std::move(commit));
        if (wasEmpty) return;
        displaced = std::move(pending_.front());
        pending_.erase(pending_.begin());
        lookahead = pending_.front().intended;
    }
    finalize(*displaced, lookahead);
}

void ClassificationPipeline::flushSession(const UUID& sessionId) {
    std::vector<WordCommit> collected;
    {
        std::lock_guard lock(mutex_);
        std::vector<WordCommit> kept;
        for (auto& commit : pending_) {
            (commit.sessionId == sessionId ? collected : kept).push_back(std::move(commit));
        }
        pending_ = std::move(kept);
    }
    finalizeAll(collected, false);
}

void ClassificationPipeline::flushAll() {
    std::vector<WordCommit> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(pending_);
    }
    finalizeAll(taken, true);
}

void ClassificationPipeline::finalizeAll(const std::vector<WordCommit>& commits, bool lookaheadOnlyWithinSession) {
    for (std::size_t i = 0; i < commits.size(); ++i) {
        const WordCommit* next = i + 1 < commits.size() ? &commits[i + 1] : nullptr;
        if (next && lookaheadOnlyWithinSession && next->sessionId != commits[i].sessionId) next = nullptr;
        finalize(commits[i], lookaheadFrom(next));
    }
}

void ClassificationPipeline::finalize(const WordCommit& commit, const std::optional<Characters>& lookahead) {
    if (deps_.isFinalizeDisabled()) {
        AppLog::info(AppLogEventID::classificationPipelineClassificationpipelineFinalizeDisabledByRuntimeKillSwitch);
        return;
    }
    if (!commit.hadCorrections) return;

    const ErrorClassifier::ClassificationSignal signal{commit.wasAutocomplete, commit.wasPaste, commit.wasMenuCommit,
                                                      commit.wasIMEComposition};
    Stamp stamp;
    stamp.types = deps_.classify(commit.typed, commit.intended, lookahead, signal);
    stamp.typesText = encodedOrNull([&] { return errorTypesJson(stamp.types); });
    if (const auto details = computeErrorDetails(commit.typed, commit.intended, stamp.types)) {
        stamp.positions = encodedOrNull([&] { return integersJson(details->positions); });
        stamp.errorKeys = encodedOrNull([&] { return stringsJson(details->errorKeys); });
        stamp.intendedKeys = encodedOrNull([&] { return stringsJson(details->intendedKeys); });
    }
    stamp.classifiedAt = deps_.nowMs();

    std::exception_ptr stampError;
    try {
        writeStamp(commit, stamp);
        return;
    } catch (...) {
        stampError = std::current_exception();
    }
    if (!commit.wordEventId) {
        AppLog::error(AppLogEventID::classificationPipelineClassificationpipelineFinalizeFailed, {}, stampError);
        return;
    }
    const std::int64_t now = deps_.nowMs();
    try {
        deps_.db->withCountedPool([&](DatabasePool& pool) {
            pool.write([&](Connection& db) { recordRetry(db, *commit.wordEventId, now); });
        });
    } catch (...) {
        AppLog::error(AppLogEventID::classificationPipelineClassificationpipelineFailedToRecordRetry, {},
                      std::current_exception());
    }
    AppLog::error(AppLogEventID::classificationPipelineClassificationpipelineFinalizeFailed, {}, stampError);
}

ClassificationPipeline::StampOutcome ClassificationPipeline::writeStamp(const WordCommit& commit, const Stamp& stamp) {
    return deps_.db->withCountedPool([&](DatabasePool& pool) {
        return pool.write([&](Connection& db) {
            if (!commit.wordEventId) {
                AppLog::error(AppLogEventID::classificationPipelineClassificationpipelineFinalizeMissingCanonicalWordeventId);
                return StampOutcome::noRowId;
            }
            const std::int64_t id = *commit.wordEventId;
            db.run(kStampSql, stamp.typesText, stamp.positions, stamp.errorKeys, stamp.intendedKeys, stamp.classifiedAt,
                   kClassifierTag, id, commit.attemptId.rawValue);
            if (db.fetchOne<std::int64_t>("SELECT changes()").value_or(0) < 1) {
                if (db.fetchOne<std::int64_t>(kAlreadyStampedSql, id, commit.attemptId.rawValue)) {
                    return StampOutcome::alreadyStamped;  // done before: nothing is counted twice
                }
                AppLog::error(
                    AppLogEventID::classificationPipelineClassificationpipelineFinalizeUpdatedZeroCanonicalWordeventRows);
                recordRetry(db, id, stamp.classifiedAt);
                return StampOutcome::missingRow;
            }
            if (!stamp.types.empty()) {
                const auto committedAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(commit.committedAtMs));
                deps_.statistics.applyDaily(formatDayKey(committedAt), commit.inputSourceId, stamp.types, db);
            }
            try {
                db.execute("SAVEPOINT cwe_finalize_key_stats_aggregate");
                deps_.statistics.applyKeyStats(id, db);
                db.execute("RELEASE SAVEPOINT cwe_finalize_key_stats_aggregate");
            } catch (...) {
                const auto error = std::current_exception();
                try {
                    db.execute("ROLLBACK TO SAVEPOINT cwe_finalize_key_stats_aggregate");
                } catch (const std::exception& rollbackError) {
                    logCaughtError("classification_pipeline.roll_back_key_stats", rollbackError);
                }
                try {
                    db.execute("RELEASE SAVEPOINT cwe_finalize_key_stats_aggregate");
                } catch (const std::exception& releaseError) {
                    logCaughtError("classification_pipeline.release_key_stats", releaseError);
                }
                AppLog::error(
                    AppLogEventID::classificationPipelineClassificationpipelineKeyStatAggregationFailedAfterCanonicalStamp,
                    {}, error);
            }
            return StampOutcome::stamped;
        });
    });
}

void ClassificationPipeline::recordRetry(Connection& db, std::int64_t wordEventId, std::int64_t now) {
    auto read = db.prepare(kRetryCountSql);
    read.bindAll(wordEventId, nullptr, nullptr);
    if (!read.step()) return;
    const std::int64_t count = (read.isNull(0) ? 0 : read.columnInt64(0)) + 1;
    const bool quarantine = count >= std::max(deps_.maxClassificationRetries, 1);
    const std::optional<std::int64_t> quarantinedAt = quarantine ? std::optional(now) : std::nullopt;
    const std::optional<std::string> version = quarantine ? std::optional(deps_.appVersion) : std::nullopt;
    db.run(kRecordRetrySql, count, quarantine, quarantinedAt, quarantine, version, wordEventId, nullptr, nullptr);
}

}  // namespace tarnwick
