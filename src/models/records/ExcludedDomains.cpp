#include "models/records/ExcludedDomains.hpp"

#include <sqlite3.h>

#include <unordered_set>

#include "models/db/DatabaseError.hpp"

namespace tarnwick::ExcludedDomains {

void save(Connection& db, std::string_view input, std::int64_t nowMs, const ExcludedDomainNormalizer& normalize) {
    const auto domain = normalize(input);
    if (!domain) throw DatabaseError(SQLITE_ERROR, "Invalid excluded domain.");
    ExcludedDomain record{*domain, nowMs};
    saveRecord(db, record);
}

bool normalizeStored(Connection& db, const ExcludedDomainNormalizer& normalize) {
    const std::string marker(kNormalizedMarkerKey);
    if (fetchSettingValue(db, marker) == "1") return false;
    std::vector<ExcludedDomain> kept;
    std::unordered_set<std::string> seen;
    for (auto& row : fetchRecords<ExcludedDomain>(db, "SELECT * FROM excluded_domains ORDER BY rowid")) {
        auto domain = normalize(row.domain);
        if (!domain || !seen.insert(*domain).second) continue;
        kept.push_back({std::move(*domain), row.addedAt});
    }
    // Rewritten whole: a row's normal form may equal another row's stored domain.
    db.execute("DELETE FROM excluded_domains");
    RecordInserter<ExcludedDomain> inserter(db);
    for (const auto& row : kept) inserter.insert(row);
    saveSettingValue(db, marker, "1");
    return true;
}

std::vector<std::string> fetchDomains(Connection& db) {
    return db.fetchColumn<std::string>("SELECT domain FROM excluded_domains ORDER BY domain");
}

}  // namespace tarnwick::ExcludedDomains
