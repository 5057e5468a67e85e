// Turns automatic backups on in a data folder (TARNWICK_HOME) with the
// desktop's keyring, and reads a backup back, for the end-to-end test.
//   tarnwick_backup_probe enable PASSPHRASE
//   tarnwick_backup_probe check PASSPHRASE   prints the backup count, the folder
//                                            mode and whether the newest opens
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "models/DatabaseManager.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"
#include "settings/DatabaseBackupManager.hpp"
#include "shared/AtomicFile.hpp"

using namespace tarnwick;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: tarnwick_backup_probe enable|check PASSPHRASE\n", stderr);
        return 2;
    }
    const std::string command = argv[1];
    const std::string passphrase = argv[2];
    try {
        auto secrets = std::make_shared<LibsecretSecretStore>();
        DatabaseManager::Dependencies database;
        database.secretStore = secrets;
        auto manager = DatabaseManager::create(std::move(database));  // never opened: only its path is used
        auto backups = DatabaseBackupManager::create({manager, secrets, nullptr, {}, {}});
        if (command == "enable") {
            backups->enableAutoBackup(passphrase);
            std::puts("enabled");
            return 0;
        }
        const auto folder = backups->backupsDirectory();
        struct stat info {};
        ::stat(folder.c_str(), &info);
        const auto files = DatabaseBackupManager::listBackups(folder);
        std::printf("backups=%zu mode=%03o\n", files.size(), static_cast<unsigned>(info.st_mode & 0777));
        if (files.empty()) return 0;
        const std::string contents = readFile(files.front());
        const ByteView file(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
        const auto header = DatabaseBackupManager::readExportHeader(file);
        const auto salt = DatabaseBackupManager::decodeSalt(header.salt);
        if (!salt) throw BackupFailure(BackupError::invalidSalt);
        auto plaintext =
            DatabaseBackupManager::openExportPayload(file, DatabaseBackupManager::deriveBackupKey(passphrase, *salt));
        DatabaseBackupManager::validateImportedDatabase(plaintext);
        std::printf("importable schema=%lld bytes=%zu\n", static_cast<long long>(header.schemaVersion), plaintext.size());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "error: %s\n", error.what());
        return 1;
    }
}
