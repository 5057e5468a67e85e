#include "training/TrainingSnapshotLoader.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <future>

#include "curriculum/CurriculumSessionCoordinator.hpp"
#include "curriculum/WeaknessDiagnosisEntry.hpp"
#include "diagnostics/CaughtError.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "learner/UserTypingModel.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "models/queries/ColdStartQueries.hpp"
#include "models/queries/DrillCelebrationQueries.hpp"
#include "models/queries/DrillSessionReadQueries.hpp"
#include "models/queries/MasteryQueries.hpp"
#include "models/queries/MistypeEvidenceQueries.hpp"
#include "shared/CancellationError.hpp"
#include "shared/TaskPool.hpp"
#include "shared/UnicodeText.hpp"
#include "stages/Stage.hpp"
#include "training/CurriculumPreview.hpp"
#include "training/TrainingWatchlist.hpp"
#include "words/WordReplayLifecycleService.hpp"

namespace tarnwick {

namespace {

constexpr const char* kOverdueReviewText =
    "This scheduled word review is overdue, so it is worth a quick spaced-repetition check-in.";

std::int64_t nowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<Stage> parseStage(const std::optional<std::string>& stage) {
    if (!stage) return std::nullopt;
    int raw = 0;
    const auto* end = stage->data() + stage->size();
    if (std::from_chars(stage->data(), end, raw).ptr != end) return std::nullopt;
    return stageFromRawValue(raw);
}

std::int64_t reviewGraceMs(std::int64_t index) {
    static constexpr std::int64_t grace[] = {43'200'000, 86'400'000, 259'200'000, 604'800'000, 1'814'400'000};
    return grace[std::clamp<std::int64_t>(index, 0, 4)];
}

std::unordered_map<MasteryTarget, MasteryEntity> entitiesFor(const std::vector<PlannedStep>& steps,
                                                             const std::string& layoutID, DatabaseManager* db) {
    std::vector<MasteryTarget> targets;
    for (const auto& step : steps) targets.push_back(step.target);
    return UserTypingModel::shared().masteryEntities(targets, layoutID, nowMilliseconds(), db);
}

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

std::map<std::string, std::vector<TrainingFocusMistypePair>> loadMistypePairs(
    const std::vector<TrainingFocusTarget>& targets, const std::string& layoutID, DatabaseManager& db,
    mistype_evidence_queries::MistypeEvidenceAge age = mistype_evidence_queries::MistypeEvidenceAge::current) {
    const auto started = std::chrono::steady_clock::now();
    const auto record = [&] {
        PerformanceTelemetry::recordSample(
            "training_mistype_evidence.batch_ms",
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count(),
            {{"target_count", std::to_string(targets.size())}});
    };
    std::vector<mistype_evidence_queries::MistypeEvidenceTarget> evidence;
    for (const auto& target : targets) {
        mistype_evidence_queries::MistypeEvidenceTarget item;
        item.id = target.id;
        item.value = target.glyph;
        using Kind = mistype_evidence_queries::MistypeEvidenceTarget::Kind;
        switch (target.kind) {
            case TrainingFocusTarget::Kind::key: item.kind = Kind::key; break;
            case TrainingFocusTarget::Kind::word: item.kind = Kind::word; break;
            case TrainingFocusTarget::Kind::move:
                item.kind = target.glyph.find("→") != std::string::npos ? Kind::bigram : Kind::trigram;
                break;
        }
        evidence.push_back(std::move(item));
    }
    std::map<std::string, std::vector<TrainingFocusMistypePair>> result;
    try {
        for (const auto& [id, pairs] :
             mistype_evidence_queries::fetchMistypeEvidence(db, std::move(evidence), layoutID, age)) {
            auto& out = result[id];
            for (const auto& pair : pairs) out.push_back({pair.mistyped, pair.corrected});
        }
    } catch (...) {
        record();
        throw;
    }
    record();
    return result;
}

// The graduated patterns of the read; a failed read gives none rather than failing the load.
std::vector<TrainingGraduatedPattern> graduatedPatterns(
    std::future<std::vector<drill_celebration_queries::GraduatedPattern>>& read) {
    std::vector<TrainingGraduatedPattern> result;
    try {
        for (const auto& record : read.get()) {
            TrainingGraduatedPattern pattern;
            pattern.id = record.id;
            pattern.glyph = replaceTrainingJargon(record.glyph) == "pattern" ? "pattern" : record.glyph;
            pattern.status = record.status == drill_celebration_queries::GraduatedPattern::Status::due
                                 ? TrainingGraduatedPattern::Status::due
                                 : TrainingGraduatedPattern::Status::holding;
            result.push_back(std::move(pattern));
        }
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        logCaughtError("training_snapshot_loader.graduated_patterns", error);
        result.clear();  // the tab shows no graduations rather than failing
    }
    return result;
}

std::optional<std::int64_t> readBaselineDays(Connection& reader) {
    return cold_start_queries::countBaselineTypingDays(reader);
}

std::optional<int> daysCollectedOf(const std::optional<std::int64_t>& days) {
    return days ? std::optional<int>(static_cast<int>(*days)) : std::nullopt;
}

std::optional<int> loadDaysCollected(DatabaseManager& db) {
    return daysCollectedOf(db.scheduledRead("training_snapshot_loader.load_days_collected", &readBaselineDays));
}

// The word-replay planner's drills, which it decides alone. When it skipped
// planned steps the session has moved on, so `steps` is read again.
std::vector<DrillDiagnosis> planWordReplay(
    DatabaseManager& db, const TrainingStore::LoadContext& context, std::vector<PlannedStep>& steps,
    const std::shared_future<std::optional<WordReplayLifecycleService::FallbackInputs>>& fallbackInputs) {
    auto& coordinator = CurriculumSessionCoordinator::shared();
    CoordinatorCurriculumSessionSource source(coordinator, db);
    auto sources = WordReplayLifecycleService::databaseSources(db, context.layoutID, source);
    sources.fallbackInputs = [&fallbackInputs] { return fallbackInputs.get(); };
    auto plan = WordReplayLifecycleService::planDrill(sources, context.layoutID, nowMilliseconds(), steps,
                                                      context.stage);
    if (plan.skippedPlannerSteps >= 1) {
        try {
            steps = coordinator.session(db, context.layoutID, parseStage(context.stage));
        } catch (const std::exception& error) {
            logCaughtError("training_snapshot_loader.word_replay_session", error);
            steps.clear();
        }
    }
    return std::move(plan.diagnoses);
}

// The diagnosis' drills without word replay, then the word-replay planner's.
std::vector<DrillDiagnosis> withWordReplayLast(std::vector<DrillDiagnosis> diagnoses,
                                               const std::vector<DrillDiagnosis>& wordReplay) {
    std::erase_if(diagnoses, [](const DrillDiagnosis& d) { return d.drillType == DrillType::wordReplay; });
    diagnoses.insert(diagnoses.end(), wordReplay.begin(), wordReplay.end());
    return diagnoses;
}

// The word-replay fallback's read, left to end after a load that did not
// take it, so that the load does not wait for it (the last future of an
// async call waits in its destructor): a pool task holds the read and the
// manager until it ends. Its problem words stay kept for the drill texts.
class LetFallbackReadEnd {
public:
    using Read = std::shared_future<std::optional<WordReplayLifecycleService::FallbackInputs>>;
    LetFallbackReadEnd(Read read, DatabaseManager& db) : read_(std::move(read)), db_(db) {}
    ~LetFallbackReadEnd() {
        if (read_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return;
        auto keep = db_.weak_from_this().lock();
        if (!keep) return;  // a manager no one shares: the load waits, as it ends
        try {
            TaskPool::shared().submit(TaskPriority::utility, [read = read_, keep = std::move(keep)] { read.wait(); });
        } catch (const std::exception& error) {
            logCaughtError("training_snapshot_loader.fallback_read", error);  // the load waits instead
        }
    }
    LetFallbackReadEnd(const LetFallbackReadEnd&) = delete;
    LetFallbackReadEnd& operator=(const LetFallbackReadEnd&) = delete;

private:
    Read read_;
    DatabaseManager& db_;
};

}  // namespace

std::map<std::string, std::vector<TrainingFocusMistypePair>> loadTrainingMistypePairs(
    DatabaseManager* db, const std::vector<TrainingFocusTarget>& targets, const std::string& layoutID) {
    if (!db || targets.empty()) return {};
    return loadMistypePairs(targets, layoutID, *db, mistype_evidence_queries::MistypeEvidenceAge::lastKept);
}

bool isWordReviewOverdue(const std::optional<MasteryEntity>& entity, std::int64_t nowMs) {
    if (!entity || entity->target.type != MasteryTarget::EntityType::word || !entity->nextSpacingDueMs) return false;
    const auto due = *entity->nextSpacingDueMs;
    return due < nowMs && nowMs - due > reviewGraceMs(entity->spacingIntervalIndex);
}

std::vector<TrainingFocusTarget> buildTrainingFocusTargets(
    const std::vector<PlannedStep>& steps, const std::unordered_map<MasteryTarget, MasteryEntity>& entities,
    std::int64_t nowMs) {
    std::vector<TrainingFocusTarget> targets;
    std::vector<std::optional<MasteryEntity>> targetEntities;
    for (const auto& step : steps) {
        const auto found = entities.find(MasteryTarget{text::lowercased(step.target.value), step.target.type});
        const std::optional<MasteryEntity> entity =
            found == entities.end() ? std::nullopt : std::optional(found->second);
        if (entity && step.target.type == MasteryTarget::EntityType::key && entity->occurrences14d >= 1 &&
            entity->errorRate14d < 0.05) {
            continue;
        }
        auto target = makeFocusTarget(step, static_cast<int>(targets.size()) + 1);
        target.count = entity && entity->occurrences14d >= 1 ? entity->occurrences14d : 0;
        target.errorCount = target.count > 0 && entity ? std::clamp<std::int64_t>(entity->errors14d, 0, target.count) : 0;
        target.rate = target.count > 0
                          ? std::clamp(static_cast<double>(target.errorCount) / static_cast<double>(target.count) * 100, 0.0, 100.0)
                          : 0;
        targets.push_back(std::move(target));
        targetEntities.push_back(entity);
    }
    if (targets.size() != 1) return targets;
    // A lone scheduled word review waits until it is overdue.
    const auto& step = *std::find_if(steps.begin(), steps.end(),
                                     [&](const PlannedStep& s) { return s.id == targets.front().plannedStepId; });
    const bool review = step.drillType == DrillType::wordReplay && step.projectedLiftWPM < 0.25 &&
                        (step.rationale == CurriculumRationale::spacingDue ||
                         step.rationale == CurriculumRationale::transferFollowUp);
    if (!review) return targets;
    if (!isWordReviewOverdue(targetEntities.front(), nowMs)) return {};
    targets.front().rank = 1;
    targets.front().diagnosisPlainLanguage = kOverdueReviewText;
    return targets;
}

TrainingSnapshot loadTrainingSnapshot(DatabaseManager* db, const TrainingStore::LoadContext& context,
                                      std::stop_token stop, const std::function<void()>& recomputeMasteryIfDue) {
    TrainingSnapshot snapshot;
    snapshot.layoutID = context.layoutID;
    if (!db) return snapshot;
    // The targets below are ranked by mastery: bring it up to date first.
    if (recomputeMasteryIfDue) recomputeMasteryIfDue();
    throwIfStopped(stop);
    // The diagnosis, the baseline count and the graduated patterns run beside
    // the session call; each is taken in turn below. The reads go to the read
    // lanes, the diagnosis to a thread of its own: none waits for a pool task.
    const auto intent = currentDatabaseQueryIntent();
    auto diagnosis = std::async(std::launch::async, [db, layoutID = context.layoutID, intent] {
        ScopedDatabaseQueryIntent scope(intent);
        return DiagnosisEngine::diagnose(layoutID, *db);
    });
    // What the word-replay planner falls back on when no planned step suits
    // it: read beside the session rather than after it. Used or not, the
    // problem words it reads stay kept for the drill texts.
    const std::shared_future<std::optional<WordReplayLifecycleService::FallbackInputs>> fallbackInputs =
        std::async(std::launch::async, [db, layoutID = context.layoutID, intent] {
            ScopedDatabaseQueryIntent scope(intent);
            return WordReplayLifecycleService::loadFallbackInputs(*db, layoutID);
        });
    const LetFallbackReadEnd fallbackEnds(fallbackInputs, *db);
    auto days = db->startScheduledRead("training_snapshot_loader.load_training_snapshot", &readBaselineDays, stop);
    auto graduated = db->startScheduledRead(
        "training_snapshot_loader.load_training_snapshot_2",
        [layoutID = context.layoutID](Connection& reader) {
            return mastery_queries::fetchGraduatedPathologyPatterns(layoutID, reader);
        },
        stop);
    std::vector<PlannedStep> steps;
    try {
        steps = CurriculumSessionCoordinator::shared().session(*db, context.layoutID, parseStage(context.stage));
    } catch (const std::exception& error) {
        logCaughtError("training_snapshot_loader.curriculum_session", error);
        steps.clear();  // no session: no targets, the rest still shows
    }
    // The targets and what is read for them go before the diagnosis, whose
    // month of words may take longer than all of them.
    const auto wordReplay = planWordReplay(*db, context, steps, fallbackInputs);
    throwIfStopped(stop);
    snapshot.daysCollected = daysCollectedOf(days.get());
    snapshot.graduated = graduatedPatterns(graduated);
    std::unordered_map<MasteryTarget, MasteryEntity> entities;
    try {
        entities = entitiesFor(steps, context.layoutID, db);
    } catch (const std::exception& error) {
        logCaughtError("training_snapshot_loader.mastery_entities", error);
        entities.clear();  // targets with zero counts
    }
    throwIfStopped(stop);
    snapshot.targets = buildTrainingFocusTargets(steps, entities, nowMilliseconds());
    if (!snapshot.isColdStart()) {
        // The mistypes load beside the watchlist; the watchlist is taken first.
        auto pairs = std::async(std::launch::async, [db, &targets = snapshot.targets, layoutID = context.layoutID,
                                                     intent] {
            ScopedDatabaseQueryIntent scope(intent);
            return loadMistypePairs(targets, layoutID, *db);
        });
        snapshot.watchlist = TrainingWatchlist::build(context.layoutID, *db, snapshot.targets, nowMilliseconds());
        snapshot.mistypePairsByTargetId = pairs.get();
        throwIfStopped(stop);
    }
    auto ranking = diagnosis.get();
    snapshot.diagnoses = withWordReplayLast(std::move(ranking.diagnoses), wordReplay);
    snapshot.confidence = ranking.confidence;
    snapshot.shouldShowDrillNudge = evaluateDrillNudge(*db, context);
    snapshot.loadedAtMs = nowMilliseconds();
    snapshot.applyColdStart();
    return snapshot;
}

bool evaluateDrillNudge(DatabaseManager& db, const TrainingStore::LoadContext& context) {
    if (context.lastDrillNudgeDate && *context.lastDrillNudgeDate == context.todayKey) return false;
    try {
        return drill_session_read_queries::fetchTodayDrillDurationMs(db) >= kDrillNudgeThresholdMs;
    } catch (const std::exception& error) {
        logCaughtError("training_snapshot_loader.drill_nudge", error);
        return false;  // no nudge rather than a failed load
    }
}

std::optional<TrainingSnapshot> loadOpenSessionTrainingSnapshot(DatabaseManager* db,
                                                                const TrainingStore::LoadContext& context,
                                                                std::stop_token stop) {
    if (!db) return std::nullopt;
    TrainingSnapshot snapshot;
    snapshot.layoutID = context.layoutID;
    snapshot.daysCollected = loadDaysCollected(*db);
    const auto steps = CurriculumSessionCoordinator::shared().peek(*db, context.layoutID, parseStage(context.stage));
    if (steps.empty()) return std::nullopt;
    throwIfStopped(stop);
    std::unordered_map<MasteryTarget, MasteryEntity> entities;
    try {
        entities = entitiesFor(steps, context.layoutID, db);
    } catch (const std::exception& error) {
        logCaughtError("training_snapshot_loader.open_session_entities", error);
        return std::nullopt;  // only the full load publishes without the learner model
    }
    snapshot.targets = buildTrainingFocusTargets(steps, entities, nowMilliseconds());
    if (snapshot.targets.empty() && !snapshot.daysCollected) return std::nullopt;
    // Shown until the full load: the pairs last kept for these targets will do.
    snapshot.mistypePairsByTargetId = loadMistypePairs(snapshot.targets, context.layoutID, *db,
                                                       mistype_evidence_queries::MistypeEvidenceAge::lastKept);
    for (const auto& target : snapshot.targets) snapshot.diagnoses.push_back(focusTargetDiagnosis(target));
    if (!snapshot.targets.empty()) snapshot.confidence = ConfidenceLevel{ConfidenceLevel::Kind::low, "Refreshing latest rankings"};
    snapshot.loadedAtMs = nowMilliseconds();
    snapshot.applyColdStart();
    return snapshot;
}

}  // namespace tarnwick
