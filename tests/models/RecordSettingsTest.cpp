#include <gtest/gtest.h>

#include "models/records/SettingsRecords.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

class RecordSettingsTest : public ::testing::Test {
protected:
    Connection& db() { return database_.db(); }
    std::string row(const std::string& sql) { return database_.row(sql); }

    test::RecordDatabase database_;
};

TEST_F(RecordSettingsTest, SettingsHaveOneRowPerKeyAndNoValueWithoutOne) {
    EXPECT_FALSE(fetchSettingValue(db(), "transfer_backfill_v1_complete").has_value());
    saveSettingValue(db(), "transfer_backfill_v1_complete", "1");
    saveSettingValue(db(), "transfer_backfill_v1_complete", "2");
    EXPECT_EQ(fetchSettingValue(db(), "transfer_backfill_v1_complete"), "2");
    EXPECT_EQ(row("SELECT COUNT(*) FROM settings WHERE key = 'transfer_backfill_v1_complete'"), "1");
    saveSettingValue(db(), "empty", "");
    EXPECT_EQ(fetchSettingValue(db(), "empty"), "");
}

TEST_F(RecordSettingsTest, ExcludingAnAppTwiceUpdatesItsRow) {
    ExcludedApp app{"org.keepassxc.KeePassXC", "KeePassXC", 1000};
    saveRecord(db(), app);
    app.appName = "KeePassXC 2";
    app.excludedAt = 2000;
    saveRecord(db(), app);
    EXPECT_EQ(database_.rows("SELECT app_bundle_id, app_name, excluded_at FROM excluded_apps"),
              "org.keepassxc.KeePassXC|KeePassXC 2|2000\n");
    ExcludedApp duplicate{"org.keepassxc.KeePassXC", std::nullopt, std::nullopt};
    EXPECT_THROW(insertRecord(db(), duplicate), DatabaseError);
    EXPECT_TRUE(deleteRecordByKey<ExcludedApp>(db(), std::string("org.keepassxc.KeePassXC")));
    EXPECT_FALSE(deleteRecordByKey<ExcludedApp>(db(), std::string("org.keepassxc.KeePassXC")));
}

TEST_F(RecordSettingsTest, WeeklyReportsAreOneRowPerWeekAndInputSource) {
    upsertWeeklyReport(db(), {std::nullopt, "2026-03-02", "us", "{\"words\":1}", 100});
    upsertWeeklyReport(db(), {std::nullopt, "2026-03-02", "de", "{\"words\":2}", 110});
    const std::string firstId = row("SELECT id FROM weekly_reports WHERE input_source_id = 'us'");
    upsertWeeklyReport(db(), {std::nullopt, "2026-03-02", "us", "{\"words\":3}", 200});
    EXPECT_EQ(database_.rows("SELECT id, input_source_id, report_data, generated_at FROM weekly_reports "
                             "ORDER BY input_source_id"),
              row("SELECT id FROM weekly_reports WHERE input_source_id = 'de'") + "|de|{\"words\":2}|110\n" +
                  firstId + "|us|{\"words\":3}|200\n");
    // The payload is opaque: text that is no JSON still decodes.
    db().execute("UPDATE weekly_reports SET report_data = 'garbage'");
    EXPECT_EQ(fetchAllRecords<WeeklyReport>(db()).size(), 2u);
}

}  // namespace
}  // namespace tarnwick
