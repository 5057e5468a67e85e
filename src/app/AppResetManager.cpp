#include "app/AppResetManager.hpp"

#include <memory>
#include <mutex>
#include <system_error>

#include "app/SingleInstanceLock.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseOpenSteps.hpp"
#include "models/KeychainStore.hpp"
#include "shared/AppPaths.hpp"
#include "shared/Preferences.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

std::mutex sharedResetMutex;
std::unique_ptr<AppResetManager> sharedResetManager;
std::optional<AppResetManager::Environment> sharedResetEnvironment;

bool sameFolder(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
    return a.lexically_normal() == b.lexically_normal();
}

class ResetRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace

AppResetManager& AppResetManager::shared() {
    std::lock_guard lock(sharedResetMutex);
    if (!sharedResetManager) {
        sharedResetManager = std::make_unique<AppResetManager>(sharedResetEnvironment.value_or(Environment{}));
    }
    return *sharedResetManager;
}

void AppResetManager::configureShared(Environment environment) {
    std::lock_guard lock(sharedResetMutex);
    sharedResetEnvironment = std::move(environment);
}

AppResetManager::AppResetManager(Environment environment) : environment_(std::move(environment)) {
    if (!environment_.databasePathProvider) environment_.databasePathProvider = [] {
        return DatabaseManager::databaseFilePath();
    };
    if (!environment_.dedicatedFolderProvider) environment_.dedicatedFolderProvider = [] {
        return AppPaths::fromEnvironment().dataDir();
    };
    if (!environment_.deleteEncryptionKey) {
        environment_.deleteEncryptionKey = [store = environment_.secretStore] {
            if (!store) throw std::runtime_error("No secret store is available to delete the database key.");
            KeychainStore keychain(*store);
            keychain.remove(KeychainStore::kService, KeychainStore::kDatabaseKeyAccount);
            // The backups went with the data folder; their key goes too.
            keychain.remove(KeychainStore::kService, KeychainStore::kBackupKeyAccount);
            try {
                keychain.remove(KeychainStore::kLegacyService, KeychainStore::kDatabaseKeyAccount);
            } catch (const std::exception& error) {
                // The legacy item is only tidied away.
                logCaughtError("app_reset_manager.legacy_key_removal", error);
            }
        };
    }
    if (!environment_.savedStatePathProvider) environment_.savedStatePathProvider = [] {
        return std::optional<fs::path>(defaultSavedStatePath());
    };
}

fs::path AppResetManager::defaultSavedStatePath() {
    return AppPaths::fromEnvironment().stateDir() / "window-state";
}

Preferences& AppResetManager::preferences() const {
    return environment_.preferences ? *environment_.preferences : Preferences::standard();
}

void AppResetManager::requestFullReset() {
    pendingFullReset_ = true;
    preferences().set(kPendingFullResetKey, true);
    preferences().synchronize();
}

bool AppResetManager::isResetPending() const {
    if (pendingFullReset_) return true;
    // Only the `true` that `requestFullReset` stores deletes the history: a
    // 1, a "yes" or any other value written by hand is ignored and kept.
    const auto stored = preferences().object(kPendingFullResetKey);
    if (!stored || stored->is_boolean()) return stored && stored->get<bool>();
    AppLog::warning(AppLog::EventID::appResetManagerPendingFullResetNotTrueIgnored);
    return false;
}

bool AppResetManager::removeDatabaseFolderEntries(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return true;  // nothing there to remove
    bool complete = true;
    for (const auto& entry : entries) {
        // The lock stays: removing it would let a second copy start beside this one.
        if (SingleInstanceLock::isInstanceFile(entry.path().filename().string())) continue;
        std::error_code removal;
        fs::remove_all(entry.path(), removal);
        if (removal) {
            AppLog::error(AppLog::EventID::appDelegateFullResetFailedToRemove, {}, removal);
            complete = false;
        }
    }
    return complete;
}

void AppResetManager::performFullResetIfPending() {
    if (!isResetPending()) return;
    bool complete = true;

    // Only the program's own folder is ever emptied: a database path that
    // fell back elsewhere (a shared temporary folder) is not ours to clear.
    const fs::path folder = fs::absolute(environment_.databasePathProvider()).parent_path();
    const fs::path dedicated = environment_.dedicatedFolderProvider();
    if (dedicated.empty() || !sameFolder(folder, dedicated)) {
        AppLog::error(AppLog::EventID::appDelegateFullResetFailedToRemove, {},
                      std::make_exception_ptr(ResetRefused("The database folder is not the application's own folder.")));
        complete = false;
    } else {
        // The keys of set-aside files are named after the files: read the
        // names before the files go.
        const auto setAsideAccounts = database_open::setAsideKeyAccounts(folder);
        if (!removeDatabaseFolderEntries(folder)) complete = false;
        if (environment_.secretStore) {
            KeychainStore keychain(*environment_.secretStore);
            for (const auto& account : setAsideAccounts) {
                try {
                    keychain.remove(KeychainStore::kService, account);
                } catch (const std::exception&) {
                    AppLog::error(AppLog::EventID::appDelegateFullResetFailedToDeleteEncryptionKey, {},
                                  std::current_exception());
                    complete = false;
                }
            }
        }
    }

    try {
        environment_.deleteEncryptionKey();
    } catch (const std::exception&) {
        AppLog::error(AppLog::EventID::appDelegateFullResetFailedToDeleteEncryptionKey, {}, std::current_exception());
        complete = false;
    }

    preferences().removeAll();
    preferences().synchronize();

    if (const auto savedState = environment_.savedStatePathProvider()) {
        std::error_code error;
        if (fs::exists(*savedState, error)) {
            fs::remove_all(*savedState, error);
            if (error) {
                AppLog::error(AppLog::EventID::appDelegateFullResetFailedToClearSavedState, {}, error);
                complete = false;
            }
        }
    }

    pendingFullReset_ = !complete;
    preferences().set(kPendingFullResetKey, !complete);
    preferences().synchronize();
    if (complete) {
        AppLog::info(AppLog::EventID::appDelegateFullResetCompleted);
    } else {
        AppLog::error(AppLog::EventID::appDelegateFullResetWasIncompleteAndRemainsPendingForNextLaunch);
    }
}

}  // namespace tarnwick
