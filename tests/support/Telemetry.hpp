#pragma once

#include <cstdint>
#include <string>

#include "diagnostics/PerformanceTelemetry.hpp"

namespace tarnwick::test {

// The current value of a telemetry counter by its full metric key, 0 when it
// was never counted.
inline std::int64_t telemetryCounter(const std::string& metricKey) {
    const auto snapshot = PerformanceTelemetry::snapshot();
    const auto it = snapshot.counters.find(metricKey);
    return it == snapshot.counters.end() ? 0 : it->second;
}

}  // namespace tarnwick::test
