#include "insight_cards/LegacyInsightCards.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "models/ConsistencyStatistics.hpp"
#include "models/queries/WeightedWpmQueries.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "shared/Formatters.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

using Variants = std::vector<std::string>;

struct CardIdentity {
    const char* id;
    const char* title;
    const char* icon;
    const char* keySuffix;
};

constexpr CardIdentity kPersonalBest{"insight:personal-best", "PERSONAL BEST", "trophy.fill", "-personal-best"};
constexpr CardIdentity kMomentum{"insight:momentum", "MOMENTUM", "chart.xyaxis.line", "-momentum"};
constexpr CardIdentity kConsistency{"insight:quality", "CONSISTENCY", "waveform.path.ecg", "-consistency"};
constexpr CardIdentity kVolume{"insight:volume", "TYPING VOLUME", "keyboard", "-volume"};

const Variants kPersonalBestHeadlines{"Photo finish with your personal best.", "High score matched. Nicely done.",
                                      "Personal best pace: caught again."};
const Variants kPersonalBestMessages{"Speed Demon energy is back.", "That is elite repeatability.",
                                     "You are typing at your own ceiling again."};

const Variants kMomentumUpHeadlines{"Speed Arc is bending upward.", "Momentum building this week.",
                                    "Your pace curve just tilted up."};
const Variants kMomentumUpMessages{"The trend is real, keep the reps coming.", "This is what compounding looks like.",
                                   "You are stacking clean gains week over week."};
const Variants kMomentumDownHeadlines{"Small headwind this week.", "Momentum dipped, not broken.",
                                      "Pace pulled back a little."};
const Variants kMomentumDownMessages{"Rough patches are normal. Rhythm returns fast.",
                                     "Bad days still count as training data.", "Reset and ship one clean session today."};
const Variants kMomentumSteadyHeadlines{"Cruise control, nicely held.", "Momentum is steady.",
                                        "Pace held its line this week."};
const Variants kMomentumSteadyMessages{"Consistency now, lift-off next.", "Holding level is a skill too.",
                                       "Stable weeks are how breakthroughs start."};

const Variants kConsistencyHighHeadlines{"Consistency Champion.", "Rock-steady rhythm this week.",
                                         "Hands are in sync this week."};
const Variants kConsistencyMidHeadlines{"Consistency is trending up.", "Rhythm feels steadier.",
                                        "Pattern is stabilizing."};
const Variants kConsistencyLowHeadlines{"Rhythm has a little wobble.", "Consistency is still forming.",
                                        "Some variance this week."};

const Variants kVolumeOneDayHeadlines{"First weekly sample is in.", "Typing base has a starting point.",
                                      "This week's signal has begun."};
const Variants kVolumeOneDayMessages{"More active days will turn this into a clearer trend.",
                                     "Keep typing normally and the weekly pattern will fill in.",
                                     "A second day of data will make this less noisy."};
const Variants kVolumeFewDaysHeadlines{"Weekly signal is coming together.", "Typing base is taking shape.",
                                       "A few sessions are on the board."};
const Variants kVolumeFewDaysMessages{"One or two more active days will make the trend cleaner.",
                                      "Keep the natural reps coming; the picture is forming.",
                                      "More spread across the week will sharpen the read."};
const Variants kVolumeManyDaysHeadlines{"Strong weekly typing base.", "Plenty of signal this week.",
                                        "Your typing sample is well stocked."};
const Variants kVolumeManyDaysMessages{"That spread gives the insights room to get sharper.",
                                       "Frequent sessions make the patterns easier to trust.",
                                       "The app has enough reps to separate noise from signal."};

std::string format(const char* pattern, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

std::string headline(const Variants& variants, const std::string& key) {
    return pickInsightVariant(variants, key + "-headline").value_or("");
}

std::string message(const Variants& variants, const std::string& key) {
    return pickInsightVariant(variants, key + "-message").value_or("");
}

LegacyInsightCard card(const CardIdentity& identity, InsightCardTexts texts) {
    return {identity.id, identity.title, identity.icon, std::move(texts.headline), std::move(texts.subline),
            std::move(texts.message), std::nullopt, std::nullopt};
}

// Local midnight `daysBack` days before the day of `now`; the day's own
// midnight when the calendar cannot say.
std::chrono::system_clock::time_point localDayStart(std::chrono::system_clock::time_point now, int daysBack) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return now;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    std::tm today = local;
    const std::time_t todayStart = std::mktime(&today);
    local.tm_mday -= daysBack;
    const std::time_t start = std::mktime(&local);
    const std::time_t chosen = start == std::time_t(-1) ? todayStart : start;
    return std::chrono::system_clock::from_time_t(chosen == std::time_t(-1) ? seconds : chosen);
}

}  // namespace

std::optional<std::string> pickInsightVariant(const std::vector<std::string>& variants, const std::string& key) {
    if (variants.empty()) return std::nullopt;
    std::uint64_t hash = 0x14650fb0739d0383ULL;
    for (const unsigned char byte : key) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return variants[hash % variants.size()];
}

std::string legacyInsightSeed(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    return std::to_string(local.tm_year + 1900) + "-" + std::to_string(local.tm_mon + 1) + "-" +
           std::to_string(local.tm_mday);
}

std::optional<double> averageActiveDayAccuracy(const std::vector<DailyStat>& days) {
    double sum = 0;
    int count = 0;
    for (const auto& day : days) {
        if (day.totalWords <= 0) continue;
        sum += day.accuracyPct;
        ++count;
    }
    if (count == 0) return std::nullopt;
    return sum / count;
}

InsightCardTexts makePersonalBestTexts(double todayWpm, const std::string& key) {
    return {headline(kPersonalBestHeadlines, key), "Today reached " + wpmFigureText(todayWpm) + " WPM.",
            message(kPersonalBestMessages, key)};
}

std::string makeMomentumSubline(std::optional<double> week, std::optional<double> previous) {
    if (week && previous) {
        return "This week " + wpmFigureText(*week) + " WPM vs " + wpmFigureText(*previous) + " last week.";
    }
    if (week) return "This week is averaging " + wpmFigureText(*week) + " WPM.";
    if (previous) return "Last week averaged " + wpmFigureText(*previous) + " WPM.";
    return "Need more bursts to compare week-over-week pace.";
}

InsightCardTexts makeMomentumTexts(std::optional<double> week, std::optional<double> previous, const std::string& key) {
    std::string subline = makeMomentumSubline(week, previous);
    if (!week || !previous || *previous <= 0) {
        return {"Momentum is still forming.", std::move(subline), "Need two comparable weeks to map your speed arc."};
    }
    const double change = (*week - *previous) / *previous;
    if (change >= 0.05) {
        return {headline(kMomentumUpHeadlines, key), std::move(subline), message(kMomentumUpMessages, key)};
    }
    if (change <= -0.05) {
        return {headline(kMomentumDownHeadlines, key), std::move(subline), message(kMomentumDownMessages, key)};
    }
    return {headline(kMomentumSteadyHeadlines, key), std::move(subline), message(kMomentumSteadyMessages, key)};
}

InsightCardTexts makeConsistencyTexts(std::optional<double> accuracy, std::optional<double> lastWeekAccuracy,
                                      const std::optional<ConsistencyResult>& consistency, const std::string& key) {
    if (!accuracy) {
        return {"Consistency meter is warming up.", "Need more sessions for comparison.",
                "A few more days of typing will unlock this signal."};
    }
    std::string title = "Consistency is still calibrating.";
    if (consistency) {
        const double score = consistency->score;
        title = headline(score >= 82   ? kConsistencyHighHeadlines
                         : score >= 65 ? kConsistencyMidHeadlines
                                       : kConsistencyLowHeadlines,
                         key);
    }
    std::string subline = "Accuracy at " + format("%.1f%%", *accuracy);
    if (lastWeekAccuracy) {
        const double delta = *accuracy - *lastWeekAccuracy;
        subline += " (" + std::string(delta >= 0 ? "+" : "") + format("%.1f", delta) + " pts vs last week).";
    } else {
        subline += ".";
    }
    const std::string band = consistency ? consistency->label : "Stability still forming";
    const Variants messages{"Current band: " + band + ".", "Consistency grade right now: " + band + ".",
                            "Keep the cadence; " + text::lowercased(band) + " is showing."};
    return {std::move(title), std::move(subline), message(messages, key)};
}

InsightCardTexts makeVolumeTexts(const std::vector<DailyStat>& weekStats, const std::string& key) {
    std::int64_t words = 0;
    std::int64_t activeDays = 0;
    for (const auto& day : weekStats) {
        if (day.totalWords > 0) {
            ++activeDays;
            words += day.totalWords;
        }
    }
    if (words < 1) {
        return {"Typing sample is still building.", "No weekly word volume yet.",
                "Keep typing naturally and this card will track your training base."};
    }
    std::string subline = std::to_string(words) + (words == 1 ? " word" : " words") + " across " +
                          std::to_string(activeDays) + " active " + (activeDays == 1 ? "day" : "days") +
                          " this week.";
    if (activeDays <= 1) {
        return {headline(kVolumeOneDayHeadlines, key), std::move(subline), message(kVolumeOneDayMessages, key)};
    }
    if (activeDays <= 4) {
        return {headline(kVolumeFewDaysHeadlines, key), std::move(subline), message(kVolumeFewDaysMessages, key)};
    }
    return {headline(kVolumeManyDaysHeadlines, key), std::move(subline), message(kVolumeManyDaysMessages, key)};
}

std::vector<LegacyInsightCard> makeLegacyInsightCards(const weighted_wpm_queries::LegacyInsightTopRowMetrics& metrics,
                                                      const std::string& seed) {
    const auto consistency = computeConsistencyScore(metrics.weekStats, metrics.weekBurstWpm);
    const auto accuracy = averageActiveDayAccuracy(metrics.weekStats);
    const auto lastWeek = averageActiveDayAccuracy(metrics.previousWeekStats);

    auto momentum = card(kMomentum, makeMomentumTexts(metrics.weekWpm, metrics.previousWeekWpm,
                                                      seed + kMomentum.keySuffix));
    auto quality = card(kConsistency, makeConsistencyTexts(accuracy, lastWeek, consistency,
                                                           seed + kConsistency.keySuffix));
    // A best needs an earlier day to be the best of: with one active day there is none.
    const auto activeDays = std::count_if(metrics.weekStats.begin(), metrics.weekStats.end(),
                                          [](const DailyStat& day) { return day.totalWords > 0; }) +
                            std::count_if(metrics.previousWeekStats.begin(), metrics.previousWeekStats.end(),
                                          [](const DailyStat& day) { return day.totalWords > 0; });
    const bool personalBest = activeDays >= 2 && metrics.todayWpm && metrics.bestDailyWpm &&
                              *metrics.bestDailyWpm - 0.1 <= *metrics.todayWpm;
    if (personalBest) {
        return {card(kPersonalBest, makePersonalBestTexts(*metrics.todayWpm, seed + kPersonalBest.keySuffix)),
                std::move(momentum), std::move(quality)};
    }
    return {std::move(momentum), std::move(quality),
            card(kVolume, makeVolumeTexts(metrics.weekStats, seed + kVolume.keySuffix))};
}

std::vector<LegacyInsightCard> loadLegacyInsightCards(DatabaseManager& db, std::chrono::system_clock::time_point now,
                                                      const std::string& layoutID) {
    const auto todayStart = localDayStart(now, 0);
    const auto t0 = std::chrono::steady_clock::now();
    weighted_wpm_queries::LegacyInsightTopRowMetrics metrics;
    try {
        metrics = weighted_wpm_queries::fetchLegacyInsightTopRowMetrics(
            db, todayStart, now, localDayStart(now, 6), localDayStart(now, 13), localDayStart(now, 7), layoutID);
    } catch (const std::exception& error) {
        PerformanceTelemetry::increment("insight_toprow.source", 1, {{"source", "legacy_fallback"}});
        PerformanceTelemetry::increment("insight_toprow.fallback", 1, {{"reason", "legacy_builder_error"}});
        AppLog::error(AppLog::EventID::insightsTabFailedLoadingTopInsightCards, {}, error);
        return {};
    }
    const auto queryMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    AppLog::info(AppLog::EventID::insightsTabInsightToprowLegacyQueriesTotalMs,
                 {AppLog::Field::integer(AppLog::FieldKey::totalMilliseconds, queryMs)});
    auto cards = makeLegacyInsightCards(metrics, legacyInsightSeed(now));
    PerformanceTelemetry::increment("insight_toprow.source", 1, {{"source", "legacy_fallback"}});
    return cards;
}

}  // namespace tarnwick
