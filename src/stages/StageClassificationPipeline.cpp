#include "stages/StageClassificationPipeline.hpp"

#include <algorithm>
#include <cmath>
#include <future>

#include "capture/InputSourceManager.hpp"
#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/StageClassificationQueries.hpp"
#include "models/records/StageRecords.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "stages/CurrentStageStore.hpp"

namespace tarnwick {

namespace {

using Event = StageClassificationPipeline::StageTransitionInsightEvent;

double progressToward(double observed, double threshold) {
    return threshold > 0 ? std::min(observed / threshold, 1.0) : 0.0;
}

DialOutcome accuracyDial(const StageSignals& g, const RegimeSignalThresholds& t) {
    const double low = std::min(g.netAccuracy, g.rawAccuracy);
    if (g.netAccuracy >= t.accuracyNetThreshold && g.rawAccuracy >= t.accuracyRawThreshold) {
        return DialOutcome::met(low, t.accuracyRawThreshold);
    }
    return DialOutcome::inProgress(low, t.accuracyRawThreshold, progressToward(low, t.accuracyRawThreshold));
}

DialOutcome rhythmDial(const StageSignals& g, const RegimeSignalThresholds& t) {
    if (g.rhythmCV <= t.rhythmCVThreshold) return DialOutcome::met(g.rhythmCV, t.rhythmCVThreshold);
    const double p = g.rhythmCV > 0 ? std::min(t.rhythmCVThreshold / g.rhythmCV, 1.0) : 1.0;
    return DialOutcome::inProgress(g.rhythmCV, t.rhythmCVThreshold, p);
}

TrainingRegime regimeFor(const StageSignals& g, const RegimeSignalThresholds& t) {
    if (g.pairFlightCV > t.motorConsolidationCutoff) return TrainingRegime::motorConsolidation;
    if (g.rhythmCV > t.motorPolishCutoff) return TrainingRegime::motorPolish;
    if (g.medianInterWordGapMs > t.outerLoopCutoff) return TrainingRegime::outerLoopTraining;
    return TrainingRegime::sportPolish;
}

double dialFactor(const DialOutcome& dial) {
    switch (dial.kind) {
        case DialOutcome::Kind::met: return 1.0;
        case DialOutcome::Kind::inProgress: return dial.percentComplete;
        case DialOutcome::Kind::missing: return 0.0;
    }
    return 0.0;
}

StageSnapshot snapshotOf(const Classification& c, const StageSignals& g) {
    StageSnapshot s;
    s.classifierVersion = c.classifierVersion;
    s.computedAt = query_conventions::millisecondsSince1970(c.computedAt);
    if (c.stage) s.stage = rawValue(*c.stage);
    s.regime = std::string(rawValueOf(c.regime));
    s.state = std::string(rawValueOf(c.state));
    s.confidence = c.confidence;
    s.dialAvgWpmMet = c.dials.averageWPM.isMet();
    s.dialAvgWpmValue = g.burstWpmP90;
    s.dialAccuracyMet = c.dials.accuracy.isMet();
    s.dialAccuracyValue = g.netAccuracy;
    s.dialRhythmMet = c.dials.rhythm.isMet();
    s.dialRhythmValue = g.rhythmCV;
    s.dialWindowMet = c.dials.window.isMet();
    s.dialWindowDays = g.observedDays;
    s.dialWindowSessions = g.observedSessions;
    s.dialCraterMet = c.dials.crater.isMet();
    s.dialCraterMinWpm = g.craterMinWpm;
    s.inputFingerprint = c.inputFingerprint;
    return s;
}

// Reads the current layout id on the main thread; a main thread that does not
// answer within a second counts as no input source.
std::string mainThreadLayoutID() {
    auto manager = InputSourceManager::shared();
    if (!manager) return {};
    auto& mainThread = MainThreadExecutor::current();
    if (mainThread.isMainThread()) return manager->currentLayoutID();
    auto promise = std::make_shared<std::promise<std::string>>();
    auto future = promise->get_future();
    mainThread.post([manager, promise] { promise->set_value(manager->currentLayoutID()); });
    if (future.wait_for(std::chrono::seconds(1)) != std::future_status::ready) return {};
    return future.get();
}

}  // namespace

Classification classifyStage(const StageSignals& g, const RegimeSignalThresholds& t, int classifierVersion) {
    Classification c;
    c.dials.averageWPM = averageWPMDial(g.burstWpmP90);
    c.dials.accuracy = accuracyDial(g, t);
    c.dials.rhythm = rhythmDial(g, t);
    c.dials.window = evaluateWindowGate(g.observedDays, g.observedSessions, t);
    c.dials.crater = CurrentStageStore::evaluateCraterDial(g, t);
    c.stage = stageHighestAtOrBelow(g.burstWpmP90);
    c.regime = regimeFor(g, t);
    c.state = c.dials.allMet() ? ClassificationState::confirmed : ClassificationState::provisional;
    const auto& d = c.dials;
    c.confidence = dialFactor(d.averageWPM) * dialFactor(d.accuracy) * dialFactor(d.rhythm) *
                   dialFactor(d.window) * dialFactor(d.crater) * std::min(g.observedSessions / 10.0, 1.0);
    c.classifierVersion = classifierVersion;
    c.computedAt = std::chrono::system_clock::now();
    c.inputFingerprint = g.inputFingerprint;
    return c;
}

std::int64_t persistClassification(Connection& db, const Classification& classification,
                                   const StageSignals& signals, bool updateCurrentStage) {
    const auto existing = stage_classification_queries::snapshotIdOf(db, classification.classifierVersion,
                                                                     classification.inputFingerprint);
    std::int64_t snapshotId = 0;
    if (existing) {
        // A repeat adds no row, but it is still the classification the user
        // sees: current_stage follows it so a restart shows the same stage.
        snapshotId = *existing;
    } else {
        auto snapshot = snapshotOf(classification, signals);
        insertRecord(db, snapshot);
        snapshotId = *snapshot.id;
    }
    if (updateCurrentStage) stage_classification_queries::pointCurrentStageAt(db, snapshotId, currentTimeMs());
    return snapshotId;
}

// --- the pipeline

std::string_view StageClassificationPipeline::rawValue(StageTransitionInsightEvent event) {
    switch (event) {
        case Event::pendingDemotion: return "pending_demotion";
        case Event::demotionFired: return "demotion_fired";
        case Event::rePromotion: return "re_promotion";
    }
    return {};
}

std::array<std::string, 3> StageClassificationPipeline::markerKeys(StageTransitionInsightEvent event) {
    const std::string caseName = event == Event::pendingDemotion ? "pendingDemotion"
                                 : event == Event::demotionFired ? "demotionFired"
                                                                 : "rePromotion";
    const std::string prefix = "stage.transition." + caseName + ".";
    return {prefix + "eventMs", prefix + "fromStage", prefix + "toStage"};
}

std::shared_ptr<StageClassificationPipeline> StageClassificationPipeline::create(Dependencies dependencies) {
    return std::shared_ptr<StageClassificationPipeline>(new StageClassificationPipeline(std::move(dependencies)));
}

StageClassificationPipeline::StageClassificationPipeline(Dependencies dependencies)
    : dependencies_(std::move(dependencies)) {
    if (!dependencies_.currentLayoutID) dependencies_.currentLayoutID = mainThreadLayoutID;
}

StageClassificationPipeline::~StageClassificationPipeline() { stop(); }

CurrentStageStore& StageClassificationPipeline::store() const {
    return dependencies_.stageStore ? *dependencies_.stageStore : CurrentStageStore::shared();
}

std::optional<std::int64_t> StageClassificationPipeline::lastProcessedSessionId() const {
    std::lock_guard lock(mutex_);
    return lastProcessedSessionId_;
}

void StageClassificationPipeline::start() {
    std::lock_guard lock(mutex_);
    if (observationTask_.valid() && !observationTask_.isCancelled()) return;
    auto spec = ObservationSpec<std::optional<FocusSession>>::make(
        "stage-classification-pipeline", 0.5,
        [](Connection& db) { return stage_classification_queries::latestClosedSession(db); });
    observationTask_ = dependencies_.databaseManager->startObservation<std::optional<FocusSession>>(
        std::move(spec), [weak = weak_from_this()](std::optional<FocusSession> session) {
            auto pipeline = weak.lock();
            if (pipeline && session) pipeline->processClosedSession(*session);
        });
}

void StageClassificationPipeline::stop() {
    std::lock_guard lock(mutex_);
    observationTask_.cancel();
    observationTask_ = ObservationHandle();
}

std::optional<std::pair<Classification, StageSignals>> StageClassificationPipeline::computeClassification(
    Connection& db) {
    const auto thresholds = RegimeSignalThresholds::current();
    auto signals = computeStageSignals(db, thresholds, currentTimeMs());
    if (!signals) return std::nullopt;
    return std::make_pair(classifyStage(*signals, thresholds, thresholds.version), std::move(*signals));
}

void StageClassificationPipeline::processClosedSession(const FocusSession& session) {
    std::lock_guard processing(processing_);
    if (!session.id || lastProcessedSessionId() == session.id) return;
    auto& database = *dependencies_.databaseManager;
    const auto thresholds = dependencies_.thresholds;

    std::optional<std::pair<Classification, StageSignals>> computed;
    try {
        computed = database.scheduledRead(
            "stage_classification_pipeline.process_closed_session",
            [&](Connection& db) -> std::optional<std::pair<Classification, StageSignals>> {
                auto signals = computeStageSignals(db, thresholds, currentTimeMs());
                if (!signals) return std::nullopt;
                return std::make_pair(classifyStage(*signals, thresholds, thresholds.version), std::move(*signals));
            });
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::stageClassificationPipelineStageClassificationPipeline, {}, error);
        return;
    }
    if (!computed) return;  // too little data: the same session is computed again on its next delivery
    const auto& [classification, signals] = *computed;

    const auto previous = store().classification();
    try {
        database.withCountedPool([&](DatabasePool& pool) {
            pool.write([&](Connection& db) { persistClassification(db, classification, signals, true); });
        });
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::stageClassificationPipelineStageClassificationPipeline, {}, error);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        lastProcessedSessionId_ = session.id;
    }
    store().setClassification(classification);
    handleTransition(previous, classification);
    // The confidence in whole percent: digits are name text too.
    AppLog::info(AppLog::EventID::stageClassificationPipelineStagePipelineStageRegimeStateConfidence,
                 {AppLog::Field::integer(AppLog::FieldKey::confidence,
                                         std::llround(std::clamp(classification.confidence, 0.0, 1.0) * 100))});
}

std::optional<StageClassificationPipeline::StageTransitionInsightEvent> StageClassificationPipeline::transitionEvent(
    const Classification& p, const Classification& c) {
    using State = ClassificationState;
    if (p.state == State::confirmed && c.state == State::provisional && p.stage && c.stage && *p.stage == *c.stage) {
        return Event::pendingDemotion;
    }
    if (p.stage && c.stage && *c.stage < *p.stage) return Event::demotionFired;
    if (p.state == State::provisional && p.stage && c.state == State::confirmed && c.stage && *c.stage > *p.stage) {
        return Event::rePromotion;
    }
    return std::nullopt;
}

void StageClassificationPipeline::handleTransition(const std::optional<Classification>& previous,
                                                   const Classification& current) {
    if (!previous) return;
    const auto event = transitionEvent(*previous, current);
    if (!event) return;
    if (dependencies_.transitionInsightEmitter) {
        dependencies_.transitionInsightEmitter(*event, *previous, current);
    } else {
        emitTransitionInsight(*event, *previous, current);
    }
}

void StageClassificationPipeline::emitTransitionInsight(StageTransitionInsightEvent event,
                                                        const Classification& previous,
                                                        const Classification& current) {
    const std::string inputSourceId = dependencies_.currentLayoutID();
    if (inputSourceId.empty()) return;
    const std::int64_t nowMs = currentTimeMs();
    try {
        writeTransitionMarkers(event, previous, current, inputSourceId, nowMs);
        if (dependencies_.renderTransitionCards) {
            dependencies_.renderTransitionCards(*dependencies_.databaseManager, inputSourceId, nowMs);
        }
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::stageClassificationPipelineStageTransitionInsightEmitFailed, {}, error);
    }
    // The markers stay until the next transition replaces them: the event's
    // card is made from them, and a scheduler evaluation within the next
    // minutes must still see the event.
}

namespace {

void deleteStageTransitionMarkers(Connection& db, const std::string& inputSourceId) {
    for (auto event : StageClassificationPipeline::kAllTransitionEvents) {
        for (const auto& key : StageClassificationPipeline::markerKeys(event)) {
            stage_classification_queries::deleteTransitionMarker(db, key, inputSourceId);
        }
    }
}

}  // namespace

void StageClassificationPipeline::writeTransitionMarkers(StageTransitionInsightEvent event,
                                                         const Classification& previous,
                                                         const Classification& current,
                                                         const std::string& inputSourceId, std::int64_t nowMs) {
    // The event is only named for two present stages.
    const double from = previous.stage ? floorWPM(*previous.stage) : 0.0;
    const double to = current.stage ? floorWPM(*current.stage) : 0.0;
    const auto keys = markerKeys(event);
    const std::array<double, 3> values{double(nowMs), from, to};
    dependencies_.databaseManager->withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& db) {
            deleteStageTransitionMarkers(db, inputSourceId);
            for (std::size_t i = 0; i < keys.size(); ++i) {
                stage_classification_queries::upsertTransitionMarker(db, keys[i], inputSourceId, values[i], nowMs);
            }
        });
    });
}


}  // namespace tarnwick
