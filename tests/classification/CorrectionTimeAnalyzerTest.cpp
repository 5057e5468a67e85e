#include <gtest/gtest.h>

#include "classification/CorrectionTimeAnalyzer.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/queries/ResetStatistics.hpp"
#include "tests/support/RepairTestSupport.hpp"

namespace tarnwick {
namespace {

using Window = CorrectionTimeAnalyzer::Window;
using Cost = CorrectionTimeAnalyzer::Cost;
constexpr std::int64_t kCostStart = 1'750'000'000'000;
constexpr std::int64_t kHourMs = 3'600'000;

class CorrectionTimeAnalyzerTest : public ::testing::Test {
protected:
    // A word of `length` letters at kCostStart + offset.
    void word(std::int64_t offset, int length, std::optional<std::int64_t> durationMs, bool corrected,
              std::optional<std::string> source = std::string("us"), std::string bundle = "com.example.editor") {
        test::RepairWord w;
        w.timestamp = kCostStart + offset;
        w.finalWord = std::string(length, 'a');
        w.firstAttempt = corrected ? std::string(length, 'b') : w.finalWord;
        w.corrected = corrected;
        w.durationMs = durationMs;
        w.inputSourceId = source;
        w.appBundleId = bundle;
        db.addWord(w);
    }
    // Ten clean medium words of mean 800 ms at offsets 1..10.
    void mediumBaseline(std::int64_t from = 1) {
        for (int i = 0; i < 10; ++i) word(from + i, 7, i % 2 ? 700 : 900, false);
    }
    auto cost(const std::vector<Window>& windows, std::optional<std::string> source = std::nullopt) {
        return db.read([&](Connection& c) { return CorrectionTimeAnalyzer::computeCost(c, windows, 10, source, true); });
    }

    test::RepairDatabase db;
};

TEST_F(CorrectionTimeAnalyzerTest, SumsExcessOverTheCleanBaselineOfTheBand) {
    mediumBaseline();
    word(20, 7, 1000, true);
    word(21, 7, 700, true);
    word(22, 2, 5000, true);      // no band: typing time only
    word(23, 10, 5000, true);     // long band without baseline
    word(24, 7, 49, true);        // durations outside 50..30000 are ignored
    word(25, 7, 30001, true);
    word(26, 7, std::nullopt, true);
    word(27, 7, 50000, false);
    const Window all{kCostStart, std::nullopt};
    const auto result = cost({all, all});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result.at(all), (Cost{200, 2, 8000 + 1000 + 700 + 5000 + 5000}));
}

TEST_F(CorrectionTimeAnalyzerTest, WindowBoundsAndMissingBaselines) {
    mediumBaseline(0);  // the word at the start itself is outside every window starting there
    word(20, 7, 2000, true);
    const Window fromStart{kCostStart, kCostStart + 100};
    const Window fromBefore{kCostStart - 1, kCostStart + 20};  // the end is inclusive
    const Window beforeSlowWord{kCostStart - 1, kCostStart + 19};
    const Window open{kCostStart + 15, std::nullopt};
    const auto result = cost({fromStart, fromBefore, beforeSlowWord, open});
    EXPECT_FALSE(result.contains(fromStart));   // nine clean words only
    ASSERT_TRUE(result.contains(fromBefore));
    EXPECT_DOUBLE_EQ(result.at(fromBefore).totalDeltaMs, 1200);
    EXPECT_FALSE(result.contains(beforeSlowWord));  // no slow corrected word: no entry
    EXPECT_FALSE(result.contains(open));            // no clean words after +15
    EXPECT_TRUE(cost({}).empty());
}

TEST_F(CorrectionTimeAnalyzerTest, InputSourceAndApplicationScope) {
    mediumBaseline();
    for (int i = 0; i < 10; ++i) word(41 + i, 7, 800, false, std::string(""));
    word(20, 7, 1800, true, std::string("de"));
    word(21, 7, 1900, true, std::nullopt);
    word(22, 7, 1300, true, std::string("us"), "");  // no application: left out
    const Window all{kCostStart, std::nullopt};
    EXPECT_DOUBLE_EQ(cost({all}).at(all).totalDeltaMs, 1000 + 1100);
    EXPECT_TRUE(cost({all}, std::string("de")).empty());  // no clean words of "de"
    EXPECT_DOUBLE_EQ(cost({all}, std::string("")).at(all).totalDeltaMs, 1100);  // "" and none
    EXPECT_TRUE(cost({all}, std::string("us")).empty());
}

// Mixed words of several sources, applications and kinds, one every three
// minutes from `start`, and some on the hours and a millisecond either side.
void storeMixedWords(Connection& db, std::int64_t start, std::int64_t count) {
    const std::vector<std::optional<std::string>> sources{std::string("us"), std::string(""), std::nullopt,
                                                          std::string("de")};
    const std::vector<std::string> bundles{"com.example.editor", "", "com.tarnwick.drill", "com.example.mail"};
    for (std::int64_t n = 0; n < count; ++n) {
        test::RepairWord w;
        w.timestamp = start + n * 180'000;
        if (n % 10 == 7) w.timestamp = (w.timestamp / kHourMs) * kHourMs + n % 3 - 1;
        w.finalWord = std::string(static_cast<std::size_t>(1 + n % 11), 'a');
        w.corrected = n % 4 == 0;
        w.firstAttempt = w.corrected ? std::string(w.finalWord.size(), 'b') : w.finalWord;
        w.durationMs = n % 29 == 0 ? std::optional<std::int64_t>() : std::optional<std::int64_t>(30 + (n * 397) % 2500);
        if (n % 97 == 0) w.durationMs = 40'000;
        w.inputSourceId = sources[std::size_t(n % 7 % 4)];
        w.appBundleId = bundles[std::size_t(n % 13 % 4)];
        if (n % 5 == 3) {
            w.eventSource = "drill";
            w.appBundleId = "com.tarnwick.drill";
        }
        test::insertRepairWord(db, w);
    }
}

// The cost of `windows` over the summaries, and with each set aside in turn
// (the corrected words' and hourly sums, then the timing summary as well).
std::vector<std::unordered_map<Window, Cost, CorrectionTimeAnalyzer::WindowHash>> costThreeWays(
    Connection& c, const std::vector<Window>& windows, const std::string& source) {
    std::vector<std::unordered_map<Window, Cost, CorrectionTimeAnalyzer::WindowHash>> results;
    results.push_back(CorrectionTimeAnalyzer::computeCost(c, windows, 10, source, true));
    const auto setAside = [&](const char* key) {
        c.run("DELETE FROM settings WHERE key = ?", std::string(key));
        results.push_back(CorrectionTimeAnalyzer::computeCost(c, windows, 10, source, true));
    };
    setAside(correction_time_summaries::kReadyKey);
    setAside(word_event_summaries::kReadyKey);
    for (const char* key : {correction_time_summaries::kReadyKey, word_event_summaries::kReadyKey})
        c.run("INSERT OR REPLACE INTO settings (key, value) VALUES (?, '1')", std::string(key));
    return results;
}

// The summaries give what the words themselves do, over windows on and off
// the hours, shorter than one and without an end.
TEST_F(CorrectionTimeAnalyzerTest, SummarizedWordsCostAsTheWordsDo) {
    db.write([](Connection& c) {
        storeMixedWords(c, kCostStart, 600);
        c.run("UPDATE word_events SET app_bundle_id = NULL WHERE id % 17 = 5 AND event_source != 'drill'");
    });
    ASSERT_TRUE(db.read([](Connection& c) { return word_event_summaries::ready(c); }));
    ASSERT_TRUE(db.read([](Connection& c) { return correction_time_summaries::ready(c); }));

    const std::int64_t hour = (kCostStart / kHourMs + 1) * kHourMs;  // the first whole hour
    const std::vector<Window> windows{{kCostStart - 1, std::nullopt},
                                      {kCostStart + kHourMs, kCostStart + 20 * kHourMs},
                                      {kCostStart + 29 * kHourMs, std::nullopt},
                                      {hour, hour + 12 * kHourMs},
                                      {hour - 1, hour + 12 * kHourMs + 1},
                                      {hour + 1, std::nullopt},
                                      {hour + 2 * kHourMs + 5, hour + 2 * kHourMs + 50 * 60'000}};
    int costed = 0;
    for (const std::string source : {"us", "", "de", "fr"}) {
        for (const auto& asked : {windows, std::vector<Window>{windows[3]}, std::vector<Window>{windows[6]}}) {
            const auto results = db.write([&](Connection& c) { return costThreeWays(c, asked, source); });
            EXPECT_EQ(results[0], results[2]) << source;
            EXPECT_EQ(results[1], results[2]) << source;
            costed += static_cast<int>(results[2].size());
        }
    }
    EXPECT_GE(costed, 8);  // the fixture has costs to compare

    // Every word with an application: one window over the whole range is costed from sums.
    db.write([](Connection& c) {
        c.run("UPDATE word_events SET app_bundle_id = 'com.example.editor'"
              " WHERE app_bundle_id IS NULL OR app_bundle_id = ''");
    });
    costed = 0;
    for (const std::string source : {"us", "de"}) {
        for (const auto& window : {windows[0], windows[2], windows[3], windows[5]}) {
            const auto results = db.write([&](Connection& c) { return costThreeWays(c, {window}, source); });
            EXPECT_EQ(results[0], results[2]) << source;
            costed += static_cast<int>(results[2].size());
        }
    }
    EXPECT_GE(costed, 2);
}

// Read a year at a time, a window's cost is the one read whole: with words
// without an application, across the years' edges, and before the summaries.
TEST_F(CorrectionTimeAnalyzerTest, ACostReadInPartsIsTheCostReadWhole) {
    constexpr std::int64_t kYearMs = 8'760 * kHourMs;
    db.write([](Connection& c) {
        for (const std::int64_t start : {kCostStart - 2 * kYearMs - 7 * kHourMs, kCostStart - kYearMs, kCostStart})
            storeMixedWords(c, start, 500);
        c.run("UPDATE word_events SET app_bundle_id = NULL"
              " WHERE id % 41 = 3 AND timestamp < ? AND event_source != 'drill'",
              kCostStart - kYearMs);
    });
    const std::vector<Window> windows{{kCostStart - 3 * kYearMs, std::nullopt},
                                      {kCostStart - 2 * kYearMs, kCostStart + 10 * kHourMs},
                                      {kCostStart - kYearMs - 1, std::nullopt}};
    const auto inParts = [&](const Window& window, const std::string& source, int& reads) {
        return CorrectionTimeAnalyzer::computeCostInParts(window, 10, source, [&](const auto& part) {
            ++reads;
            db.read(part);
        });
    };
    const auto whole = [&](const Window& window, const std::string& source) {
        const auto costs = cost({window}, source);
        const auto found = costs.find(window);
        return found == costs.end() ? std::nullopt : std::optional(found->second);
    };
    int costed = 0;
    for (const std::string source : {"us", "de", ""}) {
        for (const auto& window : windows) {
            int reads = 0;
            const auto parts = inParts(window, source, reads);
            EXPECT_EQ(parts, whole(window, source)) << source;
            costed += parts.has_value();
            if (source == "us" && window == windows[0]) {
                EXPECT_EQ(reads, 7);  // the bounds, then three years twice
            }
        }
    }
    EXPECT_GE(costed, 4);

    // Before the hourly sums are filled, one read of it all.
    db.write([](Connection& c) {
        c.run("DELETE FROM settings WHERE key = ?", std::string(correction_time_summaries::kReadyKey));
    });
    int reads = 0;
    EXPECT_EQ(inParts(windows[0], "us", reads), whole(windows[0], "us"));
    EXPECT_EQ(reads, 2);
}

// The sums of the years that have ended are kept between calls, and read
// again only where a word stored late with an older time, a rewrite or a
// baseline moved by a whole millisecond can change them.
TEST_F(CorrectionTimeAnalyzerTest, KeptYearsCostAsTheWordsDo) {
    constexpr std::int64_t kYearMs = 8'760 * kHourMs;
    db.write([](Connection& c) {
        for (const std::int64_t start : {kCostStart - 2 * kYearMs - 7 * kHourMs, kCostStart - kYearMs, kCostStart})
            storeMixedWords(c, start, 500);
    });
    Window window{kCostStart - 3 * kYearMs, std::nullopt};
    int reads = 0;
    const auto inParts = [&] {
        reads = 0;
        return CorrectionTimeAnalyzer::computeCostInParts(
            window, 10, "us",
            [&](const auto& part) {
                ++reads;
                db.read(part);
            },
            [&](const auto& part) { db.write(part); });
    };
    const auto whole = [&] {
        const auto costs = cost({window}, std::string("us"));
        const auto found = costs.find(window);
        return found == costs.end() ? std::nullopt : std::optional(found->second);
    };
    const auto first = inParts();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first, whole());
    EXPECT_EQ(reads, 7);  // the bounds, then three years twice
    EXPECT_EQ(inParts(), first);
    EXPECT_EQ(reads, 3);  // the bounds, then the last year twice
    window.startMs -= 24 * kHourMs;  // All Time's start, a day later
    EXPECT_EQ(inParts(), first);
    EXPECT_EQ(reads, 3);

    struct Change {
        const char* what;
        std::function<void()> make;
        int reads;
    };
    const std::vector<Change> changes{
        {"typing in the last year", [&] { word(10 * kHourMs, 7, 4'000, true); }, 3},
        {"a word stored late into the first year",
         [&] { word(-2 * kYearMs + kHourMs + 5, 7, 9'000, true); }, 7},
        {"a rewrite in place",
         [&] {
             db.write([](Connection& c) {
                 c.run("UPDATE word_events SET duration_ms = duration_ms + 300"
                       " WHERE was_corrected = 1 AND timestamp < ?",
                       kCostStart - kYearMs);
                 overview_projection_revision::raise(c);
             });
         },
         7},
        {"clean words that move the baselines",
         [&] {
             for (int i = 0; i < 60; ++i) word(20 * kHourMs + i, 4 + i % 8, 2'400, false);
         },
         5},  // the bounds, the last year's clean words, every year's corrected ones
        {"a record this build cannot read",
         [&] {
             db.write([](Connection& c) {
                 c.run("UPDATE settings SET value = '{\"years\": 3}' WHERE key LIKE 'correction_time_kept_years:%'");
             });
         },
         7},
    };
    for (const auto& change : changes) {
        change.make();
        const auto expected = whole();
        EXPECT_EQ(inParts(), expected) << change.what;
        EXPECT_EQ(reads, change.reads) << change.what;
        EXPECT_EQ(inParts(), expected) << change.what;
        EXPECT_EQ(reads, 3) << change.what;
    }
}

// An upgrade: words stored before the hourly sums existed, then typing,
// deletions and edits while the fill runs in small batches.
TEST_F(CorrectionTimeAnalyzerTest, FilledHourSumsCostAsTheWordsDo) {
    db.write([](Connection& c) {
        storeMixedWords(c, kCostStart, 400);
        c.execute("DELETE FROM correction_time_hours; DELETE FROM correction_time_corrected_words;"
                  "UPDATE correction_time_fill SET filled_through_id = 0,"
                  " fill_ceiling_id = (SELECT MAX(id) FROM word_events);");
        c.run("DELETE FROM settings WHERE key = ?", std::string(correction_time_summaries::kReadyKey));
    });
    const auto change = [&](std::int64_t seed) {
        db.write([&](Connection& c) {
            storeMixedWords(c, kCostStart + seed * 1'000, 20);
            c.run("DELETE FROM word_events WHERE id % 23 = ?", seed % 23);
            c.run("UPDATE word_events SET duration_ms = 2400, final_word = 'abcdefghij' WHERE id % 29 = ?", seed % 29);
            c.run("UPDATE word_events SET timestamp = timestamp + 3600000 WHERE id % 31 = ?", seed % 31);
        });
    };
    change(1);
    int batches = 0;
    while (!db.write([](Connection& c) { return correction_time_summaries::fillBatch(c, 90); })) change(++batches);
    EXPECT_EQ(batches, 4);  // 400 ids in spans of 90, the progress kept between writes
    change(50);
    const std::vector<Window> windows{{kCostStart - 1, std::nullopt}, {kCostStart + kHourMs, kCostStart + 15 * kHourMs}};
    int costed = 0;
    for (const std::string source : {"us", "", "de"}) {
        const auto results = db.write([&](Connection& c) { return costThreeWays(c, windows, source); });
        EXPECT_EQ(results[0], results[2]) << source;
        costed += static_cast<int>(results[2].size());
    }
    EXPECT_GE(costed, 2);

    // Reset statistics leaves them empty and ready.
    db.write([](Connection& c) {
        reset_statistics::resetStatistics(c);
        EXPECT_TRUE(correction_time_summaries::ready(c));
        EXPECT_EQ(c.fetchOne<std::int64_t>("SELECT COUNT(*) FROM correction_time_hours").value_or(-1), 0);
        storeMixedWords(c, kCostStart, 600);
        const auto results = costThreeWays(c, {{kCostStart - 1, std::nullopt}}, "us");
        EXPECT_EQ(results[0], results[2]);
        EXPECT_FALSE(results[2].empty());
    });
}

}  // namespace
}  // namespace tarnwick
