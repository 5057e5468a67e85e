#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tarnwick {

class CaptureTimer;
class MainThreadExecutor;

class SessionBoundaryTimerToken {
public:
    virtual ~SessionBoundaryTimerToken() = default;
    virtual void cancel() = 0;
};

// The clock and the one-shot timers of the session boundary detector.
class SessionBoundaryTimeSource {
public:
    virtual ~SessionBoundaryTimeSource() = default;
    virtual std::int64_t nowEpochMs() = 0;
    // Calls `callback` on the main thread after `seconds` (negative: 0), unless cancelled.
    virtual std::unique_ptr<SessionBoundaryTimerToken> schedule(double seconds, std::function<void()> callback) = 0;
};

// The wall clock, and timers of the capture timer delivered on the main thread.
class SystemSessionBoundaryTimeSource final : public SessionBoundaryTimeSource {
public:
    SystemSessionBoundaryTimeSource(CaptureTimer& timer, MainThreadExecutor& mainThread)
        : timer_(timer), mainThread_(mainThread) {}
    std::int64_t nowEpochMs() override;
    std::unique_ptr<SessionBoundaryTimerToken> schedule(double seconds, std::function<void()> callback) override;

private:
    CaptureTimer& timer_;
    MainThreadExecutor& mainThread_;
};

}  // namespace tarnwick
