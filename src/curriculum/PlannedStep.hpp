#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "curriculum/StepOutcome.hpp"
#include "drills/DrillFormat.hpp"
#include "drills/DrillType.hpp"
#include "drills/PlanItemRationale.hpp"
#include "vocabulary/MasteryTarget.hpp"

namespace tarnwick {

// Why the curriculum scheduled a step.
enum class CurriculumRationale { highSeverity, regressionDetected, spacingDue, transferFollowUp, noveltySlot };

template <>
struct EnumRawValues<CurriculumRationale> {
    static constexpr std::array<std::string_view, 5> texts{"highSeverity", "regressionDetected", "spacingDue",
                                                           "transferFollowUp", "noveltySlot"};
};

// One stored step of a curriculum session (a row of curriculum_steps).
struct PlannedStep {
    using Target = MasteryTarget;
    std::int64_t id = 0;
    std::int64_t sessionId = 0;
    int ordinal = 0;
    Target target;
    DrillType drillType = DrillType::wordReplay;
    DrillFormat exerciseFormat = DrillFormat::flashCards;
    CurriculumRationale rationale = CurriculumRationale::highSeverity;
    std::int64_t expectedTransferWindowMs = 0;
    double severitySnapshot = 0;
    double projectedLiftWPM = 0;
    std::int64_t createdAtMs = 0;
    std::optional<PlanItemRationale> planItemRationale;
    bool operator==(const PlannedStep&) const = default;
};

// The curriculum's session of one input source, as the word-replay planner
// reaches it. `stage` is the current stage's raw value, read on the main
// thread by the caller and passed through.
class CurriculumSessionSource {
public:
    virtual ~CurriculumSessionSource() = default;
    // The steps of the current session; throws on database errors.
    virtual std::vector<PlannedStep> session(const std::string& inputSourceId,
                                             const std::optional<std::string>& stage) = 0;
    // Records the outcome and returns the next step; throws on database errors.
    virtual std::optional<PlannedStep> advance(const std::string& inputSourceId, const StepOutcome& outcome,
                                               const std::optional<std::string>& stage) = 0;
};

// The coordinator while no curriculum planner runs in this program: no
// session is open, so there is nothing to skip.
class IdleCurriculumSessionSource final : public CurriculumSessionSource {
public:
    std::vector<PlannedStep> session(const std::string&, const std::optional<std::string>&) override { return {}; }
    std::optional<PlannedStep> advance(const std::string&, const StepOutcome&,
                                       const std::optional<std::string>&) override {
        return std::nullopt;
    }
};

}  // namespace tarnwick
