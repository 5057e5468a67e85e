#include "insight_cards/InsightFacts.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "shared/JsonTextWriter.hpp"

namespace tarnwick {
namespace {

constexpr std::array<std::string_view, 3> kTrajectoryDirections{"improving", "declining", "plateau"};
constexpr std::array<std::string_view, 3> kStreakTypes{"dailySessions", "cleanRuns", "daysSincePB"};
constexpr std::array<std::string_view, 2> kTradeOffDirections{"accuracyUpSpeedDown", "speedUpAccuracyDown"};
constexpr std::array<std::string_view, 2> kReversalDirections{"improvingToDecline", "declineToImproving"};
// Case names, which differ from the stored raw texts ("shift_chord").
constexpr std::array<std::string_view, 9> kPathologyCaseNames{
    "sfb", "geminate", "lsb", "scissor", "shiftChord", "rollover", "sfs", "redirect", "unclassified"};
// Qualifies an enumeration value in the debug form, as the program's own module.
constexpr std::string_view kModuleName = "Tarnwick";

template <typename Enum, std::size_t N>
std::optional<Enum> caseFromText(const std::array<std::string_view, N>& names, std::string_view raw) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == raw) return static_cast<Enum>(i);
    }
    return std::nullopt;
}

std::string shortestDigits(double value, std::chars_format format) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
    return std::string(buffer.data(), result.ptr);
}

// The shortest text that reads back as `value`, whole values with ".0";
// exponent form below 1e-4 and from 2^53 on ("1e-05", "1e+16").
std::string factsDoubleText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    const double magnitude = std::fabs(value);
    if (magnitude < 1e-4 || magnitude >= 9007199254740992.0) return shortestDigits(value, std::chars_format::scientific);
    std::string text = shortestDigits(value, std::chars_format::fixed);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string factsIntegerText(std::int64_t value) { return std::to_string(value); }
std::string factsBoolText(bool value) { return value ? "true" : "false"; }

std::string stageCaseName(Stage stage) { return "consistent" + std::to_string(rawValue(stage)); }
std::string_view pathologyCaseName(PathologyClass pathology) {
    return kPathologyCaseNames[static_cast<std::size_t>(pathology)];
}

// Debug forms, used inside optionals and arrays.
std::string debugForm(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\'': out += "\\'"; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    char escaped[12];
                    std::snprintf(escaped, sizeof escaped, "\\u{%X}", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out.push_back(c);
                }
        }
    }
    return out + "\"";
}
std::string debugForm(std::int64_t value) { return factsIntegerText(value); }
std::string debugForm(double value) { return factsDoubleText(value); }
std::string debugForm(bool value) { return factsBoolText(value); }
std::string debugForm(Stage stage) { return std::string(kModuleName) + ".Stage." + stageCaseName(stage); }
std::string debugForm(PathologyClass pathology) {
    return std::string(kModuleName) + ".PathologyClass." + std::string(pathologyCaseName(pathology));
}
std::string debugForm(const PathologyImpact& impact) {
    return std::string(kModuleName) + ".PathologyImpact(pathologyClass: " + debugForm(impact.pathologyClass) +
           ", severity: " + debugForm(impact.severity) + ", inputSourceId: " + debugForm(impact.inputSourceId) +
           ", wpmCost: " + debugForm(impact.wpmCost) + ", dragFraction: " + debugForm(impact.dragFraction) +
           ", accuracyDragPct: " + debugForm(impact.accuracyDragPct) + ", rank: " + debugForm(impact.rank) +
           ", confidence: " + debugForm(impact.confidence) + ", tentative: " + debugForm(impact.tentative) + ")";
}

// The entries of one facts value, each field's default text form.
class FactsEntries {
public:
    void add(const char* name, const std::string& value) { entries_.emplace_back(name, value); }
    void add(const char* name, std::int64_t value) { entries_.emplace_back(name, factsIntegerText(value)); }
    void add(const char* name, double value) { entries_.emplace_back(name, factsDoubleText(value)); }
    void add(const char* name, bool value) { entries_.emplace_back(name, factsBoolText(value)); }
    void addCase(const char* name, std::string_view caseName) { entries_.emplace_back(name, std::string(caseName)); }
    template <typename T>
    void add(const char* name, const std::optional<T>& value) {
        entries_.emplace_back(name, value ? "Optional(" + debugForm(*value) + ")" : std::string("nil"));
    }
    template <typename T>
    void add(const char* name, const std::vector<T>& values) {
        std::string text = "[";
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) text += ", ";
            text += debugForm(values[i]);
        }
        entries_.emplace_back(name, text + "]");
    }
    std::vector<std::pair<std::string, std::string>> take() { return std::move(entries_); }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

void addFields(FactsEntries& e, const HesitationFacts& f) {
    e.add("keyName", f.keyName);
    e.add("delayMs", f.delayMs);
    e.add("eventCount", f.eventCount);
    e.add("observationCount", f.observationCount);
    e.add("previousDelayMs", f.previousDelayMs);
    e.add("previousEventCount", f.previousEventCount);
    e.add("pbDelayMs", f.pbDelayMs);
    e.add("worstHistoricalDelayMs", f.worstHistoricalDelayMs);
    e.add("weeklyAvgDelayMs", f.weeklyAvgDelayMs);
    e.add("stage", f.stage);
}

void addFields(FactsEntries& e, const MasteryDeltaFacts& f) {
    e.add("target", f.target);
    e.add("beforeScore", f.beforeScore);
    e.add("afterScore", f.afterScore);
    e.add("deltaPoints", f.deltaPoints);
    e.add("occurrenceCount", f.occurrenceCount);
    e.add("weeklyAvgScore", f.weeklyAvgScore);
    e.add("pbScore", f.pbScore);
    e.add("consecutiveGainCount", f.consecutiveGainCount);
    e.add("sessionsSinceStart", f.sessionsSinceStart);
    e.add("rankAmongPairs", f.rankAmongPairs);
}

void addFields(FactsEntries& e, const RhythmConsistencyFacts& f) {
    e.add("sessionCV", f.sessionCV);
    e.add("baselineCV", f.baselineCV);
    e.add("breakerKeys", f.breakerKeys);
    e.add("previousCV", f.previousCV);
    e.add("weeklyAvgCV", f.weeklyAvgCV);
    e.add("stage", f.stage);
}

void addFields(FactsEntries& e, const TrajectoryFacts& f) {
    e.addCase("direction", rawValue(f.direction));
    e.add("daysSpan", f.daysSpan);
    e.add("sessionsCount", f.sessionsCount);
    e.add("startScore", f.startScore);
    e.add("endScore", f.endScore);
    e.add("metric", f.metric);
    e.add("isNewSteepest", f.isNewSteepest);
    e.add("stage", f.stage);
}

void addFields(FactsEntries& e, const StreakFacts& f) {
    e.addCase("streakType", rawValue(f.streakType));
    e.add("count", f.count);
    e.add("metric", f.metric);
}

void addFields(FactsEntries& e, const PBProximityFacts& f) {
    e.add("metric", f.metric);
    e.add("currentValue", f.currentValue);
    e.add("pbValue", f.pbValue);
    e.add("distancePct", f.distancePct);
    e.add("previousPBValue", f.previousPBValue);
}

void addFields(FactsEntries& e, const EnergyCurveFacts& f) {
    e.add("currentHour", f.currentHour);
    e.add("peakHour", f.peakHour);
    e.add("currentRatio", f.currentRatio);
    e.add("zoneLabel", f.zoneLabel);
}

void addFields(FactsEntries& e, const FatigueFacts& f) {
    e.add("dropPct", f.dropPct);
    e.add("peakHour", f.peakHour);
    e.add("lowHour", f.lowHour);
    e.add("peakRound", f.peakRound);
    e.add("totalRounds", f.totalRounds);
    e.add("stage", f.stage);
}

void addFields(FactsEntries& e, const TradeOffFacts& f) {
    e.add("accuracyDelta", f.accuracyDelta);
    e.add("speedDelta", f.speedDelta);
    e.addCase("direction", rawValue(f.direction));
}

void addFields(FactsEntries& e, const ZeroErrorFacts& f) {
    e.add("wordsCompleted", f.wordsCompleted);
    e.addCase("drillType", rawValueOf(f.drillType));
    e.add("consecutiveCleanRuns", f.consecutiveCleanRuns);
}

void addFields(FactsEntries& e, const FirstSessionFacts& f) {
    e.add("sessionNumber", f.sessionNumber);
    e.add("topHesitationKey", f.topHesitationKey);
    e.add("fastestKey", f.fastestKey);
    e.add("slowestKey", f.slowestKey);
}

void addFields(FactsEntries& e, const TrajectoryReversalFacts& f) {
    e.addCase("direction", rawValue(f.direction));
    e.add("daysBeforeFlip", f.daysBeforeFlip);
    e.add("metric", f.metric);
}

void addFields(FactsEntries& e, const AdviceLoopClosureFacts& f) {
    e.add("targetKey", f.targetKey);
    e.addCase("originalInsightType", caseName(f.originalInsightType));
    e.add("improvementPct", f.improvementPct);
    e.add("daysSinceAdvice", f.daysSinceAdvice);
}

void addFields(FactsEntries& e, const ConcentrationCapFacts& f) {
    e.add("cap", f.cap);
    e.add("windowDays", f.windowDays);
}

void addFields(FactsEntries& e, const PathologyImpactFacts& f) {
    e.addCase("leaderClass", pathologyCaseName(f.leaderClass));
    e.add("leaderRank", f.leaderRank);
    e.add("leaderDragFraction", f.leaderDragFraction);
    e.add("leaderWPMCost", f.leaderWPMCost);
    e.add("leaderConfidence", f.leaderConfidence);
    e.add("leaderTentative", f.leaderTentative);
    e.add("topPathologies", f.topPathologies);
}

}  // namespace

std::string_view rawValue(TrajectoryFacts::Direction direction) {
    return kTrajectoryDirections[static_cast<std::size_t>(direction)];
}
std::string_view rawValue(StreakFacts::StreakType streakType) { return kStreakTypes[static_cast<std::size_t>(streakType)]; }
std::string_view rawValue(TradeOffFacts::Direction direction) {
    return kTradeOffDirections[static_cast<std::size_t>(direction)];
}
std::string_view rawValue(TrajectoryReversalFacts::Direction direction) {
    return kReversalDirections[static_cast<std::size_t>(direction)];
}
std::optional<TrajectoryFacts::Direction> trajectoryDirection(std::string_view raw) {
    return caseFromText<TrajectoryFacts::Direction>(kTrajectoryDirections, raw);
}
std::optional<StreakFacts::StreakType> streakType(std::string_view raw) {
    return caseFromText<StreakFacts::StreakType>(kStreakTypes, raw);
}
std::optional<TradeOffFacts::Direction> tradeOffDirection(std::string_view raw) {
    return caseFromText<TradeOffFacts::Direction>(kTradeOffDirections, raw);
}
std::optional<TrajectoryReversalFacts::Direction> trajectoryReversalDirection(std::string_view raw) {
    return caseFromText<TrajectoryReversalFacts::Direction>(kReversalDirections, raw);
}

std::string makeFactsJSON(const InsightFacts& facts) {
    FactsEntries entries;
    std::visit([&](const auto& factsCase) { addFields(entries, factsCase.value); }, facts.value);
    return writeJsonStringObject(entries.take()).value_or("{}");
}

}  // namespace tarnwick
