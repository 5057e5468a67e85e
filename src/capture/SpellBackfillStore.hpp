#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// What the one-time misspelling repairs read and write in the database. Every
// operation throws on a database error.
class SpellBackfillStore {
public:
    virtual ~SpellBackfillStore() = default;

    // Rows of the `settings` table (the completion markers).
    virtual std::optional<std::string> settingValue(const std::string& key) = 0;
    virtual void setSettingValue(const std::string& value, const std::string& key) = 0;

    // Distinct stored words not marked misspelled, of 3 characters or more,
    // typed passively outside the given applications.
    virtual std::vector<std::string> selectMisspellingCandidates(const std::vector<std::string>& excludedBundleIds) = 0;
    // Distinct stored words marked misspelled, typed passively.
    virtual std::vector<std::string> selectFalsePositiveCandidates() = 0;

    // One write transaction each: change the flags of the words' passive
    // events, then recount the daily misspelled words. Returns the number of
    // word events changed.
    virtual std::int64_t markMisspelled(const std::vector<std::string>& words,
                                        const std::vector<std::string>& excludedBundleIds) = 0;
    virtual std::int64_t clearMisspelled(const std::vector<std::string>& words) = 0;
};

}  // namespace tarnwick
