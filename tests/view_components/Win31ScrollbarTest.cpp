#include <gtest/gtest.h>

#include <vector>

#include "view_components/Win31Scrollbar.hpp"

using namespace tarnwick;

TEST(Win31Scrollbar, ArrowsStepByEightHundredthsAndStopAtTheEnds) {
    double fraction = 0;
    for (int i = 0; i < 3; ++i) fraction = win31::arrowDown(fraction);
    EXPECT_NEAR(fraction, 0.24, 1e-12);
    for (int i = 0; i < 20; ++i) fraction = win31::arrowDown(fraction);
    EXPECT_EQ(fraction, 1.0);
    for (int i = 0; i < 20; ++i) fraction = win31::arrowUp(fraction);
    EXPECT_EQ(fraction, 0.0);
}

TEST(Win31Scrollbar, TrackClicksPageAboutTheThumbsCentre) {
    // Track 88 high, thumb 24: travel 64; at 0.5 the thumb's centre is at 44.
    struct Case {
        double fraction, y, expected;
    };
    const std::vector<Case> cases{
        {0.5, 43.9, 0.3}, {0.5, 44, 0.7}, {0.5, 87, 0.7}, {0.1, 0, 0.0}, {0.9, 87, 1.0}, {0, 11.9, 0}, {0, 12, 0.2},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(win31::trackClick(c.fraction, c.y, 88, 24), c.expected, 1e-12) << c.fraction << " at " << c.y;
    }
    EXPECT_EQ(win31::thumbTop(0.5, 88, 24), 32);
    EXPECT_EQ(win31::trackTravel(20, 24), 1) << "a track shorter than its thumb still travels";
}

TEST(Win31Scrollbar, ThumbDragStartsAfterTenPixelsAndClampsAtTheEnds) {
    win31::ThumbDrag drag;
    EXPECT_EQ(drag.changed(0.5, 3, 9, 64), std::nullopt) << "shorter than 10 changes nothing";
    EXPECT_FALSE(drag.isDragging());
    EXPECT_NEAR(*drag.changed(0.5, 0, 16, 64), 0.75, 1e-12);
    // Later changes are measured from the drag's start, not the last fraction.
    EXPECT_NEAR(*drag.changed(0.75, 0, 32, 64), 1.0, 1e-12);
    EXPECT_EQ(*drag.changed(1.0, 0, 500, 64), 1.0);
    EXPECT_EQ(*drag.changed(1.0, 0, -500, 64), 0.0);
    drag.ended();
    EXPECT_EQ(drag.changed(0.0, 0, 5, 64), std::nullopt);
}

TEST(Win31Scrollbar, TextAndFractionFollowEachOther) {
    EXPECT_EQ(win31::textTargetOffset(0.24, 600, 120), 0.24 * 480);
    EXPECT_EQ(win31::textTargetOffset(1, 100, 120), 0) << "a fitting text never moves";
    EXPECT_FALSE(win31::textNeedsScroll(100.9, 100));
    EXPECT_TRUE(win31::textNeedsScroll(101.1, 100));
    EXPECT_EQ(win31::fractionForTextOffset(480, 600, 120), 1);
    EXPECT_EQ(win31::fractionForTextOffset(120, 600, 120), 0.25);
    EXPECT_EQ(win31::fractionForTextOffset(0, 100, 120), 0) << "a fitting text reports 0";
    EXPECT_EQ(win31::fractionForTextOffset(900, 600, 120), 1);
}

TEST(AboutSheetVersion, FallsBackWithoutABuildVersion) {
    EXPECT_EQ(aboutSheetVersion("0.1.0"), "0.1.0");
    EXPECT_EQ(aboutSheetVersion(""), "1.0.0");
    EXPECT_EQ(aboutSheetVersion(nullptr), "1.0.0");
}
