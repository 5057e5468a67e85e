#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/DrillCreditRecorder.hpp"
#include "curriculum/DrillScheduler.hpp"
#include "drills/DrillCredits.hpp"
#include "drills/DrillDiagnosis.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"

namespace tarnwick {
namespace {

constexpr const char* kUS = "com.apple.keylayout.US";

class DrillCreditsTest : public ::testing::Test {
protected:
    DrillCreditsTest() {
        MainThreadExecutor::install(&fixture.mainThread);
        auto deps = fixture.dependencies();
        AppMigrations::install(deps, test::smallWordSet());
        database = DatabaseManager::create(deps);
        database->openDatabase(true);
    }
    ~DrillCreditsTest() override {
        database->shutdown();
        MainThreadExecutor::install(nullptr);
    }

    template <typename F>
    auto write(F&& operation) {
        return database->requireWriter()->write(std::forward<F>(operation));
    }
    std::optional<std::string> storedRow(const char* key) {
        return database->requireReader()->read([key](Connection& db) { return Setting::fetchValue(db, key); });
    }
    DrillCreditMap stored() {
        return database->requireReader()->read([](Connection& db) { return loadDrillCredits(db); });
    }
    void addPassiveWords(const std::string& inputSource, int count) {
        write([&](Connection& db) {
            for (int i = 0; i < count; ++i) {
                WordEvent word;
                word.timestamp = 1'700'000'000'000 + i;
                word.firstAttempt = word.finalWord = "hello";
                word.inputSourceId = inputSource;
                word_event_insert_queries::insertWordEvent(word, db);
            }
        });
    }

    test::ManagerFixture fixture;
    std::shared_ptr<DatabaseManager> database;
};

TEST_F(DrillCreditsTest, EachDrillOnAKeyCountsUpItsFormatIndexInTheEncryptedDatabase) {
    addPassiveWords(kUS, 3);
    DrillCreditRecorder recorder(database);
    const std::string key = std::string(kUS) + ":keyFocus:e";
    recorder.record(key, kUS, CreditType::escalated).wait();
    recorder.record(key, kUS, CreditType::earned).wait();
    recorder.record(key, kUS, CreditType::earned).wait();
    recorder.record(std::string(kUS) + ":keyFocus:r", kUS, CreditType::earned).wait();
    recorder.record("com.apple.keylayout.German:keyFocus:e", "com.apple.keylayout.German", CreditType::earned).wait();

    const auto credits = stored();
    ASSERT_EQ(credits.size(), 3u);
    EXPECT_EQ(credits.at(key).formatIndex, 3);
    EXPECT_EQ(credits.at(key).creditType, CreditType::earned);
    EXPECT_EQ(credits.at(key).totalWordCountAtCredit, 3);
    EXPECT_GT(credits.at(key).earnedAt, 7e8);  // seconds since 2001
    EXPECT_EQ(credits.at(std::string(kUS) + ":keyFocus:r").formatIndex, 1);
    EXPECT_EQ(credits.at("com.apple.keylayout.German:keyFocus:e").formatIndex, 1);
    EXPECT_EQ(credits.at("com.apple.keylayout.German:keyFocus:e").totalWordCountAtCredit, 0);

    // Held in the settings row, not in the plain preferences file.
    ASSERT_TRUE(storedRow(kDrillCreditsSettingKey));
    EXPECT_EQ(decodeDrillCredits(*storedRow(kDrillCreditsSettingKey)), credits);
    fixture.preferences.synchronize();
    EXPECT_EQ(fixture.preferences.object(kDrillCreditsSettingKey), std::nullopt);
}

TEST_F(DrillCreditsTest, KeyPrefixesMatchTheFirstPartExactly) {
    write([](Connection& db) {
        for (const auto* key : {"US:contrast:t→h:x", "US:keyFocus:", "US:keyFocus", "USX:keyFocus:e",
                                "us:keyFocus:e", "US:keyFocus:e", "US:fr:keyFocus:e", "xkb:fr:keyFocus:e",
                                "xkb:fr:bigramFlow:t:h", "xkb:keyFocus:e"}) {
            storeDrillCredit(db, DrillCredit{"ignored", 1, 0, CreditType::earned, 1}, key);
        }
    });
    std::vector<std::string> keys;
    database->requireReader()->read([&](Connection& db) {
        for (const auto& credit : drillCreditsWithKeyPrefix(db, "US")) keys.push_back(credit.key);
    });
    std::ranges::sort(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"US:contrast:t→h:x", "US:keyFocus:", "US:keyFocus:e"}));
    // An unmapped layout's id holds a colon: its credits match on the whole id.
    keys.clear();
    database->requireReader()->read([&](Connection& db) {
        for (const auto& credit : drillCreditsWithKeyPrefix(db, "xkb:fr")) keys.push_back(credit.key);
    });
    std::ranges::sort(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"xkb:fr:bigramFlow:t:h", "xkb:fr:keyFocus:e"}));
    EXPECT_EQ(stored().at("US:keyFocus:e").key, "US:keyFocus:e") << "the key argument wins over the field";

    write([](Connection& db) {
        updateDrillCredit(db, "US:keyFocus:e", 42);
        updateDrillCredit(db, "US:missing:e", 7);
        storeDrillCredit(db, std::nullopt, "US:keyFocus:");
    });
    const auto credits = stored();
    EXPECT_EQ(credits.at("US:keyFocus:e").totalWordCountAtCredit, 42);
    EXPECT_FALSE(credits.contains("US:missing:e"));
    EXPECT_FALSE(credits.contains("US:keyFocus:"));
}

TEST_F(DrillCreditsTest, AnUnreadableValueReadsAsNoCreditsAndIsKeptAsideWhenReplaced) {
    write([](Connection& db) {
        updateDrillCredit(db, "US:keyFocus:e", 5);  // nothing stored: nothing written
    });
    EXPECT_FALSE(storedRow(kDrillCreditsSettingKey));

    const std::string damaged = R"({"US:keyFocus:e":{"key":"US:keyFocus:e","creditType":"golden"}})";
    write([&](Connection& db) { Setting::upsert(db, Setting{kDrillCreditsSettingKey, damaged}); });
    EXPECT_TRUE(stored().empty());
    write([](Connection& db) { recordDrillCredit(db, "US:keyFocus:e", "US", CreditType::earned, 10); });
    EXPECT_EQ(stored().at("US:keyFocus:e").formatIndex, 1);
    EXPECT_EQ(storedRow(kUnreadableDrillCreditsSettingKey), damaged);
}

// Every byte of the files under `folder`: a database, its journal and side files.
std::string folderBytes(const std::filesystem::path& folder) {
    std::string bytes;
    if (!std::filesystem::exists(folder)) return bytes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return bytes;
}

// A layout without a mapped id keeps the XKB name, colon included.
TEST_F(DrillCreditsTest, AnUnmappedLayoutsCreditsRoundTripAndStayOutOfTheClear) {
    const std::string french = "xkb:fr";
    addPassiveWords(french, 2);
    DrillDiagnosis drill;
    drill.drillType = DrillType::bigramFlow;
    drill.target = "é→q";
    drill.baselineAccuracy = 80;
    const auto key = drillCreditKey(french, drill);
    EXPECT_EQ(key, "xkb:fr:bigramFlow:é→q");
    DrillCreditRecorder recorder(database);
    recorder.record(key, french, drillCreditType(drill, 92)).wait();
    recorder.record(key, french, drillCreditType(drill, 70)).wait();

    const auto credits = database->requireReader()->read(
        [&](Connection& db) { return drillCreditsWithKeyPrefix(db, french); });
    ASSERT_EQ(credits.size(), 1u);
    EXPECT_EQ(credits[0].key, key);
    EXPECT_EQ(credits[0].formatIndex, 2);
    EXPECT_EQ(credits[0].creditType, CreditType::escalated);
    EXPECT_EQ(credits[0].totalWordCountAtCredit, 2);
    // The scheduler finds it by the whole id, then kind and target; "xkb" alone is another layout.
    EXPECT_EQ(drill_scheduler::matchDrillCredit(drill, credits, french, 2), credits[0]);
    EXPECT_FALSE(drill_scheduler::matchDrillCredit(drill, credits, "xkb", 2));
    EXPECT_FALSE(drill_scheduler::matchDrillCredit(drill, credits, french, 52));  // 50 words later: stale

    // Neither the encrypted file nor the preferences show the credit.
    fixture.preferences.synchronize();
    database->shutdown();
    const auto data = folderBytes(fixture.databasePath().parent_path());
    ASSERT_FALSE(data.empty());
    for (const std::string clear : {"xkb:fr", "é→q", "bigramFlow", "drillCredits", "formatIndex"}) {
        EXPECT_EQ(data.find(clear), std::string::npos) << clear;
    }
    const auto config = folderBytes(fixture.dir.path() / "config");
    for (const std::string clear : {"é→q", "drillCredits", "formatIndex"}) {
        EXPECT_EQ(config.find(clear), std::string::npos) << clear;
    }
}

TEST(DrillCreditKeyTest, KeysAndTypes) {
    DrillDiagnosis d;
    d.drillType = DrillType::contrast;
    d.target = "t→h/h→t";
    EXPECT_EQ(drillCreditKey(kUS, d), std::string(kUS) + ":contrast:t→h/h→t");
    d.drillType = DrillType::wordReplay;
    d.target = "their, there";
    EXPECT_EQ(drillCreditKey("X", d), "X:wordReplay:their");

    d.baselineAccuracy = 90;
    EXPECT_EQ(drillCreditType(d, 90), CreditType::escalated);
    EXPECT_EQ(drillCreditType(d, 90.01), CreditType::earned);
    d.drillType = DrillType::rhythmBuilder;
    EXPECT_EQ(drillCreditType(d, 10), CreditType::earned);
}

}  // namespace
}  // namespace tarnwick
