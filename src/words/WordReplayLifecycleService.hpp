#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "curriculum/PlannedStep.hpp"
#include "drills/DrillDiagnosis.hpp"
#include "models/queries/ProblemWordQueries.hpp"
#include "models/queries/WordHistoryQueries.hpp"
#include "models/records/DrillRecords.hpp"

namespace tarnwick {

class DatabaseManager;

// The recent word-replay drills, from the 12 newest sessions, newest first.
struct WordReplayHistory {
    std::vector<std::string> recentPrimaryWords;  // the first target word of each session
    std::set<std::string> recentWordSet;          // every target word of the 5 newest sessions
    std::map<std::string, std::int64_t> lastDrilledAtMs;
    bool operator==(const WordReplayHistory&) const = default;
};

struct WordReplayPlan {
    enum class Source { planner, fallback, none };
    std::vector<DrillDiagnosis> diagnoses;  // empty or one word-replay drill
    Source source = Source::none;
    int skippedPlannerSteps = 0;
    double noveltyRate = 0;
    double repeatRate = 0;
};

enum class PlannerSkipReason { consecutive, spacing, lowLift };

// Decides which word-replay drill the training tab offers next: the
// curriculum's planned step unless it repeats a word too soon or promises too
// little lift (each skip is reported to the curriculum), else after three
// skips or without a usable step a rotation of problem words. Never fails.
namespace WordReplayLifecycleService {

struct FallbackInputs {
    std::vector<problem_word_queries::ProblemWord> words;
    std::map<std::string, word_history_queries::WordTrendSignal> trendSignals;  // by normalised word
    std::map<std::string, std::int64_t> lastDrilled;                        // by stored final word
};

// Where one planning call reads from; every function may block.
struct Sources {
    std::function<WordReplayHistory()> history;
    std::function<std::optional<FallbackInputs>()> fallbackInputs;
    // The accepted step's baseline accuracy in percent; none: 50.
    std::function<double(const PlannedStep::Target&)> masteryEntity;
    CurriculumSessionSource* coordinator = nullptr;  // required
};

// The sources over the database for one input source.
Sources databaseSources(DatabaseManager& db, const std::string& inputSourceId,
                        CurriculumSessionSource& coordinator,
                        std::function<double(const PlannedStep::Target&)> masteryEntity = {});

WordReplayPlan planDrill(const Sources& sources, const std::string& inputSourceId, std::int64_t nowMs,
                         const std::optional<std::vector<PlannedStep>>& plannedSteps,
                         const std::optional<std::string>& stage);

WordReplayHistory loadReplayHistory(DatabaseManager& db);
WordReplayHistory historyFromSessions(const std::vector<DrillSession>& sessions);
std::optional<FallbackInputs> loadFallbackInputs(DatabaseManager& db, const std::string& inputSourceId);
std::vector<std::string> targetWords(std::string_view targets);
std::optional<PlannerSkipReason> plannerSkipReason(const PlannedStep& step, const WordReplayHistory& history,
                                                   std::int64_t nowMs);
// (noveltyRate, repeatRate) of the words against the recent set.
std::pair<double, double> noveltyAndRepeatRates(const std::vector<std::string>& words,
                                                const std::set<std::string>& recentWordSet);
void recordPlanTelemetry(WordReplayPlan::Source source, int skippedPlannerSteps, double noveltyRate,
                         double repeatRate);

std::string_view rawValue(WordReplayPlan::Source source);
std::string_view rawValue(PlannerSkipReason reason);

// The drill of a planned word-replay step.
DrillDiagnosis makeWordReplayDiagnosis(const PlannedStep& step, double baselineAccuracy);
std::string wordReplayReasonText(CurriculumRationale rationale, const std::string& word);

inline constexpr std::int64_t kHistorySessions = 12;
inline constexpr std::size_t kRecentSetSessions = 5;
inline constexpr std::int64_t kSpacingWindowMs = 14'400'000;
inline constexpr double kLowLiftWPM = 0.25;
inline constexpr int kMaxSkippedSteps = 3;

}  // namespace WordReplayLifecycleService

}  // namespace tarnwick
