#include <gtest/gtest.h>

#include "drills/DrillEngine.hpp"

namespace tarnwick {
namespace {

// Timers fired by hand.
class ManualDrillTimers final : public DrillTimerScheduler {
public:
    struct Timer {
        double seconds;
        bool repeating;
        std::function<void()> fire;
    };
    std::shared_ptr<void> schedule(double seconds, bool repeating, std::function<void()> fire) override {
        auto timer = std::make_shared<Timer>(Timer{seconds, repeating, std::move(fire)});
        timers.push_back(timer);
        return timer;
    }
    // Fires every live timer of `seconds`.
    void fire(double seconds) {
        auto copy = timers;
        for (const auto& weak : copy) {
            if (auto timer = weak.lock(); timer && timer->seconds == seconds) timer->fire();
        }
    }
    std::vector<std::weak_ptr<Timer>> timers;
};

struct Rig {
    explicit Rig(bool corrections, DrillType type = DrillType::keyFocus)
        : engine(diagnosisOf(type), corrections, [this] { return clock; }, &timers) {}
    static DrillDiagnosis diagnosisOf(DrillType type) {
        DrillDiagnosis diagnosis;
        diagnosis.drillType = type;
        diagnosis.target = "a";
        return diagnosis;
    }
    // "⌫" is Backspace, "⎋" Escape; every other entry is the key's text.
    void type(const std::vector<std::string>& keys, double step = 0.2) {
        for (const auto& key : keys) {
            clock += step;
            if (key == "⌫") {
                engine.handleDrillKeyEvent({kDrillBackspaceKeyCode, ""});
            } else if (key == "⎋") {
                engine.handleDrillKeyEvent({kDrillEscapeKeyCode, "\x1b"});
            } else {
                engine.handleDrillKeyEvent({0, key});
            }
        }
    }
    double clock = 1000;
    ManualDrillTimers timers;
    DrillEngine engine;
};

std::vector<std::string> keyTexts(std::string_view text) {
    std::vector<std::string> out;
    for (char c : text) out.emplace_back(1, c);
    return out;
}

std::vector<std::string> engineWords(const std::vector<DrillWordResult>& results) {
    std::vector<std::string> words;
    for (const auto& r : results) words.push_back(r.word);
    return words;
}

TEST(DrillEngineTest, FullTextScoringTable) {
    struct Case {
        const char* name;
        const char* text;
        bool corrections;
        std::vector<std::string> keys;
        int caret, correct, errors, typed;
        std::vector<int> errorPositions;
        std::vector<std::string> banked;  // before finish
        std::vector<std::string> finished;  // after finish (manual exit)
    };
    const std::vector<Case> cases = {
        {"word and space bank the word", "ab cd", true, keyTexts("ab "), 3, 3, 0, 3, {}, {"ab"}, {"ab"}},
        {"backspace at a word start does nothing", "ab cd", true, {"a", "b", " ", "⌫"}, 3, 3, 0, 3, {}, {"ab"}, {"ab"}},
        {"backspace at the start does nothing", "ab", true, {"⌫"}, 0, 0, 0, 0, {}, {}, {}},
        {"backspace past the text end waits in the queue", "ab ", true, {"a", "b", " ", "⌫"}, 3, 3, 0, 3, {}, {"ab"},
         {"ab"}},
        {"wrong key holds the caret until retyped", "cat", true, {"c", "x", "a"}, 2, 2, 1, 3, {1}, {}, {"ca"}},
        {"backspace takes back a correct key", "cat", true, {"c", "a", "⌫"}, 1, 1, 0, 1, {}, {}, {"c"}},
        {"backspace right after a wrong key keeps the caret and the error", "cat", true, {"c", "x", "⌫", "a", "t"}, 3, 3,
         1, 4, {1}, {}, {"cat"}},
        {"a second backspace steps back as usual", "cat", true, {"c", "x", "⌫", "⌫"}, 0, 0, 1, 1, {1}, {}, {}},
        {"backspace after the retyped letter steps back", "cat", true, {"c", "x", "a", "⌫"}, 1, 1, 1, 2, {1}, {}, {"c"}},
        {"backspace without corrections does nothing", "cat", false, {"c", "x", "⌫"}, 2, 1, 1, 2, {1}, {}, {"ca"}},
        {"mistyped space joins two words", "ab cd ef", false, keyTexts("abxcd "), 6, 5, 1, 6, {2}, {"abcd"}, {"abcd"}},
        {"mistyped space, finished early", "ab cd", false, keyTexts("abxcd"), 5, 4, 1, 5, {2}, {}, {"abcd"}},
        {"a dead key's empty text is ignored", "ab", true, {"", "a"}, 1, 1, 0, 1, {}, {}, {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.corrections);
        rig.engine.loadFullText(c.text);
        rig.engine.start();
        rig.type(c.keys);
        EXPECT_EQ(rig.engine.currentIndex(), c.caret);
        EXPECT_EQ(rig.engine.correctCount(), c.correct);
        EXPECT_EQ(rig.engine.errorCount(), c.errors);
        EXPECT_EQ(rig.engine.totalTyped(), c.typed);
        EXPECT_EQ(rig.engine.errorPositions(), c.errorPositions);
        EXPECT_EQ(engineWords(rig.engine.accumulatedWordResults()), c.banked);
        const auto result = rig.engine.finish(DrillCompletionReason::manualExit, c.text);
        EXPECT_EQ(engineWords(result.wordResults), c.finished);
        EXPECT_EQ(result.wordsCompleted, static_cast<int>(c.finished.size()));
        EXPECT_GE(result.errorPositions.size(), static_cast<std::size_t>(result.errors));
        for (const auto& word : result.wordResults) {
            for (const auto& key : word.keystrokes) {
                EXPECT_NE(std::find(result.keystrokeLog.begin(), result.keystrokeLog.end(), key),
                          result.keystrokeLog.end());
            }
        }
    }
}

TEST(DrillEngineTest, FullTextWordKeysExcludeTheSpaceAndQueuedKeysAreNeverScored) {
    Rig rig(true);
    int exhausted = 0;
    rig.engine.onBufferExhausted = [&] { ++exhausted; };
    rig.engine.loadFullText("ab cd");
    rig.engine.start();
    rig.type(keyTexts("abx cd"));  // the wrong key aims at the space: it belongs to no word
    ASSERT_EQ(rig.engine.accumulatedWordResults().size(), 1u);
    const auto& first = rig.engine.accumulatedWordResults()[0];
    EXPECT_EQ(first.keystrokes.size(), 2u);
    EXPECT_EQ(first.accuracy, 100.0);
    EXPECT_EQ(exhausted, 1);
    rig.type(keyTexts("zz"));
    EXPECT_EQ(rig.engine.pendingKeyCount(), 2u);
    const auto result = rig.engine.finish(DrillCompletionReason::textExhausted, "ab cd");
    EXPECT_EQ(result.keystrokeLog.size(), 6u);
    EXPECT_EQ(engineWords(result.wordResults), (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(result.wordResults[1].keystrokes.front().expectedIndex, 3);
    EXPECT_EQ(result.keyErrors, (std::vector<KeyErrorEntry>{{" ", 1, 2}}));
}

TEST(DrillEngineTest, WordByWordPositionsQueuedKeysAndEscape) {
    for (const char* first : {"cat", "cat "}) {
        SCOPED_TRACE(first);
        Rig rig(true);
        rig.engine.onBufferExhausted = [] {};
        rig.engine.loadNextWord(first);
        rig.engine.start();
        rig.type(keyTexts(first));
        rig.type(keyTexts("do"));  // typed before the next word arrives
        EXPECT_EQ(rig.engine.pendingKeyCount(), 2u);
        rig.engine.loadNextWord("dog");
        EXPECT_EQ(rig.engine.pendingKeyCount(), 0u);
        EXPECT_EQ(rig.engine.currentIndex(), 2);
        EXPECT_EQ(rig.engine.keystrokeLog().back().expectedIndex, 5);
        ASSERT_EQ(rig.engine.accumulatedWordResults().size(), 1u);
        EXPECT_EQ(rig.engine.accumulatedWordResults()[0].word, "cat");
    }

    // Queued keys are dropped when the screen completes the drill first.
    Rig rig(true);
    int escapes = 0;
    rig.engine.onEscape = [&] { ++escapes; };
    rig.engine.loadNextWord("ab");
    rig.engine.start();
    rig.type(keyTexts("abc"));
    const auto result = rig.engine.finish(DrillCompletionReason::textExhausted, "ab");
    EXPECT_EQ(result.keystrokeLog.size(), 2u);
    rig.engine.loadNextWord("cd");
    EXPECT_EQ(rig.engine.totalTyped(), 2);
    rig.type({"c", "⎋"});
    EXPECT_EQ(escapes, 1) << "Escape still reaches a completed drill";
    EXPECT_EQ(rig.engine.totalTyped(), 2);
}

// One word at a time, the Space a typist presses after a finished word ends
// it and is no key of the next: before the next word comes, or as its first
// key. One Space only, and none after a word that holds its own.
TEST(DrillEngineTest, TheSpaceAfterAFinishedWordIsNoKeyOfTheNext) {
    struct Case {
        const char* name;
        std::vector<std::string> between;  // typed while no word is loaded
        std::vector<std::string> after;    // typed once the next word is
        int errors;
        int typed;
    };
    const Case cases[] = {
        {"space before the next word", {" "}, {"d", "o", "g"}, 0, 6},
        {"space as the next word's first key", {}, {" ", "d", "o", "g"}, 0, 6},
        {"space and the next word's keys held", {" ", "d", "o"}, {"g"}, 0, 6},
        {"a second space is a key", {" ", " "}, {"d", "o", "g"}, 1, 7},
        {"no space", {}, {"d", "o", "g"}, 0, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(true, DrillType::wordReplay);
        rig.engine.onBufferExhausted = [] {};
        rig.engine.loadNextWord("cat");
        rig.engine.start();
        rig.type(keyTexts("cat"));
        rig.type(c.between);
        rig.engine.loadNextWord("dog");
        rig.type(c.after);
        EXPECT_EQ(rig.engine.errorCount(), c.errors);
        EXPECT_EQ(rig.engine.totalTyped(), c.typed);
        const auto result = rig.engine.finish(DrillCompletionReason::textExhausted, "cat dog");
        ASSERT_EQ(result.wordResults.size(), 2u);
        EXPECT_EQ(result.wordResults[1].errorKeys.empty(), c.errors == 0);
        EXPECT_EQ(result.accuracy, 100.0 * 6 / c.typed);
    }
    // A word loaded with its trailing space takes that space as its own key.
    Rig rig(true);
    rig.engine.onBufferExhausted = [] {};
    rig.engine.loadNextWord("cat ");
    rig.engine.start();
    rig.type(keyTexts("cat "));
    rig.engine.loadNextWord("dog");
    rig.type({" ", "d"});
    EXPECT_EQ(rig.engine.errorCount(), 1);
}

// The editor's habit: a typo taken back with Backspace before the right letter.
// Whole text or one word at a time, the drill reads one error on one key.
TEST(DrillEngineTest, ATypoTakenBackWithBackspaceScoresOneError) {
    for (const bool wordByWord : {false, true}) {
        SCOPED_TRACE(wordByWord ? "word by word" : "full text");
        Rig rig(true);
        rig.engine.onBufferExhausted = [&] {
            if (wordByWord && rig.engine.characters().front() == "h") rig.engine.loadNextWord("world");
        };
        if (wordByWord) {
            rig.engine.loadNextWord("hello ");
        } else {
            rig.engine.loadFullText("hello world");
        }
        rig.engine.start();
        rig.type({"h", "e", "k", "⌫", "l", "l", "o", " ", "w", "o", "r", "l", "d"});
        const auto result = rig.engine.finish(DrillCompletionReason::textExhausted, "hello world");
        EXPECT_EQ(result.errors, 1);
        EXPECT_EQ(result.errorPositions, (std::vector<int>{2}));
        EXPECT_NEAR(result.accuracy, 100.0 * 11 / 12, 1e-9);
        EXPECT_EQ(result.keyErrors, (std::vector<KeyErrorEntry>{{"l", 1, 4}}));
        ASSERT_EQ(result.wordResults.size(), 2u);
        EXPECT_EQ(result.wordResults[0].firstAttempt, "heklo");
        EXPECT_EQ(result.wordResults[1].accuracy, 100.0);
    }
}

TEST(DrillEngineTest, AWordLeftPartlyTypedKeepsOnlyTheTypedPart) {
    Rig rig(false, DrillType::wordReplay);
    rig.engine.loadNextWord("cats");
    rig.engine.start();
    rig.type(keyTexts("cx"));
    const auto result = rig.engine.finish(DrillCompletionReason::manualExit, "cats");
    ASSERT_EQ(result.wordResults.size(), 1u);
    const auto& word = result.wordResults[0];
    EXPECT_EQ(word.word, "ca");
    EXPECT_EQ(word.firstAttempt, "cx");
    EXPECT_EQ(word.accuracy, 50.0);
    ASSERT_TRUE(result.wordAccuracies);
    EXPECT_EQ(result.wordAccuracies->at("ca"), 50.0);
}

TEST(DrillEngineTest, WordRecordsAndWordAccuracies) {
    const auto cot = makeDrillWordResult({"c", "a", "t"}, {{"a", "o", 11, 5.0, false, 0}}, 10);
    ASSERT_TRUE(cot);
    EXPECT_EQ(cot->firstAttempt, "cot");
    EXPECT_EQ(cot->intendedKeys, (std::vector<std::string>{"c", "a", "t"}));
    EXPECT_EQ(cot->errorKeys, (std::vector<std::string>{"o"}));
    EXPECT_NEAR(cot->accuracy, 66.67, 0.01);
    EXPECT_EQ(cot->durationMs, 1);
    EXPECT_FALSE(makeDrillWordResult({" ", " "}, {{" ", " ", 0, 1.0, true, 0}}, 0));
    EXPECT_FALSE(makeDrillWordResult({"a"}, {}, 0));

    // One perfect pass and one with a miss pool to 90 %.
    Rig rig(false, DrillType::wordReplay);
    rig.engine.loadFullText("hello hello");
    rig.engine.start();
    rig.type(keyTexts("hello hxllo"), 0.25);
    const auto result = rig.engine.finish(DrillCompletionReason::textExhausted, "hello hello");
    ASSERT_TRUE(result.wordAccuracies);
    EXPECT_EQ(result.wordAccuracies->size(), 1u);
    EXPECT_DOUBLE_EQ(result.wordAccuracies->at("hello"), 90.0);
    EXPECT_EQ(result.wordResults[1].durationMs, 1000);

    Rig other(false, DrillType::bigramFlow);
    other.engine.loadFullText("ab");
    other.engine.start();
    other.type(keyTexts("ab"));
    EXPECT_FALSE(other.engine.finish(DrillCompletionReason::textExhausted, "ab").wordAccuracies);
}

TEST(DrillEngineTest, ResultTotalsAndConsistency) {
    {
        Rig rig(true);
        rig.engine.loadFullText("ab");
        rig.engine.start();
        rig.clock += 5;
        const auto result = rig.engine.finish(DrillCompletionReason::manualExit, "  ab  cd ");
        EXPECT_EQ(result.timeSeconds, 0);
        EXPECT_EQ(result.wpm, 0);
        EXPECT_EQ(result.accuracy, 100.0);
        EXPECT_EQ(result.wordsCompleted, 0);
        EXPECT_FALSE(result.consistencyCV);
        EXPECT_EQ(result.totalWordCount, 2);
        EXPECT_EQ(result.completionReason, DrillCompletionReason::manualExit);
        EXPECT_EQ(result.targets, std::vector<std::string>{"a"});
    }
    for (int count : {4, 5}) {
        Rig rig(true);
        rig.engine.loadFullText("abcde");
        rig.engine.start();
        const auto all = keyTexts("abcde");
        rig.type(std::vector<std::string>(all.begin(), all.begin() + count), 0.25);
        rig.clock += 0.5;
        const auto result = rig.engine.finish(DrillCompletionReason::textExhausted, "abcde");
        EXPECT_EQ(result.consistencyCV.has_value(), count == 5);
        // First key at 1000.25, finished 0.25 * (count - 1) + 0.5 later.
        EXPECT_DOUBLE_EQ(result.timeSeconds, 0.25 * (count - 1) + 0.5);
        EXPECT_NEAR(result.wpm, count / 5.0 / (result.timeSeconds / 60), 1e-9);
    }
}

TEST(DrillEngineTest, TimersDriveLiveFiguresCaretAndShake) {
    Rig rig(true);
    rig.engine.loadFullText("abc");
    rig.engine.start();
    rig.type({"a"});
    EXPECT_EQ(rig.engine.liveWpm(), 0);
    rig.clock += 1.9;
    rig.timers.fire(0.5);  // the caret and live-figure timers share the interval
    EXPECT_EQ(rig.engine.elapsedSeconds(), 1);
    EXPECT_NEAR(rig.engine.liveWpm(), 1 / 5.0 / (1.9 / 60), 1e-9);
    EXPECT_FALSE(rig.engine.cursorVisible()) << "the caret blinks after a pause";

    rig.type({"x"});
    EXPECT_EQ(rig.engine.shakeOffset(), 3);
    EXPECT_TRUE(rig.engine.showErrorBorder());
    EXPECT_TRUE(rig.engine.cursorVisible());
    rig.timers.fire(0.3);
    EXPECT_EQ(rig.engine.shakeOffset(), 0);
    rig.type({"b"});
    EXPECT_FALSE(rig.engine.showErrorBorder());

    rig.engine.finish(DrillCompletionReason::manualExit, "abc");
    EXPECT_FALSE(rig.engine.isRunning());
    const double wpm = rig.engine.liveWpm();
    rig.clock += 10;
    rig.timers.fire(0.5);
    EXPECT_EQ(rig.engine.liveWpm(), wpm) << "stopped timers stay silent";
}

}  // namespace
}  // namespace tarnwick
