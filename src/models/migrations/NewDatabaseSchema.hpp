#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

class Connection;

// The schema and the rows the migrations leave in an empty database, as one
// script: a new database is made from it in one step in place of running
// every migration. scripts/make-new-database-schema renders it again from the
// migrations; a test fails while the two differ.
class NewDatabaseSchema {
public:
    // Where the migrations stamp the moment they ran, the script has the
    // parameter :now_ms.
    static constexpr const char* kNowParameter = ":now_ms";

    // The script compiled into the program (src/models/migrations/new-database.sql).
    static std::string_view script();

    // Renders `connection`'s schema and rows as such a script: its objects in
    // the order the database made them, then their rows. Its tables are made
    // only where they do not exist yet, as the migrations make the install
    // identity's table, which is written before they run. A whole number, or
    // a text of digits only, from `nowFrom` to `nowTo` is written as the
    // creation time.
    static std::string render(Connection& connection, std::int64_t nowFrom, std::int64_t nowTo);

    // Runs `script` on `connection`, with the creation time `nowMs`. Opens no
    // transaction of its own; the first failing statement throws a `DatabaseError`.
    static void apply(Connection& connection, std::string_view script, std::int64_t nowMs);
};

}  // namespace tarnwick
