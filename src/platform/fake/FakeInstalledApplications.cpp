#include "platform/fake/FakeInstalledApplications.hpp"

namespace tarnwick {

void FakeInstalledApplications::install(const std::string& applicationID, std::optional<std::string> displayName,
                                        std::optional<std::string> iconName) {
    std::lock_guard lock(mutex_);
    installed_[applicationID] = {std::move(displayName), std::move(iconName)};
}

void FakeInstalledApplications::uninstall(const std::string& applicationID) {
    std::lock_guard lock(mutex_);
    installed_.erase(applicationID);
}

std::optional<InstalledApplication> FakeInstalledApplications::find(const std::vector<std::string>& applicationIDs) {
    std::lock_guard lock(mutex_);
    for (const auto& id : applicationIDs) {
        auto it = installed_.find(id);
        if (it != installed_.end()) return InstalledApplication{"/fake/" + id + ".desktop", it->second.first, it->second.second};
    }
    return std::nullopt;
}

}  // namespace tarnwick
