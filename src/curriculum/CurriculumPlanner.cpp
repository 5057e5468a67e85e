#include "curriculum/CurriculumPlanner.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <optional>
#include <span>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "language/WordList.hpp"
#include "learner/UserTypingModel.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "models/db/DatabasePool.hpp"
#include "models/db/Statement.hpp"
#include "models/queries/CurriculumPlannerQueries.hpp"
#include "models/queries/FocusSessionReadQueries.hpp"
#include "models/records/MasteryTargetNormalization.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

using text::characterCount;
using text::composed;
using text::lowercased;
using text::scalars;

using EntityType = MasteryTarget::EntityType;

std::int64_t plannerWallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int rationalePriority(CurriculumRationale rationale) {
    switch (rationale) {
        case CurriculumRationale::spacingDue: return 0;
        case CurriculumRationale::transferFollowUp: return 1;
        case CurriculumRationale::regressionDetected: return 2;
        case CurriculumRationale::highSeverity: return 3;
        case CurriculumRationale::noveltySlot: return 4;
    }
    return 4;
}

bool regimeFocuses(TrainingRegime regime, EntityType type) {
    switch (regime) {
        case TrainingRegime::motorConsolidation:
        case TrainingRegime::motorPolish: return type != EntityType::word;
        case TrainingRegime::outerLoopTraining: return type == EntityType::word;
        case TrainingRegime::sportPolish: return type == EntityType::bigram || type == EntityType::word;
    }
    return false;
}

// Code-point order of the NFC text.
std::u32string textOrderKey(std::string_view text) { return scalars(composed(text)); }

std::string stageCaseName(Stage stage) { return "consistent" + std::to_string(rawValue(stage)); }

PlannedStep plannedStep(const curriculum_planner_queries::StepRow& row) {
    PlannedStep step;
    step.id = row.id.value_or(0);
    step.sessionId = row.sessionId.value_or(0);
    step.ordinal = static_cast<int>(row.ordinal.value_or(0));
    step.target.value = std::string(row.target.value_or(""));
    step.target.type = masteryTargetEntityTypeFromRawValue(row.targetType.value_or("")).value_or(EntityType::word);
    step.drillType = enumFromRawValue<DrillType>(row.drillType.value_or("")).value_or(DrillType::wordReplay);
    step.exerciseFormat =
        enumFromRawValue<DrillFormat>(row.exerciseFormat.value_or("")).value_or(defaultFormat(step.drillType));
    step.rationale =
        enumFromRawValue<CurriculumRationale>(row.rationale.value_or("")).value_or(CurriculumRationale::highSeverity);
    step.severitySnapshot = row.severitySnapshot.value_or(0);
    step.expectedTransferWindowMs = row.expectedTransferWindowMs.value_or(0);
    step.projectedLiftWPM = row.projectedLiftWpm.value_or(0);
    if (row.planItemRationaleJson) step.planItemRationale = PlanItemRationale::decodeJSON(*row.planItemRationaleJson);
    step.createdAtMs = row.createdAtMs.value_or(0);
    return step;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tally

DominantSkipReason dominantSkipReason(const StarvationTally& tally) {
    const std::pair<std::int64_t, DominantSkipReason> counts[] = {
        {tally.skippedVarietyRule, DominantSkipReason::variety},
        {tally.skippedRecentWordCooldown, DominantSkipReason::recentWordCooldown},
        {tally.skippedCandidateFor_lowFrequency, DominantSkipReason::lowFrequency},
        {tally.skippedCandidateFor_shortWord, DominantSkipReason::shortWord},
        {tally.skippedCandidateFor_graduated, DominantSkipReason::graduated},
        {tally.skippedCandidateFor_spacingCooldown, DominantSkipReason::spacingCooldown},
        {tally.skippedCandidateFor_noCorpusWords, DominantSkipReason::noCorpusWords},
    };
    std::int64_t best = 0;
    DominantSkipReason reason = DominantSkipReason::none;
    for (const auto& [count, candidate] : counts) {
        if (count > best) {
            best = count;
            reason = candidate;
        }
    }
    return reason;
}

std::string relaxedFilterLabel(const std::vector<DominantSkipReason>& relaxed) {
    std::string label;
    for (const auto reason : relaxed) {
        const char* name = reason == DominantSkipReason::recentWordCooldown ? "recentWordCooldown"
                           : reason == DominantSkipReason::variety          ? "variety"
                                                                            : nullptr;
        if (!name) continue;
        if (!label.empty()) label += "+";
        label += name;
    }
    return label.empty() ? "none" : label;
}

void DefaultStarvationLogger::report(const StarvationTally& tally) {
    using Field = AppLog::Field;
    using Key = AppLog::FieldKey;
    AppLog::error(AppLog::EventID::curriculumPlannerCurriculumPlannerStarvationDefaultSessionSizeIterationsPoolSizePool,
                  {Field::integer(Key::defaultSessionSize, tally.defaultSessionSize),
                   Field::integer(Key::iterations, tally.poolGrowthIterations),
                   Field::integer(Key::poolSize, tally.poolSizeFinal),
                   Field::integer(Key::poolSizePass0, tally.poolSizePass0),
                   Field::integer(Key::rankerExhausted, tally.rankerExhausted ? 1 : 0),
                   Field::integer(Key::rankerReturned, tally.rankerReturnedCount),
                   Field::integer(Key::relaxationRetry, tally.relaxationRetryFired ? 1 : 0),
                   Field::integer(Key::skipDuplicate, tally.skippedDuplicate),
                   Field::integer(Key::skipGraduated, tally.skippedCandidateFor_graduated),
                   Field::integer(Key::skipLowFrequency, tally.skippedCandidateFor_lowFrequency),
                   Field::integer(Key::skipNoCorpus, tally.skippedCandidateFor_noCorpusWords),
                   Field::integer(Key::skipRecentWord, tally.skippedRecentWordCooldown),
                   Field::integer(Key::skipRecentWordPre, tally.skippedRecentWordCooldown_preRelaxation),
                   Field::integer(Key::skipShort, tally.skippedCandidateFor_shortWord),
                   Field::integer(Key::skipSpacing, tally.skippedCandidateFor_spacingCooldown),
                   Field::integer(Key::skipVariety, tally.skippedVarietyRule),
                   Field::integer(Key::skipVarietyPre, tally.skippedVarietyRule_preRelaxation)});
}

// ---------------------------------------------------------------------------
// Construction

CurriculumPlanner::Dependencies CurriculumPlanner::standard(DatabaseManager* db, std::string inputSourceId) {
    Dependencies deps;
    deps.db = db;
    deps.priorityCandidates = [](std::int64_t limit, const std::string& source, std::int64_t nowMs,
                                 DatabaseManager* database) {
        return UserTypingModel::shared().priorityCandidates(limit, source, nowMs, database);
    };
    deps.masteryEntities = [](const std::vector<MasteryTarget>& targets, const std::string& source,
                              std::int64_t nowMs, DatabaseManager* database) {
        return UserTypingModel::shared().masteryEntities(targets, source, nowMs, database);
    };
    constexpr std::int64_t kShortest = 3, kLongest = 7;  // the drill words' lengths, in characters
    deps.hasCorpusWords = [](const std::string& bigram) {
        return WordList::shared().hasCorpusCoverage(bigram, 4, std::nullopt, kShortest, kLongest);
    };
    deps.nowProvider = plannerWallClockMs;
    deps.inputSourceId = std::move(inputSourceId);
    deps.enabledEmissionTypes = {DrillType::wordReplay, DrillType::keyFocus, DrillType::bigramFlow,
                                 DrillType::trigramFlow};
    deps.starvationLogger = std::make_shared<DefaultStarvationLogger>();
    return deps;
}

CurriculumPlanner::CurriculumPlanner(Dependencies dependencies) : deps_(std::move(dependencies)) {
    if (!deps_.nowProvider) deps_.nowProvider = plannerWallClockMs;
    if (!deps_.starvationLogger) deps_.starvationLogger = std::make_shared<DefaultStarvationLogger>();
}

bool CurriculumPlanner::canUseDatabase() const {
    return deps_.db && deps_.db->lifecycleState() == DatabaseManager::LifecycleState::running;
}

std::optional<TrainingRegime> CurriculumPlanner::regimeFor(std::optional<Stage> stage,
                                                           const std::optional<Classification>& classification) {
    if (!stage || !classification || classification->stage != stage) return std::nullopt;
    return classification->regime;
}

// ---------------------------------------------------------------------------
// Reuse or replan

std::vector<PlannedStep> CurriculumPlanner::currentSession(std::optional<Stage> stage,
                                                           std::optional<TrainingRegime> regime) {
    const std::int64_t now = deps_.nowProvider();
    const auto open = activeSession();
    if (!open) return planSession(stage, regime);
    const std::int64_t age = std::max<std::int64_t>(now - open->createdAtMs, 0);
    const bool replan = age > kStaleSessionMs || (open->steps.empty() && open->stepCount > 0) ||
                        (open->steps.empty() && age > kEmptySessionRetryMs);
    if (!replan) return open->steps;
    return replaceSession({open->sessionId, now}, stage, regime);
}

// The old session ends in the write that stores the new one, so that those
// watching the sessions see one change rather than a closed session and,
// a moment later, its successor. A plan that fails still closes it.
std::vector<PlannedStep> CurriculumPlanner::replaceSession(SessionToClose closing, std::optional<Stage> stage,
                                                           std::optional<TrainingRegime> regime) {
    try {
        return planSession(stage, regime, closing);
    } catch (...) {
        try {
            closeSession(closing.sessionId, closing.atMs);
        } catch (const std::exception& error) {
            if (!DatabaseManager::isQuitStop(std::current_exception()))
                logCaughtError("curriculum_planner.close_session", error);
        }
        throw;
    }
}

// ---------------------------------------------------------------------------
// Candidate scoring

DrillType CurriculumPlanner::drillTypeFor(EntityType type) {
    switch (type) {
        case EntityType::word: return DrillType::wordReplay;
        case EntityType::key: return DrillType::keyFocus;
        case EntityType::bigram: return DrillType::bigramFlow;
        case EntityType::trigram: return DrillType::trigramFlow;
    }
    return DrillType::wordReplay;
}

DrillFormat CurriculumPlanner::exerciseFormat(DrillType type, const MasteryEntity& e) {
    if (type == DrillType::keyFocus) {
        const bool regressed = e.masteryScore - e.recentMastery > 0.03;
        const bool weak = (e.occurrences14d < 1 && (e.recentMastery <= 0.92 || regressed)) ||
                          (e.occurrences14d >= 1 && e.errorRate14d >= 0.05);
        return e.target.type == EntityType::key && e.totalObservations >= 20 && weak ? DrillFormat::gauntlet
                                                                                     : DrillFormat::classic;
    }
    return defaultFormat(type);
}

double CurriculumPlanner::projectedLift(const MasteryEntity& e, const CurriculumLiftContext& context) {
    const double errors = std::max(std::round(e.errorRate14d * static_cast<double>(e.occurrences14d)), 0.0);
    if (errors == 0 && e.occurrences14d == 0) return 0;
    double excessMs = 0;
    if (e.target.type == EntityType::bigram) {
        const auto& snapshot = context.peerFlights;
        const auto entry = snapshot.transitionsByTarget.find(lowercased(e.target.value));
        if (entry != snapshot.transitionsByTarget.end()) {
            const auto& input = entry->second;
            std::optional<double> reference;
            if (input.handClass) {
                if (const auto it = snapshot.byHandClass.find(*input.handClass); it != snapshot.byHandClass.end()) {
                    reference = it->second;
                }
            }
            if (!reference) reference = snapshot.global;
            if (!reference) reference = input.emaFlightMs.value_or(0);
            const double flight = input.emaFlightMs.value_or(*reference);
            excessMs = std::max(flight - *reference, 0.0);
        }
    }
    const double savedMs =
        600.0 * errors + excessMs * static_cast<double>(std::max<std::int64_t>(e.occurrences14d, 0));
    if (context.pace <= 0 || savedMs <= 0) return 0;
    return context.pace * savedMs / 14000.0;
}

CurriculumPlanner::Scores CurriculumPlanner::score(const MasteryEntity& e, std::int64_t now,
                                                   std::optional<Stage> stage, std::optional<TrainingRegime> regime,
                                                   const CurriculumLiftContext& context, bool damp) {
    Scores scores;
    const bool spacingDue = e.spacingIntervalIndex >= 1 && e.nextSpacingDueMs && now >= *e.nextSpacingDueMs;
    if (spacingDue) {
        scores.rationale = CurriculumRationale::spacingDue;
    } else if (e.transferGapValue > 0) {
        scores.rationale = CurriculumRationale::transferFollowUp;
    } else if (e.masteryScore - e.recentMastery > 0.03) {
        scores.rationale = CurriculumRationale::regressionDetected;
    } else if (stage && regime) {
        scores.rationale = regimeFocuses(*regime, e.target.type) ? CurriculumRationale::highSeverity
                                                                 : CurriculumRationale::noveltySlot;
    }
    const double regressionRaw = std::max(e.masteryScore - e.recentMastery, 0.0);
    double spacing = 0;
    if (e.nextSpacingDueMs && now >= *e.nextSpacingDueMs) {
        const double overdueWeeks = static_cast<double>(now - *e.nextSpacingDueMs) / 86'400'000.0 / 7.0;
        spacing = std::min(0.3 + 0.15 * std::log(1.0 + overdueWeeks), 0.6);
    }
    const double base = (1.0 - e.masteryScore) * e.frequencyWeightNorm;
    const double regression = 0.5 * regressionRaw;
    const double transfer = e.transferGapValue;
    const double expectedErrors = e.errorRate14d * static_cast<double>(e.occurrences14d);
    double total = base + regression + spacing + transfer;
    double impact = 0;
    if (e.occurrences14d >= 1 && expectedErrors > 0 && !(expectedErrors < 4.999999 && e.errorRate14d < 0.05)) {
        total = expectedErrors + std::min(0.5 * expectedErrors, regression + spacing + transfer);
        impact = expectedErrors;
    }
    const double lift = projectedLift(e, context);
    const bool damped = damp && e.drillAttemptCount > 2;
    scores.severity = damped ? 0.3 * total : total;
    scores.lift = damped ? 0.3 * lift : lift;
    scores.terms = PlanItemScoreTerms{impact, base, regression, spacing, transfer, total, expectedErrors, scores.lift};
    return scores;
}

bool CurriculumPlanner::showsWeakness(const MasteryEntity& e, CurriculumRationale rationale) {
    if (rationale == CurriculumRationale::spacingDue || rationale == CurriculumRationale::transferFollowUp) return true;
    return e.occurrences14d < 1 || e.errorRate14d > 0;
}

bool CurriculumPlanner::breaksVarietyRule(DrillType type, const std::vector<DrillType>& recent) {
    if (!recent.empty() && recent.back() == type) return true;
    const std::size_t start = recent.size() > 9 ? recent.size() - 9 : 0;
    std::vector<DrillType> window(recent.begin() + static_cast<std::ptrdiff_t>(start), recent.end());
    window.push_back(type);
    if (window.size() < 3) return false;
    const auto same = std::count(window.begin(), window.end(), type);
    return static_cast<double>(same) / static_cast<double>(window.size()) > 0.4;
}

void CurriculumPlanner::sortIntoStepOrder(std::vector<PlannedStepDraft>& steps) {
    std::stable_sort(steps.begin(), steps.end(), [](const PlannedStepDraft& a, const PlannedStepDraft& b) {
        const int pa = rationalePriority(a.rationale), pb = rationalePriority(b.rationale);
        if (pa != pb) return pa < pb;
        if (a.projectedLiftWPM != b.projectedLiftWPM) return a.projectedLiftWPM > b.projectedLiftWPM;
        if (a.severitySnapshot != b.severitySnapshot) return a.severitySnapshot > b.severitySnapshot;
        const auto ka = rawValue(a.target.type), kb = rawValue(b.target.type);
        if (ka != kb) return ka < kb;
        return textOrderKey(lowercased(a.target.value)) < textOrderKey(lowercased(b.target.value));
    });
}

std::vector<PlannedStepDraft> CurriculumPlanner::interleaveByDrillType(std::vector<PlannedStepDraft> steps) {
    if (steps.size() < 3) return steps;
    std::vector<PlannedStepDraft> result;
    result.reserve(steps.size());
    while (!steps.empty()) {
        auto pick = steps.begin();
        if (!result.empty()) {
            const auto differing = std::find_if(steps.begin(), steps.end(), [&](const PlannedStepDraft& step) {
                return step.drillType != result.back().drillType;
            });
            if (differing != steps.end()) pick = differing;
        }
        result.push_back(std::move(*pick));
        steps.erase(pick);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Planning run

std::vector<PlannedStep> CurriculumPlanner::planSession(std::optional<Stage> stage,
                                                        std::optional<TrainingRegime> regime) {
    return planSession(stage, regime, std::nullopt);
}

std::vector<PlannedStep> CurriculumPlanner::planSession(std::optional<Stage> stage, std::optional<TrainingRegime> regime,
                                                        std::optional<SessionToClose> closing) {
    const std::int64_t now = deps_.nowProvider();
    // The model's ranking is the run's longest read: it runs beside the
    // smaller reads below, which take a reader of their own rather than queue
    // on the lane behind the ranking's parts. Every pass takes the start of
    // its largest pool.
    auto rankedPool = std::async(std::launch::async, [this, now, intent = currentDatabaseQueryIntent()] {
        ScopedDatabaseQueryIntent scope(intent);
        return deps_.priorityCandidates
                   ? deps_.priorityCandidates(kLargestCandidatePool, deps_.inputSourceId, now, deps_.db)
                   : std::vector<MasteryEntity>{};
    });
    const CurriculumLiftContext context = liftContext(now);
    const bool varied = deps_.enabledEmissionTypes.size() >= 2;
    std::vector<DrillType> recentTypes = varied ? recentDrillTypes(10) : std::vector<DrillType>{};
    const std::int64_t windowStart = now - kRecentWindowMs;
    const auto recentWords = recentWordTargets(windowStart);
    const auto recentNonWords = recentNonWordTargets(windowStart, EntityType::word);
    const auto arcs = arcTargetState(now);

    StarvationTally tally;
    tally.inputSourceId = deps_.inputSourceId;
    if (regime) tally.regime = std::string(rawValueOf(*regime));
    if (stage) tally.stage = stageCaseName(*stage);

    std::vector<PlannedStepDraft> chosen;
    std::unordered_set<MasteryTarget> seen;
    std::vector<PlannedStepDraft> deferred;
    std::unordered_set<MasteryTarget> deferredTargets;
    std::vector<DominantSkipReason> relaxed;
    int pass = 0;
    std::int64_t limit = 20;

    const auto isRelaxed = [&](DominantSkipReason reason) {
        return std::find(relaxed.begin(), relaxed.end(), reason) != relaxed.end();
    };

    const auto consider = [&](const MasteryEntity& e) {
        if (!seen.insert(e.target).second) {
            ++tally.skippedDuplicate;
            return;
        }
        const MasteryTarget normalized{normalizeMasteryTargetValue(e.target.value, e.target.type), e.target.type};
        if (arcs.blocked.contains(normalized)) {
            ++tally.skippedCandidateFor_spacingCooldown;
            return;
        }
        if (e.target.type == EntityType::word) {
            if (e.transferGapValue <= 0 && recentWords.contains(lowercased(e.target.value)) &&
                !isRelaxed(DominantSkipReason::recentWordCooldown)) {
                ++tally.skippedRecentWordCooldown;
                return;
            }
            if (e.graduatedAtMs) {
                ++tally.skippedCandidateFor_graduated;
                return;
            }
            const double months = std::max(static_cast<double>(now - e.firstObservedMs) / 2'592'000'000.0, 1.0);
            if (static_cast<double>(e.passiveObservationCount) / months < 10.0) {
                ++tally.skippedCandidateFor_lowFrequency;
                return;
            }
            if (characterCount(e.target.value) < 3) {
                ++tally.skippedCandidateFor_shortWord;
                return;
            }
            if (e.spacingIntervalIndex >= 1 && e.nextSpacingDueMs && now < *e.nextSpacingDueMs &&
                e.transferGapValue <= 0) {
                ++tally.skippedCandidateFor_spacingCooldown;
                return;
            }
        } else {
            if (!arcs.due.contains(normalized) && recentNonWords.contains(normalized)) {
                ++tally.skippedCandidateFor_spacingCooldown;
                return;
            }
            if (e.target.type == EntityType::bigram && !(deps_.hasCorpusWords && deps_.hasCorpusWords(e.target.value))) {
                ++tally.skippedCandidateFor_noCorpusWords;
                return;
            }
        }
        const auto scores = score(e, now, stage, regime, context, true);
        if (!showsWeakness(e, scores.rationale)) return;
        PlannedStepDraft draft;
        draft.target = e.target;
        draft.drillType = drillTypeFor(e.target.type);
        draft.exerciseFormat = exerciseFormat(draft.drillType, e);
        draft.rationale = scores.rationale;
        draft.planItemRationale = PlanItemRationale{PlanItemRationale::compose(scores.terms, e.target)};
        draft.severitySnapshot = scores.severity;
        draft.projectedLiftWPM = scores.lift;
        draft.expectedTransferWindowMs = e.target.type == EntityType::word ? kWordTransferWindowMs : 0;
        if (e.occurrences14d >= 1 && e.target.type == EntityType::word && draft.projectedLiftWPM < 0.25 &&
            draft.rationale != CurriculumRationale::spacingDue &&
            draft.rationale != CurriculumRationale::transferFollowUp) {
            if (deferredTargets.insert(draft.target).second) deferred.push_back(draft);
            return;
        }
        if (varied && !isRelaxed(DominantSkipReason::variety) && breaksVarietyRule(draft.drillType, recentTypes)) {
            ++tally.skippedVarietyRule;
            return;
        }
        chosen.push_back(draft);
        recentTypes.push_back(draft.drillType);
        while (recentTypes.size() > 10) recentTypes.erase(recentTypes.begin());
    };

    // The pool grows pass by pass up to its largest size, and each smaller
    // pool is the start of the largest: the model ranks once per run, not
    // once per size (each ranking reads the recent window's keys and pairs).
    std::optional<std::vector<MasteryEntity>> largestPool;
    const auto poolOf = [&](std::int64_t size) {
        if (!largestPool) largestPool = rankedPool.get();
        return std::span<const MasteryEntity>(*largestPool)
            .first(std::min<std::size_t>(static_cast<std::size_t>(size), largestPool->size()));
    };

    while (true) {
        const auto candidates = poolOf(limit);
        ++tally.poolGrowthIterations;
        tally.rankerReturnedCount = std::max<std::int64_t>(tally.rankerReturnedCount,
                                                           static_cast<std::int64_t>(candidates.size()));
        tally.rankerExhausted = static_cast<std::int64_t>(candidates.size()) < limit;
        for (const auto& candidate : candidates) {
            if (chosen.size() >= kSessionSize) break;
            consider(candidate);
        }
        tally.poolSizeFinal = std::max(tally.poolSizeFinal, limit);
        if (chosen.size() < kSessionSize && static_cast<std::int64_t>(candidates.size()) >= limit &&
            limit < kLargestCandidatePool) {
            limit = std::min<std::int64_t>(2 * limit, kLargestCandidatePool);
            continue;
        }
        if (chosen.size() >= kSessionSize) break;
        if (++pass >= 3) break;
        const auto reason = dominantSkipReason(tally);
        if (reason == DominantSkipReason::variety) {
            if (isRelaxed(reason)) break;
        } else if (reason == DominantSkipReason::recentWordCooldown) {
            if (isRelaxed(reason) || !chosen.empty()) break;
        } else {
            break;
        }
        relaxed.push_back(reason);
        tally.relaxationRetryFired = true;
        if (tally.poolSizePass0 == 0) tally.poolSizePass0 = tally.poolSizeFinal;
        if (reason == DominantSkipReason::recentWordCooldown) {
            tally.skippedRecentWordCooldown_preRelaxation = tally.skippedRecentWordCooldown;
        } else {
            tally.skippedVarietyRule_preRelaxation = tally.skippedVarietyRule;
        }
        tally.relaxedFilter = relaxedFilterLabel(relaxed);
        seen.clear();
        for (const auto& step : chosen) seen.insert(step.target);
        tally.rankerReturnedCount = 0;
        tally.skippedDuplicate = 0;
        tally.skippedRecentWordCooldown = 0;
        tally.skippedCandidateFor_graduated = 0;
        tally.skippedCandidateFor_shortWord = 0;
        tally.skippedCandidateFor_lowFrequency = 0;
        tally.skippedCandidateFor_spacingCooldown = 0;
        tally.skippedCandidateFor_noCorpusWords = 0;
        tally.skippedVarietyRule = 0;
        tally.poolGrowthIterations = 0;
        tally.rankerExhausted = false;
        limit = tally.poolSizePass0 <= 0 ? 20
                                         : std::min<std::int64_t>(std::max<std::int64_t>(2 * tally.poolSizePass0, 20),
                                                                  kLargestCandidatePool);
    }

    if (chosen.size() < kSessionSize) {
        for (const auto& step : deferred) {
            if (chosen.size() >= kSessionSize) break;
            const bool taken = std::any_of(chosen.begin(), chosen.end(),
                                           [&](const PlannedStepDraft& c) { return c.target == step.target; });
            if (!taken) chosen.push_back(step);
        }
    }
    sortIntoStepOrder(chosen);
    if (varied) chosen = interleaveByDrillType(std::move(chosen));
    if (chosen.empty()) deps_.starvationLogger->report(tally);
    return storeSession(now, chosen, closing);
}

// ---------------------------------------------------------------------------
// Planner inputs

CurriculumLiftContext CurriculumPlanner::liftContext(std::int64_t now) {
    CurriculumLiftContext context;
    if (!canUseDatabase()) return context;
    return deps_.db->withCountedPool([&](DatabasePool& pool) {
        return pool.read([&](Connection& db) {
            CurriculumLiftContext result;
            result.peerFlights = focus_session_read_queries::fetchProjectedLiftPeerFlightSnapshot(deps_.inputSourceId, db);
            // The fortnight's bursts.
            if (const auto totals =
                    curriculum_planner_queries::burstTotals(db, deps_.inputSourceId, now - 1'209'600'000, now)) {
                const double chars = totals->characters;
                const double durationMs = totals->durationMs;
                if (chars >= 1 && durationMs >= 1) result.pace = (chars / 1000.0) / (durationMs / 60000.0);
            }
            return result;
        });
    });
}

std::vector<DrillType> CurriculumPlanner::recentDrillTypes(std::int64_t limit) {
    if (!canUseDatabase()) return {};
    const auto texts = deps_.db->withCountedPool([&](DatabasePool& pool) {
        return pool.read([&](Connection& db) { return curriculum_planner_queries::recentDrillTypes(db, limit); });
    });
    std::vector<DrillType> types;
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        if (!*it) continue;
        if (const auto type = enumFromRawValue<DrillType>(**it)) types.push_back(*type);
    }
    return types;
}

std::set<std::string> CurriculumPlanner::recentWordTargets(std::int64_t since) {
    if (!canUseDatabase()) return {};
    const auto words = deps_.db->withCountedPool([&](DatabasePool& pool) {
        return pool.read([&](Connection& db) { return curriculum_planner_queries::recentWordTargets(db, since); });
    });
    std::set<std::string> result;
    for (const auto& word : words) {
        if (word) result.insert(*word);
    }
    return result;
}

std::unordered_set<MasteryTarget> CurriculumPlanner::recentNonWordTargets(std::int64_t since, EntityType excluded) {
    if (!canUseDatabase()) return {};
    return deps_.db->withCountedPool([&](DatabasePool& pool) {
        return pool.read([&](Connection& db) {
            std::unordered_set<MasteryTarget> result;
            curriculum_planner_queries::visitRecentTargets(db, rawValue(excluded), since, [&](const auto& row) {
                const auto type = masteryTargetEntityTypeFromRawValue(row.targetType);
                if (!type) return;
                result.insert(MasteryTarget{normalizeMasteryTargetValue(row.target, *type), *type});
            });
            return result;
        });
    });
}

CurriculumPlanner::ArcTargetState CurriculumPlanner::arcTargetState(std::int64_t now) {
    if (!canUseDatabase()) return {};
    return deps_.db->withCountedPool([&](DatabasePool& pool) {
        return pool.read([&](Connection& db) {
            ArcTargetState state;
            curriculum_planner_queries::visitActiveArcFoci(db, deps_.inputSourceId, [&](const auto& focus) {
                const auto type = masteryTargetEntityTypeFromRawValue(focus.targetType);
                if (!type) return;
                const MasteryTarget target{normalizeMasteryTargetValue(focus.target, *type), *type};
                const auto arcStep = focus.arcStep.value_or(0);
                const auto arcSize = focus.arcSize.value_or(4);
                const auto& nextDue = focus.nextDueAtMs;
                if (nextDue && now >= *nextDue && arcStep < arcSize) {
                    state.due.insert(target);
                } else if ((nextDue && now < *nextDue && arcStep < arcSize) ||
                           (arcStep >= arcSize && focus.hasTransferTest)) {
                    state.blocked.insert(target);
                }
            });
            return state;
        });
    });
}

// ---------------------------------------------------------------------------
// Persistence

std::vector<PlannedStep> CurriculumPlanner::storeSession(std::int64_t now, const std::vector<PlannedStepDraft>& drafts,
                                                         std::optional<SessionToClose> closing) {
    if (!canUseDatabase()) return {};
    return deps_.db->withCountedPool([&](DatabasePool& pool) {
        return pool.write([&](Connection& db) {
            if (closing) curriculum_planner_queries::completeSession(db, closing->sessionId, closing->atMs);
            // One session is open at a time: one still open for another input
            // source ends where this one begins.
            curriculum_planner_queries::completeOpenSessions(db, now);
            const std::int64_t sessionId = curriculum_planner_queries::insertSession(
                db, now, static_cast<std::int64_t>(drafts.size()), deps_.inputSourceId);
            std::vector<PlannedStep> steps;
            int ordinal = 0;
            for (const auto& draft : drafts) {
                const std::string rationaleJson = draft.planItemRationale.encodeJSON();
                PlannedStep step;
                step.id = curriculum_planner_queries::insertStep(
                    db,
                    {sessionId, ordinal, draft.target.value, rawValue(draft.target.type), rawValueOf(draft.drillType),
                     rawValueOf(draft.exerciseFormat), rawValueOf(draft.rationale), draft.severitySnapshot,
                     draft.expectedTransferWindowMs, draft.projectedLiftWPM, rationaleJson, now});
                step.sessionId = sessionId;
                step.ordinal = ordinal++;
                step.target = draft.target;
                step.drillType = draft.drillType;
                step.exerciseFormat = draft.exerciseFormat;
                step.rationale = draft.rationale;
                step.expectedTransferWindowMs = draft.expectedTransferWindowMs;
                step.severitySnapshot = draft.severitySnapshot;
                step.projectedLiftWPM = draft.projectedLiftWPM;
                step.createdAtMs = now;
                step.planItemRationale = draft.planItemRationale;
                steps.push_back(std::move(step));
            }
            return steps;
        });
    });
}

std::optional<CurriculumPlanner::ActiveSessionResult> CurriculumPlanner::activeSession() {
    if (!canUseDatabase()) return std::nullopt;
    auto result = deps_.db->withCountedPool([&](DatabasePool& pool) {
        return pool.read([&](Connection& db) -> std::optional<ActiveSessionResult> {
            // A session planned for another input source is not open for this one.
            const auto session = curriculum_planner_queries::openSession(db, deps_.inputSourceId);
            if (!session) return std::nullopt;
            ActiveSessionResult open;
            open.sessionId = session->id;
            open.createdAtMs = session->createdAtMs;
            open.stepCount = session->stepCount;
            curriculum_planner_queries::visitStepsToDo(
                db, open.sessionId, [&](const auto& row) { open.steps.push_back(plannedStep(row)); });
            return open;
        });
    });
    if (result) result->steps = hydrateRationales(std::move(result->steps), result->createdAtMs);
    return result;
}

std::optional<PlannedStep> CurriculumPlanner::advance(std::int64_t stepId, StepOutcome::Result outcome,
                                                      std::int64_t completedAtMs) {
    if (!canUseDatabase()) return std::nullopt;
    auto next = deps_.db->withCountedPool([&](DatabasePool& pool) {
        const auto sessionId = pool.write([&](Connection& db) -> std::optional<std::int64_t> {
            if (!curriculum_planner_queries::completeStep(db, stepId, rawValueOf(outcome), completedAtMs)) {
                return std::nullopt;
            }
            return curriculum_planner_queries::sessionOfStep(db, stepId);
        });
        if (!sessionId) return std::optional<PlannedStep>{};
        auto step = pool.read([&](Connection& db) -> std::optional<PlannedStep> {
            std::optional<PlannedStep> first;
            curriculum_planner_queries::visitFirstStepToDo(db, *sessionId,
                                                           [&](const auto& row) { first = plannedStep(row); });
            return first;
        });
        if (!step) {
            pool.write(
                [&](Connection& db) { curriculum_planner_queries::completeSession(db, *sessionId, completedAtMs); });
        }
        return step;
    });
    if (!next) return std::nullopt;
    auto hydrated = hydrateRationales({*next}, next->createdAtMs);
    return hydrated.front();
}

void CurriculumPlanner::closeSession(std::int64_t sessionId, std::int64_t at) {
    if (!canUseDatabase()) return;
    deps_.db->withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& db) { curriculum_planner_queries::completeSession(db, sessionId, at); });
    });
}

std::vector<PlannedStep> CurriculumPlanner::hydrateRationales(std::vector<PlannedStep> steps, std::int64_t asOfMs) {
    std::vector<MasteryTarget> missing;
    for (const auto& step : steps) {
        if (!step.planItemRationale) missing.push_back(step.target);
    }
    if (missing.empty()) return steps;
    CurriculumLiftContext context;
    try {
        context = liftContext(asOfMs);
    } catch (const std::exception& error) {
        logCaughtError("curriculum_planner.lift_context", error);
        context = CurriculumLiftContext{};
    }
    std::unordered_map<MasteryTarget, MasteryEntity> entities;
    try {
        if (deps_.masteryEntities) entities = deps_.masteryEntities(missing, deps_.inputSourceId, asOfMs, deps_.db);
    } catch (const std::exception& error) {
        logCaughtError("curriculum_planner.rationale_mastery_entities", error);
        entities.clear();
    }
    for (auto& step : steps) {
        if (step.planItemRationale) continue;
        // The learner model keys its entities by the lower-cased value.
        auto it = entities.find(MasteryTarget{lowercased(step.target.value), step.target.type});
        if (it == entities.end()) it = entities.find(step.target);
        if (it == entities.end()) continue;
        const auto scores = score(it->second, asOfMs, std::nullopt, std::nullopt, context, false);
        step.planItemRationale = PlanItemRationale{PlanItemRationale::compose(scores.terms, it->second.target)};
    }
    return steps;
}

}  // namespace tarnwick
