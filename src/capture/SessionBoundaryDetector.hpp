#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/records/FocusSession.hpp"
#include "capture/KeystrokeEvent.hpp"
#include "capture/SessionBoundaryTimeSource.hpp"
#include "shared/Signal.hpp"
#include "vocabulary/CaptureStatus.hpp"

namespace tarnwick {

class ActiveWindowMonitor;
class MainThreadExecutor;
class NotificationCenter;

// Decides when the current focus session ends: another application comes to
// the front, capture is paused, no key has gone down for the idle time-out, or
// the program terminates. Used on the main thread.
class SessionBoundaryDetector : public std::enable_shared_from_this<SessionBoundaryDetector> {
public:
    struct Thresholds {
        double sessionIdleTimeoutSeconds = 90;
    };
    struct Event {
        FocusSession sessionEnded;
    };
    using PersistAsync = std::function<void(const FocusSession&)>;
    // Stores the session before returning; returns the stored session.
    using PersistSync = std::function<FocusSession(const FocusSession&)>;
    // The capture status carried by a status notification's object, when the
    // object is the capture.
    using StatusOf = std::function<std::optional<CaptureStatus>(const void* object)>;

    struct Dependencies {
        Thresholds thresholds;
        ActiveWindowMonitor* workspace = nullptr;  // application activations
        NotificationCenter* appCenter = nullptr;   // capture status changes
        MainThreadExecutor* mainThread = nullptr;
        SessionBoundaryTimeSource* timeSource = nullptr;
        PersistAsync persistFinalizedSession;
        PersistSync persistFinalizedSessionSynchronously;
        StatusOf statusOf;
    };

    // Creates the detector and starts observing.
    static std::shared_ptr<SessionBoundaryDetector> create(Dependencies dependencies);

    Signal<Event> eventPublisher;
    std::function<void(const Event&)> onEvent;

    // Registers the observers once.
    void start();
    void beginSession(FocusSession session, std::optional<std::string> bundleId);
    void recordKeystroke(const KeystrokeEvent& event);
    // The program's shutdown path calls this on the main thread before the
    // database closes: the open session is completed and stored synchronously.
    void applicationWillTerminate();

    bool hasActiveSession() const { return activeSession_.has_value(); }
    const std::optional<std::string>& activeSessionBundleId() const { return activeSessionBundleID_; }

private:
    enum class Cause { idle, applicationSwitch, capturePaused, termination };
    explicit SessionBoundaryDetector(Dependencies dependencies);
    void armIdleTimer();
    void scheduleIdleCheck(double seconds);
    void idleCheck();
    void applicationSwitched(const std::string& bundleId);
    void endSession(Cause cause);

    Dependencies deps_;
    std::vector<ScopedConnection> notificationObservers_;
    std::unique_ptr<SessionBoundaryTimerToken> idleTimerToken_;
    std::optional<FocusSession> activeSession_;
    std::optional<std::string> activeSessionBundleID_;
    std::optional<std::int64_t> lastKeystrokeAtEpochMs_;
};

}  // namespace tarnwick
