#include "models/queries/ProblemWordsStoreQueries.hpp"

#include "models/ChangeToken.hpp"

namespace tarnwick::problem_words_store_queries {

std::int64_t changeToken(Connection& db) {
    return readChangeToken(db, {"SELECT COALESCE(MAX(rowid), 0) FROM word_events",
                                "SELECT COALESCE(MAX(rowid), 0) FROM drill_attributions"});
}

}  // namespace tarnwick::problem_words_store_queries
