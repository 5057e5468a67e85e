#pragma once

#include <memory>

#include "capture/PreferencesTypingLanguages.hpp"

namespace tarnwick {

class DatabaseBackupManager;
class DatabaseManager;
class DesktopCaptureServices;
class Preferences;
class ReScoreEngine;
class SecretStore;

// The database and what works on its stored words from the first open: the
// process-wide database manager with the application's schema and queries
// and the installed applications; the re-score engine over it, put in
// `reScoreEngine` and installed as the shared one; the automatic backups,
// which every open of the database queues (a run does nothing unless backups
// are on); and the classification repair sweep. The database only opens
// later, on the start-up chain's thread.
//
// Needs the keyring and the preferences, and capture's slot: the re-score asks
// capture's spell checker once capture is built, and goes without it before.
// All of them outlive the services.
class DatabaseServices {
public:
    DatabaseServices(std::shared_ptr<SecretStore> secretStore, Preferences& preferences,
                     const std::unique_ptr<DesktopCaptureServices>& capture,
                     std::unique_ptr<ReScoreEngine>& reScoreEngine);
    DatabaseServices(const DatabaseServices&) = delete;
    DatabaseServices& operator=(const DatabaseServices&) = delete;

    const std::shared_ptr<DatabaseManager>& database() const { return database_; }
    // Export, import and the backup passphrase are the Settings tab's.
    const std::shared_ptr<DatabaseBackupManager>& backups() const { return backups_; }

private:
    static std::shared_ptr<DatabaseManager> configureDatabase(
        std::shared_ptr<SecretStore> secretStore,
        const std::shared_ptr<std::weak_ptr<DatabaseBackupManager>>& backupSlot);
    std::unique_ptr<ReScoreEngine> makeReScoreEngine(Preferences& preferences,
                                                     const std::unique_ptr<DesktopCaptureServices>& capture);

    // The backups the opens queue, made once the database manager exists.
    std::shared_ptr<std::weak_ptr<DatabaseBackupManager>> backupSlot_;
    std::shared_ptr<DatabaseManager> database_;
    PreferencesTypingLanguages reScoreLanguages_;
    std::shared_ptr<DatabaseBackupManager> backups_;
};

}  // namespace tarnwick
