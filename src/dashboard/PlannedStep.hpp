#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dashboard/DrillFormat.hpp"
#include "dashboard/DrillType.hpp"
#include "dashboard/PlanItemRationale.hpp"
#include "dashboard/StepOutcome.hpp"
#include "vocabulary/MasteryTarget.hpp"

namespace tarnwick {

// Why the curriculum scheduled a step.
enum class CurriculumRationale { highSeverity, regressionDetected, spacingDue, transferFollowUp, noveltySlot };

// One planned drill step of a curriculum session, as far as the word-replay
// planner reads it.
struct PlannedStep {
    struct Target {
        std::string value;
        MasteryTarget::EntityType type = MasteryTarget::EntityType::word;
        bool operator==(const Target&) const = default;
    };
    std::int64_t id = 0;
    Target target;
    DrillType drillType = DrillType::wordReplay;
    CurriculumRationale rationale = CurriculumRationale::highSeverity;
    double projectedLiftWPM = 0;
    DrillFormat exerciseFormat = DrillFormat::flashCards;
    double severitySnapshot = 0;
    std::optional<PlanItemRationale> planItemRationale;
    bool operator==(const PlannedStep&) const = default;
};

// The curriculum's session of one input source. `stage` is the current
// stage's raw value, read on the main thread by the caller and passed through.
class CurriculumSessionCoordinator {
public:
    virtual ~CurriculumSessionCoordinator() = default;
    // The steps of the current session; throws on database errors.
    virtual std::vector<PlannedStep> session(const std::string& inputSourceId,
                                             const std::optional<std::string>& stage) = 0;
    // Records the outcome and returns the next step; throws on database errors.
    virtual std::optional<PlannedStep> advance(const std::string& inputSourceId, const StepOutcome& outcome,
                                               const std::optional<std::string>& stage) = 0;
};

// The coordinator while no curriculum planner runs in this program: no
// session is open, so there is nothing to skip.
class IdleCurriculumSessionCoordinator final : public CurriculumSessionCoordinator {
public:
    std::vector<PlannedStep> session(const std::string&, const std::optional<std::string>&) override { return {}; }
    std::optional<PlannedStep> advance(const std::string&, const StepOutcome&,
                                       const std::optional<std::string>&) override {
        return std::nullopt;
    }
};

}  // namespace tarnwick
