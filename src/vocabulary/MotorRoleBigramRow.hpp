#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vocabulary/PathologyClass.hpp"

namespace tarnwick {

// A classified key pair or key triple a key takes part in.
struct MotorRoleBigramRow {
    std::string otherChar;
    std::optional<std::string> fromChar;
    std::optional<std::string> toChar;
    std::optional<std::string> trigram;
    PathologyClass pathologyClass = PathologyClass::unclassified;
    double errorRate = 0;
    std::int64_t totalCount = 0;
    bool operator==(const MotorRoleBigramRow&) const = default;
};

}  // namespace tarnwick
