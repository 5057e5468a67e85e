#include <gtest/gtest.h>

#include "models/queries/FocusSessionReadQueries.hpp"
#include "models/records/FocusSession.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/TypingBurst.hpp"
#include "tests/support/FeatureQueryTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

using PeerRow = focus_session_read_queries::PeerFlightRow;

// n rows of one hand class, mastery falling and flight rising with the index.
std::vector<PeerRow> peerRows(int n, std::optional<std::string> handClass = std::nullopt) {
    std::vector<PeerRow> rows;
    for (int i = 0; i < n; ++i) {
        rows.push_back({std::string(1, static_cast<char>('a' + i % 26)), "x", handClass, 100.0 + i, 0.99 - i * 0.01});
    }
    return rows;
}

TEST(QueryFocusSessionReadsTest, PeerReferenceIsTheMedianOfTheBestMasteredTenth) {
    struct Case {
        int rows;
        std::optional<double> expected;
    };
    for (const auto& c : {Case{10, 100.0}, Case{11, 100.5}, Case{25, 101.0}, Case{1, 100.0}, Case{0, std::nullopt}}) {
        EXPECT_EQ(focus_session_read_queries::peerFlightReference(peerRows(c.rows), std::nullopt, 1), c.expected)
            << c.rows;
    }
    auto mixed = peerRows(4, "left");
    for (auto& row : peerRows(6, "right")) {
        row.emaFlightMs += 50;
        mixed.push_back(row);
    }
    EXPECT_EQ(focus_session_read_queries::peerFlightReference(mixed, "left", 5), std::nullopt);  // 4 rows: too few
    EXPECT_EQ(focus_session_read_queries::peerFlightReference(mixed, "right", 5), 150.0);
    EXPECT_EQ(focus_session_read_queries::peerFlightReference(mixed, std::nullopt, 1), 100.0);

    EXPECT_EQ(focus_session_read_queries::median({100, 2, 9, 4}), 6.5);
    EXPECT_EQ(focus_session_read_queries::median({3, 1, 2}), 2.0);
    EXPECT_EQ(focus_session_read_queries::median({}), std::nullopt);
    EXPECT_EQ(focus_session_read_queries::tenthPercentile({7}), 7.0);
    EXPECT_EQ(focus_session_read_queries::tenthPercentile({10, 9, 8, 7, 6, 5, 4, 3, 2, 1}), 2.0);
    EXPECT_EQ(focus_session_read_queries::tenthPercentile({}), std::nullopt);
}

class QueryFocusSessionDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { test::pinLocalTimeZoneToUtc(); }
    Connection& db() { return database_.db(); }
    void pair(const std::string& from, const std::string& to, std::int64_t total, std::optional<double> ema,
              std::optional<double> mastery, std::optional<PathologyClass> handClass, std::string source = "X") {
        LetterTransition row = test::keyPair(from, to, source);
        row.totalCount = total;
        row.errorCount = total / 2;
        row.emaFlightMs = ema;
        row.masteryScore = mastery;
        row.pathologyClass = handClass;
        insertRecord(db(), row);
    }
    void burst(const std::string& date, std::int64_t start, std::int64_t end, std::string source = "X") {
        TypingBurst row{std::nullopt, date, start, end, 100, 60.0, std::move(source)};
        insertRecord(db(), row);
    }

    test::RecordDatabase database_;
};

TEST_F(QueryFocusSessionDatabaseTest, PeerFlightRowsAndTheProjectedLiftSnapshot) {
    for (int i = 0; i < 5; ++i) pair(std::string(1, 'a' + i), "s", 10, 100.0 + i, 0.9 - i * 0.1, PathologyClass::sfb);
    pair("q", "w", 10, 300.0, 0.95, PathologyClass::lsb);
    pair("T", "H", 10, std::nullopt, 0.9, std::nullopt);  // no flight: not a peer, still a target
    pair("z", "x", 10, 120.0, 0.0, std::nullopt);          // unmastered
    pair("y", "x", 0, 120.0, 0.9, std::nullopt);           // never typed
    pair("a", "s", 10, 50.0, 0.99, PathologyClass::sfb, "Y");

    const auto all = focus_session_read_queries::fetchPeerFlightRows("X", std::nullopt, 3, db());
    EXPECT_EQ(all, (std::vector<PeerRow>{{"q", "w", "lsb", 300.0, 0.95}, {"a", "s", "sfb", 100.0, 0.9},
                                      {"b", "s", "sfb", 101.0, 0.9 - 1 * 0.1}}));
    EXPECT_EQ(focus_session_read_queries::fetchPeerFlightRows("X", "lsb", 0, db()).size(), 1u);
    EXPECT_EQ(focus_session_read_queries::fetchPeerFlightRows("X", "", 100, db()).size(), 6u);

    const auto snapshot = focus_session_read_queries::fetchProjectedLiftPeerFlightSnapshot("X", db());
    EXPECT_EQ(snapshot.byHandClass, (std::map<std::string, double>{{"sfb", 100.0}}));  // lsb has 1 row, below 5
    EXPECT_EQ(snapshot.global, 300.0);
    EXPECT_EQ(snapshot.transitionsByTarget.size(), 8u);
    EXPECT_EQ(snapshot.transitionsByTarget.at("th"),
              (focus_session_read_queries::ProjectedLiftTransitionInput{"th", 5, 10, std::nullopt, std::nullopt}));
    EXPECT_FALSE(snapshot.transitionsByTarget.contains("yx"));
}

TEST_F(QueryFocusSessionDatabaseTest, PassiveWordEventsOfAWindow) {
    test::storeWord(db(), test::typedWord(300, "c"));
    test::storeWord(db(), test::typedWord(100, "a", "Y"));
    test::storeWord(db(), test::typedWord(200, "b", std::nullopt, std::nullopt));
    test::storeWord(db(), test::drillWord(150, "d", "d"));
    test::storeWord(db(), test::typedWord(301, "e"));
    std::vector<std::string> words;
    for (const auto& event : focus_session_read_queries::fetchPassiveWordEvents(100, 300, db()))
        words.push_back(event.finalWord);
    EXPECT_EQ(words, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(QueryFocusSessionDatabaseTest, PeakWordRateOfBurstsOfAtLeastFifteenSeconds) {
    constexpr std::int64_t t = 1'735'689'600'000;  // 2025-01-01
    burst("2025-01-01", t, t + 15'000);               // 30 words: 120 WPM
    burst("2025-01-01", t + 100'000, t + 114'900);    // 14.9 s: never counts
    burst("2025-01-02", t + 200'000, t + 230'000);    // no passive words
    burst("2025-01-02", t + 300'000, t + 315'000, "Y");  // 2 words of source Y: 8 WPM
    for (int i = 0; i < 30; ++i) test::storeWord(db(), test::typedWord(t + i * 500, "w"));
    for (int i = 0; i < 40; ++i) test::storeWord(db(), test::typedWord(t + 100'000 + i * 100, "w"));
    test::storeWord(db(), test::drillWord(t + 200'000, "d", "d"));
    test::storeWord(db(), test::typedWord(t + 300'000, "y", "Y"));
    test::storeWord(db(), test::typedWord(t + 315'000, "y", "Y"));
    test::storeWord(db(), test::typedWord(t + 301'000, "x", "X"));

    using Rate = focus_session_read_queries::PeakWordRate;
    struct Case {
        std::string first, last;
        std::optional<std::string> source;
        std::optional<Rate> expected;
    };
    const std::vector<Case> cases = {
        {"2025-01-01", "2025-01-02", std::nullopt, Rate{120.0, 4}},
        {"2025-01-02", "2025-01-02", std::nullopt, Rate{12.0, 2}},  // Y burst holds y, y and x
        {"2025-01-02", "2025-01-02", "Y", Rate{8.0, 1}},
        {"2025-01-02", "2025-01-02", "X", std::nullopt},             // one burst, no words of its own
        {"2025-01-03", "2025-01-09", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + ".." + c.last + " " + c.source.value_or("any"));
        EXPECT_EQ(focus_session_read_queries::fetchPeakWordRateWPM(db(), c.first, c.last, c.source), c.expected);
    }
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

TEST(QueryBurstWindowTest, StaminaRowsOfClosedSessionsAndTheBurstP90) {
    test::RecordDatabase database;
    Connection& db = database.db();
    for (const auto& [start, end] : std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>>{
             {1000, 5000}, {6000, std::nullopt}, {10'000, 12'000}}) {
        FocusSession session;
        session.startTime = start;
        session.endTime = end;
        insertRecord(db, session);
    }
    const auto burst = [&](std::int64_t start, std::int64_t end, std::int64_t chars, double wpm) {
        TypingBurst row{std::nullopt, "2025-01-01", start, end, chars, wpm, "X"};
        insertRecord(db, row);
    };
    burst(5000, 5500, 100, 70);   // starts at the session's end: inside
    burst(1000, 1500, 100, 50);
    burst(3000, 3500, 100, 0);    // no speed
    burst(6500, 7000, 100, 80);   // open session
    burst(11'000, 11'500, 100, 90);  // session starts after the range
    const auto rows = focus_session_read_queries::fetchStaminaBurstRows(0, 9000, db);
    EXPECT_EQ(rows, (std::vector<RadarFocusSessionQueries::StaminaBurstRow>{{1, 1000, 50}, {1, 1000, 70}}));

    // Window [20'000, 30'000]: bursts that end after its start and start by its end.
    for (int i = 1; i <= 10; ++i) burst(20'000 + i, 20'500 + i, 40, 10.0 * i);
    burst(19'000, 20'000, 100, 400);   // ends at the start: out
    burst(30'001, 31'000, 100, 400);   // starts after the end: out
    burst(25'000, 26'000, 39, 500);    // too short
    EXPECT_EQ(focus_session_read_queries::fetchBurstP90WPM(20'000, 30'000, db), 90.0);
    EXPECT_EQ(focus_session_read_queries::fetchBurstP90WPM(40'000, 50'000, db), std::nullopt);
}

}  // namespace
}  // namespace tarnwick
