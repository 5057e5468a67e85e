// Prepares and reads the insight cards of the application's database in
// $TARNWICK_HOME while the application is not running.
//
//   insight_probe seed <source> <word>
//                          stores four days of typing of <source> (today and
//                          the three days before): passive words, some of them
//                          the corrected <word>, bursts and daily rows
//   insight_probe age <source>
//                          moves the source's last evaluation an hour back and
//                          forgets its word watermark, so the next launch
//                          evaluates again
//   insight_probe bulk <source> <words>
//                          adds <words> passive words of the last 30 days in
//                          bulk SQL and forgets the source's evaluation state,
//                          so the next launch evaluates a long history
//   insight_probe dump <source>
//                          prints the source's evaluation state and cards,
//                          today's word aggregates and its personal bests
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "insight_cards/InsightFeatureSnapshotBuilder.hpp"
#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/InsightStateQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "models/records/WordEvent.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"
#include "shared/AppPaths.hpp"
#include "shared/MonotonicClock.hpp"

using namespace tarnwick;

namespace {

constexpr std::int64_t kProbeDayMs = 86'400'000;

std::shared_ptr<DatabaseManager> openInsightProbeDatabase() {
    AppPaths::fromEnvironment().ensureDataDir();
    DatabaseManager::Dependencies deps;
    deps.secretStore = std::make_shared<LibsecretSecretStore>();
    AppMigrations::install(deps);
    auto db = DatabaseManager::create(std::move(deps));
    db->openDatabase(false);
    return db;
}

std::string dayKeyOf(std::int64_t ms) {
    return formatInsightDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
}

// Local noon `days` calendar days before the day of `nowMs`.
std::int64_t localNoonDaysBefore(std::int64_t nowMs, int days) {
    const std::time_t seconds = static_cast<std::time_t>(nowMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    local.tm_mday -= days;
    local.tm_hour = 12;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local)) * 1000;
}

int seed(const std::string& source, const std::string& word) {
    auto db = openInsightProbeDatabase();
    const std::int64_t now = currentTimeMs();
    const char* vocabulary[] = {"garden", "window", "letter", "friend", "market", "little", "people", "morning",
                                "river",  "summer", "winter", "table",  "chair",  "yellow", "basket", "pencil"};
    db->requireWriter()->write([&](Connection& c) {
        int attempt = 0;
        for (int day = 3; day >= 0; --day) {
            // Today's typing ends a minute ago; earlier days' at local noon, so
            // what the cards see of the time of day does not hang on when the
            // check runs.
            const std::int64_t end = day == 0 ? now - 60'000 : localNoonDaysBefore(now, day);
            const std::int64_t start = end - 40 * 60'000;
            for (int i = 0; i < 160; ++i) {
                WordEvent event;
                event.timestamp = start + i * 15'000;
                event.inputSourceId.emplace(source);
                event.appBundleId.emplace("org.example.Editor");
                const bool twin = i % 20 == 0;
                event.finalWord = twin ? word : vocabulary[i % 16];
                event.firstAttempt = twin ? word + "x" : event.finalWord;
                event.wasCorrected = twin;
                event.isRealWord = 1;
                event.eventSource.emplace("passive");
                event.attemptId.emplace("insight-probe-" + std::to_string(++attempt));
                word_event_insert_queries::insertWordEvent(event, c);
            }
            for (int b = 0; b < 8; ++b) {
                TypingBurst burst;
                burst.startTs = start + b * 5 * 60'000;
                burst.endTs = burst.startTs + 60'000;
                burst.date = dayKeyOf(burst.endTs);
                burst.charCount = 300;
                burst.wpm = 60 + b + (3 - day) * 2;
                burst.inputSourceId = source;
                insertRecord(c, burst);
            }
            DailyStat stat;
            stat.date = dayKeyOf(end);
            stat.inputSourceId = source;
            stat.totalWords = 160;
            stat.correctWords = 152;
            stat.accuracyPct = 95.0;
            // The day's mean burst speed, as capture stores it: a day without
            // one is rebuilt from its words at launch.
            stat.avgWpm = 63.5 + (3 - day) * 2;
            stat.currentStreak = 4 - day;
            stat.longestStreak = 4 - day;
            insertRecord(c, stat);
        }
    });
    db->shutdown();
    std::printf("seeded %s\n", source.c_str());
    return 0;
}

int age(const std::string& source) {
    auto db = openInsightProbeDatabase();
    db->requireWriter()->write([&](Connection& c) {
        c.run("UPDATE insight_eval_state SET last_eval_ms = last_eval_ms - 3600000, last_seen_word_events = 0 "
              "WHERE input_source_id = ?", source);
    });
    db->shutdown();
    return 0;
}

int bulk(const std::string& source, std::int64_t words) {
    auto db = openInsightProbeDatabase();
    const std::int64_t now = currentTimeMs();
    const std::int64_t start = now - 30 * kProbeDayMs;
    const std::int64_t step = std::max<std::int64_t>(1, (now - 60'000 - start) / std::max<std::int64_t>(1, words));
    db->requireWriter()->write([&](Connection& c) {
        c.run("WITH RECURSIVE seq(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM seq WHERE i + 1 < ?)\n"
              "INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word,\n"
              "  duration_ms, typing_domain, event_source, attempt_id, was_misspelled, was_corrected)\n"
              "SELECT ? + i * ?, 'org.example.Editor', ?, 'word' || (i % 500), 'word' || (i % 500), 400, 'prose',\n"
              "  'passive', 'bulk-' || i, 0, i % 13 = 0\n"
              "FROM seq",
              words, start, step, source);
        c.run("DELETE FROM insight_eval_state WHERE input_source_id = ?", source);
    });
    db->shutdown();
    std::printf("bulk %lld\n", static_cast<long long>(words));
    return 0;
}

int dump(const std::string& source) {
    auto db = openInsightProbeDatabase();
    db->requireReader()->read([&](Connection& c) {
        if (const auto state = insight_state_queries::fetchInsightEvalState(c, source)) {
            std::printf("state words=%lld success=%s error=%s\n", static_cast<long long>(state->lastSeenWordEvents),
                        state->lastSuccessMs ? "yes" : "no", state->lastError ? state->lastError->c_str() : "none");
        }
        for (const auto& card : insight_state_queries::fetchMaterializedInsightCards(c, source, std::nullopt, 10)) {
            std::printf("card rank=%lld id=%s headline=%s\n", static_cast<long long>(card.rank), card.cardId.c_str(),
                        card.headline.c_str());
        }
        const std::string today = dayKeyOf(currentTimeMs());
        const auto wordsOf = [&](const char* table) {
            return c.fetchOne<std::int64_t>(std::string("SELECT COALESCE(SUM(total_words), 0) FROM ") + table +
                                                " WHERE input_source_id = ? AND date = ?",
                                            source, today)
                .value_or(0);
        };
        std::printf("aggregate today app_words=%lld bucket_words=%lld\n",
                    static_cast<long long>(wordsOf("insight_app_daily")),
                    static_cast<long long>(wordsOf("insight_word_length_daily")));
        auto bests = c.prepare("SELECT metric_key, value FROM insight_pb_metrics WHERE input_source_id = ? "
                               "ORDER BY metric_key");
        bests.bind(1, source);
        while (bests.step()) std::printf("pb %s=%g\n", bests.columnText(0).c_str(), bests.columnDouble(1));
        std::printf("unlocks=%lld\n", static_cast<long long>(
                                          c.fetchOne<std::int64_t>("SELECT COUNT(*) FROM insight_unlocks WHERE "
                                                                   "input_source_id = ?",
                                                                   source)
                                              .value_or(0)));
        return 0;
    });
    db->shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "seed" && argc > 3) return seed(argv[2], argv[3]);
    if (mode == "age" && argc > 2) return age(argv[2]);
    if (mode == "bulk" && argc > 3) return bulk(argv[2], std::atoll(argv[3]));
    if (mode == "dump" && argc > 2) return dump(argv[2]);
    std::fputs("usage: insight_probe seed <source> <word> | age <source> | dump <source>\n", stderr);
    return 2;
}
