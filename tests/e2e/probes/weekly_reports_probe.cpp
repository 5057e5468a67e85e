// Typing of last week in the application's own database ($TARNWICK_HOME, its
// key in the keyring), and a look at the weekly reports beside the program.
//
//   weekly_reports_probe seed    adds last week's passive words and bursts
//   weekly_reports_probe count   prints "last <n>" (reports of the last
//                                completed week) and "total <n>", through a
//                                read-only connection of its own
#include <cstdio>
#include <string>

#include "models/DatabaseManager.hpp"
#include "models/DatabaseOpenSteps.hpp"
#include "models/KeychainStore.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"
#include "shared/AppPaths.hpp"
#include "shared/MonotonicClock.hpp"
#include "trends/WeeklyReport.hpp"

using namespace tarnwick;

namespace {

std::int64_t lastWeekStart() {
    return WeeklyReportWriter::weekStartMs(currentTimeMs()) - WeeklyReportWriter::kWeekMs;
}

int seed() {
    AppPaths::fromEnvironment().ensureDataDir();
    DatabaseManager::Dependencies deps;
    deps.secretStore = std::make_shared<LibsecretSecretStore>();
    AppMigrations::install(deps);
    auto db = DatabaseManager::create(std::move(deps));
    db->openDatabase(false);
    const std::int64_t start = lastWeekStart() + 2 * 86'400'000;
    db->requireWriter()->write([&](Connection& c) {
        for (int i = 0; i < 20; ++i) {
            c.run("INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word, "
                  "duration_ms, typing_domain, event_source, attempt_id, was_corrected) "
                  "VALUES (?, 'org.example.Editor', 'us', 'teh', 'the', 400, 'prose', 'passive', ?, ?)",
                  start + i * 1'000, "weekly-" + std::to_string(i), i % 4 == 0 ? 1 : 0);
        }
        for (int i = 0; i < 6; ++i) {
            c.run("INSERT INTO typing_bursts (date, wpm, start_ts, end_ts, char_count, input_source_id) "
                  "VALUES (?, ?, ?, ?, 60, 'us')",
                  WeeklyReportWriter::utcDayKey(start), 50.0 + i, start + i * 60'000, start + i * 60'000 + 20'000);
        }
    });
    db->shutdown();
    std::printf("seeded %s\n", WeeklyReportWriter::utcDayKey(lastWeekStart()).c_str());
    return 0;
}

int count() {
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
    const auto last = db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM weekly_reports WHERE week_start_date = ?",
                                                WeeklyReportWriter::utcDayKey(lastWeekStart()));
    const auto total = db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM weekly_reports");
    std::printf("last %lld\ntotal %lld\n", static_cast<long long>(last.value_or(0)),
                static_cast<long long>(total.value_or(0)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "seed") return seed();
        if (mode == "count") return count();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fputs("usage: weekly_reports_probe seed|count\n", stderr);
    return 2;
}
