#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwick {

class Connection;

}  // namespace tarnwick

// The rollover evidence's pages (`models/RolloverEvidencePages.hpp`): their
// rows, their stored totals, and the range of word ids they cover. Each runs
// one statement on the connection it is given, unless it says two, and throws
// the database's error unchanged; the writes need the writer.
namespace tarnwick::rollover_evidence_pages_queries {

// The first and last word id; none without any word. Two statements, cached.
std::optional<std::pair<std::int64_t, std::int64_t>> wordEventIdRange(Connection& db);

// The pages whose totals are stored. Prepared afresh.
std::set<std::int64_t> storedPages(Connection& db);

// A key pair's transpositions summed over the stored pages; the texts are
// valid during the visit only.
struct PairTranspositions {
    std::string_view fromChar;
    std::string_view toChar;
    std::string_view inputSourceId;
    std::int64_t count = 0;
};
// Every key pair's sum over the stored pages. Prepared afresh.
void forEachStoredPairTotal(Connection& db, const std::function<void(const PairTranspositions&)>& visit);

// The page's revision; none without its row. Cached.
std::optional<std::int64_t> pageRevision(Connection& db, std::int64_t page);
// Adds the page's row, not stored, where it has none. Cached.
void insertPendingPage(Connection& db, std::int64_t page);
// Removes the page's totals. Cached.
void clearPageTotals(Connection& db, std::int64_t page);
// Adds a total of the page. Cached.
void insertPageTotal(Connection& db, std::int64_t page, const std::string& fromChar, const std::string& toChar,
                     const std::string& inputSourceId, std::int64_t count);
// Marks the page stored. Cached.
void markPageStored(Connection& db, std::int64_t page);

}  // namespace tarnwick::rollover_evidence_pages_queries
