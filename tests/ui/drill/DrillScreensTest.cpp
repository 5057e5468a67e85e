#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "ui/drill/ClassicTypingSurface.hpp"
#include "ui/drill/ContrastDrillView.hpp"
#include "ui/drill/DrillScreenChrome.hpp"
#include "ui/drill/DrillTargetMarks.hpp"
#include "ui/drill/FingerReachDrillView.hpp"
#include "ui/drill/FlashCardDrillView.hpp"
#include "ui/drill/GauntletDrillView.hpp"
#include "ui/drill/SpeedLadderDrillView.hpp"
#include "ui/drill/TrainingSingleLineTextSurface.hpp"
#include "ui/drill/TrainingCaretLayer.hpp"
#include "ui/drill/TrainingDrillView.hpp"
#include "ui/drill/TrainingMistypeViews.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "tests/ui/support/Screenshots.hpp"

namespace tarnwick {
namespace {

std::vector<std::string> chars(const std::string& text) {
    std::vector<std::string> out;
    for (const char c : text) out.emplace_back(1, c);
    return out;
}

std::vector<std::string> lineTexts(const std::vector<std::vector<CharItem>>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        std::string text;
        for (const auto& item : line) text += item.character;
        out.push_back(text);
    }
    return out;
}

TEST(ClassicSurfaceWrapping, BreaksAfterTheLastSpaceOfAFullLineOrHardInsideAWord) {
    struct Case {
        std::string text;
        int maxChars;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {"hello world", 5, {"hello", " ", "world"}},  // the second full line's only space is its first item
        {"ab cd ef", 5, {"ab ", "cd ", "ef"}},
        {"abcd efgh", 5, {"abcd ", "efgh"}},          // a line ending in a space; the next starts empty
        {"abc", 0, {"a", "b", "c"}},                  // narrower than a cell: one character a line
        {"", 5, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lineTexts(wrapCharacters(chars(c.text), c.maxChars)), c.lines) << c.text << " @" << c.maxChars;
    }
    // Indices follow the characters through the breaks.
    const auto lines = wrapCharacters(chars("hello world"), 5);
    EXPECT_EQ(lines[2].front().index, 6);
}

TEST(ClassicSurfaceWrapping, TheCacheIsKeyedByLineLengthAndLayoutVersion) {
    WrappingLineCache cache;
    EXPECT_EQ(cache.lines(chars("ab cd"), 3, 1).size(), 2u);
    // Same version, other characters: the old lines stand (the version must change with the text).
    EXPECT_EQ(cache.lines(chars("abcdefghi"), 3, 1).size(), 2u);
    EXPECT_EQ(cache.lines(chars("abcdefghi"), 3, 2).size(), 3u);
    EXPECT_EQ(cache.lines(chars("abcdefghi"), 9, 2).size(), 1u);
}

DrillDiagnosis diagnosisOf(DrillType type, std::string target) {
    DrillDiagnosis d;
    d.drillType = type;
    d.target = std::move(target);
    return d;
}

TEST(DrillTargetMarksTest, LettersForKeyDrillsIndicesForNGramDrillsNothingOtherwise) {
    using Letters = std::optional<std::set<std::uint8_t>>;
    using Indices = std::optional<std::set<int>>;
    struct Case {
        DrillType type;
        std::string target;
        std::string text;
        Letters letters;
        Indices indices;
    };
    const std::vector<Case> cases{
        {DrillType::keyFocus, "a,S", "as", Letters({'a', 's'}), std::nullopt},
        {DrillType::fingerDrill, "rtf", "x", Letters({'r', 't', 'f'}), std::nullopt},
        {DrillType::keyFocus, "1,;", "a1;", std::nullopt, std::nullopt},  // no letter: no marks
        // "at home" splits t|h at the space: no occurrence there.
        {DrillType::bigramFlow, "th:note", "the Thin at home", std::nullopt, Indices({0, 1, 4, 5})},
        {DrillType::bigramFlow, "ee", "beee", std::nullopt, Indices({1, 2, 3})},  // overlapping windows
        {DrillType::bigramFlow, "ce", "cé", std::nullopt, Indices({0, 1})},        // folded
        {DrillType::trigramFlow, "th", "the", std::nullopt, std::nullopt},         // too short for a trigram
        {DrillType::bigramFlow, "th", "t", std::nullopt, std::nullopt},
        {DrillType::wordReplay, "the", "the", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto marks = DrillTargetMarks::make(diagnosisOf(c.type, c.target), c.text);
        EXPECT_EQ(marks.letters, c.letters) << c.target << " in " << c.text;
        EXPECT_EQ(marks.ngramIndices, c.indices) << c.target << " in " << c.text;
    }
}

TEST(TrainingCaretTest, TrackerClassifiesEveryUpdate) {
    TrainingCaretEventTracker tracker;
    using E = TrainingCaretEvent;
    const auto smooth = TrainingCursorStyle::smoothCaret;
    struct Step {
        int index;
        std::size_t hash;
        TrainingCursorStyle style;
        E event;
    };
    const std::vector<Step> steps{
        {0, 7, smooth, E::initialPlacement}, {1, 7, smooth, E::advanced},
        {1, 7, smooth, E::unchanged},        {0, 7, smooth, E::retreated},
        {0, 8, smooth, E::contentChanged},   {0, 8, TrainingCursorStyle::underline, E::styleChanged},
        {3, 9, TrainingCursorStyle::underline, E::contentChanged},  // content wins over the index
    };
    for (const auto& s : steps) EXPECT_EQ(tracker.classify(s.index, s.hash, s.style), s.event) << s.index;
}

TEST(TrainingCaretTest, GlidesOnlyWhenTypingAlongOneLineOfOneLayout) {
    using K = TrainingCaretMotion::Kind;
    const TrainingCaretTarget here{QRectF(0, 0, 2, 24), 0, 1};
    const TrainingCaretTarget next{QRectF(13, 0, 2, 24), 0, 1};
    const TrainingCaretTarget nextLine{QRectF(0, 35, 2, 24), 1, 1};
    const TrainingCaretTarget relaidOut{QRectF(13, 0, 2, 24), 0, 2};
    struct Case {
        std::optional<TrainingCaretTarget> target;
        bool visible, reduce;
        TrainingCaretEvent event;
        std::optional<TrainingCaretTarget> previous;
        K kind;
    };
    using E = TrainingCaretEvent;
    const std::vector<Case> cases{
        {std::nullopt, true, false, E::advanced, here, K::hidden},
        {next, false, false, E::advanced, here, K::hidden},
        {next, true, true, E::advanced, here, K::jump},
        {next, true, false, E::initialPlacement, std::nullopt, K::jump},
        {next, true, false, E::unchanged, here, K::jump},
        {next, true, false, E::relayout, here, K::jump},
        {next, true, false, E::advanced, std::nullopt, K::jump},
        {relaidOut, true, false, E::advanced, here, K::jump},
        {nextLine, true, false, E::advanced, here, K::jump},
        {next, true, false, E::advanced, here, K::glide},
        {here, true, false, E::retreated, next, K::glide},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto motion = TrainingCaretLayerController::motion({c.target, TrainingCursorStyle::smoothCaret,
                                                                  c.visible, c.reduce, c.event},
                                                                 c.previous);
        EXPECT_EQ(motion.kind, c.kind) << "case " << i;
        if (motion.kind == K::glide) {
            EXPECT_DOUBLE_EQ(motion.duration, 0.1);
        }
    }
}

TEST(TrainingCaretTest, AGlideStartsFromTheCaretOnScreenAndFramesSnapToPixels) {
    TrainingCaretLayerController caret([] {});
    const auto place = [&](QRectF frame, TrainingCaretEvent event) {
        caret.place({TrainingCaretTarget{frame, 0, 1}, TrainingCursorStyle::smoothCaret, true, false, event}, 2.0);
    };
    place(QRectF(10.2, 3.3, 2, 24), TrainingCaretEvent::initialPlacement);
    EXPECT_EQ(caret.caretFrame(), QRectF(10.0, 3.5, 2, 24));
    EXPECT_FALSE(caret.isGliding());
    place(QRectF(23, 3.5, 2, 24), TrainingCaretEvent::advanced);
    EXPECT_TRUE(caret.isGliding());
    EXPECT_EQ(caret.caretFrame().x(), 10.0) << "the glide begins where the caret stands";
    place(QRectF(36, 3.5, 2, 24), TrainingCaretEvent::unchanged);  // a blink jumps, ending the glide
    EXPECT_FALSE(caret.isGliding());
    EXPECT_EQ(caret.caretFrame().x(), 36.0);
    caret.hide();
    EXPECT_EQ(caret.caretOpacity(), 0);
    EXPECT_FALSE(caret.previousTarget());
}

TEST(DrillScreenChromeTest, TimerAndAccuracyColours) {
    const std::vector<std::pair<int, QString>> timers{{0, "00:00"}, {59, "00:59"}, {61, "01:01"}, {6001, "100:01"}};
    for (const auto& [seconds, text] : timers) EXPECT_EQ(drillTimerText(seconds), text);
    EXPECT_EQ(drillAccuracyColor(97), tokens::teal());
    EXPECT_EQ(drillAccuracyColor(97, true), tokens::mint());
    EXPECT_EQ(drillAccuracyColor(96.9), tokens::yellow());
    EXPECT_EQ(drillAccuracyColor(89.99), tokens::orange());
}

TEST(DrillScreenChromeTest, TheReasoningHeaderNamesTheTargetItsStandingWithItsMeasureAndTheDrill) {
    // The whole number is cut; the colour follows the unrounded accuracy.
    const struct {
        double baseline;
        const char* text;
        QColor color;
    } cases[] = {
        {94.99, " (94% accuracy)", tokens::yellow()}, {95.0, " (95% accuracy)", tokens::teal()},
        {84.99, " (84% accuracy)", tokens::orange()}, {85.0, " (85% accuracy)", tokens::yellow()},
        {0, " (0% accuracy)", tokens::orange()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DrillReasoningHeader::baselineText(c.baseline), QString::fromUtf8(c.text)) << c.baseline;
        EXPECT_EQ(DrillReasoningHeader::baselineColor(c.baseline), c.color) << c.baseline;
    }
    // A planned step's figure is the learner model's mastery, and says so; a first test has none.
    EXPECT_EQ(DrillReasoningHeader::baselineText(40.5, BaselineMeasure::mastery), QStringLiteral(" (40% mastery)"));
    EXPECT_EQ(DrillReasoningHeader::baselineText(100, BaselineMeasure::none), QString());
    DrillDiagnosis pair;
    pair.drillType = DrillType::bigramFlow;
    pair.target = "t→h";
    pair.baselineAccuracy = 84.9;
    DrillReasoningHeader header(pair);
    EXPECT_EQ(header.targetingText(), QStringLiteral("Targeting: t→h (84% accuracy)"));
    EXPECT_EQ(header.title(), QStringLiteral("Bigram Flow"));
    const auto elements = header.accessibleElements();
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].name, header.targetingText());
    EXPECT_EQ(elements[1].name, QStringLiteral("Bigram Flow"));
    // A title wider than the room wraps, and the header grows to hold it.
    pair.exerciseFormat = DrillFormat::flashCards;
    DrillReasoningHeader narrow(pair);
    narrow.placeIn(QRectF(0, 0, 60, 28));
    EXPECT_LE(narrow.width(), 60);
    EXPECT_GT(narrow.height(), header.sizeHint().height());
}

// --- the classic screen, typed with QTest keys

class ClassicDrillScreenTest : public ::testing::Test {
protected:
    ClassicDrillScreenTest() { setMotionReducedForTesting(true); }
    ~ClassicDrillScreenTest() override { setMotionReducedForTesting(std::nullopt); }

    std::unique_ptr<TrainingDrillView> make(std::string text, DrillType type = DrillType::keyFocus,
                                            std::string target = "a", bool allowsOnboardingExit = true) {
        auto view = std::make_unique<TrainingDrillView>(text, diagnosisOf(type, std::move(target)), 0,
                                                        allowsOnboardingExit, true);
        view->setCallbacks({{}, [this](const DrillResult& r) { results.push_back(r); }, [this] { ++exits; }});
        view->show();
        QApplication::processEvents();
        return view;
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    std::vector<DrillResult> results;
    int exits = 0;
};

TEST_F(ClassicDrillScreenTest, ATextTypedThroughGivesOneResultWithTheSpeedPhaseFromTheTenthBoundary) {
    const std::string text = "ab ab ab ab ab ab ab ab ab ab ab ab";
    auto view = make(text);
    test::renderAndSave(*view, QStringLiteral("drill-classic-start"));
    const std::string first = text.substr(0, 30);  // ten words and the space after them
    QTest::keyClicks(view.get(), QString::fromStdString(first));
    EXPECT_EQ(view->phaseTracker().phase, PhaseTracker::Phase::speed)
        << view->phaseTracker().wordsCompleted << " words, streak " << view->phaseTracker().sustainedAccuracyStreak
        << ", typed " << view->engine().totalTyped();
    EXPECT_EQ(view->phaseTracker().phaseTransitionWordIndex, 10);
    test::renderAndSave(*view, QStringLiteral("drill-classic-speed-phase"));
    QTest::keyClicks(view.get(), QString::fromStdString(text.substr(first.size())));
    settle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].completionReason, DrillCompletionReason::textExhausted);
    EXPECT_EQ(results[0].phaseTransitionWord, 10);
    EXPECT_DOUBLE_EQ(*results[0].accuracyPhaseAccuracy, 100.0);
    EXPECT_EQ(results[0].totalWordCount, 12);
    EXPECT_EQ(exits, 0);
    QTest::keyClick(view.get(), Qt::Key_Escape);  // a finished screen takes nothing more
    settle();
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(ClassicDrillScreenTest, ABoundaryBelow95RestartsTheStreak) {
    auto view = make("ab ab ab ab ab ab ab ab ab ab ab ab ab");
    QTest::keyClicks(view.get(), QStringLiteral("xb"));  // 50 %: the streak stays 0 for a while
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    QTest::keyClicks(view.get(), QStringLiteral("ab ab ab ab ab ab ab ab ab ab "));
    EXPECT_EQ(view->phaseTracker().phase, PhaseTracker::Phase::accuracy);
    EXPECT_EQ(view->phaseTracker().sustainedAccuracyStreak, 0);
    test::renderAndSave(*view, QStringLiteral("drill-classic-accuracy-phase"));
    view->exitDrill();
    settle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].phaseTransitionWord);
    EXPECT_FALSE(results[0].speedPhaseWpm);
    EXPECT_TRUE(results[0].accuracyPhaseAccuracy);
}

TEST_F(ClassicDrillScreenTest, EscapeLeavesBeforeAKeyAndHandsOneManualExitResultAfterOne) {
    {
        auto view = make("ab ab");
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTest::keyClick(view.get(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(exits, 1);
        EXPECT_TRUE(results.empty());
    }
    {
        exits = 0;
        auto view = make("ab ab");
        QTest::keyClicks(view.get(), QStringLiteral("x"));
        test::renderAndSave(*view, QStringLiteral("drill-classic-error-border"));
        QTest::keyClick(view.get(), Qt::Key_Backspace);  // erased, but typed: still a result
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTest::keyClick(view.get(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(exits, 0);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].completionReason, DrillCompletionReason::manualExit);
    }
}

TEST_F(ClassicDrillScreenTest, TheStoredAverageSpeedReplacesTheDefaultOnlyWhenUsable) {
    std::vector<std::function<void(std::optional<double>)>> answers;
    const auto screen = [&] {
        auto view = std::make_unique<TrainingDrillView>("ab ab", diagnosisOf(DrillType::keyFocus, "a"), 0, true, true);
        view->setAverageWpmRead([&](auto done) { answers.push_back(std::move(done)); });
        view->show();
        QApplication::processEvents();
        return view;
    };
    auto view = screen();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_DOUBLE_EQ(view->userAverageWpm(), 83);
    answers[0](std::nullopt);
    EXPECT_DOUBLE_EQ(view->userAverageWpm(), 83);
    answers[0](47.5);
    EXPECT_DOUBLE_EQ(view->userAverageWpm(), 47.5);
    auto gone = screen();
    gone.reset();
    answers[1](30.0);  // a closed screen gets nothing
}

TEST_F(ClassicDrillScreenTest, AnOnboardingTestCannotBeLeft) {
    auto view = make("ab", DrillType::onboarding, "", false);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(exits, 0);
    QTest::keyClicks(view.get(), QStringLiteral("ab"));
    settle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].completionReason, DrillCompletionReason::textExhausted);
}

TEST_F(ClassicDrillScreenTest, TheSurfaceMarksTargetsAndNamesItselfByItsText) {
    auto view = make("a cab", DrillType::keyFocus, "a");
    const auto* surface = view->surface();
    EXPECT_EQ(surface->accessibleName(), QStringLiteral("a cab"));
    EXPECT_EQ(surface->pendingTargetIndexAtCaret(), 0);
    QTest::keyClicks(view.get(), QStringLiteral("a"));
    EXPECT_FALSE(surface->pendingTargetIndexAtCaret()) << "a space is no target";
    EXPECT_EQ(surface->caret().caretOpacity(), surface->state().cursorVisible ? 1.0 : 0.0);
}

// --- the single-line surface and the flash cards

TEST(FlashCardDrillViewTest, GlyphSizingAndCounter) {
    const auto wide = FlashCardDrillView::sizeGlyphs(30);
    EXPECT_NEAR(wide.fontSize, 42 * 560 / 781.2, 1e-9);
    EXPECT_NEAR(wide.charHeight, wide.fontSize * 1.2, 1e-9);
    EXPECT_DOUBLE_EQ(FlashCardDrillView::sizeGlyphs(21).fontSize, 42);
    EXPECT_DOUBLE_EQ(FlashCardDrillView::sizeGlyphs(21).charHeight, 50.4);
    FlashCardDrillView five("one two three four five", diagnosisOf(DrillType::wordReplay, "one"), true);
    EXPECT_EQ(five.counterText(), QStringLiteral("1 / 5"));
    FlashCardDrillView none("", diagnosisOf(DrillType::wordReplay, ""), true);
    EXPECT_EQ(none.counterText(), QStringLiteral("0 / 0"));
    EXPECT_FALSE(none.card()->isVisibleTo(&none));
}

class FlashCardScreenTest : public ClassicDrillScreenTest {
protected:
    std::unique_ptr<FlashCardDrillView> makeCards(std::string text) {
        auto view = std::make_unique<FlashCardDrillView>(text, diagnosisOf(DrillType::wordReplay, "cat"), true);
        view->setCallbacks({{}, [this](const DrillResult& r) { results.push_back(r); }, [this] { ++exits; }});
        view->show();
        QApplication::processEvents();
        return view;
    }
};

TEST_F(FlashCardScreenTest, KeysTypedWhileACardCompletesLandOnTheNextWord) {
    auto view = makeCards("cat dog");
    test::renderAndSave(*view, QStringLiteral("drill-flashcards-start"));
    QTest::keyClicks(view.get(), QStringLiteral("cat"));
    EXPECT_EQ(view->phase(), FlashCardDrillView::WordPhase::completing);
    QTest::keyClicks(view.get(), QStringLiteral("do"));  // before the next card is there
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->phase() == FlashCardDrillView::WordPhase::typing; }, 10000));
    EXPECT_EQ(view->currentWordIndex(), 1);
    EXPECT_EQ(view->engine().currentIndex(), 2);
    EXPECT_EQ(view->card()->accessibleName(), QStringLiteral("dog"));
    QTest::keyClicks(view.get(), QStringLiteral("x"));
    test::renderAndSave(*view, QStringLiteral("drill-flashcards-error-border"));
    QTest::keyClicks(view.get(), QStringLiteral("g"));  // the missed letter, retyped
    settle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].completionReason, DrillCompletionReason::textExhausted);
    EXPECT_EQ(results[0].wordsCompleted, 2);
    EXPECT_EQ(results[0].totalWordCount, 2);
}

TEST_F(FlashCardScreenTest, EscapeBeforeAKeyExitsAfterOneHandsOneResultAndNoPendingStepRunsLater) {
    {
        auto view = makeCards("cat dog");
        QTest::keyClick(view.get(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(exits, 1);
    }
    exits = 0;
    auto view = makeCards("cat dog");
    QTest::keyClicks(view.get(), QStringLiteral("cat"));  // the next card is pending
    QTest::keyClick(view.get(), Qt::Key_Escape);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    QTest::qWait(450);  // past the pending next card, which must not come: no state to await
    EXPECT_EQ(exits, 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].completionReason, DrillCompletionReason::manualExit);
    EXPECT_EQ(view->currentWordIndex(), 0) << "no word is loaded into a finished screen";
}

TEST_F(FlashCardScreenTest, AFinishedCardFadesOutWhileTheNextScalesInUnlessMotionIsReduced) {
    setMotionReducedForTesting(false);
    auto view = makeCards("cat dog cow");
    QTest::keyClicks(view.get(), QStringLiteral("cat"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->phase() == FlashCardDrillView::WordPhase::loading; }, 10000));
    EXPECT_FALSE(view->leavingCard().isNull()) << "the finished card stays on screen, fading";
    EXPECT_EQ(view->counter().text(), QStringLiteral("2 / 3"));
    EXPECT_EQ(view->counter().previousText(), QStringLiteral("1 / 3"));
    EXPECT_TRUE(view->counter().isTransitioning()) << "the counter counts to the next word";
    EXPECT_LT(view->counter().progress(), 1.0);
    test::renderAndSave(*view, QStringLiteral("drill-flashcards-counting"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->phase() == FlashCardDrillView::WordPhase::typing; }, 10000));
    EXPECT_LT(view->card()->presentedOpacity(), 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->card()->presentedOpacity() == 1.0; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->leavingCard().isNull(); }, 10000));

    setMotionReducedForTesting(true);
    QTest::keyClicks(view.get(), QStringLiteral("dog"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->phase() == FlashCardDrillView::WordPhase::typing; }, 10000));
    EXPECT_TRUE(view->leavingCard().isNull());
    EXPECT_EQ(view->card()->presentedOpacity(), 1.0) << "values land at once";
    EXPECT_EQ(view->counter().text(), QStringLiteral("3 / 3"));
    EXPECT_FALSE(view->counter().isTransitioning());
}

// --- contrast and finger reach

class WordDrillScreenTest : public ClassicDrillScreenTest {
protected:
    template <typename Screen>
    std::unique_ptr<Screen> start(std::unique_ptr<Screen> view) {
        view->setCallbacks({{}, [this](const DrillResult& r) { results.push_back(r); }, [this] { ++exits; }});
        view->show();
        QApplication::processEvents();
        return view;
    }
    std::unique_ptr<ContrastDrillView> contrast(std::string text) {
        // Text order, so the test knows which word comes next.
        return start(std::make_unique<ContrastDrillView>(text, diagnosisOf(DrillType::contrast, "c/d"), true, nullptr,
                                                         [](std::vector<std::string>&) {}));
    }
    std::unique_ptr<FingerReachDrillView> reach(std::string text, std::string target = "e→d") {
        return start(std::make_unique<FingerReachDrillView>(text, diagnosisOf(DrillType::fingerReach, target), true));
    }
};

TEST_F(WordDrillScreenTest, ContrastRetriesAFirstAttemptWithAnErrorOnceAndKeepsTheFirstAttemptTally) {
    auto view = contrast("cat dog cow");
    EXPECT_EQ(view->accuracyText(), QStringLiteral("100%"));
    EXPECT_TRUE(view->footerText().isEmpty());
    EXPECT_EQ(view->progressText(), QStringLiteral("0 / 3"));
    test::renderAndSave(*view, QStringLiteral("drill-contrast-start"));
    QTest::keyClicks(view.get(), QStringLiteral("x"));
    test::renderAndSave(*view, QStringLiteral("drill-contrast-error-border"));
    QTest::keyClicks(view.get(), QStringLiteral("catdogcow"));  // the wrong key corrected by the right one
    EXPECT_EQ(view->currentWord(), "cat");
    EXPECT_TRUE(view->isRetry());
    EXPECT_EQ(view->progressText(), QStringLiteral("3 / 4"));
    EXPECT_EQ(view->accuracyText(), QStringLiteral("66%"));
    EXPECT_EQ(view->footerText(), QStringLiteral("2/3 correct on first attempt"));
    EXPECT_EQ(view->surface()->accessibleName(), QStringLiteral("cat"));
    test::renderAndSave(*view, QStringLiteral("drill-contrast-retry"));
    QTest::keyClicks(view.get(), QStringLiteral("xcat"));  // an error in the retry brings nothing back
    settle();
    EXPECT_EQ(view->firstAttemptCorrect(), 2);
    EXPECT_EQ(view->firstAttemptTotal(), 3);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].completionReason, DrillCompletionReason::textExhausted);
    QTest::keyClicks(view.get(), QStringLiteral("cat"));
    QTest::keyClick(view.get(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(results.size(), 1u) << "a finished screen hands no second result";
}

TEST_F(WordDrillScreenTest, ContrastCountsARepeatedWordsLaterAppearanceAsARetry) {
    auto view = contrast("ab ab");
    QTest::keyClicks(view.get(), QStringLiteral("ab"));
    EXPECT_TRUE(view->isRetry());
    EXPECT_EQ(view->progressText(), QStringLiteral("1 / 2"));
    QTest::keyClicks(view.get(), QStringLiteral("ab"));
    settle();
    EXPECT_EQ(view->firstAttemptTotal(), 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].completionReason, DrillCompletionReason::textExhausted);
}

TEST_F(WordDrillScreenTest, LeavingHandsOneManualExitResultEvenBeforeAKeyAndAWordlessTextEndsAtOnce) {
    {
        auto view = contrast("cat dog");
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTest::keyClick(view.get(), Qt::Key_Escape);
        settle();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].completionReason, DrillCompletionReason::manualExit);
        EXPECT_DOUBLE_EQ(results[0].accuracy, 100);
        EXPECT_DOUBLE_EQ(results[0].wpm, 0);
    }
    {
        auto view = reach("ed dd");
        QTest::keyClicks(view.get(), QStringLiteral("e"));
        view->exitDrill();
        view->exitDrill();
        settle();
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[1].completionReason, DrillCompletionReason::manualExit);
    }
    {
        auto view = reach("cat");
        view->exitDrill();
        view.reset();  // the hand-over dies with the screen
        settle();
        EXPECT_EQ(results.size(), 2u);
    }
    auto empty = contrast("   ");
    settle();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[2].completionReason, DrillCompletionReason::textExhausted);
    EXPECT_EQ(results[2].totalWordCount, 0);
    EXPECT_EQ(exits, 0);
}

TEST(FingerReachDrillViewTest, ReachPairTransitionTimesAndTheirText) {
    const std::vector<std::pair<std::string, FingerReachDrillView::ReachPair>> pairs{
        {"e→d", {"e", "d"}}, {"ed", {"e", "d"}}, {"e", {"d", "e"}}, {"", {"a", "q"}}, {"42", {"a", "q"}}};
    for (const auto& [target, pair] : pairs) {
        EXPECT_EQ(FingerReachDrillView::reachPairFor(diagnosisOf(DrillType::fingerReach, target)), pair) << target;
    }
    const auto key = [](std::string c, double t, bool correct = true) {
        DrillKeystroke k;
        k.character = c;
        k.typedCharacter = c;
        k.timestamp = t;
        k.correct = correct;
        return k;
    };
    // "ed", then "dd": the second word holds no reach of its own.
    const std::vector<DrillKeystroke> log{key("e", 1.0), key("D", 1.14), key("d", 2.0), key("d", 2.1)};
    EXPECT_NEAR(*FingerReachDrillView::targetTransitionMs(log, "e", "d"), 140, 1e-9);
    EXPECT_FALSE(FingerReachDrillView::targetTransitionMs(log, "e", "d", 2)) << "an older reach is not counted again";
    EXPECT_NEAR(*FingerReachDrillView::targetTransitionMs(log, "e", "d", 1), 140, 1e-9) << "a reach across words";
    EXPECT_FALSE(FingerReachDrillView::targetTransitionMs({key("e", 1), key("d", 2, false)}, "e", "d"));
    EXPECT_FALSE(FingerReachDrillView::targetTransitionMs({key("e", 1)}, "e", "d"));
    EXPECT_EQ(FingerReachDrillView::formatReachMs(142.5), QStringLiteral("143ms"));
    EXPECT_EQ(FingerReachDrillView::formatReachMs(142.4), QStringLiteral("142ms"));
}

TEST_F(WordDrillScreenTest, FingerReachTimesEachWordsOwnReachAndEndsAfterTheLastWord) {
    auto view = reach("ed dd bed");
    EXPECT_EQ(view->progressText(), QStringLiteral("1 / 3"));
    EXPECT_FALSE(view->averageReachMs());
    test::renderAndSave(*view, QStringLiteral("drill-fingerreach-start"));
    QTest::keyClicks(view.get(), QStringLiteral("eddd"));
    ASSERT_EQ(view->reachTimings().size(), 1u);
    EXPECT_EQ(view->reachTimings()[0].word, "ed");
    EXPECT_GE(view->reachTimings()[0].targetTransitionMs, 0);
    EXPECT_EQ(view->progressText(), QStringLiteral("3 / 3"));
    QTest::keyClicks(view.get(), QStringLiteral("bx"));
    test::renderAndSave(*view, QStringLiteral("drill-fingerreach-error-border"));
    QTest::keyClicks(view.get(), QStringLiteral("ed"));
    settle();
    EXPECT_EQ(view->reachTimings().size(), 2u);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].completionReason, DrillCompletionReason::textExhausted);
    EXPECT_EQ(results[0].wordsCompleted, 3);
    EXPECT_EQ(exits, 0);
}

// --- gauntlet

TEST(GauntletRunTest, CheckpointsRowFittingAndStopwatchText) {
    const auto three = GauntletDrillView::buildCheckpoints("w1 w2 w3", std::nullopt);
    ASSERT_EQ(three.size(), 5u);
    EXPECT_EQ(three[0], (std::vector<std::string>{"w1", "w2", "w3", "w1", "w2"}));
    EXPECT_EQ(three[4], (std::vector<std::string>{"w3", "w1", "w2", "w3", "w1"}));  // equal scores: text order
    std::string forty;
    for (int i = 10; i < 50; ++i) forty += "w" + std::to_string(i) + "\n ";
    EXPECT_EQ(GauntletDrillView::buildCheckpoints(forty, std::nullopt)[4].back(), "w34");
    EXPECT_EQ(GauntletDrillView::buildCheckpoints(" \t", std::nullopt)[0],
              (std::vector<std::string>{"focus", "clean", "focus", "clean", "focus"}));
    // With the target a: dog 3, cat 5, banana 12; equal scores keep text order.
    const auto letters = GauntletDrillView::targetLettersOf(diagnosisOf(DrillType::keyFocus, "A"));
    ASSERT_TRUE(letters);
    const auto scored = GauntletDrillView::buildCheckpoints("banana cat dog", letters);
    EXPECT_EQ(scored[0], std::vector<std::string>(5, "dog"));
    EXPECT_EQ(scored[1], (std::vector<std::string>{"cat", "cat", "dog", "dog", "dog"}));
    EXPECT_EQ(scored[4], (std::vector<std::string>{"banana", "banana", "banana", "banana", "banana"}));
    EXPECT_FALSE(GauntletDrillView::targetLettersOf(diagnosisOf(DrillType::keyFocus, "1 2")));

    const std::vector<std::string> short5(5, "abc");
    const auto fitted = GauntletDrillView::fitWordRow(short5, 0, true, 752);
    EXPECT_DOUBLE_EQ(fitted.scale, 1);
    EXPECT_DOUBLE_EQ(fitted.spacing, 20);
    const auto long5 = GauntletDrillView::fitWordRow(std::vector<std::string>(5, "abcdefghijkl"), 0, true, 752);
    EXPECT_DOUBLE_EQ(long5.spacing, 8);
    EXPECT_NEAR(long5.scale, (752 - 32) / 897.92, 1e-9);
    EXPECT_NEAR(long5.scale, 0.80, 0.01);
    EXPECT_DOUBLE_EQ(GauntletDrillView::fitWordRow(std::vector<std::string>(5, std::string(60, 'a')), 0, true, 752).scale,
                     0.62);
    EXPECT_DOUBLE_EQ(GauntletDrillView::fitWordRow({}, 0, false, 752).scale, 1);  // five placeholders

    EXPECT_EQ(GauntletDrillView::stopwatchText(7000), QStringLiteral("0:07"));
    EXPECT_EQ(GauntletDrillView::stopwatchText(725999), QStringLiteral("12:05"));
}

class GauntletScreenTest : public WordDrillScreenTest {
protected:
    std::unique_ptr<GauntletDrillView> gauntlet(std::string text = "dog cat cow pig hen") {
        return start(std::make_unique<GauntletDrillView>(text, diagnosisOf(DrillType::keyFocus, "o")));
    }
    static QString checkpointKeys(const std::vector<std::string>& words) {
        QString keys;
        for (std::size_t i = 0; i < words.size(); ++i) keys += QString::fromStdString(words[i]) + (i < 4 ? " " : "");
        return keys;
    }
};

TEST_F(GauntletScreenTest, ATargetLetterIsMarkedInEitherCase) {
    auto view = start(std::make_unique<GauntletDrillView>("Oak Ox Owl Orb Odd", diagnosisOf(DrillType::keyFocus, "o")));
    const auto& model = view->surface()->model();
    ASSERT_EQ(model.characters.front(), "O");
    EXPECT_EQ(model.glyphState(0), TrainingTextSurfaceModel::GlyphState::caret);
    EXPECT_TRUE(model.caretOnPendingTarget(false)) << "the capital O under the caret is a target";
    test::renderAndSave(*view, QStringLiteral("drill-gauntlet-capital-target"));
}

TEST_F(GauntletScreenTest, AWrongKeyRestartsTheCheckpointAfterTheFlashAndTheFourthInARowSaysSlowDown) {
    auto view = gauntlet();
    EXPECT_TRUE(view->showsFirstSessionHint());
    test::renderAndSave(*view, QStringLiteral("drill-gauntlet-start"));
    const auto& words = view->checkpoints()[0];
    QTest::keyClicks(view.get(), QString::fromStdString(words[0]) + " ");
    EXPECT_EQ(view->currentWordInCheckpoint(), 1);
    EXPECT_FALSE(view->showsFirstSessionHint());
    QTest::keyClicks(view.get(), QStringLiteral("#"));
    EXPECT_TRUE(view->isResetting());
    QTest::keyClicks(view.get(), QStringLiteral("#"));  // within the restart: no count
    test::renderAndSave(*view, QStringLiteral("drill-gauntlet-restart"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isResetting(); }, 10000));
    EXPECT_EQ(view->currentWordInCheckpoint(), 0);
    EXPECT_EQ(view->engine().currentIndex(), 0);
    EXPECT_EQ(view->resetsPerCheckpoint().at(0), 1);
    for (int i = 2; i <= 4; ++i) {
        EXPECT_FALSE(view->showsSlowDownHint()) << i;
        QTest::keyClicks(view.get(), QStringLiteral("#"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isResetting(); }, 10000));
    }
    EXPECT_TRUE(view->showsSlowDownHint());
    test::renderAndSave(*view, QStringLiteral("drill-gauntlet-error-border"));
    QTest::keyClicks(view.get(), QString::fromStdString(words[0]) + " ");
    EXPECT_FALSE(view->showsSlowDownHint()) << "a finished word hides it";
    const auto hardest = view->hardestCheckpoint();
    EXPECT_EQ(hardest.resetCount, 4);
    EXPECT_EQ(hardest.topErrorKey, "#");
    view->recordReset("b");
    view->recordReset("b");
    view->recordReset("c");
    view->recordReset("c");
    view->recordReset("c");
    view->recordReset("c");
    EXPECT_EQ(view->hardestCheckpoint().topErrorKey, "#") << "a tie goes to the key first in text order";
    EXPECT_TRUE(results.empty());
}

TEST_F(GauntletScreenTest, CheckpointsWithEqualRestartsLeaveTheLowerAsTheHardest) {
    auto view = gauntlet("cat hen pig dog cow");
    const auto checkpoints = view->checkpoints();
    ASSERT_NE(checkpoints[0][0], checkpoints[1][0]);
    const auto wrongKeyAndRestart = [&] {
        QTest::keyClicks(view.get(), QStringLiteral("#"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isResetting(); }, 10000));
    };
    wrongKeyAndRestart();
    QTest::keyClicks(view.get(), checkpointKeys(checkpoints[0]));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->currentCheckpoint() == 1; }, 10000));
    QTest::keyClicks(view.get(), QString::fromStdString(checkpoints[1][0]) + " ");
    wrongKeyAndRestart();
    const auto hardest = view->hardestCheckpoint();
    EXPECT_EQ(hardest.resetCount, 1);
    EXPECT_EQ(hardest.word, checkpoints[0][0]) << "one restart each: the first checkpoint";
    view->exitDrill();
    settle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].gauntletResetsPerCheckpoint, (std::vector<int>{1, 1, 0, 0, 0}));
    EXPECT_EQ(results[0].gauntletHardestWord, checkpoints[0][0]);
    EXPECT_EQ(results[0].gauntletHardestWordResetCount, 1);
}

TEST_F(GauntletScreenTest, ACompletedRunHandsOverOneResultWithItsTimeSplitsAndResets) {
    auto view = gauntlet();
    // Keys typed while a checkpoint fades land on the next one.
    const auto checkpoints = view->checkpoints();
    QString carried;
    for (int c = 0; c < 5; ++c) {
        const QString keys = checkpointKeys(checkpoints[static_cast<std::size_t>(c)]);
        const QString next = c < 4 ? checkpointKeys(checkpoints[static_cast<std::size_t>(c) + 1]).left(2) : QString();
        QTest::keyClicks(view.get(), keys.mid(carried.size()) + next);
        carried = next;
        if (c < 4) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->currentCheckpoint() == c + 1; }, 10000)) << c;
            EXPECT_EQ(view->engine().currentIndex(), 2) << c;
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isFinished(); }, 10000))
        << view->currentCheckpoint() << " " << view->currentWordInCheckpoint() << " " << view->engine().currentIndex()
        << " " << view->engine().pendingKeyCount();
    EXPECT_TRUE(results.empty()) << "the hand-over waits 0.35 s";
    view->exitDrill();  // the exit button is still there during the wait
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.empty(); }, 10000));
    QTest::qWait(400);  // past the hand-over's own wait: no second result may come
    ASSERT_EQ(results.size(), 1u);
    const auto& r = results[0];
    EXPECT_EQ(r.completionReason, DrillCompletionReason::textExhausted);
    ASSERT_TRUE(r.gauntletTimeMs);
    EXPECT_EQ(r.gauntletPBBeaten, true) << "no earlier run";
    EXPECT_EQ(r.gauntletCheckpointSplitsMs->size(), 5u);
    EXPECT_EQ(r.gauntletResetsPerCheckpoint, (std::vector<int>(5, 0)));
    EXPECT_FALSE(r.gauntletHardestWord);
}

TEST_F(GauntletScreenTest, EscapeBeforeAKeyLeavesWithoutAResultAndAfterOneHandsAManualExit) {
    {
        auto view = gauntlet();
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTest::keyClick(view.get(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(exits, 1);
        EXPECT_TRUE(results.empty());
    }
    auto view = gauntlet();
    QTest::keyClicks(view.get(), QStringLiteral("#"));  // a wrong key; its restart is pending
    QTest::keyClick(view.get(), Qt::Key_Escape);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    QTest::qWait(350);  // past the pending restart, which must not run: no state to await
    EXPECT_EQ(exits, 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].completionReason, DrillCompletionReason::manualExit);
    EXPECT_FALSE(results[0].gauntletTimeMs);
    EXPECT_FALSE(results[0].gauntletPBBeaten);
    EXPECT_EQ(results[0].gauntletResetsPerCheckpoint, (std::vector<int>{1, 0, 0, 0, 0}));
    EXPECT_TRUE(view->isResetting()) << "no restart runs in a finished screen";
}

// --- speed ladder

TEST(SpeedLadderLaneTest, GlyphColoursCaretMarksAndDots) {
    const VisibleWord current{0, "the", 0, false, true};
    const VisibleWord completed{1, "the", 0, true, true};
    const VisibleWord waiting{2, "the", 0, false, false};
    struct Case {
        VisibleWord word;
        std::optional<CharState> state;
        bool caret;
        QColor colour;
    };
    const std::vector<Case> cases{
        {completed, CharState::error, false, tokens::withOpacity(tokens::mint(), 0.3)},
        {current, CharState::error, false, tokens::salmon()},
        {current, CharState::correct, false, tokens::mint()},
        {current, CharState::pending, true, tokens::white()},
        {current, CharState::pending, false, tokens::white35()},
        {current, std::nullopt, true, tokens::white35()},
        {waiting, CharState::correct, true, tokens::white18()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpeedLadderLane::glyphColor(c.word, c.state, c.caret), c.colour)
            << c.word.id << " caret " << c.caret;
    }
    // The row is centred on the word's laid-out width plus its gap.
    EXPECT_DOUBLE_EQ(SpeedLadderLane::rowCentreX({0, "the", 100, false, false}, 3), 100 + (84 + 6 + 36) / 2.0);

    const QRectF glyph(100, 0, 28, 55);
    EXPECT_EQ(SpeedLadderLane::caretRect(glyph, TrainingCursorStyle::underline), QRectF(100, 57, 28, 2));
    // Any style text but "underline" draws the bar at the glyph's left edge.
    EXPECT_EQ(SpeedLadderLane::caretRect(glyph, cursorStyleFromRaw("block")), QRectF(99, 11, 2, 42));

    EXPECT_EQ(SpeedLadderDrillView::accuracyText(99.9), QStringLiteral("99%"));
    using Dots = std::vector<QColor>;
    const auto dots = [](std::vector<double> accuracies) {
        Dots out;
        for (int k = 0; k < 5; ++k) out.push_back(SpeedLadderDrillView::accuracyDotColor(accuracies, k));
        return out;
    };
    const QColor empty = tokens::white06(), solid = tokens::teal(), faint = tokens::teal30();
    EXPECT_EQ(dots({}), Dots(5, empty));
    EXPECT_EQ(dots({90, 89.9}), (Dots{empty, empty, empty, solid, faint}));  // the newest on the right
    EXPECT_EQ(dots({0, 100, 100, 100, 100, 50}), (Dots{solid, solid, solid, solid, faint}));
}

class SpeedLadderScreenTest : public ClassicDrillScreenTest {
protected:
    std::unique_ptr<SpeedLadderDrillView> ladder(bool readsBaseline = false) {
        DrillDiagnosis diagnosis = diagnosisOf(DrillType::speedLadder, "e");
        diagnosis.exerciseFormat = DrillFormat::speedLadder;
        auto view = std::make_unique<SpeedLadderDrillView>(diagnosis, std::vector<std::string>{"the", "tree"}, nullptr,
                                                           [this] { return now; });
        if (readsBaseline) view->setBaselineRead([this](auto done) { baselineAnswer = std::move(done); });
        view->setCallbacks({{}, [this](const DrillResult& r) { results.push_back(r); }, [this] { ++exits; }});
        view->show();
        QApplication::processEvents();
        return view;
    }
    // Types the current word's slots with `key`, or with the word itself and a space.
    static void typeWord(SpeedLadderDrillView& view, std::optional<QChar> key = std::nullopt) {
        QString text;
        for (const auto& c : view.engine().currentWordCharacters()) text += key ? QString(*key) : QString::fromStdString(c);
        text += key ? QString(*key) : QStringLiteral(" ");
        QTest::keyClicks(&view, text);
    }

    double now = 0;
    std::function<void(double)> baselineAnswer;
};

TEST_F(SpeedLadderScreenTest, StartsAt36WpmAndABaselineMovesTheScrollOnlyBeforeTheFirstKey) {
    auto view = ladder(true);
    test::renderAndSave(*view, QStringLiteral("drill-speedladder-start"));
    EXPECT_DOUBLE_EQ(view->engine().startingWpm(), 36);
    EXPECT_DOUBLE_EQ(view->engine().scrollSpeedPxPerSec(), 84);
    EXPECT_EQ(view->lane()->accessibleName(), QStringLiteral("the"));
    ASSERT_TRUE(baselineAnswer);
    baselineAnswer(100);
    EXPECT_DOUBLE_EQ(view->engine().scrollSpeedPxPerSec(), 60 * 5 / 60.0 * 28);

    auto late = ladder(true);
    QTest::keyClicks(late.get(), QStringLiteral("t"));
    baselineAnswer(100);
    EXPECT_DOUBLE_EQ(late->engine().startingWpm(), 60);
    EXPECT_DOUBLE_EQ(late->engine().scrollSpeedPxPerSec(), 84) << "the words already moving keep their speed";

    // An answer after the screen has gone is dropped.
    auto gone = ladder(true);
    gone.reset();
    baselineAnswer(100);
}

TEST_F(SpeedLadderScreenTest, AMissedWordCountsInTheDotsAndFiveBadWordsEndTheRunOnce) {
    auto view = ladder();
    typeWord(*view);
    EXPECT_EQ(view->engine().completedWordIndices().size(), 1u);
    QTest::keyClicks(view.get(), QStringLiteral("q"));
    // The current word scrolls past the left edge: finished, not completed, drawn as untyped.
    now = 6.5;  // past the left edge at 86.52 points a second
    view->tick();
    ASSERT_EQ(view->engine().rollingAccuracies().size(), 2u);
    EXPECT_DOUBLE_EQ(view->engine().rollingAccuracies()[1], 0);
    EXPECT_EQ(view->engine().completedWordIndices().size(), 1u);
    test::renderAndSave(*view, QStringLiteral("drill-speedladder-dots"));
    for (int i = 0; i < 3 && results.empty(); ++i) typeWord(*view, QChar('q'));
    settle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].completionReason, DrillCompletionReason::textExhausted);
    EXPECT_EQ(results[0].exerciseFormat, DrillFormat::speedLadder);
    EXPECT_TRUE(view->engine().isComplete());
    EXPECT_TRUE(view->lane()->state().isComplete) << "the caret is hidden";
    QTest::keyClick(view.get(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(exits, 0);
}

TEST_F(SpeedLadderScreenTest, EscapeAndTheExitButtonEachHandOverOneManualExitResultAndNeverExit) {
    {
        auto view = ladder();
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTest::keyClick(view.get(), Qt::Key_Escape);
        settle();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].completionReason, DrillCompletionReason::manualExit);
    }
    auto view = ladder();
    typeWord(*view);
    auto* exit = view->findChild<EscKeyButton*>();
    ASSERT_NE(exit, nullptr);
    QTest::mouseClick(exit, Qt::LeftButton);
    QTest::mouseClick(exit, Qt::LeftButton);
    const double stoppedAt = view->engine().scrollDistance();
    now = 2;
    view->tick();
    settle();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].completionReason, DrillCompletionReason::manualExit);
    EXPECT_EQ(results[1].wordsCompleted, 1);
    EXPECT_DOUBLE_EQ(view->engine().scrollDistance(), stoppedAt) << "the words stop";
    EXPECT_EQ(exits, 0);
}

// --- recent mistypes

TEST(TrainingMistypeViewsTest, PanelTextsRowLabelsAndALongListThatScrolls) {
    EXPECT_EQ(TrainingMistypeExamplesPanel::eyebrowText(1), QStringLiteral("1 EXAMPLES · LAST 14 DAYS"));
    TrainingMistypePairRow row({"teh", "the"}, true);
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Typed teh, corrected to the"));
    EXPECT_EQ(TrainingMistypePairRow::rowHeight(true), 30);
    // Too wide: shrinks, never below 72 %.
    EXPECT_DOUBLE_EQ(TrainingMistypePairRow::fittedPixelSize(QStringLiteral("a"), 100), 11.5);
    EXPECT_DOUBLE_EQ(TrainingMistypePairRow::fittedPixelSize(QString(60, QLatin1Char('w')), 40), 11.5 * 0.72);

    TrainingMistypeExamplesPanel empty({});
    EXPECT_EQ(empty.list()->height(), 0);

    std::vector<TrainingFocusMistypePair> pairs;
    for (int i = 0; i < 200; ++i) pairs.push_back({"recieve" + std::to_string(i), "receive" + std::to_string(i)});
    pairs.push_back({"internationalisationnn", "internationalisation"});
    TrainingMistypeExamplesPanel panel(pairs);
    panel.adjustSize();
    EXPECT_EQ(panel.width(), 336);
    EXPECT_EQ(panel.list()->height(), TrainingMistypeExamplesPanel::kMaxListHeight);
    EXPECT_LT(panel.builtRowCount(), 30) << "rows are built as they come into view";
    test::renderAndSave(panel, QStringLiteral("drill-mistypes-long"));
    panel.list()->verticalScrollBar()->setValue(panel.list()->verticalScrollBar()->maximum());
    EXPECT_EQ(panel.builtRowCount(), 201);
}

}  // namespace
}  // namespace tarnwick
