#include "classification/CorrectionTimeAnalyzer.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "models/DatabaseManager.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/queries/QueryConventions.hpp"

namespace tarnwick {

namespace {

enum class LengthBand { shortWord, medium, longWord };

std::optional<LengthBand> lengthBand(std::int64_t length) {
    if (length >= 9) return LengthBand::longWord;
    if (length >= 6) return LengthBand::medium;
    if (length >= 3) return LengthBand::shortWord;
    return std::nullopt;
}

bool inWindow(const CorrectionTimeAnalyzer::Window& window, std::int64_t t) {
    return window.startMs < t && (!window.endMs || t <= *window.endMs);
}

// Calls `visit(timestamp, durationMs, band)` for each row (band is none for a
// word shorter than 3 characters), in the query's
// order, without keeping the rows: a window can span the whole history.
template <typename Visit>
void forEachTimedWord(Connection& db, const std::string& sql, const std::vector<std::string>& texts,
                      const std::vector<double>& reals, const std::vector<std::int64_t>& integers,
                      const std::vector<char>& order, Visit&& visit) {
    auto statement = db.prepare(sql);
    int index = 1;
    std::size_t t = 0, r = 0, i = 0;
    for (char kind : order) {
        if (kind == 'r') statement.bind(index++, reals[r++]);
        else if (kind == 'i') statement.bind(index++, integers[i++]);
        else statement.bind(index++, texts[t++]);
    }
    while (statement.step()) {
        visit(statement.columnInt64(0), statement.columnDouble(1), lengthBand(statement.columnInt64(2)));
    }
}

// The same words as the query over `word_events` for one input source and
// the passive words with an application, read from the passive words' timing
// summary: a range of its key instead of a scan of every word since the
// window's start; with `hourSums` (the correction time summaries ready too)
// the clean words' sums per hour and the corrected words' own summary. The
// summaries hold no application, so the source's passive words without one
// (normally none, found through the source/application index) are left out
// by id, and taken off the hourly sums; a source's words stored without any
// id, which the empty id also selects, are not summarised and are read as
// before.
class SummarizedWords {
public:
    SummarizedWords(Connection& db, const std::string& inputSourceId, std::int64_t lower,
                    std::optional<std::int64_t> upper, bool hourSums)
        : db_(db), source_(inputSourceId), lower_(lower), upper_(upper) {
        auto withoutApplication = db_.prepare(
            "SELECT id FROM word_events WHERE input_source_id = ?1 AND app_bundle_id IS NULL AND " + range() +
            "\nUNION ALL\n"
            "SELECT id FROM word_events WHERE input_source_id = ?1 AND app_bundle_id = '' AND " + range());
        bindRange(withoutApplication, std::nullopt);
        while (withoutApplication.step()) skipped_.insert(withoutApplication.columnInt64(0));
        if (hourSums) readSkippedTiming();
    }

    // `visit(timestamp, durationMs, band)` for the clean (or corrected)
    // words timed within the analyser's bounds.
    template <typename Visit>
    void forEach(bool corrected, Visit&& visit) {
        const std::string clean = corrected ? "" : " AND word_length >= 3";
        auto summary = db_.prepare(
            "SELECT timestamp, duration_ms, word_length, word_event_id FROM word_event_hourly_words\n"
            "WHERE input_source_id = ?1 AND " + range() + " AND was_corrected = ?5" + timed() + clean);
        bindRange(summary, corrected);
        while (summary.step()) {
            if (!skipped_.empty() && skipped_.contains(summary.columnInt64(3))) continue;
            visit(summary.columnInt64(0), summary.columnDouble(1), lengthBand(summary.columnInt64(2)));
        }
        forEachUnsourced(corrected, visit);
    }

    // With `hourSums`: the clean words of `window`, which lies within the
    // range, as sums per band, `add(band, words, sumMs)`: its whole hours from
    // the hourly sums, the rest of it from the words.
    template <typename Add>
    void forEachCleanSum(const CorrectionTimeAnalyzer::Window& window, Add&& add) {
        constexpr std::int64_t kHourMs = 3'600'000;
        // Hour h holds (h * kHourMs, (h + 1) * kHourMs]; [first, end) are whole
        // in the window. Hour 0, which would hold any instant before it too,
        // is read from the words.
        const std::int64_t first =
            std::max<std::int64_t>(1, (std::max<std::int64_t>(window.startMs, 0) + kHourMs - 1) / kHourMs);
        std::optional<std::int64_t> end;
        if (window.endMs) end = std::max<std::int64_t>(*window.endMs, 0) / kHourMs;
        if (end && *end <= first) {
            forEachCleanWord(window.startMs, window.endMs, add);
            return;
        }
        auto hours = db_.prepare(
            "SELECT band, SUM(clean_words), SUM(clean_ms) FROM correction_time_hours\n"
            "WHERE input_source_id = ?1 AND hour >= ?2" + std::string(end ? " AND hour < ?3" : "") +
            " GROUP BY band");
        hours.bind(1, source_);
        hours.bind(2, first);
        if (end) hours.bind(3, *end);
        while (hours.step()) {
            const auto band = hours.columnInt64(0);
            if (band >= 0 && band <= 2) add(std::size_t(band), hours.columnInt64(1), hours.columnDouble(2));
        }
        for (const auto& word : skippedTiming_) {
            const auto band = lengthBand(word.length);
            if (!word.clean || !band || word.timestamp <= first * kHourMs || (end && word.timestamp > *end * kHourMs))
                continue;
            add(std::size_t(*band), -1, -word.durationMs);
        }
        if (window.startMs < first * kHourMs) forEachCleanWord(window.startMs, first * kHourMs, add);
        if (end && *end * kHourMs < *window.endMs) forEachCleanWord(*end * kHourMs, window.endMs, add);
        forEachUnsourced(false, [&](std::int64_t timestamp, double durationMs, std::optional<LengthBand> band) {
            if (band && inWindow(window, timestamp)) add(std::size_t(*band), 1, durationMs);
        });
    }

    // With `hourSums`: the corrected words as `forEach(true, visit)` gives them.
    template <typename Visit>
    void forEachCorrectedWord(Visit&& visit) {
        auto words = db_.prepare(
            "SELECT timestamp, duration_ms, word_length, word_event_id FROM correction_time_corrected_words\n"
            "WHERE input_source_id = ?1 AND " + range());
        bindRange(words, std::nullopt);
        while (words.step()) {
            if (!skipped_.empty() && skipped_.contains(words.columnInt64(3))) continue;
            visit(words.columnInt64(0), words.columnDouble(1), lengthBand(words.columnInt64(2)));
        }
        forEachUnsourced(true, visit);
    }

    // With `hourSums`, for a window that is the whole range: the corrected
    // words as sums per band, `add(band, words, sumMs, slowWords, slowSumMs)`,
    // the slow ones those above the band's baseline; band -1 for the words
    // of no band. False, and nothing added, where the words must be walked
    // (words without an application to leave out, the empty source's).
    template <typename Add>
    bool sumCorrectedWords(const std::array<std::optional<double>, 3>& baselines, Add&& add) {
        if (!skipped_.empty() || source_.empty()) return false;
        auto sums = db_.prepare(
            "SELECT band, COUNT(*), SUM(duration_ms),"
            " SUM(CASE band WHEN 0 THEN duration_ms > ?3 WHEN 1 THEN duration_ms > ?4 WHEN 2 THEN duration_ms > ?5 END),"
            " SUM(CASE band WHEN 0 THEN duration_ms > ?3 WHEN 1 THEN duration_ms > ?4 WHEN 2 THEN duration_ms > ?5 END"
            " * duration_ms)\n"
            "FROM (SELECT duration_ms, CASE WHEN word_length >= 9 THEN 2 WHEN word_length >= 6 THEN 1"
            " WHEN word_length >= 3 THEN 0 ELSE -1 END AS band FROM correction_time_corrected_words\n"
            "  WHERE input_source_id = ?1 AND " + range() + ")\n"
            "GROUP BY band");
        bindRange(sums, std::nullopt);
        for (int band = 0; band < 3; ++band) sums.bind(3 + band, baselines[std::size_t(band)]);
        while (sums.step()) {
            add(sums.columnInt64(0), sums.columnInt64(1), sums.columnDouble(2), sums.columnInt64(3),
                sums.columnDouble(4));
        }
        return true;
    }

private:
    struct TimedWord {
        std::int64_t timestamp;
        double durationMs;
        std::int64_t length;
        bool clean;  // not corrected
    };

    static std::string timed() {
        return " AND duration_ms IS NOT NULL AND duration_ms >= ?3 AND duration_ms <= ?4";
    }
    std::string range() const { return upper_ ? "timestamp > ?2 AND timestamp <= ?6" : "timestamp > ?2"; }
    void bindRange(Statement& statement, std::optional<bool> corrected, bool withSource = true) const {
        if (withSource) statement.bind(1, source_);
        statement.bind(2, lower_);
        if (upper_) statement.bind(6, *upper_);
        if (!corrected) return;
        statement.bind(3, CorrectionTimeAnalyzer::kMinimumDurationMs);
        statement.bind(4, CorrectionTimeAnalyzer::kMaximumDurationMs);
        statement.bind(5, std::int64_t(*corrected ? 1 : 0));
    }

    // The timing the summary holds of the words without an application.
    void readSkippedTiming() {
        auto word = db_.prepare(
            "SELECT h.timestamp, h.duration_ms, h.word_length, h.was_corrected\n"
            "FROM word_events we CROSS JOIN word_event_hourly_words h ON h.input_source_id = we.input_source_id\n"
            "  AND h.timestamp = we.timestamp AND h.word_event_id = we.id\n"
            "WHERE we.id = ?1 AND h.duration_ms >= ?2 AND h.duration_ms <= ?3");
        for (const auto id : skipped_) {
            word.reset();
            word.bind(1, id);
            word.bind(2, CorrectionTimeAnalyzer::kMinimumDurationMs);
            word.bind(3, CorrectionTimeAnalyzer::kMaximumDurationMs);
            if (!word.step()) continue;
            skippedTiming_.push_back(
                {word.columnInt64(0), word.columnDouble(1), word.columnInt64(2), word.columnInt64(3) == 0});
        }
    }

    // The clean words of (lower, upper] from the timing summary, as sums of one each.
    template <typename Add>
    void forEachCleanWord(std::int64_t lower, std::optional<std::int64_t> upper, Add&& add) {
        auto words = db_.prepare(
            "SELECT duration_ms, word_length, word_event_id FROM word_event_hourly_words\n"
            "WHERE input_source_id = ?1 AND timestamp > ?2" + std::string(upper ? " AND timestamp <= ?6" : "") +
            " AND was_corrected = 0" + timed() + " AND word_length >= 3");
        words.bind(1, source_);
        words.bind(2, lower);
        if (upper) words.bind(6, *upper);
        words.bind(3, CorrectionTimeAnalyzer::kMinimumDurationMs);
        words.bind(4, CorrectionTimeAnalyzer::kMaximumDurationMs);
        while (words.step()) {
            if (!skipped_.empty() && skipped_.contains(words.columnInt64(2))) continue;
            add(std::size_t(*lengthBand(words.columnInt64(1))), 1, words.columnDouble(0));
        }
    }

    // The empty source's words stored without any id, which no summary holds.
    template <typename Visit>
    void forEachUnsourced(bool corrected, Visit&& visit) {
        if (!source_.empty()) return;
        auto unsourced = db_.prepare(
            "SELECT timestamp, duration_ms, LENGTH(final_word) FROM word_events\n"
            "WHERE input_source_id IS NULL AND app_bundle_id IS NOT NULL AND app_bundle_id != '' AND " +
            range() + " AND was_corrected = ?5" + timed() + (corrected ? "" : " AND LENGTH(final_word) >= 3") +
            " AND " + query_conventions::passiveWordEventPredicate());
        bindRange(unsourced, corrected, /*withSource=*/false);
        while (unsourced.step())
            visit(unsourced.columnInt64(0), unsourced.columnDouble(1), lengthBand(unsourced.columnInt64(2)));
    }

    Connection& db_;
    std::string source_;
    std::int64_t lower_;
    std::optional<std::int64_t> upper_;
    std::unordered_set<std::int64_t> skipped_;  // the source's words without an application
    std::vector<TimedWord> skippedTiming_;       // as the timing summary holds them
};

// One window's running sums over both passes: the clean words', which give
// each band's baseline, then the corrected words'.
struct Tally {
    CorrectionTimeAnalyzer::Window window;
    std::array<double, 3> cleanSums{};
    std::array<int, 3> cleanCounts{};
    std::array<std::optional<double>, 3> baselines;
    // The corrected words slower than their band's baseline: their
    // durations' sum and count. The excess is taken per band at the end, so
    // the total does not depend on the order the words are read in (the
    // durations are whole milliseconds, whose sums are exact).
    std::array<double, 3> slowSums{};
    std::array<int, 3> slowCounts{};
    double typingMs = 0;
    CorrectionTimeAnalyzer::Cost cost;

    void addClean(std::size_t band, std::int64_t words, double durationMs) {
        cleanSums[band] += durationMs;
        cleanCounts[band] += static_cast<int>(words);
        typingMs += durationMs;
    }
    // Whether any band has a baseline.
    bool settleBaselines(int minimumCleanWordsPerBand) {
        for (std::size_t b = 0; b < 3; ++b) {
            const auto count = cleanCounts[b];
            if (count >= minimumCleanWordsPerBand && count > 0 && cleanSums[b] / count > 0)
                baselines[b] = cleanSums[b] / count;
        }
        return std::any_of(baselines.begin(), baselines.end(), [](const auto& b) { return b.has_value(); });
    }
    void addCorrected(double durationMs, std::optional<LengthBand> band) {
        typingMs += durationMs;
        if (!band || !baselines[std::size_t(*band)]) return;
        ++cost.correctedWordCount;
        if (durationMs <= *baselines[std::size_t(*band)]) return;
        slowSums[std::size_t(*band)] += durationMs;
        ++slowCounts[std::size_t(*band)];
    }
    // As SummarizedWords::sumCorrectedWords hands them.
    void addCorrectedSums(std::int64_t band, std::int64_t words, double sumMs, std::int64_t slowWords,
                          double slowSumMs) {
        typingMs += sumMs;
        if (band < 0 || band > 2 || !baselines[std::size_t(band)]) return;
        cost.correctedWordCount += static_cast<int>(words);
        slowSums[std::size_t(band)] += slowSumMs;
        slowCounts[std::size_t(band)] += static_cast<int>(slowWords);
    }
    // The cost, when positive.
    std::optional<CorrectionTimeAnalyzer::Cost> finish() {
        for (std::size_t b = 0; b < 3; ++b) {
            if (slowCounts[b] < 1) continue;
            cost.totalDeltaMs += slowSums[b] - slowCounts[b] * *baselines[b];
        }
        if (cost.totalDeltaMs <= 0) return std::nullopt;
        cost.totalTypingMs = typingMs;
        return cost;
    }
};

}  // namespace

std::unordered_map<CorrectionTimeAnalyzer::Window, CorrectionTimeAnalyzer::Cost, CorrectionTimeAnalyzer::WindowHash>
CorrectionTimeAnalyzer::computeCost(Connection& db, const std::vector<Window>& windows, int minimumCleanWordsPerBand,
                                    const std::optional<std::string>& inputSourceId, bool canonicalPassiveOnly) {
    std::unordered_map<Window, Cost, WindowHash> costs;
    if (windows.empty()) return costs;

    std::int64_t lower = windows.front().startMs;
    for (const auto& window : windows) lower = std::min(lower, window.startMs);
    // Any window without an end leaves the queries without an upper bound.
    std::optional<std::int64_t> upper;
    if (std::all_of(windows.begin(), windows.end(), [](const Window& w) { return w.endMs.has_value(); })) {
        std::int64_t largest = *windows.front().endMs;
        for (const auto& window : windows) largest = std::max(largest, *window.endMs);
        upper = largest;
    }

    // Arguments in condition order: r real, i integer, t text.
    std::vector<std::string> conditions{"duration_ms IS NOT NULL", "duration_ms >= ?", "duration_ms <= ?",
                                        "timestamp > ?"};
    std::vector<char> order{'r', 'r', 'i'};
    std::vector<double> reals{kMinimumDurationMs, kMaximumDurationMs};
    std::vector<std::int64_t> integers{lower};
    std::vector<std::string> texts;
    if (upper) {
        conditions.push_back("timestamp <= ?");
        order.push_back('i');
        integers.push_back(*upper);
    }
    if (canonicalPassiveOnly) {
        conditions.push_back(query_conventions::passiveWordEventPredicate());
        conditions.push_back("app_bundle_id IS NOT NULL");
        conditions.push_back("app_bundle_id != ''");
    }
    if (inputSourceId) {
        const auto scope = query_conventions::inputSourceScopeClause(*inputSourceId);
        conditions.push_back(scope.clause);
        order.push_back('t');
        texts.push_back(scope.argument);
    }
    std::string joined;
    for (std::size_t i = 0; i < conditions.size(); ++i) joined += (i ? " AND " : "") + conditions[i];

    // Distinct windows, each with its running sums over both passes.
    std::vector<Tally> tallies;
    for (const auto& window : windows) {
        if (std::none_of(tallies.begin(), tallies.end(), [&](const Tally& t) { return t.window == window; }))
            tallies.push_back(Tally{.window = window, .baselines = {}, .cost = {}});
    }

    std::optional<SummarizedWords> summarized;
    bool hourSums = false;
    if (canonicalPassiveOnly && inputSourceId && word_event_summaries::ready(db)) {
        hourSums = correction_time_summaries::ready(db);
        summarized.emplace(db, *inputSourceId, lower, upper, hourSums);
    }
    const std::string select = "SELECT timestamp, duration_ms, LENGTH(final_word) AS word_len\nFROM word_events\n";
    const auto forEachWord = [&](bool corrected, auto&& visit) {
        if (summarized) return summarized->forEach(corrected, visit);
        forEachTimedWord(db,
                         select + (corrected ? "WHERE was_corrected = 1\n  AND " + joined
                                             : "WHERE was_corrected = 0\n  AND " + joined +
                                                   "\n  AND LENGTH(final_word) >= 3"),
                         texts, reals, integers, order, visit);
    };
    const auto visitClean = [&](std::int64_t timestamp, double durationMs, std::optional<LengthBand> band) {
        if (!band) return;
        for (auto& tally : tallies) {
            if (inWindow(tally.window, timestamp)) tally.addClean(std::size_t(*band), 1, durationMs);
        }
    };
    if (hourSums) {
        for (auto& tally : tallies) {
            summarized->forEachCleanSum(tally.window, [&](std::size_t band, std::int64_t words, double durationMs) {
                tally.addClean(band, words, durationMs);
            });
        }
    } else {
        forEachWord(false, visitClean);
    }
    bool anyBaseline = false;
    for (auto& tally : tallies) anyBaseline = tally.settleBaselines(minimumCleanWordsPerBand) || anyBaseline;
    if (!anyBaseline) return costs;

    const auto visitCorrected = [&](std::int64_t timestamp, double durationMs, std::optional<LengthBand> band) {
        for (auto& tally : tallies) {
            if (inWindow(tally.window, timestamp)) tally.addCorrected(durationMs, band);
        }
    };
    if (hourSums) {
        // One window over the whole range, such as All Time: sums, not years of words.
        auto& single = tallies.front();
        const auto addSums = [&](auto... sums) { single.addCorrectedSums(sums...); };
        if (tallies.size() != 1 || !summarized->sumCorrectedWords(single.baselines, addSums)) {
            summarized->forEachCorrectedWord(visitCorrected);
        }
    } else {
        forEachWord(true, visitCorrected);
    }
    for (auto& tally : tallies) {
        if (const auto cost = tally.finish()) costs.emplace(tally.window, *cost);
    }
    return costs;
}

std::optional<CorrectionTimeAnalyzer::Cost> CorrectionTimeAnalyzer::computeCostInParts(
    const Window& window, int minimumCleanWordsPerBand, const std::string& inputSourceId, const PartReader& readPart) {
    constexpr std::int64_t kHourMs = 3'600'000;
    constexpr std::int64_t kPartMs = 8'760 * kHourMs;  // a year of whole hours
    const auto whole = [&] {
        std::optional<Cost> cost;
        readPart([&](Connection& db) {
            const auto costs = computeCost(db, {window}, minimumCleanWordsPerBand, inputSourceId, true);
            if (const auto found = costs.find(window); found != costs.end()) cost = found->second;
        });
        return cost;
    };
    const auto summarized = [](Connection& db) {
        return word_event_summaries::ready(db) && correction_time_summaries::ready(db);
    };

    // The spans, a year each from the source's first word, the last one
    // taking the rest of the window: (startMs, endMs] each, on whole hours
    // but for the window's own bounds, so the hourly sums hold their clean words.
    std::vector<Window> spans;
    bool walk = inputSourceId.empty();  // the empty source's words without an id are in no summary
    if (!walk) {
        readPart([&](Connection& db) {
            walk = !summarized(db);
            if (walk) return;
            const auto first = db.fetchOne<std::optional<std::int64_t>>(
                "SELECT MIN(timestamp) FROM word_events WHERE input_source_id = ?", inputSourceId);
            const auto last = db.fetchOne<std::optional<std::int64_t>>(
                "SELECT MAX(timestamp) FROM word_events WHERE input_source_id = ?", inputSourceId);
            if (!first || !*first || !last || !*last) return;
            const auto floorHour = [](std::int64_t ms) { return (ms / kHourMs - (ms % kHourMs < 0)) * kHourMs; };
            std::int64_t start = window.startMs;
            for (std::int64_t end = floorHour(std::max(start, **first)) + kPartMs;
                 (!window.endMs || end < *window.endMs) && end <= **last; end += kPartMs) {
                if (end <= start) continue;
                spans.push_back({start, end});
                start = end;
            }
            spans.push_back({start, window.endMs});
        });
    }
    if (walk) return whole();
    if (spans.empty()) return std::nullopt;  // no words

    Tally tally{.window = window, .baselines = {}, .cost = {}};
    for (const auto& span : spans) {
        readPart([&](Connection& db) {
            if ((walk = walk || !summarized(db))) return;
            SummarizedWords words(db, inputSourceId, span.startMs, span.endMs, true);
            words.forEachCleanSum(span, [&](std::size_t band, std::int64_t count, double durationMs) {
                tally.addClean(band, count, durationMs);
            });
        });
    }
    if (walk) return whole();  // a reset or a refill since the first part
    if (!tally.settleBaselines(minimumCleanWordsPerBand)) return std::nullopt;

    for (const auto& span : spans) {
        readPart([&](Connection& db) {
            if ((walk = walk || !summarized(db))) return;
            SummarizedWords words(db, inputSourceId, span.startMs, span.endMs, true);
            const auto addSums = [&](auto... sums) { tally.addCorrectedSums(sums...); };
            if (words.sumCorrectedWords(tally.baselines, addSums)) return;
            words.forEachCorrectedWord([&](std::int64_t, double durationMs, std::optional<LengthBand> band) {
                tally.addCorrected(durationMs, band);
            });
        });
    }
    if (walk) return whole();
    return tally.finish();
}

}  // namespace tarnwick
