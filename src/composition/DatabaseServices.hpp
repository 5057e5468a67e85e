#pragma once

#include <memory>

#include "capture/PreferencesTypingLanguages.hpp"

namespace tarnwick {

class CaptureSlot;
class DatabaseBackupManager;
class DatabaseManager;
class Preferences;
class ReScoreEngine;
class ReScoreSlot;
class SecretStore;

// The database and what works on its stored words from the first open: the
// process-wide database manager with the application's schema and queries
// and the installed applications; the re-score engine over it, put in
// `reScore` and installed as the shared one; the automatic backups,
// which every open of the database queues (a run does nothing unless backups
// are on); and the classification repair sweep. The database only opens
// later, on the start-up chain's thread.
//
// Needs the keyring, the preferences, the re-score engine's slot it fills, and
// capture's slot: the re-score asks capture's spell checker once capture is
// built, and goes without it before. All of them outlive the services.
class DatabaseServices {
public:
    DatabaseServices(std::shared_ptr<SecretStore> secretStore, Preferences& preferences, CaptureSlot& capture,
                     ReScoreSlot& reScore);
    DatabaseServices(const DatabaseServices&) = delete;
    DatabaseServices& operator=(const DatabaseServices&) = delete;

    const std::shared_ptr<DatabaseManager>& database() const { return database_; }
    // Export, import and the backup passphrase are the Settings tab's.
    const std::shared_ptr<DatabaseBackupManager>& backups() const { return backups_; }
    // The re-score engine made here, until its slot releases it at quit.
    ReScoreEngine& reScoreEngine() const { return *reScoreEngine_; }

private:
    static std::shared_ptr<DatabaseManager> configureDatabase(
        std::shared_ptr<SecretStore> secretStore,
        const std::shared_ptr<std::weak_ptr<DatabaseBackupManager>>& backupSlot);
    std::unique_ptr<ReScoreEngine> makeReScoreEngine(Preferences& preferences, CaptureSlot& capture);

    // The backups the opens queue, made once the database manager exists.
    std::shared_ptr<std::weak_ptr<DatabaseBackupManager>> backupSlot_;
    std::shared_ptr<DatabaseManager> database_;
    PreferencesTypingLanguages reScoreLanguages_;
    ReScoreEngine* reScoreEngine_ = nullptr;  // owned by the re-score slot
    std::shared_ptr<DatabaseBackupManager> backups_;
};

}  // namespace tarnwick
