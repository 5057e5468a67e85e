#include "capture/CaptureSettingsSource.hpp"

#include <stdexcept>

#include "capture/KeystrokeCapture.hpp"
#include "diagnostics/CaughtError.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/NotificationCenter.hpp"
#include "shared/TaskPool.hpp"
#include "vocabulary/NormalizeExcludedDomain.hpp"

namespace tarnwick {

std::set<std::string> InMemoryCaptureSettingsSource::excludedAppIds() {
    std::lock_guard lock(mutex_);
    if (fail_) throw std::runtime_error("capture settings unavailable");
    return apps_;
}

std::set<std::string> InMemoryCaptureSettingsSource::excludedDomains() {
    std::lock_guard lock(mutex_);
    if (fail_) throw std::runtime_error("capture settings unavailable");
    std::set<std::string> out;
    for (const auto& d : domains_)
        if (auto n = normalizeExcludedDomain(d)) out.insert(*n);
    return out;
}

void InMemoryCaptureSettingsSource::setExcludedAppIds(std::set<std::string> ids) {
    std::lock_guard lock(mutex_);
    apps_ = std::move(ids);
}

void InMemoryCaptureSettingsSource::setExcludedDomains(std::set<std::string> domains) {
    std::lock_guard lock(mutex_);
    domains_ = std::move(domains);
}

void InMemoryCaptureSettingsSource::failReads(bool fail) {
    std::lock_guard lock(mutex_);
    fail_ = fail;
}

CaptureExclusionSync::CaptureExclusionSync(std::shared_ptr<KeystrokeCapture> capture,
                                           std::shared_ptr<CaptureSettingsSource> source, MainThreadExecutor& mainThread,
                                           NotificationCenter& notifications)
    : capture_(capture), source_(std::move(source)), mainThread_(mainThread) {
    observer_ = notifications.observe(Notifications::excludedAppsDidChange, [this](const void*) { reload(); });
}

void CaptureExclusionSync::reload() {
    mainThread_.runOrPost([weak = capture_] {
        auto capture = weak.lock();
        if (!capture) return;
        capture->setExcludedAppsPolicyReady(false);
        capture->setExcludedDomainsPolicyReady(false);
        capture->updateCaptureStatus(capture->frontAppBundleId());
    });
    MainThreadExecutor* main = &mainThread_;
    TaskPool::shared().submit(TaskPriority::utility, [weak = capture_, source = source_, main] {
        std::set<std::string> apps, domains;
        try {
            apps = source->excludedAppIds();
            domains = source->excludedDomains();
        } catch (const std::exception& error) {
            logCaughtError("capture_settings_source.excluded_lists", error);
            return;  // both lists stay "not ready": capture stays paused until a reload succeeds
        }
        main->post([weak, apps = std::move(apps), domains = std::move(domains)]() mutable {
            auto capture = weak.lock();
            if (!capture) return;
            capture->updateExcludedApps(std::move(apps));
            capture->updateExcludedDomains(std::move(domains));
            capture->requestPrivacyRefresh(true, PrivacyRefreshReason::manual);
        });
    });
}

}  // namespace tarnwick
