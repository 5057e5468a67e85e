#include <gtest/gtest.h>

#include "app/MainWindowShellLayout.hpp"

namespace tarnwick {
namespace {

using W = StatusChip::Weight;
using C = ToolbarTabControls;

TEST(MainWindowShellLayoutTest, ToolbarTitleAndLaneByChipAndTab) {
    struct Row {
        const char* name;
        ToolbarInputs in;
        double title, lane;
        bool leftAligned, clicks, independents;
        C controls;
    };
    const auto dash = [](SidebarTab tab) { return MainWindowSurface::dashboard(tab, false); };
    const Row rows[] = {
        {"no chips", {dash(SidebarTab::overview), true, std::nullopt, 0, C::none}, 238, 168, false, false, true, C::none},
        {"independent only", {dash(SidebarTab::words), true, std::nullopt, 1, C::none}, 238, 168, false, true, true, C::none},
        {"normal exclusive", {dash(SidebarTab::words), true, W::normal, 0, C::none}, 238, 168, false, true, true, C::none},
        {"action exclusive", {dash(SidebarTab::insights), true, W::action, 1, C::none}, 238, 168, false, true, true, C::none},
        {"suggestion", {dash(SidebarTab::overview), true, W::suggestion, 0, C::overviewRangeAndShare}, 132, 274, true, true, true, C::overviewRangeAndShare},
        {"prominent", {dash(SidebarTab::trends), true, W::prominent, 0, C::trendsRange}, 132, 274, true, true, true, C::trendsRange},
        {"settings hides independents", {dash(SidebarTab::settings), true, std::nullopt, 2, C::none}, 238, 168, false, false, false, C::none},
        {"settings keeps exclusive", {dash(SidebarTab::settings), true, W::action, 2, C::none}, 238, 168, false, true, false, C::none},
        {"no dependencies", {dash(SidebarTab::keyboard), false, W::prominent, 3, C::none}, 238, 168, false, false, false, C::keyboardLegend},
        {"keyboard legend without registering", {dash(SidebarTab::keyboard), true, std::nullopt, 0, C::none}, 238, 168, false, false, true, C::keyboardLegend},
        // A chip wider than the regular lane takes the title's room, the title keeping 96.
        {"wide normal exclusive", {dash(SidebarTab::overview), true, W::normal, 1, C::overviewRangeAndShare, 249.2}, 156, 250, false, true, true, C::overviewRangeAndShare},
        {"widest normal exclusive", {dash(SidebarTab::words), true, W::normal, 0, C::none, 520}, 96, 310, false, true, true, C::none},
        {"chips that fit", {dash(SidebarTab::words), true, W::normal, 0, C::none, 168}, 238, 168, false, true, true, C::none},
        {"prominent stays as it is", {dash(SidebarTab::trends), true, W::prominent, 0, C::none, 520}, 132, 274, true, true, true, C::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ToolbarLayout layout = toolbarLayout(row.in);
        EXPECT_TRUE(layout.showsTitleAndLane);
        EXPECT_EQ(layout.titleWidth, row.title);
        EXPECT_EQ(layout.laneWidth, row.lane);
        EXPECT_EQ(layout.laneLeftAligned, row.leftAligned);
        EXPECT_EQ(layout.laneTakesClicks, row.clicks);
        EXPECT_EQ(layout.showsIndependentChips, row.independents);
        EXPECT_EQ(layout.controls, row.controls);
    }
}

TEST(MainWindowShellLayoutTest, OffTheSidebarDashboardTheToolbarIsAPlaceholderAndTheDividerHides) {
    using Kind = MainWindowSurface::Kind;
    const MainWindowSurface hidden[] = {MainWindowSurface::of(Kind::drill), MainWindowSurface::of(Kind::results),
                                        MainWindowSurface::of(Kind::onboarding), MainWindowSurface::of(Kind::recovery),
                                        MainWindowSurface::dashboard(SidebarTab::overview, true)};
    for (const auto& surface : hidden) {
        const auto layout = toolbarLayout({surface, true, W::prominent, 2, C::overviewRangeAndShare});
        EXPECT_FALSE(layout.showsTitleAndLane);
        EXPECT_EQ(layout.controls, C::none);
        EXPECT_EQ(windowConfiguration(surface).sidebarDividerX, std::nullopt);
    }
    const auto dashboard = windowConfiguration(MainWindowSurface::dashboard(SidebarTab::settings, false));
    EXPECT_EQ(dashboard.sidebarDividerX, 63.0);
    EXPECT_EQ(dashboard.contentWidth, 800.0);
    EXPECT_EQ(dashboard.contentHeight, 500.0);
}

TEST(MainWindowShellLayoutTest, FrameRepairOnlyBeyondHalfAPointKeepingTopLeftAndChrome) {
    const Rect frame{100, 50, 801, 560};  // 60 pt of menu and toolbar above the content
    EXPECT_EQ(repairedFrame(frame, 800.5, 499.5, 800, 500), std::nullopt);
    EXPECT_EQ(repairedFrame(frame, 800.6, 500, 800, 500), (Rect{100, 50, 800.4, 560}));
    EXPECT_EQ(repairedFrame({10, 20, 1100, 780}, 1100, 720, 800, 500), (Rect{10, 20, 800, 560}));
}

TEST(MainWindowShellLayoutTest, SidebarGeometry) {
    const double railHeight = 500;
    EXPECT_EQ(sidebarCellRect(SidebarTab::overview, railHeight), (Rect{14, 14, 36, 36}));
    EXPECT_EQ(sidebarCellRect(SidebarTab::insights, railHeight), (Rect{14, 58, 36, 36}));
    EXPECT_EQ(sidebarCellRect(SidebarTab::training, railHeight), (Rect{14, 234, 36, 36}));
    EXPECT_EQ(sidebarCellRect(SidebarTab::settings, railHeight), (Rect{14, 450, 36, 36}));
    const Rect cell = sidebarCellRect(SidebarTab::overview, railHeight);
    EXPECT_EQ(sidebarBadgeRect(cell), (Rect{39, 11, 14, 14}));
    EXPECT_EQ(sidebarSelectionBarRect(cell), (Rect{0, 22, 3, 20}));  // at the rail's leading edge

    EXPECT_EQ(sidebarItemLook(true, true), SidebarItemLook::selected);
    EXPECT_EQ(sidebarItemLook(false, true), SidebarItemLook::hovered);
    EXPECT_EQ(sidebarItemLook(false, false), SidebarItemLook::idle);
}

}  // namespace
}  // namespace tarnwick
