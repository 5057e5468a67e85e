#include <gtest/gtest.h>

#include "models/DatabaseManager.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/queries/KeptDailyPeaks.hpp"
#include "models/queries/KeptDayWindowCounts.hpp"
#include "models/queries/KeptDayWordAccuracy.hpp"
#include "models/queries/KeptDailyWeightedWpm.hpp"
#include "models/queries/KeptLastDrilled.hpp"
#include "models/queries/KeptMistypeEvidence.hpp"
#include "models/queries/KeptWholeHistoryPeak.hpp"
#include "models/queries/ProblemWordStandings.hpp"
#include "models/queries/ResetStatistics.hpp"
#include "models/queries/SettingsQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/KeystrokeReplay.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

class QueryResetStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::pinLocalTimeZoneToUtc();
        WordEvent event;
        event.timestamp = 1'700'000'000'000;
        event.appBundleId = "com.example";
        event.inputSourceId = "X";
        event.firstAttempt = "helo";
        event.finalWord = "hello";
        event.wasCorrected = true;
        event.isRealWord = 1;
        event.durationMs = 500;
        const auto stored = word_event_insert_queries::insertWordEvent(event, db());
        KeystrokeReplay replay{std::nullopt, *stored.id, "[]", std::nullopt};
        insertRecord(db(), replay);
        TypingBurst burst;
        burst.date = "2023-11-14";
        burst.charCount = 5;
        burst.wpm = 40;
        burst.inputSourceId = "X";
        insertRecord(db(), burst);
        Setting setting{"kept", "1"};
        saveRecord(db(), setting);
        ExcludedApp app{"com.example.bank", std::nullopt, std::nullopt};
        saveRecord(db(), app);
        db().execute("INSERT INTO key_error_type_pages VALUES ('X', 0, 10, 0, 1);"
                     "INSERT INTO key_error_type_page_totals VALUES ('X', 0, 'h', 'omission', 3);"
                     "INSERT INTO rollover_evidence_pages VALUES (0, 0, 1);"
                     "INSERT INTO rollover_evidence_page_totals VALUES (0, 'h', 't', 'X', 3);"
                     "INSERT INTO weakness_tally_days VALUES ('X', 0, 1, 'UTC', 1, x'00')");
    }
    Connection& db() { return database_.db(); }
    std::int64_t count(const std::string& table) {
        return *db().fetchOne<std::int64_t>("SELECT COUNT(*) FROM " + table);
    }
    test::RecordDatabase database_;
};

TEST_F(QueryResetStatisticsTest, EmptiesTheTypingRecordAndWhatIsDerivedFromItOnly) {
    const auto settingsBefore = count("settings");
    // The Training tab's start-up copy shows the deleted typing's targets.
    Setting trainingCache{std::string(settings_queries::kTrainingStartupCacheKeyPrefix) + "us", "{}"};
    saveRecord(db(), trainingCache);
    // So do the peaks, speeds, word accuracy, window counts, mistype evidence and word standings kept for the next
    // launch.
    Setting keptPeaks{std::string(kept_daily_peaks::kKeyPrefix) + "5_us", "{}"};
    saveRecord(db(), keptPeaks);
    Setting keptWholePeak{kept_whole_history_peak::key("us"), "{}"};
    saveRecord(db(), keptWholePeak);
    Setting keptDailyWpm{kept_daily_weighted_wpm::key("us"), "{}"};
    saveRecord(db(), keptDailyWpm);
    Setting keptDayAccuracy{kept_day_word_accuracy::key("us"), "{}"};
    saveRecord(db(), keptDayAccuracy);
    Setting keptWindowDays{kept_day_window_counts::key("us"), "x"};
    saveRecord(db(), keptWindowDays);
    Setting keptEvidence{std::string(kept_mistype_evidence::kKeyPrefix) + "us", "{}"};
    saveRecord(db(), keptEvidence);
    Setting keptStandings{std::string(problem_word_standings::kKeyPrefix) + "*", "x"};
    saveRecord(db(), keptStandings);
    Setting keptDrilled{std::string(kept_last_drilled::kKeyPrefix) + "us", "{}"};
    saveRecord(db(), keptDrilled);
    db().execute("BEGIN");
    reset_statistics::resetStatistics(db());
    db().execute("COMMIT");
    for (const char* table : {"word_events", "keystroke_replay", "typing_bursts", "user_word_mastery",
                              "user_word_mastery_daily", "overview_projection_meta", "key_error_type_pages",
                              "key_error_type_page_totals", "rollover_evidence_pages", "rollover_evidence_page_totals",
                              "weakness_tally_days"}) {
        EXPECT_EQ(count(table), 0) << table;
    }
    // Only the overview projection's revision is added, so a refresh reading meanwhile reads again.
    EXPECT_EQ(count("settings"), settingsBefore + 1);
    EXPECT_EQ(overview_projection_revision::fetch(db()), "1");
    EXPECT_EQ(count("excluded_apps"), 1);
    // An empty database resets as well.
    EXPECT_NO_THROW(reset_statistics::resetStatistics(db()));
}

TEST_F(QueryResetStatisticsTest, AFailingStatementLeavesEverything) {
    db().execute("DROP TABLE transfer_tests");
    db().execute("BEGIN");
    EXPECT_THROW(reset_statistics::resetStatistics(db()), DatabaseError);
    db().execute("ROLLBACK");
    EXPECT_EQ(count("word_events"), 1);
    EXPECT_EQ(count("keystroke_replay"), 1);
    EXPECT_EQ(count("typing_bursts"), 1);
}

}  // namespace
}  // namespace tarnwick
