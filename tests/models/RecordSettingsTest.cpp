#include <gtest/gtest.h>

#include <sqlite3.h>

#include "tests/support/RecordTestSupport.hpp"
#include "models/records/ExcludedDomains.hpp"
#include "models/records/LearnedWords.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick {
namespace {

class RecordSettingsTest : public ::testing::Test {
protected:
    Connection& db() { return database_.db(); }
    std::string row(const std::string& sql) { return database_.row(sql); }

    // Sightings of `word` on the day keys given, at times 1, 2, 3, ...; what the last one did.
    bool sight(const std::string& word, const std::vector<std::string>& days) {
        bool learned = false;
        for (const auto& day : days) learned = LearnedWords::recordMisspelling(db(), word, day, ++now_, neverLearn_);
        return learned;
    }

    test::RecordDatabase database_;
    std::int64_t now_ = 0;
    std::unordered_set<std::string> neverLearn_{"teh"};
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

// Stands in for the capture side's domain normalisation: lower case, must hold a dot.
std::optional<std::string> lowerCaseDomain(std::string_view text) {
    if (text.find('.') == std::string_view::npos) return std::nullopt;
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

TEST_F(RecordSettingsTest, ExcludedDomainsAreStoredNormalisedAndInvalidInputIsRefused) {
    ExcludedDomains::save(db(), "Bank.Example", 1000, lowerCaseDomain);
    ExcludedDomains::save(db(), "bank.example", 2000, lowerCaseDomain);
    EXPECT_EQ(database_.rows("SELECT domain, added_at FROM excluded_domains"), "bank.example|2000\n");
    try {
        ExcludedDomains::save(db(), "not a domain", 3000, lowerCaseDomain);
        ADD_FAILURE() << "an invalid domain was saved";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(), "Invalid excluded domain.");
        EXPECT_EQ(error.resultCode(), SQLITE_ERROR);
    }
    EXPECT_EQ(ExcludedDomains::fetchDomains(db()), std::vector<std::string>{"bank.example"});
}

TEST_F(RecordSettingsTest, StoredExcludedDomainsAreNormalisedOnce) {
    db().execute("INSERT INTO excluded_domains (domain, added_at) VALUES ('Mail.Example', 1), ('junk', 2), "
                 "('mail.example', 3), ('News.Example', 4)");
    EXPECT_TRUE(ExcludedDomains::normalizeStored(db(), lowerCaseDomain));
    EXPECT_EQ(database_.rows("SELECT domain, added_at FROM excluded_domains ORDER BY domain"),
              "mail.example|1\nnews.example|4\n");
    EXPECT_EQ(fetchSettingValue(db(), "excluded_domains_normalized_v1"), "1");
    db().execute("INSERT INTO excluded_domains (domain) VALUES ('Later.Example')");
    EXPECT_FALSE(ExcludedDomains::normalizeStored(db(), lowerCaseDomain));
    EXPECT_EQ(countRecords<ExcludedDomain>(db()), 3);
}

TEST_F(RecordSettingsTest, MisspelledWordIsLearnedAfterFiveSightingsOnTwoDays) {
    // Five on one day stay a candidate; the sixth, on another day, learns it.
    EXPECT_FALSE(sight("Kubernetes", {"2026-03-01", "2026-03-01", "2026-03-01", "2026-03-01", "2026-03-01"}));
    EXPECT_EQ(row("SELECT occurrence_count, distinct_days, learned_at FROM learned_words"), "5|1|NULL");
    EXPECT_TRUE(sight("kubernetes", {"2026-03-02"}));
    EXPECT_EQ(row("SELECT word, occurrence_count, distinct_days, last_seen_date, learned_at, manually_added "
                  "FROM learned_words"),
              "kubernetes|6|2|2026-03-02|6|0");
    // A learned word is no longer counted.
    EXPECT_FALSE(sight("KUBERNETES", {"2026-03-03"}));
    EXPECT_EQ(row("SELECT occurrence_count FROM learned_words"), "6");

    // Four on one day and one later: learned at the fifth sighting.
    EXPECT_FALSE(sight("grpc", {"2026-03-01", "2026-03-01", "2026-03-01", "2026-03-01"}));
    EXPECT_TRUE(sight("grpc", {"2026-03-05"}));

    // Words of the exclusion set are counted but never learned.
    EXPECT_FALSE(sight("teh", {"2026-03-01", "2026-03-01", "2026-03-02", "2026-03-02", "2026-03-03", "2026-03-04"}));
    EXPECT_EQ(row("SELECT occurrence_count, learned_at FROM learned_words WHERE word = 'teh'"), "6|NULL");

    const auto learned = LearnedWords::fetchLearned(db());
    ASSERT_EQ(learned.size(), 2u);
    EXPECT_EQ(learned[0].word, "grpc");
    EXPECT_EQ(learned[1].word, "kubernetes");
}

TEST_F(RecordSettingsTest, RemovalSticksUntilTheUserAddsTheWordAgain) {
    sight("zsh", {"2026-03-01", "2026-03-01", "2026-03-01", "2026-03-02", "2026-03-02"});
    EXPECT_TRUE(LearnedWords::remove(db(), "ZSH", 500));
    EXPECT_EQ(row("SELECT learned_at, removed_at, occurrence_count FROM learned_words"), "NULL|500|5");
    // The tracking never touches a removed word again.
    EXPECT_FALSE(sight("zsh", {"2026-03-03", "2026-03-04", "2026-03-05"}));
    EXPECT_EQ(row("SELECT learned_at, removed_at, occurrence_count, last_seen_date FROM learned_words"),
              "NULL|500|5|2026-03-02");
    EXPECT_TRUE(LearnedWords::fetchLearned(db()).empty());

    EXPECT_TRUE(LearnedWords::addManually(db(), "  Zsh\n", "2026-03-06", 900));
    EXPECT_EQ(row("SELECT word, first_seen_date, last_seen_date, occurrence_count, distinct_days, learned_at, "
                  "manually_added, removed_at FROM learned_words"),
              "zsh|2026-03-06|2026-03-06|0|0|900|1|NULL");
    EXPECT_FALSE(LearnedWords::addManually(db(), " \n", "2026-03-06", 900));
    EXPECT_FALSE(LearnedWords::remove(db(), "never-seen", 1000));
    EXPECT_EQ(countRecords<LearnedWord>(db()), 1);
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
