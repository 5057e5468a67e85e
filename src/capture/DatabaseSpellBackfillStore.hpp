#pragma once

#include <memory>

#include "capture/SpellBackfillStore.hpp"

namespace tarnwick {

class DatabaseManager;

// The misspelling repairs' reads and writes on the encrypted database: marker
// reads and candidate pages as scheduled reads (the calling task's intent),
// marker writes and each batch (flags, day recounts, progress) as one counted
// write of the manager's writer. Blocks: never call it on the GUI thread. Every
// operation throws the manager's unavailable error when the database is not
// running, and SQLITE_INTERRUPT when quitting stops it.
class DatabaseSpellBackfillStore final : public SpellBackfillStore {
public:
    explicit DatabaseSpellBackfillStore(std::shared_ptr<DatabaseManager> manager) : manager_(std::move(manager)) {}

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
    auto write(Apply apply);

    std::shared_ptr<DatabaseManager> manager_;
};

}  // namespace tarnwick
