#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <csignal>
#include <condition_variable>
#include <mutex>

#include "models/db/DatabaseError.hpp"
#include "rescoring/ReScoreEngine.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "shared/UnicodeText.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"
#include "tests/support/TempHome.hpp"

#include <sqlite3.h>

namespace tarnwick {
namespace {

using test::InsightDatabase;
using Keystroke = ReScoreEngine::ReplayKeystroke;
constexpr std::int64_t kDay = test::kInsightDay;
constexpr std::int64_t kJan10 = 1'768'003'200'000;  // 2026-01-10 00:00 UTC
constexpr std::uint64_t kMs = 1'000'000;            // monotonic nanoseconds per ms

std::string replayOf(const std::vector<std::tuple<std::string, int, std::uint64_t, bool>>& keys, bool longForm = false) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [key, code, ms, backspace] : keys) {
        nlohmann::json item{{"key", key}};
        if (code >= 0) item["keycode"] = code;
        item[longForm ? "timestamp" : "ts"] = ms * kMs;
        item[longForm ? "isBackspace" : "bs"] = backspace;
        list.push_back(item);
    }
    return list.dump();
}

class ReScoreStore : public ::testing::Test {
protected:
    std::int64_t word(std::int64_t ts, const std::string& text, const std::string& source = "us", bool corrected = false,
                      bool misspelled = false, const std::optional<std::string>& replay = std::nullopt,
                      const std::optional<std::string>& errorTypes = std::nullopt) {
        InsightDatabase::Word w(ts, text, "com.example.editor", corrected, misspelled);
        w.source = source;
        db.word(w);
        return db.write([&](Connection& c) {
            const auto id = c.fetchOne<std::int64_t>("SELECT MAX(id) FROM word_events").value_or(0);
            c.run("UPDATE word_events SET error_types = ? WHERE id = ?", errorTypes, id);
            if (replay) c.run("INSERT INTO keystroke_replay (word_event_id, keystroke_sequence) VALUES (?, ?)", id, *replay);
            return id;
        });
    }
    template <typename T>
    T one(const std::string& sql) {
        return db.read([&](Connection& c) { return c.fetchOne<T>(sql).value(); });
    }
    void stage2Complete() {
        db.write([](Connection& c) {
            c.execute("INSERT INTO data_repairs (repair_kind, repair_version, started_ms, status) VALUES "
                      "('pipeline_v1_dedupe', 1, 0, 'complete_all_runnable_pairs')");
        });
    }

    test::TempDir home;
    InsightDatabase db;
    ManualMainThreadExecutor main;
    Preferences preferences{home.path() / "prefs.json"};
    std::set<std::string> english{"there", "house", "hello"};
    std::set<std::string> german{"haus", "hallo"};
    std::set<std::string> closeGuesses{"qqqx"};  // words the spell checker has a near guess for
    std::atomic<int> spellCalls{0};
    std::function<void()> onSpellCall;

    std::unique_ptr<ReScoreEngine> engine(std::vector<LanguageCode> current = {LanguageCode::english()},
                                          std::shared_ptr<DatabaseManager> database = nullptr) {
        MainThreadExecutor::install(&main);
        ReScoreEngine::Dependencies deps;
        deps.database = database ? database : db.manager;
        deps.preferences = &preferences;
        deps.nowMs = [this] { return nowMs; };
        deps.firstAcceptingLanguage = [this](const std::string& w, const std::vector<LanguageCode>& languages)
            -> std::optional<LanguageCode> {
            ++spellCalls;
            if (onSpellCall) onSpellCall();
            for (const auto& language : languages) {
                const auto& words = language.rawValue() == "de" ? german : english;
                if (words.contains(text::lowercased(w))) return language;
            }
            return std::nullopt;
        };
        deps.isKnownWord = [](const std::string& lowered) { return lowered == "learnt"; };
        deps.hasCloseGuess = [this](const std::string& w) { return closeGuesses.contains(text::lowercased(w)); };
        deps.currentTypingLanguages = [current] { return current; };
        deps.completionHold = std::chrono::milliseconds(30);
        deps.aggregateRetryDelay = std::chrono::milliseconds(1);
        deps.afterSourceApplied = [this](const std::string& source) {
            if (onSourceApplied) onSourceApplied(source);
            if (source == crashAfter) throw std::runtime_error("crash");
        };
        deps.afterDaysApplied = [this](const std::string& source) {
            if (onDaysApplied) onDaysApplied(source);
        };
        deps.canonicalStep = canonicalStep;
        return std::make_unique<ReScoreEngine>(std::move(deps));
    }
    std::string crashAfter = "\x01";
    std::function<void(const std::string&)> onSourceApplied;
    std::function<void(const std::string&)> onDaysApplied;
    std::chrono::milliseconds canonicalStep{50};
    std::int64_t nowMs = kJan10 + 12 * test::kInsightHour;
};

// ---------------------------------------------------------------------------
// Replays

TEST(ReScoreReplay, CountsAndAnalysesKeystrokesInShortAndLongForm) {
    struct Case {
        const char* name;
        std::vector<std::tuple<std::string, int, std::uint64_t, bool>> keys;
        ReScoreEngine::KeystrokeCounts counts;
        std::vector<std::pair<std::string, bool>> analysed;
    };
    const std::vector<Case> cases{
        {"letter then backspace 200 ms later", {{"q", 0, 0, false}, {"", -1, 200, true}}, {2, 2, 1}, {{"a", true}}},
        {"the same 1.5 s apart", {{"a", 0, 0, false}, {"", -1, 1500, true}}, {2, 0, 1}, {{"a", true}}},
        {"two backspaces after a key", {{"x", -1, 0, false}, {"", -1, 100, true}, {"", -1, 200, true}}, {3, 2, 2},
         {{"x", true}}},
        {"a leading backspace", {{"", -1, 0, true}, {"É", -1, 50, false}, {"7", -1, 90, false}}, {3, 0, 1},
         {{"É", false}, {"7", false}}},
        {"no key text", {{"", -1, 0, false}}, {1, 0, 0}, {{" ", false}}},
    };
    for (const auto& c : cases) {
        for (const bool longForm : {false, true}) {
            const auto replay = ReScoreEngine::decodeReplay(replayOf(c.keys, longForm));
            ASSERT_TRUE(replay) << c.name;
            EXPECT_EQ(ReScoreEngine::countReplayKeystrokes(*replay), c.counts) << c.name;
            std::vector<std::pair<std::string, bool>> analysed;
            for (const auto& k : ReScoreEngine::analyzeKeystrokes(*replay)) analysed.emplace_back(k.character, k.wasError);
            EXPECT_EQ(analysed, c.analysed) << c.name;
        }
    }
    // The short key wins when both are present; a wrong shape is no replay.
    const auto both = ReScoreEngine::decodeReplay(R"([{"key":"a","ts":5,"timestamp":9,"bs":false,"isBackspace":true}])");
    ASSERT_TRUE(both);
    EXPECT_EQ((*both)[0].timestamp, 5u);
    EXPECT_FALSE((*both)[0].isBackspace);
    EXPECT_FALSE(ReScoreEngine::decodeReplay("{}"));
    EXPECT_FALSE(ReScoreEngine::decodeReplay("not json"));
}

TEST(ReScoreReplay, FlightCeilingIsTwoAndAHalfTimesAPositiveStoredAverage) {
    const std::vector<std::pair<std::optional<std::string>, double>> cases{
        {std::nullopt, 500}, {"abc", 500}, {"0", 500}, {"-3", 500}, {" 150", 500}, {"inf", 500}, {"150", 375},
        {"80.5", 201.25}};
    for (const auto& [text, ceiling] : cases) {
        EXPECT_DOUBLE_EQ(ReScoreEngine::flightCeilingFromSetting(text), ceiling) << text.value_or("(none)");
    }
}

// ---------------------------------------------------------------------------
// Per-day rebuild

TEST_F(ReScoreStore, RebuildingADayRecountsItsThreeTablesWithTheErrorKinds) {
    const std::int64_t t = kJan10 + 9 * test::kInsightHour;
    word(t, "cat", "us", false, false, replayOf({{"c", 8, 0, false}, {"a", 0, 20, false}, {"t", 17, 920, false}}));
    word(t + 1000, "dgo", "us", true, false,
         replayOf({{"d", 2, 0, false}, {"g", 5, 100, false}, {"", -1, 150, true}, {"o", 31, 400, false}}, true),
         R"(["transposition","transposition","unknown"])");
    word(t + 2000, "teh", "us", false, true);
    word(t + 3000, "word", "us");
    word(t + 4000, "eins", " de \n");
    db.burst("2026-01-10", t, 50.0, 100);
    db.burst("2026-01-10", t, 80.0, 300);
    // Words typed in a terminal keep no replay and never had per-key rows.
    db.write([](Connection& c) {
        c.execute("UPDATE word_events SET typing_domain = 'terminal' WHERE final_word IN ('teh', 'word', 'eins')");
    });
    // The day's old rows go, whatever they held.
    db.write([](Connection& c) {
        c.execute("INSERT INTO key_stats_daily (date, keycode, input_source_id, key_char, total_presses, correct_presses) "
                  "VALUES ('2026-01-10', 99, 'zz', 'q', 9, 9)");
    });

    db.write([](Connection& c) { ReScoreEngine::rebuildDayInSavepoint(c, "2026-01-10", 500.0); });

    EXPECT_EQ(one<std::int64_t>("SELECT COUNT(*) FROM daily_stats WHERE date = '2026-01-10'"), 2);
    db.read([](Connection& c) {
        auto row = c.prepare("SELECT total_words, correct_words, accuracy_pct, avg_wpm, consistency_score, longest_streak,"
                             " current_streak, total_corrections, misspelled_words, total_keystrokes,"
                             " correction_keystrokes, backspace_count, transposition_count, substitution_count"
                             " FROM daily_stats WHERE date = '2026-01-10' AND input_source_id = 'us'");
        EXPECT_TRUE(row.step());
        EXPECT_EQ(row.columnInt64(0), 4);
        EXPECT_EQ(row.columnInt64(1), 3);
        EXPECT_DOUBLE_EQ(row.column<double>(2), 75.0);
        EXPECT_DOUBLE_EQ(row.column<double>(3), 72.5);
        EXPECT_TRUE(row.isNull(4));
        EXPECT_EQ(row.columnInt64(5), 2);
        EXPECT_EQ(row.columnInt64(6), 2);
        EXPECT_EQ(row.columnInt64(7), 1);
        EXPECT_EQ(row.columnInt64(8), 1);
        EXPECT_EQ(row.columnInt64(9), 7);
        EXPECT_EQ(row.columnInt64(10), 2);
        EXPECT_EQ(row.columnInt64(11), 1);
        EXPECT_EQ(row.columnInt64(12), 2);
        EXPECT_EQ(row.columnInt64(13), 0);
        // A source without bursts has no average.
        EXPECT_TRUE(c.fetchOne<std::optional<double>>(
                         "SELECT avg_wpm FROM daily_stats WHERE date = '2026-01-10' AND input_source_id = 'de'")
                        .value()
                        .has_value() == false);
        return 0;
    });
    // c->a at 20 ms has no flight sample; a->t at 900 ms is capped at 500.
    EXPECT_EQ(one<std::int64_t>("SELECT total_count FROM letter_transitions_daily WHERE from_char = 'c' AND to_char = 'a'"),
              1);
    EXPECT_EQ(one<std::int64_t>("SELECT flight_count FROM letter_transitions_daily WHERE from_char = 'c' AND to_char = 'a'"),
              0);
    EXPECT_DOUBLE_EQ(one<double>("SELECT sum_flight_ms FROM letter_transitions_daily WHERE from_char = 'a' AND to_char = 't'"),
                     500.0);
    EXPECT_DOUBLE_EQ(
        one<double>("SELECT sum_squared_flight_ms FROM letter_transitions_daily WHERE from_char = 'a' AND to_char = 't'"),
        250000.0);
    EXPECT_EQ(one<std::int64_t>("SELECT error_count FROM letter_transitions_daily WHERE from_char = 'd' AND to_char = 'g'"),
              1);
    EXPECT_EQ(one<std::int64_t>("SELECT COUNT(*) FROM key_stats_daily WHERE input_source_id = 'zz'"), 0);
    EXPECT_EQ(one<std::int64_t>("SELECT SUM(total_presses) FROM key_stats_daily WHERE date = '2026-01-10'"), 6);

    // A day with no qualifying word keeps no row at all.
    db.write([](Connection& c) {
        c.execute("INSERT INTO daily_stats (date, input_source_id, total_words, correct_words, accuracy_pct) VALUES "
                  "('2026-01-05', 'us', 3, 3, 100)");
        ReScoreEngine::rebuildDayInSavepoint(c, "2026-01-05", 500.0);
    });
    EXPECT_EQ(one<std::int64_t>("SELECT COUNT(*) FROM daily_stats WHERE date = '2026-01-05'"), 0);
}

TEST_F(ReScoreStore, ARebuildKeepsWhatCaptureCountedForWordsWhoseReplaysAreGone) {
    const auto stored = [this](const std::string& date, std::int64_t keystrokes) {
        db.write([&](Connection& c) {
            c.run("INSERT INTO daily_stats (date, input_source_id, total_words, correct_words, accuracy_pct,"
                  " total_keystrokes, correction_keystrokes, backspace_count) VALUES (?, 'us', 9, 9, 100, ?, 40, 25)",
                  date, keystrokes);
            c.run("INSERT INTO key_stats_daily (date, keycode, input_source_id, key_char, total_presses, correct_presses)"
                  " VALUES (?, 0, 'us', 'a', 70, 66)",
                  date);
            c.run("INSERT INTO letter_transitions_daily (date, from_char, to_char, input_source_id, error_count,"
                  " total_count) VALUES (?, 'a', 'b', 'us', 1, 12)",
                  date);
        });
    };
    const auto keystrokesOf = [this](const std::string& date) {
        return db.read([&](Connection& c) {
            auto row = c.prepare("SELECT total_words, total_keystrokes, correction_keystrokes, backspace_count"
                                 " FROM daily_stats WHERE date = ? AND input_source_id = 'us'");
            row.bindAll(date);
            EXPECT_TRUE(row.step()) << date;
            return std::array<std::int64_t, 4>{row.columnInt64(0), row.columnInt64(1), row.columnInt64(2),
                                               row.columnInt64(3)};
        });
    };
    const auto countOf = [this](const std::string& sql, const std::string& date) {
        return db.read([&](Connection& c) { return c.fetchOne<std::int64_t>(sql, date).value_or(-1); });
    };
    const std::string keyPresses = "SELECT COALESCE(SUM(total_presses), 0) FROM key_stats_daily WHERE date = ?";
    const std::string pairs = "SELECT COALESCE(SUM(total_count), 0) FROM letter_transitions_daily WHERE date = ?";
    const std::string three = replayOf({{"c", 8, 0, false}, {"a", 0, 20, false}, {"t", 17, 300, false}});

    // Past the replays' 30 days: the words are counted again, their keys are not.
    stored("2026-01-03", 500);
    word(kJan10 - 7 * kDay + 1000, "one");
    word(kJan10 - 7 * kDay + 2000, "two", "us", true);
    // Some words kept replays, a terminal word never had one: the stored counts
    // hold more than the replays, so they stay; the per-key rows are counted again.
    stored("2026-01-04", 500);
    word(kJan10 - 6 * kDay + 1000, "cat", "us", false, false, three);
    word(kJan10 - 6 * kDay + 2000, "ls", "us");
    // Counts stored lower than the replays alone give way to them.
    stored("2026-01-05", 1);
    word(kJan10 - 5 * kDay + 1000, "cat", "us", false, false, three);
    word(kJan10 - 5 * kDay + 2000, "ls", "us");
    db.write([](Connection& c) { c.execute("UPDATE word_events SET typing_domain = 'terminal' WHERE final_word = 'ls'"); });

    db.write([](Connection& c) {
        for (const char* date : {"2026-01-03", "2026-01-04", "2026-01-05"}) ReScoreEngine::rebuildDay(c, date, 500.0);
    });
    EXPECT_EQ(keystrokesOf("2026-01-03"), (std::array<std::int64_t, 4>{2, 500, 40, 25}));
    EXPECT_EQ(countOf(keyPresses, "2026-01-03"), 70);
    EXPECT_EQ(countOf(pairs, "2026-01-03"), 12);
    EXPECT_EQ(keystrokesOf("2026-01-04"), (std::array<std::int64_t, 4>{2, 500, 40, 25}));
    EXPECT_EQ(countOf(keyPresses, "2026-01-04"), 3);
    EXPECT_EQ(countOf(pairs, "2026-01-04"), 2);
    EXPECT_EQ(keystrokesOf("2026-01-05"), (std::array<std::int64_t, 4>{2, 3, 0, 0}));

    // The canonical rebuild keeps them the same way, whether the average is
    // replaced or a blocked partition keeps it.
    db.write([](Connection& c) {
        c.execute("UPDATE daily_stats SET total_keystrokes = 800 WHERE date = '2026-01-03'");
        c.execute("UPDATE daily_stats SET total_keystrokes = 600 WHERE date = '2026-01-04'");
    });
    const auto stats = db.read([](Connection& c) {
        return ReScoreEngine::computeCanonicalPartitionStats(c, {{"us", {{"2026-01-03", "us"}, {"2026-01-04", "us"}}}});
    });
    EXPECT_FALSE(stats.at({"2026-01-03", "us"}).everyWordReplayed);
    ReScoreEngine::PartitionAudits audits;
    audits[{"2026-01-03", "us"}].reviewStatus = "auto_passed";
    audits[{"2026-01-04", "us"}].reviewStatus = "blocked_delta_gate";
    db.write([&](Connection& c) {
        ReScoreEngine::applyCanonicalPartitions(c, {{"2026-01-03", "us"}, {"2026-01-04", "us"}}, stats, audits, 1, 5);
    });
    EXPECT_EQ(keystrokesOf("2026-01-03"), (std::array<std::int64_t, 4>{2, 800, 40, 25}));
    EXPECT_EQ(keystrokesOf("2026-01-04"), (std::array<std::int64_t, 4>{2, 600, 40, 25}));

    // With every word's replay there, the replays' count is the day's.
    word(kJan10 - 5 * kDay + 3000, "cat", "us", false, false, three);
    db.write([](Connection& c) {
        c.execute("DELETE FROM word_events WHERE final_word = 'ls' AND timestamp > " +
                  std::to_string(kJan10 - 6 * kDay + 3000));
        ReScoreEngine::rebuildDay(c, "2026-01-05", 500.0);
    });
    EXPECT_EQ(keystrokesOf("2026-01-05"), (std::array<std::int64_t, 4>{2, 6, 0, 0}));
}

TEST_F(ReScoreStore, AFailingRebuildLeavesTheDayAndOnlyLockedOrBusyIsTriedAgainFiveTimes) {
    word(kJan10 + 1000, "cat");
    db.write([](Connection& c) { ReScoreEngine::rebuildDay(c, "2026-01-10", 500.0); });
    db.write([](Connection& c) {
        c.execute("CREATE TRIGGER fail_letters BEFORE INSERT ON key_stats_daily BEGIN SELECT RAISE(ABORT, 'no'); END");
        c.execute("CREATE TRIGGER fail_rows BEFORE INSERT ON daily_stats BEGIN SELECT RAISE(ABORT, 'no'); END");
    });
    auto rebuild = engine();
    EXPECT_THROW(rebuild->rebuildDayWithRetry("2026-01-10", 500.0), DatabaseError);
    EXPECT_EQ(one<std::int64_t>("SELECT total_words FROM daily_stats WHERE date = '2026-01-10'"), 1);

    struct Case {
        std::vector<int> codes;  // the result of each attempt, 0 = success
        int attempts;
        bool throws;
    };
    const std::vector<Case> cases{{{SQLITE_BUSY, SQLITE_LOCKED, SQLITE_BUSY, SQLITE_BUSY, 0}, 5, false},
                                  {{SQLITE_BUSY, SQLITE_BUSY, SQLITE_BUSY, SQLITE_BUSY, SQLITE_BUSY, 0}, 5, true},
                                  {{SQLITE_CONSTRAINT, 0}, 1, true}};
    for (const auto& c : cases) {
        int attempts = 0;
        const auto attempt = [&] {
            const int code = c.codes[static_cast<std::size_t>(attempts++)];
            if (code != 0) throw DatabaseError(code, "database is locked");
        };
        bool threw = false;
        try {
            ReScoreEngine::retryLockedOrBusy(attempt, ReScoreEngine::kAggregateRetryLimit, std::chrono::milliseconds(1));
        } catch (const DatabaseError&) {
            threw = true;
        }
        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(threw, c.throws);
    }
}

// ---------------------------------------------------------------------------
// Canonical rescore

TEST_F(ReScoreStore, CanonicalStatsCarryTheStreakFromTheDayBeforeAndCountErrorKinds) {
    db.day(test::dailyRow("2026-01-07", 5, 100, std::nullopt, 4, 9));
    db.day(test::dailyRow("2026-01-08", 5, 100, std::nullopt, 6, 6));
    word(kJan10 - kDay + 1000, "one");  // the 9th
    word(kJan10 - kDay + 2000, "two", "us", true, true, std::nullopt, R"(["transposition","transposition","unknown"])");
    word(kJan10 - kDay + 3000, "three", "us", false, true);
    word(kJan10 + 3 * kDay, "four");  // the 13th, days later
    const auto stats = db.read([](Connection& c) {
        return ReScoreEngine::computeCanonicalPartitionStats(
            c, {{"us", {{"2026-01-13", "us"}, {"2026-01-09", "us"}, {"2026-01-11", "us"}}}});
    });
    const auto& ninth = stats.at({"2026-01-09", "us"});
    EXPECT_EQ(ninth.totalWords, 3);
    EXPECT_EQ(ninth.correctWords, 2);
    EXPECT_EQ(ninth.misspelledWords, 2);
    EXPECT_EQ(ninth.transpositionCount, 2);
    EXPECT_EQ(ninth.substitutionCount, 0);
    EXPECT_EQ(ninth.currentStreak, 1);
    EXPECT_EQ(ninth.longestStreak, 9);  // the stored longest of earlier days
    // A day without words keeps the streak in its figures, then breaks it.
    EXPECT_EQ(stats.at({"2026-01-11", "us"}).totalWords, 0);
    EXPECT_EQ(stats.at({"2026-01-11", "us"}).currentStreak, 1);
    EXPECT_EQ(stats.at({"2026-01-13", "us"}).currentStreak, 1);

    // Only the calendar day right before carries its streak.
    EXPECT_EQ(db.read([](Connection& c) { return ReScoreEngine::carriedStreak(c, "us", std::string("2026-01-09")); }), 6);
    EXPECT_EQ(db.read([](Connection& c) { return ReScoreEngine::carriedStreak(c, "us", std::string("2026-01-10")); }), 0);
    EXPECT_TRUE(ReScoreEngine::isPreviousCalendarDay("2025-12-31", "2026-01-01"));
    EXPECT_FALSE(ReScoreEngine::isPreviousCalendarDay("2026-01-01", "2026-01-01"));
    EXPECT_FALSE(ReScoreEngine::isPreviousCalendarDay("junk", "2026-01-01"));
}

// A run reads its days well before it writes them; a spelling repair that
// changed and recounted a day's flags meanwhile is not undone by the write.
TEST_F(ReScoreStore, ACanonicalRowKeepsTheMisspelledWordsTheFlagsSayWhenItIsWritten) {
    for (const char* source : {"us", ""}) {
        word(kJan10 - 2 * kDay + 1000, "hosue", source);
        word(kJan10 - 2 * kDay + 2000, "wrold", source, true);
        word(kJan10 - kDay + 1000, "hello", source, false, true);
    }
    const std::vector<DailyStatsPartition> partitions{
        {"2026-01-08", "us"}, {"2026-01-09", "us"}, {"2026-01-08", ""}, {"2026-01-09", ""}};
    const auto stats = db.read([](Connection& c) {
        return ReScoreEngine::computeCanonicalPartitionStats(
            c, {{"us", {{"2026-01-08", "us"}, {"2026-01-09", "us"}}}, {"", {{"2026-01-08", ""}, {"2026-01-09", ""}}}});
    });
    ASSERT_EQ(stats.at({"2026-01-08", "us"}).misspelledWords, 0);
    // The repair marks the 8th's two words and clears the 9th's flag.
    db.write([](Connection& c) {
        c.execute("UPDATE word_events SET was_misspelled = 1 - was_misspelled");
    });
    ReScoreEngine::PartitionAudits audits;
    audits[{"2026-01-08", "us"}].reviewStatus = "auto_passed";
    audits[{"2026-01-09", "us"}].reviewStatus = "blocked_delta_gate";
    audits[{"2026-01-08", ""}].reviewStatus = "blocked_delta_gate";
    audits[{"2026-01-09", ""}].reviewStatus = "auto_passed";
    const auto rows = [&] {
        return db.read([](Connection& c) {
            std::string rows;
            for (const auto& row : c.fetchColumn<std::string>(
                     "SELECT date || ' ' || input_source_id || ' ' || misspelled_words || '/' || total_words "
                     "FROM daily_stats ORDER BY 1")) {
                rows += row + "\n";
            }
            return rows;
        });
    };
    db.write([&](Connection& c) { ReScoreEngine::applyCanonicalPartitions(c, partitions, stats, audits, 1, 5); });
    EXPECT_EQ(rows(), "2026-01-08  2/2\n2026-01-08 us 2/2\n2026-01-09  0/1\n2026-01-09 us 0/1\n");
    // Told which days were recounted since the read, it counts those again
    // and writes the others as read.
    const auto onlyThe8th = [](const std::string& day) { return day == "2026-01-08"; };
    db.write([&](Connection& c) {
        c.execute("DELETE FROM daily_stats");
        ReScoreEngine::applyCanonicalPartitions(c, partitions, stats, audits, 1, 5, onlyThe8th);
    });
    EXPECT_EQ(rows(), "2026-01-08  2/2\n2026-01-08 us 2/2\n2026-01-09  1/1\n2026-01-09 us 1/1\n");
}

TEST_F(ReScoreStore, DeltaGatesBlockLargeChangesAndABlockedPartitionKeepsItsAverage) {
    struct Case {
        double pre;
        double post;
        int companions;
        const char* status;
    };
    const std::vector<Case> cases{
        {50.0, 50.0002, 0, "blocked_delta_gate"}, {50.0, 50.00005, 0, "auto_passed"},
        {40.0, 42.0, 1, "auto_passed"},  // exactly 2.0 WPM and 5.0 %
        {100.0, 102.01, 1, "blocked_delta_gate"}, {20.0, 21.002, 1, "blocked_delta_gate"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const std::string day = "2026-01-0" + std::to_string(i + 1);
        db.write([&](Connection& conn) {
            conn.execute("DELETE FROM daily_stats; DELETE FROM word_events;");
            conn.run("INSERT INTO daily_stats (date, input_source_id, total_words, correct_words, accuracy_pct, avg_wpm) "
                     "VALUES (?, 'us', 1, 1, 100, ?)",
                     day, c.pre);
        });
        ReScoreEngine::PartitionStats stats;
        stats[{day, "us"}].avgWpm = c.post;
        stats[{day, "us"}].totalWords = 1;
        stats[{day, "us"}].companionRows = c.companions;
        const auto audits = db.read([&](Connection& conn) { return ReScoreEngine::buildPartitionAudits(conn, stats); });
        EXPECT_EQ(audits.at({day, "us"}).reviewStatus, c.status) << i;
    }
    // Companions count for their own source and day only, not as words; a
    // missing source is "".
    db.write([&](Connection& conn) {
        conn.execute("DELETE FROM daily_stats; DELETE FROM word_events;");
        for (const char* day : {"2026-01-08", "2026-01-09"})
            for (const char* source : {"", "us"})
                conn.run("INSERT INTO daily_stats (date, input_source_id, total_words, correct_words, accuracy_pct, "
                         "avg_wpm) VALUES (?, ?, 1, 1, 100, 40)",
                         std::string(day), std::string(source));
        // The legacy rows the dedupe set aside, as an older database holds them.
        conn.execute("DROP TRIGGER IF EXISTS trg_word_events_historical_insert_lock");
        const std::string insert = "INSERT INTO word_events (timestamp, first_attempt, final_word, event_source, "
                                   "classification_source, input_source_id) VALUES (?, 'old', 'old', "
                                   "'pipeline_v1_legacy', 'pipeline_v1', ?)";
        conn.run(insert, kJan10 - 2 * kDay + 5, std::optional<std::string>("us"));
        conn.run(insert, kJan10 - kDay + 5, std::optional<std::string>());
    });
    for (const char* day : {"2026-01-08", "2026-01-09"})
        for (const char* source : {"", "us"}) word(kJan10 - (day[9] == '8' ? 2 : 1) * kDay + 1000, "cat", source);
    auto sources = db.read([](Connection& c) {
        return ReScoreEngine::computeCanonicalPartitionStats(
            c, {{"", {{"2026-01-08", ""}, {"2026-01-09", ""}}}, {"us", {{"2026-01-08", "us"}, {"2026-01-09", "us"}}}});
    });
    for (auto& [partition, recomputed] : sources) {
        EXPECT_EQ(recomputed.totalWords, 1) << partition.date << " " << partition.inputSourceId;
        recomputed.avgWpm = 42.0;
    }
    const auto bySource = db.read([&](Connection& c) { return ReScoreEngine::buildPartitionAudits(c, sources); });
    EXPECT_EQ(bySource.at({"2026-01-08", "us"}).companionRowCount, 1);
    EXPECT_EQ(bySource.at({"2026-01-08", ""}).companionRowCount, 0);
    EXPECT_EQ(bySource.at({"2026-01-09", ""}).companionRowCount, 1);
    EXPECT_EQ(bySource.at({"2026-01-09", "us"}).companionRowCount, 0);
    EXPECT_EQ(bySource.at({"2026-01-08", "us"}).reviewStatus, "auto_passed");
    EXPECT_EQ(bySource.at({"2026-01-08", ""}).reviewStatus, "blocked_delta_gate");
    // With a stored average of 0 only the absolute change is judged.
    db.write([](Connection& c) {
        c.execute("DELETE FROM daily_stats; INSERT INTO daily_stats (date, input_source_id, total_words, correct_words, "
                  "accuracy_pct, avg_wpm, consistency_score) VALUES ('2026-01-09', 'us', 1, 1, 100, 0, 0.5)");
    });
    ReScoreEngine::PartitionStats stats;
    stats[{"2026-01-09", "us"}] = {.totalWords = 2, .correctWords = 2, .avgWpm = 30.0};
    auto audits = db.read([&](Connection& c) { return ReScoreEngine::buildPartitionAudits(c, stats); });
    EXPECT_FALSE(audits.at({"2026-01-09", "us"}).deltaPct);
    EXPECT_EQ(audits.at({"2026-01-09", "us"}).reviewStatus, "blocked_delta_gate");
    // Blocked: the counters change, the average and consistency stay.
    db.write([&](Connection& c) {
        ReScoreEngine::applyCanonicalPartitions(c, {{"2026-01-09", "us"}}, stats, audits, 1, 5);
    });
    EXPECT_DOUBLE_EQ(one<double>("SELECT avg_wpm FROM daily_stats"), 0.0);
    EXPECT_DOUBLE_EQ(one<double>("SELECT consistency_score FROM daily_stats"), 0.5);
    EXPECT_EQ(one<std::int64_t>("SELECT total_words FROM daily_stats"), 2);
    EXPECT_EQ(one<std::string>("SELECT review_status FROM daily_stats_rescore_audit"), "blocked_delta_gate");

    // The run-wide gate blocks every partition with companions once the weighted mean moves.
    ReScoreEngine::PartitionAudits run;
    run[{"a", "us"}] = {{"a", "us"}, 50.0, 50.4, 0.4, 0.8, 10, 1, "auto_passed"};
    run[{"b", "us"}] = {{"b", "us"}, 50.0, 51.0, 1.0, 2.0, 10, 0, "auto_passed"};
    ReScoreEngine::applyRunDeltaGate(run);
    EXPECT_EQ(run.at({"a", "us"}).reviewStatus, "blocked_delta_gate");
    EXPECT_EQ(run.at({"b", "us"}).reviewStatus, "auto_passed");
}

TEST_F(ReScoreStore, ACanonicalRunRebuildsLaterDaysUnderTheLeaseAndTheKillSwitchSkipsIt) {
    word(kJan10 - 2 * kDay, "one", "us");
    word(kJan10 - kDay, "two", "us");
    word(kJan10, "three", "us");
    word(kJan10, "other", "de");
    db.write([](Connection& c) {
        c.execute("DELETE FROM daily_stats; INSERT INTO daily_stats (date, input_source_id, total_words, correct_words, "
                  "accuracy_pct) VALUES ('2026-01-10', 'de', 99, 99, 100), ('2026-01-10', 'us', 99, 99, 100)");
    });
    auto rescore = engine();
    // The newest dedupe record decides.
    db.write([](Connection& c) {
        c.execute("INSERT INTO data_repairs (repair_kind, repair_version, started_ms, status) VALUES "
                  "('pipeline_v1_dedupe', 1, 0, 'running')");
    });
    EXPECT_THROW(rescore->canonicalRescore({{"2026-01-08", "us"}}), CanonicalRescoreError);
    stage2Complete();

    preferences.set(ReScoreEngine::kKillSwitchKey, true);
    EXPECT_TRUE(rescore->canonicalRescore({{"2026-01-08", "us"}}));
    EXPECT_EQ(one<std::int64_t>("SELECT COUNT(*) FROM daily_stats_rescore_audit"), 0);
    preferences.set(ReScoreEngine::kKillSwitchKey, false);

    EXPECT_FALSE(rescore->canonicalRescore({{"2026-01-08", "us\n"}}));
    rescore->awaitDetachedWork();
    EXPECT_EQ(one<std::int64_t>("SELECT COUNT(*) FROM daily_stats WHERE input_source_id = 'us' AND total_words = 1"), 3);
    EXPECT_EQ(one<std::int64_t>("SELECT total_words FROM daily_stats WHERE input_source_id = 'de'"), 99);
    EXPECT_EQ(one<std::int64_t>("SELECT COUNT(*) FROM daily_stats_rescore_audit"), 3);
    EXPECT_EQ(one<std::string>("SELECT state FROM daily_stats_rescore_state"), "idle");
    EXPECT_EQ(one<std::int64_t>("SELECT COUNT(*) FROM daily_stats_rescore_lock"), 0);
    EXPECT_EQ(rescore->detachedWorkCount(), 0u);

    // A live lease elsewhere keeps the run out.
    db.write([this](Connection& c) { ReScoreEngine::acquireRescoreLock(c, ReScoreEngine::kCanonicalRescoreLockName, "X", nowMs); });
    EXPECT_THROW(rescore->canonicalRescore({}), CanonicalRescoreError);
}

// A run over the whole history rebuilds, per source, every local day with
// passive words from its first on and the later days with stored figures,
// across a change of the clocks; words without a source are the empty one's.
TEST_F(ReScoreStore, AWholeHistoryRunRebuildsEachSourcesDaysFromItsFirst) {
    test::ScopedInsightZone zone("America/New_York");  // clocks go forward on 2026-03-08
    constexpr std::int64_t kMar5 = kJan10 + 54 * kDay;   // 00:00 UTC
    constexpr std::int64_t kHour = test::kInsightHour;
    word(kMar5 + 12 * kHour, "one", "us");
    word(kMar5 + 3 * kDay + 4 * kHour + kHour / 2, "two", "us");  // 23:30 EST, the 7th
    word(kMar5 + 4 * kDay + 3 * kHour + kHour / 2, "three", "us");  // 23:30 EDT, the 8th
    word(kMar5 + 4 * kDay + 4 * kHour + kHour / 2, "four", "us");  // 00:30 EDT, the 9th
    word(kMar5 + kDay + 15 * kHour, "five", "");
    const auto unsourced = word(kMar5 + 5 * kDay + 15 * kHour, "six", "");
    word(kMar5 + 3 * kDay + 12 * kHour, "seven", "de");
    InsightDatabase::Word drill(kMar5 + 6 * kDay + 12 * kHour, "eight", "com.tarnwick.drill");
    drill.eventSource = "drill";
    db.word(drill);
    db.write([unsourced](Connection& c) {
        c.run("UPDATE word_events SET input_source_id = NULL WHERE id = ?", unsourced);
        c.execute("DELETE FROM daily_stats; INSERT INTO daily_stats (date, input_source_id, total_words, correct_words, "
                  "accuracy_pct) VALUES ('2026-03-12', 'us', 9, 9, 100), ('2026-03-01', 'us', 9, 9, 100), "
                  "('2026-03-11', 'de', 9, 9, 100), ('2026-03-04', '', 9, 9, 100)");
    });
    stage2Complete();
    nowMs = kMar5 + 9 * kDay;
    auto rescore = engine();
    EXPECT_FALSE(rescore->canonicalRescore({}));
    rescore->awaitDetachedWork();
    const auto rebuilt = db.read([](Connection& c) {
        std::vector<DailyStatsPartition> partitions;
        auto rows = c.prepare("SELECT date, input_source_id FROM daily_stats_rescore_audit ORDER BY 2, 1");
        while (rows.step()) partitions.push_back({rows.columnText(0), rows.columnText(1)});
        return partitions;
    });
    EXPECT_EQ(rebuilt, (std::vector<DailyStatsPartition>{{"2026-03-06", ""},
                                                         {"2026-03-10", ""},
                                                         {"2026-03-08", "de"},
                                                         {"2026-03-11", "de"},
                                                         {"2026-03-05", "us"},
                                                         {"2026-03-07", "us"},
                                                         {"2026-03-08", "us"},
                                                         {"2026-03-09", "us"},
                                                         {"2026-03-12", "us"}}));
}

TEST_F(ReScoreStore, ARunEndedAfterItsFirstSourceLeavesTheRestOwedAndTheNextLaunchRebuildsThem) {
    for (const char* source : {"a", "b", "c"}) word(kJan10, "word", source);
    db.write([](Connection& c) {
        c.execute("DELETE FROM daily_stats; INSERT INTO daily_stats (date, input_source_id, total_words, correct_words, "
                  "accuracy_pct) VALUES ('2026-01-10', 'a', 99, 99, 100), ('2026-01-10', 'b', 99, 99, 100), "
                  "('2026-01-10', 'c', 99, 99, 100)");
    });
    stage2Complete();
    crashAfter = "a";
    {
        auto first = engine();
        EXPECT_THROW(first->canonicalRescore({}), std::runtime_error);
    }
    EXPECT_EQ(one<std::string>("SELECT state FROM daily_stats_rescore_state"), "draining_streak");
    // The row owes both later sources, and no longer the committed one.
    const auto owed = parsePendingPartitionsJson(one<std::string>("SELECT pending_partitions_json FROM daily_stats_rescore_state"));
    EXPECT_EQ(owed, (std::vector<DailyStatsPartition>{{"2026-01-10", "b"}, {"2026-01-10", "c"}}));
    EXPECT_EQ(one<std::int64_t>("SELECT total_words FROM daily_stats WHERE input_source_id = 'a'"), 1);
    EXPECT_EQ(one<std::int64_t>("SELECT total_words FROM daily_stats WHERE input_source_id = 'b'"), 99);

    crashAfter = "\x01";
    auto next = engine();
    next->resumeOnLaunch();
    next->awaitDetachedWork();
    EXPECT_EQ(one<std::int64_t>("SELECT COUNT(*) FROM daily_stats WHERE total_words = 1"), 3);
    EXPECT_EQ(one<std::string>("SELECT state FROM daily_stats_rescore_state"), "idle");

    // An unreadable owed list is marked for review and the resume goes on.
    db.write([](Connection& c) {
        c.execute("UPDATE daily_stats_rescore_state SET state = 'running', pending_partitions_json = '{oops'");
    });
    next->resumeOnLaunch();
    EXPECT_EQ(one<std::string>("SELECT state FROM daily_stats_rescore_state"), "requires_review");
}

// A launch killed right after the first of three sources committed: its lease
// is left behind, and the next launch, once the lease has gone stale, rebuilds
// the other two without doing the first again.
TEST_F(ReScoreStore, AKillAfterTheFirstSourceLeavesTheNextLaunchTheOtherTwo) {
    const auto prepare = [](test::InsightDatabase& database) {
        for (const char* source : {"a", "b", "c"}) {
            for (const std::int64_t ts : {kJan10 - kDay + 1000, kJan10 + 1000, kJan10 + 2000}) {
                InsightDatabase::Word w(ts, "word");
                w.source = source;
                database.word(w);
            }
            database.burst("2026-01-10", kJan10 + 500, 40.0, 60, source);
        }
        // Stored rows from before the dedupe, without an average; the audit
        // keeps that they had none.
        database.write([](Connection& c) {
            c.execute("DELETE FROM daily_stats; INSERT INTO daily_stats (date, input_source_id, total_words, "
                      "correct_words, accuracy_pct) VALUES ('2026-01-09', 'a', 9, 9, 100), "
                      "('2026-01-10', 'a', 9, 9, 100), ('2026-01-09', 'b', 9, 9, 100), ('2026-01-10', 'b', 9, 9, 100), "
                      "('2026-01-09', 'c', 9, 9, 100), ('2026-01-10', 'c', 9, 9, 100);"
                      "INSERT INTO data_repairs (repair_kind, repair_version, started_ms, status) VALUES "
                      "('pipeline_v1_dedupe', 1, 0, 'complete_all_runnable_pairs')");
        });
    };
    const auto figures = [](test::InsightDatabase& database) {
        return database.read([](Connection& c) {
            return c.fetchColumn<std::string>(
                "SELECT 'day ' || date || ' ' || input_source_id || ' ' || total_words || ' ' || correct_words || ' ' "
                "|| quote(avg_wpm) || ' ' || current_streak || ' ' || longest_streak FROM daily_stats UNION ALL "
                "SELECT 'audit ' || date || ' ' || input_source_id || ' ' || quote(pre_avg_wpm) || ' ' || "
                "quote(post_avg_wpm) || ' ' || quote(delta_abs) || ' ' || total_words || ' ' || review_status "
                "FROM daily_stats_rescore_audit ORDER BY 1");
        });
    };
    test::InsightDatabase reference;
    prepare(reference);
    {
        auto plain = engine({LanguageCode::english()}, reference.manager);
        EXPECT_FALSE(plain->canonicalRescore({}));
        plain->awaitDetachedWork();
    }
    const auto expected = figures(reference);
    ASSERT_EQ(expected.size(), 12u);

    prepare(db);
    const int status = test::statusOfChildRun(db, [&] {
        onSourceApplied = [](const std::string& source) {
            if (source == "a") std::raise(SIGKILL);
        };
        engine()->canonicalRescore({});
    });
    ASSERT_TRUE(test::killedBySigkill(status)) << "wait status " << status;
    EXPECT_EQ(one<std::string>("SELECT state FROM daily_stats_rescore_state"), "draining_streak");
    EXPECT_EQ(one<std::int64_t>("SELECT COUNT(*) FROM daily_stats_rescore_lock"), 1);
    EXPECT_EQ(one<std::int64_t>("SELECT COUNT(*) FROM daily_stats_rescore_audit"), 2);
    const auto owed =
        parsePendingPartitionsJson(one<std::string>("SELECT pending_partitions_json FROM daily_stats_rescore_state"));
    EXPECT_EQ(owed, (std::vector<DailyStatsPartition>{{"2026-01-09", "b"}, {"2026-01-10", "b"}, {"2026-01-09", "c"},
                                                      {"2026-01-10", "c"}}));

    nowMs += 61'000;
    auto next = engine();
    next->resumeOnLaunch();
    next->awaitDetachedWork();
    EXPECT_EQ(figures(db), expected);
    EXPECT_EQ(one<std::string>("SELECT state FROM daily_stats_rescore_state"), "idle");
    EXPECT_EQ(one<std::int64_t>("SELECT COUNT(*) FROM daily_stats_rescore_lock"), 0);
}

// The launch after one that ended holding the lease (killed, or quit before
// it let go) takes it over with its first run, without waiting for it to go
// stale; a later run of the same launch still keeps off a live holder.
TEST_F(ReScoreStore, TheFirstRunOfALaunchTakesOverALeaseTheLastLaunchLeftBehind) {
    word(kJan10, "word", "a");
    const auto leaseRow = [&](const char* owner, std::int64_t heartbeat) {
        db.write([&](Connection& c) {
            c.run("INSERT OR REPLACE INTO daily_stats_rescore_lock (lock_name, lock_owner, lock_generation, "
                  "lock_acquired_ms, heartbeat_ms) VALUES (?, ?, 4, ?, ?)",
                  ReScoreEngine::kCanonicalRescoreLockName, owner, heartbeat, heartbeat);
        });
    };
    db.write([](Connection& c) {
        c.execute("DELETE FROM daily_stats; INSERT INTO daily_stats (date, input_source_id, total_words, correct_words, "
                  "accuracy_pct) VALUES ('2026-01-10', 'a', 99, 99, 100)");
    });
    stage2Complete();
    leaseRow("ENDED", nowMs - 1000);

    auto next = engine();
    EXPECT_FALSE(next->canonicalRescore({}));
    next->awaitDetachedWork();
    EXPECT_EQ(one<std::int64_t>("SELECT total_words FROM daily_stats WHERE input_source_id = 'a'"), 1);
    EXPECT_EQ(one<std::int64_t>("SELECT COUNT(*) FROM daily_stats_rescore_lock"), 0);

    leaseRow("LIVE", nowMs);
    EXPECT_THROW(next->canonicalRescore({}), CanonicalRescoreError);
    EXPECT_EQ(one<std::string>("SELECT lock_owner FROM daily_stats_rescore_lock"), "LIVE");
}

// A source's days are read and written a few at a time (here one), the
// streak carried from day to day; a run ended between two writes owes the
// rest of the source, and the next launch ends where one whole run would.
TEST_F(ReScoreStore, ASourcesDaysGoInShortStepsAndARunEndedBetweenThemOwesTheRest) {
    const auto prepare = [](test::InsightDatabase& database) {
        for (int day = 0; day < 4; ++day) {
            for (int i = 0; i < 3; ++i) {
                // One corrected word ends the streak on the second day.
                InsightDatabase::Word w(kJan10 - (3 - day) * kDay + 12 * test::kInsightHour + 1000 * i, "word",
                                        "com.example.editor", day == 1 && i == 1);
                w.source = "us";
                database.word(w);
            }
        }
        database.write([](Connection& c) {
            c.execute("DELETE FROM daily_stats; INSERT INTO daily_stats (date, input_source_id, total_words, "
                      "correct_words, accuracy_pct) VALUES ('2026-01-07', 'us', 9, 9, 100), "
                      "('2026-01-08', 'us', 9, 9, 100), ('2026-01-09', 'us', 9, 9, 100), "
                      "('2026-01-10', 'us', 9, 9, 100);"
                      "INSERT INTO data_repairs (repair_kind, repair_version, started_ms, status) VALUES "
                      "('pipeline_v1_dedupe', 1, 0, 'complete_all_runnable_pairs')");
        });
    };
    const auto figures = [](test::InsightDatabase& database) {
        return database.read([](Connection& c) {
            return c.fetchColumn<std::string>(
                "SELECT 'day ' || date || ' ' || total_words || ' ' || correct_words || ' ' || current_streak || ' ' "
                "|| longest_streak FROM daily_stats UNION ALL SELECT 'audit ' || date || ' ' || total_words || ' ' || "
                "review_status FROM daily_stats_rescore_audit ORDER BY 1");
        });
    };
    test::InsightDatabase reference;
    prepare(reference);
    {
        auto whole = engine({LanguageCode::english()}, reference.manager);
        EXPECT_FALSE(whole->canonicalRescore({}));
        whole->awaitDetachedWork();
    }
    const auto expected = figures(reference);
    ASSERT_EQ(expected.size(), 8u);
    EXPECT_NE(std::find(expected.begin(), expected.end(), "day 2026-01-10 3 3 7 7"), expected.end());

    prepare(db);
    canonicalStep = std::chrono::milliseconds(0);
    int writes = 0;
    onDaysApplied = [&](const std::string&) {
        if (++writes == 2) throw std::runtime_error("ended");
    };
    {
        auto first = engine();
        EXPECT_THROW(first->canonicalRescore({}), std::runtime_error);
        first->awaitDetachedWork();
    }
    EXPECT_EQ(one<std::string>("SELECT state FROM daily_stats_rescore_state"), "draining_streak");
    EXPECT_EQ(parsePendingPartitionsJson(one<std::string>("SELECT pending_partitions_json FROM daily_stats_rescore_state")),
              (std::vector<DailyStatsPartition>{{"2026-01-09", "us"}, {"2026-01-10", "us"}}));
    EXPECT_EQ(one<std::int64_t>("SELECT total_words FROM daily_stats WHERE date = '2026-01-08'"), 3);
    EXPECT_EQ(one<std::int64_t>("SELECT total_words FROM daily_stats WHERE date = '2026-01-09'"), 9);

    onDaysApplied = {};
    auto next = engine();
    next->resumeOnLaunch();
    next->awaitDetachedWork();
    EXPECT_EQ(figures(db), expected);
    EXPECT_EQ(one<std::string>("SELECT state FROM daily_stats_rescore_state"), "idle");
}

TEST_F(ReScoreStore, PartitionsArrivingDuringARunAreQueuedWithEverythingStillOwedAndRunNext) {
    for (const char* source : {"a", "b", "z"}) word(kJan10, "word", source);
    db.write([](Connection& c) {
        c.execute("DELETE FROM daily_stats; INSERT INTO daily_stats (date, input_source_id, total_words, correct_words, "
                  "accuracy_pct) VALUES ('2026-01-10', 'z', 99, 99, 100)");
    });
    auto rescore = engine();
    std::optional<bool> queuedResult;
    std::vector<DailyStatsPartition> owedWhileQueued;
    onSourceApplied = [&](const std::string& source) {
        if (source != "a" || queuedResult) return;
        queuedResult = rescore->canonicalRescore({{"2026-01-10", " z"}});
        EXPECT_EQ(one<std::string>("SELECT state FROM daily_stats_rescore_state"), "running_with_pending");
        EXPECT_EQ(one<std::int64_t>("SELECT COUNT(*) FROM daily_stats_rescore_state WHERE lock_owner IS NULL"), 1);
        owedWhileQueued =
            parsePendingPartitionsJson(one<std::string>("SELECT pending_partitions_json FROM daily_stats_rescore_state"));
    };
    EXPECT_FALSE(rescore->canonicalRescore({{"2026-01-10", "a"}, {"2026-01-10", "b"}}));
    ASSERT_EQ(queuedResult, false);
    // The run's source still owed stays listed beside the queued one; "a" had committed.
    EXPECT_EQ(owedWhileQueued, (std::vector<DailyStatsPartition>{{"2026-01-10", "b"}, {"2026-01-10", "z"}}));
    EXPECT_EQ(one<std::int64_t>("SELECT total_words FROM daily_stats WHERE input_source_id = 'z'"), 1);
    EXPECT_EQ(one<std::string>("SELECT state FROM daily_stats_rescore_state"), "idle");
}

// ---------------------------------------------------------------------------
// Language re-score

TEST_F(ReScoreStore, ALanguageReScoreRewritesTheWindowsWordsAndRebuildsTheirDays) {
    const std::int64_t now = kJan10 + 12 * test::kInsightHour;
    const auto oldWord = word(now - 49 * test::kInsightHour, "haus", "us", false, true);
    const auto haus = word(now - 2 * test::kInsightHour, "Haus", "us", false, true);
    const auto learnt = word(now - test::kInsightHour, "learnt", "us", false, false);
    const auto junk = word(now - 1000, "qqqx");
    // Correctly spelled in a language the user does not type: capture stored it
    // as no misspelling, since the spell checker has no near guess; so does the re-score.
    const auto foreign = word(now - 950, "привет");
    const auto shortWord = word(now - 900, "ab", "us", false, true);
    const auto identifier = word(now - 800, "fooBar", "us", false, true);
    db.write([&](Connection& c) { c.run("UPDATE word_events SET matched_language = 'fr' WHERE id = ?", learnt); });
    auto rescore = engine({LanguageCode::make("de").value(), LanguageCode::english()});

    bool completed = false;
    double progressAtCompletion = 0;
    auto watch = rescore->changed.connect([&] {
        if (!rescore->didJustComplete()) return;
        completed = true;
        progressAtCompletion = rescore->progress();
    });
    rescore->reScore({LanguageCode::make("de").value(), LanguageCode::english()}, 0).wait();
    // "Just completed" shows with full progress, then clears once its hold has passed.
    ASSERT_TRUE(main.drainUntil([&] { return completed && !rescore->didJustComplete(); }));
    EXPECT_DOUBLE_EQ(progressAtCompletion, 1.0);
    EXPECT_FALSE(rescore->isRunning());
    const auto column = [&](const char* name, std::int64_t id) {
        return db.read([&](Connection& c) {
            return c.fetchOne<std::optional<std::string>>(std::string("SELECT CAST(") + name +
                                                              " AS TEXT) FROM word_events WHERE id = ?",
                                                          id)
                .value();
        });
    };
    EXPECT_EQ(column("was_misspelled", haus), "0");
    EXPECT_EQ(column("matched_language", haus), "de");
    EXPECT_EQ(column("matched_language", learnt), "fr");  // known elsewhere: keeps its language
    EXPECT_EQ(column("was_misspelled", junk), "1");
    EXPECT_FALSE(column("matched_language", junk));
    EXPECT_EQ(column("was_misspelled", foreign), "0");
    EXPECT_EQ(column("is_real_word", foreign), "0");
    EXPECT_FALSE(column("matched_language", foreign));
    EXPECT_EQ(column("was_misspelled", shortWord), "1");
    EXPECT_EQ(column("was_misspelled", identifier), "1");
    EXPECT_EQ(column("was_misspelled", oldWord), "1");  // outside the window
    // The touched days were rebuilt with the new figures.
    EXPECT_EQ(one<std::int64_t>("SELECT SUM(misspelled_words) FROM daily_stats WHERE date = '2026-01-10'"), 3);
    EXPECT_FALSE(preferences.hasStoredValue(ReScoreEngine::kInProgressKey));
    EXPECT_FALSE(preferences.hasStoredValue(ReScoreEngine::kLastTimestampKey));
}

TEST_F(ReScoreStore, LanguagesChangedTwiceDuringARunGiveExactlyOneNewRunWithTheLatestList) {
    const std::int64_t now = kJan10 + 12 * test::kInsightHour;
    for (int i = 0; i < 250; ++i) word(now - 3 * test::kInsightHour + i, "hallo");
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    onSpellCall = [&] {
        std::unique_lock lock(gate);
        opened.wait(lock, [&] { return open; });
    };
    auto rescore = engine();
    int completions = 0;
    auto watch = rescore->changed.connect([&] {
        if (rescore->didJustComplete() && rescore->progress() == 1.0) ++completions;
    });
    auto tracked = rescore->reScore({LanguageCode::english()}, 1);
    rescore->reScore({LanguageCode::make("fr").value()}, 2);
    rescore->reScore({LanguageCode::make("de").value()}, 3);
    rescore->reScore({LanguageCode::make("es").value()}, 2);  // older than the queued one: ignored
    {
        std::lock_guard lock(gate);
        open = true;
    }
    opened.notify_all();
    tracked.wait();
    ASSERT_TRUE(main.drainUntil([&] { return completions > 0 && !rescore->isRunning(); }, std::chrono::seconds(20)));
    // The first run stopped at its next batch; the one new run used German.
    EXPECT_EQ(one<std::int64_t>("SELECT COUNT(*) FROM word_events WHERE matched_language = 'de'"), 250);
    EXPECT_LT(spellCalls.load(), 2 * 250);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(rescore->pendingReScoreRequest());
}

TEST_F(ReScoreStore, AnInterruptedReScoreResumesOnlyWithTheSameLanguages) {
    const std::int64_t now = kJan10 + 12 * test::kInsightHour;
    const auto before = word(now - 5000, "there", "us", false, true);
    const auto at = word(now - 4000, "house", "us", false, true);
    const auto after = word(now - 3000, "hello", "us", false, true);
    const auto arm = [&](const char* language) {
        preferences.set(ReScoreEngine::kInProgressKey, true);
        preferences.set(ReScoreEngine::kVersionKey, 7);
        preferences.set(ReScoreEngine::kLanguagesKey, nlohmann::json::array({language}));
        preferences.set(ReScoreEngine::kLastTimestampKey, now - 4000);
    };
    arm("de");
    engine()->resumeOnLaunch();  // the languages differ now: nothing runs
    EXPECT_FALSE(preferences.hasStoredValue(ReScoreEngine::kInProgressKey));
    EXPECT_EQ(one<std::int64_t>("SELECT SUM(was_misspelled) FROM word_events"), 3);

    arm("en");
    auto resumed = engine();
    resumed->resumeOnLaunch();
    const auto misspelled = [&](std::int64_t id) {
        return db.read([&](Connection& c) {
            return c.fetchOne<std::int64_t>("SELECT was_misspelled FROM word_events WHERE id = ?", id).value();
        });
    };
    EXPECT_EQ(misspelled(before), 1);  // done before the interruption
    EXPECT_EQ(misspelled(at), 0);      // the word at the saved time is scored again
    EXPECT_EQ(misspelled(after), 0);
    EXPECT_FALSE(preferences.hasStoredValue(ReScoreEngine::kInProgressKey));
}

TEST_F(ReScoreStore, TheBackfillRebuildsOnlyDaysWithoutAnAverageThatStillHaveWords) {
    word(kJan10 + 1000, "cat");
    db.burst("2026-01-10", kJan10, 40.0);
    db.write([](Connection& c) {
        c.execute("DELETE FROM daily_stats;"
                  "INSERT INTO daily_stats (date, input_source_id, total_words, correct_words, accuracy_pct) VALUES "
                  "('2026-01-10', 'us', 7, 7, 100);"
                  "INSERT INTO daily_stats (date, input_source_id, total_words, correct_words, accuracy_pct) VALUES "
                  "('2026-01-09', 'us', 4, 4, 100)");
    });
    engine()->backfillMissingAverageWpm(30);
    EXPECT_DOUBLE_EQ(one<double>("SELECT avg_wpm FROM daily_stats WHERE date = '2026-01-10'"), 40.0);
    EXPECT_EQ(one<std::int64_t>("SELECT total_words FROM daily_stats WHERE date = '2026-01-09'"), 4);
}

}  // namespace
}  // namespace tarnwick
