#include "classification/ClassificationPipeline.hpp"

#include <chrono>
#include <stdexcept>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/db/Connection.hpp"
#include "models/db/DatabasePool.hpp"
#include "models/queries/ClassificationPipelineQueries.hpp"
#include "models/queries/ErrorTypeStatsQueries.hpp"
#include "shared/BuildInfo.hpp"
#include "shared/Formatters.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/Preferences.hpp"

namespace tarnwick {
namespace {

namespace pipeline_queries = classification_pipeline_queries;
using Characters = ClassificationPipeline::Characters;

constexpr const char* kFinalizeKeyStatsSavepoint = "cwe_finalize_key_stats_aggregate";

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
    pipeline_queries::StampColumns columns;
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
    stamp.columns.errorTypes = encodedOrNull([&] { return errorTypesJson(stamp.types); });
    if (const auto details = computeErrorDetails(commit.typed, commit.intended, stamp.types)) {
        stamp.columns.errorPositions = encodedOrNull([&] { return integersJson(details->positions); });
        stamp.columns.errorKeys = encodedOrNull([&] { return stringsJson(details->errorKeys); });
        stamp.columns.intendedKeys = encodedOrNull([&] { return stringsJson(details->intendedKeys); });
    }
    stamp.columns.classifiedAtMs = deps_.nowMs();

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
            if (pipeline_queries::stampUnclassified(db, id, commit.attemptId.rawValue, stamp.columns, kClassifierTag) <
                1) {
                if (pipeline_queries::isStamped(db, id, commit.attemptId.rawValue)) {
                    return StampOutcome::alreadyStamped;  // done before: nothing is counted twice
                }
                AppLog::error(
                    AppLogEventID::classificationPipelineClassificationpipelineFinalizeUpdatedZeroCanonicalWordeventRows);
                recordRetry(db, id, stamp.columns.classifiedAtMs);
                return StampOutcome::missingRow;
            }
            if (!stamp.types.empty()) {
                const auto committedAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(commit.committedAtMs));
                deps_.statistics.applyDaily(formatDayKey(committedAt), commit.inputSourceId, stamp.types, db);
            }
            try {
                db.savepoint(kFinalizeKeyStatsSavepoint);
                deps_.statistics.applyKeyStats(id, db);
                db.releaseSavepoint(kFinalizeKeyStatsSavepoint);
            } catch (...) {
                const auto error = std::current_exception();
                try {
                    db.rollBackToSavepoint(kFinalizeKeyStatsSavepoint);
                } catch (const std::exception& rollbackError) {
                    logCaughtError("classification_pipeline.roll_back_key_stats", rollbackError);
                }
                try {
                    db.releaseSavepoint(kFinalizeKeyStatsSavepoint);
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
    const auto stored = pipeline_queries::unstampedRetryCount(db, wordEventId);
    if (!stored) return;
    const std::int64_t count = *stored + 1;
    const bool quarantine = count >= std::max(deps_.maxClassificationRetries, 1);
    pipeline_queries::recordRetry(
        db, wordEventId, count,
        quarantine ? std::optional(pipeline_queries::Quarantine{now, deps_.appVersion}) : std::nullopt);
}

}  // namespace tarnwick
