#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "models/DatabaseManager.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/KeptProblemWords.hpp"
#include "models/queries/ProblemWordQueries.hpp"
#include "tests/support/FeatureQueryFixture.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"
#include "tests/support/Telemetry.hpp"

namespace tarnwick::test {
namespace {

constexpr std::int64_t kNow = 1'800'000'000'000;
constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kDay = 24 * kHour;

class Query2ProblemWordsTest : public ::testing::Test {
protected:
    Connection& db() { return database.db(); }

    // One passive attempt `ago` before now; an error when `corrected`.
    void typed(const std::string& word, std::int64_t ago, bool corrected, const std::string& source = "us",
               const std::string& mistype = "") {
        db().run("INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word, "
                 "was_corrected, was_misspelled, event_source, attempt_id) VALUES (?, 'com.example.editor', ?, ?, ?, "
                 "?, 0, 'passive', ?)",
                 kNow - ago, source, mistype.empty() ? word : mistype, word, corrected,
                 "a" + std::to_string(++attempts_));
    }
    void drilled(const std::string& word, std::int64_t ago, bool corrected) {
        db().run("INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word, "
                 "was_corrected, was_misspelled, event_source) VALUES (?, 'com.tarnwick.drill', 'us', ?, ?, ?, 0, "
                 "'drill')",
                 kNow - ago, word, word, corrected);
    }
    std::vector<std::string> words(std::int64_t limit = 15, std::int64_t candidates = 300,
                                   std::optional<std::string> source = std::nullopt) {
        std::vector<std::string> out;
        for (const auto& w : problem_word_queries::queryProblemWords(db(), allowed, limit, candidates, source, kNow)) {
            out.push_back(w.finalWord + ":" + std::to_string(w.totalErrors));
        }
        return out;
    }

    RecordDatabase database;
    std::unordered_set<std::string> allowed{"the", "because", "dont", "receive", "hello", "ab", "which", "wierd"};
    int attempts_ = 0;
};

TEST_F(Query2ProblemWordsTest, EmptyWindowGivesNothing) {
    typed("because", 40 * kDay, true);
    typed("because", 41 * kDay, true);
    EXPECT_TRUE(words().empty());
}

TEST_F(Query2ProblemWordsTest, QualificationLengthAndWordListFilters) {
    // Two errors in the last ten: listed.
    typed("because", kHour, true, "us", "becuase");
    typed("because", 2 * kHour, true, "us", "becuase");
    typed("because", 3 * kHour, true, "us", "beacuse");
    typed("because", 4 * kHour, false);
    // One error among the last ten and no 14-day pair: not listed.
    typed("hello", kHour, true);
    for (int i = 2; i < 12; ++i) typed("hello", i * kHour, false);
    // Two characters or not in the word list: dropped after the read.
    typed("ab", kHour, true);
    typed("ab", 2 * kHour, true);
    typed("zzyzx", kHour, true);
    typed("zzyzx", 2 * kHour, true);
    // Longer than 25 characters: never read.
    const std::string longWord(26, 'w');
    allowed.insert(longWord);
    typed(longWord, kHour, true);
    typed(longWord, 2 * kHour, true);

    const auto result = problem_word_queries::queryProblemWords(db(), allowed, 15, 300, std::nullopt, kNow);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].finalWord, "because");
    EXPECT_EQ(result[0].mostCommonMistype, "becuase");
    EXPECT_EQ(result[0].totalErrors, 3);
    EXPECT_EQ(result[0].correctedCount, 3);
    EXPECT_EQ(result[0].lastSeen, kNow - kHour);
    EXPECT_NEAR(result[0].errorRate, (1.0 + 0.9 + 0.8) / (1.0 + 0.9 + 0.8 + 0.7), 1e-9);
}

TEST_F(Query2ProblemWordsTest, ApostropheFormsMergeAndTheWrittenFormWins) {
    typed("don't", 5 * kHour, true);
    typed("dont", kHour, true);
    typed("Dont", 2 * kHour, false);
    EXPECT_EQ(words(), (std::vector<std::string>{"don't:2"}));
}

TEST_F(Query2ProblemWordsTest, CleanDrillsAfterTheLastRealErrorLowerTheRate) {
    typed("receive", 10 * kHour, true);
    typed("receive", 9 * kHour, true);
    typed("receive", 8 * kHour, true);
    drilled("receive", 11 * kHour, false);  // before the newest passive error: ignored
    drilled("receive", 7 * kHour, true);    // a drill error: ignored
    for (int i = 1; i <= 5; ++i) drilled("receive", i * kHour, false);
    const auto result = problem_word_queries::queryProblemWords(db(), allowed, 15, 300, std::nullopt, kNow);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].totalErrors, 3);
    // Attempts newest first: five clean drills (1.0 .. 0.6), then three errors (0.5, 0.4, 0.3).
    EXPECT_NEAR(result[0].errorRate, 1.2 / (4.0 + 1.2), 1e-9);
    EXPECT_EQ(result[0].lastSeen, kNow - 8 * kHour);
}

TEST_F(Query2ProblemWordsTest, PriorityScoreDecidesWhichCandidatesAreRead) {
    // "wierd": every attempt wrong, but typed only twice.
    typed("wierd", kHour, true);
    typed("wierd", 2 * kHour, true);
    // "which": a lower rate but typed often, so a higher priority score.
    for (int i = 1; i <= 20; ++i) typed("which", i * kHour, i <= 3);
    EXPECT_EQ(words(15, 300), (std::vector<std::string>{"wierd:2", "which:3"}));  // final order: error rate
    EXPECT_EQ(words(15, 1), (std::vector<std::string>{"which:3"}));
}

TEST_F(Query2ProblemWordsTest, InputSourceIsExact) {
    typed("the", kHour, true, "us");
    typed("the", 2 * kHour, true, "us");
    typed("the", 3 * kHour, true, "de");
    EXPECT_EQ(words(15, 300, "us"), (std::vector<std::string>{"the:2"}));
    EXPECT_EQ(words(15, 300, "fr"), (std::vector<std::string>{}));
    EXPECT_EQ(words(), (std::vector<std::string>{"the:3"}));
}

TEST_F(Query2ProblemWordsTest, EqualRatesOrderByErrorsThenRecency) {
    for (int i = 1; i <= 3; ++i) typed("which", i * kHour, true);
    typed("the", 10 * kHour, true);
    typed("the", 11 * kHour, true);
    typed("hello", 20 * kHour, true);
    typed("hello", 21 * kHour, true);
    EXPECT_EQ(words(), (std::vector<std::string>{"which:3", "the:2", "hello:2"}));
    EXPECT_EQ(words(2), (std::vector<std::string>{"which:3", "the:2"}));
}

// The kept window of the manager's read ranks as a fresh read of the same
// window does: after a repeat, a later window, commits that do and do not
// touch what the read uses, another source, and other limits and word sets.
TEST(Query2ProblemWordsKeptTest, TheManagersReadRanksAsAFreshRead) {
    FeatureQueryManager database;
    const auto& manager = database.manager;
    auto pool = manager->requireReader();
    const auto write = [&](const std::string& sql) {
        manager->requireWriter()->write([&](Connection& db) { db.execute(sql); });
    };
    int attempt = 0;
    const auto typed = [&](const std::string& word, std::int64_t at, bool corrected, const std::string& source) {
        manager->requireWriter()->write([&](Connection& db) {
            db.run("INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word, "
                   "was_corrected, was_misspelled, event_source, attempt_id) VALUES (?, 'com.example.editor', ?, ?, "
                   "?, ?, 0, 'passive', ?)",
                   at, source, corrected ? word + "x" : word, word, corrected, "k" + std::to_string(++attempt));
        });
    };
    constexpr std::int64_t kWindow = 30 * kDay;
    // "because" has two errors, one of them just inside the 30-day window.
    typed("because", kNow - kWindow + 2 * 60'000, true, "us");
    typed("because", kNow - kHour, true, "us");
    for (int i = 1; i <= 6; ++i) typed("which", kNow - i * kHour, i <= 3, i % 2 ? "us" : "de");
    typed("the", kNow - 2 * kHour, true, "de");
    typed("the", kNow - 3 * kHour, true, "de");

    const std::unordered_set<std::string> allowed{"because", "which", "the"};
    struct Call {
        std::int64_t nowMs;
        std::optional<std::string> source;
        std::int64_t limit = 15;
        std::int64_t candidateLimit = 300;
    };
    const auto same = [&](const Call& call, const std::string& step) {
        const auto kept = problem_word_queries::readProblemWords(*manager, *pool, allowed, call.limit,
                                                                 call.candidateLimit, call.source, call.nowMs);
        const auto fresh = pool->read([&](Connection& db) {
            return problem_word_queries::queryProblemWords(db, allowed, call.limit, call.candidateLimit, call.source,
                                                           call.nowMs);
        });
        EXPECT_EQ(kept, fresh) << step;
        return kept;
    };
    const auto first = same({kNow, "us"}, "first");
    ASSERT_EQ(first.size(), 2u);
    same({kNow, "us"}, "repeat");
    same({kNow, "us", 1, 1}, "other limits");
    // Four minutes on: the oldest error left the window, so "because" no longer qualifies.
    const auto later = same({kNow + 4 * 60'000, "us"}, "later window");
    EXPECT_EQ(later.size(), 1u);
    same({kNow + 10 * 60'000, "us"}, "beyond the reuse");
    same({kNow, std::nullopt}, "every source");
    same({kNow, "de"}, "another source");

    write("UPDATE word_events SET error_types = '[]', classification_retry_count = 1");
    same({kNow, "us"}, "columns the read does not use");
    write("UPDATE word_events SET classification_source = 'pipeline_v1' WHERE event_source = 'passive'");
    same({kNow, "us"}, "the classification of real typing");
    write("UPDATE word_events SET was_corrected = 0 WHERE final_word = 'which'");
    EXPECT_EQ(same({kNow, "us"}, "a corrected flag").size(), 1u);
    write("UPDATE word_events SET final_word = 'the', input_source_id = 'us' WHERE final_word = 'because'");
    same({kNow, "us"}, "a word and its source");
    typed("which", kNow - kHour, true, "us");
    typed("which", kNow - 2 * kHour, true, "us");
    same({kNow, "us"}, "new rows");
    write("DELETE FROM word_events WHERE final_word = 'the'");
    same({kNow, "us"}, "deleted rows");
    // Legacy rows count by their classification: classifying them shows at once. (The
    // schema's guards keep them classified; without the guards a classification decides.)
    manager->requireWriter()->write([](Connection& db) {
        std::vector<std::string> guards;
        auto statement = db.prepare("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'word_events'");
        while (statement.step()) guards.push_back(statement.columnText(0));
        for (const auto& guard : guards) db.execute("DROP TRIGGER " + guard);
    });
    for (int i = 1; i <= 2; ++i) {
        write("INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word, "
              "was_corrected, was_misspelled, event_source, classification_source, attempt_id) VALUES (" +
              std::to_string(kNow - i * kHour) + ", 'com.example.editor', 'us', 'becuase', 'because', 1, 0, "
              "'legacy', 'other', 'legacy" + std::to_string(i) + "')");
    }
    const auto unclassified = same({kNow, "us"}, "legacy rows left out");
    write("UPDATE word_events SET classification_source = 'legacy_detect' WHERE event_source = 'legacy'");
    const auto classified = same({kNow, "us"}, "legacy rows counted");
    EXPECT_EQ(classified.size(), unclassified.size() + 1);
}

// While the user types, a read after the kept one reads only the words typed
// since, and ranks as a fresh read of the whole window does; a commit that
// removes a row or sets a column the read uses makes it read the window again.
TEST(Query2ProblemWordsKeptTest, WordsTypedSinceAKeptReadAreReadAloneAndRankAsAFreshRead) {
    FeatureQueryManager database;
    const auto& manager = database.manager;
    auto pool = manager->requireReader();
    int attempt = 0;
    const auto insertSql = [&](const std::string& word, std::int64_t at, bool corrected, const std::string& source) {
        return "INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word, "
               "was_corrected, was_misspelled, event_source, attempt_id) VALUES (" +
               std::to_string(at) + ", 'com.example.editor', '" + source + "', '" + (corrected ? word + "x" : word) +
               "', '" + word + "', " + (corrected ? "1" : "0") + ", 0, 'passive', 'k" + std::to_string(++attempt) +
               "');";
    };
    const auto write = [&](const std::string& sql) {
        manager->requireWriter()->write([&](Connection& db) { db.execute(sql); });
    };
    const std::unordered_set<std::string> allowed{"because", "which", "the"};
    const auto grown = [] { return telemetryCounter("problem_words.window_grown"); };
    const auto full = [] { return telemetryCounter("problem_words.window_read"); };
    const auto same = [&](const std::string& step, std::int64_t grows, std::int64_t reads) {
        const auto grownBefore = grown(), fullBefore = full();
        const auto kept = problem_word_queries::readProblemWords(*manager, *pool, allowed, 15, 300, "us", kNow);
        const auto fresh = pool->read(
            [&](Connection& db) { return problem_word_queries::queryProblemWords(db, allowed, 15, 300, "us", kNow); });
        EXPECT_EQ(kept, fresh) << step;
        EXPECT_EQ(grown() - grownBefore, grows) << step;
        EXPECT_EQ(full() - fullBefore, reads) << step;
        return kept.size();
    };
    write(insertSql("because", kNow - 2 * kHour, true, "us") + insertSql("which", kNow - 3 * kHour, true, "us"));
    EXPECT_EQ(same("first", 0, 1), 0u);
    write(insertSql("because", kNow - kHour, true, "us"));
    EXPECT_EQ(same("a word typed", 1, 0), 1u);
    same("nothing since", 0, 0);
    write(insertSql("which", kNow - kHour, true, "us") + insertSql("the", kNow - kHour, true, "de"));
    EXPECT_EQ(same("typed again, and in another source", 1, 0), 2u);
    write(insertSql("the", kNow - 40 * kDay, true, "us") + insertSql("the", kNow - 40 * kDay, true, "us"));
    same("typed with times before the window", 1, 0);
    write(insertSql("the", kNow - kHour, true, "us") + "DELETE FROM word_events WHERE final_word = 'which';");
    EXPECT_EQ(same("a word typed and one deleted", 0, 1), 1u);
    write(insertSql("the", kNow - 2 * kHour, true, "us") +
          "UPDATE word_events SET was_corrected = 0 WHERE final_word = 'because';");
    EXPECT_EQ(same("a word typed and a flag set", 0, 1), 1u);
    write(insertSql("which", kNow - kHour, true, "us") +
          "UPDATE word_events SET classification_source = 'pipeline_v1' WHERE final_word = 'the';");
    same("a word typed and a classification set", 0, 1);
    write(insertSql("because", kNow - kHour, true, "us"));
    same("typed after a read of the window", 1, 0);
}

// The manager reads the window in two halves of its time and joins them: a
// word typed in both, in other written forms and with other mistypes in each,
// ranks with every field as one read of the whole window gives it.
TEST(Query2ProblemWordsKeptTest, AWordTypedInBothHalvesOfTheWindowRanksAsOneRead) {
    FeatureQueryManager database;
    const auto& manager = database.manager;
    int attempt = 0;
    const auto typed = [&](const std::string& word, const std::string& firstAttempt, std::int64_t ago,
                           bool corrected) {
        manager->requireWriter()->write([&](Connection& db) {
            db.run("INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word, "
                   "was_corrected, was_misspelled, event_source, attempt_id) VALUES (?, 'com.example.editor', 'us', "
                   "?, ?, ?, 0, 'passive', ?)",
                   kNow - ago, firstAttempt, word, corrected, "h" + std::to_string(++attempt));
        });
    };
    // The earlier half (over 15 days ago) lists the forms and mistypes in another order than the later one;
    // the written form shown is the newest with an apostrophe, the mistype the most frequent.
    typed("Don't", "Dno't", 25 * kDay, true);
    typed("don't", "odn't", 24 * kDay, true);
    typed("don't", "don't", 20 * kDay, false);
    typed("don't", "don't", 18 * kDay, false);
    typed("Dont", "odn't", 3 * kDay, true);
    typed("dont", "odn't", 2 * kDay, true);
    typed("Dont", "Dont", kDay, false);
    for (int i = 0; i < 4; ++i) typed("which", i % 2 ? "whcih" : "wihch", (5 + 5 * i) * kDay, i < 3);
    typed("receive", "recieve", 16 * kDay, true);
    typed("receive", "recieve", 14 * kDay, true);

    const std::unordered_set<std::string> allowed{"dont", "which", "receive"};
    auto pool = manager->requireReader();
    const auto halves = problem_word_queries::readProblemWords(*manager, *pool, allowed, 15, 300, "us", kNow);
    const auto whole = pool->read([&](Connection& db) {
        return problem_word_queries::queryProblemWords(db, allowed, 15, 300, "us", kNow);
    });
    ASSERT_EQ(halves.size(), 3u);
    EXPECT_EQ(halves, whole);
    const auto dont = std::find_if(halves.begin(), halves.end(), [](const auto& w) { return w.totalErrors == 4; });
    ASSERT_NE(dont, halves.end());
    EXPECT_EQ(dont->finalWord, "don't");
    EXPECT_EQ(dont->mostCommonMistype, "odn't");
}

// A ranking is the last one kept, of this launch or the one before, while
// nothing it ranks has changed: no word typed or rewritten in place, the same
// word set, and no attempt where the window's start or its recent part's
// start moved meanwhile. Anything else ranks again, as a fresh read does.
TEST(Query2ProblemWordsKeptTest, ARankingIsTheLastKeptOneWhileNothingItRanksChanged) {
    ManagerFixture fixture;
    auto deps = fixture.dependencies();
    AppMigrations::install(deps, smallWordSet());
    auto allowed = std::make_shared<const std::unordered_set<std::string>>(
        std::unordered_set<std::string>{"because", "which", "the", "receive"});
    deps.currentWordSet = [&] { return allowed; };
    std::shared_ptr<DatabaseManager> manager;
    const auto launch = [&] {
        if (manager) manager->shutdown();
        manager = DatabaseManager::create(deps);
        manager->openDatabase(true);
    };
    launch();
    int attempt = 0;
    const auto typed = [&](const std::string& word, std::int64_t at, bool corrected) {
        manager->requireWriter()->write([&](Connection& db) {
            db.run("INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word, "
                   "was_corrected, was_misspelled, event_source, attempt_id) VALUES (?, 'com.example.editor', 'us', "
                   "?, ?, ?, 0, 'passive', ?)",
                   at, corrected ? word + "x" : word, word, corrected, "p" + std::to_string(++attempt));
        });
    };
    typed("because", kNow - 20 * kDay, true);
    typed("because", kNow - kHour, true);
    for (int i = 1; i <= 4; ++i) typed("which", kNow - i * kDay, i <= 2);
    const auto keptRankings = [] { return telemetryCounter("problem_words.kept_ranking"); };
    const auto fresh = [&](std::int64_t at) {
        return manager->requireReader()->read([&](Connection& db) {
            return problem_word_queries::queryProblemWords(db, *allowed, 15, 300, std::string("us"), at);
        });
    };
    // Ranks at `at` in a new launch: whether the kept ranking was shown, and that it ranks as a fresh read.
    const auto keptInNewLaunch = [&](std::int64_t at, const std::string& step) {
        launch();
        const auto before = keptRankings();
        const auto words = problem_word_queries::fetchProblemWords(*manager, std::string("us"), at);
        EXPECT_EQ(words, fresh(at)) << step;
        return keptRankings() > before;
    };

    std::int64_t at = kNow;
    EXPECT_FALSE(keptInNewLaunch(at, "nothing kept yet"));
    EXPECT_TRUE(keptInNewLaunch(at += 60'000, "a minute later"));
    EXPECT_TRUE(keptInNewLaunch(at += 8 * kHour, "the next morning, no attempt at the edges"));
    const auto before = keptRankings();
    at += 1000;
    EXPECT_EQ(problem_word_queries::fetchProblemWords(*manager, std::string("us"), at), fresh(at));
    EXPECT_EQ(keptRankings(), before + 1) << "a later ranking of the same launch";
    typed("which", at - kHour, true);
    EXPECT_EQ(problem_word_queries::fetchProblemWords(*manager, std::string("us"), at), fresh(at));
    EXPECT_EQ(keptRankings(), before + 1) << "a word typed in the launch";

    struct Case {
        const char* change;
        std::function<void()> apply;
    };
    const std::vector<Case> cases = {
        {"a word typed", [&] { typed("the", at - kHour, true); }},
        {"a day rewritten in place",
         [&] { manager->requireWriter()->write([](Connection& db) { overview_projection_revision::raise(db); }); }},
        {"another word set", [&] {
             allowed = std::make_shared<const std::unordered_set<std::string>>(
                 std::unordered_set<std::string>{"because", "which"});
         }},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(keptInNewLaunch(at += 1000, std::string("before: ") + c.change)) << c.change;
        c.apply();
        // The edges' attempts are those the next minute moves past.
        EXPECT_FALSE(keptInNewLaunch(at += 60'000, c.change)) << c.change;
    }
    // An attempt the window's start, or its recent part's, passes between two launches.
    for (const std::int64_t edge : {30 * kDay, 14 * kDay}) {
        typed("receive", at + 120'000 - edge, true);
        EXPECT_FALSE(keptInNewLaunch(at += 1000, "the attempt typed"));
        EXPECT_TRUE(keptInNewLaunch(at += 30'000, "the edge short of it"));
        EXPECT_FALSE(keptInNewLaunch(at += 120'000, "the edge past it")) << edge;
    }
    EXPECT_FALSE(keptInNewLaunch(at - kDay, "a clock set back"));
    manager->requireWriter()->write([](Connection& db) {
        db.execute("UPDATE settings SET value = '{\"token\": 1}' WHERE key = 'problem_words_kept_v1_us'");
    });
    EXPECT_FALSE(keptInNewLaunch(at, "a damaged record"));

    // A ranking of other limits (a drill's twenty words) keeps a record of its own beside the tab's.
    const auto ofTwenty = [&](const std::string& step) {
        launch();
        const auto before = keptRankings();
        const auto fresh20 = manager->requireReader()->read([&](Connection& db) {
            return problem_word_queries::queryProblemWords(db, *allowed, 20, 400, std::string("us"), at);
        });
        EXPECT_EQ(problem_word_queries::fetchProblemWords(*manager, std::string("us"), at, 20, 400), fresh20) << step;
        return keptRankings() > before;
    };
    EXPECT_FALSE(ofTwenty("twenty words, nothing kept yet"));
    EXPECT_TRUE(ofTwenty("twenty words kept"));
    EXPECT_TRUE(keptInNewLaunch(at, "the tab's ranking beside them"));
    manager->shutdown();

    const kept_problem_words::Record record{"t", 5, {{"because", "becuase", 0.5, 2, 7, 1, 2}}};
    const auto decoded = kept_problem_words::decode(kept_problem_words::encode(record));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->token, "t");
    EXPECT_EQ(decoded->rankedAtMs, 5);
    EXPECT_EQ(decoded->words, record.words);
}

}  // namespace
}  // namespace tarnwick::test
