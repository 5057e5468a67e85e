#include "capture/SessionBoundaryTimeSource.hpp"

#include <algorithm>
#include <atomic>

#include "capture/CaptureTimer.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick {
namespace {

class TimerToken final : public SessionBoundaryTimerToken {
public:
    TimerToken(CaptureTimer& timer, std::shared_ptr<std::atomic<bool>> cancelled)
        : timer_(timer), cancelled_(std::move(cancelled)) {}
    void cancel() override {
        cancelled_->store(true);
        timer_.cancel(token);
    }
    CaptureTimer::Token token = 0;

private:
    CaptureTimer& timer_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace

std::int64_t SystemSessionBoundaryTimeSource::nowEpochMs() { return currentTimeMs(); }

std::unique_ptr<SessionBoundaryTimerToken> SystemSessionBoundaryTimeSource::schedule(double seconds,
                                                                                     std::function<void()> callback) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto token = std::make_unique<TimerToken>(timer_, cancelled);
    MainThreadExecutor* main = &mainThread_;
    token->token = timer_.schedule(std::max(seconds, 0.0), [main, cancelled, callback = std::move(callback)] {
        main->post([cancelled, callback] {
            if (!cancelled->load()) callback();
        });
    });
    return token;
}

}  // namespace tarnwick
