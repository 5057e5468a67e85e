#pragma once

#include <memory>

#include "capture/SpellBackfillStore.hpp"

namespace tarnwick {

class DatabaseManager;

// The misspelling repairs' reads and writes on the encrypted database: marker
// reads and selections as scheduled reads (the calling task's intent), marker
// writes and each update with its daily recount as one counted write of the
// manager's writer. Blocks: never call it on the GUI thread. Every operation
// throws the manager's unavailable error when the database is not running.
class DatabaseSpellBackfillStore final : public SpellBackfillStore {
public:
    explicit DatabaseSpellBackfillStore(std::shared_ptr<DatabaseManager> manager) : manager_(std::move(manager)) {}

    std::optional<std::string> settingValue(const std::string& key) override;
    void setSettingValue(const std::string& value, const std::string& key) override;
    std::vector<std::string> selectMisspellingCandidates(const std::vector<std::string>& excludedBundleIds) override;
    std::vector<std::string> selectFalsePositiveCandidates() override;
    std::int64_t markMisspelled(const std::vector<std::string>& words,
                                const std::vector<std::string>& excludedBundleIds) override;
    std::int64_t clearMisspelled(const std::vector<std::string>& words) override;

private:
    std::shared_ptr<DatabaseManager> manager_;
};

}  // namespace tarnwick
