#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarnwick {

class Connection;

class DatabasePool;

// Named schema migrations, applied in the order they were registered, each in
// its own transaction together with the record of its identifier.
class DatabaseMigrator {
public:
    // The table of applied identifiers. Exports carry it, so the name never changes.
    static constexpr const char* kAppliedMigrationsTable = "schema_migrations";

    using Migration = std::function<void(Connection&)>;

    // Registers `migration` under `identifier`; identifiers are unique.
    void registerMigration(std::string identifier, Migration migration);
    std::vector<std::string> identifiers() const;

    // Applies every migration not yet applied, in order, on the pool's writer.
    // The first failure stops it and is thrown as a `DatabaseError` whose text
    // names the migration; that migration leaves nothing behind.
    void migrate(DatabasePool& pool) const;
    // The same on one connection (not inside a transaction).
    void migrate(Connection& connection) const;
    // Applies the first `count` registered migrations only.
    void migrate(Connection& connection, std::size_t count) const;

    // The identifiers recorded in `connection`, in the order they were applied;
    // empty when the table does not exist.
    static std::vector<std::string> appliedIdentifiers(Connection& connection);

private:
    struct Entry {
        std::string identifier;
        Migration migration;
    };
    void apply(Connection& connection, const Entry& entry) const;

    std::vector<Entry> migrations_;
};

}  // namespace tarnwick
