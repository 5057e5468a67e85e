#pragma once

// A counter raised by every write that changes the overview projection's
// inputs or rows without moving its watermarks (days re-projected in place, a
// reset of the statistics): a refresh that read before such a write must not
// apply what it read.
#include <string>

#include "models/records/SettingsRecords.hpp"

namespace tarnwick {
class Connection;
}

namespace tarnwick::overview_projection_revision {

inline constexpr const char* kKey = "overview_projection_revision";

inline std::string fetch(Connection& db) { return fetchSettingValue(db, kKey).value_or("0"); }
// The revision with the build: a copy of old rows kept for a later launch
// holds while both are unchanged (no write rewrote the rows in place, and
// no other build wrote the copy).
std::string fetchWithBuild(Connection& db);

// Inside the caller's write.
inline void raise(Connection& db) {
    db.run("INSERT INTO settings (key, value) VALUES (?, '1')\n"
           "ON CONFLICT(key) DO UPDATE SET value = CAST(value AS INTEGER) + 1",
           std::string(kKey));
}

}  // namespace tarnwick::overview_projection_revision
