#pragma once

#include <atomic>
#include <memory>
#include <span>
#include <string_view>
#include <thread>

#include "platform/SessionMonitor.hpp"

namespace tarnwick {

// A screen locker that speaks one of the screen-saver interfaces on the
// session bus (GetActive, ActiveChanged).
struct ScreenSaverService {
    std::string_view name;
    std::string_view path;
    std::string_view interface;
};

// The lock state and sleep of the login session: logind's LockedHint and
// PrepareForSleep on the system bus, the screen savers on the session bus,
// whichever the session has, and a screen locker of this user running (looked
// for every second: a Wayland locker tells no bus). Runs on a thread of its own ("Tarnwick.Session")
// with private bus connections. A lock service that owns its name but does
// not answer within the time-out counts as locked, and is asked again every
// few seconds until it answers.
class DesktopSessionMonitor final : public SessionMonitor {
public:
    static constexpr int callTimeoutMs = 1000;
    static constexpr int silentRetryMs = 2000;

    DesktopSessionMonitor();
    ~DesktopSessionMonitor() override;

    bool isLocked() const override { return locked_.load(); }

    static std::span<const ScreenSaverService> screenSavers();
    // A process name of a screen locker that runs only while it locks.
    static bool isScreenLockerName(std::string_view processName);
    // Whether such a locker of this user runs now, on this session's display.
    static bool screenLockerRunning();

private:
    struct Buses;
    void run();
    void setLocked(bool locked);

    std::unique_ptr<Buses> buses_;
    std::atomic<bool> locked_{false};
    std::thread thread_;
};

}  // namespace tarnwick
