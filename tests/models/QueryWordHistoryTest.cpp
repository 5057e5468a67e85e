#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "models/OverviewProjectionRevision.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/WordHistoryQueries.hpp"
#include "models/records/KeystrokeReplay.hpp"
#include "tests/support/FeatureQueryFixture.hpp"

namespace tarnwick {
namespace {

using test::StoredWord;

class QueryWordHistoryTest : public ::testing::Test {
protected:
    std::int64_t word(const StoredWord& w) {
        return *db_.write([&](Connection& db) { return test::storeWord(db, w); }).id;
    }
    void replay(std::int64_t wordEventId, const std::string& sequence) {
        db_.write([&](Connection& db) {
            KeystrokeReplay row{std::nullopt, wordEventId, sequence, std::nullopt};
            insertRecord(db, row);
        });
    }

    test::FeatureQueryManager db_;
};

TEST_F(QueryWordHistoryTest, TrendsWeighTheNewestTenAgainstTheTenBefore) {
    // Twelve occurrences of one word in three spellings; the newest is
    // corrected, the oldest misspelled.
    const char* forms[] = {"Don't", "dont", "Don\u2019t"};
    for (int i = 1; i <= 12; ++i) word({forms[i % 3], i, "com.example.editor", "us", i == 12, i == 1});
    for (int i = 1; i <= 3; ++i) word({"hello", i});
    // None of these count: drills, rows without an application, non-passive
    // rows; each would add an error if it did.
    word({"hello", 50, std::string(query_conventions::kDrillBundleId), "us", true});
    word({"hello", 51, std::nullopt, "us", true});
    word({"hello", 52, "com.example.editor", "us", true, false, "synthetic_model"});
    const std::string longWord = "pneumonoultramicroscopicsilicovolcanoconiosis";
    word({longWord, 1});
    word({"\u00c9t\u00e9", 1});  // the database folds ASCII letters only

    const auto trends = word_history_queries::fetchWordTrendSignals(
        *db_.manager, {"DON'T", "dont", "hello", longWord, "\u00c9t\u00e9", "never"}, std::nullopt);
    ASSERT_EQ(trends.size(), 2u);
    ASSERT_TRUE(trends.contains("dont"));
    EXPECT_NEAR(trends.at("dont").recentErrorRate, 1.0 / 5.5, 1e-12);
    ASSERT_TRUE(trends.at("dont").previousErrorRate);
    EXPECT_NEAR(*trends.at("dont").previousErrorRate, 0.9 / 1.9, 1e-12);
    EXPECT_EQ(trends.at("hello"), (word_history_queries::WordTrendSignal{0.0, std::nullopt}));

    word({"\u00e9t\u00e9", 2});
    EXPECT_TRUE(word_history_queries::fetchWordTrendSignals(*db_.manager, {"\u00c9t\u00e9"}).contains("\u00e9t\u00e9"));
    EXPECT_TRUE(word_history_queries::fetchWordTrendSignals(*db_.manager, {"hello"}, "de").empty());
}

// What the trends were when one window query ranked every row of the words
// at once; the per-word reads must give the same figures, bit for bit.
std::map<std::string, word_history_queries::WordTrendSignal> windowTrends(
    Connection& db, const std::vector<std::string>& words, const std::optional<std::string>& inputSourceId) {
    const std::string normalized = "LOWER(REPLACE(REPLACE(final_word, '''', ''), '\u2019', ''))";
    std::string list;
    for (std::size_t i = 0; i < words.size(); ++i) list += i ? ",?" : "?";
    auto statement = db.prepare(
        "WITH base AS (\n"
        "  SELECT " +
        normalized +
        " AS normalized_word, was_corrected,\n"
        "    COALESCE(was_misspelled, 0) AS was_misspelled, timestamp,\n"
        "    ROW_NUMBER() OVER (PARTITION BY " +
        normalized +
        " ORDER BY timestamp DESC) AS rn\n"
        "  FROM word_events\n"
        "  WHERE " +
        normalized + " IN (" + list + ")" + (inputSourceId ? " AND input_source_id = ?" : "") +
        "\n"
        "    AND app_bundle_id IS NOT NULL AND app_bundle_id != ''\n"
        "    AND " +
        query_conventions::passiveWordEventPredicate() +
        "\n"
        "    AND LENGTH(final_word) <= 25\n"
        "), windowed AS (\n"
        "  SELECT normalized_word,\n"
        "    SUM(CASE WHEN rn <= 10 THEN (10 + 1 - rn) * 1.0 / 10 ELSE 0 END) AS recent_weight,\n"
        "    SUM(CASE WHEN rn <= 10 AND (was_corrected = 1 OR was_misspelled = 1)\n"
        "        THEN (10 + 1 - rn) * 1.0 / 10 ELSE 0 END) AS recent_weighted_errors,\n"
        "    SUM(CASE WHEN rn > 10 AND rn <= 20 THEN (10 + 11 - rn) * 1.0 / 10 ELSE 0 END) AS previous_weight,\n"
        "    SUM(CASE WHEN rn > 10 AND rn <= 20 AND (was_corrected = 1 OR was_misspelled = 1)\n"
        "        THEN (10 + 11 - rn) * 1.0 / 10 ELSE 0 END) AS previous_weighted_errors\n"
        "  FROM base WHERE rn <= 20 GROUP BY normalized_word\n"
        ")\n"
        "SELECT normalized_word,\n"
        "  CASE WHEN recent_weight > 0 THEN recent_weighted_errors / recent_weight ELSE 0.0 END,\n"
        "  CASE WHEN previous_weight > 0 THEN previous_weighted_errors / previous_weight ELSE NULL END\n"
        "FROM windowed");
    int index = 0;
    for (const auto& word : words) statement.bind(++index, word);
    if (inputSourceId) statement.bind(++index, *inputSourceId);
    std::map<std::string, word_history_queries::WordTrendSignal> trends;
    while (statement.step()) {
        word_history_queries::WordTrendSignal signal{statement.columnDouble(1), std::nullopt};
        if (!statement.isNull(2)) signal.previousErrorRate = statement.columnDouble(2);
        trends[statement.columnText(0)] = signal;
    }
    return trends;
}

TEST_F(QueryWordHistoryTest, TrendsMatchTheWindowOverEveryRowOfTheWords) {
    // Words typed 0 to 60 times under two sources, in several spellings,
    // with errors, drills, rows without an application and synthetic rows.
    const std::vector<std::string> forms{"the", "The", "don't", "dont", "it\u2019s", "its", "hello", "rare"};
    const std::vector<std::optional<std::string>> apps{std::string("com.example.editor"),
                                                       std::string("com.example.mail"), std::nullopt,
                                                       std::string(query_conventions::kDrillBundleId)};
    std::uint32_t seed = 7;
    const auto next = [&](std::uint32_t n) {
        seed = seed * 1'103'515'245u + 12'345u;
        return (seed >> 16) % n;
    };
    for (std::int64_t at = 1; at <= 300; ++at) {
        const auto& form = forms[next(at % 50 == 0 ? 8 : 7)];  // "rare" only now and then
        std::optional<std::string> eventSource;
        if (next(15) == 0) eventSource = "synthetic_model";
        const auto& app = apps[next(6) < 4 ? 0 : next(4)];
        word({form, at * 1000, app, next(3) ? "us" : "de", next(4) == 0, next(9) == 0, eventSource});
    }
    const std::vector<std::string> asked{"THE", "dont", "its", "hello", "rare", "never"};
    std::vector<std::string> normalized;
    for (const auto& w : asked) normalized.push_back(word_history_queries::normalizedHistoryWord(w));
    for (const auto& source : {std::optional<std::string>{}, std::optional<std::string>{"us"},
                               std::optional<std::string>{"de"}}) {
        const auto expected = db_.read([&](Connection& db) { return windowTrends(db, normalized, source); });
        EXPECT_GE(expected.size(), 4u);
        EXPECT_EQ(word_history_queries::fetchWordTrendSignals(*db_.manager, asked, source), expected)
            << source.value_or("all sources");
    }
}

TEST_F(QueryWordHistoryTest, TrendsKeptOrSharedAreThoseOfAFreshRead) {
    const std::vector<std::string> forms{"the", "dont", "its", "hello", "rare"};
    for (std::int64_t at = 1; at <= 120; ++at) {
        word({forms[at % 5], at * 1000, "com.example.editor", at % 3 ? "us" : "de", at % 4 == 0, at % 7 == 0});
    }
    const std::vector<std::vector<std::string>> asked{
        {"the", "dont", "its"}, {"its", "hello", "rare", "never"}, {"THE", "Hello"}, {"rare", "dont", "the", "its"}};
    const std::vector<std::optional<std::string>> sources{std::nullopt, std::string("us"), std::string("de")};
    const auto expectFresh = [&](const char* when) {
        // Calls at once, with overlapping words and several sources, then again.
        for (int round = 0; round < 3; ++round) {
            std::vector<std::map<std::string, word_history_queries::WordTrendSignal>> got(12);
            std::vector<std::thread> callers;
            for (std::size_t i = 0; i < got.size(); ++i) {
                callers.emplace_back([&, i] {
                    got[i] = word_history_queries::fetchWordTrendSignals(*db_.manager, asked[i % asked.size()],
                                                                         sources[i % sources.size()]);
                });
            }
            for (auto& caller : callers) caller.join();
            for (std::size_t i = 0; i < got.size(); ++i) {
                std::vector<std::string> normalized;
                for (const auto& w : asked[i % asked.size()])
                    normalized.push_back(word_history_queries::normalizedHistoryWord(w));
                const auto& source = sources[i % sources.size()];
                EXPECT_EQ(got[i], db_.read([&](Connection& db) { return windowTrends(db, normalized, source); }))
                    << when << ", call " << i << ", round " << round;
            }
        }
    };
    expectFresh("first");
    word({"hello", 200'000, "com.example.editor", "us", true});
    expectFresh("after a new error");
    db_.write([](Connection& db) {
        db.execute("UPDATE word_events SET was_corrected = 1 WHERE final_word = 'rare' AND input_source_id = 'de'");
    });
    expectFresh("after errors set in place");
    db_.write([](Connection& db) { db.execute("DELETE FROM word_events WHERE final_word = 'its'"); });
    expectFresh("after a word's rows removed");
}

TEST_F(QueryWordHistoryTest, LastDrilledTimesMatchExactWordsOfTheSource) {
    const std::string drill(query_conventions::kDrillBundleId);
    word({"hello", 100, drill});
    word({"hello", 300, drill});
    word({"hello", 500, drill, "de"});
    word({"Hello", 900, drill});
    word({"hello", 1000});  // typed, not drilled
    EXPECT_EQ(word_history_queries::fetchLastDrilledTimestamps(*db_.manager, {"hello", "world", "hello"}, "us"),
              (std::map<std::string, std::int64_t>{{"hello", 300}}));
    EXPECT_EQ(word_history_queries::fetchLastDrilledTimestamps(*db_.manager, "us"),
              (std::map<std::string, std::int64_t>{{"Hello", 900}, {"hello", 300}}));


    // Kept for the next call: drills added since, words rewritten in place and
    // a damaged copy each read as a fresh read of every drill row does.
    const auto fresh = [&] {
        return db_.read([&](Connection& db) {
            std::map<std::string, std::int64_t> drilled;
            auto statement = db.prepare(
                "SELECT final_word, MAX(timestamp) FROM word_events WHERE app_bundle_id = ? AND input_source_id = "
                "'us' GROUP BY final_word");
            statement.bind(1, drill);
            while (statement.step()) drilled[statement.columnText(0)] = statement.columnInt64(1);
            return drilled;
        });
    };
    const std::vector<std::pair<std::string, std::function<void(Connection&)>>> changes = {
        {"nothing", [](Connection&) {}},
        {"drills added", [&](Connection& db) {
             test::storeWord(db, {"world", 1200, drill});
             test::storeWord(db, {"hello", 1100, drill});
             test::storeWord(db, {"world", 1300});
         }},
        {"a word rewritten in place", [](Connection& db) {
             db.execute("UPDATE word_events SET final_word = 'help' WHERE final_word = 'world'");
             overview_projection_revision::raise(db);
         }},
        {"a damaged copy", [](Connection& db) {
             db.execute("UPDATE settings SET value = '{\"token\": 1}' WHERE key LIKE 'last_drilled_kept_v1_%'");
             test::storeWord(db, {"hello", 1400, std::string(query_conventions::kDrillBundleId)});
         }},
    };
    for (const auto& [change, apply] : changes) {
        db_.write([&](Connection& db) { apply(db); });
        EXPECT_EQ(word_history_queries::fetchLastDrilledTimestamps(*db_.manager, "us"), fresh()) << change;
    }
    EXPECT_EQ(fresh().at("hello"), 1400);
    EXPECT_TRUE(fresh().contains("help"));

    db_.manager->shutdown();
    EXPECT_TRUE(word_history_queries::fetchLastDrilledTimestamps(*db_.manager, {}, "us").empty());
    EXPECT_TRUE(word_history_queries::fetchWordTrendSignals(*db_.manager, {}).empty());
    EXPECT_THROW(word_history_queries::fetchLastDrilledTimestamps(*db_.manager, {"hello"}, "us"), DatabaseError);
    EXPECT_THROW(word_history_queries::fetchWordTrendSignals(*db_.manager, {"hello"}), DatabaseError);
}

TEST_F(QueryWordHistoryTest, ReplayIsTheNewestCorrectedPassiveOccurrenceThatHasOne) {
    replay(word({"teh", 100, "com.example.editor", "us", true}), "[1]");
    word({"teh", 200, "com.example.editor", "us", true});  // no replay row
    replay(word({"teh", 300}), "[3]");                       // not corrected
    replay(word({"teh", 350, std::string(query_conventions::kDrillBundleId), "us", true}), "[drill]");
    replay(word({"Teh", 400, "com.example.editor", "us", true}), "[other case]");
    const auto latest = [&] {
        return db_.read(
            [](Connection& db) { return word_history_queries::fetchLatestCorrectedKeystrokeReplay(db, "teh"); });
    };
    ASSERT_TRUE(latest());
    EXPECT_EQ(latest()->keystrokeSequence, "[1]");

    replay(word({"teh", 500, "com.example.editor", "de", true}), "[5]");  // any input source
    EXPECT_EQ(latest()->keystrokeSequence, "[5]");
    EXPECT_FALSE(
        db_.read([](Connection& db) { return word_history_queries::fetchLatestCorrectedKeystrokeReplay(db, "none"); }));
}

}  // namespace
}  // namespace tarnwick
