#include "insights/CurrentStageStore.hpp"

#include <algorithm>

#include "models/DatabaseManager.hpp"
#include "models/records/StageRecords.hpp"
#include "shared/AppLog.hpp"
#include "shared/MainThreadExecutor.hpp"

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
        setRadarMetrics(database.scheduledRead([nowMs](Connection& db) { return RadarMetrics::load(db, nowMs); }));
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::currentStageStoreCurrentstagestoreRadarMetricsRefreshFailed, {}, error);
    }
}

void CurrentStageStore::hydrate(DatabaseManager& database) {
    try {
        const auto snapshot = database.scheduledRead([](Connection& db) {
            return fetchRecords<StageSnapshot>(db,
                                               "SELECT s.* FROM stage_snapshots s\n"
                                               "JOIN current_stage c ON c.snapshot_id = s.id\nWHERE c.id = 1");
        });
        if (snapshot.empty()) return;
        if (auto value = classificationFromSnapshot(snapshot.front())) setClassification(std::move(value));
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::currentStageStoreCurrentstagestoreHydrationFailed, {}, error);
    }
}

std::optional<Classification> CurrentStageStore::classificationFromSnapshot(const StageSnapshot& s,
                                                                           const RegimeSignalThresholds& t) {
    std::optional<Stage> stage;
    if (s.stage) {
        stage = stageFromRawValue(static_cast<int>(*s.stage));
        if (!stage) return std::nullopt;
    }
    const auto regime = enumFromRawValue<TrainingRegime>(s.regime);
    const auto state = enumFromRawValue<ClassificationState>(s.state);
    if (!regime || !state) return std::nullopt;

    Classification c;
    c.stage = stage;
    c.regime = *regime;
    c.state = *state;
    c.confidence = s.confidence;
    c.classifierVersion = static_cast<int>(s.classifierVersion);
    c.computedAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(s.computedAt));
    c.inputFingerprint = s.inputFingerprint;

    const auto floorStage = stageHighestAtOrBelow(s.dialAvgWpmValue);
    c.dials.averageWPM = averageWPMDial(s.dialAvgWpmValue);
    const double accuracyThreshold = t.accuracyRawThreshold;
    c.dials.accuracy = storedProgressDial(s.dialAccuracyMet, s.dialAccuracyValue, accuracyThreshold,
                                          accuracyThreshold > 0 ? s.dialAccuracyValue / accuracyThreshold : 0.0);
    c.dials.rhythm = storedProgressDial(s.dialRhythmMet, s.dialRhythmValue, t.rhythmCVThreshold,
                                        s.dialRhythmValue > 0 ? t.rhythmCVThreshold / s.dialRhythmValue : 1.0);
    c.dials.window = evaluateWindowGate(static_cast<int>(s.dialWindowDays), static_cast<int>(s.dialWindowSessions), t);
    if (!floorStage) {
        c.dials.crater = DialOutcome::missing(std::string(kFlowBelowFloorReason));
    } else {
        const double floor = floorWPM(*floorStage) * t.craterFloorMultiplier;
        c.dials.crater = storedProgressDial(s.dialCraterMet, s.dialCraterMinWpm, floor,
                                            floor > 0 ? s.dialCraterMinWpm / floor : 0.0);
    }
    return c;
}

}  // namespace tarnwick
