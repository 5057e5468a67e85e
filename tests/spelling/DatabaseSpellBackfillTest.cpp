#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "SpellingFixture.hpp"
#include "capture/DatabaseSpellBackfillStore.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "shared/AppLog.hpp"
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
    EXPECT_THROW(store_.readFalsePositiveCandidates(0, {}), DatabaseError);
    EXPECT_THROW(store_.markMisspelled({1}, {}, "p", 1), DatabaseError);
    EXPECT_THROW(store_.clearMisspelled({1}, "p", 1), DatabaseError);
    f_.engine().runMisspellingBackfill(store_);  // ends quietly; tried again at the next start
    EXPECT_EQ(db_.manager->activeAsyncOperationCount(), 0);
}

TEST_F(DatabaseSpellBackfillTest, AFailedRecountRollsTheFlagsBack) {
    db_.write([](Connection& db) { db.execute("DROP TABLE daily_stats"); });
    EXPECT_THROW(store_.markMisspelled({1}, SpellCheckEngine::codeEditorBundleIdentifiers(), "p", 1), DatabaseError);
    EXPECT_EQ(flagged(), "");
    EXPECT_EQ(db_.manager->activeAsyncOperationCount(), 0);
}

// Quitting mid-way: the manager's shutdown stops the repair between pages (its
// stop token) or in a page (the interrupt), which is no failure; the next run
// resumes from the saved page.
TEST_F(DatabaseSpellBackfillTest, ShutdownStopsTheRepairWhichResumesAtTheNextOpen) {
    db_.write([](Connection& db) {
        for (int i = 0; i < 40; ++i) test::storeWord(db, {"hosue", kBackfillTypedAt + i});
    });
    class ClosingStore final : public SpellBackfillStore {
    public:
        ClosingStore(DatabaseSpellBackfillStore& inner, DatabaseManager& manager) : inner_(inner), manager_(manager) {}
        std::optional<std::string> settingValue(const std::string& key) override { return inner_.settingValue(key); }
        void setSettingValue(const std::string& value, const std::string& key) override {
            inner_.setSettingValue(value, key);
        }
        Page readMisspellingCandidates(std::int64_t after, const std::vector<std::string>& bundles, PageBound) override {
            if (++pages == 3) std::thread([&manager = manager_] { manager.shutdown(); }).join();
            return inner_.readMisspellingCandidates(after, bundles, {.rows = 10});
        }
        Page readFalsePositiveCandidates(std::int64_t after, PageBound bound) override {
            return inner_.readFalsePositiveCandidates(after, bound);
        }
        std::int64_t markMisspelled(const std::vector<std::int64_t>& ids, const std::vector<std::string>& bundles,
                                    const std::string& key, std::int64_t progress) override {
            return inner_.markMisspelled(ids, bundles, key, progress);
        }
        std::int64_t clearMisspelled(const std::vector<std::int64_t>& ids, const std::string& key,
                                     std::int64_t progress) override {
            return inner_.clearMisspelled(ids, key, progress);
        }
        int pages = 0;

    private:
        DatabaseSpellBackfillStore& inner_;
        DatabaseManager& manager_;
    };
    ClosingStore closing(store_, *db_.manager);
    const auto before = AppLog::recentLines(1000).size();
    f_.engine().runMisspellingBackfill(closing, db_.manager->backgroundStopToken());
    EXPECT_EQ(closing.pages, 3);
    const auto lines = AppLog::recentLines(1000);
    int stoppedLines = 0;
    for (std::size_t i = before; i < lines.size(); ++i) {
        if (lines[i].find("background_job_stopped_for_quit") != std::string::npos) ++stoppedLines;
        EXPECT_EQ(lines[i].find("backfill_failed"), std::string::npos) << lines[i];
    }
    EXPECT_EQ(stoppedLines, 1);

    db_.manager->openDatabase(false);
    EXPECT_EQ(store_.settingValue(SpellCheckEngine::backfillProgressKey("spell_backfill_v1_done")),
              std::optional<std::string>("22"));
    EXPECT_FALSE(store_.settingValue("spell_backfill_v1_done").has_value());
    f_.engine().runMisspellingBackfill(store_, db_.manager->backgroundStopToken());
    EXPECT_EQ(store_.settingValue("spell_backfill_v1_done"), std::optional<std::string>("1"));
    EXPECT_EQ(dailyCount(), std::optional<std::int64_t>(41));
}

}  // namespace
}  // namespace tarnwick
