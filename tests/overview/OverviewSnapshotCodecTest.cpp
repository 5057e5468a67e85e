#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "overview/OverviewData.hpp"
#include "overview/OverviewSnapshotCodec.hpp"
#include "vocabulary/OverviewProjectionSnapshotCodec.hpp"

namespace tarnwick {
namespace {

OverviewSnapshot richSnapshot() {
    OverviewSnapshot snapshot = OverviewSnapshot::placeholder();
    auto& today = snapshot.byRange[OverviewTimeRange::today];
    today.accuracy = 96.123456789012345;
    today.accuracyAvg = "95.0%";
    today.flowWpm = 71.25;
    today.wpm = 0.1 + 0.2;  // a double that must read back bit for bit
    today.accuracyComparison = TrendComparison{-2.34, false, "vs yesterday", std::nullopt, std::nullopt, std::nullopt};
    today.timeLostComparison = TrendComparison{0, true, "vs yesterday", std::nullopt, "less", "3m"};
    today.wordsComparison = WordsComparison{12, "vs yesterday", true, false};
    today.burstCount = 7;
    today.correctionSparkData = {0, 1.5, 3.25};
    today.appsCard.topApps = {AppCardData{"com.a", "A", 60.5, 97.5, 40, 1.25}};
    today.appsCard.avgWpm = 59.25;
    today.appsCard.totalAppCount = 3;
    snapshot.byRange[OverviewTimeRange::week].wpmComparison =
        TrendComparison{4.6, true, "vs last week", "WPM", std::nullopt, std::nullopt};
    snapshot.updatedAtMs = 1'742'040'000'123;
    return snapshot;
}

TEST(OverviewSnapshotCodec, RoundTripsEveryFieldToTheMillisecondWithSortedCompactKeys) {
    const auto snapshot = richSnapshot();
    const auto [json, checksum] = OverviewSnapshotCodec::encode(snapshot);
    EXPECT_EQ(checksum, OverviewProjectionSnapshotCodec::checksum(json));
    EXPECT_EQ(json.rfind("{\"byRange\":{\"All Time\":{\"accuracy\":", 0), 0u) << json.substr(0, 80);
    EXPECT_EQ(json.find('\n'), std::string::npos);
    EXPECT_EQ(json.find("null"), std::string::npos);  // absent optionals write no key
    EXPECT_NE(json.find("\"snapshotVersion\":1,\"updatedAtMs\":1742040000123}"), std::string::npos);

    const auto decoded = OverviewSnapshotCodec::decode(json, 1, checksum);
    EXPECT_EQ(decoded, snapshot);
    EXPECT_EQ(OverviewSnapshotCodec::decode(json, 1, std::nullopt), snapshot);
    EXPECT_EQ(OverviewSnapshotCodec::decode(OverviewSnapshotCodec::encode(OverviewSnapshot::placeholder()).first, 1,
                                            std::nullopt)
                  .updatedAtMs,
              OverviewSnapshot::kDistantPastMs);
}

OverviewProjectionError::Kind decodeErrorKind(const std::string& json, std::int64_t version,
                                              const std::optional<std::string>& checksum) {
    try {
        OverviewSnapshotCodec::decode(json, version, checksum);
    } catch (const OverviewProjectionError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "decoded";
    return OverviewProjectionError::Kind::corruptSnapshot;
}

TEST(OverviewSnapshotCodec, RefusesAWrongVersionBeforeAWrongChecksumAndChecksTheChecksumExactly) {
    const auto [json, checksum] = OverviewSnapshotCodec::encode(richSnapshot());
    using Kind = OverviewProjectionError::Kind;
    EXPECT_EQ(decodeErrorKind(json, 2, "0000000000000000"), Kind::snapshotVersionMismatch);
    EXPECT_EQ(decodeErrorKind(json, 1, "0000000000000000"), Kind::checksumMismatch);
    std::string upper = checksum;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper != checksum) {
        EXPECT_EQ(decodeErrorKind(json, 1, upper), Kind::checksumMismatch);
    }
    try {
        OverviewSnapshotCodec::decode(json, 3, std::nullopt);
        FAIL();
    } catch (const OverviewProjectionError& error) {
        EXPECT_EQ(error, OverviewProjectionError::versionMismatch(Kind::snapshotVersionMismatch, 3, 1));
        EXPECT_EQ(error.code(), 4);
    }
}

TEST(OverviewSnapshotCodec, ReadsDefaultsAndRefusesMalformedDocuments) {
    auto document = nlohmann::json::parse(OverviewSnapshotCodec::encode(richSnapshot()).first);
    auto& week = document["byRange"]["Week"];

    // The two daily averages default to "--"; other missing keys fail.
    auto defaults = document;
    defaults["byRange"]["Week"].erase("wpmDailyAvg");
    defaults["byRange"]["Week"]["wordsDailyAvg"] = nullptr;
    defaults["byRange"]["Week"]["unknownKey"] = 1;
    const auto read = OverviewSnapshotCodec::decode(defaults.dump(), 1, std::nullopt);
    EXPECT_EQ(read.byRange.at(OverviewTimeRange::week).wpmDailyAvg, "--");
    EXPECT_EQ(read.byRange.at(OverviewTimeRange::week).wordsDailyAvg, "--");

    auto integerWpm = document;
    integerWpm["byRange"]["Week"]["wpm"] = 42;
    EXPECT_EQ(OverviewSnapshotCodec::decode(integerWpm.dump(), 1, std::nullopt).byRange.at(OverviewTimeRange::week).wpm,
              42.0);

    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> damage;
    };
    const std::vector<Case> malformed = {
        {"burstCount 3.5", [](auto& d) { d["byRange"]["Week"]["burstCount"] = 3.5; }},
        {"accuracy missing", [](auto& d) { d["byRange"]["Week"].erase("accuracy"); }},
        {"accuracy null", [](auto& d) { d["byRange"]["Week"]["accuracy"] = nullptr; }},
        {"wpm as text", [](auto& d) { d["byRange"]["Week"]["wpm"] = "42"; }},
        {"flag as number", [](auto& d) { d["byRange"]["Week"]["hasWpmData"] = 1; }},
        {"extra range not an object", [](auto& d) { d["byRange"]["Year"] = 3; }},
        {"app without id", [](auto& d) { d["byRange"]["Today"]["appsCard"]["topApps"][0].erase("id"); }},
    };
    for (const auto& c : malformed) {
        auto damaged = document;
        c.damage(damaged);
        EXPECT_THROW(OverviewSnapshotCodec::decode(damaged.dump(), 1, std::nullopt), nlohmann::json::exception)
            << c.name;
    }
    EXPECT_THROW(OverviewSnapshotCodec::decode("{\"byRange\":", 1, std::nullopt), nlohmann::json::exception);

    auto noMonth = document;
    noMonth["byRange"].erase("Month");
    try {
        OverviewSnapshotCodec::decode(noMonth.dump(), 1, std::nullopt);
        FAIL();
    } catch (const OverviewProjectionError& error) {
        EXPECT_EQ(error, OverviewProjectionError::missingRange(OverviewTimeRange::month));
    }
    (void)week;
}

TEST(OverviewSnapshotCodec, RefusesNonFiniteNumbersAndMissingRanges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto snapshot = richSnapshot();
    snapshot.byRange[OverviewTimeRange::month].timeLostPct = std::numeric_limits<double>::infinity();
    snapshot.byRange[OverviewTimeRange::month].wpm = nan;
    try {
        OverviewSnapshotCodec::encode(snapshot);
        FAIL();
    } catch (const OverviewProjectionError& error) {
        EXPECT_EQ(error, OverviewProjectionError::nonFiniteValue(OverviewTimeRange::month, "wpm"));
        EXPECT_EQ(error.code(), 1);
    }

    // Figures the check does not name are refused by the writer.
    auto delta = richSnapshot();
    delta.byRange[OverviewTimeRange::today].accuracyComparison->delta = nan;
    EXPECT_THROW(OverviewSnapshotCodec::encode(delta), std::domain_error);

    auto missing = richSnapshot();
    missing.byRange.erase(OverviewTimeRange::allTime);
    EXPECT_THROW(validateProjectionSnapshot(missing), OverviewProjectionError);
}

TEST(OverviewSnapshotCodec, ChecksumIsSixteenHexDigitsOfFnv1a) {
    EXPECT_EQ(OverviewProjectionSnapshotCodec::checksum(""), "cbf29ce484222325");
    EXPECT_EQ(OverviewProjectionSnapshotCodec::checksum("a"), "af63dc4c8601ec8c");
}

TEST(OverviewDataModel, ComparisonTextsRangeLookupAndTheEmptyValue) {
    struct Case {
        TrendComparison trend;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{-2.34, false, "vs yesterday", std::nullopt, std::nullopt, std::nullopt}, "2.3% vs yesterday"},
        {{4.6, true, "vs last week", "WPM", std::nullopt, std::nullopt}, "5 WPM vs last week"},
        {{7, true, "vs last month", "pts", std::nullopt, std::nullopt}, "7 pts vs last month"},
        {{-99, true, "vs yesterday", std::nullopt, "less", "3m"}, "3m less vs yesterday"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.trend.displayText(), c.text);

    EXPECT_EQ(overviewTimeRange("All Time"), OverviewTimeRange::allTime);
    EXPECT_EQ(overviewTimeRange("Week"), OverviewTimeRange::week);
    EXPECT_FALSE(overviewTimeRange("all time"));
    EXPECT_FALSE(overviewTimeRange(" Today"));

    const auto& empty = OverviewData::empty();
    EXPECT_EQ(empty.wpmAvg, "--");
    EXPECT_EQ(empty.consistencyLabel, "--");
    EXPECT_EQ(empty.wordsDailyAvg, "--");
    EXPECT_EQ(empty.wpm, 0);
    EXPECT_FALSE(empty.flowWpm);
    EXPECT_FALSE(empty.accuracyComparison);
    EXPECT_EQ(empty.appsCard, AppsCardModel::empty());
    EXPECT_TRUE(empty.correctionSparkData.empty());
}

}  // namespace
}  // namespace tarnwick
