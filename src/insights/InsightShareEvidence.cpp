#include "insights/InsightShareEvidence.hpp"

#include <cstdio>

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

}  // namespace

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
