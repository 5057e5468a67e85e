#pragma once

#include <optional>
#include <string>

#include "capture/LayoutFamily.hpp"

namespace tarnwick {

// Turns an input-source id into its layout family and a map from character to
// key position. Resolved ids are marked in the layout resolution log; unknown
// ones are recorded there as observations.
namespace LayoutResolver {

struct Resolution {
    LayoutFamily family;
    PositionMap positionMap;
    bool operator==(const Resolution&) const = default;
};

std::optional<LayoutFamily> resolveFamily(const std::optional<std::string>& inputSourceId);
std::optional<Resolution> resolve(const std::optional<std::string>& inputSourceId);

}  // namespace LayoutResolver
}  // namespace tarnwick
