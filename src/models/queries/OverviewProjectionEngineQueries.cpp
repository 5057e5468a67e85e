#include "models/queries/OverviewProjectionEngineQueries.hpp"

#include "models/db/Connection.hpp"
#include "models/db/Statement.hpp"

namespace tarnwick::overview_projection_engine_queries {

void forEachLearnedWord(Connection& db, const std::function<void(std::string_view word)>& visit) {
    auto learned = db.prepare("SELECT word FROM learned_words WHERE learned_at IS NOT NULL ORDER BY word");
    while (learned.step()) {
        visit(learned.columnType(0) == Statement::ValueType::text ? learned.columnTextView(0) : std::string_view());
    }
}

std::vector<std::string> excludedBundleIds(Connection& db) {
    return db.fetchColumn<std::string>("SELECT app_bundle_id FROM excluded_apps ORDER BY app_bundle_id ASC");
}

}  // namespace tarnwick::overview_projection_engine_queries
