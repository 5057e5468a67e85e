#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/AccessibilityMonitor.hpp"
#include "platform/ActiveWindowMonitor.hpp"

namespace tarnwick {

class BrowserProfilePrivacy;

// The active window of a Wayland session, where no program learns which
// window another has active: the window that holds the focused object the
// accessibility bus reports, and its program. The application is named from
// the accessible application's name and the process name through the same
// application table as on X11. A focused program whose toolkit does not report
// its keys to the bus (GTK 4), or a focus no program on the bus holds, is a
// window whose keys are not visible.
//
// Follows `accessibility` (which must outlive it) on that monitor's thread.
class AtspiActiveWindowMonitor final : public ActiveWindowMonitor {
public:
    explicit AtspiActiveWindowMonitor(AccessibilityMonitor& accessibility);
    // `browserSettings` reads the browsers' own settings.
    AtspiActiveWindowMonitor(AccessibilityMonitor& accessibility, std::unique_ptr<BrowserProfilePrivacy> browserSettings);
    ~AtspiActiveWindowMonitor() override;

    ActiveWindow current() const override;
    std::int32_t currentProcessId() const override { return pid_.load(std::memory_order_relaxed); }
    BrowserSettingsPrivacy browserSettingsPrivacy(std::int32_t processId, std::string_view applicationId) const override;

    // The window a focus reading stands for (also for tests).
    static ActiveWindow windowFor(const FocusedElement& focus);
    // Whether a toolkit sends the keys it handles to the bus's registry.
    static bool toolkitReportsKeys(const std::string& toolkit, const std::string& version);

private:
    void follow(const FocusedElement& focus);

    mutable std::mutex mutex_;
    ActiveWindow current_;
    std::atomic<std::int32_t> pid_{0};
    std::unique_ptr<BrowserProfilePrivacy> browserSettings_;
    ScopedConnection focusConnection_;
};

}  // namespace tarnwick
