#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QTest>

#include "ui/results/DrillNumbersCard.hpp"
#include "ui/results/DrillRepChart.hpp"
#include "ui/results/GauntletResultCards.hpp"
#include "ui/results/PersonalBestBadge.hpp"
#include "ui/results/StandardResultsHero.hpp"
#include "ui/results/TargetProgressPanel.hpp"
#include "ui/results/TrainingResultsView.hpp"
#include "ui/shared/CountUpNumber.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/FadeSlideIn.hpp"
#include "ui/shared/FloatingPanel.hpp"
#include "ui/shared/FloatingPanels.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "ui/words/KeystrokeReplayStrip.hpp"
#include "tests/ui/support/Animations.hpp"
#include "tests/ui/support/Screenshots.hpp"
#include "tests/ui/support/WindowFrame.hpp"
#include "tests/ui/support/Eventually.hpp"

namespace tarnwick {
namespace {

DrillKeystroke stroke(const char* ch, double t, bool correct = true, const char* typed = nullptr) {
    DrillKeystroke k;
    k.character = ch;
    k.typedCharacter = typed ? typed : ch;
    k.timestamp = t;
    k.correct = correct;
    return k;
}

// A th bigram drill of ten words, the third slipped (t typed as r).
TrainingResultsView::Inputs thDrill(int words = 10, int total = 10) {
    TrainingResultsView::Inputs in;
    in.diagnosis.drillType = DrillType::bigramFlow;
    in.diagnosis.target = "th";
    DrillResult& r = in.result;
    r.drillType = DrillType::bigramFlow;
    r.targets = {"th"};
    r.totalWordCount = total;
    r.accuracy = 97;
    r.wpm = 48;
    double t = 0;
    for (int i = 0; i < words; ++i) {
        DrillWordResult w;
        w.word = "the";
        const bool slip = i == 2;
        const double step = 0.12 + 0.02 * (i % 4);
        w.keystrokes = {stroke("t", t, !slip, slip ? "r" : nullptr), stroke("h", t + step), stroke("e", t + 2 * step)};
        for (int k = 0; k < 3; ++k) w.keystrokes[static_cast<std::size_t>(k)].expectedIndex = 4 * i + k;
        for (const auto& k : w.keystrokes) r.keystrokeLog.push_back(k);
        r.keystrokeLog.push_back(stroke(" ", t + 3 * step));
        r.keystrokeLog.back().expectedIndex = 4 * i + 3;
        t += 4 * step;
        r.wordResults.push_back(w);
        r.drillText += "the ";
    }
    r.keyErrors = {{"t", 1, words}};
    r.timeSeconds = t;
    return in;
}

class TrainingResultsViewTest : public ::testing::Test {
protected:
    void SetUp() override { setMotionReducedForTesting(true); }
    void TearDown() override { setMotionReducedForTesting(std::nullopt); }

    DrillResultCopy::InMemoryHistory history;
};

TEST_F(TrainingResultsViewTest, ABigramDrillShowsItsRepsAndRecordsNoCopyOnAFirstRead) {
    TrainingResultsView view(thDrill(), history);
    ASSERT_EQ(view.layout(), TrainingResultsView::Layout::repSeries);
    EXPECT_EQ(view.payload().verdict, ResultVerdict::firstLook);
    EXPECT_TRUE(view.accessibleDescription().startsWith(QStringLiteral("YOU DRILLED T→H · FIRST READ")));
    EXPECT_TRUE(view.accessibleDescription().contains(QStringLiteral("9 of 10 clean, 1 slipped")));
    EXPECT_EQ(view.mainButton()->content().title, QStringLiteral("Next Drill"));
    EXPECT_TRUE(view.hasNextShortcut());
    test::WindowFrame frame;
    frame.setScreen(MainWindowSurface::Kind::results, view);
    frame.show();
    frame.save(QStringLiteral("results-rep-series-first-read"));
    // A bigram drill is a standard drill: its pooled copy is recorded when shown.
    EXPECT_TRUE(history.lastShown(view.payload().headline.id));
}

// The drill header read "t→h (83% accuracy)": the chip and the copy compare the
// pair's 95% in the drill with that accuracy, not with the mastery score.
TEST_F(TrainingResultsViewTest, APairDrillsGainIsOverTheAccuracyItsHeaderShowed) {
    auto in = thDrill();
    in.diagnosis.baselineAccuracy = 83;
    in.diagnosis.baselineMeasure = BaselineMeasure::accuracy;
    in.snapshot.masteryScore = {94, false, false};
    in.snapshot.targetOccurrences14d = 60;
    in.snapshot.everydayAccuracy14d = 81;
    TrainingResultsView view(in, history);
    ASSERT_TRUE(view.payload().deltaChip);
    EXPECT_EQ(view.payload().deltaChip->text, "▲ +12");  // 95 against 83
    EXPECT_EQ(view.payload().subcopy.text.find("94"), std::string::npos) << view.payload().subcopy.text;
    test::WindowFrame frame;
    frame.setScreen(MainWindowSurface::Kind::results, view);
    frame.show();
    frame.save(QStringLiteral("results-rep-series-gain-over-header-accuracy"));
}

// A pointer resting at `at` of `widget`, as the window delivers it.
void pointAt(QWidget& widget, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

TEST_F(TrainingResultsViewTest, TheNumbersCardReadsItsFiguresValueFirstAndLabelAfter) {
    TrainingResultsView view(thDrill(), history);
    ASSERT_TRUE(view.numbersCard());
    const DrillNumbersCard& card = *view.numbersCard();
    EXPECT_EQ(card.captionText(), QStringLiteral("T→H ACCURACY"));
    EXPECT_EQ(card.accuracySpoken(), QStringLiteral("T→H accuracy, 95 percent"));
    QStringList names;
    for (const auto& element : card.accessibleElements()) names << element.name;
    EXPECT_EQ(names, (QStringList{"T→H accuracy, 95 percent", "T→H ACCURACY", "first read",
                                  "97 percent, word accuracy", "48 words per minute, wpm",
                                  "280 milliseconds, pace", "9 of 10, clean words"}));

    // Shown cut, spoken rounded; no pace reads "n/a".
    const struct {
        double wpm;
        std::optional<double> pace;
        QStringList shown, spoken;
    } cases[] = {
        {62.7, 1234.0, {"97%", "62", "1,234ms", "9/10"},
         {"97 percent", "63 words per minute", "1234 milliseconds", "9 of 10"}},
        {48, std::nullopt, {"97%", "48", "n/a", "9/10"}, {"97 percent", "48 words per minute", "not available", "9 of 10"}},
    };
    for (const auto& c : cases) {
        DrillNumbersCard::Inputs in = card.inputs();
        in.wpm = c.wpm;
        in.paceMs = c.pace;
        const DrillNumbersCard figures(in, true);
        QStringList shown, spoken, labels;
        for (const auto& figure : figures.figures()) {
            shown << figure.shown;
            spoken << figure.spoken;
            labels << figure.label;
        }
        EXPECT_EQ(labels, (QStringList{"WORD ACCURACY", "WPM", "PACE", "CLEAN WORDS"}));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(spoken, c.spoken);
    }

    // A chip that does not fit beside the caption takes the line under it, whole.
    for (const auto& [chip, below] : {std::pair{"first read", false}, std::pair{"not enough everyday i→n yet", true}}) {
        DrillNumbersCard::Inputs in = card.inputs();
        in.target = QStringLiteral("i→n");
        in.deltaChip = DrillDeltaChip{DrillDeltaChip::Kind::evidenceTag, chip};
        DrillNumbersCard chipped(in, true);
        chipped.resize(200, 240);
        EXPECT_EQ(chipped.chipBelowCaption(), below) << chip;
        if (below) test::renderAndSave(chipped, "results-numbers-card-chip-below");
    }
}

TEST_F(TrainingResultsViewTest, TheNumbersCountUpAndTheBarsGrowInLeftToRight) {
    setMotionReducedForTesting(false);
    TrainingResultsView view(thDrill(6, 10), history);
    ASSERT_TRUE(view.numbersCard() && view.repChart());
    const DrillRepChart& chart = *view.repChart();
    EXPECT_DOUBLE_EQ(view.numbersCard()->displayedAccuracy(), 0);
    EXPECT_EQ(chart.barGrowth(0), 0);
    view.show();
    // Sampled as the frames come, so a slow machine that skips frames still sees the climb.
    bool countedThroughMiddle = false, barsStaggered = false;
    QElapsedTimer watch;
    watch.start();
    while (view.numbersCard()->displayedAccuracy() < 91 && watch.elapsed() < 5000) {
        const double shown = view.numbersCard()->displayedAccuracy();
        countedThroughMiddle |= shown > 0 && shown < 91;
        barsStaggered |= chart.barGrowth(0) > chart.barGrowth(5);  // each bar 28 ms behind the one before
        QTest::qWait(5);
    }
    EXPECT_TRUE(countedThroughMiddle);
    EXPECT_TRUE(barsStaggered);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chart.barGrowth(5) == 1; }, 10000));  // the last bar, 28 ms behind each
    EXPECT_TRUE(test::waitForAnimationsToEnd(view));
    EXPECT_DOUBLE_EQ(view.numbersCard()->displayedAccuracy(), 91);
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(chart.barGrowth(i), 1) << i;
}

TEST_F(TrainingResultsViewTest, TheRepChartNamesEveryWordAndItsHoverReplaysTheWordUnderThePointer) {
    TrainingResultsView view(thDrill(6, 10), history);
    test::WindowFrame frame;
    frame.setScreen(MainWindowSurface::Kind::results, view);
    frame.show();
    ASSERT_TRUE(view.repChart());
    DrillRepChart& chart = *view.repChart();
    EXPECT_EQ(chart.headerText(), QStringLiteral("HOW YOU DID ON T→H, WORD BY WORD"));
    EXPECT_TRUE(chart.captionText().endsWith(
        QStringLiteral(" · taller = slower · dashed = your median pace · hover a bar to replay the word")));
    EXPECT_EQ(chart.hoverId(), QStringLiteral("post-drill-T→H-reps"));
    EXPECT_EQ(chart.targetLetters(), (std::set<std::string>{"t", "h"}));
    QStringList names;
    for (const auto& element : chart.accessibleElements()) names << element.name;
    const DrillRep& slip = chart.inputs().series.reps[2];
    EXPECT_TRUE(names.contains(QStringLiteral("word the, slip, %1 ms").arg(std::llround(slip.durationMs))));
    EXPECT_EQ(names.count(QStringLiteral("word not completed")), 4);
    frame.save(QStringLiteral("results-rep-series-placeholders"));

    // Resting on the slipped word opens its panel, whose replay plays at once.
    pointAt(chart, chart.slotRect(2).center());
    FloatingPanel& hover = FloatingPanels::hoverPanel();
    ASSERT_TRUE(hover.isShown());
    auto* tip = hover.findChild<RepTooltipContent*>();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->headline(), (QStringList{"THE", "slip", QStringLiteral("%1ms").arg(std::llround(slip.durationMs))}));
    // 200 wide with its insets, which the floating window gives it, on its own rounded frame.
    EXPECT_EQ(hover.width(), RepTooltipContent::kWidth);
    EXPECT_EQ(hover.look(), RepTooltipContent::look());
    ASSERT_TRUE(tip->replay());
    EXPECT_TRUE(tip->replay()->playback().isPlaying());
    const QString first = tip->replay()->shownText();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip->replay()->shownText() != first; }, 10000));
    test::renderAndSave(hover, QStringLiteral("results-rep-series-hover"));
    // A placeholder opens nothing.
    pointAt(chart, chart.slotRect(8).center());
    EXPECT_FALSE(hover.isShown());

    // Slots of equal width, gaps included; the right edge and beyond are off the area.
    const struct {
        QPointF at;
        QSizeF size;
        int total, reps;
        std::optional<int> index;
    } cases[] = {
        {{0, 5}, {100, 50}, 10, 6, 0},   {{59.9, 5}, {100, 50}, 10, 6, 5}, {{60, 5}, {100, 50}, 10, 6, std::nullopt},
        {{100, 5}, {100, 50}, 10, 6, std::nullopt}, {{-1, 5}, {100, 50}, 10, 6, std::nullopt},
        {{3.5, 5}, {5, 50}, 10, 10, 3},  // narrower than the slots: one point each
        {{4.5, 5}, {5, 50}, 10, 10, 4},  {{5, 5}, {100, 50}, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DrillRepChart::repIndex(c.at, c.size, c.total, c.reps), c.index) << c.at.x() << " of " << c.size.width();
    }
}

TEST_F(TrainingResultsViewTest, WithoutItsSeriesTheRepLayoutSaysItIsStillReading) {
    auto in = thDrill();
    in.payload = TrainingResultsPayload::make(in.result, in.diagnosis, in.snapshot, history, std::nullopt);
    in.payload->series.reset();
    TrainingResultsView view(in, history);
    ASSERT_EQ(view.layout(), TrainingResultsView::Layout::repSeries);
    EXPECT_FALSE(view.repChart());
    EXPECT_FALSE(view.mainButton());
    QStringList names;
    for (const auto& element : view.accessibleElements()) names << element.name;
    EXPECT_EQ(names, (QStringList{"Reading this drill", "Rep data is being prepared."}));
    test::WindowFrame frame;
    frame.setScreen(MainWindowSurface::Kind::results, view);
    frame.show();
    frame.save(QStringLiteral("results-rep-series-reading"));
    // Esc still leaves.
    int backs = 0;
    view.setCallbacks({{}, [&] { ++backs; }, {}});
    ASSERT_TRUE(view.escKeyButton());
    view.escKeyButton()->click();
    EXPECT_EQ(backs, 1);
}

TEST_F(TrainingResultsViewTest, APersonalBestSpringsInUnderTheEscapeKeyAfterTheButtons) {
    setMotionReducedForTesting(false);
    TrainingResultsView::Inputs key;
    key.diagnosis.drillType = DrillType::keyFocus;
    key.diagnosis.target = "t";
    key.result.drillType = DrillType::keyFocus;
    key.result.targets = {"t"};
    key.result.drillText = "the tree at ten";
    key.result.accuracy = 98;
    key.result.wpm = 60;
    key.result.keyErrors = {{"t", 0, 8}};
    key.result.keystrokeLog = thDrill().result.keystrokeLog;
    DrillSession earlier;
    earlier.id = 1;
    earlier.drillType = "keyFocus";
    earlier.drillFormat = "classic";
    earlier.targets = "t";
    earlier.accuracyPct = 80;
    earlier.wpm = 40;
    earlier.timestamp = 1;
    DrillSession current = earlier;  // the drill itself, stored first
    current.id = 2;
    current.accuracyPct = 98;
    current.wpm = 60;
    current.timestamp = 2;
    const std::vector<DrillSession> rows{current, earlier};
    {
        TrainingResultsView view(key, history);
        test::WindowFrame frame;
        frame.setScreen(MainWindowSurface::Kind::results, view);
        frame.show();
        view.setHistory(rows);
        ASSERT_TRUE(view.isPB());
        EXPECT_FALSE(view.pbVisible());
        EXPECT_FALSE(view.personalBestBadge()->isVisible());
        ASSERT_EVENTUALLY(view.pbVisible(), 3000);
        EXPECT_TRUE(view.tryAgainButton()->isVisible());  // the buttons came first
        PersonalBestBadge& badge = *view.personalBestBadge();
        EXPECT_EQ(badge.accessibleName(), QStringLiteral("New personal best"));
        EXPECT_TRUE(view.accessibleDescription().endsWith(QStringLiteral(" New personal best.")));
        // 56 from the top and 24 from the trailing edge, under the escape key.
        const QRectF pill = badge.pillRect().translated(badge.pos());
        EXPECT_NEAR(pill.right(), 800 - 24, 1);
        EXPECT_NEAR(pill.top(), 56, 1);
        EXPECT_GT(pill.top(), view.escKeyButton()->geometry().bottom());
        EXPECT_TRUE(test::waitForAnimationsToEnd(view));  // the spring settles
        frame.save(QStringLiteral("results-personal-best"));
    }
    {
        // A drill left early shows no badge, whatever its figures.
        auto left = key;
        left.result.completionReason = DrillCompletionReason::manualExit;
        TrainingResultsView view(left, history);
        view.show();
        view.setHistory(rows);
        QTest::qWait(1800);  // past the reveal: no badge may come, no state to await
        EXPECT_FALSE(view.pbVisible());
        EXPECT_FALSE(view.personalBestBadge()->isVisible());
    }
    {
        // Known only after the reveal: it still comes in.
        TrainingResultsView view(key, history);
        view.show();
        view.finishReveal();
        EXPECT_FALSE(view.pbVisible());
        view.setHistory(rows);
        EXPECT_TRUE(view.pbVisible());
    }
}

TEST_F(TrainingResultsViewTest, FooterButtonsFollowTheVerdict) {
    const struct {
        const char* name;
        PreDrillSnapshot snapshot;
        DrillCompletionReason reason;
        int words;
        const char* main;
        bool tryAgain;
    } cases[] = {
        {"mastered", {{95, false, true}, CampaignState::graduated(4, 9), 40, std::nullopt, 3}, DrillCompletionReason::textExhausted, 10,
         "Next Drill", true},
        {"not-mastered", {{80, false, true}, CampaignState::rising(5), 40, std::nullopt, 3},
         DrillCompletionReason::textExhausted, 10, "Next Drill", true},
        {"shaky", {{60, false, false}, CampaignState::suppressed(), 40, std::nullopt, 3}, DrillCompletionReason::textExhausted, 10, "Drill Again",
         true},
        {"stopped", {{95, false, true}, CampaignState::graduated(4, 9), 40, std::nullopt, 3}, DrillCompletionReason::timerElapsed, 4, "Restart",
         false},
    };
    for (const auto& c : cases) {
        auto in = thDrill(c.words);
        in.snapshot = c.snapshot;
        in.result.completionReason = c.reason;
        if (std::string(c.name) == "shaky") in.result.keyErrors = {{"t", 4, 10}};
        TrainingResultsView view(in, history);
        int tries = 0;
        view.setCallbacks({[&] { ++tries; }, {}, {}});
        SCOPED_TRACE(c.name);
        EXPECT_EQ(view.mainButton()->content().title, QString::fromUtf8(c.main));
        EXPECT_EQ(view.tryAgainButton() != nullptr, c.tryAgain);
        test::renderAndSave(view, QStringLiteral("results-rep-series-%1").arg(c.name));
        if (!c.tryAgain || std::string(c.name) == "shaky") {
            view.mainButton()->click();
            EXPECT_EQ(tries, 1);
        }
    }
}

TEST_F(TrainingResultsViewTest, ShortcutsActThroughTheCallbacks) {
    auto in = thDrill();
    DrillDiagnosis next;
    next.target = "e";
    in.planNextDiagnosis = next;
    TrainingResultsView view(in, history);
    int tries = 0, backs = 0, nexts = 0;
    view.setCallbacks({[&] { ++tries; }, [&] { ++backs; }, [&](const DrillDiagnosis& d) { nexts += d.target == "e"; }});
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::keyClick(&view, Qt::Key_T, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(nexts, 1);
    EXPECT_EQ(backs, 1);
}

TEST_F(TrainingResultsViewTest, SuggestsTheNextDrillAndNamesThePlansNextTarget) {
    DrillDiagnosis sameTarget;
    sameTarget.drillType = DrillType::trigramFlow;
    sameTarget.target = "TH";
    DrillDiagnosis other;
    other.drillType = DrillType::keyFocus;
    other.target = "q";
    {
        TrainingResultsView view(thDrill(), history);
        std::optional<std::string> started;
        view.setCallbacks({{}, {}, [&](const DrillDiagnosis& d) { started = d.target; }});
        view.setNextDrillCandidates({sameTarget, other});
        ASSERT_TRUE(view.nextDiagnosis());
        EXPECT_EQ(view.nextDiagnosis()->target, "q");
        view.setNextPlannedTarget({"q", 88, {}});
        EXPECT_TRUE(view.accessibleDescription().endsWith(QStringLiteral("next up q · weakest pair (88%).")));
        test::renderAndSave(view, QStringLiteral("results-rep-series-next-up"));
        view.mainButton()->click();
        EXPECT_EQ(started, "q");
    }
    {
        // A plan session keeps to its plan: no suggestion from the ranked list.
        auto in = thDrill();
        in.isPlanSession = true;
        TrainingResultsView view(in, history);
        view.setNextDrillCandidates({other});
        EXPECT_FALSE(view.nextDiagnosis());
        EXPECT_TRUE(view.accessibleDescription().endsWith(QStringLiteral("next up: training queue.")));
    }
}

TEST_F(TrainingResultsViewTest, KeyBadgesShowWhileCtrlIsHeld) {
    auto hints = ShortcutHintState::create();
    TrainingResultsView view(thDrill(), history);
    provideShortcutHintState(&view, *hints);
    view.show();
    view.finishReveal();
    ASSERT_TRUE(view.tryAgainBadge() && view.mainBadge());
    EXPECT_EQ(view.mainBadge()->key(), QStringLiteral("↩"));
    EXPECT_FALSE(view.tryAgainBadge()->isShown());
    hints->modifierChanged(true);
    EXPECT_TRUE(view.tryAgainBadge()->isShown());
    EXPECT_TRUE(view.mainBadge()->isShown());
    test::renderAndSave(view, QStringLiteral("results-rep-series-key-badges"));
    hints->modifierChanged(false);
    EXPECT_FALSE(view.mainBadge()->isShown());

    // Back is left by Esc and carries no badge.
    TrainingResultsView::Inputs key;
    key.diagnosis.target = "t";
    key.result.drillType = DrillType::keyFocus;
    key.result.drillText = "the tree";
    TrainingResultsView standard(key, history);
    ASSERT_EQ(standard.mainButton()->content().title, QStringLiteral("Back"));
    EXPECT_EQ(standard.mainBadge(), nullptr);
    EXPECT_NE(standard.tryAgainBadge(), nullptr);
}

TEST_F(TrainingResultsViewTest, WithMotionTheSectionsComeInStepByStep) {
    setMotionReducedForTesting(false);
    TrainingResultsView::Inputs key;
    key.diagnosis.target = "t";
    key.result.drillType = DrillType::keyFocus;
    key.result.drillText = "the tree at ten";
    key.result.wpm = 51;
    key.result.keystrokeLog = thDrill().result.keystrokeLog;
    TrainingResultsView view(key, history);
    view.show();
    EXPECT_FALSE(view.tryAgainButton()->isVisible());
    // The hero number counts up from 0 to the key's accuracy.
    auto* hero = view.findChild<CountUpNumber*>();
    ASSERT_NE(hero, nullptr);
    QStringList counted;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (counted.isEmpty() || counted.last() != hero->text()) counted << hero->text();
        return hero->text() == hero->finalText();
    }, 3000));
    EXPECT_EQ(hero->finalText(), QString::number(static_cast<long long>(view.displayConfig().heroValue)));
    EXPECT_GT(counted.size(), 2);
    // The cards row fades in rising from 20 points below its place.
    auto* cards = view.findChild<FadeSlideIn*>(QStringLiteral("resultsCardsRow"));
    ASSERT_NE(cards, nullptr);
    EXPECT_FALSE(cards->content()->isVisible());
    int lowest = 0;
    QElapsedTimer clock;
    clock.start();
    while (cards->progress() < 1 && clock.elapsed() < 5000) {
        if (cards->content()->isVisible()) lowest = std::max(lowest, cards->content()->y());
        QTest::qWait(10);
    }
    EXPECT_GT(lowest, 0);
    EXPECT_LE(lowest, 20);
    EXPECT_EQ(cards->content()->pos(), QPoint(0, 0));
    ASSERT_EVENTUALLY(view.tryAgainButton()->isVisible(), 5000);
    EXPECT_TRUE(test::waitForAnimationsToEnd(view));  // the count-up and the last fades settle
    test::renderAndSave(view, QStringLiteral("results-standard-revealed"));
}

TEST_F(TrainingResultsViewTest, StandardGauntletPartialAndPreviewLayouts) {
    TrainingResultsView::Inputs key;
    key.diagnosis.target = "t";
    key.result.drillType = DrillType::keyFocus;
    key.result.accuracy = 93.4;
    key.result.wpm = 51;
    key.result.drillText = "the tree at ten";
    key.result.keyErrors = {{"t", 1, 5}};
    key.result.keystrokeLog = thDrill().result.keystrokeLog;
    key.result.timeSeconds = 22;
    {
        TrainingResultsView view(key, history);
        EXPECT_EQ(view.layout(), TrainingResultsView::Layout::standard);
        // 4 of the 5 keystrokes aimed at t were right, as the KEY FOCUS card says.
        EXPECT_TRUE(view.accessibleDescription().startsWith(QStringLiteral("T: 80%. Analyzing your results...")));
        // No rhythm measure: the sparkline's reading says so.
        EXPECT_TRUE(view.accessibleDescription().contains(QStringLiteral("Typing rhythm: Too Short, ")));
        EXPECT_EQ(view.mainButton()->content().title, QStringLiteral("Back"));
        test::renderAndSave(view, QStringLiteral("results-standard-loading"));
        view.setCoaching(ResultsCoachingLines{"Your t is steadier", "Fewer slips than usual",
                                              "Keep the wrist still on the reach to t."});
        test::renderAndSave(view, QStringLiteral("results-standard-filled"));
        // A screen reader reads the headline as a heading, then the subline and the insight.
        QStringList coach;
        for (const auto& element : view.accessibleElements()) {
            if (element.name == "Your t is steadier") {
                EXPECT_EQ(element.role, QAccessible::Heading);
            }
            coach << element.name;
        }
        const auto at = [&](const char* text) { return coach.indexOf(QString::fromUtf8(text)); };
        EXPECT_GE(at("Your t is steadier"), 0);
        EXPECT_GT(at("Fewer slips than usual"), at("Your t is steadier"));
        EXPECT_GT(at("Keep the wrist still on the reach to t."), at("Fewer slips than usual"));
        // Lines longer than the coach block take a second line each, the insight under them, all in the hero row.
        auto config = view.displayConfig();
        config.headline = "Rhythm unchanged. Timing metronomic on every reach.";
        config.subline = "Also, session 1. Now we can track progress.";
        const auto rects = StandardResultsHero::coachRects(config, std::nullopt, 640);
        EXPECT_EQ(rects.headline.height(), 2 * 28 + 4);
        EXPECT_EQ(rects.subline.height(), 2 * 28 + 4);
        EXPECT_GT(rects.subline.top(), rects.headline.bottom());
        EXPECT_GT(rects.insight.top(), rects.subline.bottom());
        EXPECT_LE(rects.insight.bottom(), 198);
        EXPECT_GE(rects.headline.top(), 24);
        // A standard drill offers no next drill: the card counts the errors,
        // in the words its count takes.
        EXPECT_FALSE(view.displayConfig().showNextDrill);
        const struct {
            int errors;
            DrillCompletionReason reason;
            const char* read;
        } counts[] = {
            {0, DrillCompletionReason::textExhausted, " Errors: clean run."},
            {1, DrillCompletionReason::textExhausted, " 1 mistake in this drill."},
            {3, DrillCompletionReason::textExhausted, " 3 mistakes in this drill."},
            {1, DrillCompletionReason::manualExit, " 1 mistake before exit."},
            {2, DrillCompletionReason::manualExit, " 2 mistakes before exit."},
        };
        for (const auto& c : counts) {
            auto counted = key;
            counted.result.errors = c.errors;
            counted.result.completionReason = c.reason;
            TrainingResultsView shown(counted, history);
            EXPECT_TRUE(shown.accessibleDescription().contains(QString::fromUtf8(c.read))) << c.read;
            if (c.errors == 1 && c.reason == DrillCompletionReason::textExhausted) {
                test::renderAndSave(shown, QStringLiteral("results-standard-one-mistake"));
            }
        }
    }
    {
        auto rhythm = key;
        rhythm.diagnosis.drillType = DrillType::rhythmBuilder;
        rhythm.diagnosis.target = "rhythm";
        rhythm.result.drillType = DrillType::rhythmBuilder;
        TrainingResultsView view(rhythm, history);
        ASSERT_TRUE(view.displayConfig().showNextDrill);
        test::renderAndSave(view, QStringLiteral("results-standard-all-caught-up"));
        DrillDiagnosis next;
        next.drillType = DrillType::contrast;
        next.target = "he, er";
        next.explanation = "You slip on he in everyday typing more than on any other pair.";
        view.setNextDrillCandidates({next});
        EXPECT_EQ(view.nextDiagnosis()->target, "he, er");
        test::renderAndSave(view, QStringLiteral("results-standard-suggested-next"));
    }
    {
        auto preview = key;
        preview.persistsResults = false;
        TrainingResultsView view(preview, history);
        EXPECT_EQ(view.displayConfig().headline, "Key Focus complete");
        view.setCoaching(ResultsCoachingLines{"ignored", "", ""});
        EXPECT_EQ(view.displayConfig().headline, "Key Focus complete");
        test::renderAndSave(view, QStringLiteral("results-preview"));
        // A run that is not stored records no copy as shown.
        const auto stamps = history.values;
        view.show();
        QApplication::processEvents();
        EXPECT_EQ(history.values, stamps);
        TrainingResultsView stored(key, history);  // the same run, stored
        stored.show();
        QApplication::processEvents();
        EXPECT_NE(history.values, stamps);
    }
    {
        auto partial = key;
        partial.result.completionReason = DrillCompletionReason::manualExit;
        partial.result.totalWordCount = 40;
        partial.result.wordsCompleted = 8;
        TrainingResultsView view(partial, history);
        EXPECT_EQ(view.accessibleDescription(),
                  QStringLiteral("WORDS: 8/ 40. Bailed halfway. Here's what we caught before you left. Errors: clean so far."));
        test::renderAndSave(view, QStringLiteral("results-partial"));
    }
}

// Pixels of the accuracy card (the middle card of the standard layout) close to `color`.
int cardPixelsNear(const QImage& image, const QColor& color) {
    const QRect card(290, 226, 220, 150);
    int count = 0;
    for (int y = card.top(); y <= card.bottom(); ++y) {
        for (int x = card.left(); x <= card.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green()) +
                    std::abs(pixel.blue() - color.blue()) < 40) {
                ++count;
            }
        }
    }
    return count;
}

TEST_F(TrainingResultsViewTest, AccuracyCardBreaksTheDrillDownByItsKind) {
    const QColor teal(56, 178, 172), amber(236, 201, 75), orange(237, 137, 54);
    TrainingResultsView::Inputs keys;
    keys.diagnosis.drillType = DrillType::keyFocus;
    keys.diagnosis.target = "e, r, t";
    keys.diagnosis.baselineAccuracy = 72.9;
    keys.result.drillType = DrillType::keyFocus;
    keys.result.targets = {"e", "r", "t"};
    keys.result.accuracy = 88;
    keys.result.wpm = 52;
    keys.result.timeSeconds = 30;
    keys.result.totalWordCount = 20;
    // e clean, r at 85% (amber) with errors, t at 50% (orange).
    keys.result.keyErrors = {{"e", 0, 12}, {"r", 3, 20}, {"t", 5, 10}};
    keys.result.keystrokeLog = thDrill().result.keystrokeLog;
    {
        TrainingResultsView view(keys, history);
        ASSERT_TRUE(view.displayConfig().showKeyBreakdown);
        const QImage before = test::renderAndSave(view, QStringLiteral("results-accuracy-keys"));
        EXPECT_GT(cardPixelsNear(before, teal), 0);
        EXPECT_GT(cardPixelsNear(before, amber), 0);  // r's accuracy and the error counts
        EXPECT_GT(cardPixelsNear(before, orange), 0);
        view.setWeeklyDelta(TargetAccuracyMeasures::WeeklyDelta{70, 81});
        EXPECT_NE(test::renderAndSave(view, QStringLiteral("results-accuracy-keys-weekly")), before);
    }
    const auto kind = [&](DrillType type, const std::string& target) {
        auto in = keys;
        in.diagnosis.drillType = type;
        in.diagnosis.target = target;
        in.result.drillType = type;
        in.result.targets = {target};
        in.result.keyErrors = {};
        return in;
    };
    {
        auto single = kind(DrillType::keyFocus, "t");
        single.result.keyErrors = {{"t", 1, 10}};
        TrainingResultsView view(single, history);
        test::renderAndSave(view, QStringLiteral("results-accuracy-single-key"));
    }
    {
        // T→H slipped once (90%, amber), H→E clean (teal); nothing is below 80.
        TrainingResultsView view(kind(DrillType::trigramFlow, "the"), history);
        const QImage image = test::renderAndSave(view, QStringLiteral("results-accuracy-trigram-pairs"));
        EXPECT_GT(cardPixelsNear(image, teal), 0);
        EXPECT_EQ(cardPixelsNear(image, orange), 0);
    }
    {
        auto words = kind(DrillType::wordReplay, "their");
        words.result.wordAccuracies = std::map<std::string, double>{{"their", 70}, {"there", 96}, {"then", 90}, {"them", 100}};
        TrainingResultsView view(words, history);
        const QImage image = test::renderAndSave(view, QStringLiteral("results-accuracy-words"));
        EXPECT_GT(cardPixelsNear(image, orange), 0);
        // A set of weak words: the week's line is its first word's, under that word's name.
        auto set = words;
        set.diagnosis.target = "their, there, then, them";
        TrainingResultsView setView(set, history);
        setView.setWeeklyDelta(TargetAccuracyMeasures::WeeklyDelta{100, 50});
        test::renderAndSave(setView, QStringLiteral("results-accuracy-word-set-weekly"));
    }
    for (const auto& [type, name] : {std::pair{DrillType::slowBurn, "slow-burn"}, std::pair{DrillType::speedLadder, "speed-ladder"},
                                     std::pair{DrillType::onboarding, "onboarding"}}) {
        auto speed = kind(type, "speed");
        speed.result.wpm = type == DrillType::slowBurn ? 94.2 : 52;
        speed.result.wordsCompleted = 14;
        TrainingResultsView view(speed, history);
        const QImage image = test::renderAndSave(view, QStringLiteral("results-accuracy-%1").arg(name));
        if (type == DrillType::slowBurn) {
            EXPECT_GT(cardPixelsNear(image, amber), 0);  // went over the cap
        }
    }
    {
        auto left = keys;
        left.result.completionReason = DrillCompletionReason::manualExit;
        left.result.wordsCompleted = 12;
        TrainingResultsView view(left, history);
        test::renderAndSave(view, QStringLiteral("results-accuracy-partial"));
    }
}


TEST_F(TrainingResultsViewTest, RestingOnAKeyOrWordRowOpensItsProgressPanel) {
    TrainingResultsView::Inputs keys;
    keys.diagnosis.drillType = DrillType::keyFocus;
    keys.diagnosis.target = "e, r, t";
    keys.diagnosis.baselineAccuracy = 72.9;
    keys.result.drillType = DrillType::keyFocus;
    keys.result.targets = {"e", "r", "t"};
    keys.result.accuracy = 88;
    keys.result.wpm = 52;
    keys.result.timeSeconds = 30;
    keys.result.totalWordCount = 20;
    keys.result.keyErrors = {{"e", 0, 12}, {"r", 3, 20}, {"t", 5, 10}};
    keys.result.keystrokeLog = thDrill().result.keystrokeLog;
    keys.result.keystrokeLog.push_back(stroke("r", 20));
    TrainingResultsView view(keys, history);
    view.setTargetProgress({ResultsHistory::ProgressMap{{"r", {80.0, 87.5}}}, std::nullopt});
    view.show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    test::renderAndSave(view, QStringLiteral("results-hover-rows"));
    const auto rows = view.hoverRows();
    ASSERT_EQ(rows.size(), 3u);
    QRectF rowR;
    for (const auto& [id, rect] : rows) {
        EXPECT_TRUE(QRectF(view.rect()).contains(rect)) << id;
        if (id == "baseline.hover.r") rowR = rect;
    }
    ASSERT_FALSE(rowR.isEmpty());
    // The row is where the accuracy card, the second of three, paints it.
    EXPECT_TRUE(QRectF(40 + 700 / 3.0 + 10, 222, 700 / 3.0, 160).contains(rowR)) << rowR.x() << "," << rowR.y();
    EXPECT_EQ(TrainingResultsView::anchorIndex(rowR.center(), rowR), 0);
    EXPECT_FALSE(TrainingResultsView::anchorIndex(rowR.bottomRight() + QPointF(1, 1), rowR));

    const QPointF at = rowR.center();
    QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    FloatingPanel& hover = FloatingPanels::hoverPanel();
    ASSERT_TRUE(hover.isShown());
    auto* panel = hover.findChild<TargetProgressPanel*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->content().deltaText, "+8 pts");
    EXPECT_EQ(panel->content().progressLine, "real 80% → 87%");
    EXPECT_EQ(panel->content().realLegend, "real 72%");
    EXPECT_EQ(panel->width(), TargetProgressPanel::kWidth);
    test::renderAndSave(hover, QStringLiteral("results-hover-key-panel"));

    const QPointF away(5, 5);
    QMouseEvent leave(QEvent::MouseMove, away, view.mapToGlobal(away), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(hover.isShown());

    // A word row without progress: a first drill, without real typing.
    auto words = keys;
    words.diagnosis.drillType = DrillType::wordReplay;
    words.diagnosis.target = "Their";
    words.result.drillType = DrillType::wordReplay;
    words.result.targets = {"Their"};
    words.result.keyErrors = {};
    words.result.wordAccuracies = std::map<std::string, double>{{"Their", 70}};
    TrainingResultsView wordView(words, history);
    test::renderAndSave(wordView, QStringLiteral("results-hover-word-rows"));
    const auto content = wordView.hoverPanelContent("word.hover.Their");
    ASSERT_TRUE(content);
    EXPECT_EQ(content->deltaText, "First drill!");
    EXPECT_FALSE(content->realLegend);
    TargetProgressPanel wordPanel(*content);
    test::renderAndSave(wordPanel, QStringLiteral("results-hover-word-panel"));
}

TEST_F(TrainingResultsViewTest, ThePlansNextStepReplacesACandidateButNotAPlanSessionsNext) {
    auto in = thDrill();
    DrillDiagnosis candidate;
    candidate.drillType = DrillType::keyFocus;
    candidate.target = "q";
    DrillDiagnosis planned;
    planned.drillType = DrillType::wordReplay;
    planned.target = "their";
    {
        TrainingResultsView view(in, history);
        view.setNextDrillCandidates({candidate});
        ASSERT_EQ(view.nextDiagnosis()->target, "q");
        view.setPlannedNextDiagnosis(planned);
        EXPECT_EQ(view.nextDiagnosis()->target, "their");
        view.setNextDrillCandidates({candidate});
        EXPECT_EQ(view.nextDiagnosis()->target, "their");
    }
    in.planNextDiagnosis = candidate;
    in.isPlanSession = true;
    TrainingResultsView view(in, history);
    view.setPlannedNextDiagnosis(planned);
    EXPECT_EQ(view.nextDiagnosis()->target, "q");
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// Pixels in `rect` whose colour leans amber (strong red and green, little blue) or teal.
int amberPixels(const QImage& image, const QRectF& rect) {
    int count = 0;
    for (int y = static_cast<int>(rect.top()); y < static_cast<int>(rect.bottom()); ++y) {
        for (int x = static_cast<int>(rect.left()); x < static_cast<int>(rect.right()); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.red() > 120 && p.green() > 100 && p.blue() < p.green() / 2) ++count;
        }
    }
    return count;
}
int tealPixels(const QImage& image, const QRectF& rect) {
    int count = 0;
    for (int y = static_cast<int>(rect.top()); y < static_cast<int>(rect.bottom()); ++y) {
        for (int x = static_cast<int>(rect.left()); x < static_cast<int>(rect.right()); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.green() > 80 && p.blue() > 75 && p.red() < p.green() / 2) ++count;
        }
    }
    return count;
}

TrainingResultsView::Inputs gauntletDrill() {
    TrainingResultsView::Inputs in;
    in.diagnosis.drillType = DrillType::keyFocus;
    in.diagnosis.target = "t";
    in.diagnosis.exerciseFormat = DrillFormat::gauntlet;
    DrillResult& r = in.result;
    r.drillType = DrillType::keyFocus;
    r.exerciseFormat = DrillFormat::gauntlet;
    r.accuracy = 93;
    r.wpm = 51;
    r.timeSeconds = 84;
    r.gauntletTimeMs = 83456;
    r.gauntletCheckpointSplitsMs = std::vector<std::int64_t>{5000, 12000, 0};
    r.gauntletResetsPerCheckpoint = std::vector<int>{0, 2};
    r.gauntletHardestWord = "alpha";
    r.gauntletHardestWordResetCount = 3;
    r.gauntletHardestWordTopErrorKey = "t";
    r.gauntletResetCountPerWord = std::map<std::string, int>{{"alpha", 3}, {"beta", 1}, {"gamma", 2}, {"delta", 0}};
    r.keyErrors = {{"t", 3, 13}, {"h", 1, 11}, {"e", 1, 20}, {"a", 0, 0}};
    r.keystrokeLog = {stroke("h", 0), stroke("t", 0.4567), stroke("e", 0.6)};
    return in;
}

// A hover panel as it shows: the floating window that holds it, with the
// surface and padding that window paints.
void savePanel(QWidget& panel, const QString& name) {
    QWidget& window = *panel.window();
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    window.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    test::saveScreenshot(image, name);
    EXPECT_EQ(image.pixelColor(6, image.height() / 2), tokens::backgroundDeep()) << name.toStdString();
}

// The hover panel a pointer resting on the card opens.
GauntletHoverPanel* hoverOver(TrainingResultsView& view, int card) {
    const QPointF at = TrainingResultsView::gauntletCardRect(card).center();
    QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    FloatingPanel& hover = FloatingPanels::hoverPanel();
    return hover.isShown() ? hover.findChild<GauntletHoverPanel*>() : nullptr;
}

}  // namespace

TEST_F(TrainingResultsViewTest, AGauntletShowsItsClearTimeAndThreeCardsEachWithAPanel) {
    TrainingResultsView view(gauntletDrill(), history);
    ASSERT_EQ(view.layout(), TrainingResultsView::Layout::gauntlet);
    EXPECT_EQ(view.accessibleDescription(),
              QStringLiteral("CLEAR TIME: 1:23. Analyzing your results... Stuck on alpha, 3 resets."));
    test::renderAndSave(view, QStringLiteral("results-gauntlet"));

    // The last session 2.5 s slower: the change line under the clear time.
    DrillSession last;
    last.id = 7;
    last.drillType = "keyFocus";
    last.drillFormat = "gauntlet";
    last.targets = "t";
    last.durationMs = 83456 + 2500;
    last.timestamp = 1;
    view.setHistory({last});
    view.setCoaching(ResultsCoachingLines{"Cleared all five checkpoints", "",
                                          "Checkpoint two cost you most: slow down on the reach to t and the run "
                                          "will hold. The other checkpoints were steady, and the words you reset "
                                          "on share the same first finger, so the fix is one habit, not five. "
                                          "Try it again while the feel is fresh."});
    ASSERT_TRUE(view.lastSession());
    EXPECT_TRUE(view.accessibleDescription().contains(QStringLiteral("2s faster than last session.")));
    {
        // A classic drill of the same key, newer and 17 s quicker, is no gauntlet to compare with.
        TrainingResultsView classicBefore(gauntletDrill(), history);
        DrillSession classic = last;
        classic.drillFormat = "classic";
        classic.durationMs = 83456 - 17000;
        classicBefore.setHistory({classic});
        EXPECT_FALSE(classicBefore.lastSession());
        EXPECT_FALSE(classicBefore.accessibleDescription().contains(QStringLiteral("last session")));
        test::renderAndSave(classicBefore, QStringLiteral("results-gauntlet-after-a-classic-drill"));
    }
    view.show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    const QImage image = test::renderAndSave(view, QStringLiteral("results-gauntlet-filled"));

    // The cards row is 160 high under the 210-point hero row; the buttons 10 below it,
    // a region toasts keep clear of.
    EXPECT_EQ(TrainingResultsView::gauntletCardRect(0), QRectF(40, 222, (720 - 20) / 3.0, 160));
    EXPECT_DOUBLE_EQ(TrainingResultsView::gauntletCardRect(2).right(), 760);
    ASSERT_TRUE(view.gauntletButtonsRegion());
    EXPECT_TRUE(view.gauntletButtonsRegion()->isVisible());
    EXPECT_EQ(view.gauntletButtonsRegion()->geometry().top(), 392);
    EXPECT_TRUE(view.gauntletButtonsRegion()->geometry().contains(view.tryAgainButton()->geometry()));
    // The reset checkpoint's bar is amber; the others teal.
    EXPECT_GT(amberPixels(image, TrainingResultsView::gauntletCardRect(1)), 100);
    EXPECT_GT(tealPixels(image, TrainingResultsView::gauntletCardRect(1)), 100);

    struct Case {
        int card;
        GauntletResultCards::Card kind;
        QStringList lines;
        const char* shot;
    } const cases[] = {
        {0, GauntletResultCards::Card::stuckOn,
         {"Total resets: 6", "alpha 3 resets", "gamma 2 resets", "beta 1 reset", "delta 0 resets"},
         "results-gauntlet-stuck-on-panel"},
        {1, GauntletResultCards::Card::splits, {"C1 0:05", "C2 0:12 2 resets", "C3 0:00"},
         "results-gauntlet-splits-panel"},
        {2, GauntletResultCards::Card::keyFocus,
         {"ALL KEYS", "T 76% 456ms 3 err", "H 90% 1 err", "E 95% 1 err", "A 100%"}, "results-gauntlet-key-panel"},
    };
    for (const auto& c : cases) {
        auto* panel = hoverOver(view, c.card);
        ASSERT_TRUE(panel) << c.shot;
        EXPECT_EQ(panel->card(), c.kind);
        EXPECT_EQ(panel->lines(), c.lines);
        EXPECT_GE(panel->width(), c.kind == GauntletResultCards::Card::stuckOn ? 160 : 180);
        savePanel(*panel, QString::fromLatin1(c.shot));
    }
    const QPointF away(5, 5);
    QMouseEvent leave(QEvent::MouseMove, away, view.mapToGlobal(away), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(FloatingPanels::hoverPanel().isShown());
}

TEST_F(TrainingResultsViewTest, AGauntletsCardsOpenNothingUntilTheyAreRevealed) {
    setMotionReducedForTesting(false);
    TrainingResultsView view(gauntletDrill(), history);
    view.show();
    EXPECT_FALSE(hoverOver(view, 1));
    EXPECT_FALSE(view.gauntletButtonsRegion()->isVisible());
    ASSERT_EVENTUALLY(view.tryAgainButton()->isVisible(), 5000);
    EXPECT_TRUE(view.gauntletButtonsRegion()->isVisible());
    EXPECT_TRUE(test::waitForAnimationsToEnd(view));  // the last fades settle
    test::renderAndSave(view, QStringLiteral("results-gauntlet-revealed"));
    EXPECT_TRUE(hoverOver(view, 1));
}

TEST_F(TrainingResultsViewTest, ACleanGauntletReadsCleanRunWithoutExtraKeys) {
    auto clean = gauntletDrill();
    DrillResult& r = clean.result;
    r.gauntletTimeMs.reset();
    r.timeSeconds = 65.9;
    r.gauntletHardestWord.reset();
    r.gauntletHardestWordResetCount.reset();
    r.gauntletHardestWordTopErrorKey.reset();
    r.gauntletResetCountPerWord.reset();
    r.gauntletResetsPerCheckpoint = std::vector<int>{0, 0, 0};
    r.keyErrors = {{"t", 0, 13}, {"h", 0, 11}};
    TrainingResultsView view(clean, history);
    EXPECT_EQ(view.accessibleDescription(), QStringLiteral("CLEAR TIME: 1:05. Analyzing your results... Clean run."));
    view.show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    const QImage image = test::renderAndSave(view, QStringLiteral("results-gauntlet-clean"));
    EXPECT_EQ(amberPixels(image, TrainingResultsView::gauntletCardRect(1)), 0);
    EXPECT_GT(tealPixels(image, TrainingResultsView::gauntletCardRect(0)), 50);  // "Clean run"

    auto* stuck = hoverOver(view, 0);
    ASSERT_TRUE(stuck);
    EXPECT_EQ(stuck->lines(), QStringList{QStringLiteral("Total resets: 0")});
    auto* keys = hoverOver(view, 2);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->lines(), QStringList{QStringLiteral("No additional keys")});
    savePanel(*keys, QStringLiteral("results-gauntlet-no-additional-keys"));
    // Off the cards nothing opens.
    const QPointF gap = TrainingResultsView::gauntletCardRect(0).topRight() + QPointF(5, 20);
    QMouseEvent move(QEvent::MouseMove, gap, view.mapToGlobal(gap), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    EXPECT_FALSE(FloatingPanels::hoverPanel().isShown());
}

}  // namespace tarnwick
