#include <gtest/gtest.h>

#include "tests/capture/SpellingFixture.hpp"
#include "capture/InputSourceManager.hpp"
#include "capture/LanguageDetectionObservers.hpp"
#include "platform/fake/FakeInputSourceMonitor.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/NotificationCenter.hpp"
#include "capture/LanguageDetectionEngine.hpp"

namespace tarnwick {
namespace {

using test::code;
using test::codes;
using namespace std::chrono_literals;

// A detection engine over a fake checker with English active and French,
// Spanish and Russian installed; a clock the test moves.
class DetectionFixture {
public:
    DetectionFixture() {
        checker.addLanguage("en_US", {"house"});
        checker.addLanguage("fr_FR", {"maison", "chat", "avec", "nous", "pour", "dans", "livre", "table", "deux", "avion"});
        checker.addLanguage("es_ES", {"chat", "deux", "casa", "con", "para", "libro", "mesa"});
        checker.addLanguage("it_IT", {"deux"});
        checker.addLanguage("ru_RU", {"дом", "кот", "мир", "книга", "стол", "окно"});
        checker.addLanguageWithoutDictionary("xx_YY");
        languages.set(codes({"en"}));
    }

    LanguageDetectionEngine& engine() {
        if (!engine_) {
            engine_ = std::make_unique<LanguageDetectionEngine>(
                checker, languages, words.preferences(),
                LanguageDetectionEngine::Hooks{[this](const LanguageCode& language) {
                                                   suggested.push_back(language);
                                                   engine_->resetWindow();
                                               },
                                               {}},
                [this] { return now; });
        }
        return *engine_;
    }
    void type(const std::vector<std::string>& typed, const std::optional<std::string>& app = "org.example.Mail") {
        for (const auto& word : typed) engine().observeUnmatchedWord(word, app);
        engine().waitUntilIdle();
    }

    FakeSpellChecker checker;
    InMemoryTypingLanguages languages;
    test::WordListFixture words;
    std::chrono::system_clock::time_point now{std::chrono::seconds(1'700'000'000)};
    std::vector<LanguageCode> suggested;

private:
    std::unique_ptr<LanguageDetectionEngine> engine_;
};

TEST(LanguageDetection, ProbesInstalledLanguagesAndExcludesTypingAndDeclinedOnes) {
    DetectionFixture f;
    f.words.preferences().set("dismissedDetectionLanguages", nlohmann::json::array({"es_ES", "not a code"}));
    EXPECT_EQ(f.engine().installedSpellCheckLanguages(), (std::set<LanguageCode>{code("en"), code("fr"), code("es"),
                                                                                 code("it"), code("ru")}));
    EXPECT_EQ(f.engine().dismissedLanguages(), std::set<LanguageCode>{code("es")});
    EXPECT_EQ(f.engine().candidateLanguages(), (std::set<LanguageCode>{code("fr"), code("it"), code("ru")}));
    f.engine().candidateLanguages();
    EXPECT_EQ(f.engine().candidateLanguagesBuildCount(), 1);
    f.languages.set(codes({"en", "fr"}));
    f.engine().invalidateCandidateCache();
    EXPECT_EQ(f.engine().candidateLanguages(), (std::set<LanguageCode>{code("it"), code("ru")}));
}

TEST(LanguageDetection, SixWordsOnlyOneLanguageAcceptsSuggestIt) {
    DetectionFixture f;
    f.type({"maison", "avec", "nous", "pour", "dans"});
    EXPECT_EQ(f.engine().candidateCounts().at(code("fr")), 10);
    EXPECT_TRUE(f.suggested.empty());
    f.type({"livre"});
    EXPECT_EQ(f.suggested, codes({"fr"}));
    EXPECT_TRUE(f.engine().windowWords().empty());
}

TEST(LanguageDetection, SharedAndCommonWordsScoreLessOrNothing) {
    DetectionFixture f;
    f.type({"chat"});   // French and Spanish: 1 each
    f.type({"deux"});   // three languages: nobody
    const auto counts = f.engine().candidateCounts();
    EXPECT_EQ(counts.at(code("fr")), 1);
    EXPECT_EQ(counts.at(code("es")), 1);
    EXPECT_FALSE(counts.contains(code("it")));
}

TEST(LanguageDetection, TopCandidatesAndTheLeadRule) {
    using Scores = std::map<LanguageCode, std::int64_t>;
    auto top = LanguageDetectionEngine::topCandidates({{code("fr"), 14}, {code("es"), 14}}, {});
    EXPECT_EQ(top.best->language, code("es"));
    EXPECT_EQ(top.runnerUp->score, 14);
    top = LanguageDetectionEngine::topCandidates(Scores{{code("fr"), 12}, {code("es"), 9}, {code("it"), 3}}, {});
    EXPECT_EQ(top.best->language, code("fr"));
    EXPECT_EQ(top.runnerUp->language, code("es"));
    top = LanguageDetectionEngine::topCandidates(Scores{{code("fr"), 30}, {code("es"), 9}}, {code("fr")});
    EXPECT_EQ(top.best->language, code("es"));
    EXPECT_FALSE(top.runnerUp.has_value());

    // Best 12, runner-up 9: no suggestion; 14 against 9: suggested.
    DetectionFixture f;
    f.checker.addLanguage("it_IT", {"deux", "avion"});
    f.type({"maison", "avec", "nous", "pour", "dans"});  // fr 10
    f.type({"casa", "con", "para", "libro"});            // es 8
    f.type({"chat"});                                    // fr 11, es 9
    f.type({"avion"});                                   // fr 12, it 1
    EXPECT_EQ(f.engine().candidateCounts(),
              (std::map<LanguageCode, std::int64_t>{{code("fr"), 12}, {code("es"), 9}, {code("it"), 1}}));
    EXPECT_TRUE(f.suggested.empty());
    f.type({"table"});
    EXPECT_EQ(f.suggested, codes({"fr"}));
}

TEST(LanguageDetection, TheWindowHoldsTwentyWords) {
    DetectionFixture f;
    f.type({"maison"});
    EXPECT_EQ(f.engine().candidateCounts().at(code("fr")), 2);
    f.type(std::vector<std::string>(19, "zzzz"));
    EXPECT_EQ(f.engine().windowWords().size(), 20u);
    EXPECT_EQ(f.engine().windowWords().front(), "maison");
    f.type({"zzzz"});
    EXPECT_EQ(f.engine().windowWords().size(), 20u);
    EXPECT_EQ(f.engine().windowWords().front(), "zzzz");  // the 21st word pushed "maison" out
    EXPECT_FALSE(f.engine().candidateCounts().contains(code("fr")));
}

TEST(LanguageDetection, AnotherApplicationOrALongPauseEmptiesTheWindow) {
    DetectionFixture f;
    f.type({"maison", "avec"});
    f.type({"nous"}, "org.example.Other");
    EXPECT_EQ(f.engine().windowWords(), std::vector<std::string>{"nous"});
    f.now += 300s;
    f.type({"pour"}, "org.example.Other");
    EXPECT_EQ(f.engine().windowWords().size(), 2u);
    f.now += 301s;
    f.type({"dans"}, "org.example.Other");
    EXPECT_EQ(f.engine().windowWords(), std::vector<std::string>{"dans"});
    f.type({"x"}, std::nullopt);  // not eligible, but it still moves the application
    f.type({"livre"}, std::nullopt);
    EXPECT_EQ(f.engine().windowWords(), std::vector<std::string>{"livre"});
}

TEST(LanguageDetection, WordEligibility) {
    for (const char* word : {"ab", "fooBar", "a.b.c", "src/x", "snake_case", "http://x", "me@home", "1234", "c++x"}) {
        EXPECT_FALSE(LanguageDetectionEngine::isEligibleWord(word)) << word;
    }
    for (const char* word : {"don't", "well-known", "don\u2019t", "mp3s", "straße"}) {
        EXPECT_TRUE(LanguageDetectionEngine::isEligibleWord(word)) << word;
    }
}

TEST(LanguageDetection, TheWindowsScriptNarrowsTheCandidates) {
    EXPECT_EQ(LanguageDetectionEngine::dominantScript({"дом", "кот"}, "мир"), "other");
    EXPECT_EQ(LanguageDetectionEngine::dominantScript({"house", "maison", "avec"}, "дом"), "latin");
    EXPECT_EQ(LanguageDetectionEngine::dominantScript({"house", "maison"}, "дом"), "other");
    EXPECT_EQ(LanguageDetectionEngine::dominantScript({}, "123"), "latin");
    DetectionFixture f;
    f.type({"дом", "кот", "мир", "книга", "стол", "окно"});
    EXPECT_EQ(f.suggested, codes({"ru"}));
}

TEST(LanguageDetection, DeclinedLanguagesNeverWin) {
    DetectionFixture f;
    f.words.preferences().set("dismissedDetectionLanguages", nlohmann::json::array({"fr"}));
    f.type({"maison", "avec", "nous", "pour", "dans", "livre", "table"});
    EXPECT_TRUE(f.suggested.empty());
}

TEST(LanguageDetection, ANewDictionaryScoresOnTheWordsAlreadyInTheWindow) {
    DetectionFixture f;
    f.checker.removeLanguage("fr_FR");
    f.type({"maison", "avec", "nous", "pour", "dans"});
    EXPECT_TRUE(f.engine().candidateCounts().empty());
    f.engine().refreshInstalledSpellCheckLanguages(false);
    EXPECT_EQ(f.engine().installedSpellCheckLanguageProbeCount(), 1);  // nothing changed
    f.checker.addLanguage("fr_FR", {"maison", "avec", "nous", "pour", "dans", "livre"});
    f.engine().refreshInstalledSpellCheckLanguages(false);
    EXPECT_EQ(f.engine().installedSpellCheckLanguageProbeCount(), 2);
    f.type({"livre"});
    EXPECT_EQ(f.suggested, codes({"fr"}));
    f.engine().refreshInstalledSpellCheckLanguages(true);  // a locale change probes regardless
    EXPECT_EQ(f.engine().installedSpellCheckLanguageProbeCount(), 3);
}


// What makes the engine look again, each run through the runner: the
// typing-languages notice and a new input source forget the candidates, a
// locale change always probes the installed languages, an activation only
// when the checker's list changed.
TEST(LanguageDetection, ObserversForgetCandidatesAndProbeAgain) {
    DetectionFixture f;
    FakeInputSourceMonitor monitor;
    ManualMainThreadExecutor main;
    auto inputSources = InputSourceManager::create(monitor, main);
    NotificationCenter notifications;
    int runs = 0;
    LanguageDetectionObservers observers(f.engine(), *inputSources, notifications, [&](std::function<void()> work) {
        ++runs;
        work();
    });
    f.engine().candidateLanguages();
    ASSERT_EQ(f.engine().candidateLanguagesBuildCount(), 1);

    notifications.post(Notifications::typingLanguagesDidChange);
    f.engine().candidateLanguages();
    EXPECT_EQ(f.engine().candidateLanguagesBuildCount(), 2);

    InputSourceInfo german = monitor.current();
    german.id = "com.apple.keylayout.German";
    monitor.select(german);
    main.drain();
    f.engine().candidateLanguages();
    EXPECT_EQ(f.engine().candidateLanguagesBuildCount(), 3);

    const auto probes = f.engine().installedSpellCheckLanguageProbeCount();
    observers.applicationBecameActive();  // the same list: no probe
    EXPECT_EQ(f.engine().installedSpellCheckLanguageProbeCount(), probes);
    observers.localeChanged();
    EXPECT_EQ(f.engine().installedSpellCheckLanguageProbeCount(), probes + 1);
    f.checker.addLanguage("de_DE", {"haus"});
    observers.applicationBecameActive();
    EXPECT_EQ(f.engine().installedSpellCheckLanguageProbeCount(), probes + 2);
    EXPECT_EQ(runs, 5);
}

}  // namespace
}  // namespace tarnwick
