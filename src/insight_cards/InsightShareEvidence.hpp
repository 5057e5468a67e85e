#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarnwick {

// What a shared insight image shows: the kind of insight and its numbers.
struct InsightShareEvidence {
    struct PersonalBest {
        double todayWpm = 0;
        double previousBest = 0;
        double delta = 0;
    };
    struct SpeedDemon {
        double weekAccuracy = 0;
        double delta = 0;
        double consistency = 0;
    };
    struct Streak {
        std::int64_t days = 0;
    };
    struct ImprovementStreak {
        std::string word;
        double improvementPct = 0;
    };
    struct Consistency {
        double accuracy = 0;
        double delta = 0;
        double score = 0;
    };
    using Value = std::variant<PersonalBest, SpeedDemon, Streak, ImprovementStreak, Consistency>;

    Value value;

    // The share evidence of a stored card: its id must begin with a shareable
    // prefix and its evidence be a JSON object of texts holding the numbers
    // that the id's layout needs; none otherwise.
    static std::optional<InsightShareEvidence> from(std::string_view insightId, std::string_view evidenceJSON);

    // The big number: speeds and percentages of improvement truncated to whole
    // numbers, accuracies with one decimal, a streak's days.
    std::string valueText() const;
    // The line under the number: a signed change ("+3 vs previous best",
    // "-1.5 this week"), "on 'word'", or none for a streak.
    std::optional<std::string> deltaText() const;
};

// Whether a card with this id can have share evidence: it begins with
// "insight.personal_best", "insight.speed_demon", "insight.consistency",
// "insight.streak_daily" or "insight.streak_improvement".
bool isShareableInsightId(std::string_view insightId);

// The share image's caption of an evidence: header symbol, header label and the
// unit after the number.
struct ShareCardCaption {
    std::string_view symbol;
    std::string_view label;
    std::string_view unit;
};
ShareCardCaption shareCardCaption(const InsightShareEvidence& evidence);

}  // namespace tarnwick
