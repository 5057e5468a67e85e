#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "learner/KeptLearnerReads.hpp"
#include "learner/UserTypingModel.hpp"
#include "models/queries/LearnerQueries.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"

namespace tarnwick {
namespace {

using learner::TransitionWindowRows;

constexpr std::int64_t kAt = 1'800'000'000'000;  // 2027-01-15
constexpr std::int64_t kFrom = kAt - 14 * test::kInsightDay;

std::string localDay(std::int64_t ms) { return UserTypingModel::localDateKey(ms); }

void addDaily(Connection& db, const std::string& date, const std::string& source, const char* from, const char* to,
              int total, int errors) {
    db.run("INSERT INTO letter_transitions_daily (date, from_char, to_char, input_source_id, total_count, "
           "error_count) VALUES (?, ?, ?, ?, ?, ?)",
           date, std::string(from), std::string(to), source, total, errors);
}

// The rows a read of its own gives now.
TransitionWindowRows readNow(test::InsightDatabase& database, const std::string& source, std::int64_t sinceMs) {
    return database.read([&](Connection& db) {
        TransitionWindowRows rows;
        learner_queries::visitTransitionWindowSums(db, source, sinceMs, [&](const auto& row) {
            rows.push_back({std::string(row.fromChar), std::string(row.toChar), row.sums});
        });
        return rows;
    });
}

std::shared_ptr<const TransitionWindowRows> ask(test::InsightDatabase& database, const std::string& source,
                                                std::int64_t sinceMs) {
    return learner::transitionWindowRows(*database.manager, "transition_window_rows_test.read", source, sinceMs);
}

// The window's rows are read once and handed out again until a commit
// changes what they sum: then, and for another source or first day, they are
// read again, and every answer is what a read of its own gives.
TEST(KeptLearnerReadsTest, KeptUntilACommitChangesWhatTheySum) {
    test::InsightDatabase database;
    database.write([&](Connection& db) {
        addDaily(db, localDay(kAt - test::kInsightDay), "us", "q", "u", 10, 2);
        addDaily(db, localDay(kAt - 2 * test::kInsightDay), "us", "q", "u", 5, 1);
        addDaily(db, localDay(kAt - 3 * test::kInsightDay), "us", "t", "h", 40, 3);
        addDaily(db, localDay(kAt - 20 * test::kInsightDay), "us", "q", "u", 500, 200);  // before the window
        addDaily(db, localDay(kAt - test::kInsightDay), "de", "q", "u", 7, 7);
    });
    ask(database, "us", kFrom);  // the first read watches the table from here on
    const auto kept = ask(database, "us", kFrom);
    EXPECT_EQ(*kept, readNow(database, "us", kFrom));
    EXPECT_EQ(ask(database, "us", kFrom + 3'600'000), kept) << "an hour on, the same first day";

    struct Case {
        const char* what;
        std::function<void(Connection&)> commit;
        bool readAgain;
    };
    const std::vector<Case> cases{
        {"another table", [](Connection& db) { db.run("UPDATE settings SET value = value WHERE 0"); }, false},
        {"a column the sums leave out",
         [](Connection& db) { db.run("UPDATE letter_transitions_daily SET sum_flight_ms = 12.5"); }, false},
        {"a count typed in place",
         [](Connection& db) {
             db.run("UPDATE letter_transitions_daily SET total_count = total_count + 1 WHERE from_char = 't'");
         },
         true},
        {"a new pair", [](Connection& db) { addDaily(db, localDay(kAt), "us", "e", "r", 3, 0); }, true},
        {"the statistics reset", [](Connection& db) { db.run("DELETE FROM letter_transitions_daily"); }, true},
    };
    auto last = kept;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        database.write(c.commit);
        const auto now = ask(database, "us", kFrom);
        EXPECT_EQ(now != last, c.readAgain);
        EXPECT_EQ(*now, readNow(database, "us", kFrom));
        last = ask(database, "us", kFrom);
    }

    database.write([&](Connection& db) { addDaily(db, localDay(kAt - test::kInsightDay), "us", "k", "l", 9, 1); });
    ask(database, "us", kFrom);
    for (const auto& [source, since] : std::vector<std::pair<std::string, std::int64_t>>{
             {"de", kFrom}, {"us", kFrom - test::kInsightDay}, {"us", kFrom + test::kInsightDay}}) {
        EXPECT_EQ(*ask(database, source, since), readNow(database, source, since)) << source << " " << since;
    }
}

// The first day is the local one SQLite's date() gives: two starts on one UTC
// day but either side of local midnight are two windows.
TEST(KeptLearnerReadsTest, AWindowStartsOnItsLocalDay) {
    test::InsightDatabase database;
    test::ScopedInsightZone zone("Pacific/Auckland");
    const std::int64_t beforeMidnight = kFrom - kFrom % test::kInsightDay + 10 * test::kInsightHour;
    const std::int64_t afterMidnight = beforeMidnight + 2 * test::kInsightHour;
    ASSERT_NE(localDay(beforeMidnight), localDay(afterMidnight));
    database.write([&](Connection& db) {
        addDaily(db, localDay(beforeMidnight), "us", "q", "u", 10, 2);
        addDaily(db, localDay(afterMidnight), "us", "q", "u", 5, 1);
    });
    ask(database, "us", beforeMidnight);
    EXPECT_EQ(*ask(database, "us", beforeMidnight), readNow(database, "us", beforeMidnight));
    EXPECT_EQ(*ask(database, "us", afterMidnight), readNow(database, "us", afterMidnight));
    EXPECT_NE(readNow(database, "us", beforeMidnight), readNow(database, "us", afterMidnight));
}

// The mastered key pairs likewise: kept until the mastery run or a word
// changes a row, and each answer is what a read of its own gives.
TEST(KeptLearnerReadsTest, MasteredPairsAreKeptUntilARowChanges) {
    test::InsightDatabase database;
    database.write([&](Connection& db) {
        for (const auto& [from, to, total] : std::vector<std::tuple<const char*, const char*, int>>{
                 {"t", "h", 80}, {"h", "e", 60}, {"q", "u", 3}}) {
            db.run("INSERT INTO letter_transitions (from_char, to_char, input_source_id, total_count, error_count, "
                   "error_rate, mastery_score, last_mastery_compute) VALUES (?, ?, 'us', ?, 1, 0.1, 0.5, ?)",
                   std::string(from), std::string(to), total, kAt);
        }
    });
    const auto described = [](const std::vector<LetterTransition>& rows) {
        std::vector<std::string> lines;
        for (const auto& row : rows)
            lines.push_back(row.fromChar + row.toChar + " " + std::to_string(row.totalCount) + " " +
                            std::to_string(row.masteryScore.value_or(-1)));
        return lines;
    };
    const auto readOwn = [&](std::int64_t least) {
        return described(
            database.read([&](Connection& db) { return learner_queries::masteredTransitions(db, "us", least); }));
    };
    const auto askFor = [&](std::int64_t least) {
        return learner::masteredTransitions(*database.manager, "kept_learner_reads_test.pairs", "us", least);
    };
    askFor(5);
    const auto kept = askFor(5);
    EXPECT_EQ(described(*kept), readOwn(5));
    EXPECT_EQ(kept->size(), 2u);
    EXPECT_EQ(askFor(5), kept);
    EXPECT_EQ(described(*askFor(1)), readOwn(1)) << "another least count";

    database.write(
        [](Connection& db) { db.run("UPDATE letter_transitions SET mastery_score = 0.7 WHERE from_char = 't'"); });
    const auto again = askFor(5);
    EXPECT_NE(again, kept);
    EXPECT_EQ(described(*again), readOwn(5));
}

}  // namespace
}  // namespace tarnwick
