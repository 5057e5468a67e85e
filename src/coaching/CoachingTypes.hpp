#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnosis/SessionFindings.hpp"
#include "drills/DrillType.hpp"
#include "insight_cards/InsightCandidate.hpp"
#include "insight_cards/InsightFacts.hpp"
#include "vocabulary/InsightType.hpp"

namespace tarnwick {

// How a drill went, from mild to rough; the case order is the roughness order.
enum class MoodBand { celebratory, good, steady, reassuring, rough };

inline constexpr std::array<std::string_view, 5> kMoodBandNames{"celebratory", "good", "steady", "reassuring",
                                                                "rough"};
inline constexpr std::array<MoodBand, 5> kAllMoodBands{MoodBand::celebratory, MoodBand::good, MoodBand::steady,
                                                       MoodBand::reassuring, MoodBand::rough};

constexpr std::string_view rawValue(MoodBand band) { return kMoodBandNames[static_cast<std::size_t>(band)]; }

// Exactly the five names, case-sensitive.
constexpr std::optional<MoodBand> moodBandFromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < kMoodBandNames.size(); ++i) {
        if (kMoodBandNames[i] == raw) return static_cast<MoodBand>(i);
    }
    return std::nullopt;
}

// Thresholds inclusive from below; NaN and everything under 0.2 is rough.
constexpr MoodBand moodBand(double value) {
    if (value >= 0.85) return MoodBand::celebratory;
    if (value >= 0.65) return MoodBand::good;
    if (value >= 0.4) return MoodBand::steady;
    if (value >= 0.2) return MoodBand::reassuring;
    return MoodBand::rough;
}

constexpr MoodBand rougherBand(MoodBand a, MoodBand b) { return static_cast<int>(a) >= static_cast<int>(b) ? a : b; }
// A run without a wrong keystroke is never called a rough one: a line about a slip needs a slip.
constexpr MoodBand bandOfRun(MoodBand band, bool slipped) {
    return !slipped && band == MoodBand::rough ? MoodBand::reassuring : band;
}

// 0.0 (badly) to 1.0 (very well).
struct CoachingMood {
    double value = 0.5;
    MoodBand band() const { return moodBand(value); }
};

// A short phrase for how a session went, by its accuracy in percent.
struct TonePhraseClassifier {
    static std::string classify(bool firstSession, double accuracyPct) {
        if (firstSession) return "First pass.";
        if (accuracyPct >= 95) return "Clean session.";
        if (accuracyPct >= 85) return "Solid run.";
        if (accuracyPct >= 70) return "Steady.";
        return "Rough patches.";
    }
};

// Situations a report may be in; as a fragment's requirement, each true flag
// must also hold for the report.
struct ContextSlots {
    bool firstSession = false;
    bool adviceLoopClosure = false;
    bool tradeOffPresent = false;
    bool baselineDisagrees = false;
    bool stagePresent = false;
    bool operator==(const ContextSlots&) const = default;

    int trueCount() const {
        return int(firstSession) + int(adviceLoopClosure) + int(tradeOffPresent) + int(baselineDisagrees) +
               int(stagePresent);
    }
    // Every flag true in `required` is true here.
    bool satisfies(const ContextSlots& required) const {
        return (!required.firstSession || firstSession) && (!required.adviceLoopClosure || adviceLoopClosure) &&
               (!required.tradeOffPresent || tradeOffPresent) && (!required.baselineDisagrees || baselineDisagrees) &&
               (!required.stagePresent || stagePresent);
    }
};

// The place a fragment fills on the coaching card.
enum class FragmentSlot { headline, insight, secondary };
inline constexpr std::array<FragmentSlot, 3> kAllFragmentSlots{FragmentSlot::headline, FragmentSlot::insight,
                                                               FragmentSlot::secondary};
constexpr std::string_view rawValue(FragmentSlot slot) {
    constexpr std::array<std::string_view, 3> names{"headline", "insight", "secondary"};
    return names[static_cast<std::size_t>(slot)];
}
constexpr std::optional<FragmentSlot> fragmentSlotFromRawValue(std::string_view raw) {
    for (FragmentSlot slot : kAllFragmentSlots) {
        if (rawValue(slot) == raw) return slot;
    }
    return std::nullopt;
}

struct FragmentOutput {
    std::string headline;
    std::string subline;
    std::string text;
    bool operator==(const FragmentOutput&) const = default;
};

struct TemplateFragment {
    InsightType insightType = InsightType::hesitation;
    std::optional<MoodBand> moodBand;
    ContextSlots requiredContext;
    FragmentSlot slot = FragmentSlot::headline;
    std::vector<std::string> groundingFields;
    std::function<FragmentOutput(const InsightFacts&)> render;

    // 2 for a band-specific fragment plus one per required flag: 0 to 7.
    int specificity() const { return (moodBand ? 2 : 0) + requiredContext.trueCount(); }
};

struct RankedInsight {
    InsightCandidate candidate;
    double finalScore = 0;
};

struct TradeOff {
    double accuracyDelta = 0;
    double speedDelta = 0;
};

struct BaselineDelta {
    double drillAccuracy = 0;
    double baselineAccuracy = 0;
};

struct CoachingReport {
    RankedInsight primary;
    std::optional<RankedInsight> secondary;
    CoachingMood mood;
    SessionContext sessionContext;
    std::vector<TradeOff> reconciledTradeOffs;
    std::optional<BaselineDelta> baselineDelta;
    bool firstSession = false;
    std::optional<std::string> drillTarget;
    std::optional<double> drillTargetAccuracy;
    std::int64_t sessionOrdinal = 0;
    bool slipped = true;  // the run held a wrong keystroke
};

struct RenderedCoaching {
    std::string headline;
    std::string subline;
    std::string insight;
    std::optional<std::string> secondaryLine;
    bool operator==(const RenderedCoaching&) const = default;
};

}  // namespace tarnwick
