#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ActiveWindowMonitor.hpp"

namespace tarnwick {

class BrowserProfilePrivacy;
class XcbEventLoop;

// Follows _NET_ACTIVE_WINDOW on the root window (set by the window manager)
// and reads WM_CLASS, _NET_WM_PID and the title of the window it names; the
// window's process is watched through a pidfd, so its exit is seen at once.
// The program's own windows are recognised by the process the X server says
// made them (the X-Resource extension), never by what a window says of
// itself; a dialog another process shows for one of them counts as ours only
// when that process is the desktop's portal.
// Runs on a thread of its own ("Tarnwick.Windows").
class X11ActiveWindowMonitor final : public ActiveWindowMonitor {
public:
    X11ActiveWindowMonitor();
    // `browserSettings` reads the browsers' own settings.
    explicit X11ActiveWindowMonitor(std::unique_ptr<BrowserProfilePrivacy> browserSettings);
    ~X11ActiveWindowMonitor() override;

    ActiveWindow current() const override;
    std::int32_t currentProcessId() const override { return pid_.load(std::memory_order_relaxed); }
    std::vector<std::string> processArguments(std::int32_t processId) const override;
    BrowserSettingsPrivacy browserSettingsPrivacy(std::int32_t processId, std::string_view applicationId) const override;
    std::string unavailableReason() const { return reason_; }

private:
    static constexpr int kMaxTransientChain = 4;
    void readActiveWindow();
    void readTitle();
    std::int32_t windowProcessId(std::uint32_t window);
    // The process of the X client that made `window`, as the server knows
    // it; 0 when it cannot say (no X-Resource extension, a remote client).
    std::int32_t creatorProcessId(std::uint32_t window);
    bool isOwnWindow(std::uint32_t window);
    bool isPortalDialogForOwnWindow(std::uint32_t window);
    void watchProcess(std::int32_t pid);
    std::string windowTitle(std::uint32_t window);

    std::unique_ptr<XcbEventLoop> loop_;
    std::unique_ptr<BrowserProfilePrivacy> browserSettings_;
    std::string reason_;
    std::uint32_t activeAtom_ = 0, pidAtom_ = 0, nameAtom_ = 0, utf8Atom_ = 0, gtkIdAtom_ = 0;
    bool hasResourceExtension_ = false;  // X-Resource 1.2, which names a client's process
    // Loop thread only:
    std::uint32_t window_ = 0;
    int pidFd_ = -1;
    std::int32_t watchedPid_ = 0;
    std::string watchedApplication_;

    mutable std::mutex mutex_;
    ActiveWindow current_;
    std::atomic<std::int32_t> pid_{0};
};

}  // namespace tarnwick
