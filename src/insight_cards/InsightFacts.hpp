#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "drills/DrillType.hpp"
#include "stages/Stage.hpp"
#include "vocabulary/InsightType.hpp"
#include "vocabulary/PathologyImpact.hpp"

namespace tarnwick {

// The facts each detector found, one value type per insight type. Fields are
// declared in the order the facts JSON lists them; optionals are the values a
// detector may fill in later from stored observations.

struct HesitationFacts {
    std::string keyName;
    std::int64_t delayMs = 0;
    std::int64_t eventCount = 0;
    std::int64_t observationCount = 0;
    std::optional<std::int64_t> previousDelayMs;
    std::optional<std::int64_t> previousEventCount;
    std::optional<std::int64_t> pbDelayMs;
    std::optional<std::int64_t> worstHistoricalDelayMs;
    std::optional<std::int64_t> weeklyAvgDelayMs;
    std::optional<Stage> stage;
    bool operator==(const HesitationFacts&) const = default;
};

// Shared by the per-key and the per-key-pair mastery deltas.
struct MasteryDeltaFacts {
    std::string target;
    double beforeScore = 0;
    double afterScore = 0;
    double deltaPoints = 0;
    std::int64_t occurrenceCount = 0;
    std::optional<double> weeklyAvgScore;
    std::optional<double> pbScore;
    std::optional<std::int64_t> consecutiveGainCount;
    std::optional<std::int64_t> sessionsSinceStart;
    std::optional<std::string> rankAmongPairs;
    bool operator==(const MasteryDeltaFacts&) const = default;
};

struct RhythmConsistencyFacts {
    double sessionCV = 0;
    std::optional<double> baselineCV;
    std::vector<std::string> breakerKeys;
    std::optional<double> previousCV;
    std::optional<double> weeklyAvgCV;
    std::optional<Stage> stage;
    bool operator==(const RhythmConsistencyFacts&) const = default;
};

struct TrajectoryFacts {
    enum class Direction { improving, declining, plateau };
    Direction direction = Direction::plateau;
    std::int64_t daysSpan = 0;
    std::int64_t sessionsCount = 0;
    double startScore = 0;
    double endScore = 0;
    std::string metric;
    bool isNewSteepest = false;
    std::optional<Stage> stage;
    bool operator==(const TrajectoryFacts&) const = default;
};

struct StreakFacts {
    enum class StreakType { dailySessions, cleanRuns, daysSincePB };
    StreakType streakType = StreakType::dailySessions;
    std::int64_t count = 0;
    std::optional<std::string> metric;
    bool operator==(const StreakFacts&) const = default;
};

struct PBProximityFacts {
    std::string metric;  // "wpm" or "accuracy"
    double currentValue = 0;
    double pbValue = 0;
    double distancePct = 0;  // fraction below the best; 0 for a new best
    std::optional<double> previousPBValue;
    bool operator==(const PBProximityFacts&) const = default;
};

struct EnergyCurveFacts {
    std::int64_t currentHour = 0;
    std::int64_t peakHour = 0;
    double currentRatio = 0;
    std::string zoneLabel;
    bool operator==(const EnergyCurveFacts&) const = default;
};

struct FatigueFacts {
    std::int64_t dropPct = 0;
    std::int64_t peakHour = 0;
    std::int64_t lowHour = 0;
    std::optional<std::int64_t> peakRound;
    std::optional<std::int64_t> totalRounds;
    std::optional<Stage> stage;
    bool operator==(const FatigueFacts&) const = default;
};

struct TradeOffFacts {
    enum class Direction { accuracyUpSpeedDown, speedUpAccuracyDown };
    double accuracyDelta = 0;  // percentage points
    double speedDelta = 0;     // WPM
    Direction direction = Direction::accuracyUpSpeedDown;
    bool operator==(const TradeOffFacts&) const = default;
};

struct ZeroErrorFacts {
    std::int64_t wordsCompleted = 0;
    DrillType drillType = DrillType::keyFocus;
    std::optional<std::int64_t> consecutiveCleanRuns;
    bool operator==(const ZeroErrorFacts&) const = default;
};

struct FirstSessionFacts {
    std::int64_t sessionNumber = 1;
    std::optional<std::string> topHesitationKey;
    std::optional<std::string> fastestKey;
    std::optional<std::string> slowestKey;
    bool operator==(const FirstSessionFacts&) const = default;
};

struct TrajectoryReversalFacts {
    enum class Direction { improvingToDecline, declineToImproving };
    Direction direction = Direction::improvingToDecline;
    std::int64_t daysBeforeFlip = 0;
    std::string metric;
    bool operator==(const TrajectoryReversalFacts&) const = default;
};

struct AdviceLoopClosureFacts {
    std::string targetKey;
    InsightType originalInsightType = InsightType::hesitation;
    double improvementPct = 0;
    std::int64_t daysSinceAdvice = 0;
    bool operator==(const AdviceLoopClosureFacts&) const = default;
};

struct ConcentrationCapFacts {
    double cap = 0;
    std::int64_t windowDays = 0;
    bool operator==(const ConcentrationCapFacts&) const = default;
};

struct PathologyImpactFacts {
    PathologyClass leaderClass = PathologyClass::unclassified;
    std::int64_t leaderRank = 0;
    double leaderDragFraction = 0;
    double leaderWPMCost = 0;
    double leaderConfidence = 0;
    bool leaderTentative = false;
    std::vector<PathologyImpact> topPathologies;  // in rank order
    bool operator==(const PathologyImpactFacts&) const = default;
};

// The nested enumerations: raw text = case name; none for any other text.
std::string_view rawValue(TrajectoryFacts::Direction direction);
std::string_view rawValue(StreakFacts::StreakType streakType);
std::string_view rawValue(TradeOffFacts::Direction direction);
std::string_view rawValue(TrajectoryReversalFacts::Direction direction);
std::optional<TrajectoryFacts::Direction> trajectoryDirection(std::string_view raw);
std::optional<StreakFacts::StreakType> streakType(std::string_view raw);
std::optional<TradeOffFacts::Direction> tradeOffDirection(std::string_view raw);
std::optional<TrajectoryReversalFacts::Direction> trajectoryReversalDirection(std::string_view raw);

// One facts value per insight type. The two mastery deltas share a payload
// type, so each case is a distinct tag holding its payload; the variant's
// index is the insight type's raw value.
template <InsightType Type, typename Payload>
struct FactsCase {
    static constexpr InsightType type = Type;
    Payload value;
    bool operator==(const FactsCase&) const = default;
};

struct InsightFacts {
    using Hesitation = FactsCase<InsightType::hesitation, HesitationFacts>;
    using PerKeyMasteryDelta = FactsCase<InsightType::perKeyMasteryDelta, MasteryDeltaFacts>;
    using PerBigramMasteryDelta = FactsCase<InsightType::perBigramMasteryDelta, MasteryDeltaFacts>;
    using RhythmConsistency = FactsCase<InsightType::rhythmConsistency, RhythmConsistencyFacts>;
    using Trajectory = FactsCase<InsightType::trajectory, TrajectoryFacts>;
    using Streak = FactsCase<InsightType::streak, StreakFacts>;
    using PBProximity = FactsCase<InsightType::pbProximity, PBProximityFacts>;
    using EnergyCurve = FactsCase<InsightType::energyCurve, EnergyCurveFacts>;
    using Fatigue = FactsCase<InsightType::fatigue, FatigueFacts>;
    using TradeOff = FactsCase<InsightType::tradeOff, TradeOffFacts>;
    using ZeroError = FactsCase<InsightType::zeroError, ZeroErrorFacts>;
    using FirstSession = FactsCase<InsightType::firstSession, FirstSessionFacts>;
    using TrajectoryReversal = FactsCase<InsightType::trajectoryReversal, TrajectoryReversalFacts>;
    using AdviceLoopClosure = FactsCase<InsightType::adviceLoopClosure, AdviceLoopClosureFacts>;
    using ConcentrationCap = FactsCase<InsightType::concentrationCap, ConcentrationCapFacts>;
    using PathologyImpact = FactsCase<InsightType::pathologyImpact, PathologyImpactFacts>;

    using Value = std::variant<Hesitation, PerKeyMasteryDelta, PerBigramMasteryDelta, RhythmConsistency, Trajectory,
                               Streak, PBProximity, EnergyCurve, Fatigue, TradeOff, ZeroError, FirstSession,
                               TrajectoryReversal, AdviceLoopClosure, ConcentrationCap, PathologyImpact>;
    Value value;

    InsightFacts() : value(Hesitation{}) {}
    // Cases whose payload type names them.
    InsightFacts(HesitationFacts facts) : value(Hesitation{std::move(facts)}) {}
    InsightFacts(RhythmConsistencyFacts facts) : value(RhythmConsistency{std::move(facts)}) {}
    InsightFacts(TrajectoryFacts facts) : value(Trajectory{std::move(facts)}) {}
    InsightFacts(StreakFacts facts) : value(Streak{std::move(facts)}) {}
    InsightFacts(PBProximityFacts facts) : value(PBProximity{std::move(facts)}) {}
    InsightFacts(EnergyCurveFacts facts) : value(EnergyCurve{std::move(facts)}) {}
    InsightFacts(FatigueFacts facts) : value(Fatigue{std::move(facts)}) {}
    InsightFacts(TradeOffFacts facts) : value(TradeOff{std::move(facts)}) {}
    InsightFacts(ZeroErrorFacts facts) : value(ZeroError{std::move(facts)}) {}
    InsightFacts(FirstSessionFacts facts) : value(FirstSession{std::move(facts)}) {}
    InsightFacts(TrajectoryReversalFacts facts) : value(TrajectoryReversal{std::move(facts)}) {}
    InsightFacts(AdviceLoopClosureFacts facts) : value(AdviceLoopClosure{std::move(facts)}) {}
    InsightFacts(ConcentrationCapFacts facts) : value(ConcentrationCap{std::move(facts)}) {}
    InsightFacts(PathologyImpactFacts facts) : value(PathologyImpact{std::move(facts)}) {}
    // Either mastery delta, by its case.
    template <InsightType Type, typename Payload>
    InsightFacts(FactsCase<Type, Payload> facts) : value(std::move(facts)) {}

    static InsightFacts perKeyMasteryDelta(MasteryDeltaFacts facts) { return PerKeyMasteryDelta{std::move(facts)}; }
    static InsightFacts perBigramMasteryDelta(MasteryDeltaFacts facts) {
        return PerBigramMasteryDelta{std::move(facts)};
    }

    // The insight type named like the case.
    InsightType type() const { return static_cast<InsightType>(value.index()); }

    // The payload when the case is `Case`, else none.
    template <typename Case>
    const decltype(Case::value)* get() const {
        const auto* found = std::get_if<Case>(&value);
        return found ? &found->value : nullptr;
    }
    template <typename Case>
    decltype(Case::value)* get() {
        auto* found = std::get_if<Case>(&value);
        return found ? &found->value : nullptr;
    }

    bool operator==(const InsightFacts&) const = default;
};

// The flat text form stored with each observation: every field of the
// payload by name, each value as its text form in a JSON string; the insight
// type is not written. "{}" when the text cannot be made.
std::string makeFactsJSON(const InsightFacts& facts);

}  // namespace tarnwick
