// Every screen of the program in the real window, with seeded data: each text
// it draws fits where it is drawn or was drawn elided, and no text lies on
// another. Each screen leaves its picture as textfit-<screen>.png (with the
// face's name when it is not Inter). CTest runs these once with the program's
// faces and once with fontconfig hiding them (the desktop's DejaVu Sans).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QFontInfo>
#include <QTest>

#include "Screenshots.hpp"
#include "TextFitAudit.hpp"
#include "app/DashboardToolbarCoordinator.hpp"
#include "app/MainWindowNavigationState.hpp"
#include "models/DatabaseManager.hpp"
#include "overview/OverviewStore.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "ui/overview/OverviewCards.hpp"
#include "ui/overview/OverviewShareView.hpp"
#include "ui/overview/OverviewTab.hpp"
#include "ui/app/DashboardSurface.hpp"
#include "ui/app/MainContentView.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "view_components/ShortcutHintState.hpp"
#include "view_components/StatusChipCenter.hpp"

namespace tarnwick {
namespace {

// The picture's name: the screen, and the face when it is not the program's own.
QString shotName(const QString& screen) {
    const QString family = QFontInfo(tokens::system13Regular()).family();
    const QString face = family == QLatin1String("Inter")
                             ? QString()
                             : QLatin1Char('-') + family.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    return QStringLiteral("textfit-") + screen + face;
}

void settle(int rounds = 4) {
    for (int i = 0; i < rounds; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Audits `window` as it stands, saves its picture and fails the test on every
// text that does not fit.
void expectTextFits(QWidget& window, const QString& screen) {
    settle();
    test::renderAndSave(window, shotName(screen));
    const test::TextFitReport report = test::auditTextFit(window);
    EXPECT_FALSE(report.texts.empty()) << screen.toStdString() << ": no text recorded";
    EXPECT_TRUE(report.problems.isEmpty()) << report.describe(screen).toStdString();
}

// The window under the dashboard route: the real shell (toolbar, sidebar,
// content 800 x 500) around the tab views a test hands in.
struct WindowFrame {
    StatusChipCenter chips;
    MainWindowNavigationState navigation;
    DashboardToolbarCoordinator toolbar;
    std::shared_ptr<ShortcutHintState> hints = ShortcutHintState::create();
    MainWindow window;
    MainContentView* content = nullptr;
    ScopedConnection tabConnection, shareConnection;

    explicit WindowFrame(TabViewFactory tabs = {}) {
        setMotionReducedForTesting(true);
        provideShortcutHintState(&window, *hints);
        window.showStatusChips(chips);
        window.setToolbarCoordinator(toolbar);
        TabViewContext context;
        context.environment.toolbarCoordinator = &toolbar;
        context.environment.shortcutHints = hints.get();
        context.selectedTab = {[this] { return navigation.selectedTab(); },
                               [this](SidebarTab tab) { navigation.setSelectedTab(tab); }};
        context.isShareMode = {[this] { return navigation.isShareMode(); },
                               [this](bool on) { navigation.setShareMode(on); }};
        content = new MainContentView(std::move(context), std::move(tabs));
        window.setContent(new DashboardSurface(content->context().selectedTab, content));
        window.setSurface(surfaceFor(MainWindowAppRoute::dashboard, navigation));
        tabConnection = navigation.selectedTabChanged.connect([this](SidebarTab tab) {
            content->showTab(tab);
            window.setSurface(surfaceFor(MainWindowAppRoute::dashboard, navigation));
        });
        shareConnection = navigation.isShareModeChanged.connect(
            [this](bool) { window.setSurface(surfaceFor(MainWindowAppRoute::dashboard, navigation)); });
        window.show();
        settle();
    }
    // Hidden first, as the program closes it: the tabs let go of their stores
    // while their widgets still stand.
    ~WindowFrame() {
        window.hide();
        settle();
        setMotionReducedForTesting(std::nullopt);
    }

    void show(SidebarTab tab) {
        navigation.setSelectedTab(tab);
        settle();
    }
};

// ---- the Overview

AppCardData app(const char* id, const char* name, double wpm, double accuracy, int words, double delta) {
    return {id, name, wpm, accuracy, words, delta};
}

// A range with every figure present, the longest application name capture
// has met, and figures as wide as they get.
OverviewData overviewFigures() {
    OverviewData d;
    d.accuracy = 96.44;
    d.accuracyAvg = "95.1%";
    d.wordAccuracy = 91.3;
    d.wordAccuracyAvg = "89.0%";
    d.accuracyComparison = TrendComparison{2.3, true, "vs yesterday"};
    d.flowWpm = 74.4;
    d.wpm = 62;
    d.wpmAvg = "60";
    d.wpmBest = "81";
    d.wpmDailyAvg = "64";
    d.wpmComparison = TrendComparison{4.6, true, "vs yesterday", "WPM"};
    d.hasWpmData = true;
    d.consistencyLabel = "Steady";
    d.peakWpm = 112;
    d.burstCount = 12;
    d.peakWpmAvg = "104";
    d.peakWpmBest = "121";
    d.words = 123'456;
    d.wordsAvg = "1.1k";
    d.wordsBest = "4.2k";
    d.wordsDailyAvg = "980";
    d.wordsComparison = WordsComparison{12, "vs yesterday", true};
    d.correctionRate = 14.2;
    d.correctionSparkData = {5.1, 4.8, 3.9, 4.6, 4.2};
    d.hasKeystrokeData = true;
    d.timeLostMs = 5'400'000;
    d.timeLostPct = 15.1;
    d.cleanTypingMs = 37'000'000;
    d.correctedWordCount = 4242;
    d.avgCostPerWordMs = 4762;
    d.timeLostComparison = TrendComparison{0, true, "vs yesterday", std::nullopt, "3m", "3m"};
    d.timeLostComparison->qualifier = "less";
    d.hasTimeLostData = true;
    d.appsCard.topApps = {app("tarnwick_capture_test_window", "tarnwick_capture_test_window", 74, 96.2, 842, 12.4),
                          app("firefox", "Firefox", 58, 91, 610, -3.6), app("code", "Visual Studio Code", 62, 94, 300, 0),
                          app("org.gnome.TextEditor", "Text Editor", 50, 88, 120, -11.9),
                          app("org.kde.konsole", "Konsole", 45, 99, 80, -16.9)};
    d.appsCard.avgWpm = 61.9;
    d.appsCard.totalAppCount = 12;
    return d;
}

// The Overview on a store whose loaders answer with fixed figures; its
// background work runs when the frame settles it.
struct OverviewScreen {
    ManualMainThreadExecutor main;
    std::vector<std::function<void()>> jobs;
    std::optional<OverviewSnapshot> figures;
    std::map<std::string, std::string> settings;
    std::shared_ptr<OverviewStore> store;
    bool holdLoads = false;  // the loaders never answer: the loading state

    explicit OverviewScreen(std::optional<OverviewSnapshot> snapshot) : figures(std::move(snapshot)) {
        OverviewStore::Dependencies deps;
        DatabaseManager::Dependencies database;
        database.secretStore = std::make_shared<InMemorySecretStore>();
        database.databasePath = "/nonexistent/textfit-overview.sqlite";
        deps.db = DatabaseManager::create(std::move(database));
        deps.mainThread = &main;
        deps.featureFlagsProvider = [] { return PerformanceFeatureFlagsSnapshot{}; };
        deps.currentLayoutID = [] { return std::string("us"); };
        deps.runInBackground = [this](TaskPriority, std::function<void()> job) {
            if (!holdLoads) jobs.push_back(std::move(job));
        };
        const auto all = [this] { return figures.value_or(OverviewSnapshot::placeholder()); };
        deps.projectionSnapshotLoader = [this](const std::string&) { return figures; };
        deps.sleep = [](std::uint64_t, std::stop_token, std::function<void()>) {};
        deps.snapshotLoader = [all](DatabaseManager&, std::int64_t) { return all(); };
        deps.lightweightSnapshotLoader = [all](DatabaseManager&, std::int64_t) { return all(); };
        deps.rangeLoader = [all](DatabaseManager&, const std::set<OverviewTimeRange>& ranges, std::int64_t) {
            auto byRange = all().byRange;
            std::erase_if(byRange, [&](const auto& entry) { return !ranges.contains(entry.first); });
            return byRange;
        };
        deps.projectionRefreshLoader = [all](const std::string&, bool, std::int64_t) {
            OverviewProjectionRefreshResult result;
            result.mode = OverviewProjectionRefreshResult::Mode::incremental;
            result.snapshot = all();
            return result;
        };
        deps.peek = [](DatabaseManager&, const std::string&, const std::optional<std::string>&) {
            return std::vector<PlannedStep>{};
        };
        deps.readSetting = [this](const std::string& key) -> std::optional<std::string> {
            const auto it = settings.find(key);
            return it == settings.end() ? std::nullopt : std::optional(it->second);
        };
        deps.writeSetting = [this](const std::string& key, const std::string& value) { settings[key] = value; };
        deps.removeSetting = [this](const std::string& key) { settings.erase(key); };
        deps.startObservation = [](std::function<void(std::int64_t)>) { return ObservationHandle(); };
        store = OverviewStore::create(std::move(deps));
    }

    QWidget* view(const TabViewContext& context) {
        OverviewTab::Dependencies deps;
        deps.store = store;
        deps.toolbarCoordinator = context.environment.toolbarCoordinator;
        deps.selectedTab = context.selectedTab;
        deps.isShareMode = context.isShareMode;
        deps.typingLanguageNames = [] { return std::vector<std::string>{"English", "German"}; };
        deps.languageRows = [](OverviewTimeRange, LanguageAccuracyRow::Completion completion) {
            completion({{"de", "German", 120, 97.0}, {"en", "English", 300, 95.5}});
        };
        return new OverviewTab(std::move(deps));
    }

    void settle() {
        for (int pass = 0; pass < 2; ++pass) {
            for (int round = 0; round < 50; ++round) {
                main.drain();
                QApplication::processEvents();
                if (jobs.empty()) break;
                auto batch = std::exchange(jobs, {});
                for (auto& job : batch) job();
            }
            QTest::qWait(50);
        }
    }
};

OverviewSnapshot everyRange(const OverviewData& data) {
    OverviewSnapshot snapshot;
    for (const auto range : kAllOverviewTimeRanges) snapshot.byRange[range] = data;
    snapshot.updatedAtMs = 1;
    return snapshot;
}

TEST(ScreenTextFit, TheOverviewPopulatedEmptyAndLoading) {
    struct Case {
        const char* name;
        std::optional<OverviewSnapshot> figures;
        bool loading;
    } cases[] = {
        {"overview-populated", everyRange(overviewFigures()), false},
        {"overview-empty", everyRange(OverviewData{}), false},
        {"overview-loading", std::nullopt, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        OverviewScreen screen(c.figures);
        screen.holdLoads = c.loading;
        WindowFrame frame([&](SidebarTab tab, const TabViewContext& context) -> QWidget* {
            return tab == SidebarTab::overview ? screen.view(context) : nullptr;
        });
        frame.show(SidebarTab::overview);
        screen.settle();
        QTest::qWait(1200);  // the count-up
        screen.settle();
        expectTextFits(frame.window, QString::fromLatin1(c.name));
        if (!c.loading) {
            // Ctrl held: the number badges beside the tabs and the range picker's labels.
            frame.hints->modifierChanged(true);
            expectTextFits(frame.window, QString::fromLatin1(c.name) + QStringLiteral("-ctrl-held"));
            frame.hints->modifierChanged(false);
        }
        // The six cards keep one equal grid whatever their texts.
        auto* grid = frame.window.findChild<QWidget*>(QStringLiteral("overviewGrid"));
        ASSERT_NE(grid, nullptr);
        auto* cells = qobject_cast<QGridLayout*>(grid->layout());
        ASSERT_NE(cells, nullptr);
        for (int row = 0; row < 2; ++row) {
            for (int column = 1; column < 3; ++column) {
                EXPECT_NEAR(cells->cellRect(row, column).width(), cells->cellRect(row, 0).width(), 1)
                    << "row " << row << " column " << column;
            }
        }
    }
}

TEST(ScreenTextFit, ShareModeAndThePictureItCopies) {
    OverviewScreen screen(everyRange(overviewFigures()));
    WindowFrame frame([&](SidebarTab tab, const TabViewContext& context) -> QWidget* {
        return tab == SidebarTab::overview ? screen.view(context) : nullptr;
    });
    frame.show(SidebarTab::overview);
    screen.settle();
    QAbstractButton* shareButton = nullptr;
    for (auto* button : frame.window.findChildren<QAbstractButton*>())
        if (button->accessibleName() == QLatin1String("Share overview as image")) shareButton = button;
    ASSERT_NE(shareButton, nullptr);
    shareButton->click();
    screen.settle();
    QTest::qWait(600);
    screen.settle();
    expectTextFits(frame.window, QStringLiteral("share-mode"));
    // The Esc key cap sits inside the window at the size of its content.
    auto* leave = frame.window.findChild<QWidget*>(QStringLiteral("shareLeaveButton"));
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->size(), leave->sizeHint());
    EXPECT_TRUE(QRect(QPoint(0, 0), frame.window.size()).contains(QRect(leave->mapTo(&frame.window, QPoint(0, 0)), leave->size())));

    auto* share = frame.window.findChild<OverviewShareView*>();
    ASSERT_NE(share, nullptr);
    const std::unique_ptr<QWidget> picture = share->makeShareImageSurface();
    settle();
    test::renderAndSave(*picture, shotName(QStringLiteral("share-picture")));
    const test::TextFitReport report = test::auditTextFit(*picture);
    EXPECT_TRUE(report.problems.isEmpty()) << report.describe(QStringLiteral("share-picture")).toStdString();
}

TEST(ScreenTextFit, TheShellWithAStatusChipOnEveryPlaceholderTab) {
    WindowFrame frame;
    StatusChip chip;
    chip.id = "capture";
    chip.text = "Paused: checking field privacy";
    chip.tone = TWStatusTone::warning;
    chip.icon = "exclamationmark.triangle.fill";
    frame.chips.post(chip);
    for (const SidebarTab tab : {SidebarTab::overview, SidebarTab::settings}) {
        frame.show(tab);
        expectTextFits(frame.window, QStringLiteral("shell-%1").arg(int(tab)));
    }
}

}  // namespace
}  // namespace tarnwick
