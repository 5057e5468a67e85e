#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "models/queries/DrillSessionQueries.hpp"
#include "results/PreDrillSnapshotCapture.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kCaptureNow = 1'800'000'000'000;
constexpr std::int64_t kOneDay = PreDrillSnapshotCapture::kDayMs;

DrillDiagnosis snapshotDiagnosis(DrillType type, std::string target) {
    DrillDiagnosis d;
    d.drillType = type;
    d.target = std::move(target);
    return d;
}

// Reads that answer fixed values and record what they were asked.
struct FakeReads {
    MasteryScore score{70, false, false};
    std::optional<std::int64_t> occurrences = 12;
    std::optional<double> speed = 64.5;
    std::int64_t prior = 4;
    std::optional<std::int64_t> firstMs;
    std::optional<std::int64_t> delta;
    bool stuck = false;
    bool failAll = false;

    MasteryTarget::EntityType askedType = MasteryTarget::EntityType::word;
    std::string askedLookup;
    std::string askedTargets;
    std::int64_t askedFromMs = 0;

    PreDrillSnapshotCapture::Reads reads() {
        PreDrillSnapshotCapture::Reads r;
        auto fail = [this] {
            if (failAll) throw std::runtime_error("database closed");
        };
        r.masteryScore = [this, fail](const DrillTargetMetadata&) {
            fail();
            return score;
        };
        r.entity = [this, fail](MasteryTarget::EntityType type, const std::string& lookup,
                                std::int64_t) -> std::optional<MasteryEntity> {
            askedType = type;
            askedLookup = lookup;
            fail();
            if (!occurrences) return std::nullopt;
            MasteryEntity entity;
            entity.setWindowCounts(*occurrences, 3);
            return entity;
        };
        r.realLifeWPM = [this, fail](std::int64_t fromMs, std::int64_t) {
            askedFromMs = fromMs;
            fail();
            return speed;
        };
        r.priorSessionCount = [this, fail](DrillTargetKind, const std::string& targets) {
            askedTargets = targets;
            fail();
            return prior;
        };
        r.firstSessionMs = [this, fail](DrillTargetKind, const std::string&) {
            fail();
            return firstMs;
        };
        r.masteryDelta = [this, fail](const DrillTargetMetadata&) {
            fail();
            return delta;
        };
        r.isStuck = [this, fail](const DrillTargetMetadata&, int sessions) {
            EXPECT_EQ(sessions, 3);
            fail();
            return stuck;
        };
        return r;
    }
};

TEST(PreDrillSnapshotCapture, LooksTheTargetUpAsItsEntity) {
    using Type = MasteryTarget::EntityType;
    const struct {
        DrillType type;
        const char* target;
        Type entity;
        const char* lookup;
    } cases[] = {
        {DrillType::bigramFlow, "th", Type::bigram, "th"},
        {DrillType::bigramFlow, "T->H", Type::bigram, "th"},
        {DrillType::keyFocus, "F, J, K", Type::key, "f"},
        {DrillType::trigramFlow, "ING", Type::trigram, "ing"},
        {DrillType::wordReplay, "Café", Type::word, "café"},
        {DrillType::rhythmBuilder, "Rhythm", Type::word, "rhythm"},
        {DrillType::trigramFlow, "Q", Type::word, "q"},  // unreadable: raw
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        FakeReads fake;
        PreDrillSnapshotCapture::capture(snapshotDiagnosis(c.type, c.target), fake.reads(), kCaptureNow);
        EXPECT_EQ(fake.askedType, c.entity);
        EXPECT_EQ(fake.askedLookup, c.lookup);
        // Sessions are counted under the target as it is stored.
        EXPECT_EQ(fake.askedTargets, c.target);
    }
}

TEST(PreDrillSnapshotCapture, CampaignStateRules) {
    const MasteryScore graduated{100, false, true};
    const MasteryScore sparseGraduated{100, true, true};
    const MasteryScore sparse{0, true, false};
    const MasteryScore plain{70, false, false};
    const struct {
        const char* name;
        MasteryScore score;
        std::int64_t prior;
        std::optional<std::int64_t> firstMs;
        std::optional<std::int64_t> delta;
        bool stuck;
        CampaignState expected;
    } cases[] = {
        {"first drill", plain, 0, std::nullopt, 9, true, CampaignState::firstEver()},
        {"first drill, graduated", graduated, 0, std::nullopt, std::nullopt, false, CampaignState::graduated(1, 0)},
        {"graduated 10.5 days", graduated, 5, kCaptureNow - 10 * kOneDay - kOneDay / 2, std::nullopt, false,
         CampaignState::graduated(6, 10)},
        {"first session in the future", graduated, 2, kCaptureNow + kOneDay, std::nullopt, false,
         CampaignState::graduated(3, 0)},
        {"sparse never graduates", sparseGraduated, 0, std::nullopt, std::nullopt, false, CampaignState::firstEver()},
        {"sparse", sparse, 4, std::nullopt, 9, true, CampaignState::suppressed()},
        {"stuck whatever the delta", plain, 4, std::nullopt, 9, true, CampaignState::stuck(3)},
        {"delta 2", plain, 4, std::nullopt, 2, false, CampaignState::suppressed()},
        {"delta 3", plain, 4, std::nullopt, 3, false, CampaignState::rising(3)},
        {"no delta", plain, 4, std::nullopt, std::nullopt, false, CampaignState::suppressed()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PreDrillSnapshotCapture::campaignStateOf(c.score, c.prior, c.firstMs, c.delta, c.stuck, kCaptureNow),
                  c.expected);
    }
}

TEST(PreDrillSnapshotCapture, CarriesTheReadsIntoTheSnapshot) {
    FakeReads fake;
    fake.delta = 5;
    const auto snapshot = PreDrillSnapshotCapture::capture(snapshotDiagnosis(DrillType::bigramFlow, "th"), fake.reads(), kCaptureNow);
    EXPECT_EQ(snapshot.masteryScore, (PreDrillSnapshot::Mastery{70, false, false}));
    EXPECT_EQ(snapshot.campaignState, CampaignState::rising(5));
    EXPECT_EQ(snapshot.targetOccurrences14d, 12);
    EXPECT_EQ(snapshot.everydayAccuracy14d, 75.0) << "3 errors in 12";
    EXPECT_EQ(snapshot.currentOverallRealLifeWPM, 64.5);
    EXPECT_EQ(snapshot.priorSessionCount, 4);
    EXPECT_EQ(fake.askedFromMs, kCaptureNow - 30 * kOneDay);

    fake.occurrences.reset();
    const auto unseen = PreDrillSnapshotCapture::capture(snapshotDiagnosis(DrillType::bigramFlow, "th"), fake.reads(), kCaptureNow);
    EXPECT_EQ(unseen.targetOccurrences14d, 0);
    EXPECT_EQ(unseen.everydayAccuracy14d, std::nullopt);
}

TEST(PreDrillSnapshotCapture, EveryReadFailingStillGivesASnapshot) {
    FakeReads fake;
    fake.failAll = true;
    const auto snapshot = PreDrillSnapshotCapture::capture(snapshotDiagnosis(DrillType::keyFocus, "t"), fake.reads(), kCaptureNow);
    EXPECT_EQ(snapshot, PreDrillSnapshot{});
    EXPECT_TRUE(snapshot.masteryScore.isSparse);
    EXPECT_EQ(snapshot.campaignState, CampaignState::firstEver());

    // Without a database at all, the same.
    EXPECT_EQ(PreDrillSnapshotCapture::capture(snapshotDiagnosis(DrillType::keyFocus, "t"),
                                               PreDrillSnapshotCapture::databaseReads(nullptr, "us"), kCaptureNow),
              PreDrillSnapshot{});
}

TEST(PreDrillSnapshotCapture, CountsStoredSessionsOfAPair) {
    test::InsightDatabase db;
    db.write([&](Connection& c) {
        for (const std::int64_t ts : {kCaptureNow - 3 * kOneDay, kCaptureNow - kOneDay}) {
            DrillSession session;
            session.timestamp = ts;
            session.drillType = "bigramFlow";
            session.targets = "th";
            session.targetKind = "bigram";
            drill_session_queries::recordDrillSession(c, session, {"th"}, "us");
        }
        DrillSession other;
        other.timestamp = kCaptureNow;
        other.drillType = "bigramFlow";
        other.targets = "he";
        other.targetKind = "bigram";
        drill_session_queries::recordDrillSession(c, other, {"he"}, "us");
    });
    const auto snapshot = PreDrillSnapshotCapture::capture(
        snapshotDiagnosis(DrillType::bigramFlow, "th"), PreDrillSnapshotCapture::databaseReads(db.manager.get(), "us"), kCaptureNow);
    EXPECT_EQ(snapshot.priorSessionCount, 2);
    // Nothing typed on the pair yet: a sparse score, so the campaign is held back.
    EXPECT_TRUE(snapshot.masteryScore.isSparse);
    EXPECT_EQ(snapshot.campaignState, CampaignState::suppressed());
    EXPECT_EQ(snapshot.targetOccurrences14d, 0);
}

}  // namespace
}  // namespace tarnwick
