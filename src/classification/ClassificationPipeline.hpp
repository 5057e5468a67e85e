#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "classification/ErrorClassifier.hpp"
#include "shared/UUID.hpp"
#include "vocabulary/WordCommit.hpp"

namespace tarnwick {

class Connection;
class DatabaseManager;

// Gives each stored corrected word its error kinds, with the final word of the
// next word of the same typing session as lookahead, and stamps them on the
// word's row. Capture calls it one call at a time, in word order (the hand-off
// chain); a failed stamp is counted on the row, and the third failure
// quarantines it.
class ClassificationPipeline {
public:
    using Characters = ErrorClassifier::Characters;
    using ErrorType = ErrorClassifier::ErrorType;
    using Classify = std::function<std::vector<ErrorType>(const Characters& typed, const Characters& intended,
                                                          const std::optional<Characters>& lookahead,
                                                          ErrorClassifier::ClassificationSignal signal)>;

    // The daily and per-key error counters that a stamp feeds, each run inside
    // the stamp's write transaction and throwing the database error; the
    // database manager's own by default.
    struct ErrorTypeStatistics {
        std::function<void(const std::string& dayKey, const std::string& inputSourceId,
                           const std::vector<ErrorType>& types, Connection& db)>
            applyDaily;
        std::function<void(std::int64_t wordEventId, Connection& db)> applyKeyStats;
    };

    struct Dependencies {
        std::shared_ptr<DatabaseManager> db;
        ErrorTypeStatistics statistics;
        Classify classify = &ErrorClassifier::classify;
        std::function<std::int64_t()> nowMs;  // wall clock; defaults to the system clock
        int maxClassificationRetries = 3;
        // The runtime kill switch; defaults to the stored preference.
        std::function<bool()> isFinalizeDisabled;
        std::string appVersion;  // defaults to the build's version
    };

    static constexpr const char* kFinalizeKillSwitchKey = "cwe.disable_classification_pipeline_finalize";
    static constexpr const char* kClassifierTag = "pipeline_v1";

    explicit ClassificationPipeline(Dependencies dependencies);
    ClassificationPipeline(const ClassificationPipeline&) = delete;
    ClassificationPipeline& operator=(const ClassificationPipeline&) = delete;

    // Holds the commit for its lookahead and finalizes the one it displaces.
    void enqueue(WordCommit commit);
    // Finalizes every held commit of the session.
    void flushSession(const UUID& sessionId);
    // Finalizes every held commit.
    void flushAll();
    // Classifies one commit and stamps its row. Never throws.
    void finalize(const WordCommit& commit, const std::optional<Characters>& lookahead);

    // The commits waiting for their lookahead, in arrival order.
    std::vector<WordCommit> pendingCommits() const;

private:
    struct Stamp;
    enum class StampOutcome { stamped, alreadyStamped, missingRow, noRowId };

    void finalizeAll(const std::vector<WordCommit>& commits, bool lookaheadOnlyWithinSession);
    StampOutcome writeStamp(const WordCommit& commit, const Stamp& stamp);
    void recordRetry(Connection& db, std::int64_t wordEventId, std::int64_t now);

    Dependencies deps_;
    mutable std::mutex mutex_;         // guards pending_; never held across a finalize
    std::vector<WordCommit> pending_;  // at most one between calls
};

}  // namespace tarnwick
