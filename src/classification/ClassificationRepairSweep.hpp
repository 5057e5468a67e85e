#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "classification/ClassificationPipeline.hpp"
#include "classification/ErrorClassifier.hpp"
#include "classification/WordEventHistoricalDedupeRepair.hpp"
#include "models/queries/ClassificationRepairSweepQueries.hpp"
#include "shared/Signal.hpp"

namespace tarnwick {

class Connection;
class Statement;
class DatabaseManager;
class Preferences;

// Finishes the error classification of corrected passive words that were
// never stamped, counting failed attempts per row and quarantining a row after
// its third; also hosts the historical dedupe repair and its follow-up checks.
// Calls run one at a time; nothing here throws towards the start-up tasks.
class ClassificationRepairSweep {
public:
    struct Dependencies {
        std::shared_ptr<DatabaseManager> dbManager;  // required
        ClassificationPipeline::Classify classify = &ErrorClassifier::classify;
        // The daily and per-key error counters the classification pipeline
        // keeps, inside the stamp's write; both required.
        ClassificationPipeline::ErrorTypeStatistics statistics;
        std::function<std::string()> appVersionProvider;    // empty: this build's version
        std::function<std::int64_t()> nowMs;                // empty: the wall clock
        Preferences* preferences = nullptr;                 // kill switches; null: the standard preferences
        int maxRetries = 3;
        int maxRowsPerRun = 500;
        int quarantineResetCap = 1000;
        // How long nobody must have asked for the writer before the words'
        // index is built: the writes of a minute of one-time fills would cut
        // every attempt short.
        std::chrono::milliseconds indexBuildLull{1000};
    };

    using Candidate = classification_repair_sweep_queries::Candidate;

    struct SweepCounts {
        int attempted = 0;
        int repaired = 0;
        int failed = 0;
        int quarantined = 0;
        int reset = 0;
        bool operator==(const SweepCounts&) const = default;
    };

    static constexpr const char* kSweepKillSwitch = "cwe.disable_classification_repair_sweep";
    static constexpr const char* kDedupeKillSwitch = "cwe.disable_historical_dedupe_repair";
    static constexpr const char* kFollowUpRescoreMarker = "cwe.stage2_followup_rescore_done.v1";
    static constexpr const char* kFollowUpCountsRescoreMarker = "cwe.stage2_followup_counts_rescore_done.v2";
    // A dedupe batch is one write of about kDedupeBatchBudget, at most kDedupeBatchCap pairs.
    static constexpr int kDedupeBatchCap = 1000;
    static constexpr std::chrono::milliseconds kDedupeBatchBudget{100};

    explicit ClassificationRepairSweep(Dependencies dependencies);

    // The process-wide sweep; `configureShared` must come first (the classifier
    // and the counters are wired by the application).
    static void configureShared(Dependencies dependencies);
    static ClassificationRepairSweep& shared();

    SweepCounts sweepUnclassified();
    // Emitted on the sweeping thread after a sweep of any instance stamped
    // words in place.
    static Signal<>& wordsClassified();
    // Releases up to 1000 rows quarantined under another version; throws the database error.
    int resetQuarantinedForNewAppVersion(const std::string& version);
    // True when the row was stamped, false when it was no longer eligible;
    // throws when classification or the write fails.
    bool repairCandidate(const Candidate& candidate);
    // Counts one failed attempt; returns whether the candidate is now quarantined.
    bool recordRetry(const Candidate& candidate, const std::string& version);
    std::vector<Candidate> fetchCandidates();

    WordEventHistoricalDedupeRepairResult runHistoricalDedupeRepair();
    bool isFollowUpRescoreOwed();
    // The (day key, input source id) partitions whose daily statistics the
    // merges and excluded rows affect, of the words with ids in
    // (afterId, throughId]; inside a read.
    static std::vector<std::pair<std::string, std::string>> followUpRescorePartitions(
        Connection& db, std::int64_t afterId = std::numeric_limits<std::int64_t>::min(),
        std::int64_t throughId = std::numeric_limits<std::int64_t>::max());
    // The same over the whole history, sorted, in reads of `idSpan` ids at
    // first and then of as many as the last read's time says take ~50 ms:
    // without an index on the word's source, one read would hold a reader
    // for a pass over every stored word.
    static std::vector<std::pair<std::string, std::string>> followUpRescorePartitions(
        DatabaseManager& database, std::int64_t idSpan = kFollowUpPartitionIdSpan);
    static constexpr std::int64_t kFollowUpPartitionIdSpan = 50'000;
    void markFollowUpRescoreDone();

private:
    // Builds the partial index of unstamped corrected words the two searches
    // read, where the database has none yet.
    void ensureUnclassifiedIndex();
    bool killSwitch(const char* key) const;
    std::int64_t now() const;

    Dependencies dependencies_;
    std::recursive_mutex actor_;  // one call at a time
};

}  // namespace tarnwick
