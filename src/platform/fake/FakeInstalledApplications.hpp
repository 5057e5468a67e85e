#pragma once

#include <map>
#include <mutex>

#include "platform/InstalledApplications.hpp"

namespace tarnwick {

// Installed applications for tests: `install` an id, with or without a name.
class FakeInstalledApplications final : public InstalledApplications {
public:
    void install(const std::string& applicationID, std::optional<std::string> displayName,
                 std::optional<std::string> iconName = std::nullopt);
    void uninstall(const std::string& applicationID);

    std::optional<InstalledApplication> find(const std::vector<std::string>& applicationIDs) override;

private:
    std::mutex mutex_;
    std::map<std::string, std::pair<std::optional<std::string>, std::optional<std::string>>> installed_;  // name, icon
};

}  // namespace tarnwick
