// The Overview tab offscreen: its cards' states, the tab's hold on the store
// and the toolbar, Up Next, the hover panels and share mode. Each view state
// leaves a screenshot under build/test/tests/screenshots/overview-*.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QRegularExpression>
#include <QShortcut>
#include <QTest>

#include <cmath>
#include <limits>

#include "tests/ui/support/Screenshots.hpp"
#include "app/DashboardToolbarCoordinator.hpp"
#include "models/DatabaseManager.hpp"
#include "overview/OverviewProjectionEngine.hpp"
#include "overview/OverviewStore.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "tests/ui/support/WindowFrame.hpp"
#include "tests/ui/support/Eventually.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "ui/overview/AppRowDetailPanel.hpp"
#include "ui/overview/AreaChartView.hpp"
#include "ui/overview/BurstHistogram.hpp"
#include "ui/overview/CorrectionAnalogy.hpp"
#include "ui/overview/HeroBonusPanels.hpp"
#include "ui/overview/OverviewCardText.hpp"
#include "ui/overview/TimeLostSplitBar.hpp"
#include "ui/overview/TopAppsExpanded.hpp"
#include "ui/overview/WordsBookLadder.hpp"
#include "ui/overview/OverviewShareView.hpp"
#include "ui/overview/OverviewTab.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/FloatingPanel.hpp"
#include "ui/shared/FloatingPanels.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/WrappingLabel.hpp"

using namespace tarnwick;

namespace overview_tab_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TrendComparison comparison(double delta, bool positive, const char* label, std::optional<std::string> unit = {}) {
    TrendComparison c;
    c.delta = delta;
    c.isPositive = positive;
    c.label = label;
    c.unit = std::move(unit);
    return c;
}

AppCardData app(const char* id, const char* name, double wpm, double accuracy, int words, double delta) {
    return {id, name, wpm, accuracy, words, delta};
}

// A range with every figure present and rising comparisons.
OverviewData filledData() {
    OverviewData d;
    d.accuracy = 96.44;
    d.accuracyAvg = "95.1%";
    d.wordAccuracy = 91.3;
    d.wordAccuracyAvg = "89.0%";
    d.accuracyComparison = comparison(2.3, true, "vs yesterday");
    d.flowWpm = 74.4;
    d.wpm = 62;
    d.wpmAvg = "60";
    d.wpmBest = "81";
    d.wpmDailyAvg = "64";
    d.wpmComparison = comparison(4.6, true, "vs yesterday", "WPM");
    d.hasWpmData = true;
    d.consistencyLabel = "Steady";
    d.peakWpm = 112;
    d.burstCount = 12;
    d.peakWpmAvg = "104";
    d.peakWpmBest = "121";
    d.words = 1234;
    d.wordsAvg = "1.1k";
    d.wordsBest = "4.2k";
    d.wordsDailyAvg = "980";
    d.wordsComparison = WordsComparison{12, "vs yesterday", true, false};
    d.correctionRate = 4.2;
    d.correctionSparkData = {5.1, 4.8, 3.9, 4.6, 4.2};
    d.hasKeystrokeData = true;
    d.timeLostMs = 200'000;
    d.timeLostPct = 5.1;
    d.cleanTypingMs = 3'700'000;
    d.correctedWordCount = 42;
    d.avgCostPerWordMs = 4762;
    d.timeLostComparison = TrendComparison{0, true, "vs yesterday", std::nullopt, "3m", "3m"};
    d.timeLostComparison->qualifier = "less";
    d.hasTimeLostData = true;
    d.appsCard.topApps = {app("org.gnome.TextEditor", "Text Editor", 74, 96.2, 842, 12.4),
                          app("firefox", "Firefox", 58, 91, 610, -3.6), app("code", "Code", 62, 94, 300, 0)};
    d.appsCard.avgWpm = 61.9;
    d.appsCard.totalAppCount = 5;
    return d;
}

// The same figures falling against the previous period.
OverviewData fallingData() {
    auto d = filledData();
    d.accuracyComparison = comparison(-2.34, false, "vs last week");
    d.wpmComparison = comparison(-4.6, false, "vs last week", "WPM");
    d.wordsComparison = WordsComparison{12, "vs last week", false, false};
    d.timeLostComparison = TrendComparison{0, false, "vs last week", std::nullopt, "more", "1m 5s"};
    return d;
}

OverviewSnapshot snapshotOf(const OverviewData& today, const OverviewData& others) {
    OverviewSnapshot snapshot;
    for (const auto range : kAllOverviewTimeRanges) {
        snapshot.byRange[range] = range == OverviewTimeRange::today ? today : others;
    }
    snapshot.updatedAtMs = 1;
    return snapshot;
}

DrillDiagnosis planned(std::int64_t id, double severity, double accuracy) {
    DrillDiagnosis diagnosis;
    diagnosis.plannedStepId = id;
    diagnosis.severity = severity;
    diagnosis.baselineAccuracy = accuracy;
    return diagnosis;
}

// Every loader of the store answers with the same figures, the database is
// never opened, sleeps never end and settings live in `settings`.
void withFixedFigures(OverviewStore::Dependencies& deps, std::function<std::optional<OverviewSnapshot>()> figures,
                      std::map<std::string, std::string>& settings) {
    DatabaseManager::Dependencies database;
    database.secretStore = std::make_shared<InMemorySecretStore>();
    database.databasePath = "/nonexistent/overview-tab.sqlite";
    deps.db = DatabaseManager::create(std::move(database));
    const auto all = [figures] { return figures().value_or(OverviewSnapshot::placeholder()); };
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
    deps.readSetting = [&settings](const std::string& key) -> std::optional<std::string> {
        const auto it = settings.find(key);
        return it == settings.end() ? std::nullopt : std::optional(it->second);
    };
    deps.writeSetting = [&settings](const std::string& key, const std::string& value) { settings[key] = value; };
    deps.removeSetting = [&settings](const std::string& key) { settings.erase(key); };
    deps.startObservation = [](std::function<void(std::int64_t)>) { return ObservationHandle(); };
}

// A store on fakes: background work runs when the harness settles, the clock
// is a value the test moves, and start publishes `projected`.
struct StoreHarness {
    ManualMainThreadExecutor main;
    std::vector<std::function<void()>> jobs;
    OverviewStore::Clock::time_point clock{std::chrono::seconds(1'800'000'000)};
    std::optional<OverviewSnapshot> projected;
    std::map<std::string, std::string> settings;
    std::shared_ptr<OverviewStore> store;

    StoreHarness() {
        OverviewStore::Dependencies deps;
        deps.mainThread = &main;
        deps.featureFlagsProvider = [] { return PerformanceFeatureFlagsSnapshot{}; };
        deps.currentLayoutID = [] { return std::string("us"); };
        deps.now = [this] { return clock; };
        deps.runInBackground = [this](TaskPriority, std::function<void()> job) { jobs.push_back(std::move(job)); };
        deps.projectionSnapshotLoader = [this](const std::string&) { return projected; };
        withFixedFigures(deps, [this] { return projected; }, settings);
        store = OverviewStore::create(std::move(deps));
    }

    void settle() {
        for (int round = 0; round < 50; ++round) {
            main.drain();
            QApplication::processEvents();
            if (jobs.empty()) return;
            auto batch = std::exchange(jobs, {});
            for (auto& job : batch) job();
        }
    }
};

struct TabHarness {
    StoreHarness s;
    DashboardToolbarCoordinator coordinator;
    test::WindowFrame frame;  // the real window around the tab
    bool shareMode = false;
    SidebarTab selected = SidebarTab::overview;
    std::vector<std::vector<DrillDiagnosis>> planStarts;
    std::vector<std::string> languages{"English"};
    std::vector<OverviewTimeRange> rowReads;
    std::unique_ptr<OverviewTab> tab;

    explicit TabHarness(std::optional<OverviewSnapshot> snapshot = snapshotOf(filledData(), fallingData())) {
        s.projected = std::move(snapshot);
        OverviewTab::Dependencies deps;
        deps.store = s.store;
        deps.toolbarCoordinator = &coordinator;
        deps.selectedTab = {[this] { return selected; }, [this](SidebarTab tab) { selected = tab; }};
        deps.isShareMode = {[this] { return shareMode; },
                            [this](bool on) {
                                shareMode = on;
                                frame.navigation().setShareMode(on);
                            }};
        deps.onStartPlanDrill = [this](const std::vector<DrillDiagnosis>& items) { planStarts.push_back(items); };
        deps.typingLanguageNames = [this] { return languages; };
        deps.languageRows = [this](OverviewTimeRange range, LanguageAccuracyRow::Completion completion) {
            rowReads.push_back(range);
            completion({{"de", "German", 120, 97.0}, {"unknown", "Unknown", 500, std::nullopt},
                        {"en", "English", 300, 95.5}});
        };
        deps.now = [this] { return s.clock; };
        tab = std::make_unique<OverviewTab>(std::move(deps));
        frame.setTab(SidebarTab::overview, *tab, &coordinator);
    }

    void show() {
        frame.show();
        s.settle();
    }
};

class OverviewTabTest : public ::testing::Test {
protected:
    void SetUp() override { setMotionReducedForTesting(true); }
    void TearDown() override { setMotionReducedForTesting(std::nullopt); }
};

// Renders one card alone at a card's size.
QImage shoot(QWidget& card, const QString& name, QSize size = {340, 220}) {
    card.resize(size);
    card.show();
    QApplication::processEvents();
    return test::renderAndSave(card, name);
}

int pixelsNear(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                    std::abs(c.blue() - color.blue()) < 30 && c.alpha() > 200) {
                ++count;
            }
        }
    }
    return count;
}

// ---- texts and colours

TEST(OverviewCardText, ColourThresholds) {
    using overview::Tone;
    const struct {
        double value;
        Tone rate, severity, accuracy;
    } cases[] = {
        {3.0, Tone::teal, Tone::teal, Tone::orange},
        {8.0, Tone::yellow, Tone::orange, Tone::orange},
        {8.01, Tone::orange, Tone::orange, Tone::orange},
        {kNaN, Tone::orange, Tone::teal, Tone::orange},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(overview::correctionRateTone(c.value), c.rate) << c.value;
    }
    EXPECT_EQ(overview::severityTone(0.75), Tone::orange);
    EXPECT_EQ(overview::severityTone(0.7499), Tone::yellow);
    EXPECT_EQ(overview::severityTone(0.45), Tone::yellow);
    EXPECT_EQ(overview::severityTone(0.2), Tone::teal);
    EXPECT_EQ(overview::baselineAccuracyTone(95.0), Tone::teal);
    EXPECT_EQ(overview::baselineAccuracyTone(94.9), Tone::yellow);
    EXPECT_EQ(overview::baselineAccuracyTone(84.99), Tone::orange);
}

TEST(OverviewCardText, FiguresThatAreNotFiniteReadDashes) {
    AppsCardModel apps;
    apps.avgWpm = 61.9;
    apps.totalAppCount = 5;
    EXPECT_EQ(overview::appsFooterText(apps), "output 61 WPM across 5 apps");
    apps.totalAppCount = 1;
    EXPECT_EQ(overview::appsFooterText(apps), "output 61 WPM across 1 app");
    // Before the first burst closes an application has words but no speed.
    apps.avgWpm = 0;
    EXPECT_EQ(overview::appsFooterText(apps), "output -- WPM across 1 app");
    apps.totalAppCount = 0;
    apps.avgWpm = kNaN;
    EXPECT_EQ(overview::appsFooterText(apps), "output -- WPM across 0 apps");

    const std::pair<double, const char*> deltas[] = {
        {0.4, "+0"}, {-0.4, "0"}, {0, "+0"}, {3.9, "+3"}, {-2.7, "-2"}, {kNaN, "--"},
        {std::numeric_limits<double>::infinity(), "--"}};
    for (const auto& [delta, text] : deltas) EXPECT_EQ(overview::deltaWpmText(delta), text) << delta;
    EXPECT_EQ(overview::wholeNumberText(kNaN), "--");
    EXPECT_EQ(overview::wpmText(kNaN), "--");
}

TEST(OverviewCardText, RangeLabelsAndCaptions) {
    EXPECT_EQ(overview::accuracyRangeLabel(OverviewTimeRange::today), "Yesterday");
    EXPECT_EQ(overview::accuracyRangeLabel(OverviewTimeRange::month), "30d avg");
    EXPECT_EQ(overview::accuracyRangeLabel(OverviewTimeRange::allTime), "Avg");
    EXPECT_EQ(overview::wordsRangeLabel(OverviewTimeRange::allTime), "avg");
    EXPECT_EQ(overview::burstCaption(12, OverviewTimeRange::today), "fastest of 12 bursts today");
    EXPECT_EQ(overview::burstCaption(1, OverviewTimeRange::allTime), "fastest of 1 burst all time");
    OverviewData data;
    data.cleanTypingMs = 3'700'000;
    data.timeLostMs = 200'000;
    EXPECT_EQ(overview::totalTypedText(data), "1h 5m typed");
    EXPECT_EQ(overview::upNextAccessibilityLabel(0), "Up Next, 0 drills");
}

// ---- cards

TEST_F(OverviewTabTest, EveryCardWithoutDataShowsDashesOverKeepTyping) {
    const OverviewCardInputs empty{OverviewData::empty(), OverviewTimeRange::today, true};
    WordAccuracyCard accuracy({});
    PeakWpmCard peak;
    TimeLostCard timeLost;
    CorrectionRateCard correction;
    const std::pair<OverviewCard*, QString> cards[] = {
        {&accuracy, "overview-accuracy-empty"}, {&peak, "overview-wpm-empty"},
        {&timeLost, "overview-timelost-empty"}, {&correction, "overview-correction-empty"}};
    // The WPM card says what its sustained speed waits for.
    const QStringList waiting{"--", "Needs 5 bursts of 40+ characters"};
    const QStringList keepTyping{"--", "Keep typing..."};
    for (const auto& [card, name] : cards) {
        card->setInputs(empty);
        EXPECT_EQ(card->bodyTexts(), card == &peak ? waiting : keepTyping) << name.toStdString();
        shoot(*card, name);
    }
    // Figures without the flag that makes them valid still show the placeholder.
    auto noKeys = filledData();
    noKeys.hasKeystrokeData = false;
    correction.setInputs({noKeys, OverviewTimeRange::today, true});
    EXPECT_EQ(correction.bodyTexts(), (QStringList{"--", "Keep typing..."}));
    auto noFlow = filledData();
    noFlow.flowWpm.reset();
    peak.setInputs({noFlow, OverviewTimeRange::today, true});
    EXPECT_EQ(peak.bodyTexts(), waiting);

    WordsTypedCard words;
    words.setInputs(empty);
    EXPECT_EQ(words.bodyTexts().front(), "0");
    shoot(words, "overview-words-empty");
    TopAppsCard apps({});
    apps.setInputs(empty);
    EXPECT_EQ(apps.bodyTexts(), (QStringList{"No apps yet"}));
    EXPECT_TRUE(apps.rows().empty());
    shoot(apps, "overview-apps-empty");
}

TEST_F(OverviewTabTest, FilledCardsShowTheirFiguresComparisonsAndDetailRows) {
    for (const auto& [data, suffix] : {std::pair{filledData(), QStringLiteral("rising")},
                                       std::pair{fallingData(), QStringLiteral("falling")}}) {
        const auto range = suffix == "rising" ? OverviewTimeRange::today : OverviewTimeRange::week;
        const OverviewCardInputs inputs{data, range, true};
        WordAccuracyCard accuracy({});
        accuracy.setInputs(inputs);
        PeakWpmCard peak;
        peak.setInputs(inputs);
        TimeLostCard timeLost;
        timeLost.setInputs(inputs);
        WordsTypedCard words;
        words.setInputs(inputs);
        CorrectionRateCard correction;
        correction.setInputs(inputs);
        TopAppsCard apps({});
        apps.setInputs(inputs);
        shoot(accuracy, "overview-accuracy-" + suffix);
        shoot(peak, "overview-wpm-" + suffix);
        shoot(timeLost, "overview-timelost-" + suffix);
        shoot(words, "overview-words-" + suffix);
        shoot(correction, "overview-correction-" + suffix);
        shoot(apps, "overview-apps-" + suffix);
        if (range == OverviewTimeRange::today) {
            EXPECT_TRUE(accuracy.bodyTexts().contains("91.3"));
            EXPECT_TRUE(accuracy.bodyTexts().contains("Yesterday 89.0%, Keystroke 96.4%"));
            EXPECT_TRUE(peak.bodyTexts().contains("74"));
            EXPECT_TRUE(peak.bodyTexts().contains("Output 62, Daily avg 64"));
            EXPECT_TRUE(timeLost.bodyTexts().contains("3m 20s"));
            EXPECT_TRUE(timeLost.bodyTexts().contains("3m less vs yesterday"));
            EXPECT_TRUE(timeLost.bodyTexts().contains("of 1h 5m typed, Corrections 42"));
            EXPECT_TRUE(words.bodyTexts().contains("1,234"));
            EXPECT_TRUE(words.bodyTexts().contains("12% vs yesterday"));
            EXPECT_TRUE(words.bodyTexts().contains("Yesterday 1.1k, Daily avg 980"));
        } else {
            EXPECT_TRUE(accuracy.bodyTexts().contains("2.3% vs last week"));
            EXPECT_TRUE(peak.bodyTexts().contains("Output 62, Best 81"));
            EXPECT_TRUE(words.bodyTexts().contains("7d avg 1.1k, Best 4.2k"));
        }
        EXPECT_EQ(apps.rows().size(), 3u);
        EXPECT_TRUE(apps.bodyTexts().contains("output 61 WPM across 5 apps"));
    }
}

TEST_F(OverviewTabTest, FiguresReadZeroUntilRevealedThenTheirValue) {
    setMotionReducedForTesting(false);
    auto data = filledData();
    WordsTypedCard words;
    words.setInputs({data, OverviewTimeRange::today, false});
    EXPECT_EQ(words.bodyTexts().front(), "0");
    const auto figureName = [](const OverviewCard& card) {
        return card.body()->findChild<CountUpNumber*>()->accessibleName().toStdString();
    };
    EXPECT_EQ(figureName(words), "Words typed: 0");
    words.setInputs({data, OverviewTimeRange::today, true});
    // The accessibility bus reads the revealed figure at once, while it counts.
    EXPECT_EQ(figureName(words), "Words typed: 1,234");
    ASSERT_EVENTUALLY(words.bodyTexts().front() == QStringLiteral("1,234"), 2000);

    WordAccuracyCard accuracy({});
    accuracy.setInputs({data, OverviewTimeRange::today, false});
    accuracy.setInputs({data, OverviewTimeRange::today, true});
    EXPECT_EQ(figureName(accuracy), "Word accuracy: 91.3%");

    // A compact figure shows at once, even before the reveal.
    data.words = 10000;
    words.setInputs({data, OverviewTimeRange::today, false});
    EXPECT_EQ(words.bodyTexts().front(), "10.0k");
    data.words = 9999;
    words.setInputs({data, OverviewTimeRange::today, false});
    EXPECT_EQ(words.bodyTexts().front(), "0");

    TimeLostCard timeLost;
    timeLost.setInputs({filledData(), OverviewTimeRange::today, false});
    EXPECT_EQ(timeLost.bodyTexts().front(), "0s");
    // A lost time that is not a number never becomes a wrong figure.
    auto broken = filledData();
    broken.timeLostMs = kNaN;
    timeLost.setInputs({broken, OverviewTimeRange::today, true});
    EXPECT_EQ(timeLost.bodyTexts().front(), "0s");
}

// A tab shown before the store has any figures counts them up once they come.
TEST_F(OverviewTabTest, FiguresThatArriveAfterTheTabAppearsCountUp) {
    setMotionReducedForTesting(false);
    TabHarness h;
    h.frame.window().show();
    h.s.main.drain();  // the store has started; its loads have not run
    QApplication::processEvents();
    ASSERT_FALSE(h.s.store->snapshot());
    EXPECT_FALSE(h.tab->animateValues());
    EXPECT_EQ(h.tab->wordsTypedCard()->bodyTexts().front(), "0");

    h.s.settle();
    ASSERT_TRUE(h.s.store->snapshot());
    EXPECT_TRUE(h.tab->animateValues());
    const auto* figure = h.tab->wordsTypedCard()->body()->findChild<CountUpNumber*>();
    ASSERT_TRUE(figure);
    EXPECT_EQ(figure->targetValue(), 1234);
    EXPECT_LT(figure->value(), 1234);
    ASSERT_EVENTUALLY(h.tab->wordsTypedCard()->bodyTexts().front() == QStringLiteral("1,234"), 2000);
}

TEST_F(OverviewTabTest, CorrectionRateColourIsReadFromThePixels) {
    const std::pair<double, QColor> cases[] = {
        {3.0, tokens::teal()}, {8.0, tokens::yellow()}, {8.01, tokens::orange()}};
    for (const auto& [rate, color] : cases) {
        auto data = filledData();
        data.correctionRate = rate;
        CorrectionRateCard card;
        card.setInputs({data, OverviewTimeRange::today, true});
        const QImage image = shoot(card, QStringLiteral("overview-correction-%1").arg(rate));
        EXPECT_GT(pixelsNear(image, color), 40) << rate;
        for (const auto& [otherRate, other] : cases) {
            if (otherRate == rate) continue;
            EXPECT_LT(pixelsNear(image, other), 10) << rate << " drawn in the colour of " << otherRate;
        }
    }
}

TEST_F(OverviewTabTest, SplitBarKeepsAnyLossVisible) {
    const struct {
        double clean, lost, width, cleanWidth, lostWidth;
    } cases[] = {
        {0, 0, 200, 200, 0}, {600'000, 1, 200, 198, 2}, {0, 5000, 200, 0, 200}, {1000, 1, 1.5, 0, 2},
        {750, 250, 200, 150, 50},
    };
    for (const auto& c : cases) {
        const auto [clean, lost] = TimeLostSplitBar::segmentWidths(c.clean, c.lost, c.width);
        EXPECT_DOUBLE_EQ(clean, c.cleanWidth) << c.clean << "/" << c.lost;
        EXPECT_DOUBLE_EQ(lost, c.lostWidth) << c.clean << "/" << c.lost;
    }
    TimeLostSplitBar bar(0, 0, 12.5);
    EXPECT_EQ(bar.cleanText(), "0s clean");
    EXPECT_EQ(bar.lostText(), "12.5%");
}

TEST_F(OverviewTabTest, RescoringDimsTheFigureAndShowsItsProgressRow) {
    WordAccuracyCard card({});
    card.setLanguages({"English", "German"});
    card.setRescoring(true, 1.7);
    card.setInputs({filledData(), OverviewTimeRange::month, true});
    shoot(card, "overview-accuracy-rescoring");
    EXPECT_TRUE(card.bodyTexts().contains("English, German"));
    EXPECT_TRUE(card.bodyTexts().contains(QStringLiteral("Updating scores\u2026")));
    EXPECT_TRUE(card.bodyTexts().contains("30d avg 89.0%, Keystroke 96.4%"));
    auto* bar = card.body()->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), bar->maximum());
    card.setRescoring(true, -0.2);
    EXPECT_EQ(card.body()->findChild<QProgressBar*>()->value(), 0);
    EXPECT_NE(card.figureGroup()->graphicsEffect(), nullptr);
    card.setRescoring(false, 0);
    EXPECT_FALSE(card.bodyTexts().contains(QStringLiteral("Updating scores\u2026")));
    EXPECT_EQ(card.figureGroup()->graphicsEffect(), nullptr);
}

TEST_F(OverviewTabTest, LanguagePanelOpensAfterRestWithTwoLanguagesOnly) {
    std::vector<OverviewTimeRange> reads;
    LanguageAccuracyRow::Completion pending;
    WordAccuracyCard card([&](OverviewTimeRange range, LanguageAccuracyRow::Completion completion) {
        reads.push_back(range);
        pending = std::move(completion);
    });
    card.setInputs({filledData(), OverviewTimeRange::week, true});
    shoot(card, "overview-accuracy-languages");

    // Nothing may be read in either case: the waits outlast the rest.
    card.setLanguages({"English"});
    card.accuracyHoverChanged(true);
    QTest::qWait(WordAccuracyCard::hoverDelayMs + 150);
    EXPECT_TRUE(reads.empty());  // one language: no read, no panel

    card.setLanguages({"English", "German"});
    card.accuracyHoverChanged(true);
    card.accuracyHoverChanged(false);  // left before the rest was over
    QTest::qWait(WordAccuracyCard::hoverDelayMs + 150);
    EXPECT_TRUE(reads.empty());

    card.accuracyHoverChanged(true);
    ASSERT_EVENTUALLY(reads.size() == std::size_t(1), 2000);
    EXPECT_EQ(reads.front(), OverviewTimeRange::week);
    card.accuracyHoverChanged(false);  // left while the read is in flight
    pending({{"en", "English", 300, 95.0}, {"de", "German", 120, 97.0}});
    EXPECT_FALSE(card.isLanguagePanelShown());

    card.accuracyHoverChanged(true);
    ASSERT_EVENTUALLY(reads.size() == std::size_t(2), 2000);
    pending({{"en", "English", 300, 95.0}, {"unknown", "Unknown", 500, std::nullopt}, {"de", "German", 120, 97.0},
             {"fr", "French", 120, 90.0}});
    EXPECT_TRUE(card.isLanguagePanelShown());
    std::vector<std::string> order;
    for (const auto& row : card.languageAccuracyRows()) order.push_back(row.code);
    EXPECT_EQ(order, (std::vector<std::string>{"en", "de", "fr", "unknown"}));
    if (auto* content = FloatingPanels::hoverPanel().container()) {
        test::renderAndSave(FloatingPanels::hoverPanel(), "overview-accuracy-language-panel");
        (void)content;
    }
    card.setLanguages({"English"});  // down to one language: the panel closes
    EXPECT_FALSE(card.isLanguagePanelShown());
}

TEST_F(OverviewTabTest, AppsCardListsAtMostThreeAndItsDetailPanelShowsTheRowsFigures) {
    auto data = filledData();
    data.appsCard.topApps.push_back(app("term", "Terminal", 40, 80, 100, -21.9));
    TopAppsCard card({});
    card.setInputs({data, OverviewTimeRange::today, true});
    ASSERT_EQ(card.rows().size(), 3u);
    EXPECT_EQ(card.rows()[0]->accessibleName(), "Text Editor, 842 words");

    auto* panel = new AppRowDetailPanel(data.appsCard.topApps[0], {});
    // The floating window gives the white texts their dark surface and padding, 240 wide in all.
    FloatingPanel window;
    const auto size = window.setContent(panel, FloatingPanelLook::surfacePadded(AppRowDetailPanel::kPadding));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, AppRowDetailPanel::kWidth);
    window.resize(int(size->width), int(size->height));
    const QImage picture = test::renderAndSave(window, "overview-apps-detail-panel");
    EXPECT_LT(qGray(picture.pixel(picture.width() / 2, picture.height() - 4)), 64);
    QStringList texts;
    for (auto* label : panel->findChildren<QLabel*>()) texts << label->text();
    EXPECT_EQ(texts, (QStringList{"", "Text Editor", "Output", "74", "+12", "Accuracy", "96%", "Words", "842"}));

    // A name longer than the panel's line wraps, inside a word without spaces too, and is shown whole.
    const QString longName = QStringLiteral("tarnwick_capture_test_window_of_the_desktop_probe");
    auto* longPanel = new AppRowDetailPanel(app("probe", "tarnwick_capture_test_window_of_the_desktop_probe", 40, 80, 100, 0), {});
    FloatingPanel longWindow;
    const auto longSize = longWindow.setContent(longPanel, FloatingPanelLook::surfacePadded(AppRowDetailPanel::kPadding));
    ASSERT_TRUE(longSize);
    EXPECT_EQ(longSize->width, AppRowDetailPanel::kWidth);
    EXPECT_GT(longSize->height, size->height);
    longWindow.resize(int(longSize->width), int(longSize->height));
    test::renderAndSave(longWindow, "overview-apps-detail-panel-long-name");
    auto* name = longPanel->findChild<WrappingLabel*>(QStringLiteral("appName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), longName);
    EXPECT_GE(name->lineCount(), 2);
    EXPECT_GE(name->height(), name->heightForWidth(name->width()));
    EXPECT_EQ(AppRowDetailPanel::deltaColor(0.4), tokens::teal());
    EXPECT_EQ(AppRowDetailPanel::deltaColor(-0.4), tokens::yellow());
    EXPECT_EQ(AppRowDetailPanel::deltaColor(0), tokens::white40());
}

TEST_F(OverviewTabTest, HoverPanelFollowsTheRowEnteredLastAndALateExitLeavesIt) {
    TopAppsCard card({});
    card.setInputs({filledData(), OverviewTimeRange::today, true});
    card.resize(340, 260);
    card.show();
    QApplication::processEvents();
    const auto rows = card.rows();
    const auto& apps = filledData().appsCard.topApps;
    card.showDetailPanel(rows[0], apps[0]);
    card.showDetailPanel(rows[1], apps[1]);
    card.hideDetailPanel(apps[0]);  // the first row's exit, arriving late
    EXPECT_EQ(FloatingPanels::panels().currentOwner(), TopAppsCard::panelOwner(apps[1]));
    card.hideDetailPanel(apps[1]);
    EXPECT_FALSE(FloatingPanels::panels().currentOwner());
    // A row outside any shown window takes ownership without a panel.
    rows[2]->hide();
    card.showDetailPanel(rows[2], apps[2]);
    EXPECT_EQ(FloatingPanels::panels().currentOwner(), TopAppsCard::panelOwner(apps[2]));
    EXPECT_FALSE(FloatingPanels::hoverPanel().isShown());
    card.hideDetailPanel(apps[2]);
    EXPECT_FALSE(FloatingPanels::panels().currentOwner());
}

// Typing goes on while the pointer rests on a row: the open panel shows the
// words the row shows, not the count it had when it opened.
TEST_F(OverviewTabTest, AnOpenAppPanelFollowsItsRow) {
    auto data = filledData();
    data.appsCard.topApps[0].wordCount = 6;
    TopAppsCard card({});
    card.setInputs({data, OverviewTimeRange::today, true});
    card.resize(340, 260);
    card.show();
    QApplication::processEvents();
    const auto panelWords = [] {
        auto* container = FloatingPanels::hoverPanel().container();
        auto* panel = container ? container->findChild<AppRowDetailPanel*>() : nullptr;
        if (!panel) return QString();
        const auto labels = panel->findChildren<QLabel*>();
        for (int i = 0; i + 1 < labels.size(); ++i) {
            if (labels[i]->text() == "Words") return labels[i + 1]->text();
        }
        return QString();
    };
    card.showDetailPanel(card.rows()[0], data.appsCard.topApps[0]);
    ASSERT_EQ(panelWords(), "6");

    for (int words : {17, 1234}) {
        data.appsCard.topApps[0].wordCount = words;
        card.setInputs({data, OverviewTimeRange::today, true});
        QApplication::processEvents();
        const QString row = card.rows()[0]->accessibleName();
        EXPECT_EQ(row, QString::fromStdString("Text Editor, " + overview::appWordsText(words)));
        EXPECT_TRUE(row.endsWith(panelWords() + " words")) << row.toStdString() << " / " << panelWords().toStdString();
    }
    // Another row's figures leave this panel alone.
    data.appsCard.topApps[1].wordCount += 5;
    card.setInputs({data, OverviewTimeRange::today, true});
    EXPECT_EQ(FloatingPanels::panels().currentOwner(), TopAppsCard::panelOwner(data.appsCard.topApps[0]));
    card.hideDetailPanel(data.appsCard.topApps[0]);
}

TEST_F(OverviewTabTest, UpNextCardStates) {
    int dismissed = 0, opened = 0;
    std::vector<std::vector<DrillDiagnosis>> started;
    UpNextCard card({[&] { ++dismissed; }, [&](const std::vector<DrillDiagnosis>& items) { started.push_back(items); },
                     [&] { ++opened; }});

    card.setInputs({std::vector{planned(1, 0.75, 95.0), planned(2, 0.7499, 94.9), planned(3, 0.2, 84.99)}, false,
                    std::string("Focus done: th")});
    shoot(card, "overview-upnext-three");
    EXPECT_EQ(card.dividerCount(), 2);
    EXPECT_EQ(card.severityColors(), (std::vector<QColor>{tokens::orange(), tokens::yellow(), tokens::teal()}));
    EXPECT_EQ(card.accuracyColors(), (std::vector<QColor>{tokens::teal(), tokens::yellow(), tokens::orange()}));
    EXPECT_TRUE(card.texts().contains("95%"));
    EXPECT_TRUE(card.texts().contains("94%"));
    EXPECT_TRUE(card.texts().contains("84%"));
    EXPECT_EQ(card.accessibleName(), "Up Next, 3 drills");
    QTest::mouseClick(card.actionButton(), Qt::LeftButton);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].size(), 3u);
    EXPECT_EQ(started[0][2].plannedStepId, 3);

    // A plan that shows the same keeps its rows; the press starts the plan as it stands.
    const QAbstractButton* start = card.actionButton();
    card.setInputs({std::vector{planned(4, 0.75, 95.2), planned(5, 0.7499, 94.9), planned(6, 0.2, 84.99)}, false,
                    std::string("Focus done: th")});
    EXPECT_EQ(card.actionButton(), start);
    QTest::mouseClick(card.actionButton(), Qt::LeftButton);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1][2].plannedStepId, 6);
    card.setInputs({std::vector{planned(4, 0.75, 96.0), planned(5, 0.7499, 94.9), planned(6, 0.2, 84.99)}, false,
                    std::string("Focus done: th")});
    EXPECT_NE(card.actionButton(), start);
    EXPECT_TRUE(card.texts().contains("96%"));

    card.setInputs({std::vector<DrillDiagnosis>{}, true, std::string()});
    shoot(card, "overview-upnext-session-complete");
    EXPECT_TRUE(card.texts().contains(QStringLiteral("All done for now \u2014 open Training to start a new session.")));
    EXPECT_EQ(card.texts().size(), 2);  // no celebration line for an empty message
    ASSERT_NE(card.actionButton(), nullptr);
    QTest::mouseClick(card.actionButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);

    card.setInputs({std::vector<DrillDiagnosis>{}, false, std::nullopt});
    shoot(card, "overview-upnext-cold-start");
    EXPECT_EQ(card.texts(), (QStringList{QStringLiteral("Not enough data yet \u2014 keep typing.")}));
    EXPECT_EQ(card.actionButton(), nullptr);
    QTest::mouseClick(card.dismissButton(), Qt::LeftButton);
    EXPECT_EQ(dismissed, 1);
}

// ---- the tab

TEST_F(OverviewTabTest, ShownTabStartsTheStoreAndRegistersItsToolbarOnce) {
    TabHarness h;
    bool running = false;
    h.tab->setObjectName("tab");
    OverviewTab::Dependencies unused;
    (void)unused;
    EXPECT_FALSE(h.s.store->hasStarted());
    h.show();
    running = h.s.store->hasStarted();
    EXPECT_TRUE(running);
    EXPECT_TRUE(h.tab->hasToolbarRegistration());
    const auto generation = h.coordinator.generation();
    h.tab->registerToolbar();  // a second appear registers nothing more
    EXPECT_EQ(h.coordinator.generation(), generation);
    EXPECT_TRUE(h.tab->wordsTypedCard()->bodyTexts().contains("1,234"));

    // Range through the toolbar binding: the live range follows, the cards show the range.
    auto context = std::get<OverviewToolbarContext>(h.coordinator.context(SidebarTab::overview));
    context.range.set(OverviewTimeRange::week);
    EXPECT_EQ(h.s.store->liveRefreshRanges(), std::set{OverviewTimeRange::week});
    EXPECT_EQ(context.range.get(), OverviewTimeRange::week);
    EXPECT_TRUE(h.tab->wordsTypedCard()->bodyTexts().contains("7d avg 1.1k, Best 4.2k"));
    for (const auto range : kAllOverviewTimeRanges) {
        context.range.set(range);
        h.s.settle();
        h.frame.save("overview-grid-" + QString::fromUtf8(rawValue(range).data()).toLower().remove(' '));
    }

    h.tab->hide();
    EXPECT_FALSE(h.tab->hasToolbarRegistration());
    EXPECT_TRUE(h.s.store->isStopped());
}

// Typing elsewhere refreshes Today and leaves the other ranges stale; a range
// picked within the store's foreground spacing of that refresh is dropped by
// the store, and the tab asks again once the spacing has passed.
TEST_F(OverviewTabTest, ARangePickedRightAfterARefreshIsFetchedOnceTheSpacingPasses) {
    TabHarness h;
    h.show();
    h.s.clock += std::chrono::seconds(1);
    auto typed = filledData();
    typed.words = 5678;
    h.s.projected = snapshotOf(typed, typed);
    h.s.store->requestRefresh(OverviewStore::RefreshReason::dbChange);
    h.s.settle();
    ASSERT_TRUE(h.s.store->dirtyRangesNeedingRefresh().contains(OverviewTimeRange::week));

    h.tab->setRange(OverviewTimeRange::week);
    h.s.settle();
    EXPECT_TRUE(h.s.store->dirtyRangesNeedingRefresh().contains(OverviewTimeRange::week));
    EXPECT_FALSE(h.tab->wordsTypedCard()->bodyTexts().contains("5,678"));

    h.s.clock += std::chrono::seconds(2);
    ASSERT_EVENTUALLY((h.s.settle(), h.tab->wordsTypedCard()->bodyTexts().contains("5,678")), 3000);
    EXPECT_FALSE(h.s.store->dirtyRangesNeedingRefresh().contains(OverviewTimeRange::week));
}

TEST_F(OverviewTabTest, LeavingKeepsAnotherTabsRegistration) {
    TabHarness h;
    h.show();
    const auto other = h.coordinator.registerContext(SidebarTab::trends, TrendsToolbarContext{});
    h.tab->hide();
    EXPECT_TRUE(h.coordinator.hasRegistration());
    h.coordinator.unregister(other);
}

TEST_F(OverviewTabTest, StoreStartsOnlyOnceTheDatabaseRuns) {
    StoreHarness s;
    s.projected = snapshotOf(filledData(), filledData());
    bool running = false;
    int polls = 0;
    OverviewTab::Dependencies deps;
    deps.store = s.store;
    deps.isDatabaseRunning = [&] {
        ++polls;
        return running;
    };
    deps.typingLanguageNames = [] { return std::vector<std::string>{}; };
    OverviewTab tab(std::move(deps));
    tab.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls >= 3; }, 10000));  // the tab asked, and asked again
    EXPECT_FALSE(s.store->hasStarted());
    EXPECT_EQ(tab.wordsTypedCard()->bodyTexts().front(), "0");
    running = true;
    ASSERT_EVENTUALLY(s.store->hasStarted(), 2000);
}

TEST_F(OverviewTabTest, UpNextTakesTheThirdPlaceUntilDismissedForTheDay) {
    TabHarness h;
    h.show();
    // The load asked for the plan; a loaded but empty plan shows Up Next and leaves Ctrl+T off.
    ASSERT_TRUE(h.s.store->planItems());
    EXPECT_TRUE(h.tab->upNextCard()->isVisible());
    EXPECT_FALSE(h.tab->timeLostCard()->isVisible());
    EXPECT_FALSE(h.tab->isPlanShortcutEnabled());
    h.frame.save("overview-grid-upnext-empty");

    h.s.store->setPlanItems(std::vector{OverviewStore::PlanItem{planned(7, 0.8, 90)},
                                        OverviewStore::PlanItem{planned(8, 0.3, 97)}});
    EXPECT_TRUE(h.tab->isPlanShortcutEnabled());
    QTest::keyClick(h.tab.get(), Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(h.planStarts.size(), 1u);
    EXPECT_EQ(h.planStarts[0].size(), 2u);

    QTest::mouseClick(h.tab->upNextCard()->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(h.tab->upNextCard()->isVisible());
    EXPECT_TRUE(h.tab->timeLostCard()->isVisible());
    EXPECT_FALSE(h.tab->isPlanShortcutEnabled());
    // A new plan the same day stays hidden; the next calendar day shows it.
    h.s.store->setPlanItems(std::vector{OverviewStore::PlanItem{planned(9, 0.5, 90)}});
    EXPECT_FALSE(h.tab->upNextCard()->isVisible());
    h.s.clock += std::chrono::hours(24);
    h.s.store->setPlanItems(std::vector{OverviewStore::PlanItem{planned(9, 0.5, 90)}});
    EXPECT_TRUE(h.tab->upNextCard()->isVisible());

    h.s.store->setPlanItems(std::vector<OverviewStore::PlanItem>{});
    h.tab->upNextCard()->findChild<QAbstractButton*>();
}

TEST_F(OverviewTabTest, OpenTrainingSwitchesTheSidebarTab) {
    TabHarness h;
    h.show();
    h.tab->openTraining();
    EXPECT_EQ(h.selected, SidebarTab::training);
}

TEST_F(OverviewTabTest, FaceSwitchesKeepOneRegistrationAndARunningStore) {
    TabHarness h;
    h.show();
    auto context = std::get<OverviewToolbarContext>(h.coordinator.context(SidebarTab::overview));
    context.enterShareMode();
    EXPECT_TRUE(h.shareMode);
    EXPECT_TRUE(h.tab->hasToolbarRegistration());
    EXPECT_TRUE(h.s.store->hasStarted());
    EXPECT_FALSE(h.tab->isPlanShortcutEnabled());
    h.frame.save("overview-share-mode");
    QTest::keyClick(h.tab.get(), Qt::Key_Escape);
    EXPECT_FALSE(h.shareMode);
    EXPECT_TRUE(h.tab->hasToolbarRegistration());
    EXPECT_TRUE(h.s.store->hasStarted());
    EXPECT_TRUE(std::holds_alternative<OverviewToolbarContext>(h.coordinator.context(SidebarTab::overview)));
}

// ---- share mode

struct ShareHarness {
    StoreHarness s;
    OverviewTimeRange range = OverviewTimeRange::today;
    int leaves = 0;
    std::vector<QImage> copied;
    bool copyWorks = true;
    test::WindowFrame frame;  // the real window, in share mode, around the view
    std::unique_ptr<OverviewShareView> view;

    explicit ShareHarness(std::optional<OverviewSnapshot> snapshot) {
        s.projected = std::move(snapshot);
        s.store->start();
        s.settle();
        OverviewShareView::Dependencies deps;
        deps.store = s.store;
        deps.range = [this] { return range; };
        deps.leave = [this] { ++leaves; };
        deps.now = [] {
            return std::chrono::system_clock::from_time_t(1767614400);  // 5 January 2026, noon UTC
        };
        deps.copyImage = [this](const QImage& image) {
            copied.push_back(image);
            return copyWorks;
        };
        view = std::make_unique<OverviewShareView>(std::move(deps));
        showInFrame();
    }

    void showInFrame() {
        frame.setTab(SidebarTab::overview, *view);
        frame.navigation().setShareMode(true);
        frame.show();
    }
};

TEST_F(OverviewTabTest, ShareSelectionPutsCardsWithFiguresFirst) {
    ShareHarness none(std::nullopt);
    none.view->enter();
    EXPECT_EQ(none.view->orderedSelectedCards(),
              (std::vector{ShareableCard::accuracy, ShareableCard::wpm, ShareableCard::peakWPM, ShareableCard::wordsTyped,
                           ShareableCard::correctionRate}));
    EXPECT_EQ(none.view->effectiveHeroCard(), ShareableCard::wpm);
    none.frame.save("overview-share-empty");

    OverviewData appsOnly;
    appsOnly.appsCard.topApps = filledData().appsCard.topApps;
    EXPECT_EQ(OverviewShareView::defaultShareSelection(appsOnly),
              (std::set{ShareableCard::topApp, ShareableCard::accuracy, ShareableCard::wpm, ShareableCard::peakWPM,
                        ShareableCard::wordsTyped}));
}

TEST_F(OverviewTabTest, RemovingCardsRefillsFromUnseenCandidatesThenShrinks) {
    ShareHarness h(snapshotOf(filledData(), filledData()));
    h.view->enter();
    EXPECT_EQ(h.view->selectedCards().size(), 5u);
    const auto hero = h.view->effectiveHeroCard();
    const auto first = h.view->orderedSelectedCards().front() == hero ? h.view->orderedSelectedCards()[1]
                                                                        : h.view->orderedSelectedCards().front();
    h.view->removeShareCard(first);
    EXPECT_EQ(h.view->effectiveHeroCard(), hero);  // a non-hero removal keeps the hero
    EXPECT_EQ(h.view->selectedCards().size(), 5u);
    h.view->removeShareCard(hero);
    EXPECT_EQ(h.view->selectedCards().size(), 5u);
    EXPECT_NE(h.view->effectiveHeroCard(), hero);
    h.view->removeShareCard(h.view->orderedSelectedCards().back());
    EXPECT_EQ(h.view->selectedCards().size(), 4u);
    for (const auto card : h.view->orderedSelectedCards()) {
        h.view->setHeroCard(card);
        h.frame.save("overview-share-hero-" + QString::fromUtf8(std::string(rawValue(card)).c_str()));
    }
}

TEST_F(OverviewTabTest, CopiedPictureIsTwiceTheLayoutWithoutControlsAndShareModeClosesAfter) {
    ShareHarness h(snapshotOf(filledData(), filledData()));
    h.view->enter();
    h.view->startShareImageCopy();
    EXPECT_EQ(h.view->copyState(), CopyState::copying);
    ASSERT_EVENTUALLY(h.view->copyState() == CopyState::copied, 2000);
    ASSERT_EQ(h.copied.size(), 1u);
    const QImage& image = h.copied[0];
    EXPECT_EQ(image.size(), QSize(2400, 1350));
    test::saveScreenshot(image, "overview-share-picture");
    EXPECT_FALSE(h.view->hideControlsForCapture());
    // The picture's tree has no buttons; the screen's has them back.
    std::unique_ptr<QWidget> pictureLayout(h.view->buildLayout(false));
    EXPECT_TRUE(pictureLayout->findChildren<QAbstractButton*>().isEmpty());
    EXPECT_TRUE(h.view->isAutoLeavePending());
    ASSERT_EVENTUALLY(h.leaves == 1, 4000);

    // Left before the 2 s are over: entering again does not close by itself.
    h.view->enter();
    h.view->startShareImageCopy();
    ASSERT_EVENTUALLY(h.view->copyState() == CopyState::copied, 2000);
    h.view->leave();
    h.view->enter();
    EXPECT_FALSE(h.view->isAutoLeavePending());
    QApplication::processEvents();
    EXPECT_EQ(h.leaves, 1);

    // A failed copy stays open with its controls.
    h.copyWorks = false;
    h.view->startShareImageCopy();
    ASSERT_EVENTUALLY(h.view->copyState() == CopyState::failed, 2000);
    EXPECT_FALSE(h.view->isAutoLeavePending());
    EXPECT_FALSE(h.view->hideControlsForCapture());
}

TEST_F(OverviewTabTest, ShareHeaderNamesThePeriod) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto jan5 = std::chrono::system_clock::from_time_t(1767614400);
    EXPECT_EQ(shareDateLabel(OverviewTimeRange::today, jan5), "Jan 5, 2026");
    EXPECT_EQ(shareDateLabel(OverviewTimeRange::week, jan5), QStringLiteral("Week of Dec 29\u2013Jan 5, 2026"));
    EXPECT_EQ(shareDateLabel(OverviewTimeRange::month, jan5), "January 2026");
    EXPECT_EQ(shareDateLabel(OverviewTimeRange::allTime, jan5), "All Time");
    EXPECT_EQ(shareHeaderTexts(OverviewTimeRange::allTime, jan5),
              (QStringList{"Tarnwick", QStringLiteral("\u00B7"), "Know your typing", QStringLiteral("\u00B7"),
                           "All Time"}));
    QLocale::setDefault(previous);
}


// ---- hero bonus panels

TEST(OverviewHeroChart, ScaleTicksAndDateLabels) {
    struct Case {
        std::vector<double> values;
        double lo, hi;
        std::vector<double> ticks;
    };
    const std::vector<Case> cases{
        {{50, 60}, 48, 62, {50, 55, 60}},
        {std::vector<double>(30, 95), 93, 97, {94, 96}},
        {{0.5, 40}, -2, 42, {0, 20, 40}},
        {{}, -2, 102, {0, 50, 100}},
    };
    for (const auto& c : cases) {
        const auto [lo, hi] = AreaChartView::scale(c.values);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
        EXPECT_EQ(AreaChartView::yTicks(lo, hi), c.ticks);
    }
    EXPECT_TRUE(AreaChartView::labelIndices(1).empty());
    EXPECT_EQ(AreaChartView::labelIndices(2), (std::vector{0, 1}));
    EXPECT_EQ(AreaChartView::labelIndices(7), (std::vector{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(AreaChartView::labelIndices(10), (std::vector{0, 2, 4, 6, 8, 9}));
    EXPECT_EQ(AreaChartView::labelIndices(30), (std::vector{0, 7, 14, 21, 29}));
    EXPECT_EQ(AreaChartView::shortLabel("2026-05-03", true), "May 3");
    EXPECT_EQ(AreaChartView::shortLabel("2026-05-03", false), "3");
    EXPECT_EQ(AreaChartView::shortLabel("2026-13-03", true), "? 3");
    EXPECT_EQ(AreaChartView::shortLabel("2026-xx-03", true), "03");
    EXPECT_EQ(AreaChartView::shortLabel("today", false), "ay");
}

TEST(OverviewHeroChart, ChartsNeedTwoDaysAndShowTheirFigures) {
    auto data = filledData();
    HeroBonusData bonus;
    bonus.dailyWpm = {{"2026-03-30", 60}};
    bonus.dailyAccuracy = {{"2026-03-29", 91.5}, {"2026-03-30", 99}};
    std::unique_ptr<QWidget> wpm(makeWpmAreaChart(data, bonus));
    EXPECT_EQ(wpm->findChild<QWidget*>("areaChart"), nullptr);
    EXPECT_EQ(wpmAreaChartItems(data), (std::vector<ShareStatItem>{
                                           {"30D Output", "60"}, {"Best", "81"}, {"Bursts", "12"}, {"Consistency", "Steady"}}));
    std::unique_ptr<QWidget> accuracy(makeAccuracyAreaChart(data, bonus));
    EXPECT_NE(accuracy->findChild<QWidget*>("areaChart"), nullptr);
    accuracy->resize(420, 200);
    accuracy->show();
    QApplication::processEvents();
    const QImage image = test::renderAndSave(*accuracy, "overview-hero-accuracy-chart");
    // The dashed target at 90, in yellow.
    EXPECT_GT(pixelsNear(image, tokens::yellow()), 20);

    struct Case {
        double wordAccuracy;
        std::optional<TrendComparison> comparison;
        QString trend;
        std::optional<QString> target;
    };
    const std::vector<Case> cases{
        {87.5, comparison(0, true, "vs yesterday"), "+0.0", QStringLiteral("2.5% to target")},
        {90.0, comparison(-0.5, false, "vs yesterday"), "-0.5", std::nullopt},
        {95.0, std::nullopt, "--", std::nullopt},
    };
    for (const auto& c : cases) {
        data.wordAccuracy = c.wordAccuracy;
        data.accuracyComparison = c.comparison;
        EXPECT_EQ(accuracyAreaChartItems(data)[2].value, c.trend);
        EXPECT_EQ(accuracyTargetText(data), c.target);
    }
    EXPECT_EQ(accuracyAreaChartItems(data)[0].value, "96.4%");
}

TEST(OverviewHeroLadder, WindowAndSummaryFollowTheWordsTyped) {
    struct Case {
        double words;
        int next;
        int start;
        QStringList summary;
    };
    const std::vector<Case> cases{
        {0, 0, 0, {"Working toward", "Gettysburg Address"}},
        {272, 1, 0, {"More than", "Gettysburg Address", "by Abraham Lincoln"}},
        {100000, 37, 36, {"More than", "The Hobbit", "by J. R. R. Tolkien"}},
        {600000, 63, 61, {"More than", "War and Peace", "by Leo Tolstoy"}},
        {790000, 65, 61, {"More than", "The King James Bible"}},
        {2000000, 67, 61, {"Writing your own epic"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WordsBookLadder::nextIndex(c.words), c.next) << c.words;
        const auto visible = WordsBookLadder::visibleMilestones(c.words);
        EXPECT_EQ(visible.startIndex, c.start) << c.words;
        EXPECT_EQ(visible.milestones.size(), 6u);
        EXPECT_EQ(WordsBookLadder::summaryTexts(c.words), c.summary) << c.words;
    }
    EXPECT_EQ(WordsBookLadder::nextIndex(kNaN), 0);
    using State = WordsBookLadder::RungState;
    EXPECT_EQ(WordsBookLadder::rungState(62, 63), State::reached);
    EXPECT_EQ(WordsBookLadder::rungState(63, 63), State::next);
    EXPECT_EQ(WordsBookLadder::rungState(66, 67), State::reached);
    const auto& rows = WordsBookLadder::bookMilestones();
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].words, rows[i].words);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(*rows[i].author == '\0', i == 64) << i;
    // No line limit on the summary: a long title wraps whole; the ladder's titles keep their room.
    for (const qreal width : {240.0, 300.0, 360.0}) {
        auto data = filledData();
        data.words = 38500;
        const WordsBookLadder ladder(data);
        const auto g = ladder.geometry(width);
        const QString shown = g.summaryLines.join(QLatin1Char(' '));
        EXPECT_TRUE(shown.contains(QStringLiteral("The Lion, the Witch & the Wardrobe"))) << width << ": " << shown.toStdString();
        EXPECT_FALSE(shown.contains(QChar(0x2026))) << width;
        EXPECT_GE(g.summaryWidth, width / 4 - 25) << width;
        EXPECT_GE(ladder.heightForWidth(int(width)), int(g.summaryHeight)) << width;
        if (width >= 300) {
            for (const QString& title : g.ladderTitles) EXPECT_FALSE(title.contains(QChar(0x2026))) << width << title.toStdString();
        }
    }
    for (const double words : {0.0, 38500.0, 100000.0, 2000000.0}) {
        auto data = filledData();
        data.words = words;
        WordsBookLadder ladder(data);
        shoot(ladder, QStringLiteral("overview-hero-ladder-%1").arg(words, 0, 'f', 0), {360, 170});
    }
}

TEST(OverviewHeroGauge, TiersAngleGeometryAndLead) {
    const std::vector<std::pair<double, const char*>> names{
        {24.9, "Hunt & Peck"}, {25, "Beginner"}, {59.9, "Average"}, {60, "Solid"}, {82.8, "Fast"},
        {100, "Pro"}, {149.9, "Pro"}, {150, "Pro"}, {400, "Pro"}};
    for (const auto& [speed, name] : names) EXPECT_EQ(BurstHistogram::tierName(speed), name) << speed;
    EXPECT_DOUBLE_EQ(BurstHistogram::angle(82.8, 150), M_PI * (1 - 82.8 / 150));
    EXPECT_DOUBLE_EQ(BurstHistogram::angle(200, 150), 0);
    EXPECT_DOUBLE_EQ(BurstHistogram::angle(-5, 150), M_PI);
    const auto g = BurstHistogram::geometry({300, 160});
    EXPECT_EQ(g.centre, QPointF(150, 146));
    EXPECT_EQ(g.radius, 122);
    const auto& tiers = BurstHistogram::tiers();
    EXPECT_NEAR(BurstHistogram::bandFractions(tiers[0], 150).second, 0.5 + 0.5 * 25 / 150 - 1.0 / 360, 1e-12);
    EXPECT_NEAR(BurstHistogram::bandFractions(tiers[5], 150).second, 1 - 1.0 / 360, 1e-12);

    auto data = filledData();
    data.peakWpm = 82.8;
    data.wpm = 60.2;
    EXPECT_EQ(BurstHistogram::leadText(data), QStringLiteral("+22 WPM"));
    EXPECT_EQ(BurstHistogram::statItems(data)[2], (ShareStatItem{"vs Avg", "+22"}));  // as the lead reads
    BurstHistogram gauge(data, {}, 150);
    shoot(gauge, "overview-hero-gauge", {340, 260});
    data.peakWpm = 61;
    data.wpm = 60.3;
    EXPECT_EQ(BurstHistogram::leadText(data), std::nullopt);
    EXPECT_EQ(BurstHistogram::statItems(data)[2].value, "+0");
    data.peakWpm = kNaN;
    EXPECT_EQ(BurstHistogram::statItems(data)[2].value, "--");
}

TEST(OverviewHeroAnalogy, ComparisonSharesAndCells) {
    constexpr double day = 86'400'000;
    const std::vector<std::pair<double, const char*>> texts{
        {-1, "pulling a shot of espresso"},       {27'999, "pulling a shot of espresso"},
        {28'000, "the Psycho shower scene"},      {day, "one full rotation of the Earth"},
        {2 * 365 * day, "the Earth orbiting the Sun"}};
    for (const auto& [ms, text] : texts) EXPECT_EQ(CorrectionAnalogy::analogyText(ms), text) << ms;
    EXPECT_EQ(CorrectionAnalogy::analogies().size(), 64u);

    EXPECT_EQ(CorrectionAnalogy::shares(12.5), std::pair(87, 13));
    EXPECT_EQ(CorrectionAnalogy::shares(0), std::pair(100, 0));
    EXPECT_EQ(CorrectionAnalogy::shares(-3), std::pair(100, 0));
    EXPECT_EQ(CorrectionAnalogy::shares(140), std::pair(0, 100));
    // 87 clean: row 8's first seven cells are teal, the thirteen after them yellow.
    EXPECT_EQ(CorrectionAnalogy::cellColor(86, 87, 13).rgb(), tokens::teal().rgb());
    EXPECT_EQ(CorrectionAnalogy::cellColor(87, 87, 13).rgb(), tokens::yellow().rgb());
    EXPECT_NEAR(CorrectionAnalogy::cellColor(0, 87, 13).alphaF(), 0.25, 0.005);
    EXPECT_NEAR(CorrectionAnalogy::cellColor(99, 87, 13).alphaF(), 0.55 + 3.0 / 13, 0.005);

    auto data = filledData();
    data.avgCostPerWordMs = 1800;
    EXPECT_EQ(CorrectionAnalogy::statItems(data),
              (std::vector<ShareStatItem>{{"Corrections", "42"}, {"Avg Cost", "1s"}}));
    data.timeLostMs = 3 * 3'600'000 + 15 * 60'000;  // a long comparison wraps
    data.timeLostPct = 12.5;
    CorrectionAnalogy analogy(data);
    EXPECT_TRUE(analogy.accessibleName().startsWith("That's watching LOTR: Return of the King Extended worth"));
    shoot(analogy, "overview-hero-analogy", {300, 300});
}

TEST(OverviewHeroApps, FiveRowsAndTheirFigures) {
    AppsCardModel apps;
    for (int i = 0; i < 7; ++i) {
        apps.topApps.push_back(app(("app" + std::to_string(i)).c_str(), ("App " + std::to_string(i)).c_str(),
                                   i == 1 || i == 3 ? 90 : 50, 95, i == 6 ? 5000 : 800 >> i, 0));
    }
    apps.totalAppCount = 9;
    const auto shown = TopAppsExpanded::displayedApps(apps);
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(TopAppsExpanded::maxWordCount(shown), 800);
    EXPECT_EQ(TopAppsExpanded::statItems(apps),
              (std::vector<ShareStatItem>{{"Apps Tracked", "9"}, {"Fastest In", "App 1"}, {"Most Used", "App 0"}}));
    EXPECT_EQ(TopAppsExpanded::statItems({}),
              (std::vector<ShareStatItem>{{"Apps Tracked", "0"}, {"Fastest In", "--"}, {"Most Used", "--"}}));
    EXPECT_EQ(TopAppsExpanded::maxWordCount({}), 1);
    EXPECT_NEAR(TopAppsExpanded::barColor(0).alphaF(), 0.30, 0.005);
    EXPECT_NEAR(TopAppsExpanded::barColor(4).alphaF(), 0.10, 0.005);
    auto data = filledData();
    data.appsCard = apps;
    data.appsCard.topApps[0].displayName = "An application whose name is far wider than its column";
    TopAppsExpanded expanded(data, {});
    shoot(expanded, "overview-hero-apps", {420, 300});
}

// A share view whose hero series loads wait until the test finishes them.
struct BonusHarness : ShareHarness {
    struct Pending {
        ShareableCard card;
        HeroBonusLoader::Apply apply;
    };
    std::vector<Pending> pending;

    BonusHarness() : ShareHarness(snapshotOf(filledData(), filledData())) {}

    void install() {
        OverviewShareView::Dependencies deps;
        deps.store = s.store;
        deps.range = [this] { return range; };
        deps.leave = [this] { ++leaves; };
        deps.now = [] { return std::chrono::system_clock::from_time_t(1767614400); };
        deps.copyImage = [this](const QImage& image) {
            copied.push_back(image);
            return copyWorks;
        };
        deps.loadHeroBonus = [this](ShareableCard card, HeroBonusLoader::Apply apply) {
            pending.push_back({card, std::move(apply)});
        };
        view = std::make_unique<OverviewShareView>(std::move(deps));
        showInFrame();
    }

    static HeroBonusData series(double value) {
        HeroBonusData data;
        data.dailyWpm = {{"2026-01-04", value}, {"2026-01-05", value + 4}};
        data.dailyAccuracy = {{"2026-01-04", value}, {"2026-01-05", value - 1}};
        data.burstSpeeds = {value};
        return data;
    }
    void finish(std::size_t index, double value) {
        auto load = pending.at(index);
        load.apply(heroBonusSeries(load.card), series(value));
    }
};

TEST_F(OverviewTabTest, HeroSeriesLoadOnEntryAndHeroChangesAndOnlyTheLatestPerSeriesApplies) {
    BonusHarness h;
    h.install();
    h.view->enter();
    ASSERT_EQ(h.view->effectiveHeroCard(), ShareableCard::peakWPM);  // 112 of 100 leads
    ASSERT_EQ(h.pending.size(), 1u);
    EXPECT_EQ(h.pending[0].card, ShareableCard::peakWPM);

    h.view->setHeroCard(ShareableCard::wpm);
    h.view->setHeroCard(ShareableCard::accuracy);
    h.view->setHeroCard(ShareableCard::wpm);
    h.view->setHeroCard(ShareableCard::wordsTyped);  // no series: nothing read
    ASSERT_EQ(h.pending.size(), 4u);
    h.finish(3, 70);  // the second WPM load
    h.finish(1, 50);  // the first one, superseded
    h.finish(2, 97);  // accuracy still fills its own field
    h.finish(0, 120);
    EXPECT_EQ(h.view->heroBonusData().dailyWpm, BonusHarness::series(70).dailyWpm);
    EXPECT_EQ(h.view->heroBonusData().dailyAccuracy, BonusHarness::series(97).dailyAccuracy);
    EXPECT_EQ(h.view->heroBonusData().burstSpeeds, std::vector<double>{120});

    // A new hero empties every series before its own load.
    h.view->setHeroCard(ShareableCard::accuracy);
    EXPECT_EQ(h.view->heroBonusData(), HeroBonusData{});
    EXPECT_EQ(h.pending.back().card, ShareableCard::accuracy);
    // A load that ends after the view is gone changes nothing.
    auto late = h.pending.back().apply;
    h.view.reset();
    late(HeroBonusSeries::dailyAccuracy, BonusHarness::series(90));
}

TEST_F(OverviewTabTest, BonusPanelsBelongToTheHeroOrToEveryCardOfATwoCardSelection) {
    BonusHarness h;
    h.install();
    h.view->enter();
    const auto panelsIn = [](QWidget* tree) {
        QStringList names;
        for (auto* frame : tree->findChildren<QWidget*>(QRegularExpression("^heroBonus\\."))) names << frame->objectName();
        names.sort();
        return names;
    };
    std::unique_ptr<QWidget> five(h.view->buildLayout(false));
    EXPECT_EQ(panelsIn(five.get()), QStringList{"heroBonus.peakWPM"});

    const auto shootHero = [&](ShareableCard card) {
        h.view->setHeroCard(card);
        if (!h.pending.empty() && h.pending.back().card == card) h.finish(h.pending.size() - 1, 80);
        const QImage picture = h.view->renderShareImage();
        EXPECT_EQ(picture.size(), QSize(2400, 1350));
        test::saveScreenshot(picture, "overview-hero-" + QString::fromUtf8(std::string(rawValue(card)).c_str()));
    };
    for (const auto card : {ShareableCard::accuracy, ShareableCard::wpm, ShareableCard::peakWPM,
                            ShareableCard::wordsTyped}) {
        shootHero(card);
    }
    // The apps and time lost cards come in as others leave.
    h.view->removeShareCard(ShareableCard::correctionRate);
    h.view->removeShareCard(ShareableCard::accuracy);
    ASSERT_TRUE(h.view->selectedCards().count(ShareableCard::topApp));
    ASSERT_TRUE(h.view->selectedCards().count(ShareableCard::timeLost));
    shootHero(ShareableCard::topApp);
    shootHero(ShareableCard::timeLost);

    // Two cards left: both carry their panels.
    h.view->setHeroCard(ShareableCard::wpm);
    for (const auto card : {ShareableCard::peakWPM, ShareableCard::topApp, ShareableCard::timeLost}) {
        h.view->removeShareCard(card);
    }
    ASSERT_EQ(h.view->orderedSelectedCards(), (std::vector{ShareableCard::wpm, ShareableCard::wordsTyped}));
    std::unique_ptr<QWidget> two(h.view->buildLayout(false));
    EXPECT_EQ(panelsIn(two.get()), (QStringList{"heroBonus.wordsTyped", "heroBonus.wpm"}));
    test::saveScreenshot(h.view->renderShareImage(), "overview-hero-two-cards");
}

TEST_F(OverviewTabTest, BonusPanelFadesInWhenNewToTheScreenAndOutWhenItGoes) {
    setMotionReducedForTesting(false);
    BonusHarness h;
    h.install();
    h.view->enter();
    const auto heroFrame = [&] {
        return h.view->findChild<QWidget*>(QStringLiteral("heroBonus.") +
                                           QString::fromUtf8(std::string(rawValue(h.view->effectiveHeroCard())).c_str()));
    };
    ASSERT_NE(heroFrame(), nullptr);
    EXPECT_NE(heroFrame()->graphicsEffect(), nullptr);
    ASSERT_EVENTUALLY(heroFrame()->graphicsEffect() == nullptr, 2000);
    h.view->update(true);  // the same panel again: no fade
    EXPECT_EQ(heroFrame()->graphicsEffect(), nullptr);
    h.view->setHeroCard(ShareableCard::wpm);  // the chart arrives with the series
    h.finish(h.pending.size() - 1, 70);
    EXPECT_NE(heroFrame()->graphicsEffect(), nullptr);
    ASSERT_EVENTUALLY(heroFrame()->graphicsEffect() == nullptr, 2000);

    // A panel that goes away fades out where it stood, then is gone.
    const auto leaving = [&] { return h.view->findChildren<QLabel*>(QStringLiteral("heroBonusLeaving")); };
    const QRect before(heroFrame()->mapTo(h.view.get(), QPoint(0, 0)), heroFrame()->size());
    h.view->setHeroCard(ShareableCard::correctionRate);
    ASSERT_EQ(leaving().size(), 1);
    EXPECT_EQ(leaving().front()->geometry(), before);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(leaving().front()->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    ASSERT_EVENTUALLY(effect->opacity() < 1.0, 2000);
    ASSERT_EVENTUALLY(leaving().isEmpty(), 2000);

    // With reduced motion panels come and go at once.
    setMotionReducedForTesting(true);
    h.view->setHeroCard(ShareableCard::wpm);
    EXPECT_EQ(heroFrame()->graphicsEffect(), nullptr);
    h.view->setHeroCard(ShareableCard::correctionRate);
    EXPECT_TRUE(leaving().isEmpty());
    setMotionReducedForTesting(false);
}

TEST_F(OverviewTabTest, RescoringRowFollowsTheEnginesNotifications) {
    Signal<> changed;
    OverviewTab::RescoreState state;
    TabHarness h;
    OverviewTab::Dependencies deps;
    deps.store = h.s.store;
    deps.typingLanguageNames = [] { return std::vector<std::string>{"English"}; };
    deps.languageRows = [](OverviewTimeRange, LanguageAccuracyRow::Completion completion) { completion({}); };
    deps.rescoreState = [&] { return state; };
    deps.observeRescore = [&](std::function<void()> notify) { return changed.connect([notify] { notify(); }); };
    deps.now = [&] { return h.s.clock; };
    OverviewTab tab(std::move(deps));
    test::WindowFrame frame;
    frame.setTab(SidebarTab::overview, tab);
    frame.show();
    h.s.settle();
    const auto updating = [&] { return tab.wordAccuracyCard()->bodyTexts().contains(QStringLiteral("Updating scores\u2026")); };
    EXPECT_FALSE(updating());
    state = {true, 0.4};
    changed.emit();
    EXPECT_TRUE(updating());
    EXPECT_EQ(tab.wordAccuracyCard()->body()->findChild<QProgressBar*>()->value(),
              tab.wordAccuracyCard()->body()->findChild<QProgressBar*>()->maximum() * 4 / 10);
    test::renderAndSave(*tab.wordAccuracyCard(), "overview-hero-rescoring-row");
    state = {};
    changed.emit();
    EXPECT_FALSE(updating());
    // Hidden, the tab stops listening.
    tab.hide();
    state = {true, 0.9};
    changed.emit();
    EXPECT_FALSE(updating());
}

}  // namespace overview_tab_test
