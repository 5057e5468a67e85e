#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "drills/ConfidenceLevel.hpp"
#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillFormat.hpp"
#include "drills/DrillType.hpp"
#include "training/TrainingFocusMistypePair.hpp"

namespace tarnwick {

// One ranked focus target of the open curriculum session.
struct TrainingFocusTarget {
    enum class Kind { word, key, move };
    std::string id;  // the planned step's id as decimal text
    std::optional<std::int64_t> plannedStepId;  // none: not from a plan
    int rank = 0;  // 1-based
    Kind kind = Kind::key;
    DrillType drillType = DrillType::keyFocus;
    DrillFormat exerciseFormat = DrillFormat::classic;
    std::string glyph;
    std::int64_t count = 0;       // occurrences in the last 14 days
    std::int64_t errorCount = 0;  // misses in the last 14 days, 0 ... count
    double rate = 0;              // percent, 0 ... 100
    int duration = 2;             // estimated minutes
    double gain = 0;              // projected words per minute
    std::string diagnosisPlainLanguage;
    bool operator==(const TrainingFocusTarget&) const = default;
};

// A graduated motor pattern, shown so it does not drift back.
struct TrainingGraduatedPattern {
    enum class Status { due, holding };
    std::string id;
    std::string glyph;
    Status status = Status::holding;
    bool operator==(const TrainingGraduatedPattern&) const = default;
};

// A weak key pair that is not one of today's focus targets.
struct WatchlistPattern {
    std::string id;     // "a→b", as the glyph
    std::string glyph;
    std::int64_t count = 0;  // occurrences in the last 14 days
    double rate = 0;         // percent
    int duration = 2;        // minutes of the drill
    double projectedGain = 0;
    std::string watchlistReason;
    bool operator==(const WatchlistPattern&) const = default;
};

// The list a drill request of the Training tab comes from: a ranked focus
// target, a watchlist pattern, or a graduated pattern due for a refresh.
enum class TrainingFocusDrillSource { rank, watchlist, refresh };
std::string_view rawValueOf(TrainingFocusDrillSource source);
// None for any text but "rank", "watchlist" and "refresh".
std::optional<TrainingFocusDrillSource> trainingFocusDrillSource(std::string_view raw);

// Everything the Training tab shows for one keyboard layout; built whole by a loader.
struct TrainingSnapshot {
    std::vector<DrillDiagnosis> diagnoses;
    ConfidenceLevel confidence;
    bool shouldShowDrillNudge = false;
    std::string layoutID;
    std::int64_t loadedAtMs = 0;
    std::optional<int> daysCollected;  // while the five-day baseline is still being collected
    std::vector<TrainingFocusTarget> targets;
    std::vector<WatchlistPattern> watchlist;  // at most five
    std::vector<TrainingGraduatedPattern> graduated;
    std::map<std::string, std::vector<TrainingFocusMistypePair>> mistypePairsByTargetId;

    static constexpr int kBaselineDays = 5;
    bool isColdStart() const { return daysCollected && *daysCollected < kBaselineDays; }
    // Empties what a cold start may not show (graduated patterns stay).
    void applyColdStart();
};

// The stored forms of the lists. A target's decoder fills in a missing drill
// type (from the kind), format (the type's default) and miss count (from the
// rate), and keeps the counts in range; it throws on a missing field, a wrong
// type or an unknown kind, type, format or status.
nlohmann::json trainingFocusTargetJson(const TrainingFocusTarget& target);
TrainingFocusTarget trainingFocusTargetFromJson(const nlohmann::json& json);
nlohmann::json trainingGraduatedPatternJson(const TrainingGraduatedPattern& pattern);
TrainingGraduatedPattern trainingGraduatedPatternFromJson(const nlohmann::json& json);
// Every field is written and required.
nlohmann::json trainingWatchlistPatternJson(const WatchlistPattern& pattern);
WatchlistPattern trainingWatchlistPatternFromJson(const nlohmann::json& json);
// A diagnosis's stored form. The decoder gives none for an unknown drill
// type, takes the type's default format for an unknown format and reads a
// missing baseline measure as accuracy; it throws on a missing field, a wrong
// type or an unknown baseline measure.
nlohmann::json drillDiagnosisJson(const DrillDiagnosis& diagnosis);
std::optional<DrillDiagnosis> drillDiagnosisFromJson(const nlohmann::json& json);

// Estimated minutes of a drill of the type.
int targetDurationMinutes(DrillType type);
// Replaces the coaching jargon ("sfb", "lsb", ...) in user-facing text by "pattern".
std::string replaceTrainingJargon(std::string text);
// The drill a focus target starts.
DrillDiagnosis focusTargetDiagnosis(const TrainingFocusTarget& target);

// The drill a watchlist pattern starts: a key-pair flow drill of the pattern.
DrillDiagnosis watchlistDiagnosis(const WatchlistPattern& pattern);
// The watchlist card's one-line verdict.
std::string watchlistVerdict(double rate);

// The baseline card's figures.
struct TrainingBaselineProgress {
    int daysCollected = 0;
    int daysRemaining = 0;
    double progress = 0;  // 0 ... 1
};
TrainingBaselineProgress trainingBaselineProgress(int daysCollected);

// The cleared card's chips: due first, holding fill the slots due ones leave.
struct TrainingGraduatedChips {
    std::vector<TrainingGraduatedPattern> shownDue;
    std::vector<TrainingGraduatedPattern> shownHolding;
    int hidden = 0;
    int dueCount = 0;
    int holdingCount = 0;
    std::optional<TrainingGraduatedPattern> firstDue;
};
TrainingGraduatedChips trainingGraduatedChips(const std::vector<TrainingGraduatedPattern>& graduated, int limit);

}  // namespace tarnwick
