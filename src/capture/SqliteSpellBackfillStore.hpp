#pragma once

#include <set>
#include <string>

#include "capture/SpellBackfillStore.hpp"
#include "models/queries/SpellBackfillQueries.hpp"

namespace tarnwick {

class Connection;

// The repairs' reads and writes through `spell_backfill_queries` on one open
// connection of the database (the `settings`, `word_events` and `daily_stats`
// tables). Borrows the
// connection, which must outlive this object and be used by one thread at a
// time. Every argument is bound; the statements are fixed texts. The static
// steps run on any connection and inside the caller's transaction.
class SqliteSpellBackfillStore final : public SpellBackfillStore {
public:
    explicit SqliteSpellBackfillStore(Connection& connection) : db_(connection) {}

    // Which candidates a page reads: those of the misspelling repair, of the
    // false-positive repair, or of both.
    using Candidates = spell_backfill_queries::Candidates;
    // One page of candidates, keyset-paged on the event id.
    static Page readCandidatePage(Connection& db, Candidates which, std::int64_t afterEventID,
                                  const std::vector<std::string>& excludedBundleIds, PageBound bound);
    // Sets (`misspelled`) or clears the flag of those of `eventIDs` that still
    // qualify, recounts their days and saves the progress. No transaction of its own.
    // The recounted days are added to `recountedDays` when one is given.
    static std::int64_t applyFlagChange(Connection& db, bool misspelled, const std::vector<std::int64_t>& eventIDs,
                                        const std::vector<std::string>& excludedBundleIds,
                                        const std::string& progressKey, std::int64_t progress,
                                        std::set<std::string>* recountedDays = nullptr);
    // Both changes, then each of their days recounted once, then the progress.
    static RepairCounts applyRepair(Connection& db, const std::vector<std::int64_t>& markIDs,
                                    const std::vector<std::int64_t>& clearIDs,
                                    const std::vector<std::string>& excludedBundleIds, const std::string& progressKey,
                                    std::int64_t progress, std::set<std::string>* recountedDays = nullptr);

    std::optional<std::string> settingValue(const std::string& key) override;
    void setSettingValue(const std::string& value, const std::string& key) override;
    Page readMisspellingCandidates(std::int64_t afterEventID, const std::vector<std::string>& excludedBundleIds,
                                   PageBound bound) override;
    Page readFalsePositiveCandidates(std::int64_t afterEventID, PageBound bound) override;
    Page readRepairCandidates(std::int64_t afterEventID, const std::vector<std::string>& excludedBundleIds,
                              PageBound bound) override;
    std::int64_t markMisspelled(const std::vector<std::int64_t>& eventIDs,
                                const std::vector<std::string>& excludedBundleIds, const std::string& progressKey,
                                std::int64_t progress) override;
    std::int64_t clearMisspelled(const std::vector<std::int64_t>& eventIDs, const std::string& progressKey,
                                 std::int64_t progress) override;
    RepairCounts repairFlags(const std::vector<std::int64_t>& markIDs, const std::vector<std::int64_t>& clearIDs,
                             const std::vector<std::string>& excludedBundleIds, const std::string& progressKey,
                             std::int64_t progress) override;

private:
    template <typename Apply>
    auto inTransaction(Apply apply);

    Connection& db_;
};

}  // namespace tarnwick
