#pragma once

// The priority candidates' window of a source (from the local day of its
// start until now) counted by folded word and by trigram. Its closed days
// come from the record the last count kept of them; today and the days the
// record lacks are read, each on its own. Where the window does not fall into
// local days (an offset change near it), it is read in three parts.
#include <cstdint>
#include <exception>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "learner/LearnerQueries.hpp"
#include "models/queries/KeptDayWindowCounts.hpp"

namespace tarnwick {
class Connection;
class DatabaseManager;
}

namespace tarnwick::learner {

struct CandidateWindowCounts {
    std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> words;  // occurrences, errors
    std::map<std::string, WindowCounts> trigrams;
    bool trigramsRead = true;  // a trigrams' read failed: none are given
};

class CandidateWindowRead {
public:
    // Starts the read of the record.
    CandidateWindowRead(DatabaseManager& database, std::string inputSourceId, std::int64_t windowStartMs,
                        std::int64_t nowMs);
    CandidateWindowRead(const CandidateWindowRead&) = delete;
    CandidateWindowRead& operator=(const CandidateWindowRead&) = delete;

    // Queues the reads of the days: the caller's shorter reads go first.
    void startReads();
    // The window's counts, once; keeps the closed days it read unless the
    // writer is busy. Throws as a words' read throws.
    CandidateWindowCounts take();

private:
    // A read of the events from `fromMs` until before `untilMs`: a closed day
    // (its key) or a part of the window.
    struct Span {
        std::int64_t fromMs = 0;
        std::int64_t untilMs = 0;
        std::string dayKey;
    };
    // The trigrams' read may fail alone; the words' may not.
    struct Read {
        std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> words;
        std::map<std::string, WindowCounts> trigrams;
        std::exception_ptr trigramError;
        std::optional<std::int64_t> unclassified;  // a closed day's, for its record
    };
    // The closed days by key, each its local day's span, and today's start.
    struct Days {
        std::map<std::string, std::pair<std::int64_t, std::int64_t>> closed;
        std::int64_t todayStartMs = 0;
    };
    static std::optional<Days> daysOf(std::int64_t windowStartMs, std::int64_t nowMs);
    static Read readSpan(Connection& db, const std::string& inputSourceId, std::int64_t windowStartMs,
                         const Span& span);

    DatabaseManager& database_;
    std::string inputSourceId_;
    std::int64_t windowStartMs_;
    std::int64_t nowMs_;
    std::optional<Days> days_;
    std::optional<std::future<std::pair<kept_day_window_counts::Stand, kept_day_window_counts::Days>>> keptRead_;
    kept_day_window_counts::Stand stand_;
    kept_day_window_counts::Days kept_;
    std::vector<Span> spans_;
    std::vector<std::future<Read>> reads_;
};

}  // namespace tarnwick::learner
