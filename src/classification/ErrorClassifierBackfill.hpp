#pragma once

#include <chrono>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "classification/ClassificationPipeline.hpp"
#include "classification/ErrorClassifier.hpp"

namespace tarnwick {

class DatabaseManager;

// Fills in the error kinds of the last 30 days of corrected passive words
// stored without them, once per database, in short write transactions (the
// last one writes the done flag). A quit stops it between or in a batch.
class ErrorClassifierBackfill {
public:
    static constexpr const char* kDoneKey = "t6_error_classifier_backfill_v1_done";
    static constexpr std::int64_t kLookbackMs = 2'592'000'000;  // 30 days

    explicit ErrorClassifierBackfill(ClassificationPipeline::Classify classify = &ErrorClassifier::classify);

    // Never throws; failures are logged and the next start-up tries again.
    void run(DatabaseManager& database);

private:
    static constexpr std::size_t kRowsPerRead = 500;
    static constexpr std::chrono::milliseconds kWriterHold{100};

    // One batch after `afterID`, moved past the rows stamped; `finished` once
    // the last was done and the flag written.
    std::int64_t classifyBatch(Connection& db, std::int64_t cutoff, std::int64_t& afterID, bool& finished);

    ClassificationPipeline::Classify classify_;
    std::mutex running_;
};

}  // namespace tarnwick
