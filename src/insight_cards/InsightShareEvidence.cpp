#include "insight_cards/InsightShareEvidence.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

#include "insight_cards/InsightDefinition.hpp"

#include "shared/Formatters.hpp"

namespace tarnwick {
namespace {

template <class... Ts>
struct ShareEvidenceVisitor : Ts... {
    using Ts::operator()...;
};

std::string oneDecimal(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

std::string whole(double value) { return std::to_string(wholeNumberTowardZero(value)); }

// A negative change prints its own minus sign.
std::string signPrefix(double delta) { return delta >= 0 ? "+" : ""; }

constexpr std::array<std::string_view, 5> kShareablePrefixes{
    "insight.personal_best", "insight.speed_demon", "insight.consistency", "insight.streak_daily",
    "insight.streak_improvement"};

using EvidenceTexts = std::map<std::string, std::string, std::less<>>;

std::optional<EvidenceTexts> parseEvidenceTexts(std::string_view json) {
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    EvidenceTexts texts;
    for (const auto& [key, value] : parsed.items()) {
        if (!value.is_string()) return std::nullopt;
        texts.emplace(key, value.get<std::string>());
    }
    return texts;
}

std::optional<double> shareNumber(const EvidenceTexts& texts, std::string_view key) {
    const auto it = texts.find(key);
    if (it == texts.end()) return std::nullopt;
    return parseEvidenceDecimal(it->second);
}

// An optional sign and digits only, within 64 bits.
std::optional<std::int64_t> shareInteger(const EvidenceTexts& texts, std::string_view key) {
    const auto it = texts.find(key);
    if (it == texts.end()) return std::nullopt;
    std::string_view text = it->second;
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const std::string signedDigits = (negative ? "-" : "") + std::string(text);
    std::int64_t value = 0;
    const auto result = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    if (result.ec != std::errc() || result.ptr != signedDigits.data() + signedDigits.size()) return std::nullopt;
    return value;
}

}  // namespace

bool isShareableInsightId(std::string_view insightId) {
    for (const auto prefix : kShareablePrefixes) {
        if (insightId.starts_with(prefix)) return true;
    }
    return false;
}

std::optional<InsightShareEvidence> InsightShareEvidence::from(std::string_view insightId,
                                                               std::string_view evidenceJSON) {
    if (!isShareableInsightId(insightId)) return std::nullopt;
    const auto texts = parseEvidenceTexts(evidenceJSON);
    if (!texts) return std::nullopt;
    const auto number = [&](std::string_view key) { return shareNumber(*texts, key); };
    if (insightId.starts_with("insight.personal_best")) {
        const auto today = number("todayWpm"), best = number("bestDailyWpm"), gap = number("gapWpm");
        if (!today || !best || !gap) return std::nullopt;
        return InsightShareEvidence{PersonalBest{*today, *best, *gap}};
    }
    if (insightId.starts_with("insight.speed_demon")) {
        const auto accuracy = number("weekAccuracy"), delta = number("accuracyDelta"),
                   score = number("consistencyScore");
        if (!accuracy || !delta || !score) return std::nullopt;
        return InsightShareEvidence{SpeedDemon{*accuracy, *delta, *score}};
    }
    if (insightId.starts_with("insight.consistency")) {
        const auto accuracy = number("weekAccuracy"), delta = number("accuracyDelta"),
                   score = number("consistencyScore");
        if (!accuracy || !delta || !score) return std::nullopt;
        return InsightShareEvidence{Consistency{*accuracy, *delta, *score}};
    }
    if (insightId.starts_with("insight.streak_daily")) {
        const auto days = shareInteger(*texts, "streakDays");
        if (!days) return std::nullopt;
        return InsightShareEvidence{Streak{*days}};
    }
    const auto word = texts->find("word");
    const auto improvement = number("improvementPct");
    if (word == texts->end() || !improvement) return std::nullopt;
    return InsightShareEvidence{ImprovementStreak{word->second, *improvement}};
}

std::string InsightShareEvidence::valueText() const {
    return std::visit(ShareEvidenceVisitor{
                          [](const PersonalBest& e) { return whole(e.todayWpm); },
                          [](const SpeedDemon& e) { return oneDecimal(e.weekAccuracy); },
                          [](const Streak& e) { return std::to_string(e.days); },
                          [](const ImprovementStreak& e) { return whole(e.improvementPct); },
                          [](const Consistency& e) { return oneDecimal(e.accuracy); },
                      },
                      value);
}

std::optional<std::string> InsightShareEvidence::deltaText() const {
    using Text = std::optional<std::string>;
    return std::visit(ShareEvidenceVisitor{
                          [](const PersonalBest& e) -> Text {
                              return signPrefix(e.delta) + whole(e.delta) + " vs previous best";
                          },
                          [](const SpeedDemon& e) -> Text {
                              return signPrefix(e.delta) + oneDecimal(e.delta) + " this week";
                          },
                          [](const Streak&) -> Text { return std::nullopt; },
                          [](const ImprovementStreak& e) -> Text { return "on '" + e.word + "'"; },
                          [](const Consistency& e) -> Text {
                              return signPrefix(e.delta) + oneDecimal(e.delta) + " this week";
                          },
                      },
                      value);
}

ShareCardCaption shareCardCaption(const InsightShareEvidence& evidence) {
    return std::visit(ShareEvidenceVisitor{
                          [](const InsightShareEvidence::PersonalBest&) {
                              return ShareCardCaption{"trophy.fill", "PERSONAL BEST", "WPM"};
                          },
                          [](const InsightShareEvidence::SpeedDemon&) {
                              return ShareCardCaption{"bolt.fill", "SPEED DEMON", "% accuracy"};
                          },
                          [](const InsightShareEvidence::Streak&) {
                              return ShareCardCaption{"flame.fill", "DAILY STREAK", "day streak"};
                          },
                          [](const InsightShareEvidence::ImprovementStreak&) {
                              return ShareCardCaption{"chart.line.uptrend.xyaxis", "IMPROVEMENT STREAK", "% faster"};
                          },
                          [](const InsightShareEvidence::Consistency&) {
                              return ShareCardCaption{"target", "CONSISTENCY", "% accuracy"};
                          },
                      },
                      evidence.value);
}

}  // namespace tarnwick
