#include "models/queries/TrendsStoreQueries.hpp"

#include "models/ChangeToken.hpp"

namespace tarnwick::trends_store_queries {

std::int64_t changeToken(Connection& db) {
    return readChangeToken(db, {"SELECT COALESCE(MAX(rowid), 0) FROM daily_stats",
                                "SELECT COALESCE(MAX(rowid), 0) FROM typing_bursts"});
}

}  // namespace tarnwick::trends_store_queries
