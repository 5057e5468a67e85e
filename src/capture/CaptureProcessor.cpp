#include "capture/CaptureProcessor.hpp"

#include <cmath>
#include <stdexcept>

#include "capture/PrivacySettings.hpp"
#include "capture/SessionBoundaryTimeSource.hpp"
#include "diagnostics/AppLog.hpp"
#include "models/queries/TypingBurstQueries.hpp"
#include "models/records/TypingBurst.hpp"
#include "platform/ActiveWindowMonitor.hpp"
#include "platform/VirtualKeyCode.hpp"
#include "shared/Formatters.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/Preferences.hpp"
#include "shared/UnicodeText.hpp"
#include "shared/UserActivity.hpp"

namespace tarnwick {
namespace {

// The private-use range where function keys (arrows, F-keys, Home, End) put
// their characters.
bool isFunctionKeyScalar(char32_t c) { return c >= 0xF700 && c <= 0xF8FF; }

}  // namespace

std::shared_ptr<CaptureProcessor> CaptureProcessor::create(Dependencies dependencies) {
    std::shared_ptr<CaptureProcessor> processor(new CaptureProcessor(std::move(dependencies)));
    processor->installObservers();
    return processor;
}

CaptureProcessor::CaptureProcessor(Dependencies dependencies) : deps_(std::move(dependencies)) {
    if (!deps_.db || !deps_.persistenceQueue || !deps_.wordWrite || !deps_.domainClassifierHook || !deps_.timers) {
        throw std::invalid_argument("CaptureProcessor is missing a required dependency");
    }
    if (!deps_.nowTicks) deps_.nowTicks = &MonotonicClock::nowTicks;

    ClassificationPipeline::Dependencies pipeline;
    pipeline.db = deps_.db;
    pipeline.statistics = deps_.errorTypeStatistics;
    pipeline.isFinalizeDisabled = deps_.isClassificationFinalizeDisabled;
    pipeline.classify = deps_.classify;
    pipeline.nowMs = [timers = deps_.timers] { return timers->nowEpochMs(); };
    classificationPipeline_ = std::make_shared<ClassificationPipeline>(std::move(pipeline));

    wordResultSubscription_ = fsm_.wordResultPublisher().connect([this](const WordResult& r) { handleWordResult(r); });
    fsm_.setPipelineHandle(ClassificationPipelineHandle{
        [this, pipeline = classificationPipeline_](WordCommit commit) {
            if (isTornDown_) return;
            appendDetachedHandoff([pipeline, commit = std::move(commit)]() mutable { pipeline->enqueue(std::move(commit)); });
        },
        [this, pipeline = classificationPipeline_](UUID sessionId) {
            if (isTornDown_) return;
            appendDetachedHandoff([pipeline, sessionId] { pipeline->flushSession(sessionId); });
        },
    });

    handoffQueue_ = std::make_unique<SerialQueue>("Tarnwick.CapturePipelineHandoff");
    processingQueue_ = std::make_unique<SerialQueue>("Tarnwick.CaptureProcessor");
}

CaptureProcessor::~CaptureProcessor() {
    isTornDown_ = true;
    teardown_.request_stop();
    windowSubscription_.disconnect();
    processingQueue_.reset();  // what is queued returns at once
    handoffQueue_.reset();
    if (idleTimer_) idleTimer_->cancel();
}

void CaptureProcessor::installObservers() {
    postOnProcessingQueue([this] {
        if (!isTornDown_) armIdleTimer();
    });
    if (deps_.windows) {
        // Another window or application in front ends the word session; on this
        // desktop one monitor reports both kinds of change.
        windowSubscription_ = deps_.windows->windowChanged.connect([weak = weak_from_this()](const ActiveWindow&) {
            if (auto self = weak.lock()) self->dispatchInterruption(Interruption::focusedWindowChanged);
        });
    }
}

void CaptureProcessor::enqueueKeystroke(const KeystrokeEvent& event) {
    std::shared_ptr<KeyGroup> group;
    {
        std::lock_guard lock(keyGroupMutex_);
        if (openKeyGroup_) {
            openKeyGroup_->push_back(event);
            return;
        }
        group = std::make_shared<KeyGroup>();
        group->reserve(16);
        group->push_back(event);
        openKeyGroup_ = group;
    }
    processingQueue_->async([this, group = std::move(group)] { runKeyGroup(group); });
}

void CaptureProcessor::runKeyGroup(const std::shared_ptr<KeyGroup>& group) {
    KeyGroup events;
    {
        std::lock_guard lock(keyGroupMutex_);
        if (openKeyGroup_ == group) openKeyGroup_.reset();  // later events start a group of their own
        events.swap(*group);
    }
    for (const KeystrokeEvent& event : events) {
        if (isTornDown_) return;
        handleKeystroke(event);
    }
}

void CaptureProcessor::postOnProcessingQueue(std::function<void()> work) {
    {
        std::lock_guard lock(keyGroupMutex_);
        openKeyGroup_.reset();  // events after this work must not join a group queued before it
    }
    processingQueue_->async(std::move(work));
}

void CaptureProcessor::handleInputDiscontinuity(CaptureInputDiscontinuity discontinuity) {
    postOnProcessingQueue([this, discontinuity] {
        if (!isTornDown_) handleDiscontinuity(discontinuity);
    });
}

void CaptureProcessor::requestBurstFlush() {
    postOnProcessingQueue([this] {
        if (!isTornDown_) flushTypingBurst();
    });
}

void CaptureProcessor::dispatchInterruption(Interruption) {
    // Every reason rotates the session; rotation ignores whether input is accepted.
    postOnProcessingQueue([this] {
        if (!isTornDown_) fsm_.rotateSession();
    });
}

void CaptureProcessor::syncOnProcessingQueue(const std::function<void()>& work) {
    {
        std::lock_guard lock(keyGroupMutex_);
        openKeyGroup_.reset();
    }
    processingQueue_->sync(work);
}

void CaptureProcessor::handleKeystroke(const KeystrokeEvent& event) {
    if (event.isKeyDown) user_activity::noteKeystroke();  // the history jobs make way
    if (!acceptsInputEvents_) return;
    if (event.isKeyDown) armIdleTimer();
    updateTypingBurst(event);
    fsm_.process(event);
}

void CaptureProcessor::handleDiscontinuity(CaptureInputDiscontinuity discontinuity) {
    if (!acceptsInputEvents_) return;
    flushTypingBurst();
    fsm_.reset();
    // The rest of a word whose beginning was lost is not a word; after a new
    // context the next key starts a word, whatever was lost before it.
    fsm_.setDiscardingUntilBoundary(discontinuity == CaptureInputDiscontinuity::droppedTextSegment);
}

// Each key-down only moves the idle stretch's start; the one armed timer, when
// it fires early, waits out the rest of the stretch. Cancelling and scheduling
// a timer per key woke the timer thread at every key.
void CaptureProcessor::armIdleTimer() {
    idleStretchStartTicks_ = deps_.nowTicks();
    if (!idleTimer_) scheduleIdleTimer(kSessionIdleThresholdMs);
}

void CaptureProcessor::scheduleIdleTimer(std::int64_t delayMs) {
    const std::uint64_t generation = ++idleTimerGeneration_;
    idleTimer_ = deps_.timers->schedule(
        static_cast<double>(delayMs) / 1000.0, [weak = weak_from_this(), generation] {
            auto self = weak.lock();
            if (!self) return;
            self->postOnProcessingQueue([raw = self.get(), generation] {
                if (raw->isTornDown_ || generation != raw->idleTimerGeneration_) return;
                raw->idleTimer_.reset();
                const auto idleMs = static_cast<std::int64_t>(
                    machElapsedWholeMilliseconds(raw->idleStretchStartTicks_, raw->deps_.nowTicks()));
                if (idleMs < kSessionIdleThresholdMs) {
                    raw->scheduleIdleTimer(kSessionIdleThresholdMs - idleMs);
                    return;
                }
                raw->fsm_.rotateSession();  // one rotation per idle stretch
            });
        });
}

// --- typing bursts

bool CaptureProcessor::isBurstCharacter(const KeystrokeEvent& event) {
    if (!event.character || (event.flags & EventFlags::command) != 0) return false;
    if (event.character->empty()) return true;
    for (char32_t c : text::scalars(*event.character)) {
        if (text::isControl(c) || isFunctionKeyScalar(c)) return false;
    }
    return true;
}

void CaptureProcessor::updateTypingBurst(const KeystrokeEvent& event) {
    if (!event.isKeyDown) return;
    if (lastKeystrokeMach_ != 0 && machElapsedMilliseconds(lastKeystrokeMach_, event.timestamp) > kBurstGapMs) {
        flushTypingBurst();
    }
    if (!burstStartMach_) {
        burstStartMach_ = event.timestamp;
        burstCharCount_ = 0;
    }
    burstInputSourceID_ = event.inputSourceID;
    if (isBurstCharacter(event)) ++burstCharCount_;
    lastKeystrokeMach_ = event.timestamp;
}

void CaptureProcessor::flushTypingBurst() {
    if (burstStartMach_ && burstCharCount_ >= kMinimumBurstCharacters) {
        const double durationMs = machElapsedMilliseconds(*burstStartMach_, lastKeystrokeMach_);
        const auto wholeMs = static_cast<std::int64_t>(durationMs);
        const double wpm = static_cast<double>(burstCharCount_) / 5.0 / (durationMs / 60000.0);
        if (wholeMs >= 1 && std::isfinite(wpm) && wpm <= kMaximumBurstWpm) {
            // The burst ended at its last key-down, however long ago the flush
            // came (a gap closes a burst only at the next key).
            const std::int64_t now = deps_.timers->nowEpochMs();
            const auto sinceLastKey =
                static_cast<std::int64_t>(machElapsedWholeMilliseconds(lastKeystrokeMach_, deps_.nowTicks()));
            const std::int64_t end = now - sinceLastKey;
            TypingBurst burst;
            burst.date = formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(end)));
            burst.startTs = wholeMs < end ? end - wholeMs : end;
            burst.endTs = end;
            burst.charCount = burstCharCount_;
            burst.wpm = wpm;
            burst.inputSourceId = burstInputSourceID_.value_or("");
            deps_.persistenceQueue->enqueueBurstWrite(kBurstWriteBytes, [db = deps_.db, burst] {
                try {
                    typing_burst_queries::insertTypingBurst(*db, burst);
                    return CaptureWriteQueue::Signal::healthy;
                } catch (...) {
                    AppLog::error(AppLogEventID::captureCoordinatorFailedToSaveTypingBurstCharsMs, {},
                                  std::current_exception());
                    return CaptureWriteQueue::Signal::unhealthy;
                }
            });
        }
    }
    burstStartMach_.reset();
    burstCharCount_ = 0;
    burstInputSourceID_.reset();
}

// --- preferences

bool CaptureProcessor::readCaptureEnabledPreference(const Preferences& preferences) {
    return PrivacySettings::captureEnabled(preferences);
}

bool CaptureProcessor::readReplayPersistenceEnabledPreference(const Preferences& preferences) {
    return PrivacySettings::replayPersistenceEnabled(preferences);
}

}  // namespace tarnwick
