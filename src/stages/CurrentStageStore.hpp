#pragma once

#include <mutex>
#include <optional>

#include "shared/Signal.hpp"
#include "stages/Classification.hpp"
#include "stages/RadarMetrics.hpp"
#include "stages/RegimeSignalThresholds.hpp"

namespace tarnwick {

class DatabaseManager;
class MainThreadExecutor;
struct StageSnapshot;
struct StageSignals;

// The observable current stage classification that the views show. The value
// may be read and set from any thread; observers are told on the main thread,
// and only when the value changed.
class CurrentStageStore {
public:
    explicit CurrentStageStore(MainThreadExecutor& mainThread);
    CurrentStageStore(const CurrentStageStore&) = delete;
    CurrentStageStore& operator=(const CurrentStageStore&) = delete;

    // The process-wide store on the installed main-thread executor, initially empty.
    static CurrentStageStore& shared();

    std::optional<Classification> classification() const;
    void setClassification(std::optional<Classification> classification);
    Signal<>& classificationChanged() { return classificationChanged_; }

    // The typing-character radar's figures of the last 14 days; none until loaded.
    std::optional<RadarMetrics> radarMetrics() const;
    // Stores the figures and tells observers when they differ from those held.
    void setRadarMetrics(RadarMetrics metrics);
    Signal<>& radarMetricsChanged() { return radarMetricsChanged_; }
    // Reads the radar's figures in one read and sets them; a failed read is
    // logged and keeps what was held. Blocks: never call it on the GUI thread.
    void refreshRadarMetrics(DatabaseManager& database);

    // Loads the classification that current_stage points at and sets it (none
    // without one), then refreshes the radar; logs a failed read and keeps the
    // value it had. Blocks on one read: never call
    // it on the GUI thread.
    void hydrate(DatabaseManager& database);

    // A stored snapshot as a classification. Unknown stage numbers give no
    // stage, unknown regimes `motorConsolidation`, any state but exactly
    // "confirmed" `provisional`; the dials are rebuilt from the stored values
    // and met flags against the stage's (or 40 WPM's) fixed thresholds.
    static Classification makeClassification(const StageSnapshot& snapshot);
    // The crater dial of fresh signals: the lowest burst speed against the
    // floor of the stage the average speed reaches; missing below 40 WPM.
    static DialOutcome evaluateCraterDial(const StageSignals& signals, const RegimeSignalThresholds& thresholds);

private:
    MainThreadExecutor& mainThread_;
    mutable std::mutex mutex_;
    std::optional<Classification> classification_;
    std::optional<RadarMetrics> radarMetrics_;
    Signal<> classificationChanged_;
    Signal<> radarMetricsChanged_;
};

}  // namespace tarnwick
