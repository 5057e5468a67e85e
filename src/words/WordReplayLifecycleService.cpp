#include "words/WordReplayLifecycleService.hpp"

#include <cstdio>
#include <future>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/DrillSessionReadQueries.hpp"
#include "models/queries/ProblemWordQueries.hpp"
#include "models/queries/WordHistoryQueries.hpp"
#include "shared/UnicodeText.hpp"
#include "words/WordReplayRecommendationEngine.hpp"

namespace tarnwick::WordReplayLifecycleService {

namespace {

// The planned steps the planner can use, in their order.
std::vector<PlannedStep> usableSteps(const std::vector<PlannedStep>& steps) {
    std::vector<PlannedStep> usable;
    for (const auto& step : steps) {
        if (step.drillType == DrillType::wordReplay && text::characterCount(step.target.value) > 2) usable.push_back(step);
    }
    return usable;
}

// `reason`: the planner call that failed.
void logPlannerFailure(AppLogName reason, std::exception_ptr error) {
    AppLog::error(AppLog::EventID::wordReplayLifecycleServiceWordreplaylifecycleservicePlannerResolutionFailedReason,
                  {AppLog::Field::name(AppLog::FieldKey::reason, reason)}, error);
}

WordReplayPlan finish(WordReplayPlan plan) {
    recordPlanTelemetry(plan.source, plan.skippedPlannerSteps, plan.noveltyRate, plan.repeatRate);
    return plan;
}

WordReplayPlan fallback(const Sources& sources, const WordReplayHistory& history, std::int64_t nowMs, int skipped) {
    WordReplayPlan plan;
    plan.skippedPlannerSteps = skipped;
    std::optional<FallbackInputs> inputs;
    try {
        if (sources.fallbackInputs) inputs = sources.fallbackInputs();
    } catch (const std::exception& error) {
        logCaughtError("word_replay_lifecycle_service.fallback_inputs", error);
        inputs.reset();
    }
    if (!inputs || inputs->words.empty()) return finish(plan);
    const auto ranked =
        WordReplayRecommendationEngine::rankCandidates(inputs->words, inputs->trendSignals, inputs->lastDrilled, nowMs);
    const auto rotation = WordReplayRecommendationEngine::selectRotation(
        ranked, history.recentPrimaryWords, history.recentWordSet, history.lastDrilledAtMs, nowMs);
    auto drill = WordReplayRecommendationEngine::makeDiagnosis(rotation);
    if (!drill) return finish(plan);
    std::tie(plan.noveltyRate, plan.repeatRate) = noveltyAndRepeatRates(drill->targets(), history.recentWordSet);
    plan.diagnoses.push_back(std::move(*drill));
    plan.source = WordReplayPlan::Source::fallback;
    return finish(plan);
}

}  // namespace

Sources databaseSources(DatabaseManager& db, const std::string& inputSourceId,
                        CurriculumSessionSource& coordinator,
                        std::function<double(const PlannedStep::Target&)> masteryEntity) {
    Sources sources;
    sources.history = [&db] { return loadReplayHistory(db); };
    sources.fallbackInputs = [&db, inputSourceId] { return loadFallbackInputs(db, inputSourceId); };
    sources.masteryEntity = std::move(masteryEntity);
    sources.coordinator = &coordinator;
    return sources;
}

WordReplayPlan planDrill(const Sources& sources, const std::string& inputSourceId, std::int64_t nowMs,
                         const std::optional<std::vector<PlannedStep>>& plannedSteps,
                         const std::optional<std::string>& stage) {
    WordReplayHistory history;
    try {
        if (sources.history) history = sources.history();
    } catch (const std::exception& error) {
        logCaughtError("word_replay_lifecycle_service.history", error);
        history = {};
    }

    std::vector<PlannedStep> steps;
    if (plannedSteps) {
        steps = *plannedSteps;
    } else {
        try {
            steps = sources.coordinator->session(inputSourceId, stage);
        } catch (const std::exception&) {
            logPlannerFailure("session", std::current_exception());
            return fallback(sources, history, nowMs, 0);
        }
    }

    int skipped = 0;
    auto usable = usableSteps(steps);
    while (!usable.empty()) {
        const auto step = usable.front();
        const auto reason = plannerSkipReason(step, history, nowMs);
        if (!reason) {
            double baseline = 50.0;
            try {
                if (sources.masteryEntity) baseline = sources.masteryEntity(step.target);
            } catch (const std::exception& error) {
                logCaughtError("word_replay_lifecycle_service.mastery_entity", error);
                baseline = 50.0;
            }
            WordReplayPlan plan;
            plan.diagnoses.push_back(makeWordReplayDiagnosis(step, baseline));
            plan.source = WordReplayPlan::Source::planner;
            plan.skippedPlannerSteps = skipped;
            std::tie(plan.noveltyRate, plan.repeatRate) =
                noveltyAndRepeatRates({step.target.value}, history.recentWordSet);
            return finish(plan);
        }
        PerformanceTelemetry::increment("training_word_replay.planner_skip", 1, {{"reason", rawValue(*reason)}});
        ++skipped;
        try {
            sources.coordinator->advance(inputSourceId, StepOutcome{step.id, StepOutcome::Result::skipped, nowMs}, stage);
            usable = usableSteps(sources.coordinator->session(inputSourceId, stage));
        } catch (const std::exception&) {
            logPlannerFailure("skip_and_replan", std::current_exception());
            return fallback(sources, history, nowMs, skipped);
        }
        if (skipped >= kMaxSkippedSteps) break;
    }
    return fallback(sources, history, nowMs, skipped);
}

std::vector<std::string> targetWords(std::string_view targets) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= targets.size()) {
        const auto comma = targets.find(',', start);
        const auto piece = targets.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        auto word = text::lowercased(text::trimmed(piece));
        if (!word.empty()) words.push_back(std::move(word));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return words;
}

WordReplayHistory historyFromSessions(const std::vector<DrillSession>& sessions) {
    WordReplayHistory history;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const auto words = targetWords(sessions[i].targets);
        if (!words.empty()) history.recentPrimaryWords.push_back(words.front());
        for (const auto& word : words) {
            if (i < kRecentSetSessions) history.recentWordSet.insert(word);
            if (sessions[i].timestamp < 1) continue;
            auto& last = history.lastDrilledAtMs[word];
            last = std::max(last, sessions[i].timestamp);
        }
    }
    return history;
}

WordReplayHistory loadReplayHistory(DatabaseManager& db) {
    try {
        auto reader = db.requireReader();
        const auto sessions = reader->read([](Connection& connection) {
            return drill_session_read_queries::fetchRecentDrillSessions(connection, "wordReplay", kHistorySessions);
        });
        return historyFromSessions(sessions);
    } catch (const std::exception& error) {
        logCaughtError("word_replay_lifecycle_service.replay_history", error);
        return {};
    }
}

std::optional<FallbackInputs> loadFallbackInputs(DatabaseManager& db, const std::string& inputSourceId) {
    // The drill words' last times do not depend on the problem words: read
    // beside them rather than after, as every drill row of the source is read.
    auto drilled = std::async(std::launch::async, [&db, &inputSourceId] {
        return word_history_queries::fetchLastDrilledTimestamps(db, inputSourceId);
    });
    FallbackInputs inputs;
    try {
        inputs.words = problem_word_queries::fetchProblemWords(db, inputSourceId);
    } catch (const std::exception& error) {
        logCaughtError("word_replay_lifecycle_service.problem_words", error);
        return std::nullopt;
    }
    if (inputs.words.empty()) return std::nullopt;
    std::vector<std::string> finalWords;
    for (const auto& word : inputs.words) finalWords.push_back(word.finalWord);
    try {
        inputs.trendSignals = word_history_queries::fetchWordTrendSignals(db, finalWords, inputSourceId);
    } catch (const std::exception& error) {
        logCaughtError("word_replay_lifecycle_service.trend_signals", error);
        inputs.trendSignals.clear();
    }
    try {
        inputs.lastDrilled = word_history_queries::lastDrilledOf(drilled.get(), finalWords);
    } catch (const std::exception& error) {
        logCaughtError("word_replay_lifecycle_service.last_drilled", error);
        inputs.lastDrilled.clear();
    }
    return inputs;
}

std::optional<PlannerSkipReason> plannerSkipReason(const PlannedStep& step, const WordReplayHistory& history,
                                                   std::int64_t nowMs) {
    if (step.drillType == DrillType::wordReplay && step.projectedLiftWPM < kLowLiftWPM &&
        step.rationale != CurriculumRationale::spacingDue && step.rationale != CurriculumRationale::transferFollowUp) {
        return PlannerSkipReason::lowLift;
    }
    if (step.rationale == CurriculumRationale::transferFollowUp) return std::nullopt;
    const auto word = text::lowercased(step.target.value);
    int run = 0;
    for (const auto& recent : history.recentPrimaryWords) {
        if (recent != word) break;
        ++run;
    }
    if (run >= 2) return PlannerSkipReason::consecutive;
    if (const auto found = history.lastDrilledAtMs.find(word);
        found != history.lastDrilledAtMs.end() && nowMs - found->second < kSpacingWindowMs) {
        return PlannerSkipReason::spacing;
    }
    return std::nullopt;
}

std::pair<double, double> noveltyAndRepeatRates(const std::vector<std::string>& words,
                                                const std::set<std::string>& recentWordSet) {
    if (words.empty()) return {0, 0};
    std::size_t repeats = 0;
    for (const auto& word : words) {
        if (recentWordSet.contains(text::lowercased(word))) ++repeats;
    }
    const double repeatRate = static_cast<double>(repeats) / static_cast<double>(words.size());
    return {1 - repeatRate, repeatRate};
}

void recordPlanTelemetry(WordReplayPlan::Source source, int skippedPlannerSteps, double noveltyRate,
                         double repeatRate) {
    const auto s = rawValue(source);
    PerformanceTelemetry::increment("training_word_replay.source", 1, {{"source", s}});
    PerformanceTelemetry::setGauge("training_word_replay.novelty_rate", noveltyRate, {{"source", s}});
    PerformanceTelemetry::setGauge("training_word_replay.repeat_rate", repeatRate, {{"source", s}});
    if (skippedPlannerSteps >= 1) {
        PerformanceTelemetry::increment("training_word_replay.planner_skipped_steps", skippedPlannerSteps);
    }
    char novelty[32];
    char repeat[32];
    std::snprintf(novelty, sizeof novelty, "%.3f", noveltyRate);
    std::snprintf(repeat, sizeof repeat, "%.3f", repeatRate);
    PerformanceTelemetry::recordEvent("training_word_replay.recommendation",
                                      {{"source", std::string(s)},
                                       {"noveltyRate", novelty},
                                       {"repeatRate", repeat},
                                       {"skippedPlannerSteps", std::to_string(skippedPlannerSteps)}});
}

std::string_view rawValue(WordReplayPlan::Source source) {
    switch (source) {
        case WordReplayPlan::Source::planner: return "planner";
        case WordReplayPlan::Source::fallback: return "fallback";
        case WordReplayPlan::Source::none: return "none";
    }
    return "none";
}

std::string_view rawValue(PlannerSkipReason reason) {
    switch (reason) {
        case PlannerSkipReason::consecutive: return "consecutive";
        case PlannerSkipReason::spacing: return "spacing";
        case PlannerSkipReason::lowLift: return "low_lift";
    }
    return "consecutive";
}

DrillDiagnosis makeWordReplayDiagnosis(const PlannedStep& step, double baselineAccuracy) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = step.drillType;
    diagnosis.target = step.target.value;
    diagnosis.explanation = wordReplayReasonText(step.rationale, step.target.value);
    diagnosis.severity = step.severitySnapshot;
    diagnosis.baselineAccuracy = baselineAccuracy;
    diagnosis.exerciseFormat = step.exerciseFormat;
    diagnosis.plannedStepId = step.id;
    diagnosis.isFocusTarget = false;
    diagnosis.rationale = step.planItemRationale;
    diagnosis.projectedLiftWPM = step.projectedLiftWPM;
    return diagnosis;
}

std::string wordReplayReasonText(CurriculumRationale rationale, const std::string& word) {
    switch (rationale) {
        case CurriculumRationale::highSeverity: return "'" + word + "' is one of your weakest words right now";
        case CurriculumRationale::regressionDetected: return "Your accuracy on '" + word + "' has been slipping lately";
        case CurriculumRationale::spacingDue: return "Time for a spaced-repetition check on '" + word + "'";
        case CurriculumRationale::transferFollowUp:
            return "Last drill on '" + word + "' didn't fully stick \u2014 going again";
        case CurriculumRationale::noveltySlot: return "Keeping your practice varied with '" + word + "'";
    }
    return {};
}

}  // namespace tarnwick::WordReplayLifecycleService
