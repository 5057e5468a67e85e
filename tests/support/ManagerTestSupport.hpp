#pragma once

#include <filesystem>
#include <memory>

#include "models/DatabaseInstallIdentity.hpp"
#include "models/DatabaseManager.hpp"
#include "platform/fake/FakeInstalledApplications.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/DatabaseTestSupport.hpp"

namespace tarnwick::test {

// The schema the manager tests run on: a few tables of the real program, a
// full-text index kept by a trigger, and the install-identity table.
inline void registerTestMigrations(DatabaseMigrator& migrator) {
    migrator.registerMigration("v1_words", [](Connection& db) {
        db.execute(
            "CREATE TABLE word_events (id INTEGER PRIMARY KEY AUTOINCREMENT, word TEXT NOT NULL, typed_at_ms INTEGER);"
            "CREATE TABLE daily_stats (day TEXT PRIMARY KEY, words INTEGER NOT NULL DEFAULT 0);"
            "CREATE TABLE excluded_apps (app_bundle_id TEXT PRIMARY KEY, app_name TEXT, excluded_at INTEGER);"
            "CREATE TABLE data_repairs (id INTEGER PRIMARY KEY, status TEXT NOT NULL);"
            "CREATE INDEX word_events_typed_at ON word_events (typed_at_ms);");
    });
    migrator.registerMigration("v2_word_search", [](Connection& db) {
        db.execute(
            "CREATE VIRTUAL TABLE word_search USING fts5(word);"
            "CREATE TRIGGER word_events_search AFTER INSERT ON word_events BEGIN "
            "INSERT INTO word_search (rowid, word) VALUES (new.id, new.word); END;"
            "CREATE VIEW recent_words AS SELECT word FROM word_events ORDER BY id DESC LIMIT 10;");
    });
    DatabaseInstallIdentity::registerMigration(migrator);
}

// One manager on a private folder, secret store, preferences and main thread.
class ManagerFixture {
public:
    ManagerFixture() : preferences(dir / "config" / "preferences.json") {
        secrets = std::make_shared<InMemorySecretStore>();
        applications = std::make_shared<FakeInstalledApplications>();
    }

    std::filesystem::path databasePath() const { return dir / "data" / "tarnwick.sqlite"; }
    std::filesystem::path withSuffix(const std::string& suffix) const {
        auto path = databasePath();
        path += suffix;
        return path;
    }

    DatabaseManager::Dependencies dependencies() {
        DatabaseManager::Dependencies deps;
        deps.secretStore = secrets;
        deps.databasePath = databasePath();
        deps.registerMigrations = registerTestMigrations;
        deps.preferences = &preferences;
        deps.installedApplications = applications;
        deps.mainThread = &mainThread;
        return deps;
    }
    std::shared_ptr<DatabaseManager> makeManager() { return DatabaseManager::create(dependencies()); }
    std::shared_ptr<DatabaseManager> openManager() {
        auto manager = makeManager();
        manager->openDatabase(true);
        return manager;
    }

    std::optional<SecretBytes> storedKey(const std::string& account = KeychainStore::kDatabaseKeyAccount) {
        return secrets->read(KeychainStore::kService, account);
    }

    void insertWord(DatabaseManager& manager, const std::string& word) {
        manager.requireWriter()->write(
            [&](Connection& db) { db.run("INSERT INTO word_events (word) VALUES (?)", word); });
    }
    std::vector<std::string> words(DatabaseManager& manager) {
        return manager.requireReader()->read(
            [](Connection& db) { return db.fetchColumn<std::string>("SELECT word FROM word_events ORDER BY id"); });
    }

    TempDir dir;
    std::shared_ptr<InMemorySecretStore> secrets;
    std::shared_ptr<FakeInstalledApplications> applications;
    Preferences preferences;
    ManualMainThreadExecutor mainThread;
};

}  // namespace tarnwick::test
