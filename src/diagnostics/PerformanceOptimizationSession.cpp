#include "diagnostics/PerformanceOptimizationSession.hpp"

#include "diagnostics/PerformanceTelemetry.hpp"

namespace tarnwick {

std::string_view rawValue(PerformanceOptimizationPath path) {
    switch (path) {
        case PerformanceOptimizationPath::overviewIncremental: return "overview_incremental";
        case PerformanceOptimizationPath::privacyOrchestrator: return "privacy_orchestrator";
    }
    return "";
}

PerformanceOptimizationSession& PerformanceOptimizationSession::shared() {
    static auto* const instance = new PerformanceOptimizationSession();
    return *instance;
}

void PerformanceOptimizationSession::disable(PerformanceOptimizationPath path, const std::string& reason) {
    {
        std::lock_guard lock(lock_);
        if (!disabledReasons_.try_emplace(path, reason).second) return;
    }
    const std::string pathText(rawValue(path));
    PerformanceTelemetry::increment("performance_optimization.session_disabled", 1,
                                    {{"path", pathText}, {"reason", reason}});
    PerformanceTelemetry::recordEvent("performance_optimization_session_disabled",
                                      {{"path", pathText}, {"reason", reason}});
}

std::optional<std::string> PerformanceOptimizationSession::disabledReason(PerformanceOptimizationPath path) const {
    std::lock_guard lock(lock_);
    if (auto it = disabledReasons_.find(path); it != disabledReasons_.end()) return it->second;
    return std::nullopt;
}

}  // namespace tarnwick
