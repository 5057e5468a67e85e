#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>

#include "coaching/CoachingDetectors.hpp"
#include "coaching/CoachingObservations.hpp"
#include "coaching/CoachingRanking.hpp"
#include "coaching/CoachingRenderer.hpp"
#include "coaching/CoachingToneGuard.hpp"
#include "coaching/TemplateFragments.hpp"
#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/Preferences.hpp"

using namespace tarnwick;

namespace {

InsightCandidate hesitationCandidate(const std::string& key, std::int64_t delayMs) {
    InsightCandidate c;
    c.type = InsightType::hesitation;
    HesitationFacts facts;
    facts.keyName = key;
    facts.delayMs = delayMs;
    facts.eventCount = 4;
    facts.observationCount = 5;
    facts.previousDelayMs = delayMs + 40;
    facts.pbDelayMs = delayMs - 20;
    c.facts = facts;
    c.signal = static_cast<double>(delayMs) / 1000.0;
    c.confidence = 0.8;
    c.novelty = 1;
    c.actionability = 0.7;
    c.attributionTarget = AttributionTarget{key, MasteryTarget::EntityType::key};
    return c;
}

CoachingReport sampleReport(std::int64_t ordinal) {
    CoachingReport report;
    report.primary = {hesitationCandidate("e", 320), 1.0};
    InsightCandidate fatigue;
    fatigue.type = InsightType::fatigue;
    FatigueFacts fatigueFacts;
    fatigueFacts.dropPct = 15;
    fatigueFacts.peakHour = 9;
    fatigueFacts.lowHour = 21;
    fatigue.facts = fatigueFacts;
    report.secondary = RankedInsight{fatigue, 0.9};
    report.mood = {0.55};
    report.sessionContext.drillType = DrillType::bigramFlow;
    report.drillTarget = "t\xE2\x86\x92h";
    report.drillTargetAccuracy = 0.875;
    report.sessionOrdinal = ordinal;
    return report;
}

// Building the 256 fragments (what the first read of the catalogue costs).
void BM_CatalogueBuild(benchmark::State& state) {
    for (auto _ : state) {
        auto headline = TemplateFragments::headlineFragments();
        auto insight = TemplateFragments::insightFragments();
        auto secondary = TemplateFragments::secondaryFragments();
        auto stageHeadline = TemplateFragments::stageHeadlineFragments();
        auto stageInsight = TemplateFragments::stageInsightFragments();
        auto pathology = TemplateFragments::pathologyImpactFragments();
        benchmark::DoNotOptimize(headline.data());
        benchmark::DoNotOptimize(pathology.data());
    }
}
BENCHMARK(BM_CatalogueBuild)->Unit(benchmark::kMicrosecond);

// What the results screen waits for: render, tone guard and repeat avoidance
// against two recent headlines that force the three re-renders.
void BM_RenderAndFinalize(benchmark::State& state) {
    TemplateFragments::catalogue();
    std::int64_t ordinal = 0;
    for (auto _ : state) {
        const auto report = sampleReport(++ordinal);
        const auto first = renderCoaching(report);
        std::vector<InsightObservation> recent(2);
        recent[0].sessionId = 1;
        recent[0].primaryOrSecondary = "primary";
        recent[0].renderedHeadline = first.headline;
        recent[1] = recent[0];
        recent[1].sessionId = 2;
        const auto rendered = finalizeRenderedCoaching(report, first, recent,
                                                       [](const CoachingReport& r) { return renderCoaching(r); });
        benchmark::DoNotOptimize(rendered.headline.data());
    }
}
BENCHMARK(BM_RenderAndFinalize)->Unit(benchmark::kMicrosecond);

// Novelty against the 50 newest observations and ranking of ten candidates.
void BM_NoveltyAndRanking(benchmark::State& state) {
    std::vector<InsightCandidate> candidates;
    std::vector<InsightObservation> observations;
    for (int i = 0; i < 10; ++i) candidates.push_back(hesitationCandidate(std::string(1, char('a' + i)), 300 + i));
    for (int i = 0; i < 50; ++i) {
        InsightObservation o;
        o.insightType = "hesitation";
        o.attributionTarget = std::string(1, char('a' + i % 26));
        o.signal = 0.3;
        observations.push_back(o);
    }
    const AttributionTarget target{"e", MasteryTarget::EntityType::key};
    for (auto _ : state) {
        const auto novel = applyInsightNovelty(candidates, observations);
        const auto ranked = rankCoachingInsights(novel, DrillType::keyFocus, target, 3.0);
        benchmark::DoNotOptimize(ranked.data());
    }
}
BENCHMARK(BM_NoveltyAndRanking)->Unit(benchmark::kMicrosecond);

// A year of drills (eight a day, the newest today) and the personal bests.
struct DrillYearDatabase {
    std::filesystem::path dir;
    std::unique_ptr<Preferences> preferences;
    ManualMainThreadExecutor mainThread;
    std::shared_ptr<DatabaseManager> manager;

    DrillYearDatabase() {
        dir = std::filesystem::temp_directory_path() / ("tarnwick-bench-coaching-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        setenv("TARNWICK_HOME", (dir / "home").c_str(), 1);
        std::filesystem::create_directories(dir / "data");
        preferences = std::make_unique<Preferences>(dir / "preferences.json");
        DatabaseManager::Dependencies deps;
        deps.secretStore = std::make_shared<InMemorySecretStore>();
        deps.databasePath = dir / "data" / "tarnwick.sqlite";
        deps.preferences = preferences.get();
        deps.mainThread = &mainThread;
        AppMigrations::install(deps, [] { return std::optional<AppMigrations::WordSet>(); });
        manager = DatabaseManager::create(deps);
        manager->openDatabase(true);
        manager->requireWriter()->write([](Connection& db) {
            std::mt19937 random(7);
            std::normal_distribution<double> speed(62, 8);
            auto insert = db.prepare(
                "INSERT INTO drill_sessions (timestamp, drill_type, targets, duration_ms, total_words, correct_words, "
                "accuracy_pct, wpm, baseline_accuracy, improvement_pct) VALUES (?, 'keyFocus', 'e', 60000, 40, 38, ?, ?, "
                "0, 0)");
            const std::int64_t now = currentTimeMs();
            for (int i = 0; i < 365 * 8; ++i) {
                insert.reset();
                insert.bindAll(now - static_cast<std::int64_t>(i) * 3 * 3'600'000, 90.0 + (i % 11), speed(random));
                insert.run();
            }
            db.execute("INSERT INTO personal_bests (metric, value) VALUES ('wpm', 90), ('accuracy', 100)");
        });
    }
    ~DrillYearDatabase() {
        manager->shutdown();
        std::filesystem::remove_all(dir);
    }
};

// The reads and work of the four detectors that look at the stored drills.
void BM_DetectorsOnAYearOfDrills(benchmark::State& state) {
    DrillYearDatabase database;
    const UserTypingModel model;
    FinishedDrill drill{100, 55, DrillType::keyFocus, 40, 40, 9};
    for (auto _ : state) {
        auto energy = detectEnergyCurve(model, drill, database.manager.get());
        auto fatigue = detectFatigue(model, drill, database.manager.get());
        auto best = detectPBProximity(model, drill, database.manager.get());
        auto tradeOff = detectTradeOff(model, drill, database.manager.get());
        auto clean = detectZeroError(model, drill, database.manager.get());
        benchmark::DoNotOptimize(energy);
        benchmark::DoNotOptimize(fatigue);
        benchmark::DoNotOptimize(best);
        benchmark::DoNotOptimize(tradeOff);
        benchmark::DoNotOptimize(clean);
    }
}
BENCHMARK(BM_DetectorsOnAYearOfDrills)->Unit(benchmark::kMillisecond);

}  // namespace
