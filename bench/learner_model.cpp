// The learner model's reads on a year of typing, at the fixture's last day,
// for its main input source unless said:
//   priorityCandidates    the 10 targets most worth training now, for the
//                         main input source (/0) and the secondary one (/1)
//   batchEntities         the entities of 40 targets (words, keys, pairs,
//                         triples) in one call, as the planner asks for them
// The bulk fixture holds statistics but no mastery, so both run on a copy of
// it (`fixtures/bulk-v4-365d-mastery.sqlite`, made once and reused) on which
// the program's word-mastery backfill and a full mastery recomputation ran,
// both stamped with the fixture's last day. The first run prints how long
// that took.
//
// Figures (Release build, load under 2): priorityCandidates/1 1,767 ms while
// a word typed only on the main layout was told apart by reading each of its
// events, 107 ms with its two index lookups; /0 387-392 ms either way.
// Then (its reads on the foreground lane, side by side as the Training tab
// has them, where they ran one after another on the utility lane; load
// under 2): /0 101 ms, /1 47 ms, where they were 232 and 74 ms. Its window's
// last part, with twice the events of the one before, is the slowest read
// (about 80 ms); parts of equal events read off the timestamp index did not
// make the call quicker: the side-by-side reads wait on each other in the
// cipher library's shared locks, and the bounds cost a read of 25 ms.
// Then (the window's closed days kept, and each part's or day's read seeking
// from its own start, where it read from the window's; load under 1): /0 58
// ms with the days kept and 68 ms for a day's first count (/0/1), /1 22 and
// 26 ms; the calling thread's processor time 6 and 16 ms on /0.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "BulkFixtureDatabase.hpp"
#include "OneYearFixture.hpp"
#include "learner/MasteryEngine.hpp"
#include "learner/UserTypingModel.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "models/UnclassifiedWordsIndex.hpp"
#include "models/queries/KeptDayWindowCounts.hpp"
#include "models/queries/MasteryQueries.hpp"

namespace tarnwick {
namespace {

constexpr int kDays = 365;
constexpr std::int64_t kEnd = bench::kOneYearFixtureStartMs + kDays * 86'400'000LL;
constexpr const char* kReadyKey = "bench_mastery_fixture_ready";

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The copy with mastery rows; a copy whose preparation did not finish is prepared again.
std::filesystem::path masteryFixture() {
    namespace fs = std::filesystem;
    const auto source = bench::ensureBulkFixture(bench::bulkFixturePath(kDays), kDays);
    const auto path = source.parent_path() / (source.stem().string() + "-mastery.sqlite");
    if (!fs::exists(path)) {
        const auto partial = fs::path(path.string() + ".partial");
        fs::copy_file(source, partial, fs::copy_options::overwrite_existing);
        fs::rename(partial, path);
    }
    {
        auto db = bench::openBulkFixture(path);
        if (db->fetchOne<std::string>("SELECT value FROM settings WHERE key = ?", std::string(kReadyKey)) ==
            std::optional<std::string>("1"))
            return path;
    }
    bench::BulkFixtureDatabase db("learner-model-prepare", path);
    auto start = std::chrono::steady_clock::now();
    const auto observed = db.manager->requireWriter()->write([](Connection& c) {
        c.run("DELETE FROM user_word_mastery");
        return mastery_queries::backfillWordMasteryObservations(30, kEnd, c);
    });
    const double backfillSeconds = secondsSince(start);
    start = std::chrono::steady_clock::now();
    MasteryEngine().recompute(*db.manager, kEnd);
    const double recomputeSeconds = secondsSince(start);
    db.manager->requireWriter()->write([](Connection& c) {
        c.run("INSERT OR REPLACE INTO settings (key, value) VALUES (?, '1')", std::string(kReadyKey));
    });
    std::fprintf(stderr, "mastery fixture: backfill of %lld word events %.1f s, recompute %.1f s\n",
                 static_cast<long long>(observed), backfillSeconds, recomputeSeconds);
    return path;
}

bench::BulkFixtureDatabase& database() {
    static bench::BulkFixtureDatabase db("learner-model", masteryFixture());
    // As the classification sweep leaves it: the kept days of the window are
    // checked against this index.
    static const bool indexed = [] {
        db.manager->requireWriter()->write([](Connection& c) { c.execute(unclassified_words_index::kCreate); });
        return true;
    }();
    (void)indexed;
    return db;
}

// Arg 1: for the secondary layout, on which a tenth of the history was typed:
// the words typed only on the other are left out, each by an index lookup.
// Second arg 1: a day's first count, the kept closed days dropped before each.
void priorityCandidates(benchmark::State& state) {
    auto& db = database();
    const UserTypingModel model;
    const char* source =
        state.range(0) == 1 ? bench::kOneYearFixtureSecondarySource : bench::kOneYearFixturePrimarySource;
    std::size_t found = 0;
    // As the Training tab asks: its reads run side by side on the foreground lane.
    const ScopedDatabaseQueryIntent intent(DatabaseQueryIntent::foreground);
    const std::string kept = kept_day_window_counts::key(source);
    model.priorityCandidates(10, source, kEnd, db.manager.get());  // keeps the closed days
    for (auto _ : state) {
        if (state.range(1) == 1) {
            state.PauseTiming();
            db.manager->requireWriter()->write(
                [&](Connection& c) { c.run("DELETE FROM settings WHERE key = ?", kept); });
            state.ResumeTiming();
        }
        found = model.priorityCandidates(10, source, kEnd, db.manager.get()).size();
    }
    state.counters["candidates"] = static_cast<double>(found);
    state.counters["words"] =
        static_cast<double>(db.manager
                                ->scheduledRead("learner_model.priority_candidates",
                                                [](Connection& c) {
                                                    return c.fetchOne<std::int64_t>(
                                                        "SELECT COUNT(*) FROM user_word_mastery WHERE "
                                                        "last_mastery_compute_ms IS NOT NULL");
                                                })
                                .value_or(0));
}

void batchEntities(benchmark::State& state) {
    auto& db = database();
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

BENCHMARK(priorityCandidates)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(batchEntities)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tarnwick
