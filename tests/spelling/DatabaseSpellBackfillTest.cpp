#include <gtest/gtest.h>

#include <chrono>

#include "SpellingFixture.hpp"
#include "models/DatabaseSpellBackfillStore.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "shared/Formatters.hpp"
#include "tests/models/FeatureQueryFixture.hpp"

namespace tarnwick {
namespace {

using test::codes;

constexpr std::int64_t kBackfillTypedAt = 1'700'000'000'000;

class DatabaseSpellBackfillTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::pinLocalTimeZoneToUtc();
        f_.setTypingLanguages(codes({"en"}));
        db_.write([](Connection& db) {
            test::storeWord(db, {"hosue", kBackfillTypedAt});
            test::storeWord(db, {"hosue", kBackfillTypedAt, "com.microsoft.VSCode"});  // a code editor: left alone
            test::storeWord(db, {"house", kBackfillTypedAt});
            test::storeWord(db, {"hosue", kBackfillTypedAt, std::string(DatabaseManager::kDrillBundleId)});
            DailyStat day;
            day.date = formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(kBackfillTypedAt)));
            day.inputSourceId = "us";
            day.misspelledWords = 0;
            insertRecord(db, day);
        });
    }
    std::string flagged() {
        return db_.read([](Connection& db) {
            std::string out;
            for (const auto& row : db.fetchColumn<std::string>(
                     "SELECT final_word || '@' || COALESCE(app_bundle_id, '') FROM word_events "
                     "WHERE was_misspelled = 1 ORDER BY id"))
                out += row + ";";
            return out;
        });
    }
    std::optional<std::int64_t> dailyCount() {
        return db_.read([](Connection& db) {
            return db.fetchOne<std::int64_t>("SELECT misspelled_words FROM daily_stats WHERE input_source_id = 'us'");
        });
    }

    test::FeatureQueryManager db_;
    test::SpellingFixture f_;
    DatabaseSpellBackfillStore store_{db_.manager};
};

TEST_F(DatabaseSpellBackfillTest, RepairsRunAgainstTheManagerAndMarkThemselvesDone) {
    f_.engine().runMisspellingBackfill(store_);
    EXPECT_EQ(flagged(), "hosue@com.example.editor;");
    EXPECT_EQ(dailyCount(), std::optional<std::int64_t>(1));
    EXPECT_EQ(store_.settingValue("spell_backfill_v1_done"), std::optional<std::string>("1"));

    // Learned since: the false-positive repair clears the flag and the count.
    f_.learned.setWords({"hosue"});
    f_.engine().reloadLearnedWords();
    f_.engine().runFalsePositiveBackfill(store_, "spell_backfill_v2_done");
    EXPECT_EQ(flagged(), "");
    EXPECT_EQ(dailyCount(), std::optional<std::int64_t>(0));
    EXPECT_EQ(store_.settingValue("spell_backfill_v2_done"), std::optional<std::string>("1"));
    EXPECT_EQ(db_.manager->activeAsyncOperationCount(), 0);
}

TEST_F(DatabaseSpellBackfillTest, EveryStepRefusesAStoppedDatabase) {
    db_.manager->shutdown();
    EXPECT_THROW(store_.settingValue("spell_backfill_v1_done"), DatabaseError);
    EXPECT_THROW(store_.setSettingValue("1", "spell_backfill_v1_done"), DatabaseError);
    EXPECT_THROW(store_.selectFalsePositiveCandidates(), DatabaseError);
    EXPECT_THROW(store_.markMisspelled({"hosue"}, {}), DatabaseError);
    EXPECT_THROW(store_.clearMisspelled({"hosue"}), DatabaseError);
    f_.engine().runMisspellingBackfill(store_);  // ends quietly; tried again at the next start
    EXPECT_EQ(db_.manager->activeAsyncOperationCount(), 0);
}

TEST_F(DatabaseSpellBackfillTest, AFailedRecountRollsTheFlagsBack) {
    db_.write([](Connection& db) { db.execute("DROP TABLE daily_stats"); });
    EXPECT_THROW(store_.markMisspelled({"hosue"}, SpellCheckEngine::codeEditorBundleIdentifiers()), DatabaseError);
    EXPECT_EQ(flagged(), "");
    EXPECT_EQ(db_.manager->activeAsyncOperationCount(), 0);
}

}  // namespace
}  // namespace tarnwick
