#pragma once

#include <memory>
#include <optional>
#include <string>

#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick::test {

// A running manager on the program's own schema, in a private home.
class FeatureQueryManager {
public:
    FeatureQueryManager() {
        auto deps = fixture.dependencies();
        AppMigrations::install(deps, smallWordSet());
        manager = DatabaseManager::create(deps);
        manager->openDatabase(true);
    }
    ~FeatureQueryManager() { manager->shutdown(); }

    template <typename F>
    auto write(F&& operation) {
        return manager->requireWriter()->write(operation);
    }
    template <typename F>
    auto read(F&& operation) {
        return manager->requireReader()->read(operation);
    }

    TempHome home;
    ManagerFixture fixture;
    std::shared_ptr<DatabaseManager> manager;
};

// A word as the capture pipeline stores it: passive unless the bundle is the
// drill pseudo-bundle or `eventSource` says otherwise.
struct StoredWord {
    StoredWord(std::string word, std::int64_t timestamp,
               std::optional<std::string> bundle = std::string("com.example.editor"),
               std::optional<std::string> inputSource = std::string("us"), bool corrected = false,
               bool misspelled = false, std::optional<std::string> eventSource = std::nullopt)
        : word(std::move(word)), timestamp(timestamp), bundle(std::move(bundle)), inputSource(std::move(inputSource)),
          corrected(corrected), misspelled(misspelled), eventSource(std::move(eventSource)) {}

    std::string word;
    std::int64_t timestamp;
    std::optional<std::string> bundle;
    std::optional<std::string> inputSource;
    bool corrected;
    bool misspelled;
    std::optional<std::string> eventSource;
};

inline WordEvent storeWord(Connection& db, const StoredWord& w) {
    WordEvent event;
    event.timestamp = w.timestamp;
    // Emplaced, not assigned: GCC 12 misreads optional<string> assignment here.
    if (w.bundle) event.appBundleId.emplace(*w.bundle);
    if (w.inputSource) event.inputSourceId.emplace(*w.inputSource);
    event.firstAttempt = event.finalWord = w.word;
    event.wasCorrected = w.corrected;
    event.wasMisspelled = w.misspelled;
    event.isRealWord = 1;
    if (w.eventSource) event.eventSource.emplace(*w.eventSource);
    return word_event_insert_queries::insertWordEvent(event, db);
}

}  // namespace tarnwick::test
