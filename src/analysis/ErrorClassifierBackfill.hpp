#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/ClassificationPipeline.hpp"
#include "analysis/ErrorClassifier.hpp"

namespace tarnwick {

class DatabaseManager;

// Fills in the error kinds of the last 30 days of corrected passive words
// stored without them, once per database: the whole run, with its done
// flag, is one write transaction.
class ErrorClassifierBackfill {
public:
    static constexpr const char* kDoneKey = "t6_error_classifier_backfill_v1_done";
    static constexpr std::int64_t kLookbackMs = 2'592'000'000;  // 30 days

    explicit ErrorClassifierBackfill(ClassificationPipeline::Classify classify = &ErrorClassifier::classify);

    // Never throws; failures are logged and the next start-up tries again.
    void run(DatabaseManager& database);

private:
    std::int64_t classifyRows(Connection& db);

    ClassificationPipeline::Classify classify_;
    std::mutex running_;
};

}  // namespace tarnwick
