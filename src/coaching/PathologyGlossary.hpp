#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vocabulary/PathologyClass.hpp"

namespace tarnwick {

// The keyboard tab's words for a motor pattern. The braces of the live
// example are placeholders kept verbatim.
struct PathologyGlossaryCopy {
    std::string_view title;
    std::string_view definition;
    std::string_view consequence;
    std::string_view liveExampleTemplate;
};

PathologyGlossaryCopy makePathologyGlossaryCopy(PathologyClass pathology);

// "SFB", "Doubled", ...; empty for `unclassified`.
std::string_view pathologyChipName(PathologyClass pathology);

// "SFB e→d · missed 3 of 10"; no miss count when `total` is below 1.
std::string formatMotorRoleChipLabel(PathologyClass pathology, std::string_view detail, std::int64_t missed,
                                     std::int64_t total);

// "Scissor Transitions"-style row label: "Sfbs E to D", "Geminates on E", "Same-finger Skips T to H to E".
std::string formatPathologyPatternLabel(PathologyClass pathology, std::string_view otherKey,
                                        const std::optional<std::string>& fromKey,
                                        const std::optional<std::string>& toKey,
                                        const std::optional<std::string>& trigram);

}  // namespace tarnwick
