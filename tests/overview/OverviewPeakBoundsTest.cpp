#include <gtest/gtest.h>

#include "overview/OverviewPeakBounds.hpp"

namespace tarnwick {
namespace {

using Range = OverviewTimeRange;

OverviewData range(double peak, std::optional<double> flow, const char* weekPeak, const char* best) {
    OverviewData data;
    data.peakWpm = peak;
    data.burstCount = peak > 0 ? 12 : 0;
    data.flowWpm = flow;
    data.peakWpmAvg = weekPeak;
    data.peakWpmBest = best;
    return data;
}

OverviewSnapshot snapshotOf(OverviewData today, OverviewData week, OverviewData month, OverviewData all) {
    OverviewSnapshot snapshot;
    snapshot.byRange = {{Range::today, today}, {Range::week, week}, {Range::month, month}, {Range::allTime, all}};
    return snapshot;
}

// A flow speed of short fast bursts above the fastest long burst: every peak
// that bounds it reads at least as much, on every range's card.
TEST(OverviewPeakBounds, NoSpeedReadsAboveAPeakThatBoundsIt) {
    auto snapshot = snapshotOf(range(239, 248, "244", "244"), range(244, 240, "244", "244"),
                               range(244, 236, "244", "244"), range(244, 231, "244", "244"));
    snapshot.byRange[Range::today].peakWpmComparison = TrendComparison{5, true, "vs yesterday", "WPM", {}, {}};
    boundPeaksBySpeeds(snapshot);
    for (const auto& [r, data] : snapshot.byRange) {
        SCOPED_TRACE(std::string(rawValue(r)));
        EXPECT_EQ(data.peakWpm, 248);
        EXPECT_EQ(data.peakWpmAvg, "248");
        EXPECT_EQ(data.peakWpmBest, "248");
        EXPECT_GE(data.peakWpm, data.flowWpm.value_or(0));
    }
    // The change is that of the peak as shown.
    EXPECT_EQ(snapshot.byRange[Range::today].peakWpmComparison->delta, 14);

    // Applied again, nothing moves.
    const auto once = snapshot;
    boundPeaksBySpeeds(snapshot);
    EXPECT_EQ(snapshot, once);
}

// A peak above every speed stays as it is; figures without bursts or texts
// without a number are left alone.
TEST(OverviewPeakBounds, OnlyRaisesAndLeavesMissingFiguresMissing) {
    auto snapshot = snapshotOf(range(0, std::nullopt, "--", "--"), range(94, 95, "94", "96"),
                               range(96, 80, "94", "96"), range(96, 82, "94", "96"));
    boundPeaksBySpeeds(snapshot);
    const auto& today = snapshot.byRange.at(Range::today);
    EXPECT_EQ(today.peakWpm, 0);
    EXPECT_EQ(today.peakWpmAvg, "--");
    EXPECT_EQ(today.peakWpmBest, "--");
    EXPECT_EQ(snapshot.byRange.at(Range::week).peakWpm, 95);
    EXPECT_EQ(snapshot.byRange.at(Range::month).peakWpm, 96);
    EXPECT_EQ(snapshot.byRange.at(Range::month).peakWpmAvg, "95");
    EXPECT_EQ(snapshot.byRange.at(Range::allTime).peakWpmBest, "96");

    OverviewSnapshot partial;  // a snapshot of one range bounds what it holds
    partial.byRange[Range::today] = range(50, 61, "55", "70");
    boundPeaksBySpeeds(partial);
    EXPECT_EQ(partial.byRange.at(Range::today).peakWpm, 61);
    EXPECT_EQ(partial.byRange.at(Range::today).peakWpmAvg, "61");
    EXPECT_EQ(partial.byRange.at(Range::today).peakWpmBest, "70");
}

}  // namespace
}  // namespace tarnwick
