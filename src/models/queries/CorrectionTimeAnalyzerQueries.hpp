#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

// The correction time analyser's reads: the timing of words, over
// `word_events` or over the passive words' timing summary
// (`word_event_hourly_words`) and the correction time summaries
// (`correction_time_hours`, `correction_time_corrected_words`). Each runs
// inside the caller's read, prepares its statement afresh, hands the rows to
// `visit` in the statement's order without keeping them (a span can be the
// whole history), and throws the database's error unchanged. A word is timed
// when its duration lies within the bounds below.
namespace tarnwick {
class Connection;
}

namespace tarnwick::correction_time_analyzer_queries {

inline constexpr double kMinimumDurationMs = 50.0;
inline constexpr double kMaximumDurationMs = 30000.0;

struct TimedWord {
    std::int64_t timestampMs = 0;
    double durationMs = 0;
    std::int64_t wordLength = 0;
};

// The timed words of `word_events` with afterMs < timestamp and (no end, or
// timestamp <= throughMs): with `canonicalPassiveOnly` only the passive words
// with an application; of `inputSourceId` where one is given (the empty id
// also selects rows stored without one). Holds the statement's conditions,
// built once for both of its reads.
class WordEventTimings {
public:
    WordEventTimings(std::int64_t afterMs, std::optional<std::int64_t> throughMs, bool canonicalPassiveOnly,
                     const std::optional<std::string>& inputSourceId);

    // `visit` for each corrected word, or each clean word of at least 3 characters.
    void forEach(Connection& db, bool corrected, const std::function<void(const TimedWord&)>& visit) const;

private:
    std::string conditions_;  // joined with AND
    std::int64_t afterMs_;
    std::optional<std::int64_t> throughMs_;
    std::optional<std::string> sourceArgument_;  // the input source scope's argument
};

// The words of one input source in the summaries with afterMs < timestamp
// and (no end, or timestamp <= throughMs).
struct SummarySpan {
    std::string_view inputSourceId;
    std::int64_t afterMs = 0;
    std::optional<std::int64_t> throughMs;
};

struct SummarizedWord {
    std::int64_t timestampMs = 0;
    double durationMs = 0;
    std::int64_t wordLength = 0;
    std::int64_t wordEventId = 0;
};

// The ids of the span's words in `word_events` stored without an application
// (NULL, then ''), which the summaries hold nonetheless.
void forEachWordWithoutApplication(Connection& db, const SummarySpan& span,
                                   const std::function<void(std::int64_t wordEventId)>& visit);

// The timing summary's timed corrected words of the span, or its clean words
// of at least 3 characters.
void forEachSummarizedWord(Connection& db, const SummarySpan& span, bool corrected,
                           const std::function<void(const SummarizedWord&)>& visit);

struct CleanSummarizedWord {
    double durationMs = 0;
    std::int64_t wordLength = 0;
    std::int64_t wordEventId = 0;
};
// The timing summary's timed clean words of at least 3 characters of the span.
void forEachCleanSummarizedWord(Connection& db, const SummarySpan& span,
                                const std::function<void(const CleanSummarizedWord&)>& visit);

struct SummarizedTiming {
    std::int64_t timestampMs = 0;
    double durationMs = 0;
    std::int64_t wordLength = 0;
    bool corrected = false;
};
// The timing summary's row of each word of `wordEventIds` that it holds
// timed, in the set's order: one statement, bound anew for each id.
void forEachSummarizedTiming(Connection& db, const std::unordered_set<std::int64_t>& wordEventIds,
                             const std::function<void(const SummarizedTiming&)>& visit);

// The clean words of a length band (0 for 3 to 5 characters, 1 for 6 to 8,
// 2 for longer), and their durations' sum.
struct CleanBandSum {
    std::int64_t band = 0;
    std::int64_t words = 0;
    double sumMs = 0;
};
// The hourly sums of the source's clean words per band, over the hours from
// `firstHour` on and before `endHour` (none: every later hour); hour h holds
// (h, h + 1] hours since 1970.
void forEachCleanHourSum(Connection& db, std::string_view inputSourceId, std::int64_t firstHour,
                         std::optional<std::int64_t> endHour, const std::function<void(const CleanBandSum&)>& visit);

// The corrected words' summary of the span, word by word.
void forEachCorrectedSummaryWord(Connection& db, const SummarySpan& span,
                                 const std::function<void(const SummarizedWord&)>& visit);

// The corrected words of a band (as above; -1 for words shorter than 3
// characters), their durations' sum, and of them those slower than the
// band's baseline, with their sum.
struct CorrectedBandSum {
    std::int64_t band = 0;
    std::int64_t words = 0;
    double sumMs = 0;
    std::int64_t slowWords = 0;
    double slowSumMs = 0;
};
// The corrected words' summary of the span as sums per band, against the
// bands' `baselines` (none: no word of that band is slow).
void forEachCorrectedBandSum(Connection& db, const SummarySpan& span,
                             const std::array<std::optional<double>, 3>& baselines,
                             const std::function<void(const CorrectedBandSum&)>& visit);

// The timed passive words of `word_events` stored without an input source
// and with an application, with afterMs < timestamp and (no end, or
// timestamp <= throughMs): the corrected ones, or the clean ones of at least
// 3 characters. No summary holds them.
void forEachWordWithoutSource(Connection& db, std::int64_t afterMs, std::optional<std::int64_t> throughMs,
                              bool corrected, const std::function<void(const TimedWord&)>& visit);

// The times of the source's first and last word in `word_events`; none
// where it has none. Two statements, cached.
struct TimeBounds {
    std::optional<std::int64_t> firstMs;
    std::optional<std::int64_t> lastMs;
};
TimeBounds sourceTimeBounds(Connection& db, const std::string& inputSourceId);

// The record of the sums kept for the closed years of `inputSourceId`'s
// cost, stored in the settings; none before the first.
std::optional<std::string> fetchKeptYears(Connection& db, const std::string& inputSourceId);
// Inside the caller's write.
void saveKeptYears(Connection& db, const std::string& inputSourceId, std::string text);
// What moves when stored words are rewritten in place (the overview's
// revision, with the build) or the summaries are filled anew (their fills'
// state): a kept year's sums hold while it stands.
std::string keptYearsToken(Connection& db);
// Whether a word of the source stored after `afterId` lies at or before
// `throughMs`: a word stored late with an older time. Walks the ids after
// `afterId`, not the source's years.
bool wordStoredLateThrough(Connection& db, const std::string& inputSourceId, std::int64_t afterId,
                           std::int64_t throughMs);

}  // namespace tarnwick::correction_time_analyzer_queries
