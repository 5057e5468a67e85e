// No drill text shows an offensive word: texts of every drill type in each
// drill language, from a history in which the user typed offensive words often
// and with mistakes (so that they rank as problem words), over word lists that
// hold them as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "drills/DrillTextGeneration.hpp"
#include "drills/DrillTextSource.hpp"
#include "language/BlockedWords.hpp"
#include "language/OffensiveWords.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/ResourceDirectory.hpp"
#include "shared/UnicodeText.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"
#include "tests/support/WordListFixture.hpp"

namespace tarnwick {
namespace {

constexpr const char* kCleanTextSource = "com.apple.keylayout.US";
constexpr int kTextsPerType = 500;
constexpr std::size_t kTypedOffensiveWords = 40;

std::vector<std::string> committedLines(const std::string& name) {
    std::ifstream file(resourceDirectory() / name);
    std::stringstream content;
    content << file.rdbuf();
    return text::splitLines(content.str());
}

struct Language {
    std::string code;
    const OffensiveWordTable* table = nullptr;
    std::vector<std::string> offensive;  // typed by the user and added to the lists
};

class CleanDrillTextTest : public ::testing::TestWithParam<const char*> {
protected:
    CleanDrillTextTest() {
        language.code = GetParam();
        language.table = &offensiveWordTables().find(language.code)->second;
        std::vector<std::string> listed(language.table->listed.begin(), language.table->listed.end());
        std::sort(listed.begin(), listed.end());
        const std::string ending = language.code == "ru" ? "ы" : "s";
        for (const auto& word : listed) {
            if (language.offensive.size() >= kTypedOffensiveWords) break;
            if (text::characterCount(word) < 4) continue;
            language.offensive.push_back(word);
            language.offensive.push_back(word + ending);  // inflected, as the user would type it
        }
        std::vector<std::string> forms(language.table->forms.begin(), language.table->forms.end());
        std::sort(forms.begin(), forms.end());
        forms.resize(std::min<std::size_t>(forms.size(), kTypedOffensiveWords / 2));
        language.offensive.insert(language.offensive.end(), forms.begin(), forms.end());

        MainThreadExecutor::install(&fixture.mainThread);
        auto deps = fixture.dependencies();
        AppMigrations::install(deps, test::smallWordSet());
        database = DatabaseManager::create(deps);
        database->openDatabase(true);

        for (const std::string prefix : {"wordlist-", "common-"}) {
            const std::string name = prefix + language.code + (prefix == "common-" ? "-top75k.txt" : ".txt");
            auto lines = language.offensive;  // first, where the lists are most frequent
            const auto shipped = committedLines(name);
            lines.insert(lines.end(), shipped.begin(), shipped.end());
            wordLists.write(name, lines);
        }
        wordLists.preferences().set("drillLanguage", language.code);

        std::vector<std::string> ordinary;
        const auto shipped = committedLines("wordlist-" + language.code + ".txt");
        for (std::size_t i = 0; i < shipped.size() && ordinary.size() < 40; i += 25) ordinary.push_back(shipped[i]);
        database->requireWriter()->write([&](Connection& db) {
            std::int64_t at = 1'700'000'000'000;
            auto type = [&](const std::string& word, int times, int wrong) {
                for (int i = 0; i < times; ++i) {
                    WordEvent event;
                    event.timestamp = ++at;
                    event.appBundleId = "org.example.editor";
                    event.inputSourceId = kCleanTextSource;
                    event.firstAttempt = word;
                    event.finalWord = word;
                    event.wasCorrected = i < wrong;
                    event.isRealWord = 1;
                    event.eventSource = "passive";
                    event.classificationSource = "pipeline_v1";
                    event.attemptId = "attempt-" + std::to_string(at);
                    word_event_insert_queries::insertWordEvent(event, db);
                }
            };
            for (const auto& word : language.offensive) type(word, 8, 4);
            for (const auto& word : ordinary) type(word, 6, 1);
        });
    }
    ~CleanDrillTextTest() override {
        database->shutdown();
        MainThreadExecutor::install(nullptr);
    }

    // Targets aimed at the offensive words: their letters, pairs and triples, and the words themselves.
    std::string targetFor(DrillType type, int i) const {
        const auto& word = language.offensive[static_cast<std::size_t>(i) % language.offensive.size()];
        const auto characters = text::characters(word);
        const auto part = [&](std::size_t from, std::size_t count) {
            std::string joined;
            for (std::size_t k = from; k < std::min(characters.size(), from + count); ++k) joined += characters[k];
            return joined;
        };
        switch (type) {
            case DrillType::bigramFlow: return characters[0] + "\u2192" + characters[1];
            case DrillType::trigramFlow: return part(0, 3);
            case DrillType::contrast: return part(0, 2) + "/" + part(1, 2);
            case DrillType::wordReplay:
                return i % 2 == 0 ? word
                                  : word + ", " + language.offensive[static_cast<std::size_t>(i + 1) % language.offensive.size()];
            case DrillType::fingerDrill: return characters[0] + ", " + characters[1];
            case DrillType::codeDrill: return "js";
            default: return characters[static_cast<std::size_t>(i) % characters.size()];
        }
    }

    // Every word of `text` that is offensive: blocked, or (checked apart from
    // the filter) a listed word or form, alone or with an ending.
    std::vector<std::string> offensiveWordsIn(const std::string& text) const {
        std::vector<std::string> found;
        for (const auto& word : drill_words::splitWords(text)) {
            const auto core = text::lowercased(text::trimNonLetterEdges(word));
            if (core.empty() || language.table->allowed.contains(core)) continue;
            bool offensive = isBlockedWord(core, language.code) || language.table->listed.contains(core) ||
                             language.table->forms.contains(core);
            for (const auto& ending : language.table->endings) {
                if (core.size() > ending.size() && core.ends_with(ending)) {
                    offensive = offensive || language.table->listed.contains(core.substr(0, core.size() - ending.size()));
                }
            }
            if (offensive) found.push_back(core);
        }
        return found;
    }

    Language language;
    test::ManagerFixture fixture;
    std::shared_ptr<DatabaseManager> database;
    test::WordListFixture wordLists;
};

TEST_P(CleanDrillTextTest, NoDrillTextHoldsAnOffensiveWord) {
    ASSERT_GE(language.offensive.size(), 20u);
    // The lists as read hold none of the added words already.
    for (const auto& word : language.offensive) EXPECT_FALSE(wordLists.list().knownWord(word)) << word;

    DrillTextReadContext reads;
    reads.manager = database.get();
    const DrillType types[] = {DrillType::keyFocus,   DrillType::bigramFlow,  DrillType::trigramFlow,
                               DrillType::wordReplay, DrillType::slowBurn,    DrillType::rhythmBuilder,
                               DrillType::symbolDrill, DrillType::codeDrill,  DrillType::fingerDrill,
                               DrillType::fingerReach, DrillType::speedLadder, DrillType::contrast,
                               DrillType::onboarding};
    std::size_t texts = 0;
    std::size_t words = 0;
    for (const DrillType type : types) {
        SCOPED_TRACE(std::string(rawValueOf(type)));
        std::size_t offensive = 0;
        std::string first;
        for (int i = 0; i < kTextsPerType; ++i) {
            DrillDiagnosis diagnosis;
            diagnosis.drillType = type;
            diagnosis.exerciseFormat = defaultFormat(type);
            diagnosis.target = targetFor(type, i);
            DrillTextGenerator generator(wordLists.list(), reads, [i] { return std::uint64_t(1000 + i); });
            std::vector<std::string> made = {generator.generateDrillText(diagnosis, kCleanTextSource)};
            if (i % 10 == 0) {
                made.push_back(makeInstantDrillText(diagnosis, wordLists.list()));
                made.push_back(makeFallbackDrillText(diagnosis, wordLists.list()));
                made.push_back(InstantDrillTextSource([&] { return language.code; }).launchText(diagnosis, kCleanTextSource));
            }
            for (const auto& text : made) {
                ++texts;
                words += drill_words::splitWords(text).size();
                const auto found = offensiveWordsIn(text);
                if (!found.empty() && offensive == 0) first = found.front();
                offensive += found.size();
            }
        }
        EXPECT_EQ(offensive, 0u) << offensive << " offensive words, the first " << first;
    }
    EXPECT_GT(words, texts * 5);  // the texts are texts, not fallbacks of nothing
}

INSTANTIATE_TEST_SUITE_P(DrillLanguages, CleanDrillTextTest, ::testing::Values("en", "de", "fr", "es", "ru"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace tarnwick
