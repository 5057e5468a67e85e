#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "models/records/SettingsRecords.hpp"

namespace tarnwick {
class Connection;
class DatabaseManager;
}

namespace tarnwick::exclusion_queries {

// The exclusion lists: the applications and web domains whose typing is
// never recorded.
//
// Functions of the connection the caller holds, except the load, which
// takes the writer and then the reader itself. Domains are stored and
// compared in the form of `normalizeExcludedDomain`.

inline constexpr const char* kExcludedDomainsNormalizedKey = "excluded_domains_normalized_v1";
struct ExcludedDomainNormalizationStats {
    std::int64_t removed = 0;    // rows deleted as invalid or duplicate
    std::int64_t rewritten = 0;  // rows whose stored text became the canonical form
    bool skipped = false;        // the pass had already run
    bool operator==(const ExcludedDomainNormalizationStats&) const = default;
};
// Saves the canonical form with the current time (an existing row only
// gets the new time); a text without one throws `DatabaseError`
// (SQLITE_ERROR) "Invalid excluded domain." and writes nothing.
void addExcludedDomain(Connection& db, std::string_view text);
// Deletes the row of the text as typed and of its canonical form, and
// every stored row whose canonical form is the same.
void removeExcludedDomain(Connection& db, std::string_view text);
// Once per database: brings stored rows to the canonical form, the oldest
// row of each form surviving; rows without a form are deleted.
ExcludedDomainNormalizationStats normalizeStoredExcludedDomains(Connection& db);
std::vector<ExcludedDomain> fetchExcludedDomains(Connection& reader);
std::set<std::string> fetchNormalizedExcludedDomains(Connection& reader);
// The pass in one write of `manager`, then every row in one read; throws the
// gates' error when it is not running.
std::vector<ExcludedDomain> loadExcludedDomainsNormalizingFirst(DatabaseManager& manager);
std::set<std::string> fetchExcludedAppBundleIDs(Connection& reader);
std::vector<ExcludedApp> fetchExcludedApps(Connection& reader);
void addExcludedApp(Connection& db, const std::string& bundleId, const std::optional<std::string>& appName);
// True when a row was deleted.
bool removeExcludedApp(Connection& db, const std::string& bundleId);

}  // namespace tarnwick::exclusion_queries
