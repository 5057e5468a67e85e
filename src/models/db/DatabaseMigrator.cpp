#include "models/db/DatabaseMigrator.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "models/db/DatabasePool.hpp"

namespace tarnwick {

namespace {

const std::string kCreateAppliedTable = std::string("CREATE TABLE IF NOT EXISTS ") +
                                        DatabaseMigrator::kAppliedMigrationsTable +
                                        " (identifier TEXT NOT NULL PRIMARY KEY)";

DatabaseError migrationError(const std::string& identifier, int code, const std::string& message,
                             const std::string& sql) {
    return DatabaseError(code, "Migration " + identifier + " failed: " + message, sql);
}

}  // namespace

void DatabaseMigrator::registerMigration(std::string identifier, Migration migration) {
    const bool duplicate = std::any_of(migrations_.begin(), migrations_.end(),
                                       [&](const Entry& entry) { return entry.identifier == identifier; });
    if (duplicate) throw std::logic_error("Migration " + identifier + " is registered twice");
    migrations_.push_back({std::move(identifier), std::move(migration)});
}

std::vector<std::string> DatabaseMigrator::identifiers() const {
    std::vector<std::string> ids;
    ids.reserve(migrations_.size());
    for (const auto& entry : migrations_) ids.push_back(entry.identifier);
    return ids;
}

std::vector<std::string> DatabaseMigrator::appliedIdentifiers(Connection& connection) {
    if (!connection.tableExists(kAppliedMigrationsTable)) return {};
    return connection.fetchColumn<std::string>(std::string("SELECT identifier FROM ") + kAppliedMigrationsTable +
                                               " ORDER BY rowid");
}

void DatabaseMigrator::apply(Connection& connection, const Entry& entry) const {
    try {
        entry.migration(connection);
        connection.run(std::string("INSERT INTO ") + kAppliedMigrationsTable + " (identifier) VALUES (?)",
                       entry.identifier);
    } catch (const DatabaseError& error) {
        throw migrationError(entry.identifier, error.extendedResultCode(), error.message(), error.sql());
    } catch (const std::exception& error) {
        throw migrationError(entry.identifier, SQLITE_ERROR, error.what(), {});
    }
}

void DatabaseMigrator::migrate(DatabasePool& pool) const {
    const auto appliedList = pool.write([](Connection& writer) {
        writer.execute(kCreateAppliedTable);
        return appliedIdentifiers(writer);
    });
    const std::set<std::string> applied(appliedList.begin(), appliedList.end());
    for (const auto& entry : migrations_) {
        if (applied.count(entry.identifier)) continue;
        pool.write([&](Connection& writer) { apply(writer, entry); });
    }
}

void DatabaseMigrator::migrate(Connection& connection) const { migrate(connection, migrations_.size()); }

void DatabaseMigrator::migrate(Connection& connection, std::size_t count) const {
    connection.execute(kCreateAppliedTable);
    const auto appliedList = appliedIdentifiers(connection);
    const std::set<std::string> applied(appliedList.begin(), appliedList.end());
    for (std::size_t i = 0; i < std::min(count, migrations_.size()); ++i) {
        const Entry& entry = migrations_[i];
        if (applied.count(entry.identifier)) continue;
        connection.execute("BEGIN IMMEDIATE TRANSACTION");
        try {
            apply(connection, entry);
            connection.execute("COMMIT TRANSACTION");
        } catch (...) {
            if (!connection.isAutocommit()) connection.execute("ROLLBACK TRANSACTION");
            throw;
        }
    }
}

}  // namespace tarnwick
