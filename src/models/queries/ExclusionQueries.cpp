#include "models/queries/ExclusionQueries.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <map>

#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/UnicodeText.hpp"
#include "vocabulary/NormalizeExcludedDomain.hpp"

namespace tarnwick::exclusion_queries {

namespace {

// The entries of an exclusion list as text. An entry stored as a number or a
// blob still excludes what its text names, so it is kept, never dropped; an
// empty one names nothing. Either is logged.
std::vector<std::string> excludedEntries(Connection& reader, std::string_view sql) {
    std::vector<std::string> entries;
    std::int64_t otherTypes = 0;
    std::int64_t empty = 0;
    auto statement = reader.cached(sql);
    while (statement->step()) {
        const std::string type = statement->columnText(1);
        if (type == "null") {
            ++empty;
            continue;
        }
        if (type != "text") ++otherTypes;
        entries.push_back(statement->columnText(0));
    }
    if (otherTypes > 0 || empty > 0) {
        AppLog::warning(AppLog::EventID::databaseManagerExcludedEntriesOfAnotherTypeKeptAsText,
                        {AppLog::Field::integer(AppLog::FieldKey::warningCount, otherTypes),
                         AppLog::Field::integer(AppLog::FieldKey::droppedCount, empty)});
    }
    return entries;
}

}  // namespace

void addExcludedDomain(Connection& db, std::string_view text) {
    const auto domain = normalizeExcludedDomain(text);
    if (!domain) throw DatabaseError(SQLITE_ERROR, "Invalid excluded domain.");
    ExcludedDomain row{*domain, currentTimeMs()};
    saveRecord(db, row);
}

void removeExcludedDomain(Connection& db, std::string_view text) {
    const std::string typed = text::lowercased(text::trimmed(text));
    const auto canonical = normalizeExcludedDomain(text);
    std::set<std::string> candidates;
    if (!typed.empty()) candidates.insert(typed);
    if (canonical) candidates.insert(*canonical);
    for (const auto& candidate : candidates) deleteRecordByKey<ExcludedDomain>(db, candidate);
    if (!canonical) return;
    // Rows stored before the one-time pass may spell the same domain differently.
    for (const auto& stored : db.fetchColumn<std::string>("SELECT domain FROM excluded_domains")) {
        if (normalizeExcludedDomain(stored) == canonical) deleteRecordByKey<ExcludedDomain>(db, stored);
    }
}

ExcludedDomainNormalizationStats normalizeStoredExcludedDomains(Connection& db) {
    if (fetchSettingValue(db, kExcludedDomainsNormalizedKey) == "1") return {0, 0, true};

    auto rows = fetchExcludedDomains(db);
    // Oldest first, rows without a time last: the oldest row of a domain survives.
    std::sort(rows.begin(), rows.end(), [](const ExcludedDomain& a, const ExcludedDomain& b) {
        const auto at = a.addedAt.value_or(std::numeric_limits<std::int64_t>::max());
        const auto bt = b.addedAt.value_or(std::numeric_limits<std::int64_t>::max());
        return at != bt ? at < bt : a.domain < b.domain;
    });
    std::vector<std::string> removals;
    std::map<std::string, const ExcludedDomain*> survivors;  // by canonical form
    std::vector<std::pair<const ExcludedDomain*, std::string>> rewrites;
    for (const auto& row : rows) {
        auto canonical = normalizeExcludedDomain(row.domain);
        if (!canonical || survivors.contains(*canonical)) {
            removals.push_back(row.domain);
            continue;
        }
        survivors.emplace(*canonical, &row);
        if (*canonical != row.domain) rewrites.emplace_back(&row, std::move(*canonical));
    }
    for (const auto& domain : removals) deleteRecordByKey<ExcludedDomain>(db, domain);
    for (const auto& [row, canonical] : rewrites) {
        deleteRecordByKey<ExcludedDomain>(db, row->domain);
        ExcludedDomain rewritten{canonical, row->addedAt};
        saveRecord(db, rewritten);
    }
    saveSettingValue(db, kExcludedDomainsNormalizedKey, "1");
    return {static_cast<std::int64_t>(removals.size()), static_cast<std::int64_t>(rewrites.size()), false};
}

std::vector<ExcludedDomain> fetchExcludedDomains(Connection& reader) {
    return fetchAllRecords<ExcludedDomain>(reader);
}

std::set<std::string> fetchNormalizedExcludedDomains(Connection& reader) {
    std::set<std::string> domains;
    for (const auto& stored : excludedEntries(reader, "SELECT domain, typeof(domain) FROM excluded_domains")) {
        if (auto canonical = normalizeExcludedDomain(stored)) domains.insert(std::move(*canonical));
    }
    return domains;
}

std::vector<ExcludedDomain> loadExcludedDomainsNormalizingFirst(DatabaseManager& manager) {
    manager.requireWriter()->write([](Connection& db) { normalizeStoredExcludedDomains(db); });
    return manager.requireReader()->read([](Connection& reader) { return fetchExcludedDomains(reader); });
}

std::set<std::string> fetchExcludedAppBundleIDs(Connection& reader) {
    const auto ids = excludedEntries(reader, "SELECT app_bundle_id, typeof(app_bundle_id) FROM excluded_apps");
    return {ids.begin(), ids.end()};
}

std::vector<ExcludedApp> fetchExcludedApps(Connection& reader) {
    return fetchAllRecords<ExcludedApp>(reader);
}

void addExcludedApp(Connection& db, const std::string& bundleId, const std::optional<std::string>& appName) {
    ExcludedApp row{bundleId, appName, currentTimeMs()};
    saveRecord(db, row);
}

bool removeExcludedApp(Connection& db, const std::string& bundleId) {
    return deleteRecordByKey<ExcludedApp>(db, bundleId);
}

}  // namespace tarnwick::exclusion_queries
