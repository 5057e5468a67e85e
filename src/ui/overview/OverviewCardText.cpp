#include "ui/overview/OverviewCardText.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "shared/Formatters.hpp"

namespace tarnwick::overview {

namespace {

std::string ovPrinted(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The whole part as an integer; the caller has checked that `value` is finite.
long long ovTruncated(double value) {
    const double whole = std::trunc(value);
    if (whole >= 9.2e18) return 9'200'000'000'000'000'000LL;
    if (whole <= -9.2e18) return -9'200'000'000'000'000'000LL;
    return static_cast<long long>(whole);
}

}  // namespace

Tone correctionRateTone(double rate) {
    if (rate <= 3.0) return Tone::teal;
    if (rate <= 8.0) return Tone::yellow;
    return Tone::orange;
}

Tone severityTone(double severity) {
    if (severity >= 0.75) return Tone::orange;
    if (severity >= 0.45) return Tone::yellow;
    return Tone::teal;
}

Tone baselineAccuracyTone(double accuracy) {
    if (accuracy >= 95) return Tone::teal;
    if (accuracy >= 85) return Tone::yellow;
    return Tone::orange;
}

std::string wholeNumberText(double value) {
    if (!std::isfinite(value)) return "--";
    return std::to_string(ovTruncated(value));
}

std::string percentText(double value) {
    if (!std::isfinite(value)) return "--";
    return ovPrinted("%.1f%%", value);
}

std::string wpmText(double value) { return wpmFigureText(value); }

std::string accuracyRangeLabel(OverviewTimeRange range) {
    switch (range) {
        case OverviewTimeRange::today: return "Yesterday";
        case OverviewTimeRange::week: return "7d avg";
        case OverviewTimeRange::month: return "30d avg";
        case OverviewTimeRange::allTime: return "Avg";
    }
    return "Avg";
}

std::string wordsRangeLabel(OverviewTimeRange range) {
    return range == OverviewTimeRange::allTime ? "avg" : accuracyRangeLabel(range);
}

std::string appSpeedText(double wpm) { return wpm > 0 ? wholeNumberText(wpm) : "--"; }

std::string appsFooterText(const AppsCardModel& apps) {
    return "output " + appSpeedText(apps.avgWpm) + " WPM across " + std::to_string(apps.totalAppCount) +
           (apps.totalAppCount == 1 ? " app" : " apps");
}

std::string appWordsText(int wordCount) { return formatCompactCount(double(wordCount)) + " words"; }

std::string deltaWpmText(double delta) {
    if (!std::isfinite(delta)) return "--";
    return (delta >= 0 ? "+" : "") + std::to_string(ovTruncated(delta));
}

std::string totalTypedText(const OverviewData& data) {
    return formatCompactDuration((data.cleanTypingMs + data.timeLostMs) / 1000) + " typed";
}

std::string upNextAccessibilityLabel(std::size_t items) {
    return "Up Next, " + std::to_string(items) + " drills";
}

std::string burstCaption(int burstCount, OverviewTimeRange range) {
    std::string rangeText(rawValue(range));
    for (auto& c : rangeText) c = char(std::tolower(static_cast<unsigned char>(c)));
    return "fastest of " + std::to_string(burstCount) + (burstCount == 1 ? " burst " : " bursts ") + rangeText;
}

}  // namespace tarnwick::overview
