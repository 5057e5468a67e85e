// The typing diagnosis on a year of typing (the bulk fixture, made on first
// use), at the fixture's last day, for its main input source:
//   perKeyDiagnosis      the keyboard tab's per-key reasons: the seven loads
//                        (key, pair, finger and daily key statistics, daily
//                        speeds, 30 days of words, error kinds) and the merge
//   perKeyDiagnosisLoads the seven loads timed apart, in ms (one run)
//   perKeyErrorTypeCounts the error kinds of all time, in ms: in one read of
//                        the older words (whole_ms), computed and stored in
//                        pages (first_ms), from the stored pages (stored_ms),
//                        the middle page computed again (one_page_ms); identical is
//                        1 when all four counts are equal (one run)
//   postDrillAnalysis    what the results screen waits for after a drill: the
//                        findings, every standard detector's reads, novelty,
//                        ranking, the report, its text and the stored
//                        observation. A year of drills (eight a day) is added
//                        to the fixture for it and removed again afterwards.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "BulkFixtureDatabase.hpp"
#include "OneYearFixture.hpp"
#include "coaching/pipeline/AnalysisOrchestrator.hpp"
#include "coaching/pipeline/CoachingHistory.hpp"
#include "diagnosis/KeyDiagnosisEngine.hpp"
#include "learner/MasteryEngine.hpp"
#include "learner/UserTypingModel.hpp"
#include "models/queries/AnalysisQueries.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"

namespace tarnwick {
namespace {

constexpr int kDays = 365;
constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kNowMs = bench::kOneYearFixtureStartMs + kDays * kDayMs;

void perKeyDiagnosis(benchmark::State& state) {
    bench::BulkFixtureDatabase db("diagnosis", kDays);
    const std::string source = bench::kOneYearFixturePrimarySource;
    const auto fingerKeys = KeyDiagnosisEngine::fingerKeysFor(source);
    const auto appNames = [](const std::string& id) { return id; };
    std::size_t keys = 0, reasons = 0;
    for (auto _ : state) {
        const auto result = KeyDiagnosisEngine::tryDiagnose(source, *db.manager, fingerKeys, appNames, kNowMs);
        if (!result) {
            state.SkipWithError("the diagnosis failed");
            break;
        }
        keys = result->size();
        reasons = 0;
        for (const auto& [key, list] : *result) reasons += list.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["keys"] = static_cast<double>(keys);
    state.counters["reasons"] = static_cast<double>(reasons);
}

void perKeyDiagnosisLoads(benchmark::State& state) {
    bench::BulkFixtureDatabase db("diagnosis-loads", kDays);
    const std::string source = bench::kOneYearFixturePrimarySource;
    for (auto _ : state) {
        db.manager->scheduledRead("diagnosis.per_key_diagnosis_loads", [&](Connection& reader) {
            const auto timed = [&](const char* name, auto load) {
                const auto start = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(load());
                state.counters[name] =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            };
            timed("key_stats", [&] { return diagnosis_history_queries::fetchKeyStats(reader, source); });
            timed("transitions", [&] { return analysis_queries::fetchEstablishedLetterTransitions(reader, source); });
            timed("finger_stats", [&] { return diagnosis_history_queries::fetchFingerStats(reader, source); });
            timed("daily_key_stats", [&] { return analysis_queries::fetchKeyStatDailies(reader, source); });
            timed("wpm_by_date", [&] { return analysis_queries::fetchWeightedWPMByDate(reader, source); });
            timed("word_events_30d",
                  [&] { return analysis_queries::fetchRecentKeyedWordEvents(reader, source, kNowMs - 30 * kDayMs); });
            timed("error_type_counts", [&] { return KeyDiagnosisEngine::loadErrorTypeCounts(source, reader); });
            return 0;
        });
    }
}

void perKeyErrorTypeCounts(benchmark::State& state) {
    bench::BulkFixtureDatabase db("diagnosis-error-kinds", kDays);
    const std::string source = bench::kOneYearFixturePrimarySource;
    auto& manager = *db.manager;
    const auto read = [&](const std::function<void(Connection&)>& page) {
        manager.scheduledRead("diagnosis.error_type_counts", page);
    };
    const auto write = [&](const std::function<void(Connection&)>& store) { manager.requireWriter()->write(store); };
    const auto timed = [&](const char* name, auto load) {
        const auto start = std::chrono::steady_clock::now();
        auto counts = load();
        state.counters[name] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return counts;
    };
    for (auto _ : state) {
        const auto whole = timed("whole_ms", [&] {
            return manager.scheduledRead("diagnosis.error_type_counts",
                                         [&](Connection& c) { return KeyDiagnosisEngine::loadErrorTypeCounts(source, c); });
        });
        write([](Connection& c) { c.run("DELETE FROM key_error_type_pages"); });
        const auto first =
            timed("first_ms", [&] { return KeyDiagnosisEngine::loadErrorTypeCountsInPages(source, read, write); });
        const auto stored =
            timed("stored_ms", [&] { return KeyDiagnosisEngine::loadErrorTypeCountsInPages(source, read, write); });
        write([](Connection& c) {
            c.run("UPDATE key_error_type_pages SET stored = 0 WHERE page = (SELECT page FROM key_error_type_pages "
                  "ORDER BY page LIMIT 1 OFFSET (SELECT COUNT(*) / 2 FROM key_error_type_pages))");
        });
        const auto onePage =
            timed("one_page_ms", [&] { return KeyDiagnosisEngine::loadErrorTypeCountsInPages(source, read, write); });
        state.counters["identical"] = first == whole && stored == whole && onePage == whole ? 1 : 0;
    }
}

// A 40-word key drill on "e" as the drill screen hands it over.
DrillResult finishedKeyDrill() {
    DrillResult result;
    result.drillType = DrillType::keyFocus;
    result.targets = {"e"};
    result.accuracy = 92;
    result.wpm = 48;
    result.timeSeconds = 50;
    result.totalWordCount = 40;
    const std::string text = "the tree needs every level seen here ";
    double t = 0;
    int index = 0;
    for (int word = 0; word < 40; ++word) {
        for (char c : text.substr(static_cast<std::size_t>(word % 7) * 5, 5)) {
            const std::string key(1, c);
            t += c == 'e' ? 0.32 : 0.2;
            const bool correct = index % 13 != 0;
            result.keystrokeLog.push_back(DrillKeystroke{key, correct ? key : std::string("r"), index++, t, correct,
                                                         std::nullopt});
        }
    }
    return result;
}

void postDrillAnalysis(benchmark::State& state) {
    bench::BulkFixtureDatabase db("post-drill", kDays);
    const std::string source = bench::kOneYearFixturePrimarySource;
    MasteryEngine().recompute(*db.manager, kNowMs);  // the mastery the detectors read
    std::int64_t drillsBefore = 0, observationsBefore = 0;
    db.manager->requireWriter()->write([&](Connection& c) {
        drillsBefore = c.fetchOne<std::int64_t>("SELECT COALESCE(MAX(id), 0) FROM drill_sessions").value_or(0);
        observationsBefore =
            c.fetchOne<std::int64_t>("SELECT COALESCE(MAX(id), 0) FROM insight_observations").value_or(0);
        auto insert = c.prepare(
            "INSERT INTO drill_sessions (timestamp, drill_type, targets, duration_ms, total_words, correct_words, "
            "accuracy_pct, wpm, baseline_accuracy, improvement_pct) VALUES (?, 'keyFocus', 'e', 60000, 40, 37, ?, ?, "
            "0, 0)");
        for (int i = 0; i < kDays * 8; ++i) {
            insert.reset();
            insert.bindAll(kNowMs - 60'000 - static_cast<std::int64_t>(i) * 3 * 3'600'000, 88.0 + (i % 11),
                           40.0 + (i % 17));
            insert.run();
        }
    });
    AnalysisOrchestrator::Environment environment;
    environment.inputSourceId = source;
    auto deps = AnalysisOrchestrator::Dependencies::standard(environment);
    deps.nowMs = [] { return kNowMs; };
    const UserTypingModel model;
    // The learner model reads the input source in use.
    UserTypingModel::setCurrentLayoutProvider([source] { return source; });
    const StoredCoachingHistory history(model, db.manager.get(), [] { return kNowMs; });
    const auto drill = finishedKeyDrill();
    std::string headline;
    for (auto _ : state) {
        auto analysis = AnalysisOrchestrator::analyzeSession(drill, CoachingReads{model, history, db.manager.get()},
                                                             true, deps);
        headline = analysis.rendered.headline;
        benchmark::DoNotOptimize(analysis);
    }
    db.manager->requireWriter()->write([&](Connection& c) {
        c.run("DELETE FROM insight_observations WHERE id > ?", observationsBefore);
        c.run("DELETE FROM drill_sessions WHERE id > ?", drillsBefore);
    });
    state.SetLabel(headline);
}

BENCHMARK(perKeyDiagnosis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(perKeyDiagnosisLoads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(perKeyErrorTypeCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(postDrillAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tarnwick
