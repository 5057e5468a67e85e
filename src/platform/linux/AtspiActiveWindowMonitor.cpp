#include "platform/linux/AtspiActiveWindowMonitor.hpp"

#include <unistd.h>

#include <string_view>
#include <vector>

#include "platform/linux/ApplicationIdTable.hpp"
#include "platform/linux/BrowserProcesses.hpp"
#include "platform/linux/BrowserProfilePrivacy.hpp"
#include "platform/linux/CredentialPrompters.hpp"
#include "platform/linux/ProcessName.hpp"

namespace tarnwick {
namespace {

// A stable, non-zero id for the window an object sits in.
std::uint64_t windowKey(const std::string& sender, const std::string& path, std::int32_t pid) {
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](std::string_view text) {
        for (const unsigned char c : text) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
        hash ^= 0xff;
        hash *= 1099511628211ull;
    };
    mix(sender);
    mix(path);
    mix(std::to_string(pid));
    return hash | 1;
}

}  // namespace

AtspiActiveWindowMonitor::AtspiActiveWindowMonitor(AccessibilityMonitor& accessibility)
    : AtspiActiveWindowMonitor(accessibility,
                               std::make_unique<BrowserProfilePrivacy>(std::vector<std::filesystem::path>{})) {}

AtspiActiveWindowMonitor::AtspiActiveWindowMonitor(AccessibilityMonitor& accessibility,
                                                   std::unique_ptr<BrowserProfilePrivacy> browserSettings)
    : browserSettings_(std::move(browserSettings)) {
    {
        std::lock_guard lock(mutex_);
        current_ = windowFor(accessibility.focusedElement());
        pid_.store(current_.processId, std::memory_order_relaxed);
    }
    focusConnection_ = accessibility.focusChanged.connect([this](const FocusedElement& focus) { follow(focus); });
}

AtspiActiveWindowMonitor::~AtspiActiveWindowMonitor() { focusConnection_ = {}; }

ActiveWindow AtspiActiveWindowMonitor::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

bool AtspiActiveWindowMonitor::toolkitReportsKeys(const std::string& toolkit, const std::string& version) {
    // GTK 4 speaks to the bus itself and reports no keys; GTK 3's bridge and
    // Qt's do. Chromium (and every Electron program, which names itself so)
    // reads the keyboard itself and hands no key to the registry. A toolkit
    // that does not say is given the benefit: its keys are seen if they
    // come, and nothing is recorded otherwise.
    if (toolkit == "GTK" || toolkit == "gtk") return !(version.size() >= 2 && version[0] >= '4' && version[1] == '.');
    if (toolkit == "Chromium" || toolkit == "chromium") return false;
    return true;
}

BrowserSettingsPrivacy AtspiActiveWindowMonitor::browserSettingsPrivacy(std::int32_t processId,
                                                                        std::string_view applicationId) const {
    return browserSettings_->privacyOf(processId, applicationId);
}

ActiveWindow AtspiActiveWindowMonitor::windowFor(const FocusedElement& focus) {
    ActiveWindow window;
    if (focus.state == FocusedElement::State::none || focus.processId <= 0) {
        window.keysNotVisible = focus.state == FocusedElement::State::none;
        return window;
    }
    window.processId = focus.processId;
    window.windowId = windowKey(focus.sender, focus.windowPath, focus.processId);
    window.title = focus.windowName;
    const std::string comm = processName(focus.processId);
    window.windowClass = focus.applicationName.empty() ? comm : focus.applicationName;
    window.windowInstance = comm;
    window.isOwnWindow = focus.processId == getpid();
    if (window.isOwnWindow) {
        window.applicationId = std::string(ApplicationIdTable::ownApplicationId);
    } else {
        const std::vector<std::string> candidates{focus.applicationName, comm};
        window.applicationId = ApplicationIdTable::resolve(candidates);
        if (const BrowserRow* browser = BrowserProcesses::browserOfProcess(focus.processId))
            window.applicationId = std::string(browser->applicationId);
    }
    const std::string_view names[] = {focus.applicationName, comm};
    window.isCredentialPrompt = CredentialPrompters::matches(names);
    window.keysNotVisible = !toolkitReportsKeys(focus.toolkitName, focus.toolkitVersion);
    return window;
}

void AtspiActiveWindowMonitor::follow(const FocusedElement& focus) {
    // A focus still being read changes nothing yet: capture holds its keys.
    if (focus.state == FocusedElement::State::resolving) return;
    const ActiveWindow next = windowFor(focus);
    bool moved, retitled;
    {
        std::lock_guard lock(mutex_);
        moved = next.windowId != current_.windowId || next.processId != current_.processId ||
                next.applicationId != current_.applicationId || next.keysNotVisible != current_.keysNotVisible;
        retitled = !moved && next.title != current_.title;
        if (!moved && !retitled) return;
        current_ = next;
        pid_.store(next.processId, std::memory_order_relaxed);
    }
    if (moved) windowChanged.emit(next);
    else titleChanged.emit(next);
}

}  // namespace tarnwick
