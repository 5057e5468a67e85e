#pragma once

#include <optional>
#include <string>

// The backup format's check of a database image it opened.
namespace tarnwick {
class Connection;
}

namespace tarnwick::database_backup_manager_format_queries {

// The first line of `PRAGMA integrity_check` ("ok" when the image passes);
// none without a line. Throws the database's error unchanged, as a damaged
// page may fail the check itself.
std::optional<std::string> integrityCheck(Connection& image);

}  // namespace tarnwick::database_backup_manager_format_queries
