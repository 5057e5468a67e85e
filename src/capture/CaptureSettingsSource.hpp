#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "shared/Signal.hpp"

namespace tarnwick {

// Where the capture's exclusion lists are stored (the database's
// `excluded_apps` and `excluded_domains`). Reads may block and may throw
// when the store is unavailable.
class CaptureSettingsSource {
public:
    virtual ~CaptureSettingsSource() = default;
    virtual std::set<std::string> excludedAppIds() = 0;
    // Normalised with `normalizeExcludedDomain`; values that do not normalise are left out.
    virtual std::set<std::string> excludedDomains() = 0;
};

// The lists in memory, for tests and tools.
class InMemoryCaptureSettingsSource final : public CaptureSettingsSource {
public:
    std::set<std::string> excludedAppIds() override;
    std::set<std::string> excludedDomains() override;
    void setExcludedAppIds(std::set<std::string> ids);
    void setExcludedDomains(std::set<std::string> domains);  // stored as given, normalised when read
    void failReads(bool fail);

private:
    std::mutex mutex_;
    std::set<std::string> apps_;
    std::set<std::string> domains_;
    bool fail_ = false;
};

class KeystrokeCapture;
class MainThreadExecutor;
class NotificationCenter;

// Installs the stored exclusion lists into the capture: at once, and again on
// every "Tarnwick.excludedAppsDidChange". While the lists are being reloaded
// the capture treats its privacy settings as unavailable; lists that cannot
// be read keep it that way (capture stays paused) rather than recording
// without them. Reads run on the shared task pool, never on the main thread;
// the capture is touched on the main thread only.
class CaptureExclusionSync {
public:
    CaptureExclusionSync(std::shared_ptr<KeystrokeCapture> capture, std::shared_ptr<CaptureSettingsSource> source,
                         MainThreadExecutor& mainThread, NotificationCenter& notifications);
    // Marks the lists as loading, reads them and installs them; any thread.
    void reload();

private:
    std::weak_ptr<KeystrokeCapture> capture_;
    std::shared_ptr<CaptureSettingsSource> source_;
    MainThreadExecutor& mainThread_;
    ScopedConnection observer_;
};

}  // namespace tarnwick
