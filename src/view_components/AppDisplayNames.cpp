#include "view_components/AppDisplayNames.hpp"

#include <algorithm>

namespace tarnwick {
namespace {

std::string nameOfInstalled(const InstalledApplication& application) {
    std::string name = application.displayName.value_or(application.location.stem().string());
    constexpr std::string_view bundleSuffix = ".app";
    if (name.ends_with(bundleSuffix)) name.resize(name.size() - bundleSuffix.size());
    return name;
}

}  // namespace

AppDisplayNames::AppDisplayNames(std::shared_ptr<InstalledApplications> applications, DesktopIdsFor desktopIds)
    : applications_(std::move(applications)), desktopIds_(std::move(desktopIds)) {}

std::string AppDisplayNames::fallbackName(std::string_view bundleId) {
    std::string_view last;
    std::size_t start = 0;
    while (start <= bundleId.size()) {
        const std::size_t dot = std::min(bundleId.find('.', start), bundleId.size());
        if (dot > start) last = bundleId.substr(start, dot - start);
        start = dot + 1;
    }
    return std::string(last.empty() ? bundleId : last);
}

AppDisplayNames::Entry AppDisplayNames::entry(const std::string& bundleId) {
    {
        std::lock_guard lock(mutex_);
        if (const auto it = cache_.find(bundleId); it != cache_.end()) return it->second;
    }
    // The lookup reads the disk: never under the lock.
    Entry computed;
    if (applications_ && !bundleId.empty()) {
        std::vector<std::string> ids = desktopIds_ ? desktopIds_(bundleId) : std::vector<std::string>{bundleId};
        if (!ids.empty()) computed.application = applications_->find(ids);
    }
    computed.name = computed.application ? nameOfInstalled(*computed.application) : fallbackName(bundleId);
    std::lock_guard lock(mutex_);
    cache_[bundleId] = computed;
    return computed;
}

std::string AppDisplayNames::appDisplayName(const std::string& bundleId) { return entry(bundleId).name; }

std::optional<InstalledApplication> AppDisplayNames::installedApplication(const std::string& bundleId) {
    return entry(bundleId).application;
}

}  // namespace tarnwick
