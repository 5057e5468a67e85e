// The pure parts of the shared view components: spark-line geometry, trend,
// count-up and picker texts, the shortcut-hint flag and the keycap's looks.
#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "trends/TrendAttributionText.hpp"
#include "view_components/CountUpText.hpp"
#include "view_components/KeycapAppearance.hpp"
#include "view_components/ResultsMood.hpp"
#include "view_components/SegmentedPickerState.hpp"
#include "view_components/ShortcutHintState.hpp"
#include "view_components/SparkLineGeometry.hpp"

using namespace tarnwick;

namespace {

std::unique_ptr<icu::TimeZone> viewComponentZone(const char* id) {
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
}

std::chrono::system_clock::time_point viewComponentUtc(int year, unsigned month, unsigned day, int hour, int minute = 0) {
    using namespace std::chrono;
    const sys_days date = std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day);
    return system_clock::time_point(date.time_since_epoch() + hours(hour) + minutes(minute));
}

double millisecondsOf(std::chrono::system_clock::time_point time) {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

// The locale's abbreviated weekday, made independently of the code under test.
std::string expectedWeekday(std::chrono::system_clock::time_point time, const icu::TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(u"EEE"), icu::Locale::getDefault(), status);
    format.setTimeZone(zone);
    icu::UnicodeString text;
    format.format(millisecondsOf(time), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

DrillAttribution attributionOf(AttributionStatus status, double improvement,
                               std::chrono::system_clock::time_point computedAt) {
    DrillAttribution attribution;
    attribution.status = status;
    attribution.improvementPct = improvement;
    attribution.computedAt = millisecondsOf(computedAt);
    return attribution;
}

}  // namespace

TEST(SparkLineGeometry, FewerThanTwoOrUnprintableValuesShowOnlyDashes) {
    const std::vector<std::vector<double>> cases{{}, {42}, {10, NAN}, {std::numeric_limits<double>::infinity(), 3}};
    for (const auto& data : cases) {
        const auto geometry = SparkLineGeometry::make(data, 120, 40);
        EXPECT_TRUE(geometry.isEmpty) << data.size();
        EXPECT_TRUE(geometry.points.empty());
    }
    EXPECT_STREQ(kSparkLineEmptyText, "--");
}

TEST(SparkLineGeometry, ScalesToTwentyPercentAboveTheLargestValue) {
    const std::vector<double> data{50, 80};
    const auto geometry = SparkLineGeometry::make(data, 100, 60);
    ASSERT_FALSE(geometry.isEmpty);
    EXPECT_DOUBLE_EQ(geometry.top, 96);
    EXPECT_DOUBLE_EQ(geometry.mean, 65);
    EXPECT_EQ(geometry.topLabel, "96%");
    EXPECT_EQ(geometry.bottomLabel, "0%");
    EXPECT_EQ(geometry.meanLabel, "avg 65.0%");
    ASSERT_EQ(geometry.points.size(), 2u);
    EXPECT_EQ(geometry.points[0], (SparkLinePoint{0, 60 - 60 * 50 / 96.0}));
    EXPECT_EQ(geometry.points[1], (SparkLinePoint{100, 60 - 60 * 80 / 96.0}));
    EXPECT_DOUBLE_EQ(geometry.meanY, 60 - 60 * 65 / 96.0);
    EXPECT_DOUBLE_EQ(geometry.meanLabelCentre.x, 72);
    EXPECT_DOUBLE_EQ(geometry.meanLabelCentre.y, geometry.meanY - 8);
}

TEST(SparkLineGeometry, FlatZeroSeriesLiesOnTheBottomWithItsLabelEightAbove) {
    const std::vector<double> data{0, 0, 0};
    const auto geometry = SparkLineGeometry::make(data, 90, 50);
    EXPECT_DOUBLE_EQ(geometry.top, 1.0);
    EXPECT_EQ(geometry.topLabel, "1%");
    EXPECT_EQ(geometry.meanLabel, "avg 0.0%");
    for (const auto& point : geometry.points) EXPECT_DOUBLE_EQ(point.y, 50);
    EXPECT_DOUBLE_EQ(geometry.points[1].x, 45);
    EXPECT_DOUBLE_EQ(geometry.meanLabelCentre.y, 42);
}

// A day's rate of 1.2 under a scale of 1.44 read "1%" at the top; and the
// zeros a short range is padded with pulled the mean below the card's rate.
TEST(SparkLineGeometry, TheTopLabelCoversTheValuesAndAGivenMeanIsShown) {
    const std::vector<double> data{0, 0, 1.2};
    const auto geometry = SparkLineGeometry::make(data, 90, 50, 1.2);
    EXPECT_DOUBLE_EQ(geometry.top, 2);
    EXPECT_EQ(geometry.topLabel, "2%");
    EXPECT_DOUBLE_EQ(geometry.points[2].y, 50 - 50 * 1.2 / 2);
    EXPECT_EQ(geometry.meanLabel, "avg 1.2%");
    EXPECT_DOUBLE_EQ(geometry.meanY, geometry.points[2].y);
    EXPECT_EQ(SparkLineGeometry::make(data, 90, 50).meanLabel, "avg 0.4%");
    EXPECT_EQ(SparkLineGeometry::make(data, 90, 50, NAN).meanLabel, "avg 0.4%");
}

TEST(SparkLineGeometry, MeanLabelStaysEightBelowTheTopEdge) {
    // Values near the top: the mean line sits less than 16 pt below the top.
    const std::vector<double> data{100, 99};
    const auto geometry = SparkLineGeometry::make(data, 100, 40);
    ASSERT_LT(geometry.meanY, 16);
    EXPECT_DOUBLE_EQ(geometry.meanLabelCentre.y, 8);
}

TEST(TrendAttributionText, TellsTheDrillDayOrTheWeekday) {
    const auto zone = viewComponentZone("Europe/Berlin");
    const auto now = viewComponentUtc(2026, 12, 17, 10);  // Thursday, 11:00 in Berlin
    struct Case {
        std::chrono::system_clock::time_point computedAt;
        std::string dayText;
    };
    const std::vector<Case> cases{
        {viewComponentUtc(2026, 12, 16, 23, 30), "today"},      // 00:30 Thursday in Berlin
        {viewComponentUtc(2026, 12, 16, 22, 59), "yesterday"},  // 23:59 Wednesday
        {viewComponentUtc(2026, 12, 15, 23, 0), "yesterday"},   // Wednesday's midnight
        {viewComponentUtc(2026, 12, 14, 12), expectedWeekday(viewComponentUtc(2026, 12, 14, 12), *zone)},
        {viewComponentUtc(2026, 12, 1, 12), expectedWeekday(viewComponentUtc(2026, 12, 1, 12), *zone)},
    };
    for (const auto& c : cases) {
        const auto text = drillAttributionText(attributionOf(AttributionStatus::improved, 0.234, c.computedAt), now,
                                               *zone);
        EXPECT_EQ(text, "↑ 23% since drill on " + c.dayText);
    }
    EXPECT_FALSE(expectedWeekday(viewComponentUtc(2026, 12, 14, 12), *zone).empty());
}

TEST(TrendAttributionText, TooltipPrefersTheGivenTextThenTheAttribution) {
    const auto zone = viewComponentZone("UTC");
    const auto now = viewComponentUtc(2026, 12, 17, 10);
    const auto noChange = attributionOf(AttributionStatus::noChange, 0.9, now);
    const auto improved = attributionOf(AttributionStatus::improved, 0.5, now);
    EXPECT_EQ(trendTooltipText(std::nullopt, noChange, now, *zone), "No change yet — keep typing naturally");
    EXPECT_EQ(trendTooltipText(std::string("Slower than last week"), improved, now, *zone), "Slower than last week");
    EXPECT_EQ(trendTooltipText(std::nullopt, improved, now, *zone), "↑ 50% since drill on today");
    EXPECT_EQ(trendTooltipText(std::nullopt, std::nullopt, now, *zone), std::nullopt);
}

TEST(CountUpText, NumbersAndDurations) {
    struct NumberCase {
        double value;
        int decimals;
        std::string text;
    };
    const std::vector<NumberCase> numbers{
        {12345.9, 0, "12,345"}, {-3.7, 0, "-3"},     {97.46, 1, "97.5"},  {1234.5, 2, "1234.50"},
        {12345.9, -2, "12,345"}, {0, 0, "0"},        {-1234567, 0, "-1,234,567"},
        {NAN, 0, "--"},          {NAN, 2, "--"},     {INFINITY, 0, "--"}, {-INFINITY, 1, "--"},
        {1e19, 0, "--"},         {-1e19, 0, "--"},   {9223372036854775808.0, 0, "--"},
        {-9223372036854775808.0, 0, "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : numbers) EXPECT_EQ(countUpNumberText(c.value, c.decimals), c.text) << c.value;
    EXPECT_EQ(countUpNumberText(1e300, 3).substr(0, 4), "1000");  // huge but finite prints in full

    const std::vector<std::pair<double, std::string>> durations{
        {59.9, "59s"}, {60, "1m"}, {3599, "59m 59s"}, {3600, "1h"}, {3661, "1h 1m"},
        {NAN, "--"},   {INFINITY, "--"}, {1e19, "--"},
    };
    for (const auto& [seconds, text] : durations) EXPECT_EQ(countUpDurationText(seconds), text) << seconds;
}

TEST(ShortcutHintState, FollowsTheModifierAndNotifiesOnlyOnChange) {
    auto state = ShortcutHintState::create();
    ShortcutHintState::ModifierHandler monitor;
    int installs = 0;
    const auto install = [&](ShortcutHintState::ModifierHandler handler) -> std::shared_ptr<void> {
        ++installs;
        monitor = std::move(handler);
        return std::make_shared<int>(1);
    };
    state->start(install);
    state->start(install);
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(state->isStarted());

    std::vector<bool> seen;
    auto connection = state->commandHeldChanged.connect([&](bool held) { seen.push_back(held); });
    // Shift alone, then Ctrl with Shift, Shift released while Ctrl stays, Ctrl released.
    for (bool down : {false, true, true, false}) monitor(down);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(state->isCommandHeld());

    // A released state stops following; the monitor itself stays and is harmless.
    state.reset();
    monitor(true);
}

TEST(ShortcutHintState, DefaultStateIsNeverStartedAndStaysFalse) {
    EXPECT_FALSE(ShortcutHintState::defaultState().isStarted());
    EXPECT_FALSE(ShortcutHintState::defaultState().isCommandHeld());
}

TEST(SegmentedPickerState, HoverSurvivesALateLeaveOfTheNeighbour) {
    SegmentHover hover;
    hover.enter(0);
    hover.enter(1);
    hover.leave(0);  // segment 1 entered before segment 0 reported its exit
    EXPECT_EQ(hover.hovered(), 1u);
    hover.leave(1);
    EXPECT_EQ(hover.hovered(), std::nullopt);

    EXPECT_EQ(segmentBackground(1, 1, 1), SegmentBackground::selected);
    EXPECT_EQ(segmentBackground(2, 1, 2), SegmentBackground::hovered);
    EXPECT_EQ(segmentBackground(3, 1, 2), SegmentBackground::clear);
}

TEST(SegmentedPickerState, DigitShortcutsReachOnlyExistingSegments) {
    EXPECT_EQ(segmentForShortcutDigit(2, 4), 1u);
    EXPECT_EQ(segmentForShortcutDigit(4, 4), 3u);
    for (int digit : {0, 5, 9, -1}) EXPECT_EQ(segmentForShortcutDigit(digit, 4), std::nullopt) << digit;
    EXPECT_EQ(segmentForShortcutDigit(10, 12), std::nullopt);
    EXPECT_EQ(segmentBadgeKey(0), "Alt+1");
    EXPECT_EQ(segmentBadgeKey(3), "Alt+4");
}

TEST(KeycapAppearance, EachStateHasItsLook) {
    const auto hidden = keycapAppearance(KeycapState::hidden, true);
    EXPECT_EQ(hidden.opacity, 0);
    EXPECT_EQ(hidden.scale, 0.85);
    EXPECT_FALSE(hidden.glow.has_value());
    EXPECT_EQ(hidden.letter, KeycapLetterStyle::dim);

    const auto pressing = keycapAppearance(KeycapState::pressing, true);
    EXPECT_EQ(pressing.scale, 1.0);  // a pressed cap does not grow under the pointer
    EXPECT_EQ(pressing.offsetY, 2);
    EXPECT_EQ(pressing.glow, (KeycapGlow{0.4, 6, 3}));
    EXPECT_EQ(pressing.shadow, (KeycapShadow{0.3, 2, 1}));
    EXPECT_EQ(pressing.baseOffsetY, 1);
    EXPECT_TRUE(pressing.flatFace);
    EXPECT_EQ(pressing.letter, KeycapLetterStyle::brightest);

    const auto held = keycapAppearance(KeycapState::held, false);
    EXPECT_EQ(held.scale, 1.0);
    EXPECT_EQ(held.glow, (KeycapGlow{0.25, 4, 5}));
    EXPECT_EQ(held.shadow, (KeycapShadow{0.5, 5, 3}));
    EXPECT_EQ(keycapAppearance(KeycapState::held, true).scale, 1.08);
    EXPECT_DOUBLE_EQ(keycapLetterPointSize(46), 18);
}

TEST(ResultsMood, GlowsAndRadii) {
    EXPECT_NEAR(dashboardGlowRadius(1000, 800), 943.398, 1e-3);
    EXPECT_EQ(moodGlowColour(ResultsMood::good).opacity, 0.8);
    EXPECT_EQ(moodGlowColour(ResultsMood::neutral).opacity, 0.65);
    const auto bad = moodGlowColour(ResultsMood::bad);
    EXPECT_FALSE(bad.usesGlowToken);
    EXPECT_NEAR(bad.red, 0.285490, 1e-6);
    EXPECT_NEAR(bad.green, 0.524902, 1e-6);
    EXPECT_NEAR(bad.blue, 0.477451, 1e-6);
    EXPECT_EQ(bad.opacity, 0.55);
}
