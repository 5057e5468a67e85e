// The learner model's reads on a year of typing (the bulk fixture, made on
// first use), at the fixture's last day, for its main input source:
//   priorityCandidates    the 10 targets most worth training now
//   batchEntities         the entities of 40 targets (words, keys, pairs,
//                         triples) in one call, as the planner asks for them
#include <benchmark/benchmark.h>

#include "BulkFixtureDatabase.hpp"
#include "OneYearFixture.hpp"
#include "insights/UserTypingModel.hpp"

namespace tarnwick {
namespace {

constexpr int kDays = 365;
constexpr std::int64_t kEnd = bench::kOneYearFixtureStartMs + kDays * 86'400'000LL;

void priorityCandidates(benchmark::State& state) {
    bench::BulkFixtureDatabase db("learner-model", kDays);
    const UserTypingModel model;
    std::size_t found = 0;
    for (auto _ : state) {
        found = model.priorityCandidates(10, bench::kOneYearFixturePrimarySource, kEnd, db.manager.get()).size();
    }
    state.counters["candidates"] = static_cast<double>(found);
}

void batchEntities(benchmark::State& state) {
    bench::BulkFixtureDatabase db("learner-model", kDays);
    const UserTypingModel model;
    std::vector<MasteryTarget> targets;
    for (const char* word : {"the", "their", "because", "people", "which", "would", "about", "little", "house", "friend"})
        targets.push_back({word, MasteryTarget::EntityType::word});
    for (const char* key : {"e", "t", "a", "o", "i", "n", "s", "h", "r", "d"})
        targets.push_back({key, MasteryTarget::EntityType::key});
    for (const char* pair : {"th", "he", "in", "er", "an", "re", "on", "at", "en", "nd"})
        targets.push_back({pair, MasteryTarget::EntityType::bigram});
    for (const char* triple : {"the", "and", "ing", "ent", "ion", "her", "for", "tha", "nth", "int"})
        targets.push_back({triple, MasteryTarget::EntityType::trigram});
    std::size_t found = 0;
    for (auto _ : state) {
        found = model.masteryEntities(targets, bench::kOneYearFixturePrimarySource, kEnd, db.manager.get()).size();
    }
    state.counters["targets"] = static_cast<double>(targets.size());
    state.counters["entities"] = static_cast<double>(found);
}

BENCHMARK(priorityCandidates)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(batchEntities)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tarnwick
