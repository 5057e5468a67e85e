#include "analysis/CorrectionTimeAnalyzer.hpp"

#include <algorithm>
#include <array>

#include "models/DatabaseManager.hpp"

namespace tarnwick {

namespace {

enum class LengthBand { shortWord, medium, longWord };

std::optional<LengthBand> lengthBand(std::int64_t length) {
    if (length >= 9) return LengthBand::longWord;
    if (length >= 6) return LengthBand::medium;
    if (length >= 3) return LengthBand::shortWord;
    return std::nullopt;
}

struct TimedWord {
    std::int64_t timestamp = 0;
    double durationMs = 0;
    std::optional<LengthBand> band;
};

bool inWindow(const CorrectionTimeAnalyzer::Window& window, std::int64_t t) {
    return window.startMs < t && (!window.endMs || t <= *window.endMs);
}

std::vector<TimedWord> fetchTimedWords(Connection& db, const std::string& sql, const std::vector<std::string>& texts,
                                       const std::vector<double>& reals, const std::vector<std::int64_t>& integers,
                                       const std::vector<char>& order) {
    auto statement = db.prepare(sql);
    int index = 1;
    std::size_t t = 0, r = 0, i = 0;
    for (char kind : order) {
        if (kind == 'r') statement.bind(index++, reals[r++]);
        else if (kind == 'i') statement.bind(index++, integers[i++]);
        else statement.bind(index++, texts[t++]);
    }
    std::vector<TimedWord> words;
    while (statement.step()) {
        words.push_back({statement.columnInt64(0), statement.columnDouble(1), lengthBand(statement.columnInt64(2))});
    }
    return words;
}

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
        conditions.push_back(DatabaseManager::passiveWordEventPredicate());
        conditions.push_back("app_bundle_id IS NOT NULL");
        conditions.push_back("app_bundle_id != ''");
    }
    if (inputSourceId) {
        const auto scope = DatabaseManager::inputSourceScopeClause(*inputSourceId);
        conditions.push_back(scope.clause);
        order.push_back('t');
        texts.push_back(scope.argument);
    }
    std::string joined;
    for (std::size_t i = 0; i < conditions.size(); ++i) joined += (i ? " AND " : "") + conditions[i];

    const std::string select = "SELECT timestamp, duration_ms, LENGTH(final_word) AS word_len\nFROM word_events\n";
    auto clean = fetchTimedWords(db, select + "WHERE was_corrected = 0\n  AND " + joined + "\n  AND LENGTH(final_word) >= 3",
                                 texts, reals, integers, order);
    std::erase_if(clean, [](const TimedWord& w) { return !w.band; });
    const auto corrected =
        fetchTimedWords(db, select + "WHERE was_corrected = 1\n  AND " + joined, texts, reals, integers, order);

    for (const auto& window : windows) {
        if (costs.contains(window)) continue;
        std::array<double, 3> sums{};
        std::array<int, 3> counts{};
        for (const auto& word : clean) {
            if (!inWindow(window, word.timestamp)) continue;
            sums[std::size_t(*word.band)] += word.durationMs;
            ++counts[std::size_t(*word.band)];
        }
        std::array<std::optional<double>, 3> baselines;
        for (std::size_t b = 0; b < 3; ++b) {
            if (counts[b] >= minimumCleanWordsPerBand && counts[b] > 0 && sums[b] / counts[b] > 0) {
                baselines[b] = sums[b] / counts[b];
            }
        }
        if (std::none_of(baselines.begin(), baselines.end(), [](const auto& b) { return b.has_value(); })) continue;

        Cost cost;
        for (const auto& word : corrected) {
            if (!inWindow(window, word.timestamp) || !word.band || !baselines[std::size_t(*word.band)]) continue;
            ++cost.correctedWordCount;
            const double delta = word.durationMs - *baselines[std::size_t(*word.band)];
            if (delta > 0) cost.totalDeltaMs += delta;
        }
        if (cost.totalDeltaMs <= 0) continue;
        for (const auto& word : clean) {
            if (inWindow(window, word.timestamp)) cost.totalTypingMs += word.durationMs;
        }
        for (const auto& word : corrected) {
            if (inWindow(window, word.timestamp)) cost.totalTypingMs += word.durationMs;
        }
        costs.emplace(window, cost);
    }
    return costs;
}

}  // namespace tarnwick
