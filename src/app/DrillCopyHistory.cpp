#include "app/DrillCopyHistory.hpp"

namespace tarnwick {

void DrillCopyHistory::load(const std::map<std::string, std::int64_t>& storedByKey) {
    const std::string prefix(DrillResultCopy::kHistoryPrefix);
    for (const auto& [key, stamp] : storedByKey) {
        if (key.rfind(prefix, 0) != 0) continue;
        // A stamp recorded in this run is newer than the stored one.
        stamps_.try_emplace(key.substr(prefix.size()), stamp);
    }
}

std::optional<std::int64_t> DrillCopyHistory::lastShown(const std::string& id) const {
    const auto found = stamps_.find(id);
    if (found == stamps_.end() || found->second == 0) return std::nullopt;
    return found->second;
}

void DrillCopyHistory::markShown(const std::string& id, std::int64_t atMs) {
    stamps_[id] = atMs;
    if (store_) store_(std::string(DrillResultCopy::kHistoryPrefix) + id, atMs);
}

}  // namespace tarnwick
