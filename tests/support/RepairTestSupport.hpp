#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"

namespace tarnwick::test {

inline constexpr const char* kLastUnlockedMigration = "v84_cwe_stage_3a_predicates";

// A corrected word as the repairs see it.
struct RepairWord {
    std::int64_t timestamp = 1'750'000'000'000;
    std::string firstAttempt = "teh";
    std::string finalWord = "the";
    std::string eventSource = "passive";
    std::string classificationSource = "legacy_detect";
    std::optional<std::string> attemptId;  // passive rows get one of their own
    std::optional<std::string> errorTypes;
    std::optional<std::string> errorKeys;
    std::optional<std::int64_t> classifiedAtMs;
    std::int64_t retryCount = 0;
    std::optional<std::int64_t> quarantinedAtMs;
    std::optional<std::string> quarantinedVersion;
    std::string appBundleId = "com.example.editor";
    std::optional<std::string> typingDomain = std::string("prose");
    bool corrected = true;
    std::optional<std::int64_t> durationMs;
    std::optional<std::string> inputSourceId = std::string("us");
};

inline std::int64_t insertRepairWord(Connection& db, const RepairWord& word) {
    static int attempt = 0;
    WordEvent event;
    event.timestamp = word.timestamp;
    event.firstAttempt = word.firstAttempt;
    event.finalWord = word.finalWord;
    event.wasCorrected = word.corrected;
    event.eventSource = word.eventSource;
    event.classificationSource = word.classificationSource;
    event.attemptId = word.attemptId;
    if (word.eventSource == "passive" && !event.attemptId) event.attemptId = "attempt-" + std::to_string(++attempt);
    event.errorTypes = word.errorTypes;
    event.errorKeys = word.errorKeys;
    event.classifiedAtMs = word.classifiedAtMs;
    event.classificationRetryCount = word.retryCount;
    event.classificationQuarantinedAtMs = word.quarantinedAtMs;
    event.classificationQuarantinedAppVersion = word.quarantinedVersion;
    event.appBundleId = word.appBundleId;
    event.typingDomain = word.typingDomain;
    event.inputSourceId = word.inputSourceId;
    event.durationMs = word.durationMs;
    return *word_event_insert_queries::insertWordEvent(event, db).id;
}

// A running manager on the application's schema. `historicalRows` runs on
// the connection after the last migration that still admits legacy rows, so
// the dedupe migration freezes pairs from what it inserts.
class RepairDatabase {
public:
    explicit RepairDatabase(std::function<void(Connection&)> historicalRows = {}) {
        pinLocalTimeZoneToUtc();
        auto deps = fixture.dependencies();
        AppMigrations::install(deps, smallWordSet());
        if (historicalRows) {
            deps.applyMigrations = [historicalRows](DatabasePool& pool, const DatabaseMigrator& migrator) {
                const auto ids = migrator.identifiers();
                const auto unlocked = std::find(ids.begin(), ids.end(), kLastUnlockedMigration) - ids.begin() + 1;
                pool.writeWithoutTransaction([&](Connection& db) {
                    AppMigrations::migrate(db, migrator, static_cast<std::size_t>(unlocked));
                    db.execute("BEGIN");
                    historicalRows(db);
                    db.execute("COMMIT");
                    AppMigrations::migrate(db, migrator);
                });
            };
        }
        manager = DatabaseManager::create(deps);
        manager->openDatabase(true);
    }
    ~RepairDatabase() { manager->shutdown(); }

    template <typename F>
    auto write(F&& body) {
        return manager->requireWriter()->write(std::forward<F>(body));
    }
    template <typename F>
    auto read(F&& body) {
        return manager->requireReader()->read(std::forward<F>(body));
    }
    std::int64_t addWord(const RepairWord& word) {
        return write([&](Connection& db) { return insertRepairWord(db, word); });
    }
    std::optional<WordEvent> word(std::int64_t id) {
        return read([&](Connection& db) { return fetchRecordByKey<WordEvent>(db, id); });
    }

    ManagerFixture fixture;
    std::shared_ptr<DatabaseManager> manager;
};

}  // namespace tarnwick::test
