#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vocabulary/ErrorType.hpp"

namespace tarnwick {

class Connection;

}  // namespace tarnwick

// The key diagnosis's reads of the per-key error kinds: the counters of
// `key_stats_v2`, the words typed before those counters, and the pages of
// those words' totals (`models/KeyErrorTypePages.hpp`). Each runs one
// statement on the connection it is given, unless it says two, and throws the
// database's error unchanged; the writes need the writer.
namespace tarnwick::key_diagnosis_engine_queries {

// When key_stats_v2 began to count error kinds (the migration's stamp); none
// without one, or before the stamps' table exists. Two statements, cached.
std::optional<std::int64_t> errorKindCountersStart(Connection& db);

// The error kinds key_stats_v2 counts, in the order of their columns.
inline constexpr std::array<ErrorType, 6> kCountedErrorKinds{ErrorType::substitution, ErrorType::transposition,
                                                             ErrorType::omission,     ErrorType::insertion,
                                                             ErrorType::anticipation, ErrorType::doubledKey};
// A key's counted errors, summed over its rows.
struct KeyErrorKindSums {
    std::optional<std::string> keyChar;
    std::array<std::optional<std::int64_t>, 6> sums;  // by `kCountedErrorKinds`
};
// The source's sums per key, handed to `visit` in the statement's order.
// Prepared afresh.
void forEachKeyErrorKindSums(Connection& db, const std::string& inputSourceId,
                             const std::function<void(const KeyErrorKindSums&)>& visit);

// A classified passive word's error details, each a JSON array of texts.
struct ClassifiedWordErrors {
    std::optional<std::string> errorTypes;
    std::optional<std::string> errorKeys;
    std::optional<std::string> intendedKeys;
};
// The source's passive words classified by the pipeline with fromMs <=
// timestamp <= toMs and error kinds, oldest first. Prepared afresh.
void forEachClassifiedWordErrors(Connection& db, const std::string& inputSourceId, std::int64_t fromMs,
                                 std::int64_t toMs, const std::function<void(const ClassifiedWordErrors&)>& visit);

// The time of the source's first word before `beforeMs`; none without one. Cached.
std::optional<std::int64_t> firstWordTimeBefore(Connection& db, const std::string& inputSourceId,
                                                std::int64_t beforeMs);

// One stored total of a page; the texts are valid during the visit only.
struct PageTotal {
    std::int64_t page = 0;
    std::optional<std::string_view> keyChar;  // none for a page stored without totals
    std::string_view errorType;               // the kind's raw text
    std::int64_t count = 0;
};
// The source's pages stored for `cutoff`, a row per total (one without for a
// page without any), by page. Prepared afresh.
void forEachStoredPageTotal(Connection& db, const std::string& inputSourceId, std::int64_t cutoff,
                            const std::function<void(const PageTotal&)>& visit);

// The revision of the source's page stored for `cutoff`; none without it. Cached.
std::optional<std::int64_t> pageRevision(Connection& db, const std::string& inputSourceId, std::int64_t page,
                                         std::int64_t cutoff);
// Adds the source's page for `cutoff`, not stored; a row kept for another
// cutoff is taken over, its revision raised. Cached.
void insertPendingPage(Connection& db, const std::string& inputSourceId, std::int64_t page, std::int64_t cutoff);
// Removes the totals of the source's page. Cached.
void clearPageTotals(Connection& db, const std::string& inputSourceId, std::int64_t page);
// Adds a total of the source's page. Cached.
void insertPageTotal(Connection& db, const std::string& inputSourceId, std::int64_t page, const std::string& keyChar,
                     ErrorType errorType, std::int64_t count);
// Marks the source's page stored. Cached.
void markPageStored(Connection& db, const std::string& inputSourceId, std::int64_t page);

}  // namespace tarnwick::key_diagnosis_engine_queries
