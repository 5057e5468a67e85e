#include "capture/SessionBoundaryDetector.hpp"

#include <algorithm>
#include <cmath>

#include "platform/ActiveWindowMonitor.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/NotificationCenter.hpp"

namespace tarnwick {

std::shared_ptr<SessionBoundaryDetector> SessionBoundaryDetector::create(Dependencies dependencies) {
    std::shared_ptr<SessionBoundaryDetector> detector(new SessionBoundaryDetector(std::move(dependencies)));
    detector->start();
    return detector;
}

SessionBoundaryDetector::SessionBoundaryDetector(Dependencies dependencies) : deps_(std::move(dependencies)) {}

void SessionBoundaryDetector::start() {
    if (!notificationObservers_.empty()) return;
    std::weak_ptr<SessionBoundaryDetector> weak = weak_from_this();
    MainThreadExecutor* main = deps_.mainThread;
    if (deps_.workspace) {
        notificationObservers_.push_back(deps_.workspace->windowChanged.connect([weak, main](const ActiveWindow& window) {
            main->post([weak, id = window.applicationId] {
                if (auto self = weak.lock()) self->applicationSwitched(id);
            });
        }));
    }
    if (deps_.appCenter) {
        notificationObservers_.push_back(deps_.appCenter->observe(
            Notifications::captureStatusDidChange, [weak, main, statusOf = deps_.statusOf](const void* object) {
                const std::optional<CaptureStatus> status = statusOf ? statusOf(object) : std::nullopt;
                main->post([weak, status] {
                    auto self = weak.lock();
                    if (self && status == CaptureStatus::paused) self->endSession(Cause::capturePaused);
                });
            }));
    }
}

void SessionBoundaryDetector::beginSession(FocusSession session, std::optional<std::string> bundleId) {
    start();
    activeSession_ = std::move(session);
    activeSessionBundleID_ = std::move(bundleId);
    lastKeystrokeAtEpochMs_ = deps_.timeSource->nowEpochMs();
    armIdleTimer();
}

void SessionBoundaryDetector::recordKeystroke(const KeystrokeEvent& event) {
    if (!event.isKeyDown || !activeSession_) return;
    if (!activeSessionBundleID_ && event.appBundleId && !event.appBundleId->empty())
        activeSessionBundleID_ = event.appBundleId;
    lastKeystrokeAtEpochMs_ = deps_.timeSource->nowEpochMs();
    armIdleTimer();
}

void SessionBoundaryDetector::armIdleTimer() {
    if (idleTimerToken_) idleTimerToken_->cancel();
    idleTimerToken_.reset();
    if (activeSession_) scheduleIdleCheck(std::max(deps_.thresholds.sessionIdleTimeoutSeconds, 0.0));
}

void SessionBoundaryDetector::scheduleIdleCheck(double seconds) {
    std::weak_ptr<SessionBoundaryDetector> weak = weak_from_this();
    idleTimerToken_ = deps_.timeSource->schedule(seconds, [weak] {
        if (auto self = weak.lock()) self->idleCheck();
    });
}

void SessionBoundaryDetector::idleCheck() {
    if (!activeSession_) return;
    if (!lastKeystrokeAtEpochMs_) return endSession(Cause::idle);
    const std::int64_t elapsed = std::max<std::int64_t>(deps_.timeSource->nowEpochMs() - *lastKeystrokeAtEpochMs_, 0);
    const auto timeout = static_cast<std::int64_t>(std::llround(deps_.thresholds.sessionIdleTimeoutSeconds * 1000.0));
    if (timeout <= elapsed) return endSession(Cause::idle);
    scheduleIdleCheck(static_cast<double>(timeout - elapsed) / 1000.0);
}

void SessionBoundaryDetector::applicationSwitched(const std::string& bundleId) {
    if (!activeSession_ || bundleId.empty()) return;
    if (!activeSessionBundleID_ || *activeSessionBundleID_ != bundleId) endSession(Cause::applicationSwitch);
}

void SessionBoundaryDetector::applicationWillTerminate() { endSession(Cause::termination); }

void SessionBoundaryDetector::endSession(Cause cause) {
    if (!activeSession_) return;
    FocusSession finished = std::move(*activeSession_);
    activeSession_.reset();
    activeSessionBundleID_.reset();
    lastKeystrokeAtEpochMs_.reset();
    if (idleTimerToken_) idleTimerToken_->cancel();
    idleTimerToken_.reset();
    if (!finished.endTime) finished.endTime = deps_.timeSource->nowEpochMs();
    if (cause == Cause::termination) {
        const FocusSession stored =
            deps_.persistFinalizedSessionSynchronously ? deps_.persistFinalizedSessionSynchronously(finished) : finished;
        const Event event{stored};
        eventPublisher.emit(event);
        if (onEvent) onEvent(event);
        return;
    }
    const Event event{finished};
    eventPublisher.emit(event);
    if (onEvent) onEvent(event);
    if (deps_.persistFinalizedSession) {
        deps_.mainThread->post([persist = deps_.persistFinalizedSession, finished] { persist(finished); });
    }
}

}  // namespace tarnwick
