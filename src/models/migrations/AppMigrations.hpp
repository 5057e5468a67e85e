#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>

#include "models/DatabaseManager.hpp"
#include "models/db/DatabaseMigrator.hpp"

namespace tarnwick {

class Connection;
class DatabasePool;

// The ordered list of the database's schema migrations. The order of
// registration is the order of application; identifiers never change once
// shipped, and new migrations are appended at the end.
class AppMigrations {
public:
    using WordSet = std::unordered_set<std::string>;
    // The words of the current drill language, or none when no list is
    // available (an empty set counts as none).
    using WordSetProvider = std::function<std::optional<WordSet>()>;

    // The number of registered migrations: the schema version of this build.
    static constexpr std::size_t kMigrationCount = 106;

    // Registers every migration, in order, on `migrator`. Touches no database.
    static void registerMigrations(DatabaseMigrator& migrator, WordSetProvider wordSets = {});

    // Applies what `migrator` holds and `pool` has not recorded yet. Each
    // migration runs in its own transaction with foreign-key enforcement off
    // and a full foreign-key check before its commit; enforcement is restored
    // afterwards. A failure throws the migrator's `DatabaseError`, which names
    // the migration; that migration leaves nothing behind. A new database
    // (nothing in it but the install identity's table) asked for every
    // migration is made from `NewDatabaseSchema` in one transaction instead,
    // when that records the same migrations.
    static void migrate(DatabasePool& pool, const DatabaseMigrator& migrator);
    // The same on one connection, for the first `count` registered migrations
    // (all of them by default).
    static void migrate(Connection& connection, const DatabaseMigrator& migrator,
                        std::size_t count = std::numeric_limits<std::size_t>::max());

    // Makes the database manager open databases with this schema.
    static void install(DatabaseManager::Dependencies& dependencies, WordSetProvider wordSets = {});
};

}  // namespace tarnwick
