#include <gtest/gtest.h>

#include <vector>

#include "tests/capture/WordKeyScript.hpp"
#include "capture/WordLifecycleFSM.hpp"

namespace tarnwick {
namespace {

using test::describe;
using test::keyScript;

struct FsmHarness {
    WordLifecycleFSM fsm;
    std::vector<WordResult> results;
    ScopedConnection connection = fsm.wordResultPublisher().connect([this](const WordResult& r) { results.push_back(r); });

    void type(const std::string& script, double stepMs = 100.0, double startMs = 1000.0) {
        for (const auto& event : keyScript(script, stepMs, startMs)) fsm.process(event);
    }
    std::vector<std::string> described() const {
        std::vector<std::string> out;
        for (const auto& r : results) out.push_back(describe(r));
        return out;
    }
};

struct ScriptCase {
    const char* name;
    const char* script;
    std::vector<std::string> expected;
};

TEST(WordLifecycleFSMTest, KeyScriptsGiveTheirWordResults) {
    const std::string sixty(60, 'q');
    const std::vector<ScriptCase> cases = {
        {"apostrophe stays in the word", "don't ", {"committed don't"}},
        {"hyphen and U+2019 stay in the word", "co-op it’s ", {"committed co-op", "committed it’s"}},
        {"full stops end words", "e.g.", {"committed e", "committed g"}},
        {"Return commits without a character", "hello⏎", {"committed hello"}},
        {"Tab commits", "x⇥", {"committed x"}},
        {"backspace correction", "helo⌫lo ", {"corrected helo→hello"}},
        {"erased word is abandoned once", "ab⌫⌫ ", {"abandoned ab→"}},
        {"arrow without Shift commits", "abc←", {"committed abc"}},
        {"typing over a selection corrects and restarts", "abc⇧←x ", {"corrected abc→abc", "committed x"}},
        {"deleting a selection is an intentional edit", "abc⇧←⌫ ", {"edit"}},
        {"arrow back out of a selection continues the word", "abc⇧←→de ", {"committed abcde"}},
        {"Shift+arrow and boundaries are ignored while selecting", "ab⇧←⇧← .x ", {"corrected ab→ab", "committed x"}},
        {"symbols and emoji inside a word are ignored", "a$b c😀d ", {"committed ab", "committed cd"}},
        {"no-break space is neither boundary nor letter", "a\u00a0b ", {"committed ab"}},
        {"digits and non-Latin letters are word characters", "abc123 über ", {"committed abc123", "committed über"}},
        {"undo while composing abandons", "hel⌘z ", {"abandoned →hel"}},
        {"undo while idle or selecting does nothing", "⌘zab⇧←⌘z→c ", {"committed abc"}},
        {"keys that are no word character do nothing while idle", "⌫←→⏎⇥ .$", {}},
    };
    for (const auto& c : cases) {
        FsmHarness h;
        h.type(c.script);
        EXPECT_EQ(h.described(), c.expected) << c.name;
        EXPECT_EQ(h.fsm.state(), WordState::idle) << c.name;
    }

    FsmHarness longRun;
    longRun.type(sixty + " ");
    EXPECT_EQ(longRun.described(),
              (std::vector<std::string>{"committed " + std::string(50, 'q'), "committed " + std::string(10, 'q')}));
}

TEST(WordLifecycleFSMTest, CorrectedWordKeepsEveryKeystrokeAndTheFirstAttempt) {
    FsmHarness h;
    h.type("helo⌫lo ");
    ASSERT_EQ(h.results.size(), 1u);
    const WordAttempt& a = *h.results[0].attempt;
    EXPECT_TRUE(a.hadCorrections);
    ASSERT_EQ(a.keystrokes.size(), 7u);
    EXPECT_TRUE(a.keystrokes[4].isBackspace);
    EXPECT_EQ(a.keystrokes[4].character, "\b");
    EXPECT_EQ(a.keystrokes[4].keycode, VirtualKeyCode::backspace);
    EXPECT_EQ(a.startTimestamp, a.keystrokes[0].timestamp);
    EXPECT_EQ(a.inputSourceID, "com.apple.keylayout.US");
    EXPECT_EQ(a.appBundleId, "org.example.editor");
    EXPECT_EQ(a.sessionID, h.fsm.sessionId());

    // An uncorrected word has equal buffers; attempts get distinct ids.
    h.type("one two ");
    ASSERT_EQ(h.results.size(), 3u);
    EXPECT_EQ(h.results[1].attempt->originalBuffer, h.results[1].attempt->currentBuffer);
    EXPECT_NE(h.results[1].attempt->attemptID, h.results[2].attempt->attemptID);
}

TEST(WordLifecycleFSMTest, KeyUpsAreIgnored) {
    FsmHarness h;
    auto events = keyScript("ab ");
    for (auto& e : events) e.isKeyDown = false;
    for (const auto& e : events) h.fsm.process(e);
    EXPECT_TRUE(h.results.empty());
    EXPECT_EQ(h.fsm.state(), WordState::idle);
}

TEST(WordLifecycleFSMTest, FourKeystrokesWithinUnderFiftyMillisecondsMarkAutocomplete) {
    struct Case {
        double stepMs;
        bool expected;
    };
    // Four keystrokes span three steps.
    for (const Case c : {Case{49.0 / 3, true}, Case{50.0 / 3 + 0.001, false}, Case{100.0, false}}) {
        FsmHarness h;
        h.type("abcd ", c.stepMs);
        ASSERT_EQ(h.results.size(), 1u);
        EXPECT_EQ(h.results[0].attempt->wasAutocomplete, c.expected) << c.stepMs;
    }
    // Once set it stays for the attempt, even if later keys are slow.
    FsmHarness h;
    h.type("abcd", 10.0);
    h.type("ef ", 300.0, 2000.0);
    ASSERT_EQ(h.results.size(), 1u);
    EXPECT_TRUE(h.results[0].attempt->wasAutocomplete);
}

TEST(WordLifecycleFSMTest, DiscardingDropsKeysUntilABoundaryOrArrow) {
    FsmHarness h;
    h.type("he");
    h.fsm.reset();
    h.fsm.setDiscardingUntilBoundary(true);
    h.type("llo world ");
    EXPECT_EQ(h.described(), std::vector<std::string>{"committed world"});

    FsmHarness arrow;
    arrow.fsm.setDiscardingUntilBoundary(true);
    arrow.type("xy←ok ");
    EXPECT_EQ(arrow.described(), std::vector<std::string>{"committed ok"});
    EXPECT_FALSE(arrow.fsm.isDiscardingUntilBoundary());

    // reset keeps the flag.
    arrow.fsm.setDiscardingUntilBoundary(true);
    arrow.fsm.reset();
    EXPECT_TRUE(arrow.fsm.isDiscardingUntilBoundary());
}

TEST(WordLifecycleFSMTest, RotationFlushesTheOldSessionBeforeAStraddlingWordIsPublished) {
    FsmHarness h;
    std::vector<std::string> log;
    std::vector<UUID> flushed;
    h.fsm.setPipelineHandle({[](WordCommit) {}, [&](UUID id) {
                                 flushed.push_back(id);
                                 log.push_back("flush");
                             }});
    ScopedConnection c = h.fsm.wordResultPublisher().connect([&](const WordResult&) { log.push_back("word"); });
    const UUID oldSession = h.fsm.sessionId();
    h.type("wor");
    h.fsm.rotateSession();
    h.type("ld next ", 100.0, 5000.0);
    ASSERT_EQ(h.results.size(), 2u);
    EXPECT_EQ(h.results[0].attempt->sessionID, oldSession);
    EXPECT_EQ(test::joined(h.results[0].attempt->currentBuffer), "world");
    EXPECT_NE(h.fsm.sessionId(), oldSession);
    EXPECT_EQ(h.results[1].attempt->sessionID, h.fsm.sessionId());
    EXPECT_EQ(flushed, std::vector<UUID>{oldSession});
    EXPECT_EQ(log, (std::vector<std::string>{"flush", "word", "word"}));
}

TEST(WordLifecycleFSMTest, CharacterMismatchesCompareCanonicallyOverTheShorterBuffer) {
    WordAttempt a;
    a.originalBuffer = {"t", "e", "h", "x"};
    a.currentBuffer = {"t", "h", "e"};
    const auto m = WordLifecycleFSM::characterMismatches(a);
    EXPECT_EQ(m.positions, (std::vector<int>{1, 2}));
    EXPECT_EQ(m.typed, (std::vector<std::string>{"e", "h"}));
    EXPECT_EQ(m.intended, (std::vector<std::string>{"h", "e"}));

    WordAttempt accents;
    accents.originalBuffer = {"e\u0301", "a"};
    accents.currentBuffer = {"\u00e9", "b"};
    EXPECT_EQ(WordLifecycleFSM::characterMismatches(accents).positions, std::vector<int>{1});
}

TEST(WordLifecycleFSMTest, HesitationPausesAreGapsOverTwoHundredMilliseconds) {
    WordAttempt a;
    for (double ms : {0.0, 150.0, 400.0, 600.0, 800.5}) {
        a.keystrokes.push_back({"a", 0, static_cast<std::uint64_t>(ms * 1e6), false, 0});
    }
    // 200 ms exactly is not a hesitation; 200.5 truncates to 200.
    EXPECT_EQ(WordLifecycleFSM::hesitationPauses(a), (std::vector<std::pair<int, int>>{{2, 250}, {4, 200}}));
    a.keystrokes.resize(1);
    EXPECT_TRUE(WordLifecycleFSM::hesitationPauses(a).empty());
}

}  // namespace
}  // namespace tarnwick
