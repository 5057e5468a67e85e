#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "vocabulary/EnumRawValues.hpp"

namespace tarnwick {

// The outcome of one planned curriculum step, reported to the curriculum.
struct StepOutcome {
    enum class Result { completed, skipped, abandoned };
    std::int64_t stepId = 0;
    Result result = Result::completed;
    std::int64_t completedAtMs = 0;  // milliseconds since 1970
    bool operator==(const StepOutcome&) const = default;
};

template <>
struct EnumRawValues<StepOutcome::Result> {
    static constexpr std::array<std::string_view, 3> texts{"completed", "skipped", "abandoned"};
};

}  // namespace tarnwick
