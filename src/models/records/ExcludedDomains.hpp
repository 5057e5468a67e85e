#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/records/SettingsRecords.hpp"

namespace tarnwick {

// The normalised form of an excluded domain, or none when the text is not
// one. The capture side owns the rule; callers pass it in.
using ExcludedDomainNormalizer = std::function<std::optional<std::string>(std::string_view)>;

namespace ExcludedDomains {

// Marks, in settings, that the stored domains have been brought to normal form.
inline constexpr std::string_view kNormalizedMarkerKey = "excluded_domains_normalized_v1";

// Saves the domain of `input` in normal form with `addedAt` = `nowMs` (a
// domain already listed only gets the new time). Input that does not
// normalise throws `DatabaseError` (SQLITE_ERROR) "Invalid excluded domain."
// and writes nothing.
void save(Connection& db, std::string_view input, std::int64_t nowMs, const ExcludedDomainNormalizer& normalize);

// Once per database: rewrites the stored domains into normal form, deleting
// rows that do not normalise and rows whose normal form an earlier row already
// holds. Run inside a write; returns false when the marker says it was done.
bool normalizeStored(Connection& db, const ExcludedDomainNormalizer& normalize);

// The stored domains alone.
std::vector<std::string> fetchDomains(Connection& db);

}  // namespace ExcludedDomains
}  // namespace tarnwick
