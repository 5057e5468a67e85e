#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "models/ObservationSpec.hpp"
#include "models/records/FocusSession.hpp"
#include "stages/Classification.hpp"
#include "stages/RegimeSignalThresholds.hpp"
#include "stages/StageSignals.hpp"

namespace tarnwick {

class Connection;
class CurrentStageStore;
class DatabaseManager;

// The classification of `signals` against `thresholds`, stamped with
// `classifierVersion` and the current time. Pure apart from the clock.
Classification classifyStage(const StageSignals& signals, const RegimeSignalThresholds& thresholds,
                             int classifierVersion);

// Stores `classification` as a stage snapshot unless one with the same
// version and fingerprint exists, and with `updateCurrentStage` points
// current_stage at the stored row (the new one, or the one it repeats).
// Returns that row's id. Runs inside the caller's write.
std::int64_t persistClassification(Connection& db, const Classification& classification,
                                   const StageSignals& signals, bool updateCurrentStage);

// Keeps the current stage up to date: each newly closed focus session is
// classified from the last 14 days, stored, made current and published to the
// current-stage store; a demotion warning, demotion or re-promotion makes the
// insight cards produce the matching card. One classification at a time.
class StageClassificationPipeline : public std::enable_shared_from_this<StageClassificationPipeline> {
public:
    enum class StageTransitionInsightEvent { pendingDemotion, demotionFired, rePromotion };
    static constexpr std::array<StageTransitionInsightEvent, 3> kAllTransitionEvents{
        StageTransitionInsightEvent::pendingDemotion, StageTransitionInsightEvent::demotionFired,
        StageTransitionInsightEvent::rePromotion};
    // "pending_demotion", "demotion_fired", "re_promotion": the card of the event.
    static std::string_view rawValue(StageTransitionInsightEvent event);
    // The moment, from and to marker keys of the event in insight_pb_metrics.
    static std::array<std::string, 3> markerKeys(StageTransitionInsightEvent event);

    using TransitionInsightEmitter = std::function<void(StageTransitionInsightEvent event,
                                                        const Classification& previous,
                                                        const Classification& current)>;
    // Evaluates the insight unlocks of an input source and renders its top
    // cards, as the unlock scheduler does, once the markers are written.
    using TransitionCardRenderer =
        std::function<void(DatabaseManager& database, const std::string& inputSourceId, std::int64_t nowMs)>;

    struct Dependencies {
        std::shared_ptr<DatabaseManager> databaseManager;  // required
        RegimeSignalThresholds thresholds = RegimeSignalThresholds::current();
        CurrentStageStore* stageStore = nullptr;  // null: `CurrentStageStore::shared()`
        TransitionInsightEmitter transitionInsightEmitter;  // empty: the built-in emission
        // The layout id of the current keyboard input source; empty when there
        // is none. Null: the shared input source manager's.
        std::function<std::string()> currentLayoutID;
        TransitionCardRenderer renderTransitionCards;  // empty: markers only
    };

    static std::shared_ptr<StageClassificationPipeline> create(Dependencies dependencies);
    ~StageClassificationPipeline();

    // Starts observing the latest closed focus session unless already observing.
    void start();
    // Cancels the observation; a later `start` observes anew.
    void stop();

    // Classifies, stores and publishes for `session` unless it is the session
    // handled last. Failures are logged, never thrown.
    void processClosedSession(const FocusSession& session);
    void handleTransition(const std::optional<Classification>& previous, const Classification& current);
    void emitTransitionInsight(StageTransitionInsightEvent event, const Classification& previous,
                               const Classification& current);

    static std::optional<StageTransitionInsightEvent> transitionEvent(const Classification& previous,
                                                                      const Classification& current);
    // The classification as of now with the current thresholds, inside a read.
    static std::optional<std::pair<Classification, StageSignals>> computeClassification(Connection& db);

    std::optional<std::int64_t> lastProcessedSessionId() const;

private:
    explicit StageClassificationPipeline(Dependencies dependencies);
    CurrentStageStore& store() const;
    void writeTransitionMarkers(StageTransitionInsightEvent event, const Classification& previous,
                                const Classification& current, const std::string& inputSourceId,
                                std::int64_t nowMs);

    Dependencies dependencies_;
    mutable std::mutex mutex_;        // guards the two fields below
    ObservationHandle observationTask_;
    std::optional<std::int64_t> lastProcessedSessionId_;
    std::mutex processing_;  // one classification at a time
};

}  // namespace tarnwick
