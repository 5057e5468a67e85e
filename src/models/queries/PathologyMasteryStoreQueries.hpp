#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vocabulary/PathologyClass.hpp"

namespace tarnwick {

class Connection;

}  // namespace tarnwick

// The pathology mastery store's statements: its aggregate rows
// (`pathology_mastery`, one per input source, class and severity flags) and
// the classes stored on keys, pairs and trigrams. Each runs on the connection
// it is given, cached, and throws the database's error unchanged; the writes
// need the writer.
namespace tarnwick::pathology_mastery_store_queries {

// The input sources with a classified pair or an aggregate row, ascending.
std::vector<std::string> aggregatedSources(Connection& db);
// Sets the source's aggregate rows (severity flags 0) to its classified pairs'
// sums per class other than `unclassified`, for the classes of at least
// `minimumDistinctBigrams` typed pairs, stamped `nowMs`, and removes the rows
// of the other classes. Two statements.
void aggregateSource(Connection& db, const std::string& inputSourceId, std::int64_t nowMs,
                     std::int64_t minimumDistinctBigrams);
// Whether the source has an aggregate row of `pathology` (severity flags 0).
bool hasAggregateRow(Connection& db, const std::string& inputSourceId, PathologyClass pathology);

// The stored class, other than `unclassified`, of the source's most pressed
// row of `keyChar`, of its most typed pair, or of its most typed trigram;
// none without one.
std::optional<std::string> keyPathologyClass(Connection& db, const std::string& inputSourceId,
                                             const std::string& keyChar);
std::optional<std::string> pairPathologyClass(Connection& db, const std::string& inputSourceId,
                                              const std::string& fromChar, const std::string& toChar);
std::optional<std::string> trigramPathologyClass(Connection& db, const std::string& inputSourceId,
                                                 const std::string& trigram);

// The highest error rate of the source's pairs of `pathology`; none without one.
std::optional<double> highestPairErrorRate(Connection& db, const std::string& inputSourceId, PathologyClass pathology);

}  // namespace tarnwick::pathology_mastery_store_queries
