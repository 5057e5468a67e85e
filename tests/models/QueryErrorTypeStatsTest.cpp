#include <gtest/gtest.h>

#include "classification/ErrorClassifier.hpp"
#include "models/queries/ErrorTypeStatsQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "tests/support/FeatureQueryTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

using ErrKind = ErrorClassifier::ErrorType;
using KeyAttributions = std::vector<error_type_stats_queries::ErrorTypeKeyAttribution>;
using KeyList = std::optional<std::vector<std::string>>;

TEST(QueryErrorTypeStatsTest, KindsAreChargedToTheirKeys) {
    struct Case {
        std::vector<ErrKind> kinds;
        KeyList errorKeys, intendedKeys;
        KeyAttributions expected;
    };
    const std::vector<Case> cases = {
        {{ErrKind::transposition}, KeyList{{"t", "h"}}, std::nullopt, {{"t", ErrKind::transposition}, {"h", ErrKind::transposition}}},
        {{ErrKind::transposition}, KeyList{{"e", "e"}}, std::nullopt, {{"e", ErrKind::transposition}}},
        {{ErrKind::transposition}, KeyList{{"q"}}, std::nullopt, {{"q", ErrKind::transposition}}},
        {{ErrKind::substitution, ErrKind::omission}, KeyList{{" X "}}, std::nullopt, {{"x", ErrKind::substitution}, {"x", ErrKind::omission}}},
        {{ErrKind::substitution, ErrKind::insertion}, KeyList{{"a", "b"}}, KeyList{{"z"}}, {{"a", ErrKind::substitution}, {"b", ErrKind::insertion}}},
        {{ErrKind::omission}, KeyList{std::vector<std::string>{}}, KeyList{{"S"}}, {{"s", ErrKind::omission}}},
        {{ErrKind::doubledKey}, KeyList{{"  ", "Ll"}}, std::nullopt, {{"l", ErrKind::doubledKey}}},  // blank dropped, first character
        {{ErrKind::anticipation}, std::nullopt, std::nullopt, {}},
        {{ErrKind::abandonment, ErrKind::autocompleteReplacement, ErrKind::unknown}, KeyList{{"a"}}, std::nullopt, {}},
        {{}, KeyList{{"a"}}, std::nullopt, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(error_type_stats_queries::errorTypeKeyAttributions(c.kinds, c.errorKeys, c.intendedKeys), c.expected)
            << "case " << i;
    }
}

class QueryErrorTypeStatsDatabaseTest : public ::testing::Test {
protected:
    Connection& db() { return database_.db(); }
    std::string rows(const std::string& sql) { return database_.rows(sql); }
    std::int64_t classified(const std::string& types, std::optional<std::string> errorKeys,
                            std::optional<std::string> inputSource = std::string("X"),
                            std::optional<std::string> bundle = std::string("com.example.editor")) {
        auto event = test::typedWord(1000, "the", std::move(inputSource), std::move(bundle));
        event.firstAttempt = "teh";
        event.wasCorrected = true;
        event.errorTypes = types;
        event.errorKeys = std::move(errorKeys);
        return *test::storeWord(db(), event).id;
    }
    std::string keyCounts() {
        return rows("SELECT key_char, input_source_id, substitution_count, transposition_count, omission_count "
                    "FROM key_stats_v2 WHERE keycode = -1 AND modifier_flags = 0 ORDER BY input_source_id, key_char");
    }

    test::RecordDatabase database_;
};

TEST_F(QueryErrorTypeStatsDatabaseTest, DailyCountersAreAddedToTheDaysRow) {
    error_type_stats_queries::fetchDailyStatRow("2025-01-01", "X", {}, db());
    EXPECT_EQ(rows("SELECT COUNT(*) FROM daily_stats"), "0\n");

    error_type_stats_queries::fetchDailyStatRow("2025-01-01", "X",
                                                {ErrKind::substitution, ErrKind::substitution, ErrKind::unknown}, db());
    const std::string columns =
        "SELECT total_words, correct_words, accuracy_pct, avg_wpm, total_keystrokes, misspelled_words, "
        "substitution_count, transposition_count, omission_count, insertion_count, anticipation_count, "
        "doubled_key_count FROM daily_stats WHERE date = '2025-01-01' AND input_source_id = 'X'";
    EXPECT_EQ(rows(columns), "0|0|0.0|NULL|0|0|2|NULL|NULL|NULL|NULL|NULL\n");

    error_type_stats_queries::fetchDailyStatRow(
        "2025-01-01", "X", {ErrKind::transposition, ErrKind::substitution, ErrKind::abandonment}, db());
    EXPECT_EQ(rows(columns), "0|0|0.0|NULL|0|0|3|1|NULL|NULL|NULL|NULL\n");
    error_type_stats_queries::fetchDailyStatRow("2025-01-01", "Y", {ErrKind::doubledKey}, db());
    EXPECT_EQ(rows("SELECT COUNT(*) FROM daily_stats"), "2\n");
}

TEST_F(QueryErrorTypeStatsDatabaseTest, KeyCountersLiveOnTheKeycodeMinusOneRow) {
    error_type_stats_queries::applyErrorTypeKeyStats(classified("[\"transposition\"]", "[\"t\",\"h\"]"), db());
    error_type_stats_queries::applyErrorTypeKeyStats(classified("[\"substitution\",\"bogus\"]", "[\"T\"]"), db());
    error_type_stats_queries::applyErrorTypeKeyStats(classified("[\"omission\"]", "[\"o\"]", std::nullopt), db());
    EXPECT_EQ(keyCounts(), "o||0|0|1\nh|X|0|1|0\nt|X|1|1|0\n");

    const std::string before = keyCounts();
    error_type_stats_queries::applyErrorTypeKeyStats(
        classified("[\"substitution\"]", "[\"t\"]", "X", std::string(query_conventions::kDrillBundleId)), db());
    error_type_stats_queries::applyErrorTypeKeyStats(classified("not json", "[\"t\"]"), db());
    error_type_stats_queries::applyErrorTypeKeyStats(classified("[\"unknown\",\"abandonment\"]", "[\"t\"]"), db());
    error_type_stats_queries::applyErrorTypeKeyStats(classified("[\"substitution\"]", "{\"t\":1}"), db());  // no key
    error_type_stats_queries::applyErrorTypeKeyStats(999'999, db());
    EXPECT_EQ(keyCounts(), before);
}

}  // namespace
}  // namespace tarnwick
