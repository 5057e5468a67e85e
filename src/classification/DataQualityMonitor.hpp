#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnwick {

class Connection;
class DatabaseManager;

// One finding of a data-quality rule.
struct DataQualityWarning {
    std::string ruleId;
    std::optional<std::int64_t> inputSourceId;
    std::string summary;
    nlohmann::json detail;  // the measured values by name
    std::int64_t ms = 0;    // when the rule ran
};

class DataQualityRule {
public:
    virtual ~DataQualityRule() = default;
    virtual const std::string& id() const = 0;
    // Runs inside a read; database errors propagate.
    virtual std::vector<DataQualityWarning> evaluate(Connection& db) const = 0;
};

// Warns for each input source and layout family with enough key transitions
// of which too many are unmapped or unclassified.
class ClassificationCoverageRule : public DataQualityRule {
public:
    ClassificationCoverageRule(std::string ruleId = "classification_coverage", std::int64_t volumeFloor = 1000,
                               double anomalyThreshold = 20.0)
        : ruleId_(std::move(ruleId)), volumeFloor_(volumeFloor), anomalyThreshold_(anomalyThreshold) {}
    const std::string& id() const override { return ruleId_; }
    std::vector<DataQualityWarning> evaluate(Connection& db) const override;

private:
    std::string ruleId_;
    std::int64_t volumeFloor_;
    double anomalyThreshold_;
};

// Runs the data-quality rules and keeps their newest 100 warnings in memory.
// Observes only: it changes no data.
class DataQualityMonitor {
public:
    DataQualityMonitor() = delete;
    static constexpr std::size_t kWarningLimit = 100;

    // Each rule as one scheduled read; a failing rule is logged and the others
    // still run. The warnings go to the log and the store.
    static void evaluateAll(DatabaseManager& database);
    // The fixed rule list.
    static const std::vector<std::shared_ptr<const DataQualityRule>>& rules();
    // Adds warnings to the shared store, keeping the newest 100.
    static void appendWarnings(const std::vector<DataQualityWarning>& warnings);
    // The stored warnings, oldest first.
    static std::vector<DataQualityWarning> storedWarnings();
    static void clearStoredWarnings();
};

}  // namespace tarnwick
