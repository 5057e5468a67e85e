#pragma once

#include <functional>
#include <optional>
#include <string>

#include "capture/LayoutFamily.hpp"

namespace tarnwick {

// Turns an input-source id into its layout family and a map from character to
// key position. Unknown ids are reported as observations and resolved ids as
// resolved, for the layout resolution log.
namespace LayoutResolver {

// Where the resolver reports what it saw. The application points it at the
// layout resolution log once the database is set up; until then nothing is
// reported. Safe to call from any thread.
struct Reporter {
    std::function<void(const std::string& inputSourceId)> observedUnmapped;
    std::function<void(const std::string& inputSourceId)> resolved;
};
void setReporter(Reporter reporter);

struct Resolution {
    LayoutFamily family;
    PositionMap positionMap;
    bool operator==(const Resolution&) const = default;
};

std::optional<LayoutFamily> resolveFamily(const std::optional<std::string>& inputSourceId);
std::optional<Resolution> resolve(const std::optional<std::string>& inputSourceId);

}  // namespace LayoutResolver
}  // namespace tarnwick
