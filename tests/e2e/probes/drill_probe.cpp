// The application's database of $TARNWICK_HOME, for the drill end-to-end
// tests, while the application is not running.
//
//   drill_probe          prints one line per row:
//                          session <format> <type> <completion reason> <accuracy> <verdict> <words>
//                          drill <word> <was corrected 0|1>  a word stored by a drill save
//                          passive <ms> <word>   a word stored as everyday typing, with its time
//                          observation <primary|secondary> <insight type> <headline length>
//                                                a coaching observation stored after a drill
//                          integrity <result of the integrity check>
//   drill_probe seed     adds ten days of everyday typing and an open
//                        curriculum session of three steps: a classic drill
//                        of the key "k", a gauntlet of the key "j" and a
//                        flash-card drill of the word "their"
//   drill_probe seed mistypes
//                        the same, the K key's figures of the US layout (80
//                        presses, 8 missed, today) and yesterday 14 words
//                        corrected after a "k" typed in place of another
//                        letter: the first target's recent mistypes
//   drill_probe seed gauntlet
//                        the same typing and a session of one step: the
//                        gauntlet of the key "j"
#include <cstdio>
#include <span>
#include <string>

#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/RecordMapping.hpp"
#include "models/queries/QueryConventions.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"
#include "shared/AppPaths.hpp"
#include "shared/MonotonicClock.hpp"

using namespace tarnwick;

namespace {

std::shared_ptr<DatabaseManager> openDatabase() {
    AppPaths::fromEnvironment().ensureDataDir();
    DatabaseManager::Dependencies deps;
    deps.secretStore = std::make_shared<LibsecretSecretStore>();
    AppMigrations::install(deps);
    auto db = DatabaseManager::create(std::move(deps));
    db->openDatabase(false);
    return db;
}

int print() {
    auto db = openDatabase();
    db->requireReader()->read([](Connection& c) {
        auto sessions = c.prepare(
            "SELECT COALESCE(drill_format, '-'), drill_type, COALESCE(completion_reason, '-'), accuracy_pct, "
            "COALESCE(quality_verdict, '-'), total_words FROM drill_sessions ORDER BY id");
        while (sessions.step()) {
            std::printf("session\t%s\t%s\t%s\t%.1f\t%s\t%lld\n", sessions.columnText(0).c_str(),
                        sessions.columnText(1).c_str(), sessions.columnText(2).c_str(), sessions.columnDouble(3),
                        sessions.columnText(4).c_str(), static_cast<long long>(sessions.columnInt64(5)));
        }
        auto drill = c.prepare("SELECT final_word, was_corrected FROM word_events WHERE app_bundle_id = ? ORDER BY id");
        drill.bind(1, std::string(query_conventions::kDrillBundleId));
        while (drill.step()) {
            std::printf("drill\t%s\t%lld\n", drill.columnText(0).c_str(), static_cast<long long>(drill.columnInt64(1)));
        }
        auto passive = c.prepare("SELECT timestamp, final_word FROM word_events WHERE " +
                                 query_conventions::passiveWordEventPredicate() + " ORDER BY id");
        while (passive.step()) {
            std::printf("passive\t%lld\t%s\n", static_cast<long long>(passive.columnInt64(0)),
                        passive.columnText(1).c_str());
        }
        auto observations = c.prepare(
            "SELECT primary_or_secondary, insight_type, LENGTH(rendered_headline) FROM insight_observations ORDER BY id");
        while (observations.step()) {
            std::printf("observation\t%s\t%s\t%lld\n", observations.columnText(0).c_str(),
                        observations.columnText(1).c_str(), static_cast<long long>(observations.columnInt64(2)));
        }
        auto integrity = c.prepare("PRAGMA integrity_check");
        while (integrity.step()) std::printf("integrity\t%s\n", integrity.columnText(0).c_str());
        return 0;
    });
    db->shutdown();
    return 0;
}

int seed(const std::string& variant) {
    const bool gauntletOnly = variant == "gauntlet";
    auto db = openDatabase();
    const std::int64_t now = currentTimeMs();
    db->requireWriter()->write([&](Connection& c) {
        const char* vocabulary[] = {"the",   "kind",  "just",   "keep",   "house", "joke",  "know",  "major",
                                    "their", "park",  "jump",   "like",   "enjoy", "quick", "back",  "object",
                                    "look",  "judge", "market", "jacket", "take",  "join",  "thank", "project"};
        constexpr int kWords = 24;
        constexpr std::int64_t kDay = 86'400'000;
        // Ten days back, a few hundred words a day, ending an hour ago.
        for (int day = 10; day >= 1; --day) {
            for (int i = 0; i < 240; ++i) {
                const std::string word = vocabulary[(i * 7 + day) % kWords];
                const bool slip = word == "their" && i % 3 == 0;
                c.run("INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word, "
                      "was_corrected, duration_ms, typing_domain, event_source, attempt_id, was_misspelled) "
                      "VALUES (?, 'org.example.Editor', 'us', ?, ?, ?, 420, 'prose', 'passive', ?, 0)",
                      now - day * kDay + i * 60'000 - 3'600'000, slip ? std::string("thier") : word, word, slip ? 1 : 0,
                      "seed-" + std::to_string(day) + "-" + std::to_string(i));
            }
        }
        if (variant == "mistypes") {
            KeyStat k;
            k.keyChar = "k";
            k.keycode = 40;
            k.totalPresses = 80;
            k.correctPresses = 72;
            k.avgPressDurationMs = 90;
            k.masteryScore = 70;
            k.recentMastery = 70;
            k.inputSourceId = "com.apple.keylayout.US";
            k.sumFlightMs = 0;
            k.sumSquaredFlightMs = 0;
            k.flightCount = 0;
            k.emaFlightMs = 0;
            k.lastUpdated = 0;
            k.lastMasteryCompute = 0;
            insertRecord(c, k);
            c.run("INSERT INTO key_stats_daily (date, keycode, input_source_id, key_char, total_presses, correct_presses) "
                  "VALUES (date('now', 'localtime'), 40, 'com.apple.keylayout.US', 'k', 80, 72)");
            const char* mistypes[][2] = {{"khe", "the"},   {"knd", "and"},   {"kor", "for"},   {"kou", "you"},
                                         {"kas", "was"},   {"kith", "with"}, {"khat", "that"}, {"kave", "have"},
                                         {"krom", "from"}, {"kere", "here"}, {"kome", "come"}, {"kell", "tell"},
                                         {"kany", "many"}, {"kust", "must"}};
            int i = 0;
            for (const auto& [typed, meant] : mistypes) {
                c.run("INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word, "
                      "was_corrected, duration_ms, typing_domain, event_source, attempt_id, was_misspelled, "
                      "error_positions) VALUES (?, 'org.example.Editor', 'com.apple.keylayout.US', ?, ?, 1, 420, "
                      "'prose', 'passive', ?, 0, '[0]')",
                      now - kDay + i * 60'000, std::string(typed), std::string(meant), "mistype-" + std::to_string(i));
                ++i;
            }
        }
        const char* steps[][4] = {{"k", "key", "keyFocus", "classic"},
                                  {"j", "key", "keyFocus", "gauntlet"},
                                  {"their", "word", "wordReplay", "flashCards"}};
        const std::span<const char* const[4]> chosen =
            gauntletOnly ? std::span<const char* const[4]>(steps + 1, 1) : std::span<const char* const[4]>(steps);
        c.run("INSERT INTO curriculum_sessions (created_at_ms, step_count) VALUES (?, ?)", now,
              static_cast<std::int64_t>(chosen.size()));
        const std::int64_t session = c.lastInsertRowid();
        int ordinal = 0;
        for (const auto& step : chosen) {
            c.run("INSERT INTO curriculum_steps (session_id, ordinal, target, target_type, drill_type, exercise_format, "
                  "rationale, severity_snapshot, projected_lift_wpm, created_at_ms) "
                  "VALUES (?, ?, ?, ?, ?, ?, 'highSeverity', 0.6, 1.5, ?)",
                  session, ordinal++, std::string(step[0]), std::string(step[1]), std::string(step[2]),
                  std::string(step[3]), now);
        }
    });
    db->shutdown();
    std::puts("seeded");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode.empty()) return print();
        if (mode == "seed") return seed(argc > 2 ? argv[2] : "");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fputs("usage: drill_probe [seed [gauntlet | mistypes]]\n", stderr);
    return 2;
}
