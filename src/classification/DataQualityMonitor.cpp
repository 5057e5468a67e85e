#include "classification/DataQualityMonitor.hpp"

#include <charconv>
#include <mutex>

#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/DataQualityMonitorQueries.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick {

namespace {

// The shortest decimal text that reads back as `value`, always with a fraction ("25.0").
std::string shortestDecimal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

class WarningStore {
public:
    static WarningStore& shared() {
        static WarningStore store;
        return store;
    }
    void append(const std::vector<DataQualityWarning>& warnings) {
        std::lock_guard lock(lock_);
        entries_.insert(entries_.end(), warnings.begin(), warnings.end());
        if (entries_.size() > limit_) entries_.erase(entries_.begin(), entries_.end() - std::ptrdiff_t(limit_));
    }
    std::vector<DataQualityWarning> entries() const {
        std::lock_guard lock(lock_);
        return entries_;
    }
    void clear() {
        std::lock_guard lock(lock_);
        entries_.clear();
    }

private:
    mutable std::mutex lock_;
    const std::size_t limit_ = DataQualityMonitor::kWarningLimit;
    std::vector<DataQualityWarning> entries_;
};

}  // namespace

std::vector<DataQualityWarning> ClassificationCoverageRule::evaluate(Connection& db) const {
    const std::int64_t now = currentTimeMs();
    std::vector<DataQualityWarning> warnings;
    data_quality_monitor_queries::forEachLowCoverage(
        db, volumeFloor_, anomalyThreshold_, [&](const data_quality_monitor_queries::CoverageRow& row) {
            const std::string id = row.inputSourceId.value_or("<unknown>");
            const std::string family = row.layoutFamily.value_or("<null>");
            DataQualityWarning warning;
            warning.ruleId = ruleId_;
            warning.ms = now;
            warning.summary = "low classification coverage for " + id + " (family=" + family +
                              "): n_total=" + std::to_string(row.transitionCount) +
                              ", anomaly_pct=" + shortestDecimal(row.anomalyPercent) + "%";
            warning.detail = {{"input_source_id", id},
                              {"classifier_layout_family", family},
                              {"n_total", row.transitionCount},
                              {"anomaly_pct", row.anomalyPercent}};
            warnings.push_back(std::move(warning));
        });
    return warnings;
}

const std::vector<std::shared_ptr<const DataQualityRule>>& DataQualityMonitor::rules() {
    static const std::vector<std::shared_ptr<const DataQualityRule>> list{
        std::make_shared<ClassificationCoverageRule>("classification_coverage", 1000, 20.0)};
    return list;
}

void DataQualityMonitor::evaluateAll(DatabaseManager& database) {
    std::vector<DataQualityWarning> collected;
    for (const auto& rule : rules()) {
        try {
            auto warnings = database.scheduledRead("data_quality_monitor.evaluate_all",
                                                   [&](Connection& db) { return rule->evaluate(db); });
            if (warnings.empty()) continue;
            AppLog::info(AppLog::EventID::dataQualityMonitorWarnDataQualityRuleSummary,
                         {AppLog::Field::integer(AppLog::FieldKey::warningCount, static_cast<std::int64_t>(warnings.size()))});
            collected.insert(collected.end(), warnings.begin(), warnings.end());
        } catch (const std::exception& error) {
            AppLog::error(AppLog::EventID::dataQualityMonitorDataqualitymonitorRuleFailed, {}, error);
        }
    }
    appendWarnings(collected);
}

void DataQualityMonitor::appendWarnings(const std::vector<DataQualityWarning>& warnings) {
    WarningStore::shared().append(warnings);
}

std::vector<DataQualityWarning> DataQualityMonitor::storedWarnings() { return WarningStore::shared().entries(); }

void DataQualityMonitor::clearStoredWarnings() { WarningStore::shared().clear(); }

}  // namespace tarnwick
