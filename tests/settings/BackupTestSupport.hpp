#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "models/KeychainStore.hpp"
#include "settings/DatabaseBackupManager.hpp"
#include "tests/support/ManagerTestSupport.hpp"

namespace tarnwick::test {

inline constexpr const char* kPassphrase = "correct horse battery";
inline constexpr std::int64_t kDayMs = 86400000;

// An open database with a few words, and a backup manager over it whose clock
// the test sets (whole seconds near the real time, so file dates and the
// clock agree).
class BackupFixture : public ManagerFixture {
public:
    BackupFixture() {
        manager = openManager();
        for (const char* word : {"alpha", "beta", "gamma"}) insertWord(*manager, word);
        backups = makeBackups();
    }
    ~BackupFixture() {
        backups->drain();
        manager->shutdown();
    }

    std::shared_ptr<DatabaseBackupManager> makeBackups() {
        DatabaseBackupManager::Dependencies deps;
        deps.database = manager;
        deps.secretStore = secrets;
        deps.preferences = &preferences;
        deps.nowMs = [this] { return nowMs; };
        return DatabaseBackupManager::create(std::move(deps));
    }

    std::filesystem::path backupsFolder() const { return databasePath().parent_path() / "backups"; }
    std::filesystem::path safetyFolder() const { return databasePath().parent_path() / "import-safety"; }

    std::set<std::string> fileNames(const std::filesystem::path& folder) const {
        std::set<std::string> names;
        if (!std::filesystem::exists(folder)) return names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
        return names;
    }

    std::optional<SecretBytes> backupKey() { return storedKey(KeychainStore::kBackupKeyAccount); }

    // Today's local noon: a day later is the next local day and a second later
    // the same one, at any hour and across a clock change of the zone.
    static std::int64_t todayAtNoonMs() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        local.tm_hour = 12;
        local.tm_min = local.tm_sec = 0;
        local.tm_isdst = -1;
        return static_cast<std::int64_t>(std::mktime(&local)) * 1000;
    }

    std::shared_ptr<DatabaseManager> manager;
    std::int64_t nowMs = todayAtNoonMs();
    std::shared_ptr<DatabaseBackupManager> backups;
};

// Runs `work` and returns the `BackupError` it threw; fails the test otherwise.
template <typename F>
std::optional<BackupError> backupErrorOf(F&& work) {
    try {
        work();
    } catch (const BackupFailure& failure) {
        return failure.error();
    } catch (...) {
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace tarnwick::test
