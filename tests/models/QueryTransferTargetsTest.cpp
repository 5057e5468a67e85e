#include <gtest/gtest.h>

#include "models/queries/TransferTargetQueries.hpp"
#include "models/records/BottleneckFocus.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "tests/support/FeatureQueryTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

using TransferKind = MasteryTarget::EntityType;
using TransferWindow = transfer_target_queries::TargetObservationWindow;

constexpr std::int64_t kTransferNow = 1'000'000;

class QueryTransferTargetsTest : public ::testing::Test {
protected:
    Connection& db() { return database_.db(); }
    void type(std::int64_t at, const std::string& word, std::string source = "X") {
        test::storeWord(db(), test::typedWord(at, word, std::move(source)));
    }
    TransferWindow window(const std::string& target, TransferKind kind, std::int64_t lookback = 1000) {
        return transfer_target_queries::fetchTargetObservationWindow(target, kind, "X", kTransferNow, lookback, db());
    }

    test::RecordDatabase database_;
};

TEST_F(QueryTransferTargetsTest, ObservationWindowFoldsOnlyWhenTheDatabaseFindsNothing) {
    type(kTransferNow - 500, "caf\u00e9");
    EXPECT_EQ(window("e", TransferKind::key), (TransferWindow{1, kTransferNow - 500, 1.0 / 500}));  // found by the scan alone

    type(kTransferNow - 400, "bed");
    type(kTransferNow - 300, "Bee");
    EXPECT_EQ(window("e", TransferKind::key), (TransferWindow{2, kTransferNow - 400, 2.0 / 400}));  // café no longer counts
    EXPECT_EQ(window("\u00c9", TransferKind::key), (TransferWindow{3, kTransferNow - 500, 3.0 / 500}));  // not normalised: scan
    EXPECT_EQ(window("e", TransferKind::key, 350), (TransferWindow{1, kTransferNow - 300, 1.0 / 300}));
}

TEST_F(QueryTransferTargetsTest, ObservationWindowCases) {
    type(kTransferNow - 900, "thatth");
    type(kTransferNow - 800, "a%b");
    type(kTransferNow - 700, "axb");
    type(kTransferNow - 600, "Then");
    type(kTransferNow - 600, "then", "Y");                        // another source
    test::storeWord(db(), test::drillWord(kTransferNow - 600, "then", "then"));  // a drill
    type(kTransferNow - 2000, "then");                            // before the window
    type(kTransferNow, "zebra");
    struct Case {
        std::string target;
        TransferKind kind;
        TransferWindow expected;
    };
    const std::vector<Case> cases = {
        {"th", TransferKind::bigram, {2, kTransferNow - 900, 2.0 / 900}},  // once per word however often
        {"a%", TransferKind::bigram, {1, kTransferNow - 800, 1.0 / 800}},  // % matches itself only
        {"then", TransferKind::word, {1, kTransferNow - 600, 1.0 / 600}},
        {"zebra", TransferKind::word, {1, kTransferNow, 1.0}},  // at now: 1 per 1 ms
        {"q", TransferKind::key, {}},
        {"  ", TransferKind::word, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(window(c.target, c.kind), c.expected) << c.target;
    EXPECT_EQ(transfer_target_queries::likeContainsPattern("a_b%\\"), "%a\\_b\\%\\\\%");
}

TEST_F(QueryTransferTargetsTest, ObservationStatsOfAnExactWordWithAnApplication) {
    auto corrected = test::typedWord(100, "then");
    corrected.wasCorrected = true;
    test::storeWord(db(), corrected);
    auto misspelled = test::typedWord(200, "then", "Y");
    misspelled.wasMisspelled = true;
    test::storeWord(db(), misspelled);
    type(300, "then");
    type(300, "Then");
    test::storeWord(db(), test::typedWord(250, "then", "X", std::nullopt));
    test::storeWord(db(), test::typedWord(260, "then", "X", std::string()));
    using Stats = transfer_target_queries::TargetObservationStats;
    EXPECT_EQ(transfer_target_queries::fetchTargetObservationStats("then", 0, 300, db()), (Stats{3, 2, 100, 300}));
    EXPECT_EQ(transfer_target_queries::fetchTargetObservationStats("then", 100, 299, db()), (Stats{1, 1, 200, 200}));
    EXPECT_EQ(transfer_target_queries::fetchTargetObservationStats("then", 300, 400, db()), (Stats{}));
    EXPECT_FALSE(transfer_target_queries::fetchWordMasteryRow("nothing", db()));
    EXPECT_EQ(transfer_target_queries::fetchWordMasteryRow("then", db())->totalObservations, 6);
}

TEST_F(QueryTransferTargetsTest, FlightTimeOfAKeyOrKeyPair) {
    const auto key = [&](std::int64_t keycode, std::optional<double> ema, std::optional<double> sum,
                         std::optional<std::int64_t> count) {
        KeyStat row = test::keyRow("e", keycode, "X");
        row.emaFlightMs = ema;
        row.sumFlightMs = sum;
        row.flightCount = count;
        insertRecord(db(), row);
    };
    key(-1, 999.0, 0.0, 0);
    key(14, std::nullopt, 1200.0, 4);
    LetterTransition withEma = test::keyPair("t", "h", "X");
    withEma.emaFlightMs = 95.0;
    insertRecord(db(), withEma);
    LetterTransition noFlights = test::keyPair("q", "u", "X");
    noFlights.flightCount = 0;
    insertRecord(db(), noFlights);

    struct Case {
        std::string target;
        TransferKind kind;
        std::optional<double> expected;
    };
    const std::vector<Case> cases = {
        {"e", TransferKind::key, 300.0},  {"e", TransferKind::word, std::nullopt}, {"the", TransferKind::trigram, std::nullopt},
        {"th", TransferKind::bigram, 95.0}, {"qu", TransferKind::bigram, std::nullopt}, {"t", TransferKind::bigram, std::nullopt},
        {"x", TransferKind::key, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transfer_target_queries::fetchTargetFlightStats(c.target, c.kind, "X", db()), c.expected) << c.target;
    }
}

TEST_F(QueryTransferTargetsTest, NewestActiveBottleneckFocus) {
    const auto focus = [&](const std::string& target, const std::string& status, const std::string& source) {
        BottleneckFocus row;
        row.target = target;
        row.targetType = "key";
        row.impactTier = "high";
        row.regime = "accuracy";
        row.status = status;
        row.inputSourceId = source;
        insertRecord(db(), row);
    };
    EXPECT_FALSE(transfer_target_queries::fetchActiveBottleneckFocusAnySource(db()));
    focus("a", "active", "X");
    focus("b", "active", "Y");
    focus("c", "resolved", "X");
    EXPECT_EQ(transfer_target_queries::fetchActiveBottleneckFocusAnySource(db())->target, "b");
    EXPECT_EQ(transfer_target_queries::fetchActiveBottleneckFocus("X", db())->target, "a");
    EXPECT_FALSE(transfer_target_queries::fetchActiveBottleneckFocus("Z", db()));
}

}  // namespace
}  // namespace tarnwick
