#include "stages/CurrentStageStore.hpp"

#include <algorithm>

#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/StageClassificationQueries.hpp"
#include "models/records/StageRecords.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "stages/StageSignals.hpp"

namespace tarnwick {

namespace {

DialOutcome storedProgressDial(bool met, double observed, double threshold, double progress) {
    return met ? DialOutcome::met(observed, threshold)
               : DialOutcome::inProgress(observed, threshold, std::clamp(progress, 0.0, 1.0));
}

}  // namespace

CurrentStageStore::CurrentStageStore(MainThreadExecutor& mainThread) : mainThread_(mainThread) {}

CurrentStageStore& CurrentStageStore::shared() {
    static CurrentStageStore store(MainThreadExecutor::current());
    return store;
}

std::optional<Classification> CurrentStageStore::classification() const {
    std::lock_guard lock(mutex_);
    return classification_;
}

void CurrentStageStore::setClassification(std::optional<Classification> classification) {
    {
        std::lock_guard lock(mutex_);
        if (classification_ == classification) return;
        classification_ = std::move(classification);
    }
    mainThread_.runOrPost([this] { classificationChanged_.emit(); });
}

std::optional<RadarMetrics> CurrentStageStore::radarMetrics() const {
    std::lock_guard lock(mutex_);
    return radarMetrics_;
}

void CurrentStageStore::setRadarMetrics(RadarMetrics metrics) {
    {
        std::lock_guard lock(mutex_);
        if (radarMetrics_ && *radarMetrics_ == metrics) return;
        radarMetrics_ = std::move(metrics);
    }
    mainThread_.runOrPost([this] { radarMetricsChanged_.emit(); });
}

void CurrentStageStore::refreshRadarMetrics(DatabaseManager& database) {
    try {
        const std::int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count();
        setRadarMetrics(database.scheduledRead("current_stage_store.refresh_radar_metrics",
                                               [nowMs](Connection& db) { return RadarMetrics::load(db, nowMs); }));
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::currentStageStoreCurrentstagestoreRadarMetricsRefreshFailed, {}, error);
    }
}

void CurrentStageStore::hydrate(DatabaseManager& database) {
    try {
        const auto snapshot = database.scheduledRead("current_stage_store.hydrate", [](Connection& db) {
            return stage_classification_queries::currentSnapshot(db);
        });
        setClassification(snapshot ? std::optional<Classification>(makeClassification(*snapshot)) : std::nullopt);
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::currentStageStoreCurrentstagestoreHydrationFailed, {}, error);
    }
    refreshRadarMetrics(database);
}

Classification CurrentStageStore::makeClassification(const StageSnapshot& s) {
    const std::optional<Stage> stage = s.stage ? stageFromRawValue(static_cast<int>(*s.stage)) : std::nullopt;
    const double stageWPM = stage ? floorWPM(*stage) : 40.0;
    const auto ratio = [](double numerator, double denominator) {
        return denominator > 0 ? std::min(numerator / denominator, 1.0) : 0.0;
    };
    Classification c;
    c.stage = stage;
    c.regime = enumFromRawValue<TrainingRegime>(s.regime).value_or(TrainingRegime::motorConsolidation);
    c.state = s.state == "confirmed" ? ClassificationState::confirmed : ClassificationState::provisional;
    c.dials.averageWPM = storedProgressDial(s.dialAvgWpmMet, s.dialAvgWpmValue, stageWPM,
                                            ratio(s.dialAvgWpmValue, stageWPM));
    c.dials.accuracy = storedProgressDial(s.dialAccuracyMet, s.dialAccuracyValue, 0.97, ratio(s.dialAccuracyValue, 0.97));
    c.dials.rhythm = storedProgressDial(s.dialRhythmMet, s.dialRhythmValue, 0.3,
                                        s.dialRhythmValue > 0 ? std::min(0.3 / s.dialRhythmValue, 1.0) : 1.0);
    const auto sessions = static_cast<double>(s.dialWindowSessions);
    c.dials.window = storedProgressDial(s.dialWindowMet, sessions, 10.0, ratio(sessions, 10.0));
    const double craterThreshold = stageWPM * 0.9;
    c.dials.crater = storedProgressDial(s.dialCraterMet, s.dialCraterMinWpm, craterThreshold,
                                        ratio(s.dialCraterMinWpm, craterThreshold));
    c.confidence = s.confidence;
    c.classifierVersion = static_cast<int>(s.classifierVersion);
    c.computedAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(s.computedAt));
    c.inputFingerprint = s.inputFingerprint;
    return c;
}

DialOutcome CurrentStageStore::evaluateCraterDial(const StageSignals& g, const RegimeSignalThresholds& t) {
    const auto stage = stageHighestAtOrBelow(g.burstWpmP90);
    if (!stage) return DialOutcome::missing(std::string(kFlowBelowFloorReason));
    const double threshold = floorWPM(*stage) * t.craterFloorMultiplier;
    if (threshold <= g.craterMinWpm) return DialOutcome::met(g.craterMinWpm, threshold);
    return DialOutcome::inProgress(g.craterMinWpm, threshold,
                                   threshold > 0 ? std::min(g.craterMinWpm / threshold, 1.0) : 0.0);
}

}  // namespace tarnwick
