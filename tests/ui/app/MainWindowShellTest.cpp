#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cmath>

#include "tests/ui/support/Screenshots.hpp"
#include "app/DashboardToolbarCoordinator.hpp"
#include "app/MainWindowNavigationState.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "ui/app/ContentView.hpp"
#include "ui/app/DashboardSurface.hpp"
#include "ui/app/IdleWarmUp.hpp"
#include "ui/app/MainContentView.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/app/MainWindowConfigurator.hpp"
#include "ui/app/MainWindowToolbar.hpp"
#include "ui/app/SidebarView.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "ui/shared/StatusChipLane.hpp"
#include "ui/shared/StatusChipView.hpp"
#include "ui/shared/Symbols.hpp"
#include "ui/shared/TWSegmentedPicker.hpp"
#include "view_components/ShortcutHintState.hpp"
#include "view_components/StatusChipCenter.hpp"
#include "vocabulary/CaptureStatus.hpp"

namespace tarnwick {
namespace {

// The window as the application builds it under the dashboard route: the
// shell, the content view, one navigation state and toolbar coordinator, and
// the surface following the navigation. The database is never ready here.
struct ShellFixture {
    StatusChipCenter chips;
    MainWindowNavigationState navigation;
    DashboardToolbarCoordinator toolbar;
    std::shared_ptr<ShortcutHintState> hints = ShortcutHintState::create();
    MainWindow window;
    ContentView* content = nullptr;
    ScopedConnection tab, phase, share;

    // `paintFirst`: painted ahead before it shows, as the program does.
    explicit ShellFixture(bool paintFirst = false) {
        setMotionReducedForTesting(true);
        provideShortcutHintState(&window, *hints);
        window.showStatusChips(chips);
        window.setToolbarCoordinator(toolbar);
        ContentView::Dependencies deps;
        deps.navigation = &navigation;
        deps.toolbarCoordinator = &toolbar;
        deps.isStartupReady = [](std::function<void(bool)> answer) { answer(false); };
        content = new ContentView(std::move(deps));
        window.setContent(content);
        tab = navigation.selectedTabChanged.connect([this](SidebarTab) { follow(); });
        phase = navigation.trainingPhaseGenerationChanged.connect([this](std::uint64_t) { follow(); });
        share = navigation.isShareModeChanged.connect([this](bool) { follow(); });
        follow();
        if (paintFirst) paintAhead(&window);
        window.show();
        settle();
    }
    ~ShellFixture() { setMotionReducedForTesting(std::nullopt); }

    void follow() { window.setSurface(surfaceFor(MainWindowAppRoute::dashboard, navigation)); }
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    SidebarView& sidebar() const { return *content->dashboardSurface()->sidebar(); }
    WindowChromeDividerView* divider() const { return window.configurator().divider(); }

    // The checks every screenshot of the window shares.
    void expectFrame(bool dividerShown) const {
        EXPECT_EQ(window.contentArea().size(), QSize(800, 500));
        if (dividerShown) {
            ASSERT_NE(divider(), nullptr);
            EXPECT_EQ(divider()->geometry(), QRect(63, 0, 1, 500));
            EXPECT_TRUE(divider()->testAttribute(Qt::WA_TransparentForMouseEvents));
            EXPECT_TRUE(sidebar().isVisible());
            EXPECT_EQ(sidebar().width(), 64);
            EXPECT_EQ(sidebar().cellRect(SidebarTab::overview).size(), QSizeF(36, 36));
        } else {
            EXPECT_EQ(divider(), nullptr);
        }
    }
};

StatusChip chipOf(const char* id, StatusChip::Weight weight, StatusChip::Lane lane, int priority) {
    StatusChip chip;
    chip.id = id;
    chip.text = id == std::string("language") ? "Add German?" : "Capture paused";
    chip.tone = TWStatusTone::warning;
    chip.icon = "exclamationmark.triangle.fill";
    chip.weight = weight;
    chip.lane = lane;
    chip.priority = priority;
    if (weight != StatusChip::Weight::normal) {
        StatusChip::Action action;
        action.label = "Add";
        action.handler = [] {};
        chip.action = action;
    }
    return chip;
}

// Counts the digit key presses that reach the object it filters.
struct KeyPressCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key >= Qt::Key_0 && key <= Qt::Key_9) ++count;
        }
        return false;
    }
};

TEST(MainWindowShellTest, EachTabShowsItsTitleAndPlaceholderInTheFixedFrame) {
    ShellFixture f;
    for (SidebarTab tab : allSidebarTabs) {
        const std::string raw(rawValue(tab));
        SCOPED_TRACE(raw);
        EXPECT_TRUE(hasSymbol(symbolName(tab)));
        f.navigation.setSelectedTab(tab);
        ShellFixture::settle();
        f.expectFrame(true);
        EXPECT_EQ(f.window.toolbar().titleLabel()->text().toStdString(), std::string(title(tab)));
        EXPECT_TRUE(f.window.toolbar().titleLabel()->isVisible());
        ASSERT_NE(f.content->mainContent()->tabView(), nullptr);
        // Built tabs show their view, the others their placeholder.
        const std::string view = tab == SidebarTab::trends     ? "trendsTab"
                                 : tab == SidebarTab::insights ? "insightsTab"
                                 : tab == SidebarTab::words    ? "wordsTab"
                                 : tab == SidebarTab::keyboard ? "keyboardTab"
                                 : tab == SidebarTab::training ? "trainingTab"
                                                               : "tabPlaceholder." + raw;
        EXPECT_EQ(f.content->mainContent()->tabView()->objectName().toStdString(), view);
        EXPECT_EQ(f.content->mainContent()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        test::saveScreenshot(f.window.grab().toImage(), QStringLiteral("main-window-tab-") + QString::fromStdString(raw));
    }
}

TEST(MainWindowShellTest, ChipWeightsSetTheTitleAndLaneWidths) {
    ShellFixture f;
    using W = StatusChip::Weight;
    struct Row {
        const char* name;
        W weight;
        int title, lane;
    };
    for (const Row& row : {Row{"normal", W::normal, 238, 168}, Row{"action", W::action, 238, 168},
                           Row{"suggestion", W::suggestion, 132, 274}}) {
        SCOPED_TRACE(row.name);
        f.chips.post(chipOf("language", row.weight, StatusChip::Lane::exclusive, 40));
        f.chips.post(chipOf("update", W::action, StatusChip::Lane::independent, 0));
        ShellFixture::settle();
        EXPECT_EQ(f.window.toolbar().titleLabel()->width(), row.title);
        EXPECT_EQ(f.window.toolbar().chipLaneFrame()->width(), row.lane);
        EXPECT_EQ(f.window.toolbar().chipLane()->chipViews().size(), 2);
        test::saveScreenshot(f.window.grab().toImage(), QStringLiteral("main-window-chip-") + QLatin1String(row.name));
    }
    f.navigation.setSelectedTab(SidebarTab::settings);  // independents never show there
    ShellFixture::settle();
    EXPECT_EQ(f.window.toolbar().chipLane()->chipViews().size(), 1);
    f.chips.setChips({});
    ShellFixture::settle();
    EXPECT_TRUE(f.window.toolbar().chipLaneFrame()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// The reasons the capture chip gives fit their chip whole: a long one widens
// the lane into the title's room (the Dashboard's range picker keeps its
// place). The one that does not fit even so is the permission's.
TEST(MainWindowShellTest, CaptureChipReasonsFitTheirChip) {
    ShellFixture f;
    const StatusChip update = chipOf("update", StatusChip::Weight::action, StatusChip::Lane::independent, 0);
    for (int raw = 0; raw < kCaptureStatusCount; ++raw) {
        const auto status = static_cast<CaptureStatus>(raw);
        const auto text = displayText(status);
        if (!text || status == CaptureStatus::permissionMissing) continue;
        SCOPED_TRACE(std::string(*text));
        StatusChip chip = chipOf("capture", StatusChip::Weight::normal, StatusChip::Lane::exclusive, 100);
        chip.text = std::string(*text);
        const bool besideUpdate = status == CaptureStatus::persistenceOverloaded;
        f.chips.setChips(besideUpdate ? std::vector<StatusChip>{chip, update} : std::vector<StatusChip>{chip});
        ShellFixture::settle();
        const auto views = f.window.toolbar().chipLane()->chipViews();
        ASSERT_EQ(views.size(), besideUpdate ? 2 : 1);
        EXPECT_GE(views.front()->width(), views.front()->sizeHint().width());
        EXPECT_EQ(f.window.toolbar().titleLabel()->width() + f.window.toolbar().chipLaneFrame()->width(), 406);
        if (besideUpdate)
            test::saveScreenshot(f.window.grab().toImage(), QStringLiteral("main-window-chip-saving-typing-data"));
    }
}

TEST(MainWindowShellTest, ShareModeAndTheDrillSurfaceDropSidebarDividerAndToolbarContents) {
    ShellFixture f;
    f.navigation.setShareMode(true);
    ShellFixture::settle();
    f.expectFrame(false);
    EXPECT_FALSE(f.sidebar().isVisible());
    EXPECT_FALSE(f.sidebar().isShortcutMonitorInstalled());
    EXPECT_FALSE(f.window.toolbar().titleLabel()->isVisible());
    test::saveScreenshot(f.window.grab().toImage(), QStringLiteral("main-window-share-mode"));
    f.navigation.setShareMode(false);

    // The drill seam: the presenter's widget replaces the dashboard for each phase.
    std::vector<std::uint64_t> presented;
    f.content->setDrillPresenter([&](const TrainingPhase&, std::uint64_t generation) {
        presented.push_back(generation);
        auto* drill = new QWidget;
        drill->setObjectName(QStringLiteral("drillScreen"));
        return drill;
    });
    f.navigation.setTrainingPhase(DrillPhase{});
    ShellFixture::settle();
    f.expectFrame(false);
    ASSERT_NE(f.content->drillWidget(), nullptr);
    EXPECT_TRUE(f.content->drillWidget()->isVisible());
    EXPECT_FALSE(f.content->dashboardSurface()->isVisible());
    test::saveScreenshot(f.window.grab().toImage(), QStringLiteral("main-window-drill"));

    f.navigation.setTrainingPhase(DrillPhase{});  // a retry: a fresh screen
    f.navigation.setTrainingPhase(std::nullopt);
    ShellFixture::settle();
    EXPECT_EQ(presented, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(f.content->drillWidget(), nullptr);
    f.expectFrame(true);
}

TEST(MainWindowShellTest, CtrlDigitSelectsTabsEvenInATextFieldAndHeldCtrlShowsBadges) {
    ShellFixture f;
    auto* field = new QLineEdit(&f.window.contentArea());
    field->setGeometry(200, 200, 200, 24);
    field->show();
    field->setFocus();

    KeyPressCounter reached;
    field->installEventFilter(&reached);
    QTest::keyClick(field, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(f.navigation.selectedTab(), SidebarTab::keyboard);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(reached.count, 0);  // swallowed before the field

    for (auto modifiers : {Qt::ControlModifier | Qt::ShiftModifier, Qt::ControlModifier | Qt::AltModifier,
                           Qt::ControlModifier | Qt::KeypadModifier, Qt::KeyboardModifiers(Qt::NoModifier)}) {
        QTest::keyClick(field, Qt::Key_1, modifiers);
        EXPECT_EQ(f.navigation.selectedTab(), SidebarTab::keyboard);
    }
    EXPECT_EQ(reached.count, 4);  // each of them reached the field
    for (int key : {Qt::Key_8, Qt::Key_0, Qt::Key_A}) {
        QTest::keyClick(field, Qt::Key(key), Qt::ControlModifier);
        EXPECT_EQ(f.navigation.selectedTab(), SidebarTab::keyboard);
    }
    QTest::keyClick(field, Qt::Key_7, Qt::ControlModifier);
    EXPECT_EQ(f.navigation.selectedTab(), SidebarTab::settings);

    f.hints->modifierChanged(true);
    ShellFixture::settle();
    EXPECT_TRUE(f.sidebar().showsShortcutBadges());
    EXPECT_EQ(f.sidebar().badgePresence(), 1.0);
    f.expectFrame(true);
    test::saveScreenshot(f.window.grab().toImage(), QStringLiteral("main-window-ctrl-held"));
    f.hints->modifierChanged(false);
    EXPECT_EQ(f.sidebar().badgePresence(), 0.0);

    // Hidden, the rail takes no shortcut; shown again, exactly one monitor works.
    f.navigation.setShareMode(true);
    ShellFixture::settle();
    QTest::keyClick(field, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(f.navigation.selectedTab(), SidebarTab::settings);
    f.navigation.setShareMode(false);
    ShellFixture::settle();
    QTest::keyClick(field, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(f.navigation.selectedTab(), SidebarTab::insights);
}

TEST(MainWindowShellTest, AClickOnTheRailIsTimedToTheNewTabsFirstFrame) {
    ShellFixture f;
    const auto clicks = [] {
        const auto counters = PerformanceTelemetry::snapshot().counters;
        const auto it = counters.find("tab_switch.click|to=words");
        return it == counters.end() ? std::int64_t(0) : it->second;
    };
    const auto frames = [] {
        const auto samples = PerformanceTelemetry::snapshot().samples;
        const auto it = samples.find("tab_switch.first_frame_ms|tab=words");
        return it == samples.end() ? std::size_t(0) : it->second.size();
    };
    const auto clicksBefore = clicks();
    const auto framesBefore = frames();
    QWidget* words = f.sidebar().item(SidebarTab::words);
    QTest::mouseClick(words, Qt::LeftButton, {}, words->rect().center());
    ShellFixture::settle();
    f.window.grab();  // paints the new tab
    ShellFixture::settle();
    EXPECT_EQ(f.navigation.selectedTab(), SidebarTab::words);
    EXPECT_EQ(clicks(), clicksBefore + 1);
    EXPECT_EQ(frames(), framesBefore + 1);

    QTest::mouseClick(words, Qt::LeftButton, {}, words->rect().center());  // the current tab: nothing
    EXPECT_EQ(clicks(), clicksBefore + 1);
}

TEST(MainWindowShellTest, RegisteredControlsShowOnlyUnderTheirTabAndShareEntersShareMode) {
    ShellFixture f;
    OverviewTimeRange range = OverviewTimeRange::week;
    const auto token = f.toolbar.registerContext(
        SidebarTab::overview,
        OverviewToolbarContext{{[&] { return range; }, [&](OverviewTimeRange r) { range = r; }},
                               [&] { f.navigation.setShareMode(true); }});
    ShellFixture::settle();
    auto* picker = f.window.toolbar().findChild<TWSegmentedPicker*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->selectedIndex(), 1);
    f.hints->modifierChanged(true);
    EXPECT_TRUE(picker->showNumberBadges());
    f.hints->modifierChanged(false);
    test::saveScreenshot(f.window.grab().toImage(), QStringLiteral("main-window-overview-controls"));

    auto* share = f.window.toolbar().findChild<QAbstractButton*>(QStringLiteral("shareOverviewButton"));
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->accessibleName(), QStringLiteral("Share overview as image"));
    share->click();
    ShellFixture::settle();
    EXPECT_TRUE(f.navigation.isShareMode());
    EXPECT_EQ(f.window.toolbar().controls(), nullptr);

    f.navigation.setShareMode(false);
    f.toolbar.unregister(token);
    f.toolbar.registerContext(SidebarTab::trends, TrendsToolbarContext{});
    ShellFixture::settle();
    EXPECT_EQ(f.window.toolbar().findChild<TWSegmentedPicker*>(), nullptr);  // overview selected: no trends controls
}

TEST(MainWindowShellTest, TheRailSlidesOutToTheLeadingEdgeAndBackIn) {
    setMotionReducedForTesting(false);
    SidebarTab selected = SidebarTab::words;
    auto* content = new MainContentView(TabViewContext{}, {});
    DashboardSurface surface({[&] { return selected; }, [&](SidebarTab tab) { selected = tab; }}, content);
    surface.resize(800, 500);
    surface.show();
    QApplication::processEvents();
    EXPECT_EQ(surface.sidebar()->geometry(), QRect(0, 0, 64, 500));

    const auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) QTest::qWait(10);
        return done();
    };
    surface.setShowsSidebar(false);
    EXPECT_TRUE(surface.sidebar()->isVisible());  // on its way out
    int leftmost = 0;
    EXPECT_TRUE(waitFor([&] {
        leftmost = std::min(leftmost, surface.sidebar()->mapTo(&surface, QPoint(0, 0)).x());
        return !surface.sidebar()->isVisible();
    }));
    EXPECT_LT(leftmost, 0);  // it moved towards the leading edge
    EXPECT_EQ(content->x(), 0);

    surface.setShowsSidebar(true);
    EXPECT_TRUE(surface.sidebar()->isShortcutMonitorInstalled());
    EXPECT_TRUE(waitFor([&] { return content->x() == 64; }));
    EXPECT_EQ(surface.sidebar()->mapTo(&surface, QPoint(0, 0)).x(), 0);
    setMotionReducedForTesting(std::nullopt);
}

// A window painted ahead, as the program does before it shows, shows the
// same picture as one that was not.
TEST(MainWindowShellTest, PaintingAheadChangesNoPixel) {
    const auto grabbed = [](bool ahead) { return ShellFixture(ahead).window.grab().toImage(); };
    EXPECT_EQ(grabbed(true), grabbed(false));
}

TEST(MainWindowConfiguratorTest, CountsOnlyRealChanges) {
    ShellFixture f;
    MainWindowConfigurator& configurator = f.window.configurator();
    const auto start = configurator.diagnostics();
    MainWindowConfiguration at63;
    at63.sidebarDividerX = 63;
    configurator.setConfiguration(at63);  // already applied
    EXPECT_EQ(configurator.diagnostics(), start);

    MainWindowConfiguration hidden;
    configurator.setConfiguration(hidden);
    EXPECT_EQ(configurator.diagnostics().configurationApplications, start.configurationApplications + 1);
    EXPECT_EQ(configurator.diagnostics().dividerRemovals, start.dividerRemovals + 1);
    configurator.setConfiguration(at63);
    EXPECT_EQ(configurator.diagnostics().dividerInstallations, start.dividerInstallations + 1);
    EXPECT_EQ(configurator.diagnostics().dividerPositionMutations, start.dividerPositionMutations);
    MainWindowConfiguration at70 = at63;
    at70.sidebarDividerX = 70;
    configurator.setConfiguration(at70);
    EXPECT_EQ(configurator.diagnostics().dividerPositionMutations, start.dividerPositionMutations + 1);
    EXPECT_EQ(configurator.diagnostics().dividerInstallations, start.dividerInstallations + 1);
    EXPECT_EQ(configurator.divider()->x(), 70);

    EXPECT_FALSE(f.window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // A resize request leaves the content at its size.
    f.window.resize(1200, 900);
    ShellFixture::settle();
    EXPECT_EQ(f.window.contentArea().size(), QSize(800, 500));
}

}  // namespace
}  // namespace tarnwick
