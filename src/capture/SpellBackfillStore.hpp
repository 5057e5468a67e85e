#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// What the one-time misspelling repairs read and write in the database. They
// walk the word events in id order, one short page at a time, so that no read
// or write holds the database long and memory does not grow with the history.
// Every operation throws on a database error.
class SpellBackfillStore {
public:
    virtual ~SpellBackfillStore() = default;

    struct Candidate {
        std::int64_t eventID = 0;
        std::string word;
        std::string day;  // the local day of the event ("YYYY-MM-DD"), whose counts a change recounts
        bool misspelled = false;  // its flag as read
    };
    struct Page {
        std::vector<Candidate> candidates;
        std::int64_t lastEventID = 0;  // where the next page starts
        bool finished = false;         // no word event after `lastEventID`
    };
    // How much one page may read: it ends at whichever comes first; then, up
    // to `dayEndRows` more, at the end of its last event's day, so that a
    // day's changes go in one write that recounts it once.
    struct PageBound {
        std::chrono::milliseconds time{40};
        std::size_t rows = 2000;
        std::size_t dayEndRows = 0;
    };

    // Rows of the `settings` table (the completion markers and the progress).
    virtual std::optional<std::string> settingValue(const std::string& key) = 0;
    virtual void setSettingValue(const std::string& value, const std::string& key) = 0;

    // Passive word events after `afterEventID`, in id order: those not marked
    // misspelled, of 3 characters or more, typed outside the given
    // applications; or those marked misspelled.
    virtual Page readMisspellingCandidates(std::int64_t afterEventID,
                                           const std::vector<std::string>& excludedBundleIds, PageBound bound) = 0;
    virtual Page readFalsePositiveCandidates(std::int64_t afterEventID, PageBound bound) = 0;
    // The candidates of either, each with its flag: for the walk that does
    // both repairs at once.
    virtual Page readRepairCandidates(std::int64_t afterEventID, const std::vector<std::string>& excludedBundleIds,
                                      PageBound bound) = 0;

    // One write transaction each: change the flag of those of the events that
    // still qualify, recount the daily misspelled words of their days, and
    // save `progress` under `progressKey`. Returns the word events changed.
    virtual std::int64_t markMisspelled(const std::vector<std::int64_t>& eventIDs,
                                        const std::vector<std::string>& excludedBundleIds,
                                        const std::string& progressKey, std::int64_t progress) = 0;
    virtual std::int64_t clearMisspelled(const std::vector<std::int64_t>& eventIDs, const std::string& progressKey,
                                         std::int64_t progress) = 0;
    // Both in one transaction, which recounts each day once.
    struct RepairCounts {
        std::int64_t marked = 0, cleared = 0;
    };
    virtual RepairCounts repairFlags(const std::vector<std::int64_t>& markIDs, const std::vector<std::int64_t>& clearIDs,
                                     const std::vector<std::string>& excludedBundleIds, const std::string& progressKey,
                                     std::int64_t progress) = 0;
};

}  // namespace tarnwick
