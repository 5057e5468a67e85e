// What the capture processor does with a finished word, the ordered hand-off
// to classification, and the shutdown drain.
#include <algorithm>

#include "capture/CaptureProcessor.hpp"
#include "capture/DurableWordCommitGate.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

std::string joinedCharacters(const std::vector<std::string>& characters) {
    std::string out;
    for (const auto& c : characters) out += c;
    return out;
}

constexpr std::int64_t kRetainedBytesPerKeystroke = 48;

std::int64_t estimatedRetainedBytes(const WordPersistencePayload& payload) {
    return static_cast<std::int64_t>(payload.currentBuffer.size() + payload.originalBuffer.size() +
                                     payload.appBundleId.value_or("").size() + payload.inputSourceID.size()) +
           kRetainedBytesPerKeystroke * static_cast<std::int64_t>(payload.keystrokes.size());
}

}  // namespace

WordPersistencePayload WordPersistencePayload::from(const WordAttempt& attempt) {
    WordPersistencePayload payload;
    payload.currentBuffer = joinedCharacters(attempt.currentBuffer);
    payload.originalBuffer = joinedCharacters(attempt.originalBuffer);
    payload.keystrokes = attempt.keystrokes;
    payload.hadCorrections = attempt.hadCorrections;
    payload.wasAutocomplete = attempt.wasAutocomplete;
    payload.startTimestamp = attempt.startTimestamp;
    payload.appBundleId = attempt.appBundleId;
    payload.inputSourceID = attempt.inputSourceID;
    payload.attemptID = attempt.attemptID;
    payload.sessionID = attempt.sessionID;
    return payload;
}

void CaptureProcessor::handleWordResult(const WordResult& result) {
    if (result.kind != WordResult::Kind::committed && result.kind != WordResult::Kind::corrected) return;
    auto payload = std::make_shared<const WordPersistencePayload>(WordPersistencePayload::from(*result.attempt));
    auto domain = std::make_shared<FrozenDomainClassification>();
    auto gate = std::make_shared<DurableWordCommitGate>();

    // The chain position is taken before the write is queued, so words reach
    // classification in the order they were finished.
    appendDetachedHandoff([gate, pipeline = classificationPipeline_, stop = teardown_.get_token()] {
        if (auto commit = gate->value(stop)) pipeline->enqueue(std::move(*commit));
    });

    auto operation = [payload, domain, gate, write = deps_.wordWrite, hook = deps_.domainClassifierHook] {
        if (text::characterCount(payload->currentBuffer) > kMaximumStoredWordLength) {
            return CaptureWriteQueue::Signal::none;
        }
        const std::string typingDomain =
            domain->resolve([&] { return hook(payload->appBundleId, payload->currentBuffer); });
        WordPersistenceOutcome outcome = write(*payload, typingDomain);
        gate->setCandidate(std::move(outcome.commit));
        return outcome.signal;
    };
    const bool admitted = deps_.persistenceQueue->enqueueWordEventWrite(
        estimatedRetainedBytes(*payload), std::move(operation),
        [gate](CaptureWriteQueue::Signal signal) { gate->complete(signal); });
    if (!admitted) {
        gate->complete(CaptureWriteQueue::Signal::unhealthy);
        AppLog::error(AppLogEventID::captureCoordinatorCapturePersistenceRejectedACompletedWordCaptureIsFailClosed);
    }
}

std::shared_future<void> CaptureProcessor::appendPipelineHandoff(std::function<void()> body) {
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> task = done->get_future().share();
    postHandoff([this, body = std::move(body), done] {
        if (!isTornDown_) {
            try {
                body();
            } catch (...) {
                // The hand-off's end: classification reports its own failures; the chain goes on.
                logCaughtError("capture_processor_handoff.pipeline");
            }
        }
        done->set_value();
    });
    return task;
}

void CaptureProcessor::appendDetachedHandoff(std::function<void()> body) {
    postHandoff([this, body = std::move(body)] {
        if (isTornDown_) return;
        try {
            body();
        } catch (...) {
            // The hand-off's end: classification reports its own failures; the chain goes on.
            logCaughtError("capture_processor_handoff.detached");
        }
    });
}

// Hand-offs that wait for the chain's thread are taken as one group, which
// wakes that thread once; every hand-off passes through here, so order holds.
void CaptureProcessor::postHandoff(std::function<void()> task) {
    std::shared_ptr<HandoffGroup> group;
    {
        std::lock_guard lock(handoffGroupMutex_);
        if (openHandoffGroup_) {
            openHandoffGroup_->push_back(std::move(task));
            return;
        }
        group = std::make_shared<HandoffGroup>();
        group->push_back(std::move(task));
        openHandoffGroup_ = group;
    }
    handoffQueue_->async([this, group = std::move(group)] {
        HandoffGroup tasks;
        {
            std::lock_guard lock(handoffGroupMutex_);
            if (openHandoffGroup_ == group) openHandoffGroup_.reset();
            tasks.swap(*group);
        }
        for (auto& task : tasks) task();
    });
}

bool CaptureProcessor::awaitCompletion(const std::shared_future<void>& task, std::chrono::milliseconds timeout) {
    if (timeout <= std::chrono::milliseconds::zero()) return false;
    return task.wait_for(timeout) == std::future_status::ready;
}

void CaptureProcessor::stopAcceptingInput() {
    syncOnProcessingQueue([this] {
        acceptsInputEvents_ = false;
        flushTypingBurst();
    });
}

CapturePipelineDrainReport CaptureProcessor::drainForShutdown(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + timeout;

    stopAcceptingInput();
    CaptureWriteQueue& queue = *deps_.persistenceQueue;
    queue.shutdown();

    CapturePipelineDrainReport report;
    report.pendingBefore = queue.pendingWriteCount();
    const bool emptied = queue.drain(timeout, std::chrono::milliseconds(10));
    report.pendingAfter = queue.pendingWriteCount();
    if (emptied) {
        // The last words of every session, before the database closes.
        auto flush = appendPipelineHandoff([pipeline = classificationPipeline_] { pipeline->flushAll(); });
        const auto remaining = std::max(Clock::duration::zero(), deadline - Clock::now());
        report.didDrain = awaitCompletion(flush, std::chrono::duration_cast<std::chrono::milliseconds>(remaining));
    }
    const auto counters = queue.counters();
    report.droppedCount = counters.rejectedWordEvents + counters.rejectedBursts + counters.rejectedDuringShutdown +
                          counters.failedWordEvents + counters.failedBursts;
    report.failedWordCount = counters.failedWordEvents;
    report.failedBurstCount = counters.failedBursts;
    report.durationMilliseconds = std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    return report;
}

}  // namespace tarnwick
