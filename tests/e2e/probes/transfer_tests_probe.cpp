// Transfer tests in the application's own database ($TARNWICK_HOME, its key
// in the keyring), and a look at them beside the program.
//
//   transfer_tests_probe seed    a word test long past due, an expired word
//                                test never judged, and a key-pair focus whose
//                                flight time has dropped below 90% of its baseline
//   transfer_tests_probe show    prints "<target> <status>" per test, then
//                                "focus <target> <status>" per focus and
//                                "setting <key>" per transfer setting, through
//                                a read-only connection of its own
#include <cstdio>
#include <string>

#include "models/DatabaseManager.hpp"
#include "models/DatabaseOpenSteps.hpp"
#include "models/KeychainStore.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"
#include "shared/AppPaths.hpp"
#include "shared/MonotonicClock.hpp"

using namespace tarnwick;

namespace {

constexpr std::int64_t kDay = 86'400'000;

int seed() {
    AppPaths::fromEnvironment().ensureDataDir();
    DatabaseManager::Dependencies deps;
    deps.secretStore = std::make_shared<LibsecretSecretStore>();
    AppMigrations::install(deps);
    auto db = DatabaseManager::create(std::move(deps));
    db->openDatabase(false);
    const std::int64_t past = currentTimeMs() - 10 * kDay;
    db->requireWriter()->write([&](Connection& c) {
        const auto test = [&](const char* target, const char* type, const char* status) {
            c.run("INSERT INTO transfer_tests (target, target_type, scheduled_at_ms, window_ms, in_drill_mastery, "
                  "pre_observation_count, status) VALUES (?, ?, ?, ?, 0, 0, ?)",
                  std::string(target), std::string(type), past, kDay, std::string(status));
            return *c.fetchOne<std::int64_t>("SELECT last_insert_rowid()");
        };
        test("river", "word", "scheduled");
        test("lake", "word", "expired");
        const auto pair = test("th", "bigram", "scheduled");
        c.run("INSERT INTO bottleneck_focus (target, target_type, impact_tier, regime, flagged_at_ms, status, "
              "input_source_id, arc_step, arc_size, baseline_ema_flight_ms, transfer_test_id) "
              "VALUES ('th', 'bigram', 'high', 'motorConsolidation', ?, 'active', 'us', 4, 4, 200, ?)",
              past, pair);
        c.run("INSERT INTO letter_transitions (from_char, to_char, error_count, total_count, error_rate, "
              "input_source_id, ema_flight_ms, sum_flight_ms, flight_count) VALUES "
              "('t', 'h', 0, 10, 0, 'us', 150, 1500, 10), ('h', 'e', 0, 10, 0, 'us', 300, 3000, 10)");
    });
    db->shutdown();
    std::puts("seeded");
    return 0;
}

int show() {
    LibsecretSecretStore secrets;
    const auto key = KeychainStore(secrets).read(KeychainStore::kService, KeychainStore::kDatabaseKeyAccount);
    if (!key) {
        std::fputs("no database key in the keyring\n", stderr);
        return 1;
    }
    Connection db(DatabaseManager::databaseFilePath().string(), Connection::OpenMode::readOnly);
    SecretText keyText = "x'";
    keyText += database_open::hexEncodeKey(*key);
    keyText += "'";
    database_open::applyCipherKey(db, keyText);
    db.setBusyTimeout(std::chrono::seconds(5));
    auto tests = db.prepare("SELECT target, status FROM transfer_tests ORDER BY id");
    while (tests.step()) {
        std::printf("%s %s\n", tests.column<std::string>(0).c_str(), tests.column<std::string>(1).c_str());
    }
    auto focus = db.prepare("SELECT target, status FROM bottleneck_focus ORDER BY id");
    while (focus.step()) {
        std::printf("focus %s %s\n", focus.column<std::string>(0).c_str(), focus.column<std::string>(1).c_str());
    }
    auto settings = db.prepare("SELECT key FROM settings WHERE key LIKE 'transfer%' ORDER BY key");
    while (settings.step()) std::printf("setting %s\n", settings.column<std::string>(0).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "seed") return seed();
        if (mode == "show") return show();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fputs("usage: transfer_tests_probe seed|show\n", stderr);
    return 2;
}
