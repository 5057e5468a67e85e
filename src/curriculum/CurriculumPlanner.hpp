#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "curriculum/PlannedStep.hpp"
#include "curriculum/StepOutcome.hpp"
#include "drills/DrillType.hpp"
#include "learner/MasteryTypes.hpp"
#include "models/queries/FocusSessionReadQueries.hpp"
#include "stages/Classification.hpp"
#include "stages/Stage.hpp"

namespace tarnwick {

class DatabaseManager;

// What happened to the candidates of one planning run.
struct StarvationTally {
    std::int64_t rankerReturnedCount = 0;
    std::int64_t skippedDuplicate = 0;
    std::int64_t skippedRecentWordCooldown = 0;
    std::int64_t skippedRecentWordCooldown_preRelaxation = 0;
    std::int64_t skippedCandidateFor_graduated = 0;
    std::int64_t skippedCandidateFor_shortWord = 0;
    std::int64_t skippedCandidateFor_lowFrequency = 0;
    std::int64_t skippedCandidateFor_spacingCooldown = 0;
    std::int64_t skippedCandidateFor_noCorpusWords = 0;
    std::int64_t skippedVarietyRule = 0;
    std::int64_t skippedVarietyRule_preRelaxation = 0;
    std::int64_t poolSizePass0 = 0;
    std::int64_t poolSizeFinal = 0;
    std::int64_t poolGrowthIterations = 0;
    bool rankerExhausted = false;
    std::int64_t defaultSessionSize = 5;
    std::string inputSourceId;
    std::string regime;
    std::string stage;
    bool relaxationRetryFired = false;
    std::string relaxedFilter = "none";
    bool operator==(const StarvationTally&) const = default;
};

// The filter that rejected the most candidates of a pass.
enum class DominantSkipReason {
    none, recentWordCooldown, variety, shortWord, lowFrequency, graduated, spacingCooldown, noCorpusWords
};

// Ties go to the earlier of variety, recent word, low frequency, short word,
// graduated, spacing, no corpus; duplicates take no part.
DominantSkipReason dominantSkipReason(const StarvationTally& tally);
// "recentWordCooldown" and/or "variety" joined by "+", else "none".
std::string relaxedFilterLabel(const std::vector<DominantSkipReason>& relaxed);

class StarvationLogging {
public:
    virtual ~StarvationLogging() = default;
    virtual void report(const StarvationTally& tally) = 0;
};

// Writes the tally's counts (never its texts) as one error line.
class DefaultStarvationLogger final : public StarvationLogging {
public:
    void report(const StarvationTally& tally) override;
};

// One chosen candidate before it is stored.
struct PlannedStepDraft {
    MasteryTarget target;
    DrillType drillType = DrillType::wordReplay;
    DrillFormat exerciseFormat = DrillFormat::flashCards;
    CurriculumRationale rationale = CurriculumRationale::highSeverity;
    PlanItemRationale planItemRationale;
    double severitySnapshot = 0;
    double projectedLiftWPM = 0;
    std::int64_t expectedTransferWindowMs = 0;
    bool operator==(const PlannedStepDraft&) const = default;
};

// What converts saved time into a projected speed gain.
struct CurriculumLiftContext {
    focus_session_read_queries::ProjectedLiftPeerFlightSnapshot peerFlights;
    double pace = 0.25;  // thousands of characters per minute over 14 days
};

// Plans short sessions of drill steps (at most five) from the learner
// model's priority candidates, keeps one session open at a time in
// curriculum_sessions / curriculum_steps, and records step outcomes. Calls
// block on the database; run them off the GUI thread. The planner's state
// never changes after construction; several planners may share the tables.
class CurriculumPlanner {
public:
    static constexpr int kSessionSize = 5;
    static constexpr std::int64_t kStaleSessionMs = 21'600'000;       // 6 hours
    static constexpr std::int64_t kEmptySessionRetryMs = 1'800'000;   // 30 minutes
    static constexpr std::int64_t kRecentWindowMs = 86'400'000;       // 24 hours
    static constexpr std::int64_t kLargestCandidatePool = 200;
    static constexpr std::int64_t kWordTransferWindowMs = 1'209'600'000;

    struct ActiveSessionResult {
        std::int64_t sessionId = 0;
        std::vector<PlannedStep> steps;
        std::int64_t createdAtMs = 0;
        std::int64_t stepCount = 0;
    };

    struct ArcTargetState {
        std::unordered_set<MasteryTarget> due;
        std::unordered_set<MasteryTarget> blocked;
    };

    struct Dependencies {
        DatabaseManager* db = nullptr;
        // The learner model's `limit` candidates, most urgent first, in an
        // order that does not depend on `limit`: a smaller pool is the start
        // of a larger one.
        std::function<std::vector<MasteryEntity>(std::int64_t limit, const std::string& inputSourceId,
                                                 std::int64_t nowMs, DatabaseManager* db)>
            priorityCandidates;
        std::function<std::unordered_map<MasteryTarget, MasteryEntity>(
            const std::vector<MasteryTarget>& targets, const std::string& inputSourceId, std::int64_t nowMs,
            DatabaseManager* db)>
            masteryEntities;
        // Whether enough drill words contain a key pair.
        std::function<bool(const std::string& bigram)> hasCorpusWords;
        std::function<std::int64_t()> nowProvider;  // ms since 1970
        std::string inputSourceId;
        std::set<DrillType> enabledEmissionTypes;
        std::shared_ptr<StarvationLogging> starvationLogger;
    };

    // The learner model, the drill word list, the wall clock, the four
    // emitted drill types and the default starvation logger.
    static Dependencies standard(DatabaseManager* db, std::string inputSourceId);

    explicit CurriculumPlanner(Dependencies dependencies);
    virtual ~CurriculumPlanner() = default;

    // The regime of `classification` when its stage is `stage`; none without a stage.
    static std::optional<TrainingRegime> regimeFor(std::optional<Stage> stage,
                                                   const std::optional<Classification>& classification);

    // The open session's steps to do, or those of a session planned and
    // stored now (closing a stale, finished or long-empty one as it is stored).
    virtual std::vector<PlannedStep> currentSession(std::optional<Stage> stage, std::optional<TrainingRegime> regime);
    virtual std::vector<PlannedStep> planSession(std::optional<Stage> stage, std::optional<TrainingRegime> regime);
    virtual void closeSession(std::int64_t sessionId, std::int64_t atMs);

    // Inputs of a planning run.
    virtual CurriculumLiftContext liftContext(std::int64_t nowMs);
    virtual std::vector<DrillType> recentDrillTypes(std::int64_t limit);
    virtual std::set<std::string> recentWordTargets(std::int64_t sinceMs);
    virtual ArcTargetState arcTargetState(std::int64_t nowMs);
    virtual std::unordered_set<MasteryTarget> recentNonWordTargets(std::int64_t sinceMs,
                                                                   MasteryTarget::EntityType excluded);

    // Persistence. A session to close (its id, and when) is closed in the same
    // write as the new one is stored.
    struct SessionToClose {
        std::int64_t sessionId = 0;
        std::int64_t atMs = 0;
    };
    std::vector<PlannedStep> storeSession(std::int64_t nowMs, const std::vector<PlannedStepDraft>& drafts,
                                          std::optional<SessionToClose> closing = std::nullopt);
    virtual std::optional<ActiveSessionResult> activeSession();
    // Records the outcome of a step to do of an open session and returns the
    // session's next step; closes the session when none is left.
    virtual std::optional<PlannedStep> advance(std::int64_t stepId, StepOutcome::Result result,
                                               std::int64_t completedAtMs);
    // Fills in the explanation of steps stored without one; never throws.
    std::vector<PlannedStep> hydrateRationales(std::vector<PlannedStep> steps, std::int64_t asOfMs);

    // --- candidate scoring (pure)
    struct Scores {
        PlanItemScoreTerms terms;
        CurriculumRationale rationale = CurriculumRationale::highSeverity;
        double severity = 0;  // after damping
        double lift = 0;      // after damping
    };
    static Scores score(const MasteryEntity& entity, std::int64_t nowMs, std::optional<Stage> stage,
                        std::optional<TrainingRegime> regime, const CurriculumLiftContext& context, bool damp);
    static double projectedLift(const MasteryEntity& entity, const CurriculumLiftContext& context);
    static DrillType drillTypeFor(MasteryTarget::EntityType type);
    static DrillFormat exerciseFormat(DrillType type, const MasteryEntity& entity);
    // Whether the target has shown a weakness worth a step: a miss in the last
    // 14 days of typing it (or no typing of it there), or a review or transfer
    // follow-up that is due. A target typed without a miss is not ranked.
    static bool showsWeakness(const MasteryEntity& entity, CurriculumRationale rationale);
    static bool breaksVarietyRule(DrillType type, const std::vector<DrillType>& recentOldestFirst);
    static void sortIntoStepOrder(std::vector<PlannedStepDraft>& steps);
    static std::vector<PlannedStepDraft> interleaveByDrillType(std::vector<PlannedStepDraft> steps);

    const std::string& inputSourceId() const { return deps_.inputSourceId; }

private:
    bool canUseDatabase() const;
    std::vector<PlannedStep> planSession(std::optional<Stage> stage, std::optional<TrainingRegime> regime,
                                         std::optional<SessionToClose> closing);
    std::vector<PlannedStep> replaceSession(SessionToClose closing, std::optional<Stage> stage,
                                            std::optional<TrainingRegime> regime);

    Dependencies deps_;
};

}  // namespace tarnwick
