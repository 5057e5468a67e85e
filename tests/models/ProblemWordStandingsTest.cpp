#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "models/DatabaseManager.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/ProblemWordQueries.hpp"
#include "models/queries/ProblemWordStandings.hpp"
#include "models/records/SettingsRecords.hpp"
#include "tests/support/HeldWriter.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"
#include "tests/support/Telemetry.hpp"

namespace tarnwick::test::standings {
namespace {

constexpr std::int64_t kNow = 1'800'000'000'000;
constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

class ProblemWordStandingsTest : public ::testing::Test {
protected:
    ProblemWordStandingsTest() {
        deps = fixture.dependencies();
        AppMigrations::install(deps, smallWordSet());
        launch();
    }
    ~ProblemWordStandingsTest() override { manager->shutdown(); }

    void launch() {
        if (manager) manager->shutdown();
        manager = DatabaseManager::create(deps);
        manager->openDatabase(true);
    }
    // Attempts of a few words in several written forms, real typing and
    // drills, with and without errors, at times on a minute's grid so that
    // some share one.
    void type(int count, std::int64_t from, std::int64_t to) {
        static const std::vector<std::vector<std::string>> kForms = {{"dont", "Dont", "don't"},
                                                                     {"which"},
                                                                     {"because", "Because"},
                                                                     {"receive"},
                                                                     {"their", "Their"},
                                                                     {"wierd"},
                                                                     {"the"},
                                                                     {"hello", "Hello"},
                                                                     {"its", "it's"}};
        static const std::vector<std::string> kMistypes = {"x", "y", "z"};
        manager->requireWriter()->write([&](Connection& db) {
            for (int i = 0; i < count; ++i) {
                const std::size_t which = rng() % kForms.size();
                const auto& forms = kForms[which];
                const std::string word = forms[rng() % forms.size()];
                const std::int64_t at = from + static_cast<std::int64_t>(rng() % ((to - from) / kMinute)) * kMinute;
                const bool drill = rng() % 4 == 0;
                // The first words often wrong, the others seldom: these rank by their recent errors.
                const bool corrected = rng() % (which < 3 ? 3 : 14) == 0;
                const bool misspelled = rng() % (which < 3 ? 7 : 40) == 0;
                db.run(
                    "INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, "
                    "final_word, was_corrected, was_misspelled, event_source, attempt_id) VALUES (?, ?, ?, ?, ?, "
                    "?, ?, ?, ?)",
                    at, drill ? "com.tarnwick.drill" : "com.example.editor", rng() % 5 == 0 ? "de" : "us",
                    corrected ? word + kMistypes[rng() % kMistypes.size()] : word, word, corrected, misspelled,
                    drill ? "drill" : "passive",
                    drill ? std::optional<std::string>() : std::optional("s" + std::to_string(++attempts)));
            }
        });
    }
    void typedAt(const std::string& word, std::int64_t at, bool corrected, bool misspelled = false) {
        manager->requireWriter()->write([&](Connection& db) {
            db.run(
                "INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word, "
                "was_corrected, was_misspelled, event_source, attempt_id) VALUES (?, 'com.example.editor', 'us', "
                "?, ?, ?, ?, 'passive', ?)",
                at, corrected ? word + "x" : word, word, corrected, misspelled, "t" + std::to_string(++attempts));
        });
    }
    // Every word that ranks, as the manager's standings rank them and as a
    // fresh read of the window does.
    void expectFreshRanking(std::int64_t at, const std::optional<std::string>& source, const std::string& step) {
        const auto pool = manager->requireReader();
        const auto kept = problem_word_queries::readProblemWords(*manager, *pool, kAllWords, 1000, -1, source, at);
        const auto fresh = pool->read([&](Connection& db) {
            return problem_word_queries::queryProblemWords(db, kAllWords, 1000, -1, source, at);
        });
        EXPECT_EQ(kept, fresh) << step;
    }

    const std::unordered_set<std::string> kAllWords{"dont",  "which", "because", "receive", "their",
                                                    "wierd", "the",   "hello",   "its",     "across",
                                                    "beside"};
    ManagerFixture fixture;
    DatabaseManager::Dependencies deps;
    std::shared_ptr<DatabaseManager> manager;
    std::mt19937 rng{20270102};
    int attempts = 0;
};

// Launch after launch, with time moving on by seconds to days, words typed
// now and at older times, rows rewritten in place, and the clock set back:
// the standings moved on and grown rank every word as a fresh read does.
TEST_F(ProblemWordStandingsTest, MovedOnAndGrownTheyRankAsAFreshRead) {
    std::int64_t at = kNow;
    type(600, at - 34 * kDay, at);
    const std::vector<std::int64_t> steps = {kMinute, 20 * kMinute, 3 * kHour, 9 * kHour,
                                             kDay,    2 * kDay,     5 * kDay,  30 * 1000};
    for (int round = 0; round < 60; ++round) {
        const std::string step = "round " + std::to_string(round);
        at += steps[rng() % steps.size()];
        if (rng() % 3 == 0) launch();
        switch (rng() % 6) {
            case 0: type(40, at - 2 * kHour, at); break;
            case 1: type(20, at - 31 * kDay, at); break;
            case 2:
                // The program's in-place rewrites raise the revision with them.
                manager->requireWriter()->write([&](Connection& db) {
                    db.run("UPDATE word_events SET was_corrected = 1 - was_corrected WHERE id % 17 = ?",
                           static_cast<std::int64_t>(rng() % 17));
                    overview_projection_revision::raise(db);
                });
                break;
            default: break;
        }
        if (round == 40) at -= 2 * kDay;  // a clock set back
        expectFreshRanking(at, std::string("us"), step);
        if (rng() % 4 == 0) expectFreshRanking(at, std::nullopt, step + ", every source");
    }
}

// The first ranking of a launch moves on the standings the last launch kept,
// reading only the rows the window's start passed, while nothing but added
// rows changed them and the window moved on at most ten days. A damaged
// copy, or a rewrite in place, reads the window again.
TEST_F(ProblemWordStandingsTest, ALaunchMovesOnTheKeptStandingsInsteadOfReadingTheWindow) {
    const auto reads = [] { return telemetryCounter("problem_words.window_read"); };
    const auto keptUsed = [] { return telemetryCounter("problem_words.kept_standings"); };
    std::int64_t at = kNow;
    type(300, at - 33 * kDay, at);
    // "across" ranks by its two recent corrections, and "beside" by its two
    // recent misspellings, until the older one leaves the recent part, half
    // an hour on: one of their newest ten is wrong.
    for (const bool corrected : {true, false}) {
        const std::string word = corrected ? "across" : "beside";
        typedAt(word, at - 20 * kDay, corrected, !corrected);
        typedAt(word, at - 14 * kDay + 30 * kMinute, corrected, !corrected);
        for (int i = 1; i <= 12; ++i) typedAt(word, at - i * kHour, corrected && i == 3, !corrected && i == 3);
    }
    // Whether a launch at `at` read the whole window.
    const auto readInNewLaunch = [&](const std::string& step) {
        launch();
        const auto before = reads(), keptBefore = keptUsed();
        expectFreshRanking(at, std::string("us"), step);
        EXPECT_EQ(reads() - before + keptUsed() - keptBefore, 1) << step;
        return reads() > before;
    };
    const auto ranks = [&](const std::string& finalWord) {
        const auto words = problem_word_queries::readProblemWords(*manager, *manager->requireReader(), kAllWords, 1000,
                                                                  -1, std::string("us"), at);
        return std::any_of(words.begin(), words.end(),
                           [&](const auto& word) { return word.finalWord == finalWord; });
    };
    EXPECT_TRUE(readInNewLaunch("nothing kept yet"));
    EXPECT_TRUE(ranks("across"));
    EXPECT_TRUE(ranks("beside"));
    EXPECT_FALSE(readInNewLaunch((at += 2 * kHour, "two hours on")));
    EXPECT_FALSE(ranks("across"));
    EXPECT_FALSE(ranks("beside"));
    type(30, at - kHour, at);
    EXPECT_FALSE(readInNewLaunch((at += kDay, "words typed, and a day on")));
    EXPECT_FALSE(readInNewLaunch((at += 4 * kDay, "four days on")));
    EXPECT_TRUE(readInNewLaunch((at += 11 * kDay, "eleven days on")));
    manager->requireWriter()->write([](Connection& db) {
        db.execute("UPDATE word_events SET final_word = 'the' WHERE final_word = 'which'");
        overview_projection_revision::raise(db);
    });
    EXPECT_TRUE(readInNewLaunch((at += kHour, "a word rewritten in place")));
    manager->requireWriter()->write([](Connection& db) {
        db.execute(
            "UPDATE settings SET value = substr(value, 1, length(value) / 2) WHERE key LIKE "
            "'problem_words_standings_v1_%'");
    });
    EXPECT_TRUE(readInNewLaunch((at += 2 * kHour, "a damaged copy")));
    EXPECT_FALSE(readInNewLaunch((at += 2 * kHour, "kept again")));
}

// Days rewritten within the hour of the copy kept (as the history's fills
// do), while the writer is busy: the standings read again are kept once it is
// free, under the new revision, and the next launch moves them on.
TEST_F(ProblemWordStandingsTest, StandingsReadAgainAfterARewriteAreKeptOnceTheWriterIsFree) {
    const auto reads = [] { return telemetryCounter("problem_words.window_read"); };
    std::int64_t at = kNow;
    type(300, at - 33 * kDay, at);
    expectFreshRanking(at, std::string("us"), "the first read");
    manager->requireWriter()->write([](Connection& db) {
        db.execute("UPDATE word_events SET final_word = 'the' WHERE final_word = 'which'");
        overview_projection_revision::raise(db);
    });
    test::HeldWriter writer(manager->requireWriter());
    auto before = reads();
    expectFreshRanking(at += 5 * kMinute, std::string("us"), "read again, the writer busy");
    EXPECT_EQ(reads() - before, 1);
    writer.release();
    expectFreshRanking(at += kMinute, std::string("us"), "the writer free");

    launch();
    before = reads();
    const auto keptBefore = telemetryCounter("problem_words.kept_standings");
    expectFreshRanking(at += 10 * kMinute, std::string("us"), "the next launch");
    EXPECT_EQ(reads(), before);
    EXPECT_EQ(telemetryCounter("problem_words.kept_standings") - keptBefore, 1);
}

// Moved on a few hours to two days at a time, each word keeps the times of
// its newest errors as the standings of a fresh read of the new window give
// them, and ranks as they do, while the recent part's start passes them: a
// word with few errors qualifies by its two recent ones until the second
// leaves the recent part.
TEST(ProblemWordStandingsMoveTest, MovedOnTheNewestErrorsAreThoseOfTheNewWindow) {
    std::mt19937 rng(20270103);
    problem_word_standings::WindowRead all;
    std::int64_t id = 0;
    for (const std::string key : {"dont", "which", "their", "wierd"}) {
        auto& word = all.attempts[key];
        word.forms = {key};
        word.mistypes = {key + "x"};
        const int count = key == "wierd" ? 12 : 160;
        for (int i = 0; i < count; ++i) {
            // Errors seldom, some of them at the same time.
            const std::int64_t at = kNow - 50 * kDay + static_cast<std::int64_t>(rng() % (60 * 24)) * kHour;
            const bool error = rng() % (key == "wierd" ? 3 : 9) == 0;
            const bool passive = rng() % 5 != 0;
            word.attempts.push_back({++id, at, 0, error && passive ? 0 : -1, error && passive, false, passive});
        }
    }
    all.lastId = id;
    const auto between = [&](std::int64_t from, std::int64_t until) {
        problem_word_standings::WindowRead read;
        for (const auto& [key, word] : all.attempts) {
            auto& part = read.attempts[key];
            part.forms = word.forms;
            part.mistypes = word.mistypes;
            for (const auto& attempt : word.attempts) {
                if (attempt.timestamp >= from && attempt.timestamp < until) part.attempts.push_back(attempt);
            }
        }
        read.lastId = all.lastId;
        return read;
    };
    const std::unordered_set<std::string> words{"dont", "which", "their", "wierd"};
    std::int64_t windowStart = kNow - 44 * kDay;
    auto moved = problem_word_standings::standingsOf(all, windowStart, windowStart + 16 * kDay);
    bool recentDecided = false;
    for (int step = 0; step < 40; ++step) {
        const std::int64_t start = windowStart + static_cast<std::int64_t>(1 + rng() % 48) * kHour;
        problem_word_standings::moveOn(moved, start, start + 16 * kDay, between(windowStart, start));
        windowStart = start;
        const auto fresh = problem_word_standings::standingsOf(all, windowStart, windowStart + 16 * kDay);
        for (const auto& [key, word] : fresh.words) {
            ASSERT_TRUE(moved.words.contains(key)) << key << " at step " << step;
            EXPECT_EQ(moved.words.at(key).newestErrors, word.newestErrors) << key << " at step " << step;
            EXPECT_EQ(moved.words.at(key).errors, word.errors) << key << " at step " << step;
        }
        EXPECT_EQ(problem_word_standings::rank(moved, words, 10, -1), problem_word_standings::rank(fresh, words, 10, -1))
            << "step " << step;
        for (const auto& [key, word] : fresh.words) {
            // The recent part's start has passed the second newest error of a word with more.
            if (word.newestErrors.size() == 2 && word.newestErrors[1] < fresh.recentStart && word.errors >= 3)
                recentDecided = true;
        }
    }
    EXPECT_TRUE(recentDecided);
}

TEST(ProblemWordStandingsRecordTest, ARecordReadsBackAsItWasKeptAndAnythingElseIsNone) {
    problem_word_standings::WindowRead read;
    auto& word = read.attempts["dont"];
    word.forms = {"don't", "dont"};
    word.mistypes = {"odnt"};
    for (int i = 0; i < 14; ++i) {
        word.attempts.push_back({100 + i, kNow - i * kHour, static_cast<std::uint32_t>(i % 2), i % 3 ? -1 : 0,
                                 i % 3 == 0, i == 4, i % 5 != 0});
    }
    read.lastId = 113;
    const auto standings = problem_word_standings::standingsOf(read, kNow - 30 * kDay, kNow - 14 * kDay);
    const std::string text = problem_word_standings::encode(standings, "7:1.0");
    const auto decoded = problem_word_standings::decode(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->first, standings);
    EXPECT_EQ(decoded->second, "7:1.0");
    for (const std::string& damaged : {std::string(), text.substr(0, text.size() - 1), text + "1 ",
                                       "standings-2" + text, std::string("11:standings-1 1:t 1 2 3 0 1 "),
                                       std::string("11:standings-2 1:t 1 2 3 0 1 4:dont 1 2 2 2 3 0 1 2 ")}) {
        EXPECT_FALSE(problem_word_standings::decode(damaged)) << damaged;
    }
}

}  // namespace
}  // namespace tarnwick::test::standings
