// Weak key pairs in the application's own database ($TARNWICK_HOME, its key in
// the keyring), so the Training tab has a watchlist to show.
//
//   training_probe seed    adds six missed pairs of the US layout, with their
//                          running totals and today's daily rows, and 16
//                          minutes of drills today (the daily practice nudge)
#include <chrono>
#include <cstdio>
#include <string>

#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/records/DrillRecords.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"
#include "shared/AppPaths.hpp"
#include "shared/Formatters.hpp"

using namespace tarnwick;

namespace {

constexpr const char* kLayout = "com.apple.keylayout.US";

int seed() {
    AppPaths::fromEnvironment().ensureDataDir();
    DatabaseManager::Dependencies deps;
    deps.secretStore = std::make_shared<LibsecretSecretStore>();
    AppMigrations::install(deps);
    auto db = DatabaseManager::create(std::move(deps));
    db->openDatabase(false);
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

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "seed") return seed();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fputs("usage: training_probe seed\n", stderr);
    return 2;
}
