#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The optimised paths that have a canonical fallback.
enum class PerformanceOptimizationPath { overviewIncremental, privacyOrchestrator };

// "overview_incremental" or "privacy_orchestrator".
std::string_view rawValue(PerformanceOptimizationPath path);

// The per-run kill switch of the optimised paths: the first failure of a path
// switches it off for the rest of the process, and nothing switches it back on
// (a new launch starts with every path on). Safe from any thread.
class PerformanceOptimizationSession {
public:
    static PerformanceOptimizationSession& shared();

    PerformanceOptimizationSession() = default;
    PerformanceOptimizationSession(const PerformanceOptimizationSession&) = delete;
    PerformanceOptimizationSession& operator=(const PerformanceOptimizationSession&) = delete;

    // Switches `path` off with `reason`. The first reason wins; only the first
    // call counts "performance_optimization.session_disabled" and records the
    // event "performance_optimization_session_disabled".
    void disable(PerformanceOptimizationPath path, const std::string& reason);

    // Why `path` is off, or none while it is on.
    std::optional<std::string> disabledReason(PerformanceOptimizationPath path) const;

private:
    mutable std::mutex lock_;
    std::map<PerformanceOptimizationPath, std::string> disabledReasons_;
};

}  // namespace tarnwick
