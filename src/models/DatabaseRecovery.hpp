#pragma once

#include <filesystem>

#include "models/DatabaseReadOnlyDiagnosticsSnapshot.hpp"

namespace tarnwick {
class Connection;
class SecretStore;
}

// What the screens shown when the history cannot open read of the database
// file: no manager, no running pool, and never a key created.
namespace tarnwick::database_recovery {

// Opens the file read-only with the stored key and reads what the diagnostics
// screen shows. Throws `DatabaseError` when the key is missing or does not open it.
DatabaseReadOnlyDiagnosticsSnapshot loadReadOnlyDiagnosticsSnapshot(SecretStore& secretStore,
                                                                    const std::filesystem::path& databasePath);
DatabaseReadOnlyDiagnosticsSnapshot makeReadOnlyDiagnosticsSnapshot(Connection& connection);
// Writes a new installation identity into the file, keyed with the stored key.
void reseedInstallIdentity(SecretStore& secretStore, const std::filesystem::path& databasePath);

}  // namespace tarnwick::database_recovery
