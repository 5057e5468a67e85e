#include "capture/FocusSessionWriter.hpp"

#include <algorithm>
#include <cassert>
#include <future>
#include <stdexcept>

#include "capture/CaptureTimer.hpp"
#include "diagnostics/AppLog.hpp"
#include "language/WordFrequencyIndex.hpp"
#include "models/ConsistencyStatistics.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/FocusSessionReadQueries.hpp"
#include "models/queries/FocusSessionWriterQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/TaskPool.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

constexpr std::int64_t kFocusPauseMinMs = 1;
constexpr std::int64_t kFocusPauseMaxMs = 5000;
constexpr std::size_t kFocusMinimumPauses = 5;
constexpr std::int64_t kFocusCommonRankLimit = 200;
constexpr std::int64_t kFocusRareRankFloor = 2000;
constexpr std::size_t kFocusMinimumCommonWords = 10;
constexpr std::size_t kFocusMinimumRareWords = 5;

std::optional<double> focusMedian(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    if (values.size() % 2 == 1) return values[mid];
    return (values[mid - 1] + values[mid]) / 2.0;
}

}  // namespace

// --- rollover providers

void FocusSessionWriter::RolloverProviders::setRatioProvider(RatioProvider provider) {
    std::lock_guard lock(lock_);
    ratioProvider_ = std::move(provider);
}

void FocusSessionWriter::RolloverProviders::setResetClosure(ResetClosure reset) {
    std::lock_guard lock(lock_);
    resetClosure_ = std::move(reset);
}

std::optional<double> FocusSessionWriter::RolloverProviders::ratio() {
    std::lock_guard lock(lock_);
    return ratioProvider_ ? ratioProvider_() : std::nullopt;
}

void FocusSessionWriter::RolloverProviders::reset() {
    ResetClosure reset;
    {
        std::lock_guard lock(lock_);
        reset = resetClosure_;
    }
    if (reset) reset();
}

// --- construction

std::shared_ptr<FocusSessionWriter> FocusSessionWriter::create(Dependencies dependencies) {
    if (!dependencies.databaseManager) throw std::invalid_argument("FocusSessionWriter needs a database manager");
    SessionBoundaryDetector::Dependencies detectorDependencies = std::move(dependencies.detectorDependencies);
    std::shared_ptr<FocusSessionWriter> writer(new FocusSessionWriter(std::move(dependencies)));
    if (!writer->detector_) writer->createDetector(std::move(detectorDependencies));
    std::weak_ptr<FocusSessionWriter> weak = writer;
    writer->detector_->onEvent = [weak](const SessionBoundaryDetector::Event&) {
        if (auto self = weak.lock()) self->state_ = Idle{};
    };
    return writer;
}

FocusSessionWriter::FocusSessionWriter(Dependencies dependencies)
    : databaseManager_(std::move(dependencies.databaseManager)),
      detector_(std::move(dependencies.detector)),
      nowEpochMilliseconds_(dependencies.nowEpochMilliseconds ? std::move(dependencies.nowEpochMilliseconds)
                                                              : std::function<std::int64_t()>(currentTimeMs)),
      rolloverProviders_(std::make_shared<RolloverProviders>()),
      mainThread_(dependencies.mainThread ? dependencies.mainThread : &MainThreadExecutor::current()),
      taskPool_(dependencies.taskPool ? dependencies.taskPool : &TaskPool::shared()) {
    rolloverProviders_->setRatioProvider(std::move(dependencies.ratioProvider));
    rolloverProviders_->setResetClosure(std::move(dependencies.resetClosure));
    auto context = std::make_shared<PersistContext>();
    context->databaseManager = databaseManager_;
    context->rolloverProviders = rolloverProviders_;
    context->taskPool = taskPool_;
    // The shared index reads its word list at first use, off the start-up path.
    context->frequencyIndex = dependencies.frequencyIndex;
    context->fetch = dependencies.fetchPassiveWordEvents
                         ? std::move(dependencies.fetchPassiveWordEvents)
                         : PassiveWordEventsFetch(focus_session_read_queries::fetchPassiveWordEvents);
    persistContext_ = std::move(context);
}

void FocusSessionWriter::createDetector(SessionBoundaryDetector::Dependencies deps) {
    deps.thresholds.sessionIdleTimeoutSeconds = kSessionIdleTimeoutSeconds;
    if (!deps.mainThread) deps.mainThread = mainThread_;
    if (!deps.timeSource) throw std::invalid_argument("FocusSessionWriter needs the detector's time source");
    deps.persistFinalizedSession = [context = persistContext_](const FocusSession& session) {
        persistFinalizedSession(context, session);
    };
    deps.persistFinalizedSessionSynchronously = [context = persistContext_](const FocusSession& session) {
        return persistFinalizedSessionSynchronously(context, session);
    };
    detector_ = SessionBoundaryDetector::create(std::move(deps));
}

void FocusSessionWriter::setRolloverProviders(RatioProvider ratioProvider, ResetClosure resetClosure) {
    rolloverProviders_->setRatioProvider(std::move(ratioProvider));
    rolloverProviders_->setResetClosure(std::move(resetClosure));
}

std::optional<std::int64_t> FocusSessionWriter::activeSessionId() const {
    if (const auto* active = std::get_if<Active>(&state_)) return active->rowId;
    return std::nullopt;
}

// --- key events and opening (main thread)

void FocusSessionWriter::recordKeystroke(const KeystrokeEvent& event) {
    if (!event.isKeyDown) return;
    if (const auto* active = std::get_if<Active>(&state_)) {
        (void)active;
        detector_->recordKeystroke(event);
        return;
    }
    appendPending(event);
    if (std::holds_alternative<Opening>(state_)) return;
    // While the database is not running an insert can only fail: keep the
    // key-downs and wait for one that arrives when it runs again.
    if (databaseManager_->lifecycleState() != DatabaseManager::LifecycleState::running) return;
    const std::int64_t startMs = nowEpochMilliseconds_();
    state_ = Opening{};
    std::weak_ptr<FocusSessionWriter> weak = weak_from_this();
    mainThread_->post([weak, startMs] {
        if (auto self = weak.lock()) self->openSession(startMs);
    });
}

void FocusSessionWriter::appendPending(const KeystrokeEvent& event) {
    if (pendingKeystrokes_.size() >= kMaxPendingKeystrokes) pendingKeystrokes_.erase(pendingKeystrokes_.begin());
    pendingKeystrokes_.push_back(event);
}

void FocusSessionWriter::openSession(std::int64_t startMs) {
    if (!std::holds_alternative<Opening>(state_) || pendingKeystrokes_.empty()) return;
    std::weak_ptr<FocusSessionWriter> weak = weak_from_this();
    taskPool_->submit(TaskPriority::utility, [weak, manager = databaseManager_, startMs, main = mainThread_] {
        std::optional<FocusSession> inserted;
        std::exception_ptr error;
        try {
            inserted = insertStartRow(*manager, startMs);
        } catch (...) {
            error = std::current_exception();
        }
        main->post([weak, inserted = std::move(inserted), error] {
            if (auto self = weak.lock()) self->finishOpen(inserted, error);
        });
    });
}

void FocusSessionWriter::finishOpen(std::optional<FocusSession> inserted, std::exception_ptr error) {
    if (error || !inserted) {
        state_ = Idle{};
        AppLog::error(AppLog::EventID::focusSessionWriterFailedToInsertFocusSessionStartRow, {}, error);
        return;
    }
    if (!inserted->id) {
        state_ = Idle{};
        AppLog::error(AppLog::EventID::focusSessionWriterFocusSessionInsertCompletedWithoutRowId);
        return;
    }
    state_ = Active{*inserted->id};
    rolloverProviders_->reset();
    std::vector<KeystrokeEvent> pending = std::move(pendingKeystrokes_);
    pendingKeystrokes_.clear();
    if (pending.empty()) {
        detector_->beginSession(*inserted, std::nullopt);
        return;
    }
    detector_->beginSession(*inserted, pending.back().appBundleId);
    for (const KeystrokeEvent& event : pending) detector_->recordKeystroke(event);
}

void FocusSessionWriter::applicationWillTerminate() { detector_->applicationWillTerminate(); }

FocusSession FocusSessionWriter::insertStartRow(DatabaseManager& databaseManager, std::int64_t startMs) {
    return databaseManager.withCountedPool([startMs](DatabasePool& pool) {
        return pool.write([startMs](Connection& db) {
            FocusSession session;
            session.startTime = startMs;
            openFocusSession(db, session);
            return session;
        });
    });
}

// --- persisting a finished session (any thread but the main one does the database work)

FocusSession FocusSessionWriter::PersistContext::persistLogged(const FocusSession& session,
                                                               std::optional<double> ratio) const {
    if (!session.id || !session.endTime) return session;
    try {
        const WordFrequencyIndex& index = frequencyIndex ? *frequencyIndex : WordFrequencyIndex::shared();
        return persistFinalized(*databaseManager, session, ratio, index, fetch);
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::focusSessionWriterFailedToPersistFinalizedFocusSession, {}, error);
    } catch (...) {
        AppLog::error(AppLog::EventID::focusSessionWriterFailedToPersistFinalizedFocusSession, {},
                      std::current_exception());
    }
    return session;
}

void FocusSessionWriter::persistFinalizedSession(const std::shared_ptr<const PersistContext>& context,
                                                 const FocusSession& session) {
    // Read now: the next session's open resets the count.
    const std::optional<double> ratio = context->rolloverProviders->ratio();
    context->taskPool->submit(TaskPriority::utility,
                              [context, session, ratio] { (void)context->persistLogged(session, ratio); });
}

FocusSession FocusSessionWriter::persistFinalizedSessionSynchronously(
    const std::shared_ptr<const PersistContext>& context, const FocusSession& session) {
    const std::optional<double> ratio = context->rolloverProviders->ratio();
    const auto deadline = std::chrono::steady_clock::now() + kSynchronousPersistTimeout;
    auto handle = context->taskPool->submit(TaskPriority::userInitiated, [context, session, ratio] {
        return context->persistLogged(session, ratio);
    });
    if (handle.future().wait_until(deadline) == std::future_status::ready) return handle.get();
    // The task may still complete the row later.
    AppLog::error(session.id ? AppLog::EventID::focusSessionWriterTimedOutWaitingToPersistFinalizedFocusSession
                             : AppLog::EventID::focusSessionWriterTimedOutWaitingToPersistFinalizedFocusSession2);
    return session;
}

FocusSession FocusSessionWriter::persistFinalized(DatabaseManager& databaseManager, const FocusSession& session,
                                                  std::optional<double> rolloverRatio,
                                                  const WordFrequencyIndex& index,
                                                  const PassiveWordEventsFetch& fetch) {
    return databaseManager.withCountedPool([&](DatabasePool& pool) {
        return pool.write([&](Connection& db) { return finalizeSessionRow(db, session, rolloverRatio, index, fetch); });
    });
}

FocusSession FocusSessionWriter::finalizeSessionRow(Connection& connection, const FocusSession& session,
                                                    std::optional<double> rolloverRatio,
                                                    const WordFrequencyIndex& index,
                                                    const PassiveWordEventsFetch& fetch) {
    assert(session.id && session.endTime);
    const auto stored = fetchRecordByKey<FocusSession>(connection, *session.id);
    if (!stored) return session;
    if (stored->endTime) return *stored;  // completed once, never rewritten

    const std::int64_t start = session.startTime;
    const std::int64_t end = *session.endTime;
    const SessionStatistics statistics = sessionStatistics(connection, start, end);
    const std::vector<WordEvent> events = fetch(start, end, connection);
    const FocusSessionMetrics metrics = focusSessionMetrics(events, index);

    FocusSession completed;
    completed.id = stored->id;
    completed.startTime = stored->startTime;
    completed.endTime = end;
    completed.totalWords = statistics.totalWords;
    completed.accuracyPct = statistics.accuracyPct;
    completed.avgWpm = statistics.avgWpm;
    completed.rolloverRatio = rolloverRatio;
    completed.minutesToAccuracyDrop = computeMinutesToAccuracyDrop(start, end, events);
    completed.interWordPauseRatio = metrics.interWordPauseRatio;
    completed.medianInterWordPauseMs = metrics.medianInterWordPauseMs;
    completed.cognitiveLoadDelta = metrics.cognitiveLoadDelta;
    closeFocusSession(connection, completed);
    return completed;
}

// --- statistics

FocusSessionWriter::SessionStatistics FocusSessionWriter::sessionStatistics(Connection& connection, std::int64_t start,
                                                                            std::int64_t end) {
    SessionStatistics statistics;
    statistics.avgWpm = focus_session_writer_queries::averageBurstWpm(connection, start, end);
    statistics.totalWords = focus_session_writer_queries::passiveWordCount(connection, start, end);
    statistics.accuracyPct = focus_session_writer_queries::passiveCleanWordPercent(connection, start, end);
    return statistics;
}

FocusSessionWriter::FocusSessionMetrics FocusSessionWriter::focusSessionMetrics(const std::vector<WordEvent>& events,
                                                                                const WordFrequencyIndex& index) {
    // Only words with a known application of the user's own typing say
    // anything about pauses and load.
    std::vector<WordEvent> kept;
    for (const WordEvent& event : events) {
        if (event.appBundleId && !event.appBundleId->empty() && *event.appBundleId != query_conventions::kDrillBundleId)
            kept.push_back(event);
    }
    const InterWordPauseMetrics pauses = interWordPauseMetrics(kept);
    return {pauses.ratio, pauses.medianMs, cognitiveLoadDelta(kept, index)};
}

FocusSessionWriter::InterWordPauseMetrics FocusSessionWriter::interWordPauseMetrics(
    const std::vector<WordEvent>& events) {
    std::vector<const WordEvent*> sorted;
    sorted.reserve(events.size());
    for (const WordEvent& event : events) sorted.push_back(&event);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const WordEvent* a, const WordEvent* b) { return a->timestamp < b->timestamp; });
    if (sorted.size() < 2) return {};

    std::vector<double> pauses;
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        const WordEvent& e = *sorted[i];
        const WordEvent& f = *sorted[i + 1];
        if (!e.durationMs || !f.durationMs) continue;
        const std::int64_t pause = f.timestamp - (e.timestamp + *e.durationMs);
        if (pause >= kFocusPauseMinMs && pause <= kFocusPauseMaxMs) pauses.push_back(static_cast<double>(pause));
    }
    double typingMs = 0;
    for (const WordEvent* event : sorted) {
        if (event->durationMs) typingMs += static_cast<double>(*event->durationMs);
    }
    if (pauses.size() < kFocusMinimumPauses) return {};

    double pauseSum = 0;
    for (double pause : pauses) pauseSum += pause;
    const double denominator = typingMs + pauseSum;
    const double ratio = denominator > 0 ? std::clamp(pauseSum / denominator, 0.0, 1.0) : 0.0;
    return {ratio, focusMedian(std::move(pauses))};
}

std::optional<double> FocusSessionWriter::cognitiveLoadDelta(const std::vector<WordEvent>& events,
                                                             const WordFrequencyIndex& index) {
    std::vector<double> common;
    std::vector<double> rare;
    for (const WordEvent& event : events) {
        if (!event.durationMs || *event.durationMs < 1) continue;
        const double speed = 60000.0 / static_cast<double>(*event.durationMs);
        const auto rank = index.rankMap.find(text::lowercased(event.finalWord));
        if (rank != index.rankMap.end() && rank->second <= kFocusCommonRankLimit) common.push_back(speed);
        else if (rank == index.rankMap.end() || rank->second > kFocusRareRankFloor) rare.push_back(speed);
    }
    if (common.size() < kFocusMinimumCommonWords || rare.size() < kFocusMinimumRareWords) return std::nullopt;
    const auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v) sum += x;
        return sum / static_cast<double>(v.size());
    };
    const double c = mean(common);
    if (c <= 0) return std::nullopt;
    return std::clamp((c - mean(rare)) / c, 0.0, 1.0);
}

}  // namespace tarnwick
