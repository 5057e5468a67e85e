// Every screen of the program in the real window, with seeded data: each text
// it draws fits where it is drawn or was drawn elided, and no text lies on
// another. Each screen leaves its picture as textfit-<screen>.png (with the
// face's name when it is not Inter). CTest runs these once with the program's
// faces and once with fontconfig hiding them (the desktop's DejaVu Sans).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QFontInfo>
#include <QTest>

#include "app/DashboardToolbarCoordinator.hpp"
#include "app/InsightsStore.hpp"
#include "app/MainWindowNavigationState.hpp"
#include "capture/InputSourceManager.hpp"
#include "keyboard/KeyboardStore.hpp"
#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/ExclusionQueries.hpp"
#include "models/queries/ProblemWordQueries.hpp"
#include "overview/OverviewProjectionEngine.hpp"
#include "overview/OverviewStore.hpp"
#include "platform/VirtualKeyCode.hpp"
#include "platform/fake/FakeInputSourceMonitor.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "settings/DatabaseBackupManager.hpp"
#include "settings/SettingsStore.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/NotificationCenter.hpp"
#include "stages/CurrentStageStore.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/ui/support/Animations.hpp"
#include "tests/ui/support/Screenshots.hpp"
#include "tests/ui/support/TextFitAudit.hpp"
#include "tests/ui/support/WindowFrame.hpp"
#include "trends/TrendsStore.hpp"
#include "ui/app/DashboardSurface.hpp"
#include "ui/app/MainContentView.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/app/StartupFailureScreens.hpp"
#include "ui/insights/InsightsTab.hpp"
#include "ui/keyboard/BigramVizCard.hpp"
#include "ui/keyboard/KeyboardTab.hpp"
#include "ui/onboarding/OnboardingPermissionScreen.hpp"
#include "ui/onboarding/OnboardingPersonalWelcomeScreen.hpp"
#include "ui/onboarding/OnboardingView.hpp"
#include "ui/overview/OverviewShareView.hpp"
#include "ui/overview/OverviewTab.hpp"
#include "ui/settings/SettingsTab.hpp"
#include "ui/shared/AboutSheet.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/FloatingPanel.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "ui/trends/TrendsTab.hpp"
#include "ui/words/KeystrokeReplayStrip.hpp"
#include "ui/words/KeystrokeReplayView.hpp"
#include "ui/words/WordsTab.hpp"
#include "view_components/ShortcutHintState.hpp"
#include "view_components/StatusChipCenter.hpp"
#include "words/ProblemWordsStore.hpp"

namespace tarnwick {
namespace {

void settle(int rounds = 4) {
    for (int i = 0; i < rounds; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Waits until `window` is still: its animations ended (reduced motion ends
// them at once) and the keyboard's ripple, which always plays, is over.
bool waitUntilStill(const QWidget& window) {
    return QTest::qWaitFor([&window] {
        settle();
        for (const auto* map : window.findChildren<KeyboardHeatMap*>()) {
            if (map->isRippling()) return false;
        }
        return !test::animationsRunning(window);
    }, 10000);
}

using test::expectTextFits;
const auto shotName = test::textFitShotName;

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
        auto* surface = new DashboardSurface(content->context().selectedTab, content);
        window.setContent(surface);
        window.setSurface(surfaceFor(MainWindowAppRoute::dashboard, navigation));
        tabConnection = navigation.selectedTabChanged.connect([this](SidebarTab tab) {
            content->showTab(tab);
            window.setSurface(surfaceFor(MainWindowAppRoute::dashboard, navigation));
        });
        // Share mode takes the sidebar away, as the program's shell does.
        shareConnection = navigation.isShareModeChanged.connect([this, surface](bool on) {
            window.setSurface(surfaceFor(MainWindowAppRoute::dashboard, navigation));
            surface->setShowsSidebar(!on);
        });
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
    d.accuracyComparison = TrendComparison{2.3, true, "vs yesterday", std::nullopt, std::nullopt, std::nullopt};
    d.flowWpm = 74.4;
    d.wpm = 62;
    d.wpmAvg = "60";
    d.wpmBest = "81";
    d.wpmDailyAvg = "64";
    d.wpmComparison = TrendComparison{4.6, true, "vs yesterday", "WPM", std::nullopt, std::nullopt};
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
    d.wordsComparison = WordsComparison{12, "vs yesterday", true, false};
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
            QApplication::processEvents();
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
        // With figures, the comparisons come 0.4 s after the count-up starts.
        auto* tab = frame.window.findChild<OverviewTab*>();
        ASSERT_NE(tab, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.loading || tab->showTrends(); }, 10000));
        screen.settle();
        ASSERT_TRUE(waitUntilStill(frame.window));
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
    ASSERT_TRUE(waitUntilStill(frame.window));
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

    // While the picture is made the cards stand without their controls; then "Copied".
    QAbstractButton* copy = nullptr;
    for (auto* button : frame.window.findChildren<QAbstractButton*>())
        if (button->accessibleName() == QLatin1String("Copy Image")) copy = button;
    ASSERT_NE(copy, nullptr);
    copy->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return share->hideControlsForCapture(); }, 10000));
    // The picture is taken on a timer: only posted events (layout, painting) run
    // before the audit here, so a slow machine still audits the copying state.
    for (int i = 0; i < 4; ++i) QApplication::sendPostedEvents();
    test::renderAndSave(frame.window, shotName(QStringLiteral("share-mode-copying")));
    const test::TextFitReport copying = test::auditTextFit(frame.window);
    EXPECT_TRUE(copying.problems.isEmpty()) << copying.describe(QStringLiteral("share-mode-copying")).toStdString();
    EXPECT_TRUE(share->hideControlsForCapture()) << "the picture was made before the window was seen";
    ASSERT_TRUE(QTest::qWaitFor([&] { return share->copyState() != CopyState::copying; }, 10000));
    ASSERT_TRUE(waitUntilStill(frame.window));
    expectTextFits(frame.window, QStringLiteral("share-mode-copied"));
}

// ---- the Keyboard, Words, Trends and Insights tabs

// Whether a test shows a tab with its data, without any, or still loading.
enum class TabState { populated, empty, loading };
const char* stateName(TabState state) {
    switch (state) {
        case TabState::populated: return "populated";
        case TabState::empty: return "empty";
        case TabState::loading: return "loading";
    }
    return "";
}
constexpr TabState kTabStates[] = {TabState::populated, TabState::empty, TabState::loading};

KeyStat keyRow(std::string character, std::int64_t keycode, std::int64_t presses, double mastery) {
    KeyStat stat;
    stat.keyChar = std::move(character);
    stat.keycode = keycode;
    stat.totalPresses = presses;
    stat.correctPresses = presses - presses / 7;
    stat.masteryScore = mastery;
    stat.inputSourceId = "com.apple.keylayout.US";
    return stat;
}

struct KeyboardScreen {
    FakeInputSourceMonitor monitor;
    std::shared_ptr<InputSourceManager> inputSources;
    std::shared_ptr<KeyboardStore> store;
    std::shared_ptr<KeyDetailLoader> detail;

    explicit KeyboardScreen(TabState state) {
        inputSources = InputSourceManager::create(monitor, MainThreadExecutor::current());
        InputSourceManager::installShared(inputSources);
        KeyboardStore::Dependencies deps;
        deps.currentLayoutID = [this] { return inputSources->currentLayoutID(); };
        deps.isISO = [this] { return inputSources->isISO(); };
        deps.keyLabel = [this](std::uint16_t code, bool shifted) {
            return InputSourceManager::translateKeycode(inputSources->layoutData().get(), code,
                                                        shifted ? TranslationModifiers::shift : 0)
                .value_or(std::string());
        };
        const bool loading = state == TabState::loading;
        deps.runInBackground = [loading](std::function<void()> job) {
            if (!loading) job();
        };
        deps.readCache = [](DatabaseManager*, const std::string&) { return std::optional<std::string>(); };
        deps.writeCache = [](DatabaseManager*, const std::string&, const std::string&) {};
        std::vector<KeyStat> rows;
        if (state == TabState::populated) {
            const std::pair<const char*, int> keys[] = {{"a", 0}, {"s", 1}, {"d", 2}, {"f", 3}, {"e", 14}, {"r", 15},
                                                        {"t", 17}, {"j", 38}, {"k", 40}, {"l", 37}, {"o", 31}, {"n", 45}};
            int i = 0;
            for (const auto& [letter, code] : keys) {
                rows.push_back(keyRow(letter, code, 80 + 13 * i, 30 + 6 * i));
                ++i;
            }
        }
        deps.statsLoader = [rows](DatabaseManager*, const std::string&, KeyboardStore::RefreshReason, std::stop_token) {
            return rows;
        };
        // The E key with all a detail shows: reasons, a trend and pairs of every class.
        deps.diagnosisLoader = [](DatabaseManager*, const std::string&) {
            using KeyDiagnosisEngine::KeyReasonType;
            return KeyDiagnosisEngine::KeyReasons{{"e",
                                                   {{KeyReasonType::lowAccuracy, 0.5, "88%", true},
                                                    {KeyReasonType::badTransition, 0.2, "t\u2192e 12% err", true},
                                                    {KeyReasonType::hesitation, 0.19, "410ms", true}}}};
        };
        store = KeyboardStore::create(std::move(deps));
        KeyDetailLoader::Dependencies details;
        details.runInBackground = [](std::function<void()> job) { job(); };
        details.loadHistory = [](const std::string& key, const std::string&) {
            return key == "e" ? std::vector<LearningPoint>{{"2025-01-09", 90.4}, {"2025-01-01", 78.4}}
                              : std::vector<LearningPoint>{};
        };
        details.loadMotorRoles = [](const std::string& key, const std::string&) {
            std::vector<MotorRoleBigramRow> rows;
            if (key != "e") return rows;
            const std::pair<PathologyClass, double> classes[] = {
                {PathologyClass::scissor, 0.30},  {PathologyClass::sfb, 0.20},      {PathologyClass::lsb, 0.12},
                {PathologyClass::rollover, 0.10}, {PathologyClass::geminate, 0.09}, {PathologyClass::redirect, 0.08},
                {PathologyClass::shiftChord, 0.07}};
            for (const auto& [pathology, rate] : classes)
                rows.push_back({"r", std::string("e"), std::string("r"), std::nullopt, pathology, rate, 1234});
            return rows;
        };
        detail = KeyDetailLoader::create(std::move(details));
    }
    ~KeyboardScreen() { InputSourceManager::installShared(nullptr); }
    QWidget* view() { return new KeyboardTab(store, detail); }
};

// The Words tab's clock, which "42s ago" counts from: it stands still.
constexpr std::int64_t kWordsNowMs = 1'742'040'000'000;  // 2025-03-15 12:00 UTC

std::vector<problem_word_queries::ProblemWord> problemWords() {
    const auto now = kWordsNowMs;
    return {{"their", "thier", 0.5001, 1204, now - 42'000, 0, 0},
            {"unfortunately", "unfortunatly", 0.337, 12, now - 3'600'000, 0, 0},
            {"because", "becuase", 0.25, 7, now - 2 * 86'400'000, 0, 0},
            {"Gesundheitsministerium", "Gesundheitsminsterium", 0.12, 3, now - 600'000, 0, 0}};
}

struct WordsScreen {
    std::shared_ptr<ProblemWordsStore> store;
    explicit WordsScreen(TabState state) {
        ProblemWordsStore::Dependencies deps;
        deps.currentLayoutID = [] { return std::string("us"); };
        const bool loading = state == TabState::loading;
        deps.runInBackground = [loading](std::function<void()> job) {
            if (!loading) job();
        };
        const auto words =
            state == TabState::populated ? problemWords() : std::vector<problem_word_queries::ProblemWord>{};
        deps.activeWordsLoader = [words](DatabaseManager*, const std::string&) { return words; };
        deps.attributionsLoader = [](DatabaseManager*, const std::string&) {
            DrillAttribution attribution;
            attribution.pattern = "ei";
            attribution.improvementPct = 0.12;
            return std::vector{attribution};
        };
        deps.trendSignalsLoader = [](DatabaseManager*, const std::vector<std::string>&, const std::string&) {
            return ProblemWordsStore::TrendSignals{{"because", {0.30, 0.40}}};
        };
        store = ProblemWordsStore::create(std::move(deps));
    }
    QWidget* view() {
        WordsTab::Dependencies deps;
        deps.store = store;
        deps.currentLayoutID = [] { return std::string("us"); };
        deps.nowSeconds = [] { return kWordsNowMs / 1000.0; };
        deps.lastDrilledTimestamps = [](const std::vector<std::string>&, const std::string&) {
            return std::map<std::string, std::int64_t>{};
        };
        // Each word typed with one slip put right: a wrong letter, a backspace, the rest.
        deps.replayLoader = [](const std::string& word) {
            std::vector<KeystrokeReplayStep> steps;
            std::uint64_t ts = 0;
            const auto key = [&](std::string k, bool backspace = false) {
                steps.push_back({std::move(k), ts, backspace, false});
                ts += 120;
            };
            const std::size_t slip = word.size() / 2;
            for (std::size_t i = 0; i < word.size(); ++i) {
                if (i == slip) {
                    key("x");
                    key("", true);
                }
                key(word.substr(i, 1));
            }
            return std::optional(steps);
        };
        return new WordsTab(std::move(deps));
    }
};

std::vector<ChartPoint> daily(int count, const std::function<double(int)>& value) {
    std::vector<ChartPoint> points;
    for (int i = 0; i < count; ++i) {
        points.push_back({i, QString::asprintf("%02d-%02d", 1 + (i / 28) % 12, 1 + i % 28).toStdString(), value(i)});
    }
    return points;
}

struct TrendsScreen {
    std::shared_ptr<TrendsStore> store;
    explicit TrendsScreen(TabState state) {
        TrendsStore::Dependencies deps;
        deps.currentLayoutID = [] { return std::string("us"); };
        const bool loading = state == TabState::loading;
        deps.runInBackground = [loading](std::function<void()> job) {
            if (!loading) job();
        };
        const bool populated = state == TabState::populated;
        // Each load its own stamp, as the real loader's clock gives it.
        deps.snapshotLoader = [populated, loads = std::make_shared<int>(0)](DatabaseManager*, TimeRange range,
                                                                             const std::string&, std::stop_token) {
            auto snapshot = TrendRangeSnapshot::empty(range);
            if (!populated) return snapshot;
            snapshot.hasData = true;
            snapshot.accData = daily(30, [](int i) { return 93 + 3 * std::sin(i * 0.7); });
            snapshot.correctionData = daily(30, [](int i) { return 14 + 2 * std::cos(i * 0.5); });
            snapshot.streakData = daily(30, [](int i) { return 180 + (i * 7) % 230; });
            snapshot.wpmData = daily(30, [](int i) { return 112 + 6 * std::sin(i * 0.3); });
            snapshot.loadedAt = std::chrono::system_clock::from_time_t(1'742'040'000 + ++*loads);
            return snapshot;
        };
        store = TrendsStore::create(std::move(deps));
    }
    QWidget* view(const TabViewContext& context) { return new TrendsTab(store, context.environment.toolbarCoordinator); }
};

std::optional<EnergyMapData> energyMap() {
    std::vector<HourlyEnergyRow> rows;
    const double speeds[] = {48, 55, 61, 66, 72, 69, 63, 58, 52, 44};
    for (int i = 0; i < 10; ++i) rows.push_back({8 + i, 0.9 + i * 0.005, 30, speeds[i], 30 + i, 0.2 + i * 0.03});
    return makeEnergyMapData(rows);
}

struct InsightsScreen {
    CurrentStageStore stages{MainThreadExecutor::current()};
    std::shared_ptr<InsightsStore> store;
    explicit InsightsScreen(TabState state) {
        InsightsStore::Dependencies deps;
        deps.currentLayoutID = [] { return std::string("us"); };
        deps.delayTimer = std::make_unique<QtOneShotTimer>();
        const bool populated = state == TabState::populated;
        deps.snapshotLoader = [populated](const std::string& layout, std::chrono::system_clock::time_point now) {
            InsightsSnapshot snapshot;
            if (populated) {
                snapshot.insightCards = {
                    {"insight.streak_daily", "DAILY STREAK", "flame.fill", "Twelve days in a row without a single miss.",
                     "Your longest run this year, by a wide margin.", "Keep the chain going.", "insight.streak_daily",
                     R"({"streakDays":"12"})"},
                    {"insight:momentum", "MOMENTUM", "chart.xyaxis.line", "Momentum building this week.",
                     "This week 62 WPM vs 58 last week.", "This is what compounding looks like.", {}, {}},
                    {"insight:quality", "CONSISTENCY", "waveform.path.ecg", "Rhythm feels steadier.", "",
                     "Current band: Steady.", {}, {}}};
                snapshot.energyMap = energyMap();
            }
            snapshot.layoutID = layout;
            snapshot.loadedAt = now;
            return snapshot;
        };
        const bool loading = state == TabState::loading;
        deps.runLoad = [loading](TaskPriority, std::function<void()> work) {
            if (!loading) work();
        };
        deps.startObservation = [](std::function<void()>) {
            return ObservationHandle(std::make_shared<ObservationHandle::State>());
        };
        store = InsightsStore::create(std::move(deps));
    }
    QWidget* view() {
        return new InsightsTab({.store = store,
                                .stageStore = &stages,
                                .isDatabaseReady = [] { return true; },
                                .database = nullptr,
                                .refreshRadarMetrics = {}});
    }
};

// One tab in each of its states, in the window.
template <typename Screen, typename MakeView>
void expectTabFits(SidebarTab tab, const char* name, MakeView makeView) {
    for (const TabState state : kTabStates) {
        SCOPED_TRACE(stateName(state));
        Screen screen(state);
        WindowFrame frame([&](SidebarTab shown, const TabViewContext& context) -> QWidget* {
            return shown == tab ? makeView(screen, context) : nullptr;
        });
        frame.show(tab);
        ASSERT_TRUE(waitUntilStill(frame.window));  // the appear animations
        expectTextFits(frame.window, QStringLiteral("%1-%2").arg(QLatin1String(name), QLatin1String(stateName(state))));
    }
}

TEST(ScreenTextFit, TheKeyboardTab) {
    expectTabFits<KeyboardScreen>(SidebarTab::keyboard, "keyboard",
                                  [](KeyboardScreen& s, const TabViewContext&) { return s.view(); });
}

// A selected key's detail under the heat map: a key with every part of it
// (its pairs listed in full, one of them chosen) and a key not yet typed.
TEST(ScreenTextFit, TheKeyboardTabsSelectedKeyDetail) {
    KeyboardScreen screen(TabState::populated);
    WindowFrame frame([&](SidebarTab shown, const TabViewContext&) -> QWidget* {
        return shown == SidebarTab::keyboard ? screen.view() : nullptr;
    });
    frame.show(SidebarTab::keyboard);
    ASSERT_TRUE(waitUntilStill(frame.window));
    auto* tab = frame.window.findChild<KeyboardTab*>();
    ASSERT_NE(tab, nullptr);
    tab->selectKeycode(VirtualKeyCode::e);
    settle();
    expectTextFits(frame.window, QStringLiteral("keyboard-detail"));
    auto* more = tab->findChild<QAbstractButton*>(QStringLiteral("motorRoleOverflow"));
    ASSERT_NE(more, nullptr);
    more->click();
    settle();
    const auto chips = tab->findChildren<QAbstractButton*>(QStringLiteral("motorRoleChip"));
    ASSERT_GE(chips.size(), 2);
    chips[1]->click();
    settle();
    expectTextFits(frame.window, QStringLiteral("keyboard-detail-all-pairs"));
    tab->selectKeycode(VirtualKeyCode::q);  // no presses yet
    settle();
    expectTextFits(frame.window, QStringLiteral("keyboard-detail-untyped"));
}

// The movement card of a key pair at the widths a target card gives it: narrower
// than its two key caps and the movement between them, and wide.
TEST(ScreenTextFit, TheKeyPairMovementCard) {
    setMotionReducedForTesting(true);
    for (const int width : {232, 250, 340}) {
        for (const BigramMovementType type : kAllBigramMovementTypes) {
            const QString name = QStringLiteral("movement-card-%1-%2").arg(width).arg(BigramVizCard::badgeText(type).toLower().replace(' ', '-'));
            SCOPED_TRACE(name.toStdString());
            // Placed by hand inside its host, as a target card places it.
            QWidget host;
            host.setAutoFillBackground(true);
            QPalette palette = host.palette();
            palette.setColor(QPalette::Window, tokens::backgroundBase());
            host.setPalette(palette);
            auto* card = new BigramVizCard({"w", "m", FingerID::leftRing, FingerID::rightIndex, type}, &host);
            const int height = card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
            card->setGeometry(8, 8, width, height);
            host.resize(width + 16, height + 16);
            host.show();
            expectTextFits(host, name);
        }
    }
    setMotionReducedForTesting(std::nullopt);
}

TEST(ScreenTextFit, TheWordsTab) {
    expectTabFits<WordsScreen>(SidebarTab::words, "words", [](WordsScreen& s, const TabViewContext&) { return s.view(); });
}

// A row opened to replay its word: the longest word, while it plays and once played.
TEST(ScreenTextFit, TheWordsTabsReplayRow) {
    WordsScreen screen(TabState::populated);
    WindowFrame frame([&](SidebarTab shown, const TabViewContext&) -> QWidget* {
        return shown == SidebarTab::words ? screen.view() : nullptr;
    });
    frame.show(SidebarTab::words);
    ASSERT_TRUE(waitUntilStill(frame.window));
    auto* tab = frame.window.findChild<WordsTab*>();
    ASSERT_NE(tab, nullptr);
    for (const char* word : {"Gesundheitsministerium", "their"}) {
        SCOPED_TRACE(word);
        tab->toggleExpanded(word);
        KeystrokeReplayStrip* strip = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (auto* row : tab->rows()) {
                if (row->finalWord() != word) continue;
                const auto* view = row->replayView() ? row->replayView()->findChild<KeystrokeReplayView*>() : nullptr;
                strip = view ? view->strip() : nullptr;
            }
            return strip != nullptr;
        }, 10000));
        // Part of the word replayed, then all of it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return strip->shownText().size() >= 3; }, 10000));
        settle();
        expectTextFits(frame.window, QStringLiteral("words-replay-%1-playing").arg(QLatin1String(word)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !strip->playback().isPlaying(); }, 10000));
        ASSERT_TRUE(waitUntilStill(frame.window));
        expectTextFits(frame.window, QStringLiteral("words-replay-%1-played").arg(QLatin1String(word)));
    }
}

TEST(ScreenTextFit, TheTrendsTab) {
    expectTabFits<TrendsScreen>(SidebarTab::trends, "trends",
                                [](TrendsScreen& s, const TabViewContext& context) { return s.view(context); });
}

TEST(ScreenTextFit, TheInsightsTab) {
    expectTabFits<InsightsScreen>(SidebarTab::insights, "insights",
                                  [](InsightsScreen& s, const TabViewContext&) { return s.view(); });
}

// ---- the window's own screens

// `view` as a full-window screen of the real window.
void expectScreenFits(MainWindowSurface::Kind kind, QWidget& view, const QString& name) {
    setMotionReducedForTesting(true);
    test::WindowFrame frame;
    frame.setScreen(kind, view);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame.window()));
    ASSERT_TRUE(waitUntilStill(frame.window()));
    expectTextFits(frame.window(), name);
    // Full-window screens have the window to themselves: no menu row above them.
    EXPECT_FALSE(frame.window().menuBar()->isVisible()) << name.toStdString();
    setMotionReducedForTesting(std::nullopt);
}

TEST(ScreenTextFit, DatabaseDiagnosticsAndTheRestoreCheckScrollInsteadOfOverflowing) {
    CWEQuarantineFlag flag;
    flag.migrationID = "v42_test_migration";
    flag.reasonCode = "contract_failed_after_a_long_explanation_of_what_went_wrong";
    flag.sqliteVersion = "3.46.1";
    flag.createdMs = 0;
    flag.counts = {{"word_events", 1'234'567}, {"daily_stats", 3}, {"typing_bursts", 88}, {"key_stats", 26},
                   {"drill_sessions", 12},      {"settings", 40},          {"keystroke_replay", 5},
                   {"letter_transitions", 9}};
    DatabaseReadOnlyDiagnosticsSnapshot snapshot;
    snapshot.quickCheck = "ok";
    snapshot.userVersion = 42;
    snapshot.tableCount = 61;
    snapshot.wordEventCount = 1'234'567;
    snapshot.dataRepairRequiresReviewCount = 2;
    CWEDiagnosticsView diagnostics(flag, snapshot);
    expectScreenFits(MainWindowSurface::Kind::recovery, diagnostics, QStringLiteral("database-diagnostics"));
    DatabaseInstallIdentityRecoveryView restore(
        QStringLiteral("This database belongs to another installation of Tarnwick on another machine."),
        std::string("install id 7f3c2a9e-1b44-4d1e-9a0f-2c5d8e6b1a77 does not match 0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"),
        snapshot, [] {});
    expectScreenFits(MainWindowSurface::Kind::recovery, restore, QStringLiteral("database-restore-check"));
}

TEST(ScreenTextFit, OnboardingScreens) {
    OnboardingView::Services services;
    services.fullName = [] { return std::string("Maximilianus Wolfeschlegelsteinhausen"); };
    services.permission.isTrusted = [] { return false; };
    services.permission.requestAccess = [] {};
    services.permission.blockedReason = [] { return std::string(); };
    OnboardingView welcome(services, [] {}, [] {});
    expectScreenFits(MainWindowSurface::Kind::onboarding, welcome, QStringLiteral("onboarding-welcome"));

    OnboardingPermissionScreen permission(services.permission, [] {});
    expectScreenFits(MainWindowSurface::Kind::onboarding, permission, QStringLiteral("onboarding-permission"));

    DrillResult result;
    result.wpm = 112.4;
    result.accuracy = 88.2;
    result.errors = 123;
    result.timeSeconds = 3725;
    result.keystrokeLog.resize(4321);
    result.keyErrors = {{"E", 3, 9}, {"R", 2, 7}};
    OnboardingPersonalWelcomeScreen personal(result, "Maximilianus Wolfeschlegelsteinhausen", {}, [] {});
    expectScreenFits(MainWindowSurface::Kind::onboarding, personal, QStringLiteral("onboarding-personal-welcome"));
}

TEST(ScreenTextFit, TheAboutSheetOverTheDashboard) {
    OverviewScreen screen(everyRange(overviewFigures()));
    WindowFrame frame([&](SidebarTab tab, const TabViewContext& context) -> QWidget* {
        return tab == SidebarTab::overview ? screen.view(context) : nullptr;
    });
    frame.show(SidebarTab::overview);
    screen.settle();
    frame.window.aboutSheet()->present();
    ASSERT_TRUE(waitUntilStill(frame.window));
    expectTextFits(frame.window, QStringLiteral("about"));
}

// The Settings tab over a real database with excluded applications and domains
// of the longest kinds; its column keeps one width as its content changes.
TEST(ScreenTextFit, TheSettingsTabAtEveryScrollPosition) {
    setMotionReducedForTesting(true);
    test::ManagerFixture database;
    auto deps = database.dependencies();
    AppMigrations::install(deps, [] { return AppMigrations::WordSet{"hello"}; });
    auto manager = DatabaseManager::create(deps);
    manager->openDatabase(true);
    manager->requireWriter()->write([](Connection& c) {
        exclusion_queries::addExcludedDomain(c, "accounts.very-long-subdomain.example-bank-with-a-long-name.co.uk");
        exclusion_queries::addExcludedDomain(c, "mail.example.org");
        exclusion_queries::addExcludedApp(c, "tarnwick_capture_test_window",
                                          std::string("tarnwick_capture_test_window"));
        exclusion_queries::addExcludedApp(c, "org.keepassxc.KeePassXC", std::string("KeePassXC"));
    });
    auto backups = DatabaseBackupManager::create({manager, database.secrets, &database.preferences,
                                                  [] { return std::int64_t(1'800'000'000'000); }, {}});
    const test::TempDir preferencesDir;
    Preferences preferences(preferencesDir.path() / "preferences.json");
    SettingsStore::registerDefaults(preferences);
    NotificationCenter notifications;
    SettingsStore::Dependencies storeDeps;
    storeDeps.preferences = &preferences;
    storeDeps.notifications = &notifications;
    SettingsStore store(std::move(storeDeps));
    {
        SettingsTab::Dependencies view;
        view.store = &store;
        view.preferences = &preferences;
        view.database = manager.get();
        view.backups = backups;
        view.secretStore = database.secrets;
        view.isCaptureTrusted = [] { return true; };
        SettingsTab tab(std::move(view));
        test::WindowFrame frame;
        frame.setTab(SidebarTab::settings, tab);
        frame.show();
        // The lists open, their rows shown, once the database has answered their counts.
        const QStringList headers{QStringLiteral("Excluded Apps, 2 apps"), QStringLiteral("Excluded Domains, 2 domains"),
                                  QStringLiteral("Typing Languages, 1 language")};
        ASSERT_TRUE(QTest::qWaitFor([&] {
            int found = 0;
            for (auto* button : tab.findChildren<QPushButton*>()) found += headers.contains(button->accessibleName());
            return found == headers.size();
        }, 10000));
        for (const QString& header : headers) {
            for (auto* button : tab.findChildren<QPushButton*>())
                if (button->accessibleName() == header) button->click();
        }
        settle();
        auto* scroll = tab.findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
        ASSERT_NE(scroll, nullptr);
        QWidget* column = scroll->widget()->layout()->itemAt(1)->widget();
        ASSERT_NE(column, nullptr);
        const int columnWidth = column->width();
        QScrollBar* bar = scroll->verticalScrollBar();
        const int pageStep = std::max(1, scroll->viewport()->height() - 40);
        int shot = 0;
        for (int value = 0;; value += pageStep) {
            bar->setValue(value);
            settle();
            expectTextFits(frame.window(), QStringLiteral("settings-%1").arg(shot++));
            EXPECT_EQ(column->width(), columnWidth) << "the column keeps its width";
            if (value >= bar->maximum()) break;
        }
        frame.window().hide();
        settle();
    }
    backups->drain();
    manager->shutdown();
    setMotionReducedForTesting(std::nullopt);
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
