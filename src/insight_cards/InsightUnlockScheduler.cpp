#include "insight_cards/InsightUnlockScheduler.hpp"

#include <exception>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/InputSourceLogName.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "insight_cards/InsightCardMaterializer.hpp"
#include "insight_cards/InsightUnlockEngine.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/InsightAggregateQueries.hpp"
#include "models/queries/InsightStateQueries.hpp"
#include "shared/ExceptionText.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kCardValidityMs = 21600000;  // 6 h
constexpr const char* kRolloutPrimeEvent = "insight_unlock_rollout_v1_prime";

// A running evaluation that `stop` ended between two steps.
struct EvaluationStopped {};

std::string describeError(const std::exception_ptr& error) { return exceptionText(error); }

void countSkip(std::string_view reason) {
    PerformanceTelemetry::increment("insight_unlock_eval.skipped", 1, {{"reason", reason}});
}

AppLogName reasonLogName(InsightUnlockScheduler::TriggerReason reason) {
    using TriggerReason = InsightUnlockScheduler::TriggerReason;
    switch (reason) {
        case TriggerReason::startup: return "startup";
        case TriggerReason::deltaThreshold: return "delta_threshold";
        case TriggerReason::manual: return "manual";
        case TriggerReason::coalesced: return "coalesced";
        case TriggerReason::rolloutMigration: return "rollout_migration";
    }
    return "manual";
}

}  // namespace

std::string_view InsightUnlockScheduler::rawValue(TriggerReason reason) {
    switch (reason) {
        case TriggerReason::startup: return "startup";
        case TriggerReason::deltaThreshold: return "delta_threshold";
        case TriggerReason::manual: return "manual";
        case TriggerReason::coalesced: return "coalesced";
        case TriggerReason::rolloutMigration: return "rollout_migration";
    }
    return "manual";
}

std::optional<InsightUnlockScheduler::TriggerReason> InsightUnlockScheduler::triggerReasonFromRaw(std::string_view raw) {
    for (auto reason : {TriggerReason::startup, TriggerReason::deltaThreshold, TriggerReason::manual,
                        TriggerReason::coalesced, TriggerReason::rolloutMigration}) {
        if (rawValue(reason) == raw) return reason;
    }
    return std::nullopt;
}

std::shared_ptr<InsightUnlockScheduler> InsightUnlockScheduler::create(Dependencies dependencies) {
    return std::shared_ptr<InsightUnlockScheduler>(new InsightUnlockScheduler(std::move(dependencies)));
}

InsightUnlockScheduler::InsightUnlockScheduler(Dependencies dependencies) : dependencies_(std::move(dependencies)) {
    if (!dependencies_.nowProvider) dependencies_.nowProvider = [] { return Clock::now(); };
    if (!dependencies_.featureFlagsProvider) dependencies_.featureFlagsProvider = [] { return PerformanceFeatureFlagsSnapshot{}; };
}

void InsightUnlockScheduler::trigger(const std::string& inputSourceId, TriggerReason reason, bool force) {
    if (inputSourceId.empty()) return;
    bool starts = false;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        starts = inFlightInputSources_.insert(inputSourceId).second;
        if (!starts) pendingReasonsByInputSource_[inputSourceId] = reason;
    }
    if (!starts) return countSkip("in_flight");
    // Outside the lock: a pool that has shut down runs the task right here.
    TaskPool& pool = dependencies_.pool ? *dependencies_.pool : TaskPool::shared();
    pool.submit(TaskPriority::utility, [weak = weak_from_this(), inputSourceId, reason, force] {
        if (auto self = weak.lock()) self->run(inputSourceId, reason, force);
    });
}

void InsightUnlockScheduler::run(const std::string& inputSourceId, TriggerReason reason, bool force) {
    for (;;) {
        try {
            evaluateIfDue(inputSourceId, reason, force);
        } catch (const EvaluationStopped&) {
            // Stopped for quit between two steps: nothing failed.
        } catch (...) {  // the end of the evaluation's task
            const auto error = std::current_exception();
            bool quitting = false;
            {
                std::lock_guard lock(mutex_);
                quitting = stopped_ && DatabaseManager::isQuitStop(error);
            }
            if (!quitting) {
                PerformanceTelemetry::increment("insight_unlock_eval.failed", 1, {{"reason", rawValue(reason)}});
                if (reason == TriggerReason::rolloutMigration) {
                    PerformanceTelemetry::recordEvent(kRolloutPrimeEvent, {{"result", "failure"}, {"reason", "error"}});
                }
                AppLog::error(AppLog::EventID::insightUnlockSchedulerInsightUnlockEvalFailedReasonInputSource,
                              {AppLog::Field::name(AppLog::FieldKey::reason, reasonLogName(reason)),
                               AppLog::Field::name(AppLog::FieldKey::inputSource, inputSourceLogName(inputSourceId))},
                              error);
            }
        }
        std::optional<TriggerReason> pending;
        {
            std::lock_guard lock(mutex_);
            const auto it = pendingReasonsByInputSource_.find(inputSourceId);
            if (it != pendingReasonsByInputSource_.end()) {
                pending = it->second;
                pendingReasonsByInputSource_.erase(it);
            }
            if (!pending || stopped_) {
                inFlightInputSources_.erase(inputSourceId);
                idle_.notify_all();
                return;
            }
        }
        PerformanceTelemetry::increment("insight_unlock_eval.coalesced", 1, {{"reason", rawValue(*pending)}});
        reason = *pending == TriggerReason::rolloutMigration ? TriggerReason::rolloutMigration
                                                             : TriggerReason::coalesced;
        force = true;
    }
}

void InsightUnlockScheduler::evaluateIfDue(const std::string& inputSourceId, TriggerReason reason, bool force) {
    const auto now = dependencies_.nowProvider();
    const std::int64_t nowMs = insightMillisecondsOf(now);
    DatabaseManager& db = *dependencies_.db;
    const auto state = db.scheduledRead(
        "insight_unlock_scheduler.evaluate_if_due",
        [&](Connection& c) { return insight_state_queries::fetchInsightEvalState(c, inputSourceId); },
        DatabaseQueryIntent::background);
    const std::int64_t elapsed = state ? nowMs - state->lastEvalMs : nowMs;
    const auto& config = dependencies_.config;
    // Each gate reads only what it needs: most launches stop at the cadence or
    // at the word count, and the count of every burst is the costly one.
    if (!force && elapsed < config.cadenceMs) return countSkip("cadence");
    const auto wordEvents = db.scheduledRead(
        "insight_unlock_scheduler.evaluate_if_due_2",
        [&](Connection& c) { return insight_aggregate_queries::fetchInsightWordEventCount(c, inputSourceId); },
        DatabaseQueryIntent::background);

    const std::int64_t delta = state ? wordEvents - state->lastSeenWordEvents : wordEvents;
    const bool hasSucceeded = state && state->lastSuccessMs && *state->lastSuccessMs > 0;
    if (!force) {
        const bool fewNewWords = delta < config.deltaWordEventsThreshold;
        if (reason == TriggerReason::deltaThreshold && fewNewWords) return countSkip("no_delta");
        if (reason == TriggerReason::startup && fewNewWords && hasSucceeded) return countSkip("no_delta");
    }

    const auto flags = dependencies_.featureFlagsProvider();
    if (!flags.insightsUnlockEngineEnabled && !flags.insightsUnlockShadowModeEnabled) {
        countSkip("flag_disabled");
        if (reason == TriggerReason::rolloutMigration) {
            PerformanceTelemetry::recordEvent(kRolloutPrimeEvent, {{"result", "failure"}, {"reason", "flag_disabled"}});
        }
        return;
    }
    const auto counts = db.scheduledRead(
        "insight_unlock_scheduler.evaluate_if_due_3",
        [&](Connection& c) { return insight_aggregate_queries::fetchInsightRowCounts(c, inputSourceId, wordEvents); },
        DatabaseQueryIntent::background);

    const double start = MonotonicClock::nowSeconds();
    InsightEvalState next;
    next.inputSourceId = inputSourceId;
    next.lastEvalMs = nowMs;
    next.lastSeenWordEvents = counts.wordEvents;
    next.lastSeenTypingBursts = counts.typingBursts;
    next.lastSeenDailyStats = counts.dailyStats;
    next.updatedAtMs = nowMs;
    try {
        if (dependencies_.runHook) {
            if (flags.insightsUnlockEngineEnabled) dependencies_.runHook(inputSourceId, reason);
        } else {
            runPipeline(inputSourceId, now, hasSucceeded ? state->lastSuccessMs : std::nullopt, flags, counts);
        }
        throwIfStopped();
        next.lastSuccessMs = nowMs;
        insight_state_queries::saveInsightEvalState(db, next);
    } catch (const EvaluationStopped&) {
        throw;
    } catch (...) {
        const auto error = std::current_exception();
        {
            std::lock_guard lock(mutex_);
            if (stopped_) throw EvaluationStopped{};  // quitting: the database is closing
        }
        next.lastSuccessMs = state ? state->lastSuccessMs : std::nullopt;
        next.lastError = describeError(error);
        insight_state_queries::saveInsightEvalState(db, next);
        throw;
    }
    const double totalMs = (MonotonicClock::nowSeconds() - start) * 1000;
    PerformanceTelemetry::recordSample("insight_unlock_eval.total_ms", totalMs);
    if (reason == TriggerReason::rolloutMigration) {
        PerformanceTelemetry::recordEvent(kRolloutPrimeEvent, {{"result", "success"}});
    }
    AppLog::info(AppLog::EventID::insightUnlockSchedulerInsightUnlockEvalSuccessReasonTotalMsInputSource,
                 {AppLog::Field::name(AppLog::FieldKey::reason, reasonLogName(reason)),
                  AppLog::Field::integer(AppLog::FieldKey::totalMilliseconds, std::int64_t(totalMs)),
                  AppLog::Field::name(AppLog::FieldKey::inputSource, inputSourceLogName(inputSourceId))});
}

void InsightUnlockScheduler::runPipeline(const std::string& inputSourceId, Clock::time_point now,
                                         std::optional<std::int64_t> lastSuccessMs,
                                         const PerformanceFeatureFlagsSnapshot& flags,
                                         const InsightRowCounts& counts) {
    // The counts of the gates serve the engine's snapshot cache too: the
    // aggregates write none of the three tables counted.
    const int topN = dependencies_.config.topN;
    throwIfStopped();
    if (dependencies_.runAggregates) dependencies_.runAggregates(inputSourceId, lastSuccessMs);
    std::optional<InsightUnlockEngineResult> shadow;
    std::optional<InsightUnlockEngineResult> primary;
    if (flags.insightsUnlockShadowModeEnabled) {
        throwIfStopped();
        shadow = dependencies_.unlockEngine->evaluate(inputSourceId, now, topN, true, counts);
    }
    if (flags.insightsUnlockEngineEnabled) {
        throwIfStopped();
        primary = dependencies_.unlockEngine->evaluate(inputSourceId, now, topN, false, counts);
        throwIfStopped();
        dependencies_.materializer->materialize(inputSourceId, primary->ranked, primary->snapshot.daySeed, now, topN,
                                                kCardValidityMs);
    }
    if (shadow) shadowCompare(inputSourceId, *shadow, primary ? &*primary : nullptr);
}

std::vector<std::string> InsightUnlockScheduler::storedCardIds(const std::string& inputSourceId) {
    const auto cards = dependencies_.db->scheduledRead(
        "insight_unlock_scheduler.stored_card_ids",
        [&](Connection& c) {
            return insight_state_queries::fetchMaterializedInsightCards(c, inputSourceId, std::nullopt,
                                                                        dependencies_.config.topN);
        },
        DatabaseQueryIntent::background);
    std::vector<std::string> ids;
    for (const auto& card : cards) ids.push_back(card.cardId);
    return ids;
}

void InsightUnlockScheduler::shadowCompare(const std::string& inputSourceId, const InsightUnlockEngineResult& shadow,
                                           const InsightUnlockEngineResult* primary) {
    std::vector<std::string> shadowIds;
    for (const auto& entry : shadow.ranked) shadowIds.push_back(entry.candidate.insightId);
    std::vector<std::string> baselineIds;
    if (primary) {
        for (const auto& entry : primary->ranked) baselineIds.push_back(entry.candidate.insightId);
    } else {
        baselineIds = storedCardIds(inputSourceId);
    }
    const int drift = shadowDriftCount(baselineIds, shadowIds);
    PerformanceTelemetry::increment("insight_unlock_shadow.compare", 1, {{"result", drift != 0 ? "drift" : "match"}});
    PerformanceTelemetry::setGauge("insight_unlock_shadow.drift_count", static_cast<double>(drift));
    AppLog::info(AppLog::EventID::insightUnlockSchedulerInsightUnlockShadowCompareResultDriftCountBaselineShadow,
                 {AppLog::Field::integer(AppLog::FieldKey::driftCount, drift)});
}

int InsightUnlockScheduler::shadowDriftCount(const std::vector<std::string>& baseline,
                                             const std::vector<std::string>& shadow) {
    const std::size_t length = std::max(baseline.size(), shadow.size());
    int drift = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (i >= baseline.size() || i >= shadow.size() || baseline[i] != shadow[i]) ++drift;
    }
    return drift;
}

void InsightUnlockScheduler::throwIfStopped() const {
    std::lock_guard lock(mutex_);
    if (stopped_) throw EvaluationStopped{};
}

void InsightUnlockScheduler::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    pendingReasonsByInputSource_.clear();
}

bool InsightUnlockScheduler::waitForIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return inFlightInputSources_.empty(); });
}

}  // namespace tarnwick
