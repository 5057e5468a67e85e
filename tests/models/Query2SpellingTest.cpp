#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/DatabaseLearnedWordStore.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/SpellingQueries.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/SettingsRecords.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"
#include "vocabulary/LanguageCode.hpp"

namespace tarnwick::test {
namespace {

class Query2SpellingTest : public ::testing::Test {
protected:
    Connection& db() { return database.db(); }

    std::int64_t insertWord(const std::string& word, std::optional<std::string> source = "passive",
                            std::optional<std::string> bundle = std::nullopt, bool misspelled = false) {
        db().run("INSERT INTO word_events (timestamp, first_attempt, final_word, was_misspelled, event_source, "
                 "app_bundle_id, input_source_id, attempt_id) VALUES (1700000000000, ?, ?, ?, ?, ?, 'us', ?)",
                 word, word, misspelled, source, bundle,
                 source == "drill" ? std::nullopt : std::optional<std::string>("attempt-" + std::to_string(++attempts_)));
        return db().lastInsertRowid();
    }
    void insertDay(const std::string& day, std::optional<std::int64_t> misspelled) {
        DailyStat stat;
        stat.date = day;
        stat.inputSourceId = "us";
        stat.misspelledWords = misspelled;
        insertRecord(db(), stat);
    }
    std::optional<LearnedWord> learned(const std::string& word) { return fetchRecordByKey<LearnedWord>(db(), word); }

    RecordDatabase database;
    int attempts_ = 0;
};

TEST_F(Query2SpellingTest, RecordMisspellingMarksCountsAndLearnsOnTheSecondDay) {
    insertDay("2026-01-01", std::nullopt);
    const auto id = insertWord("teh");
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(spelling_queries::recordMisspelling(db(), id, "2026-01-01", "us", i == 0 ? "Teh" : "teh"));
    }
    EXPECT_EQ(database.row("SELECT was_misspelled FROM word_events WHERE id = " + std::to_string(id)), "1");
    EXPECT_EQ(database.row("SELECT misspelled_words FROM daily_stats"), "5");
    auto candidate = learned("teh");
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->occurrenceCount, 5);
    EXPECT_EQ(candidate->distinctDays, 1);
    EXPECT_FALSE(candidate->learnedAt);

    EXPECT_TRUE(spelling_queries::recordMisspelling(db(), id, "2026-01-02", "us", "teh"));
    candidate = learned("teh");
    EXPECT_EQ(candidate->occurrenceCount, 6);
    EXPECT_EQ(candidate->distinctDays, 2);
    EXPECT_EQ(candidate->lastSeenDate, "2026-01-02");
    EXPECT_TRUE(candidate->learnedAt);
    // Learned now: later sightings change nothing.
    EXPECT_FALSE(spelling_queries::recordMisspelling(db(), id, "2026-01-03", "us", "teh"));
    EXPECT_EQ(learned("teh")->occurrenceCount, 6);
}

TEST_F(Query2SpellingTest, ContractionsAreNeverLearnedByThemselves) {
    const auto id = insertWord("dont");
    for (int day = 1; day <= 9; ++day) {
        EXPECT_FALSE(spelling_queries::recordMisspelling(db(), id, "2026-01-0" + std::to_string(day), "us", "Dont"));
    }
    auto row = learned("dont");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->occurrenceCount, 9);
    EXPECT_EQ(row->distinctDays, 9);
    EXPECT_FALSE(row->learnedAt);
}

TEST_F(Query2SpellingTest, RemovedWordIsStillCountedButNotTracked) {
    insertDay("2026-01-01", 2);
    spelling_queries::addLearnedWord(db(), "  Zyx\n");
    ASSERT_TRUE(learned("zyx"));
    EXPECT_TRUE(learned("zyx")->manuallyAdded);
    spelling_queries::removeLearnedWord(db(), "ZYX");
    const auto before = learned("zyx");
    ASSERT_TRUE(before && before->removedAt && !before->learnedAt);

    const auto id = insertWord("zyx");
    EXPECT_FALSE(spelling_queries::recordMisspelling(db(), id, "2026-01-01", "us", "zyx"));
    EXPECT_EQ(database.row("SELECT misspelled_words FROM daily_stats"), "3");
    EXPECT_EQ(learned("zyx")->occurrenceCount, before->occurrenceCount);
    EXPECT_TRUE(spelling_queries::fetchLearnedWords(db()).empty());

    // Adding by hand again clears the removal.
    spelling_queries::addLearnedWord(db(), "zyx");
    const auto words = spelling_queries::fetchLearnedWords(db());
    ASSERT_EQ(words.size(), 1u);
    EXPECT_FALSE(words[0].removedAt);
}

TEST_F(Query2SpellingTest, RemovalLowerCasesButDoesNotTrim) {
    spelling_queries::addLearnedWord(db(), "word");
    spelling_queries::removeLearnedWord(db(), " word");
    EXPECT_EQ(spelling_queries::fetchLearnedWords(db()).size(), 1u);
}

TEST_F(Query2SpellingTest, DecrementNeverGoesBelowZero) {
    struct Case {
        std::string day;
        std::optional<std::int64_t> start;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{{"2026-01-01", 3, "2"}, {"2026-01-02", 0, "0"}, {"2026-01-03", {}, "0"}}) {
        insertDay(c.day, c.start);
        spelling_queries::decrementMisspelledWords(db(), c.day, "us");
        EXPECT_EQ(database.row("SELECT misspelled_words FROM daily_stats WHERE date = '" + c.day + "'"), c.expected)
            << c.day;
    }
}

TEST_F(Query2SpellingTest, MarkRealWordAndMatchedLanguage) {
    const auto id = insertWord("bonjour", "passive", std::nullopt, true);
    const auto french = *LanguageCode::make("fr");
    spelling_queries::markRealWord(db(), id, french);
    EXPECT_EQ(database.row("SELECT is_real_word, was_misspelled, matched_language FROM word_events"), "1|0|fr");
    spelling_queries::setMatchedLanguage(db(), id, *LanguageCode::make("en"));
    EXPECT_EQ(database.row("SELECT matched_language FROM word_events"), "en");
}

TEST_F(Query2SpellingTest, ClearMisspelledFlagsOnlyTouchesPassiveRowsOfTheWords) {
    insertWord("teh", "passive", std::nullopt, true);
    insertWord("teh", "drill", "com.tarnwick.drill", true);
    insertWord("teh", "synthetic_model", std::nullopt, true);
    insertWord("teh", "passive", "com.tarnwick.drill", true);
    insertWord("Teh", "passive", std::nullopt, true);
    insertWord("adn", "passive", std::nullopt, true);
    insertWord("it's'); DROP TABLE word_events; --", "passive", std::nullopt, true);

    spelling_queries::clearMisspelledFlags(db(), {});
    EXPECT_EQ(database.row("SELECT SUM(was_misspelled) FROM word_events"), "7");

    spelling_queries::clearMisspelledFlags(db(), {"teh", "adn", "it's'); DROP TABLE word_events; --"});
    EXPECT_EQ(database.rows("SELECT final_word, event_source, was_misspelled FROM word_events ORDER BY id"),
              "teh|passive|0\n"
              "teh|drill|1\n"
              "teh|synthetic_model|1\n"
              "teh|passive|1\n"
              "Teh|passive|1\n"
              "adn|passive|0\n"
              "it's'); DROP TABLE word_events; --|passive|0\n");
}

TEST(Query2DisplayWordTest, WrittenFormInTheTypedCase) {
    struct Case {
        std::string typed, shown;
    };
    for (const Case& c : std::vector<Case>{{"DONT", "DON'T"},
                                           {"Dont", "Don't"},
                                           {"dont", "don't"},
                                           {"DoNt", "don't"},
                                           {"don't", "don't"},
                                           {"Don\u2019t", "Don't"},
                                           {"im", "i'm"},
                                           {"Oclock", "O'clock"},
                                           {"hello", "hello"},
                                           {"", ""},
                                           {"Éclair", "Éclair"}}) {
        EXPECT_EQ(spelling_queries::displayWord(c.typed), c.shown) << c.typed;
    }
}

TEST(Query2LearnedWordStoreTest, ReadsLearnedWordsThroughTheManager) {
    ManagerFixture fixture;
    auto deps = fixture.dependencies();
    deps.registerMigrations = [](DatabaseMigrator& migrator) {
        AppMigrations::registerMigrations(migrator, smallWordSet());
    };
    deps.applyMigrations = [](DatabasePool& pool, const DatabaseMigrator& migrator) {
        AppMigrations::migrate(pool, migrator);
    };
    auto manager = DatabaseManager::create(deps);
    manager->openDatabase(true);
    manager->requireWriter()->write([](Connection& db) {
        spelling_queries::addLearnedWord(db, "zeta");
        spelling_queries::addLearnedWord(db, "alpha");
        spelling_queries::addLearnedWord(db, "gone");
        spelling_queries::removeLearnedWord(db, "gone");
    });
    DatabaseLearnedWordStore store(manager);
    EXPECT_EQ(store.fetchLearnedWords(), (std::vector<std::string>{"alpha", "zeta"}));
    manager->shutdown();
    EXPECT_THROW(store.fetchLearnedWords(), DatabaseError);
}

}  // namespace
}  // namespace tarnwick::test
