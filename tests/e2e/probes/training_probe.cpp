// Weak key pairs in the application's own database ($TARNWICK_HOME, its key in
// the keyring), so the Training tab has a watchlist to show.
//
//   training_probe seed    adds six missed pairs of the US layout, with their
//                          running totals and today's daily rows, and 16
//                          minutes of drills today (the daily practice nudge)
//   training_probe seed-de adds three missed pairs of the German layout
//   training_probe cache <layout> <glyph>
//                          stores the Training tab's start-up cache of the
//                          layout: one focus target shown as <glyph>
//   training_probe cached <layout>
//                          prints "targets <n>" and "watchlist <n>" of the
//                          layout's stored start-up cache, or "none"
//   training_probe session <layout> <key>
//                          stores an open curriculum session planned for the
//                          layout, with one step drilling the key
//   training_probe typed-days <n> <characters>
//                          stores clean words typed in an editor at this time
//                          of day on each of the <n> days before today, about
//                          <characters> letters a day
#include <chrono>
#include <cstdio>
#include <string>

#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/SettingsQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/DrillRecords.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/WordEvent.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"
#include "shared/AppPaths.hpp"
#include "shared/Formatters.hpp"
#include "shared/MonotonicClock.hpp"
#include "training/TrainingStartupCache.hpp"

using namespace tarnwick;

namespace {

constexpr const char* kLayout = "com.apple.keylayout.US";
constexpr const char* kGermanLayout = "com.apple.keylayout.German";

std::shared_ptr<DatabaseManager> openDatabase() {
    AppPaths::fromEnvironment().ensureDataDir();
    DatabaseManager::Dependencies deps;
    deps.secretStore = std::make_shared<LibsecretSecretStore>();
    AppMigrations::install(deps);
    auto db = DatabaseManager::create(std::move(deps));
    db->openDatabase(false);
    return db;
}

int seedGerman() {
    auto db = openDatabase();
    const std::string today = formatDayKey(std::chrono::system_clock::now());
    db->requireWriter()->write([&](Connection& c) {
        const char* pairs[][2] = {{"y", "x"}, {"x", "q"}, {"q", "y"}};
        for (const auto& pair : pairs) {
            const std::string from = pair[0], to = pair[1];
            c.run("INSERT INTO letter_transitions (from_char, to_char, input_source_id, total_count, error_count, "
                  "error_rate, ema_flight_ms, mastery_score) VALUES (?, ?, ?, 40, 14, 0.35, 260, 0.2)",
                  from, to, std::string(kGermanLayout));
            c.run("INSERT INTO letter_transitions_daily (date, from_char, to_char, input_source_id, total_count, "
                  "error_count) VALUES (?, ?, ?, ?, 40, 14)",
                  today, from, to, std::string(kGermanLayout));
        }
    });
    db->shutdown();
    std::puts("seeded");
    return 0;
}

int storeCache(const std::string& layout, const std::string& glyph) {
    auto db = openDatabase();
    TrainingSnapshot snapshot;
    snapshot.layoutID = layout;
    snapshot.loadedAtMs = currentTimeMs();
    TrainingFocusTarget target;
    target.id = "1";
    target.plannedStepId = 1;
    target.rank = 1;
    target.kind = TrainingFocusTarget::Kind::move;
    target.drillType = DrillType::bigramFlow;
    target.glyph = glyph;
    target.count = 40;
    target.errorCount = 12;
    target.rate = 30;
    target.diagnosisPlainLanguage = "Stored by the last launch.";
    snapshot.targets = {target};
    snapshot.diagnoses = {focusTargetDiagnosis(target)};
    settings_queries::saveSetting(*db, TrainingStartupCache::key(layout),
                                  TrainingStartupCache::encode(snapshot, currentTimeMs()));
    db->shutdown();
    std::puts("cached");
    return 0;
}

int printCache(const std::string& layout) {
    auto db = openDatabase();
    const auto text = db->scheduledRead(
        "training_probe.print_cache",
        [&](Connection& reader) { return Setting::fetchValue(reader, TrainingStartupCache::key(layout)); },
        DatabaseQueryIntent::foreground);
    const auto snapshot = text ? TrainingStartupCache::decode(*text, currentTimeMs()) : std::nullopt;
    if (snapshot) {
        std::printf("targets %zu\nwatchlist %zu\n", snapshot->targets.size(), snapshot->watchlist.size());
    } else {
        std::puts("none");
    }
    db->shutdown();
    return 0;
}

int storeSession(const std::string& layout, const std::string& key) {
    auto db = openDatabase();
    const auto now = currentTimeMs();
    db->requireWriter()->write([&](Connection& c) {
        c.run("INSERT INTO curriculum_sessions (created_at_ms, step_count, input_source_id) VALUES (?, 1, ?)", now,
              layout);
        c.run("INSERT INTO curriculum_steps (session_id, ordinal, target, target_type, drill_type, exercise_format, "
              "rationale, severity_snapshot, expected_transfer_window_ms, projected_lift_wpm, created_at_ms) "
              "VALUES (?, 0, ?, 'key', 'keyFocus', 'classic', 'highSeverity', 0.8, 0, 1.5, ?)",
              c.lastInsertRowid(), key, now);
    });
    db->shutdown();
    std::puts("stored");
    return 0;
}

int seed() {
    auto db = openDatabase();
    const std::string today = formatDayKey(std::chrono::system_clock::now());
    db->requireWriter()->write([&](Connection& c) {
        const char* pairs[][2] = {{"q", "z"}, {"x", "j"}, {"v", "q"}, {"z", "x"}, {"j", "v"}, {"k", "q"}};
        int errors = 12;
        for (const auto& pair : pairs) {
            const std::string from = pair[0], to = pair[1];
            c.run("INSERT INTO letter_transitions (from_char, to_char, input_source_id, total_count, error_count, "
                  "error_rate, ema_flight_ms, mastery_score) VALUES (?, ?, ?, 40, ?, ?, 260, 0.2)",
                  from, to, std::string(kLayout), errors, errors / 40.0);
            c.run("INSERT INTO letter_transitions_daily (date, from_char, to_char, input_source_id, total_count, "
                  "error_count) VALUES (?, ?, ?, ?, 40, ?)",
                  today, from, to, std::string(kLayout), errors);
            ++errors;
        }
        DrillSession drill;
        drill.timestamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count() - 60'000;
        drill.drillType = "keyFocus";
        drill.targets = "q";
        drill.durationMs = 16 * 60'000;
        insertRecord(c, drill);
    });
    db->shutdown();
    std::puts("seeded");
    return 0;
}

// Words of a person's ordinary typing on earlier days, none of them mistyped.
int storeTypedDays(int days, int characters) {
    auto db = openDatabase();
    const char* words[] = {"there", "other", "about", "which", "their", "would", "people", "think", "where", "before"};
    const std::int64_t nowMs = currentTimeMs();
    db->requireWriter()->write([&](Connection& c) {
        int attempt = 0;
        for (int day = 1; day <= days; ++day) {
            int letters = 0;
            for (int i = 0; letters < characters; ++i) {
                WordEvent event;
                event.timestamp = nowMs - std::int64_t(day) * 86'400'000 + i * 1'000;
                event.inputSourceId.emplace(kLayout);
                event.appBundleId.emplace("org.example.Editor");
                event.finalWord = event.firstAttempt = words[i % 10];
                event.isRealWord = 1;
                event.durationMs = 900;
                event.eventSource.emplace("passive");
                event.attemptId.emplace("training-probe-" + std::to_string(++attempt));
                word_event_insert_queries::insertWordEvent(event, c);
                letters += static_cast<int>(event.finalWord.size());
            }
        }
    });
    db->shutdown();
    std::puts("stored");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "seed") return seed();
        if (mode == "seed-de") return seedGerman();
        if (mode == "cache" && argc > 3) return storeCache(argv[2], argv[3]);
        if (mode == "cached" && argc > 2) return printCache(argv[2]);
        if (mode == "session" && argc > 3) return storeSession(argv[2], argv[3]);
        if (mode == "typed-days" && argc > 3) return storeTypedDays(std::stoi(argv[2]), std::stoi(argv[3]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fputs("usage: training_probe seed | seed-de | cache <layout> <glyph> | cached <layout> | session <layout> <key> | typed-days <n> <characters>\n", stderr);
    return 2;
}
