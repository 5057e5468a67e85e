#include "models/ChangeToken.hpp"

#include "models/db/Connection.hpp"

namespace tarnwick {

std::int64_t readChangeToken(Connection& db, std::initializer_list<const char*> maxima) {
    std::uint64_t sum = 0;
    for (const char* sql : maxima) sum += static_cast<std::uint64_t>(db.fetchOne<std::int64_t>(sql).value_or(0));
    return static_cast<std::int64_t>(sum);
}

}  // namespace tarnwick
