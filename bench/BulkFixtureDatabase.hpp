#pragma once

// A database manager opened on a bulk fixture of `days` days, as the program
// opens its own database (its key in a keyring, its migrations run), for the
// life of one benchmark. The fixture is made on first use.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "OneYearFixture.hpp"
#include "models/DatabaseInstallIdentity.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseOpenSteps.hpp"
#include "models/KeychainStore.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/Preferences.hpp"

namespace tarnwick::bench {

// The 32 raw bytes of `kBulkFixtureKeyText` ("x'…'"), as a keyring holds them.
inline SecretBytes bulkFixtureKeyBytes() {
    const std::string text = kBulkFixtureKeyText;
    SecretBytes bytes;
    for (std::size_t i = 2; i + 1 < text.size() - 1; i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// `fixtures/bulk-v4-<days>d.sqlite` beside the running program.
inline std::filesystem::path bulkFixturePath(int days) {
    return defaultOneYearFixturePath().parent_path() / bulkFixtureFileName(days);
}

// The midnight after a bulk fixture's last day: its days start on
// 2025-01-01 and are rounded up to whole weeks. Reads that take "now" are
// run at this time, where "the last N days" hold a heavy typist's last days
// and no day lies after it.
inline std::int64_t bulkFixtureEndMs(int days) {
    return kOneYearFixtureStartMs + std::int64_t(days + 6) / 7 * 7 * 86'400'000LL;
}

struct BulkFixtureDatabase {
    // `name` keeps the preferences folder of one benchmark binary apart.
    BulkFixtureDatabase(const std::string& name, int days)
        : BulkFixtureDatabase(name, ensureBulkFixture(bulkFixturePath(days), days)) {}
    // The same on a file made from a bulk fixture (a copy a benchmark prepares).
    BulkFixtureDatabase(const std::string& name, const std::filesystem::path& path)
        : home(std::filesystem::temp_directory_path() /
               ("tarnwick-bench-" + name + "-" + std::to_string(::getpid()))),
          preferences(home / "preferences.json") {
        {
            // Another run's install identity would make the open ask to restore.
            auto db = openBulkFixture(path);
            if (db->fetchOne<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE name = 'local_install_identity'")
                    .value_or(0))
                db->execute("DELETE FROM local_install_identity");
        }
        std::filesystem::remove(DatabaseInstallIdentity::sidecarPath(path));
        std::filesystem::remove(database_open::inUseMarkerPath(path));
        auto secrets = std::make_shared<InMemorySecretStore>();
        secrets->write(KeychainStore::kService, KeychainStore::kDatabaseKeyAccount, bulkFixtureKeyBytes(), "bench");
        DatabaseManager::Dependencies deps;
        deps.secretStore = secrets;
        deps.databasePath = path;
        deps.preferences = &preferences;
        AppMigrations::install(deps);
        manager = DatabaseManager::create(deps);
        manager->openDatabase(false);
    }
    ~BulkFixtureDatabase() {
        manager->shutdown();
        std::filesystem::remove_all(home);
    }
    // The insight reads over the word event summaries (filled first, when a
    // run has not yet) or, without, over the words themselves as before.
    void useWordEventSummaries(bool use) {
        if (use) {
            word_event_summaries::runFill(*manager);
        } else {
            manager->requireWriter()->write([](Connection& db) {
                db.run("DELETE FROM settings WHERE key = ?", std::string(word_event_summaries::kReadyKey));
            });
        }
    }
    // The overview's whole-history reads over its narrow copy of the words
    // (filled first, when a run has not yet) or, without, over the words.
    void useOverviewWords(bool use) {
        if (use) {
            overview_words::runFill(*manager, {}, 50'000);
        } else {
            manager->requireWriter()->write([](Connection& db) {
                db.run("DELETE FROM settings WHERE key = ?", std::string(overview_words::kReadyKey));
            });
        }
    }
    // The time lost to corrections over its hourly sums and corrected words
    // (filled first, when a run has not yet) or, without, over the timing summary.
    void useCorrectionTimeSummaries(bool use) {
        if (use) {
            correction_time_summaries::runFill(*manager, {}, 50'000);
        } else {
            manager->requireWriter()->write([](Connection& db) {
                db.run("DELETE FROM settings WHERE key = ?", std::string(correction_time_summaries::kReadyKey));
            });
        }
    }
    BulkFixtureDatabase(const BulkFixtureDatabase&) = delete;
    BulkFixtureDatabase& operator=(const BulkFixtureDatabase&) = delete;

    std::filesystem::path home;
    Preferences preferences;
    std::shared_ptr<DatabaseManager> manager;
};

}  // namespace tarnwick::bench
