#include "models/queries/DatabaseBackupManagerFormatQueries.hpp"

#include "models/db/Connection.hpp"

namespace tarnwick::database_backup_manager_format_queries {

std::optional<std::string> integrityCheck(Connection& image) {
    return image.fetchOne<std::string>("PRAGMA integrity_check");
}

}  // namespace tarnwick::database_backup_manager_format_queries
