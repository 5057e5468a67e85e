#include <gtest/gtest.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "tests/capture/SpellingFixture.hpp"
#include "tests/support/LogRingMark.hpp"

namespace tarnwick {
namespace {

using test::code;
using test::codes;
using Verdict = SpellCheckEngine::Verdict;

template <typename Predicate>
bool eventually(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(SpellCheckEngine, WithoutTypingLanguagesWordsAreJudgedInEnglish) {
    test::SpellingFixture f;
    f.setTypingLanguages({});
    EXPECT_EQ(f.engine().checkWord("house", false), (Verdict{true, code("en")}));
    EXPECT_EQ(f.engine().checkWord("haus", false), (Verdict{false, std::nullopt}));
}

TEST(SpellCheckEngine, FirstAcceptingLanguageInTheUsersOrderAndTheCacheFollowsTheVersion) {
    test::SpellingFixture f;
    f.setTypingLanguages(codes({"de", "en"}));
    EXPECT_EQ(f.engine().checkWord("hand", false), (Verdict{true, code("de")}));
    f.setTypingLanguages(codes({"en", "de"}));
    EXPECT_EQ(f.engine().cacheVersion(), 2);
    EXPECT_FALSE(f.engine().isCached("hand"));
    EXPECT_EQ(f.engine().checkWord("hand", false), (Verdict{true, code("en")}));
}

TEST(SpellCheckEngine, CachedVerdictsAreAnsweredWithoutTheChecker) {
    test::SpellingFixture f;
    f.setTypingLanguages(codes({"en"}));
    EXPECT_EQ(f.engine().checkWord("Paris", false), (Verdict{true, code("en")}));
    const int checks = f.checker.checkCount();
    EXPECT_TRUE(f.engine().isCached("paris"));
    EXPECT_EQ(f.engine().checkWord("paris", false), (Verdict{true, code("en")}));
    EXPECT_EQ(f.checker.checkCount(), checks);
}

TEST(SpellCheckEngine, SystemWordsAndLearnedWordsAreRescued) {
    test::SpellingFixture f;
    f.learned.setWords({"Tarnwick"});
    f.engine().reloadLearnedWords();
    f.setTypingLanguages(codes({"en", "de"}));
    EXPECT_EQ(f.engine().checkWord("Zebra", false), (Verdict{true, std::nullopt}));
    EXPECT_EQ(f.engine().checkWord("oslo", false), (Verdict{false, std::nullopt}));  // capitalised entry dropped
    EXPECT_EQ(f.engine().checkWord("tarnwick", false), (Verdict{true, std::nullopt}));
    const int checks = f.checker.checkCount();
    EXPECT_EQ(f.engine().checkWord("tarnwick", false), (Verdict{true, std::nullopt}));
    EXPECT_EQ(f.checker.checkCount(), checks);
}

TEST(SpellCheckEngine, ACachedMissHonoursLaterLearningAndRealWords) {
    test::SpellingFixture f;
    f.setTypingLanguages(codes({"en"}));
    EXPECT_EQ(f.engine().checkWord("qwerty", false), (Verdict{false, std::nullopt}));
    EXPECT_EQ(f.engine().checkWord("qwerty", true), (Verdict{true, std::nullopt}));
    f.engine().addLearnedWord("QWERTY");
    EXPECT_TRUE(f.engine().isLearnedWord("qwerty"));
    EXPECT_EQ(f.engine().checkWord("qwerty", false), (Verdict{true, std::nullopt}));
}

TEST(SpellCheckEngine, AFailedLearnedWordReadKeepsThePreviousSet) {
    test::SpellingFixture f;
    f.learned.setWords({"alpha"});
    f.engine().reloadLearnedWords();
    f.learned.setFailing(true);
    f.engine().reloadLearnedWords();
    EXPECT_TRUE(f.engine().isLearnedWord("alpha"));
}

// Learned words on a disk that fails every read once `failing` is set.
class FailingDiskLearnedWordStore final : public LearnedWordStore {
public:
    std::vector<std::string> fetchLearnedWords() override {
        if (failing) throw std::system_error(std::make_error_code(std::errc::io_error), "read learned_words");
        return {"alpha"};
    }
    bool failing = false;
};

// A disk that stays unreadable is seen once in the log, not at every reload.
TEST(SpellCheckEngine, ALearnedWordReadThatKeepsFailingIsLoggedOnceAndKeepsThePreviousSet) {
    test::SpellingFixture f;
    FailingDiskLearnedWordStore store;
    SpellCheckEngine engine(f.checker, f.words.list(), f.languages, store);
    engine.reloadLearnedWords();
    store.failing = true;
    const test::LogRingMark mark;
    for (int reload = 0; reload < 5; ++reload) engine.reloadLearnedWords();

    EXPECT_TRUE(engine.isLearnedWord("alpha"));
    int logged = 0;
    for (const auto& line : mark.linesSince()) {
        logged += line.find("label=spell_check_engine.learned_words error_type=ns_error error_domain=posix") !=
                  std::string::npos;
    }
    EXPECT_EQ(logged, 1);
}

TEST(SpellCheckEngine, WordsAreTrackedPerApplicationOnlyWithAnApplication) {
    test::SpellingFixture f;
    f.engine().trackAppWord(std::string("com.example.editor"), "Hello");
    f.engine().trackAppWord(std::string("com.example.editor"), "hello");
    f.engine().trackAppWord(std::string("com.example.mail"), "hello");
    f.engine().trackAppWord(std::nullopt, "hello");
    EXPECT_EQ(f.engine().trackedAppWordCount("com.example.editor", "hello"), 2);
    EXPECT_EQ(f.engine().trackedAppWordCount("com.example.mail", "hello"), 1);
    EXPECT_EQ(f.engine().trackedAppWordCount("com.example.other", "hello"), 0);
}

TEST(SpellCheckEngine, ABusyCheckerSkipsTheFourthUncachedWordButAnswersCachedOnes) {
    test::SpellingFixture f;
    f.setTypingLanguages(codes({"en"}));
    ASSERT_TRUE(f.engine().checkWord("house", false).has_value());
    f.checker.closeGate();
    std::vector<std::thread> waiting;
    for (const char* word : {"one", "two", "three"}) {
        waiting.emplace_back([&f, word] { f.engine().checkWord(word, false); });
    }
    ASSERT_TRUE(eventually([&] { return f.checker.waitingChecks() == 3; }));
    EXPECT_FALSE(f.engine().checkWord("four", false).has_value());
    EXPECT_EQ(f.engine().checkWord("house", false), (Verdict{true, code("en")}));
    f.checker.openGate();
    for (auto& thread : waiting) thread.join();
    EXPECT_TRUE(f.engine().checkWord("four", false).has_value());
}

TEST(SpellCheckEngine, AVerdictComputedBeforeAnInvalidationIsNotCached) {
    test::SpellingFixture f;
    f.setTypingLanguages(codes({"en"}));
    f.checker.closeGate();
    std::optional<Verdict> verdict;
    std::thread check([&] { verdict = f.engine().checkWord("house", false); });
    ASSERT_TRUE(eventually([&] { return f.checker.waitingChecks() == 1; }));
    f.setTypingLanguages(codes({"de"}));
    f.checker.openGate();
    check.join();
    EXPECT_EQ(verdict, (Verdict{true, code("en")}));
    EXPECT_FALSE(f.engine().isCached("house"));
}

TEST(SpellCheckEngine, TheCacheEvictsFirstInFirstOut) {
    test::SpellingFixture f;
    f.setTypingLanguages(codes({"en"}));
    for (int i = 0; i < 10'000; ++i) f.engine().checkWord("w" + std::to_string(i), false);
    f.engine().checkWord("w0", false);  // a hit does not move it
    f.engine().checkWord("w10000", false);
    EXPECT_EQ(f.engine().cachedWordCount(), 10'000u);
    EXPECT_FALSE(f.engine().isCached("w0"));
    EXPECT_TRUE(f.engine().isCached("w1"));
    EXPECT_TRUE(f.engine().isCached("w10000"));
    for (int i = 10'001; i < 13'000; ++i) f.engine().checkWord("w" + std::to_string(i), false);
    EXPECT_EQ(f.engine().cachedWordCount(), 10'000u);
    EXPECT_FALSE(f.engine().isCached("w2999"));
    EXPECT_TRUE(f.engine().isCached("w3000"));
}

TEST(SpellCheckEngine, IdentifierTest) {
    for (const char* word : {"eBay", "userName", "file_name", "example.com", "src/main", "iPhone"}) {
        EXPECT_TRUE(SpellCheckEngine::looksLikeIdentifier(word)) << word;
    }
    for (const char* word : {"Hello", "hello-world", "don't", "", "HTTP", "hello"}) {
        EXPECT_FALSE(SpellCheckEngine::looksLikeIdentifier(word)) << word;
    }
    EXPECT_EQ(SpellCheckEngine::apostropheFreeContractions().size(), 44u);
}

TEST(SpellCheckEngine, BoundedEditDistance) {
    struct Case {
        const char* a;
        const char* b;
        std::int64_t distance;
    };
    const Case cases[] = {{"ab", "ba", 1},   {"teh", "the", 1},     {"ca", "abc", 3},
                          {"abcd", "wxyz", 3}, {"abc", "abcdef", 3}, {"", "ab", 2},
                          {"house", "house", 0}, {"cafe\u0301", "caf\u00e9", 0}, {"straße", "strasse", 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(SpellCheckEngine::boundedEditDistance(c.a, c.b, 2), c.distance) << c.a << " / " << c.b;
    }
}

TEST(SpellCheckEngine, CloseGuesses) {
    test::SpellingFixture f;
    f.setTypingLanguages(codes({"en"}));
    f.checker.setGuesses("hosue", {"house"});
    f.checker.setGuesses("Hosue", {"HOSUE"});
    f.checker.setGuesses("zzzzzz", {"a", "b", "c", "d", "e", "f", "g", "h", "zzzzz"});
    f.checker.setGuesses("ab", {"ab"});
    EXPECT_TRUE(f.engine().hasCloseGuess("  hosue "));
    EXPECT_TRUE(f.engine().hasCloseGuess("Hosue"));     // case alone is distance 0
    EXPECT_FALSE(f.engine().hasCloseGuess("zzzzzz"));   // the ninth guess is not looked at
    EXPECT_FALSE(f.engine().hasCloseGuess("ab"));       // too short to be a misspelling
    EXPECT_FALSE(f.engine().hasCloseGuess("qqqqqq"));
    EXPECT_EQ(f.checker.guessLanguagesAsked().size(), 4u);
}

// The checker offers near neighbours of correct words too; a word a dictionary
// accepts is never a misspelling.
TEST(SpellCheckEngine, ACorrectWordIsNoMisspellingWhateverItsGuesses) {
    test::SpellingFixture f;
    f.checker.addLanguage("ru_RU", {"привет"});
    f.setTypingLanguages(codes({"en"}));
    f.checker.setGuesses("привет", {"привета", "приветы"});
    f.checker.setGuesses("приветт", {"привет"});
    EXPECT_FALSE(f.engine().hasCloseGuess("привет"));  // Russian, though English is the typing language
    EXPECT_TRUE(f.engine().hasCloseGuess("приветт"));
    // A Latin word goes to the first Latin typing language, German; English accepts it.
    f.setTypingLanguages(codes({"de", "en"}));
    f.checker.setGuesses("house", {"hause"});
    EXPECT_FALSE(f.engine().hasCloseGuess("house"));
    EXPECT_EQ(f.engine().isSpelledCorrectly("house"), true);
    f.checker.setGuesses("hosue", {"house"});
    EXPECT_TRUE(f.engine().hasCloseGuess("hosue"));
    EXPECT_EQ(f.engine().isSpelledCorrectly("hosue"), false);
}

TEST(SpellCheckEngine, TheCheckingLanguageFollowsTheWordsScript) {
    test::SpellingFixture f;
    f.checker.addLanguage("ru_RU", {"дом"});
    f.setTypingLanguages(codes({"de", "en"}));
    f.words.preferences().set("drillLanguage", "ru");
    // A Latin word: the first Latin typing language, never the Russian drill language.
    EXPECT_EQ(f.engine().spellCheckLanguage("house").value_or(""), "de_DE");
    EXPECT_EQ(f.engine().spellCheckLanguage("дом").value_or(""), "ru_RU");
    // Only a Cyrillic typing language: the drill language as the last resort.
    f.setTypingLanguages(codes({"ru"}));
    EXPECT_EQ(f.engine().spellCheckLanguage("house").value_or(""), "ru_RU");
    f.words.preferences().set("drillLanguage", "en");
    EXPECT_EQ(f.engine().spellCheckLanguage("house").value_or(""), "en_US");
    EXPECT_EQ(f.engine().isSpelledCorrectly("house"), true);
}

TEST(SpellCheckEngine, CyrillicWordsWithoutARussianDictionary) {
    test::SpellingFixture f;
    f.setTypingLanguages(codes({"en"}));
    f.words.preferences().set("drillLanguage", "ru");
    EXPECT_FALSE(f.engine().spellCheckLanguage("дом").has_value());
    EXPECT_FALSE(f.engine().isSpelledCorrectly("дом").has_value());
    f.engine().hasCloseGuess("домм");
    ASSERT_EQ(f.checker.guessLanguagesAsked().size(), 1u);
    EXPECT_FALSE(f.checker.guessLanguagesAsked()[0].has_value());  // the checker's current language
}

}  // namespace
}  // namespace tarnwick
