#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillTargetMetadata.hpp"
#include "drills/PreDrillSnapshot.hpp"
#include "learner/MasteryTypes.hpp"
#include "learner/UserTypingModel.hpp"
#include "vocabulary/MasteryTarget.hpp"

namespace tarnwick {

class DatabaseManager;

// Takes the pre-drill snapshot of a drill's target: the learner model's
// score, the target's 14-day occurrences, the 30-day everyday speed, the
// stored sessions on the target and the campaign state they give
// (`CampaignState::derive`). Each read
// runs in turn; one that fails gives its neutral value, so capture never fails.
class PreDrillSnapshotCapture {
public:
    static constexpr std::int64_t kRealLifeWindowMs = 2'592'000'000;  // 30 days
    static constexpr std::int64_t kDayMs = 86'400'000;
    static constexpr int kStuckSessions = 3;

    // The reads capture relies on; each may throw.
    struct Reads {
        std::function<MasteryScore(const DrillTargetMetadata&)> masteryScore;
        std::function<std::optional<MasteryEntity>(MasteryTarget::EntityType, const std::string& lookup,
                                                    std::int64_t nowMs)>
            entity;
        std::function<std::optional<double>(std::int64_t fromMs, std::int64_t toMs)> realLifeWPM;
        // Sessions are matched on the kind and on `targets` as the drill saver stores it.
        std::function<std::int64_t(DrillTargetKind, const std::string& targets)> priorSessionCount;
        std::function<std::optional<std::int64_t>(DrillTargetKind, const std::string& targets)> firstSessionMs;
        std::function<std::optional<std::int64_t>(const DrillTargetMetadata&)> masteryDelta;
        std::function<bool(const DrillTargetMetadata&, int sessions)> isStuck;
    };

    // The reads of the learner model and the database. An absent input
    // source means the current one. They block: call off the GUI thread.
    static Reads databaseReads(DatabaseManager* database, std::optional<std::string> inputSourceId);

    // Blocks on the reads; never throws.
    static PreDrillSnapshot capture(const DrillDiagnosis& diagnosis, const Reads& reads, std::int64_t nowMs);

    // The learner-model entity a drill target is looked up as.
    static std::pair<MasteryTarget::EntityType, std::string> lookupOf(const DrillTargetMetadata& metadata);
    static UserTypingModel::DrillTarget drillTargetOf(const DrillTargetMetadata& metadata);

    static CampaignState campaignStateOf(const MasteryScore& score, std::int64_t priorSessionCount,
                                         std::optional<std::int64_t> firstSessionMs,
                                         std::optional<std::int64_t> masteryDelta, bool stuck, std::int64_t nowMs);
};

}  // namespace tarnwick
