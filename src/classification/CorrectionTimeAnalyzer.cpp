#include "classification/CorrectionTimeAnalyzer.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/queries/CorrectionTimeAnalyzerQueries.hpp"
#include "models/queries/UserTypingModelQueries.hpp"

namespace tarnwick {

namespace {

namespace timing_queries = correction_time_analyzer_queries;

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
        timing_queries::forEachWordWithoutApplication(db_, span(), [this](std::int64_t id) { skipped_.insert(id); });
        if (hourSums) readSkippedTiming();
    }

    // `visit(timestamp, durationMs, band)` for the clean (or corrected)
    // words timed within the analyser's bounds.
    template <typename Visit>
    void forEach(bool corrected, Visit&& visit) {
        timing_queries::forEachSummarizedWord(db_, span(), corrected, [&](const timing_queries::SummarizedWord& word) {
            if (!skipped_.empty() && skipped_.contains(word.wordEventId)) return;
            visit(word.timestampMs, word.durationMs, lengthBand(word.wordLength));
        });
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
        timing_queries::forEachCleanHourSum(db_, source_, first, end, [&](const timing_queries::CleanBandSum& sum) {
            if (sum.band >= 0 && sum.band <= 2) add(std::size_t(sum.band), sum.words, sum.sumMs);
        });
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
        timing_queries::forEachCorrectedSummaryWord(db_, span(), [&](const timing_queries::SummarizedWord& word) {
            if (!skipped_.empty() && skipped_.contains(word.wordEventId)) return;
            visit(word.timestampMs, word.durationMs, lengthBand(word.wordLength));
        });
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
        timing_queries::forEachCorrectedBandSum(db_, span(), baselines,
                                                [&](const timing_queries::CorrectedBandSum& sum) {
                                                    add(sum.band, sum.words, sum.sumMs, sum.slowWords, sum.slowSumMs);
                                                });
        return true;
    }

private:
    struct TimedWord {
        std::int64_t timestamp;
        double durationMs;
        std::int64_t length;
        bool clean;  // not corrected
    };

    timing_queries::SummarySpan span() const { return {source_, lower_, upper_}; }

    // The timing the summary holds of the words without an application.
    void readSkippedTiming() {
        timing_queries::forEachSummarizedTiming(db_, skipped_, [this](const timing_queries::SummarizedTiming& word) {
            skippedTiming_.push_back({word.timestampMs, word.durationMs, word.wordLength, !word.corrected});
        });
    }

    // The clean words of (lower, upper] from the timing summary, as sums of one each.
    template <typename Add>
    void forEachCleanWord(std::int64_t lower, std::optional<std::int64_t> upper, Add&& add) {
        timing_queries::forEachCleanSummarizedWord(
            db_, {source_, lower, upper}, [&](const timing_queries::CleanSummarizedWord& word) {
                if (!skipped_.empty() && skipped_.contains(word.wordEventId)) return;
                add(std::size_t(*lengthBand(word.wordLength)), 1, word.durationMs);
            });
    }

    // The empty source's words stored without any id, which no summary holds.
    template <typename Visit>
    void forEachUnsourced(bool corrected, Visit&& visit) {
        if (!source_.empty()) return;
        timing_queries::forEachWordWithoutSource(
            db_, lower_, upper_, corrected, [&](const timing_queries::TimedWord& word) {
                visit(word.timestampMs, word.durationMs, lengthBand(word.wordLength));
            });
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

    // Distinct windows, each with its running sums over both passes.
    std::vector<Tally> tallies;
    for (const auto& window : windows) {
        if (std::none_of(tallies.begin(), tallies.end(), [&](const Tally& t) { return t.window == window; }))
            tallies.push_back(Tally{.window = window, .baselines = {}, .cost = {}});
    }

    std::optional<SummarizedWords> summarized;
    std::optional<timing_queries::WordEventTimings> walked;
    bool hourSums = false;
    if (canonicalPassiveOnly && inputSourceId && word_event_summaries::ready(db)) {
        hourSums = correction_time_summaries::ready(db);
        summarized.emplace(db, *inputSourceId, lower, upper, hourSums);
    } else {
        walked.emplace(lower, upper, canonicalPassiveOnly, inputSourceId);
    }
    const auto forEachWord = [&](bool corrected, auto&& visit) {
        if (summarized) return summarized->forEach(corrected, visit);
        walked->forEach(db, corrected, [&](const timing_queries::TimedWord& word) {
            visit(word.timestampMs, word.durationMs, lengthBand(word.wordLength));
        });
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

namespace {

// What one closed year of a cost in parts adds to each pass: its clean words'
// sums, and its corrected words' against the baselines' whole milliseconds
// (the durations are whole milliseconds, so a word is slower than a baseline
// exactly when it is slower than its floor; -1 where a band has none).
struct YearSums {
    CorrectionTimeAnalyzer::Window span;
    std::array<double, 3> cleanSums{};
    std::array<int, 3> cleanCounts{};
    double cleanTypingMs = 0;
    std::optional<std::array<std::int64_t, 3>> floors{};
    double correctedTypingMs = 0;
    int correctedWords = 0;
    std::array<double, 3> slowSums{};
    std::array<int, 3> slowCounts{};
};

std::array<std::int64_t, 3> floorsOf(const std::array<std::optional<double>, 3>& baselines) {
    std::array<std::int64_t, 3> floors{};
    for (std::size_t b = 0; b < 3; ++b) floors[b] = baselines[b] ? static_cast<std::int64_t>(*baselines[b]) : -1;
    return floors;
}

// The closed years kept between calls, and between launches in the settings:
// a year that has ended changes only where stored words are rewritten in
// place or the summaries filled anew (the token moves), or where a word is
// stored late with an older time (found by the ids after the record's).
struct KeptYears {
    std::string token;
    std::int64_t throughId = 0;
    std::vector<YearSums> years;

    std::string text() const {
        nlohmann::json json{{"token", token}, {"through_id", throughId}, {"years", nlohmann::json::array()}};
        for (const auto& year : years) {
            nlohmann::json entry{{"after", year.span.startMs},
                                 {"through", *year.span.endMs},
                                 {"clean_sums", year.cleanSums},
                                 {"clean_counts", year.cleanCounts},
                                 {"clean_typing_ms", year.cleanTypingMs}};
            if (year.floors) {
                entry["floors"] = *year.floors;
                entry["corrected_typing_ms"] = year.correctedTypingMs;
                entry["corrected_words"] = year.correctedWords;
                entry["slow_sums"] = year.slowSums;
                entry["slow_counts"] = year.slowCounts;
            }
            json["years"].push_back(std::move(entry));
        }
        return json.dump();
    }

    // None for a record this build cannot read: its years are read again.
    static std::optional<KeptYears> parse(const std::string& text) {
        const auto json = nlohmann::json::parse(text, nullptr, false);
        if (!json.is_object()) return std::nullopt;
        try {
            KeptYears kept{json.at("token").get<std::string>(), json.at("through_id").get<std::int64_t>(), {}};
            for (const auto& entry : json.at("years")) {
                YearSums year{.span = {entry.at("after").get<std::int64_t>(), entry.at("through").get<std::int64_t>()}};
                entry.at("clean_sums").get_to(year.cleanSums);
                entry.at("clean_counts").get_to(year.cleanCounts);
                entry.at("clean_typing_ms").get_to(year.cleanTypingMs);
                if (entry.contains("floors")) {
                    year.floors = entry.at("floors").get<std::array<std::int64_t, 3>>();
                    entry.at("corrected_typing_ms").get_to(year.correctedTypingMs);
                    entry.at("corrected_words").get_to(year.correctedWords);
                    entry.at("slow_sums").get_to(year.slowSums);
                    entry.at("slow_counts").get_to(year.slowCounts);
                }
                kept.years.push_back(year);
            }
            return kept;
        } catch (const nlohmann::json::exception& error) {
            logCaughtError("correction_time_analyzer.kept_years", error);
            return std::nullopt;
        }
    }

    const YearSums* find(const CorrectionTimeAnalyzer::Window& span) const {
        const auto found =
            std::find_if(years.begin(), years.end(), [&](const auto& year) { return year.span == span; });
        return found == years.end() ? nullptr : &*found;
    }
};

// Far enough behind, the record's ids are moved on even where no year was
// read: the late-word test walks every id after them.
constexpr std::int64_t kKeptIdsBehind = 50'000;

}  // namespace

std::optional<CorrectionTimeAnalyzer::Cost> CorrectionTimeAnalyzer::computeCostInParts(
    const Window& window, int minimumCleanWordsPerBand, const std::string& inputSourceId, const PartReader& readPart,
    const PartReader& writePart) {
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
    std::optional<KeptYears> stored, kept;
    if (!walk) {
        readPart([&](Connection& db) {
            walk = !summarized(db);
            if (walk) return;
            const auto [first, last] = timing_queries::sourceTimeBounds(db, inputSourceId);
            if (!first || !last) return;
            const auto floorHour = [](std::int64_t ms) { return (ms / kHourMs - (ms % kHourMs < 0)) * kHourMs; };
            // Before the first word, the same words whatever the start: All
            // Time's moves with the day, and the first year is kept all the same.
            std::int64_t start = std::max(window.startMs, *first - 1);
            for (std::int64_t end = floorHour(std::max(start, *first)) + kPartMs;
                 (!window.endMs || end < *window.endMs) && end <= *last; end += kPartMs) {
                if (end <= start) continue;
                spans.push_back({start, end});
                start = end;
            }
            spans.push_back({start, window.endMs});
            if (!writePart || spans.size() < 2) return;
            // In this read, so that the token and the ids are of the same words.
            kept = KeptYears{timing_queries::keptYearsToken(db), user_typing_model_queries::newestWordEventId(db), {}};
            const auto text = timing_queries::fetchKeptYears(db, inputSourceId);
            if (!text || !(stored = KeptYears::parse(*text))) return;
            const auto latest =
                std::max_element(stored->years.begin(), stored->years.end(),
                                 [](const auto& a, const auto& b) { return *a.span.endMs < *b.span.endMs; });
            if (stored->token != kept->token || stored->throughId > kept->throughId ||
                (latest != stored->years.end() &&
                 timing_queries::wordStoredLateThrough(db, inputSourceId, stored->throughId, *latest->span.endMs))) {
                stored.reset();
            }
        });
    }
    if (walk) return whole();
    if (spans.empty()) return std::nullopt;  // no words

    // A closed year's sums from the record where it holds them; the last
    // span, which has none there, is read each time.
    std::vector<YearSums> years;
    std::vector<bool> fromRecord;
    for (const auto& span : spans) {
        const YearSums* found = stored && span != spans.back() ? stored->find(span) : nullptr;
        years.push_back(found ? *found : YearSums{.span = span});
        fromRecord.push_back(found != nullptr);
    }
    bool yearsRead = false;  // a closed year's

    Tally tally{.window = window, .baselines = {}, .cost = {}};
    for (std::size_t i = 0; i < years.size(); ++i) {
        auto& year = years[i];
        if (!fromRecord[i]) {
            Tally part{.window = year.span, .baselines = {}, .cost = {}};
            readPart([&](Connection& db) {
                if ((walk = walk || !summarized(db))) return;
                SummarizedWords words(db, inputSourceId, year.span.startMs, year.span.endMs, true);
                words.forEachCleanSum(year.span, [&](std::size_t band, std::int64_t count, double durationMs) {
                    part.addClean(band, count, durationMs);
                });
            });
            if (walk) return whole();  // a reset or a refill since the first part
            year = YearSums{.span = year.span,
                            .cleanSums = part.cleanSums,
                            .cleanCounts = part.cleanCounts,
                            .cleanTypingMs = part.typingMs};
            yearsRead = yearsRead || i + 1 < years.size();
        }
        for (std::size_t b = 0; b < 3; ++b) {
            tally.cleanSums[b] += year.cleanSums[b];
            tally.cleanCounts[b] += year.cleanCounts[b];
        }
        tally.typingMs += year.cleanTypingMs;
    }
    if (!tally.settleBaselines(minimumCleanWordsPerBand)) return std::nullopt;

    const auto floors = floorsOf(tally.baselines);
    for (std::size_t i = 0; i < years.size(); ++i) {
        auto& year = years[i];
        if (year.floors != floors) {
            Tally part{.window = year.span, .baselines = tally.baselines, .cost = {}};
            readPart([&](Connection& db) {
                if ((walk = walk || !summarized(db))) return;
                SummarizedWords words(db, inputSourceId, year.span.startMs, year.span.endMs, true);
                const auto addSums = [&](auto... sums) { part.addCorrectedSums(sums...); };
                if (words.sumCorrectedWords(part.baselines, addSums)) return;
                words.forEachCorrectedWord([&](std::int64_t, double durationMs, std::optional<LengthBand> band) {
                    part.addCorrected(durationMs, band);
                });
            });
            if (walk) return whole();
            year.floors = floors;
            year.correctedTypingMs = part.typingMs;
            year.correctedWords = part.cost.correctedWordCount;
            year.slowSums = part.slowSums;
            year.slowCounts = part.slowCounts;
            yearsRead = yearsRead || i + 1 < years.size();
        }
        tally.typingMs += year.correctedTypingMs;
        tally.cost.correctedWordCount += year.correctedWords;
        for (std::size_t b = 0; b < 3; ++b) {
            tally.slowSums[b] += year.slowSums[b];
            tally.slowCounts[b] += year.slowCounts[b];
        }
    }

    if (kept) {
        const bool idsBehind = !stored || kept->throughId - stored->throughId > kKeptIdsBehind;
        if (yearsRead || idsBehind) {
            kept->years.assign(years.begin(), years.end() - 1);
            writePart([source = inputSourceId, text = kept->text()](Connection& db) {
                timing_queries::saveKeptYears(db, source, text);
            });
        }
    }
    return tally.finish();
}

}  // namespace tarnwick
