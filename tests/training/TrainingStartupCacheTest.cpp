#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "models/queries/SettingsQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"
#include "training/TrainingStartupCache.hpp"

namespace tarnwick {
namespace training_startup_cache_test {

constexpr std::int64_t kCachedAt = 1'000'000'000'000;

TrainingSnapshot sample(const std::string& layoutID) {
    TrainingSnapshot snapshot;
    snapshot.layoutID = layoutID;
    snapshot.loadedAtMs = 7;
    TrainingFocusTarget target;
    target.id = "12";
    target.plannedStepId = 12;
    target.rank = 1;
    target.kind = TrainingFocusTarget::Kind::move;
    target.drillType = DrillType::fingerDrill;
    target.exerciseFormat = DrillFormat::gauntlet;
    target.glyph = "ö→ß";
    target.count = 40;
    target.errorCount = 6;
    target.rate = 15;
    target.gain = 0.9;
    target.diagnosisPlainLanguage = "why";
    snapshot.targets.push_back(target);
    snapshot.graduated.push_back({"sfb", "pattern", TrainingGraduatedPattern::Status::due});
    snapshot.watchlist.push_back({"q→u", "q→u", 14, 35.7, 2, 0.2, "reason"});
    snapshot.diagnoses.push_back(focusTargetDiagnosis(target));
    DrillDiagnosis full;
    full.drillType = DrillType::wordReplay;
    full.exerciseFormat = DrillFormat::flashCards;
    full.target = "their";
    full.explanation = "slow";
    full.severity = 0.4;
    full.baselineAccuracy = 81.5;
    full.baselineMeasure = BaselineMeasure::mastery;
    full.impactTier = ImpactTier::moderate;
    full.impactReason = "costs 2 wpm";
    full.isFocusTarget = true;
    full.rationale = PlanItemRationale{"a frequent word"};
    full.projectedLiftWPM = 1.25;
    snapshot.diagnoses.push_back(full);
    snapshot.confidence = ConfidenceLevel::high();
    snapshot.mistypePairsByTargetId["12"] = {{"öß", "ö→ß"}};
    snapshot.shouldShowDrillNudge = true;
    return snapshot;
}

void expectSameDiagnoses(const std::vector<DrillDiagnosis>& a, const std::vector<DrillDiagnosis>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].drillType, b[i].drillType) << i;
        EXPECT_EQ(a[i].exerciseFormat, b[i].exerciseFormat) << i;
        EXPECT_EQ(a[i].target, b[i].target) << i;
        EXPECT_EQ(a[i].explanation, b[i].explanation) << i;
        EXPECT_DOUBLE_EQ(a[i].severity, b[i].severity) << i;
        EXPECT_DOUBLE_EQ(a[i].baselineAccuracy, b[i].baselineAccuracy) << i;
        EXPECT_EQ(a[i].baselineMeasure, b[i].baselineMeasure) << i;
        EXPECT_EQ(a[i].plannedStepId, b[i].plannedStepId) << i;
        EXPECT_EQ(a[i].impactTier, b[i].impactTier) << i;
        EXPECT_EQ(a[i].impactReason, b[i].impactReason) << i;
        EXPECT_EQ(a[i].isFocusTarget, b[i].isFocusTarget) << i;
        EXPECT_EQ(a[i].rationale, b[i].rationale) << i;
        EXPECT_DOUBLE_EQ(a[i].projectedLiftWPM, b[i].projectedLiftWPM) << i;
    }
}

TEST(TrainingStartupCache, RoundTripsWhatTheFirstPaintNeeds) {
    const auto snapshot = sample("de");
    const auto text = TrainingStartupCache::encode(snapshot, kCachedAt);
    const auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json.at("schemaVersion"), 2);
    EXPECT_EQ(json.at("cachedAtMs"), kCachedAt);
    EXPECT_FALSE(json.contains("daysCollected"));
    EXPECT_FALSE(json.contains("mistypePairsByTargetId"));

    const auto back = TrainingStartupCache::decodeFor(text, "de", kCachedAt + TrainingStartupCache::kMaxAgeMs);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->layoutID, "de");
    EXPECT_EQ(back->loadedAtMs, kCachedAt);  // the writing time, not the reading time
    EXPECT_EQ(back->targets, snapshot.targets);
    EXPECT_EQ(back->graduated, snapshot.graduated);
    EXPECT_EQ(back->watchlist, snapshot.watchlist);
    expectSameDiagnoses(back->diagnoses, snapshot.diagnoses);
    EXPECT_EQ(back->confidence.kind, ConfidenceLevel::Kind::low);
    EXPECT_EQ(back->confidence.caveat, "Refreshing latest rankings");
    EXPECT_FALSE(back->shouldShowDrillNudge);
    EXPECT_TRUE(back->mistypePairsByTargetId.empty());
    EXPECT_EQ(TrainingStartupCache::key("de"), "training_focus_startup_cache_v1_de");
    // An entry is read for its own layout only.
    EXPECT_FALSE(TrainingStartupCache::decodeFor(text, "us", kCachedAt));
}

TEST(TrainingStartupCache, RejectsOldBrokenOrForeignRecords) {
    const auto good = nlohmann::json::parse(TrainingStartupCache::encode(sample("us"), kCachedAt));
    const auto with = [&](const char* key, nlohmann::json value) {
        auto json = good;
        json[key] = std::move(value);
        return json.dump();
    };
    const auto without = [&](const char* key) {
        auto json = good;
        json.erase(key);
        return json.dump();
    };
    const struct {
        const char* name;
        std::string text;
        std::int64_t nowMs;
        bool kept;
    } cases[] = {
        {"exactly 14 days old", good.dump(), kCachedAt + TrainingStartupCache::kMaxAgeMs, true},
        {"14 days and 1 ms old", good.dump(), kCachedAt + TrainingStartupCache::kMaxAgeMs + 1, false},
        {"written after now (a clock set back)", good.dump(), kCachedAt - 60'000, true},
        {"schema 1", with("schemaVersion", 1), kCachedAt, false},
        {"no cachedAtMs", without("cachedAtMs"), kCachedAt, false},
        {"no diagnoses", without("diagnoses"), kCachedAt, false},
        {"not JSON", "{\"schemaVersion\": 2, \"cachedAt", kCachedAt, false},
        {"a target of unknown kind", with("targets", nlohmann::json::array({{{"kind", "chord"}}})), kCachedAt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrainingStartupCache::decode(c.text, c.nowMs).has_value(), c.kept) << c.name;
    }
}

TEST(TrainingStartupCache, DiagnosesDecodeLenientlyAndColdStartHidesTheLists) {
    auto json = nlohmann::json::parse(TrainingStartupCache::encode(sample("us"), kCachedAt));
    auto diagnosis = json["diagnoses"][0];
    diagnosis["exerciseFormat"] = "carousel";
    diagnosis.erase("baselineMeasure");  // written before drills named their measure
    auto list = nlohmann::json::array();
    for (const char* type : {"speedLadder", "fingerDrill", "chordDrill", "keyFocus"}) {
        diagnosis["drillType"] = type;
        diagnosis["impactTier"] = std::string(type) == "keyFocus" ? "severe" : "high";
        list.push_back(diagnosis);
    }
    json["diagnoses"] = list;
    auto back = TrainingStartupCache::decode(json.dump(), kCachedAt);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->diagnoses.size(), 3u);  // the unknown drill type alone is left out
    EXPECT_EQ(back->diagnoses[0].exerciseFormat, DrillFormat::speedLadder);
    EXPECT_EQ(back->diagnoses[1].exerciseFormat, DrillFormat::gauntlet);
    EXPECT_EQ(back->diagnoses[2].exerciseFormat, DrillFormat::classic);
    EXPECT_EQ(back->diagnoses[0].baselineMeasure, BaselineMeasure::accuracy);
    EXPECT_EQ(back->diagnoses[1].impactTier, ImpactTier::high);
    EXPECT_FALSE(back->diagnoses[2].impactTier);  // an unknown tier is none

    json["diagnoses"] = nlohmann::json::array();
    back = TrainingStartupCache::decode(json.dump(), kCachedAt);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->confidence.kind, ConfidenceLevel::Kind::none);

    auto baseline = sample("us");
    baseline.daysCollected = 2;
    back = TrainingStartupCache::decode(TrainingStartupCache::encode(baseline, kCachedAt), kCachedAt);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->daysCollected, 2);
    EXPECT_TRUE(back->diagnoses.empty());
    EXPECT_TRUE(back->targets.empty());
    EXPECT_TRUE(back->watchlist.empty());
    EXPECT_EQ(back->confidence.kind, ConfidenceLevel::Kind::none);
    EXPECT_EQ(back->graduated.size(), 1u);
}

// Every byte of the files in the folder, the database, its journal and its side files.
std::string folderBytes(const std::filesystem::path& folder) {
    std::string bytes;
    if (!std::filesystem::exists(folder)) return bytes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return bytes;
}

TEST(TrainingStartupCache, ReadsFromTheEncryptedDatabaseAndRemovesWhatItCannotUse) {
    test::InsightDatabase database;
    auto& db = *database.manager;
    const auto stored = [&](const std::string& layoutID) {
        return db.scheduledRead("test.read", [&](Connection& reader) {
            return Setting::fetchValue(reader, TrainingStartupCache::key(layoutID));
        });
    };
    const std::int64_t now = kCachedAt;
    settings_queries::saveSetting(db, TrainingStartupCache::key("us"), TrainingStartupCache::encode(sample("us"), now));
    settings_queries::saveSetting(db, TrainingStartupCache::key("de"), TrainingStartupCache::encode(sample("de"), now));

    // Two layouts keep two entries; reading one leaves the other alone.
    const auto us = TrainingStartupCache::read(db, "us", now);
    ASSERT_TRUE(us.has_value());
    EXPECT_EQ(us->targets.front().glyph, "ö→ß");
    EXPECT_TRUE(stored("us"));
    EXPECT_FALSE(TrainingStartupCache::read(db, "fr", now));  // nothing stored: nothing removed or added
    EXPECT_FALSE(stored("fr"));

    auto oldSchema = nlohmann::json::parse(TrainingStartupCache::encode(sample("us"), now));
    oldSchema["schemaVersion"] = 1;
    const struct {
        const char* name;
        std::string text;
        std::int64_t readAt;
    } unusable[] = {
        {"broken JSON", "{\"layoutID\": \"us\", \"targ", now},
        {"schema 1", oldSchema.dump(), now},
        {"another layout's record", TrainingStartupCache::encode(sample("de"), now), now},
        {"14 days and 1 ms old", TrainingStartupCache::encode(sample("us"), now), now + TrainingStartupCache::kMaxAgeMs + 1},
    };
    for (const auto& c : unusable) {
        settings_queries::saveSetting(db, TrainingStartupCache::key("us"), c.text);
        EXPECT_FALSE(TrainingStartupCache::read(db, "us", c.readAt)) << c.name;
        EXPECT_FALSE(stored("us")) << c.name;
        EXPECT_TRUE(stored("de")) << c.name;
    }

    // The glyphs and the lists stay inside the encrypted file, and out of preferences.json.
    database.manager->shutdown();
    const auto bytes = folderBytes(database.fixture.databasePath().parent_path());
    ASSERT_FALSE(bytes.empty());
    for (const std::string clear : {"ö→ß", "q→u", "training_focus_startup_cache", "a frequent word"}) {
        EXPECT_EQ(bytes.find(clear), std::string::npos) << clear;
    }
    EXPECT_EQ(folderBytes(database.fixture.dir.path() / "config").find("ö→ß"), std::string::npos);
}

}  // namespace training_startup_cache_test
}  // namespace tarnwick
