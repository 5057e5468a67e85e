// The results screen in every layout and onboarding's screens, in the real
// window with the longest texts they meet: each text drawn fits where it is
// drawn or was drawn elided, and no text lies on another. Each screen leaves
// its picture as textfit-<screen>.png (with the face's name when it is not
// Inter). CTest runs these once with the program's faces and once with
// fontconfig hiding them (the desktop's DejaVu Sans).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include "tests/ui/support/Animations.hpp"
#include "tests/ui/support/Screenshots.hpp"
#include "tests/ui/support/TextFitAudit.hpp"
#include "tests/ui/support/WindowFrame.hpp"
#include "drills/DrillTargetMetadata.hpp"
#include "results/DrillResultCopy.hpp"
#include "results/TrainingResultsFigures.hpp"
#include "ui/drill/TrainingDrillView.hpp"
#include "ui/onboarding/OnboardingModel.hpp"
#include "ui/onboarding/OnboardingPersonalWelcomeScreen.hpp"
#include "ui/onboarding/OnboardingView.hpp"
#include "ui/results/DrillRepChart.hpp"
#include "ui/results/TrainingResultsView.hpp"
#include "ui/shared/Backgrounds.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/FloatingPanel.hpp"
#include "ui/shared/FloatingPanels.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/ShortcutHints.hpp"

// Its own namespace: the test sources are compiled in unity batches.
namespace tarnwick::results_text_fit {
namespace {

// The picture's name: the screen, and the face when it is not the program's own.
QString shotName(const QString& screen) {
    const QString family = QFontInfo(tokens::system13Regular()).family();
    const QString face = family == QLatin1String("Inter")
                             ? QString()
                             : QLatin1Char('-') + family.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    return QStringLiteral("textfit-") + screen + face;
}

void settle() {
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Audits `window` (the main window, or a floating panel) as it stands, saves
// its picture and fails the test on every text that does not fit.
void expectFits(QWidget& window, const QString& screen) {
    settle();
    // On a dark backdrop, as the translucent floating panels show on the window.
    QImage picture(window.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(12, 18, 20));
    window.render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    test::saveScreenshot(picture, shotName(screen));
    const test::TextFitReport report = test::auditTextFit(window);
    EXPECT_FALSE(report.texts.empty()) << screen.toStdString() << ": no text recorded";
    EXPECT_TRUE(report.problems.isEmpty()) << report.describe(screen).toStdString();
}

struct ReducedMotion {
    ReducedMotion() { setMotionReducedForTesting(true); }
    ~ReducedMotion() { setMotionReducedForTesting(std::nullopt); }
};

// A pointer resting at `at` of `widget`, as the window delivers it.
void restAt(QWidget& widget, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
    settle();
}

// ---- drills to show

DrillKeystroke stroke(const std::string& ch, double t, bool correct = true, std::string typed = {}) {
    DrillKeystroke k;
    k.character = ch;
    k.typedCharacter = typed.empty() ? ch : typed;
    k.timestamp = t;
    k.correct = correct;
    return k;
}

// A flow drill of `words` reps of `word` over the pair or triple `target`,
// the third rep slipped on its first letter.
TrainingResultsView::Inputs flowDrill(DrillType type, const std::string& target, const std::string& word, int words,
                                      int total) {
    TrainingResultsView::Inputs in;
    in.diagnosis.drillType = type;
    in.diagnosis.target = target;
    DrillResult& r = in.result;
    r.drillType = type;
    r.targets = {target};
    r.totalWordCount = total;
    r.accuracy = 97.4;
    r.wpm = 148.6;
    double t = 0;
    int index = 0;
    for (int i = 0; i < words; ++i) {
        DrillWordResult w;
        w.word = word;
        const double step = 0.12 + 0.02 * (i % 4);
        for (std::size_t k = 0; k < word.size(); ++k) {
            const bool slip = i == 2 && k == 0;
            w.keystrokes.push_back(stroke(word.substr(k, 1), t + step * double(k), !slip, slip ? "r" : ""));
            w.keystrokes.back().expectedIndex = index++;
        }
        for (const auto& k : w.keystrokes) r.keystrokeLog.push_back(k);
        r.keystrokeLog.push_back(stroke(" ", t + step * double(word.size())));
        r.keystrokeLog.back().expectedIndex = index++;
        t += step * double(word.size() + 1);
        r.wordResults.push_back(w);
        r.drillText += word + " ";
    }
    r.keyErrors = {{target.substr(0, 1), 1, words}};
    r.timeSeconds = t;
    return in;
}

// A key drill over three keys with a rhythm to draw.
TrainingResultsView::Inputs keyDrill() {
    TrainingResultsView::Inputs in = flowDrill(DrillType::bigramFlow, "th", "the", 10, 10);
    in.diagnosis.drillType = DrillType::keyFocus;
    in.diagnosis.target = "e, r, t";
    in.diagnosis.baselineAccuracy = 72.9;
    DrillResult& r = in.result;
    r.drillType = DrillType::keyFocus;
    r.targets = {"e", "r", "t"};
    r.accuracy = 88.8;
    r.wpm = 148.6;
    r.errors = 1234;
    r.timeSeconds = 3725;
    r.totalWordCount = 2000;
    r.keyErrors = {{"e", 0, 1200}, {"r", 321, 2000}, {"t", 555, 1000}};
    r.wordResults.clear();  // no reps: whatever the kind, the standard layout
    return in;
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
    r.timeSeconds = 3725;
    r.gauntletTimeMs = 3'725'456;
    r.gauntletCheckpointSplitsMs = std::vector<std::int64_t>{605'000, 1'212'000, 1'830'000, 2'500'000, 3'725'456};
    r.gauntletResetsPerCheckpoint = std::vector<int>{0, 12, 3, 0, 27};
    r.gauntletHardestWord = "Gesundheitsministerium";
    r.gauntletHardestWordResetCount = 27;
    r.gauntletHardestWordTopErrorKey = "ß";
    r.gauntletResetCountPerWord = std::map<std::string, int>{
        {"Gesundheitsministerium", 27}, {"unfortunately", 12}, {"Donaudampfschifffahrt", 3}, {"their", 0}};
    r.keyErrors = {{"t", 30, 1300}, {"h", 12, 1100}, {"e", 1, 2000}, {"ß", 27, 90}};
    r.keystrokeLog = {stroke("h", 0), stroke("t", 0.4567), stroke("e", 0.6)};
    return in;
}

// The longest of the texts the results screen says, as coaching gives them.
const ResultsCoachingLines kLongCoaching{
    "Also, session 1. Now we can track progress on every key you drilled today.",
    "Didn't feel right? No worries -- that one doesn't count toward your progress.",
    "Checkpoint two cost you most: slow down on the reach to t and the run will hold. The other checkpoints were "
    "steady, and the words you reset on share the same first finger, so the fix is one habit, not five."};

// A long next target, with the longest explanation a diagnosis gives.
DrillDiagnosis longNextDrill(DrillType type = DrillType::wordReplay) {
    DrillDiagnosis next;
    next.drillType = type;
    next.target = "Gesundheitsministerium, Donaudampfschifffahrt";
    next.explanation =
        "You slip on this word in everyday typing more than on any other, most often on the reach from s to c, "
        "and it costs you about four seconds a day.";
    return next;
}

// The widest of a verdict's headline (or subcopy) variants, filled with long figures.
std::string widestCopy(const std::vector<DrillResultCopy::Variant>& pool, const QFont& font, const std::string& pair) {
    DrillResultCopy::Data data;
    data.pair = pair;
    data.accuracy = 100;
    data.baselineAccuracy = 88;
    data.delta = 12;
    data.hasValidDelta = true;
    data.cleanCount = 99;
    data.totalCount = 100;
    data.slipCount = 1;
    data.nextTarget = "Gesundheitsministerium";
    data.nextAccuracy = 88;
    data.completedCount = 100;
    std::string widest;
    qreal widestWidth = -1;
    const QFontMetricsF metrics(font);
    for (const auto& variant : pool) {
        const std::string text = DrillResultCopy::fill(variant.templateText, data);
        const qreal width = metrics.horizontalAdvance(QString::fromStdString(text));
        if (width > widestWidth) {
            widest = text;
            widestWidth = width;
        }
    }
    return widest;
}

// A results screen in the real window.
struct ResultsScreen {
    ReducedMotion motion;
    DrillResultCopy::InMemoryHistory history;
    test::WindowFrame frame;
    std::unique_ptr<TrainingResultsView> view;

    explicit ResultsScreen(TrainingResultsView::Inputs inputs) {
        view = std::make_unique<TrainingResultsView>(std::move(inputs), history);
        frame.setScreen(MainWindowSurface::Kind::results, *view);
        frame.show();
        view->finishReveal();
        settle();
    }
    ~ResultsScreen() {
        FloatingPanels::hoverPanel().orderOut();
        frame.window().hide();
        settle();
    }
    QWidget& window() { return frame.window(); }
    // Ctrl held (or let go): the key badges over the buttons.
    void holdCtrl(bool held) {
        shortcutHintState(&frame.window()).modifierChanged(held);
        settle();
    }
};

// ---- the rep-series layout

TEST(ResultsTextFit, TheRepSeriesLayoutInEveryVerdictWithItsLongestCopy) {
    const PreDrillSnapshot graduated{{95, false, true}, CampaignState::graduated(4, 9), 40, std::nullopt, 3};
    const PreDrillSnapshot rising{{80, false, true}, CampaignState::rising(5), 40, std::nullopt, 3};
    const PreDrillSnapshot suppressed{{60, false, false}, CampaignState::suppressed(), 40, std::nullopt, 3};
    struct Case {
        const char* name;
        DrillType type;
        const char* target;
        const char* word;
        PreDrillSnapshot snapshot;
        DrillCompletionReason reason;
        int words, total;
        ResultVerdict verdict;
    } const cases[] = {
        {"first-read", DrillType::bigramFlow, "th", "the", {}, DrillCompletionReason::textExhausted, 10, 10,
         ResultVerdict::firstLook},
        {"mastered", DrillType::bigramFlow, "th", "the", graduated, DrillCompletionReason::textExhausted, 10, 10,
         ResultVerdict::mastered},
        {"not-mastered", DrillType::trigramFlow, "the", "there", rising, DrillCompletionReason::textExhausted, 12, 12,
         ResultVerdict::notMastered},
        {"shaky", DrillType::bigramFlow, "th", "the", suppressed, DrillCompletionReason::textExhausted, 10, 10,
         ResultVerdict::shaky},
        {"stopped-early", DrillType::trigramFlow, "the", "there", graduated, DrillCompletionReason::timerElapsed, 4, 12,
         ResultVerdict::escapedEarly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = flowDrill(c.type, c.target, c.word, c.words, c.total);
        in.snapshot = c.snapshot;
        in.result.completionReason = c.reason;
        if (c.verdict == ResultVerdict::shaky) in.result.keyErrors = {{"t", 4, 10}};
        DrillResultCopy::InMemoryHistory fresh;
        in.payload = TrainingResultsPayload::make(in.result, in.diagnosis, in.snapshot, fresh, std::nullopt);
        ASSERT_TRUE(in.payload->series);
        ASSERT_EQ(in.payload->verdict, c.verdict);
        const std::string pair = TrainingResultsFigures::pairLabel(in.diagnosis.targetMetadata());
        in.payload->headline.text =
            widestCopy(DrillResultCopy::headlineVariants().at(c.verdict), tokens::system30Bold(), pair);
        in.payload->subcopy.text =
            widestCopy(DrillResultCopy::subcopyVariants().at(c.verdict), tokens::system14Regular(), pair);
        ResultsScreen screen(std::move(in));
        ASSERT_EQ(screen.view->layout(), TrainingResultsView::Layout::repSeries);
        // The footer names the plan's next target, as long as targets get.
        screen.view->setNextPlannedTarget({"Gesundheitsministerium, Donaudampfschifffahrt", 88, {}});
        screen.view->setNextDrillCandidates({longNextDrill()});
        expectFits(screen.window(), QStringLiteral("results-rep-%1").arg(QLatin1String(c.name)));
        screen.holdCtrl(true);
        expectFits(screen.window(), QStringLiteral("results-rep-%1-ctrl-held").arg(QLatin1String(c.name)));
        screen.holdCtrl(false);

        // The chart's hover panel on the slipped rep.
        if (DrillRepChart* chart = screen.view->repChart(); chart && c.words > 2) {
            restAt(*chart, chart->slotRect(2).center());
            FloatingPanel& hover = FloatingPanels::hoverPanel();
            ASSERT_TRUE(hover.isShown());
            expectFits(hover, QStringLiteral("results-rep-%1-hover").arg(QLatin1String(c.name)));
        }
    }
}

TEST(ResultsTextFit, TheRepSeriesLayoutWhileItsSeriesIsRead) {
    auto in = flowDrill(DrillType::bigramFlow, "th", "the", 10, 10);
    DrillResultCopy::InMemoryHistory fresh;
    in.payload = TrainingResultsPayload::make(in.result, in.diagnosis, in.snapshot, fresh, std::nullopt);
    in.payload->series.reset();
    ResultsScreen screen(std::move(in));
    expectFits(screen.window(), QStringLiteral("results-rep-reading"));
}

// ---- the standard layout

TEST(ResultsTextFit, TheStandardLayoutWithLongCoachingAndEveryAccuracyCard) {
    const auto kind = [](DrillType type, const std::string& target) {
        auto in = keyDrill();
        in.diagnosis.drillType = type;
        in.diagnosis.target = target;
        in.result.drillType = type;
        in.result.targets = {target};
        in.result.keyErrors = {};
        return in;
    };
    auto words = kind(DrillType::wordReplay, "Gesundheitsministerium");
    words.result.wordAccuracies = std::map<std::string, double>{
        {"Gesundheitsministerium", 70}, {"Donaudampfschifffahrt", 96}, {"unfortunately", 90}, {"their", 100}};
    auto slowBurn = kind(DrillType::slowBurn, "speed");
    slowBurn.result.wpm = 194.2;
    auto ladder = kind(DrillType::speedLadder, "speed");
    ladder.result.wordsCompleted = 1400;
    auto single = kind(DrillType::keyFocus, "t");
    single.result.keyErrors = {{"t", 555, 1000}};
    struct Case {
        const char* name;
        TrainingResultsView::Inputs inputs;
    } const cases[] = {
        {"keys", keyDrill()},
        {"single-key", single},
        {"pairs", kind(DrillType::trigramFlow, "the")},
        {"words", words},
        {"rhythm", kind(DrillType::rhythmBuilder, "rhythm")},
        {"slow-burn", slowBurn},
        {"speed-ladder", ladder},
        {"onboarding", kind(DrillType::onboarding, "onboarding")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsScreen screen(c.inputs);
        ASSERT_EQ(screen.view->layout(), TrainingResultsView::Layout::standard);
        expectFits(screen.window(), QStringLiteral("results-standard-%1-analyzing").arg(QLatin1String(c.name)));
        screen.view->setCoaching(kLongCoaching);
        screen.view->setWeeklyDelta(TargetAccuracyMeasures::WeeklyDelta{12.5, 99.5});
        DrillSession last;
        last.id = 1;
        last.drillType = std::string(rawValueOf(c.inputs.result.drillType));
        last.drillFormat = "classic";
        last.targets = c.inputs.diagnosis.target;
        last.accuracyPct = 11.1;
        last.wpm = 12.3;
        last.durationMs = 1000;
        last.timestamp = 1;
        screen.view->setHistory({last});
        expectFits(screen.window(), QStringLiteral("results-standard-%1").arg(QLatin1String(c.name)));
    }
}

TEST(ResultsTextFit, TheSuggestedNextCardAndItsButtonWithLongTargets) {
    for (const DrillType type : {DrillType::wordReplay, DrillType::bigramFlow, DrillType::contrast}) {
        auto in = keyDrill();
        in.diagnosis.drillType = DrillType::rhythmBuilder;
        in.diagnosis.target = "rhythm";
        in.result.drillType = DrillType::rhythmBuilder;
        in.result.targets = {"rhythm"};
        ResultsScreen screen(std::move(in));
        ASSERT_TRUE(screen.view->displayConfig().showNextDrill);
        const QString name = QStringLiteral("results-suggested-next-%1").arg(QLatin1String(rawValueOf(type)));
        if (type == DrillType::wordReplay) expectFits(screen.window(), QStringLiteral("results-all-caught-up"));
        screen.view->setCoaching(kLongCoaching);
        screen.view->setNextDrillCandidates({longNextDrill(type)});
        ASSERT_TRUE(screen.view->nextDiagnosis());
        expectFits(screen.window(), name);
        screen.holdCtrl(true);
        expectFits(screen.window(), name + QStringLiteral("-ctrl-held"));
    }
    // A plan's next step names its target on the button.
    auto in = keyDrill();
    in.diagnosis.drillType = DrillType::rhythmBuilder;
    in.result.drillType = DrillType::rhythmBuilder;
    in.planNextDiagnosis = longNextDrill();
    ResultsScreen screen(std::move(in));
    expectFits(screen.window(), QStringLiteral("results-suggested-next-planned"));
}

TEST(ResultsTextFit, APersonalBestBadgeBesideLongCoaching) {
    auto in = keyDrill();
    in.result.accuracy = 99.9;
    DrillSession earlier;
    earlier.id = 1;
    earlier.drillType = "keyFocus";
    earlier.drillFormat = "classic";
    earlier.targets = in.diagnosis.target;
    earlier.accuracyPct = 80;
    earlier.wpm = 40;
    earlier.timestamp = 1;
    DrillSession current = earlier;  // the drill itself, stored first
    current.id = 2;
    current.accuracyPct = 99.9;
    current.wpm = 148.6;
    current.timestamp = 2;
    ResultsScreen screen(std::move(in));
    screen.view->setCoaching(kLongCoaching);
    screen.view->setHistory({current, earlier});
    ASSERT_TRUE(screen.view->pbVisible());
    expectFits(screen.window(), QStringLiteral("results-personal-best"));
}

TEST(ResultsTextFit, DrillsLeftEarlyInEachLayout) {
    struct Case {
        const char* name;
        int completed, total;
    } const cases[] = {{"at-once", 1, 2000}, {"halfway", 800, 2000}, {"nearly-done", 1900, 2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = keyDrill();
        in.result.completionReason = DrillCompletionReason::manualExit;
        in.result.totalWordCount = c.total;
        in.result.wordsCompleted = c.completed;
        ResultsScreen screen(std::move(in));
        expectFits(screen.window(), QStringLiteral("results-left-early-%1").arg(QLatin1String(c.name)));
    }
    auto gauntlet = gauntletDrill();
    gauntlet.result.completionReason = DrillCompletionReason::manualExit;
    gauntlet.result.gauntletCheckpointSplitsMs = std::vector<std::int64_t>{605'000, 1'212'000};
    ResultsScreen screen(std::move(gauntlet));
    expectFits(screen.window(), QStringLiteral("results-left-early-gauntlet"));
}

TEST(ResultsTextFit, ThePreviewOfADrillNotStored) {
    auto in = keyDrill();
    in.persistsResults = false;
    ResultsScreen screen(std::move(in));
    expectFits(screen.window(), QStringLiteral("results-preview"));
}

// ---- the gauntlet layout

TEST(ResultsTextFit, TheGauntletLayoutItsCardsAndTheirPanels) {
    ResultsScreen screen(gauntletDrill());
    ASSERT_EQ(screen.view->layout(), TrainingResultsView::Layout::gauntlet);
    expectFits(screen.window(), QStringLiteral("results-gauntlet-analyzing"));
    DrillSession last;
    last.id = 7;
    last.drillType = "keyFocus";
    last.drillFormat = "gauntlet";
    last.targets = "t";
    last.durationMs = 3'725'456 + 1'234'500;
    last.timestamp = 1;
    screen.view->setHistory({last});
    screen.view->setCoaching(kLongCoaching);
    expectFits(screen.window(), QStringLiteral("results-gauntlet"));
    for (int card = 0; card < 3; ++card) {
        SCOPED_TRACE(card);
        restAt(*screen.view, TrainingResultsView::gauntletCardRect(card).center());
        FloatingPanel& hover = FloatingPanels::hoverPanel();
        ASSERT_TRUE(hover.isShown());
        expectFits(hover, QStringLiteral("results-gauntlet-panel-%1").arg(card));
    }
}

// ---- the target-progress panel

TEST(ResultsTextFit, TheTargetProgressPanelsOfKeysAndLongWords) {
    auto keys = keyDrill();
    auto words = keyDrill();
    words.diagnosis.drillType = DrillType::wordReplay;
    words.diagnosis.target = "Gesundheitsministerium";
    words.result.drillType = DrillType::wordReplay;
    words.result.targets = {"Gesundheitsministerium"};
    words.result.keyErrors = {};
    words.result.wordAccuracies =
        std::map<std::string, double>{{"Gesundheitsministerium", 12.5}, {"Donaudampfschifffahrt", 100}};
    struct Case {
        const char* name;
        TrainingResultsView::Inputs inputs;
        ResultsHistory::TargetProgress progress;
    } const cases[] = {
        {"keys", keys, {ResultsHistory::ProgressMap{{"r", {12.5, 99.5}}, {"t", {100, 0.5}}}, std::nullopt}},
        {"words",
         words,
         {std::nullopt, ResultsHistory::ProgressMap{{"Gesundheitsministerium", {0.5, 12.5}}}}},
        {"first-drill", words, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsScreen screen(c.inputs);
        screen.view->setTargetProgress(c.progress);
        screen.view->update();
        settle();
        test::auditTextFit(screen.window());  // paints the rows, which record where they are
        const auto rows = screen.view->hoverRows();
        ASSERT_FALSE(rows.empty());
        int shot = 0;
        for (const auto& [id, rect] : rows) {
            SCOPED_TRACE(id);
            restAt(*screen.view, QPointF(-10, -10));
            restAt(*screen.view, rect.center());
            FloatingPanel& hover = FloatingPanels::hoverPanel();
            ASSERT_TRUE(hover.isShown());
            expectFits(hover, QStringLiteral("results-progress-panel-%1-%2").arg(QLatin1String(c.name)).arg(shot++));
        }
    }
}

// ---- onboarding

// The onboarding window from the welcome to the first test's text `text`.
TEST(ResultsTextFit, OnboardingFromTheWelcomeToTheFirstTest) {
    for (std::uint64_t text = 0; text < onboarding::kFirstTestTexts.size(); ++text) {
        SCOPED_TRACE(text);
        ReducedMotion motion;
        OnboardingView::Services services;
        services.playKeyDown = [](const std::string&) {};
        services.permission.isTrusted = [] { return true; };
        services.permission.requestAccess = [] {};
        services.permission.blockedReason = [] { return std::string(); };
        services.fullName = [] { return std::string("Maximilianus Wolfeschlegelsteinhausen"); };
        services.randomIndex = [text](std::uint64_t) { return text; };
        auto view = std::make_unique<OnboardingView>(services, [] {}, [] {});
        test::WindowFrame frame;
        // As the program shows it: its background under the window's toolbar strip too.
        const QPointer<OnboardingView> shown(view.get());
        frame.window().setScreenBackdrop([shown](QPainter& painter, const QRectF& area) {
            if (shown) shown->paintBackground(painter, area);
        });
        view->lendBackground([&frame] { frame.window().updateScreenBackdrop(); });
        frame.setScreen(MainWindowSurface::Kind::onboarding, *view);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame.window()));
        EXPECT_TRUE(test::waitForAnimationsToEnd(frame.window()));
        if (text == 0) expectFits(frame.window(), QStringLiteral("onboarding-welcome"));
        QTest::keyClick(view->screen(), Qt::Key_Return);
        settle();
        ASSERT_EQ(view->currentScreen(), onboarding::OnboardingScreen::permission);
        if (text == 0) expectFits(frame.window(), QStringLiteral("onboarding-permission-granted"));
        QTest::keyClick(view->screen(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return view->currentScreen() == onboarding::OnboardingScreen::typingTest; }, 10000));
        auto* drill = qobject_cast<TrainingDrillView*>(view->screen());
        ASSERT_NE(drill, nullptr);
        // It takes keys once its engine runs, 0.4 s on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return drill->engine().isRunning(); }, 10000));
        EXPECT_FALSE(frame.window().menuBar()->isVisible());
        expectFits(frame.window(), QStringLiteral("onboarding-first-test-%1").arg(text));
        // Most of the text typed, one slip on the way: its last lines show.
        const QString typing = QString::fromStdString(view->typingTestText());
        QTest::keyClick(drill, Qt::Key_X);
        QTest::keyClicks(drill, typing.left(typing.size() - 3));
        settle();
        expectFits(frame.window(), QStringLiteral("onboarding-first-test-%1-typed").arg(text));
        view.reset();
    }
}

TEST(ResultsTextFit, ThePersonalWelcomeWithLongFigures) {
    const auto result = [](double wpm, double accuracy, int errors, double seconds, std::vector<KeyErrorEntry> keys) {
        DrillResult r;
        r.wpm = wpm;
        r.accuracy = accuracy;
        r.errors = errors;
        r.timeSeconds = seconds;
        r.keystrokeLog.resize(1'234'567);
        r.keyErrors = std::move(keys);
        r.drillText = std::string(onboarding::kFirstTestTexts[2]);
        return r;
    };
    struct Case {
        const char* name;
        std::string fullName;
        std::optional<DrillResult> result;
    } const cases[] = {
        {"fast", "Maximilianus Wolfeschlegelsteinhausen", result(188.8, 100, 0, 59.9, {})},
        {"slips", "Wolfeschlegelsteinhausenbergerdorff", result(8.2, 12.3, 1234, 3725, {{"W", 321, 999}, {"M", 222, 999}})},
        {"one-weak-key", "Ada", result(99.9, 96.99, 7, 601, {{"ß", 7, 40}, {"a", 1, 90}})},
        {"no-result", "J", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReducedMotion motion;
        OnboardingPersonalWelcomeScreen screen(c.result, c.fullName, {}, [] {});
        test::WindowFrame frame;
        // The onboarding's background after the grant, as the window shows it behind this screen.
        frame.window().setScreenBackdrop([](QPainter& painter, const QRectF& area) {
            TrainingBackground::paint(painter, area, ResultsMood::neutral);
        });
        frame.setScreen(MainWindowSurface::Kind::onboarding, screen);
        frame.show();
        screen.finishRevealForTesting();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame.window()));
        EXPECT_TRUE(test::waitForAnimationsToEnd(frame.window()));
        expectFits(frame.window(), QStringLiteral("onboarding-personal-welcome-%1").arg(QLatin1String(c.name)));
    }
}

}  // namespace
}  // namespace tarnwick::results_text_fit
