#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "tests/view_components/FakeFloatingPanel.hpp"
#include "view_components/ChartTooltipTracker.hpp"
#include "view_components/FloatingGeometry.hpp"
#include "view_components/FloatingPanelManager.hpp"
#include "view_components/TooltipManager.hpp"

using namespace tarnwick;

namespace tarnwick {
void PrintTo(const FloatingPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
void PrintTo(const FloatingSize& s, std::ostream* os) { *os << s.width << " x " << s.height; }
void PrintTo(const FloatingRect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ") " << r.width << " x " << r.height;
}
}  // namespace tarnwick
using tarnwick::test::FakeFloatingPanel;
using tarnwick::test::FakeOneShotTimer;

namespace {

const FloatingScreen kLaptop{{0, 0, 1440, 900}, {0, 30, 1440, 870}};
const FloatingScreen kRightMonitor{{1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}};

}  // namespace

TEST(FloatingGeometry, FittedSizeRoundsUpAndRejectsUnusableSizes) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        FloatingSize fitting;
        std::optional<FloatingSize> expected;
    };
    const std::vector<Case> cases{
        {{0.4, 30}, FloatingSize{1, 30}},   {{284.2, 41.01}, FloatingSize{285, 42}},
        {{0, 0}, std::nullopt},             {{20, 0}, std::nullopt},
        {{-3, 20}, std::nullopt},           {{inf, 20}, std::nullopt},
        {{20, nan}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fittedPanelSize(c.fitting), c.expected) << c.fitting.width << " x " << c.fitting.height;
    }
}

TEST(FloatingGeometry, TooltipsAndAnchoredPanelsAreCentredOnTheirAnchorAndMayLeaveTheScreen) {
    const FloatingRect anchor{100, 200, 12, 12};
    EXPECT_EQ(tooltipOrigin(anchor, {284, 40}), (FloatingPoint{106 - 142, 200 - 6 - 40}));
    EXPECT_EQ(anchoredPanelOrigin(anchor, {200, 80}), (FloatingPoint{6, 218}));
    EXPECT_EQ(tooltipOriginBelow(anchor, {284, 40}), (FloatingPoint{106 - 142, 212 + 6}));
    // Near the top and bottom edges nothing is clamped.
    EXPECT_EQ(tooltipOrigin({10, 2, 12, 12}, {284, 40}).y, -44);
    EXPECT_EQ(anchoredPanelOrigin({10, 880, 12, 12}, {200, 80}).y, 898);
}

TEST(FloatingGeometry, HelpTooltipsStayInsideTheirWindowAndDropBelowWithoutRoomAbove) {
    const FloatingRect window{100, 100, 800, 500};
    struct Case {
        const char* name;
        FloatingRect anchor;
        FloatingPoint origin;
    };
    const std::vector<Case> cases{
        {"above, centred", {400, 300, 40, 20}, {370, 300 - 6 - 30}},
        {"left edge", {102, 300, 30, 20}, {108, 264}},
        {"right edge", {880, 300, 20, 20}, {900 - 100 - 8, 264}},
        {"no room above: below", {400, 110, 40, 20}, {370, 136}},
        {"no room below either: inside at the bottom", {400, 100, 40, 500}, {370, 600 - 30 - 8}},
    };
    for (const Case& c : cases) EXPECT_EQ(helpTooltipOrigin(c.anchor, {100, 30}, window), c.origin) << c.name;
}

TEST(FloatingGeometry, AnchoredPanelFrameGoesAboveWhereTheScreenEndsBelow) {
    const std::vector<FloatingScreen> screens{kLaptop, kRightMonitor};
    struct Case {
        const char* name;
        FloatingRect anchor;
        FloatingPoint origin;
    };
    const std::vector<Case> cases{
        {"room below: below", {100, 200, 40, 20}, {20, 226}},
        {"no room below: above", {100, 820, 40, 20}, {20, 820 - 6 - 80}},
        {"just fits below", {100, 786, 40, 20}, {20, 812}},
        {"left edge", {0, 200, 40, 20}, {8, 226}},
        {"right edge of the right monitor", {3340, 200, 20, 20}, {3360 - 200 - 8, 226}},
        {"no room above either: bottom limit", {100, 40, 40, 820}, {20, 900 - 80 - 8}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(anchoredPanelFrame(c.anchor, {200, 80}, screens), (FloatingRect{c.origin.x, c.origin.y, 200, 80}))
            << c.name;
    }
    // Taller than the screen: the top limit wins.
    EXPECT_EQ(anchoredPanelFrame({100, 400, 40, 20}, {200, 1000}, screens).y, 38);
    // Without screens nothing is moved.
    EXPECT_EQ(anchoredPanelFrame({100, 880, 40, 20}, {200, 80}, {}), (FloatingRect{20, 906, 200, 80}));
}

TEST(FloatingGeometry, ChartPanelFrameStaysEightPixelsInsideTheVisibleFrame) {
    const std::vector<FloatingScreen> screens{kLaptop, kRightMonitor};
    struct Case {
        const char* name;
        FloatingPoint pointer;
        FloatingSize size;
        FloatingPoint origin;
    };
    const std::vector<Case> cases{
        {"free", {700, 500}, {200, 100}, {600, 388}},
        {"left edge", {20, 500}, {200, 100}, {8, 388}},
        {"right edge", {1430, 500}, {200, 100}, {1440 - 208, 388}},
        {"under the top bar", {700, 60}, {200, 100}, {600, 38}},
        {"bottom edge unchanged", {700, 899}, {200, 100}, {600, 787}},
        {"second screen", {1450, 500}, {200, 100}, {1448, 388}},
        {"off every screen: main screen", {5000, 500}, {200, 100}, {1440 - 208, 388}},
        // Larger than the visible frame: the right and top limits win.
        {"too wide", {700, 500}, {1500, 100}, {1440 - 1508, 388}},
        {"too tall", {700, 500}, {200, 900}, {600, 38}},
    };
    for (const Case& c : cases) {
        const FloatingRect frame = floatingPanelFrame(c.pointer, c.size, screens);
        EXPECT_EQ((FloatingPoint{frame.x, frame.y}), c.origin) << c.name;
        EXPECT_EQ((FloatingSize{frame.width, frame.height}), c.size) << c.name;
    }
    EXPECT_EQ(floatingPanelFrame({5000, 500}, {200, 100}, screens, 1).x, 1440 + 1920 - 208);
    EXPECT_EQ(floatingPanelFrame({5000, 5}, {200, 100}, {}), (FloatingRect{4900, -107, 200, 100}));
}

namespace {

// A tooltip manager on a fake window and a fake clock; every hosting of
// content is recorded.
struct TooltipFixture {
    FakeFloatingPanel panel;
    FakeOneShotTimer clock;
    std::vector<std::string> hosted;
    bool rejectContent = false;
    TooltipManager manager{panel, clock,
                           [this](const std::string& text, const std::optional<std::string>&, bool fitToText)
                               -> std::optional<FloatingSize> {
                               if (rejectContent) return std::nullopt;
                               hosted.push_back(text);
                               // A help text is as wide as its words.
                               return FloatingSize{fitToText ? 120.0 : 284.0, 40};
                           }};
    const FloatingRect anchorA{100, 300, 12, 12};
    const FloatingRect anchorB{400, 300, 12, 12};
};

}  // namespace

TEST(TooltipManager, ShowsAboveTheAnchorAndOnlyMovesForTheSameTexts) {
    TooltipFixture f;
    f.manager.show("Words per minute", std::nullopt, f.anchorA, "a");
    EXPECT_TRUE(f.panel.visible);
    EXPECT_EQ(f.panel.frame, (FloatingRect{106 - 142, 300 - 6 - 40, 284, 40}));
    EXPECT_EQ(f.manager.trackingOwner(), "a");

    f.manager.show("Words per minute", std::nullopt, f.anchorB, "b");
    EXPECT_EQ(f.hosted.size(), 1u) << "same texts keep the hosted content";
    EXPECT_EQ(f.panel.frame.x, 406 - 142);
    EXPECT_EQ(f.manager.trackingOwner(), "b");

    f.manager.show("Words per minute", std::string("/usr/bin/tarnwick"), f.anchorA, "a");
    EXPECT_EQ(f.hosted.size(), 2u) << "another copyable text is new content";
    EXPECT_EQ(f.manager.currentCopyableText(), "/usr/bin/tarnwick");
}

TEST(TooltipManager, AHelpTextFitsItsWordsAndStaysInsideItsWindow) {
    TooltipFixture f;
    const FloatingRect window{240, 130, 800, 559};
    TooltipPlacement help;
    help.fitToText = true;
    help.bounds = window;
    // A rail item at the window's left edge: centred above it would start left of the window.
    const FloatingRect railItem{244, 300, 36, 36};
    f.manager.show("Dashboard (Ctrl+1)", std::nullopt, railItem, "rail", help);
    EXPECT_EQ(f.panel.frame, (FloatingRect{248, 300 - 6 - 40, 120, 40}));
    // The same text as an info tooltip is new content, in the column.
    f.manager.show("Dashboard (Ctrl+1)", std::nullopt, railItem, "info");
    EXPECT_EQ(f.hosted.size(), 2u);
    EXPECT_EQ(f.panel.frame.width, 284);
}

TEST(TooltipManager, AnAnchorOutsideAWindowOrRejectedContentShowsNothing) {
    TooltipFixture f;
    f.manager.show("Accuracy", std::nullopt, std::nullopt, "a");
    EXPECT_FALSE(f.panel.visible);
    EXPECT_EQ(f.manager.trackingOwner(), "a") << "the owner is recorded all the same";
    EXPECT_TRUE(f.hosted.empty());

    f.rejectContent = true;
    f.manager.show("Accuracy", std::nullopt, f.anchorA, "a");
    EXPECT_FALSE(f.panel.visible);
    EXPECT_EQ(f.manager.currentText(), std::nullopt);
}

TEST(TooltipManager, HideTimingFollowsThePointer) {
    struct Step {
        enum Kind { show, leaveAnchor, enterPanel, leavePanel, wait } kind;
        double seconds = 0;
        const char* owner = "a";
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool visibleAfter;
    };
    using S = Step;
    const std::vector<Case> cases{
        {"leaving the anchor hides 0.22 s later", {{S::show}, {S::leaveAnchor}, {S::wait, 0.21}}, true},
        {"... and not before", {{S::show}, {S::leaveAnchor}, {S::wait, 0.22}}, false},
        {"reaching the panel in time keeps it",
         {{S::show}, {S::leaveAnchor}, {S::wait, 0.2}, {S::enterPanel}, {S::wait, 5}},
         true},
        {"leaving the panel hides 0.05 s later",
         {{S::show}, {S::leaveAnchor}, {S::enterPanel}, {S::leavePanel}, {S::wait, 0.05}},
         false},
        {"back on the panel in time",
         {{S::show}, {S::leaveAnchor}, {S::enterPanel}, {S::leavePanel}, {S::wait, 0.04}, {S::enterPanel}, {S::wait, 1}},
         true},
        {"on a new anchor in time",
         {{S::show}, {S::enterPanel}, {S::leavePanel}, {S::wait, 0.04}, {S::show, 0, "b"}, {S::wait, 1}},
         true},
        {"a late exit of the old anchor leaves the new owner's tooltip",
         {{S::show}, {S::show, 0, "b"}, {S::leaveAnchor, 0, "a"}, {S::wait, 1}},
         true},
        {"the new owner's exit still hides", {{S::show}, {S::show, 0, "b"}, {S::leaveAnchor, 0, "b"}, {S::wait, 1}}, false},
        // The same texts on another anchor only move the panel; the content
        // then serves the new owner, so the pointer can still reach it.
        {"same texts, new owner, reaching the panel",
         {{S::show}, {S::show, 0, "b"}, {S::leaveAnchor, 0, "b"}, {S::enterPanel}, {S::wait, 1}},
         true},
    };
    for (const Case& c : cases) {
        TooltipFixture f;
        for (const Step& step : c.steps) {
            switch (step.kind) {
                case S::show: f.manager.show("Same text", std::nullopt, f.anchorA, step.owner); break;
                case S::leaveAnchor: f.manager.requestHide(step.owner); break;
                case S::enterPanel: f.manager.panelHoverChanged(true); break;
                case S::leavePanel: f.manager.panelHoverChanged(false); break;
                case S::wait: f.clock.advance(step.seconds); break;
            }
        }
        EXPECT_EQ(f.panel.visible, c.visibleAfter) << c.name;
        EXPECT_EQ(f.manager.trackingOwner().has_value(), c.visibleAfter) << c.name;
    }
}

TEST(TooltipManager, HideNowClearsEverythingOnlyForItsOwner) {
    TooltipFixture f;
    f.manager.show("Text", std::string("copy"), f.anchorA, "a");
    f.manager.panelHoverChanged(true);
    f.manager.hideNow("b");
    EXPECT_TRUE(f.panel.visible);
    f.manager.hideNow("a");
    EXPECT_FALSE(f.panel.visible);
    EXPECT_EQ(f.manager.trackingOwner(), std::nullopt);
    EXPECT_EQ(f.manager.currentText(), std::nullopt);
    EXPECT_EQ(f.manager.currentCopyableText(), std::nullopt);
    EXPECT_FALSE(f.manager.isHoveringPanel());
    EXPECT_FALSE(f.clock.isPending());
    // Shown again, the same text is hosted anew.
    f.manager.show("Text", std::string("copy"), f.anchorA, "a");
    EXPECT_EQ(f.hosted.size(), 2u);
}

namespace {

struct PanelFixture {
    FakeFloatingPanel panel;
    FloatingPanelManager manager{panel};
    int hostings = 0;

    PanelFixture() { panel.desktop = {kLaptop}; }
    FloatingContentHost content(FloatingSize size = {200, 80}) {
        return [this, size]() -> std::optional<FloatingSize> {
            ++hostings;
            return fittedPanelSize(size);
        };
    }
};

}  // namespace

TEST(FloatingPanelManager, AnchoredPanelHangsBelowAndAnOutsideClickClosesIt) {
    PanelFixture f;
    f.manager.show(f.content(), "row-1", FloatingRect{100, 300, 40, 20});
    EXPECT_TRUE(f.panel.visible);
    EXPECT_EQ(f.panel.frame, (FloatingRect{20, 326, 200, 80}));
    f.manager.show(f.content(), "row-1", FloatingRect{100, 860, 40, 20});
    EXPECT_EQ(f.panel.frame, (FloatingRect{20, 860 - 6 - 80, 200, 80})) << "no room below: above its anchor";
    EXPECT_TRUE(f.manager.hasClickMonitor());

    f.panel.click(/*onPanel=*/true);
    EXPECT_TRUE(f.panel.visible) << "a click inside the panel keeps it";
    f.panel.click(/*onPanel=*/false);
    EXPECT_FALSE(f.panel.visible);
    EXPECT_EQ(f.manager.currentOwner(), std::nullopt);
    EXPECT_FALSE(f.manager.hasClickMonitor());
    EXPECT_FALSE(f.panel.clickMonitor);
}

TEST(FloatingPanelManager, AnAnchoredShowDismissesTheEarlierPanelEvenWhenItShowsNothing) {
    PanelFixture f;
    f.manager.show(f.content(), "row-1", FloatingRect{100, 100, 40, 20});
    f.manager.show(f.content(), "row-2", std::nullopt);
    EXPECT_FALSE(f.panel.visible);
    EXPECT_EQ(f.manager.currentOwner(), "row-2");
    EXPECT_EQ(f.hostings, 1);

    f.manager.show(f.content({0, 0}), "row-3", FloatingRect{100, 100, 40, 20});
    EXPECT_FALSE(f.panel.visible);
    EXPECT_FALSE(f.manager.hasClickMonitor());
}

TEST(FloatingPanelManager, OwnersDecideWhoMayHideOrMove) {
    PanelFixture f;
    f.manager.showAt(f.content(), "chart", {700, 500});
    f.manager.move("other", {300, 500});
    EXPECT_EQ(f.panel.frame.x, 600);
    f.manager.move("chart", {300, 500});
    EXPECT_EQ((FloatingPoint{f.panel.frame.x, f.panel.frame.y}), (FloatingPoint{200, 408}));

    f.manager.show(f.content(), "keyboard", FloatingRect{100, 100, 40, 20});
    f.manager.hide("chart");
    EXPECT_TRUE(f.panel.visible) << "a late hide from an old owner leaves the new panel open";
    EXPECT_EQ(f.manager.currentOwner(), "keyboard");
    f.manager.hide("keyboard");
    EXPECT_FALSE(f.panel.visible);
}

TEST(FloatingPanelManager, ShowAtRaisesOnlyForANewOwnerOrAHiddenPanelAndDropsTheClickMonitor) {
    PanelFixture f;
    f.manager.show(f.content(), "row", FloatingRect{100, 100, 40, 20});
    ASSERT_TRUE(f.manager.hasClickMonitor());
    f.manager.showAt(f.content({0, 0}), "chart", {700, 500});
    EXPECT_FALSE(f.manager.hasClickMonitor()) << "removed even when the content is rejected";
    EXPECT_EQ(f.manager.currentOwner(), "chart");

    const int raised = f.panel.orderFrontCount;
    f.manager.showAt(f.content(), "chart", {700, 500});
    EXPECT_EQ(f.panel.orderFrontCount, raised) << "the same owner over a visible panel";
    f.manager.showAt(f.content({300, 120}), "chart", {700, 500});
    EXPECT_EQ(f.panel.orderFrontCount, raised);
    EXPECT_EQ(f.panel.frame, (FloatingRect{550, 368, 300, 120})) << "content and frame change";
    f.manager.showAt(f.content(), "insights", {700, 500});
    EXPECT_EQ(f.panel.orderFrontCount, raised + 1);
    f.panel.visible = false;  // the application was deactivated
    f.manager.showAt(f.content(), "insights", {700, 500});
    EXPECT_EQ(f.panel.orderFrontCount, raised + 2);
}

TEST(ChartTooltipTracker, MovesWithinAnIndexRebuildsOnTheNextAndHidesOffTheData) {
    PanelFixture f;
    ChartTooltipTracker chart(f.manager, "wpm-chart");
    std::vector<int> built;
    const ChartTooltipTracker::ContentForIndex contentFor = [&](int index) {
        built.push_back(index);
        return f.content();
    };
    chart.pointerMoved(3, {700, 500}, contentFor);
    chart.pointerMoved(3, {720, 500}, contentFor);
    EXPECT_EQ(built, (std::vector<int>{3}));
    EXPECT_EQ(f.panel.frame.x, 620);
    chart.pointerMoved(4, {740, 500}, contentFor);
    EXPECT_EQ(built, (std::vector<int>{3, 4}));
    EXPECT_EQ(chart.currentIndex(), 4);

    chart.pointerMoved(std::nullopt, {760, 500}, contentFor);
    EXPECT_FALSE(f.panel.visible);
    EXPECT_EQ(chart.currentIndex(), std::nullopt);
    chart.pointerMoved(4, {760, 500}, contentFor);
    EXPECT_TRUE(f.panel.visible) << "the index is new again after a gap";

    chart.pointerMoved(5, {760, 500}, nullptr);
    EXPECT_FALSE(f.panel.visible) << "a chart without content hides";
}

TEST(ChartTooltipTracker, LeavingTheChartHidesOnlyItsOwnPanel) {
    PanelFixture f;
    ChartTooltipTracker chart(f.manager, "wpm-chart");
    chart.pointerMoved(1, {700, 500}, [&](int) { return f.content(); });
    f.manager.show(f.content(), "row", FloatingRect{100, 100, 40, 20});
    chart.pointerExited();
    EXPECT_TRUE(f.panel.visible);
    EXPECT_EQ(f.manager.currentOwner(), "row");
    EXPECT_EQ(chart.currentIndex(), std::nullopt);
}
