#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "overview/OverviewAggregationEngine.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick {
namespace {

using Kind = OverviewAggregationError::Kind;

OverviewSnapshot snapshotWithWpm(double wpm) {
    auto snapshot = OverviewSnapshot::placeholder();
    for (auto& [range, data] : snapshot.byRange) {
        data.wpm = wpm;
        data.wpmAvg = "40";
    }
    snapshot.updatedAtMs = 5;
    return snapshot;
}

class OverviewAggregationEngineTest : public ::testing::Test {
protected:
    OverviewAggregationEngineTest() { reopen(); }

    // A new engine over the same checkpoint file: a restart.
    void reopen() {
        engine_.reset();
        store_.reset();
        preferences_.reset();  // saves what is pending before the next run reads the file
        preferences_ = std::make_unique<Preferences>(dir_ / "preferences.json");
        store_ = std::make_shared<OverviewAggregationPreferencesStore>(preferences_.get());
        engine_ = std::make_unique<OverviewAggregationEngine>(
            store_,
            [this] {
                ++canonicalLoads_;
                return canonical_;
            },
            [this](const std::set<OverviewTimeRange>& ranges) {
                partialRequests_.push_back(ranges);
                std::map<OverviewTimeRange, OverviewData> out;
                for (const auto range : ranges) {
                    if (range != omitted_) out[range] = partial_;
                }
                return out;
            },
            [] { return std::int64_t{1000}; });
    }

    OverviewAggregationEvent event(std::uint64_t sequence, std::set<OverviewTimeRange> ranges = {}) {
        OverviewAggregationEvent e;
        e.sequence = sequence;
        e.changedRanges = std::move(ranges);
        e.reason = "dbChange";
        return e;
    }

    std::optional<OverviewAggregationError> failure(const OverviewAggregationEvent& e) {
        try {
            engine_->apply(e);
        } catch (const OverviewAggregationError& error) {
            return error;
        }
        return std::nullopt;
    }

    test::TempDir dir_;
    std::unique_ptr<Preferences> preferences_;
    std::shared_ptr<OverviewAggregationPreferencesStore> store_;
    std::unique_ptr<OverviewAggregationEngine> engine_;
    OverviewSnapshot canonical_ = snapshotWithWpm(50);
    OverviewData partial_;
    std::optional<OverviewTimeRange> omitted_;
    int canonicalLoads_ = 0;
    std::vector<std::set<OverviewTimeRange>> partialRequests_;
};

TEST_F(OverviewAggregationEngineTest, SequenceBootstrapOutOfOrderAndResync) {
    EXPECT_EQ(engine_->hydratedStateMetrics(), (OverviewAggregationEngine::StateMetrics{1, 0, 0, 0, false, 0, 0}));

    // A first event numbered 2 still bootstraps, then is refused.
    const auto first = failure(event(2));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, OverviewAggregationError::outOfOrder(1, 2));
    EXPECT_EQ(canonicalLoads_, 1);
    EXPECT_TRUE(engine_->hydratedStateMetrics().hasState);

    partial_.wpm = 70;  // its wpmAvg "--" keeps the previous text
    partial_.hasWpmData = true;
    const auto applied = engine_->apply(event(1, {OverviewTimeRange::today}));
    EXPECT_EQ(applied.byRange.at(OverviewTimeRange::today).wpm, 70);
    EXPECT_EQ(applied.byRange.at(OverviewTimeRange::today).wpmAvg, "40");
    EXPECT_EQ(applied.byRange.at(OverviewTimeRange::week).wpm, 50);
    EXPECT_EQ(partialRequests_.size(), 1u);

    const auto skipped = failure(event(5));
    ASSERT_TRUE(skipped);
    EXPECT_EQ(*skipped, OverviewAggregationError::outOfOrder(2, 5));
    EXPECT_EQ(engine_->hydratedStateMetrics().lastAppliedSequence, 1u);
    EXPECT_NO_THROW(engine_->apply(event(2)));

    // Overrides that cover every named range call no loader.
    auto covered = event(3, {OverviewTimeRange::month});
    covered.rangeOverrides[OverviewTimeRange::month] = partial_;
    engine_->apply(covered);
    EXPECT_EQ(partialRequests_.size(), 1u);

    // A partial loader that leaves out a range changes nothing.
    omitted_ = OverviewTimeRange::month;
    const auto missing = failure(event(4, {OverviewTimeRange::today, OverviewTimeRange::month}));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->reason(), "missing_partial_range:Month");
    EXPECT_EQ(engine_->hydratedStateMetrics().lastAppliedSequence, 3u);
}

TEST_F(OverviewAggregationEngineTest, CheckpointSurvivesARestartAndAnotherSchemaIsDiscarded) {
    engine_->apply(event(1));
    auto rebuild = event(2);
    rebuild.requiresFullRebuild = true;
    rebuild.changedDays = {OverviewDayAggregate{"2025-03-15", 10, 50, 2, 40, 300.0}};
    canonical_ = snapshotWithWpm(55);
    EXPECT_EQ(engine_->apply(rebuild), canonical_);  // its own update time
    const auto metrics = engine_->hydratedStateMetrics();
    EXPECT_EQ(metrics.invalidationEpoch, 1u);
    EXPECT_EQ(metrics.dayAggregateCount, 0);

    const auto saved = preferences_->object(OverviewAggregationPreferencesStore::kKey);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), 5u);
    EXPECT_TRUE(saved->at("checksum").is_number_unsigned());

    reopen();
    const auto restarted = engine_->hydratedStateMetrics();
    EXPECT_FALSE(restarted.hasState);
    EXPECT_EQ(restarted.lastAppliedSequence, 2u);
    EXPECT_EQ(restarted.invalidationEpoch, 1u);
    const auto stale = failure(event(1));
    ASSERT_TRUE(stale);
    EXPECT_EQ(*stale, OverviewAggregationError::outOfOrder(3, 1));
    EXPECT_NO_THROW(engine_->apply(event(3)));

    // A checkpoint of schema 2 is removed and the numbering starts again.
    auto other = *preferences_->object(OverviewAggregationPreferencesStore::kKey);
    other["schemaVersion"] = 2;
    preferences_->set(OverviewAggregationPreferencesStore::kKey, other);
    reopen();
    EXPECT_EQ(engine_->hydratedStateMetrics().lastAppliedSequence, 0u);
    EXPECT_FALSE(preferences_->object(OverviewAggregationPreferencesStore::kKey));
    EXPECT_NO_THROW(engine_->apply(event(1)));

    // A checkpoint that does not read is no checkpoint.
    preferences_->set(OverviewAggregationPreferencesStore::kKey, nlohmann::json{{"schemaVersion", 1}});
    EXPECT_FALSE(store_->load());
}

TEST_F(OverviewAggregationEngineTest, SeedNeverLowersTheSequenceAndSnapshotsAreChecked) {
    engine_->seed(snapshotWithWpm(10), "store_publish:initial", 7);
    struct Case {
        std::optional<std::uint64_t> given;
        std::uint64_t expected;
    };
    for (const auto& c : std::vector<Case>{{3, 7}, {std::nullopt, 7}, {9, 9}}) {
        EXPECT_EQ(engine_->seed(snapshotWithWpm(10), "store_publish:manual", c.given).lastAppliedSequence, c.expected);
    }

    auto noWeek = snapshotWithWpm(10);
    noWeek.byRange.erase(OverviewTimeRange::week);
    auto nanPeak = snapshotWithWpm(10);
    nanPeak.byRange[OverviewTimeRange::today].peakWpm = std::numeric_limits<double>::quiet_NaN();
    auto nanWpm = snapshotWithWpm(10);
    nanWpm.byRange[OverviewTimeRange::today].wpm = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NO_THROW(OverviewAggregationEngine::validateSnapshot(nanPeak));
    for (const auto& [snapshot, reason] : std::vector<std::pair<OverviewSnapshot, std::string>>{
             {noWeek, "missing_range:Week"}, {nanWpm, "non_finite_range:Today"}}) {
        try {
            engine_->seed(snapshot, "x");
            FAIL() << reason;
        } catch (const OverviewAggregationError& error) {
            EXPECT_EQ(error.kind(), Kind::invariantFailure);
            EXPECT_EQ(error.reason(), reason);
        }
    }
    EXPECT_EQ(engine_->hydratedStateMetrics().lastAppliedSequence, 9u);

    EXPECT_EQ(OverviewAggregationEngine::stateChecksum({}, {}), 0xcbf29ce484222325ULL);
    auto a = snapshotWithWpm(10);
    auto b = a;
    b.byRange[OverviewTimeRange::week].wpmDailyAvg = "77";
    b.byRange[OverviewTimeRange::week].timeLostMs = 900;
    b.updatedAtMs = 99;
    EXPECT_EQ(OverviewAggregationEngine::stateChecksum(a.byRange, {}),
              OverviewAggregationEngine::stateChecksum(b.byRange, {}));
    b.byRange[OverviewTimeRange::week].wpm = 11;
    EXPECT_NE(OverviewAggregationEngine::stateChecksum(a.byRange, {}),
              OverviewAggregationEngine::stateChecksum(b.byRange, {}));
}


// A partial build leaves the texts it does not compute at "--" and keeps the
// published ones; a range with nothing typed in it (after Reset Stats) keeps
// nothing of the figures before.
TEST(OverviewMerge, KeepsThePublishedTextsOnlyBesideTyping) {
    OverviewData published;
    published.words = 400;
    published.hasWpmData = true;
    published.hasKeystrokeData = true;
    published.flowWpm = 68;
    published.wpm = 61;
    published.wpmDailyAvg = "63";
    published.wpmBest = "70";
    published.peakWpmBest = "74";

    OverviewData partial;
    partial.words = 410;
    partial.hasWpmData = true;
    partial.hasKeystrokeData = true;
    partial.wpm = 62;
    const auto merged = mergeOverviewData(published, partial);
    EXPECT_EQ(merged.words, 410);
    EXPECT_EQ(merged.wpm, 62);
    EXPECT_EQ(merged.flowWpm, 68);
    EXPECT_EQ(merged.wpmDailyAvg, "63");
    EXPECT_EQ(merged.peakWpmBest, "74");

    EXPECT_EQ(mergeOverviewData(published, OverviewData::empty()), OverviewData::empty());
}

}  // namespace
}  // namespace tarnwick
