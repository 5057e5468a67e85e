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

    // Distinct windows, each with its running sums over both passes.
    struct Tally {
        Window window;
        std::array<double, 3> cleanSums{};
        std::array<int, 3> cleanCounts{};
        std::array<std::optional<double>, 3> baselines;
        double typingMs = 0;
        Cost cost;
    };
    std::vector<Tally> tallies;
    for (const auto& window : windows) {
        if (std::none_of(tallies.begin(), tallies.end(), [&](const Tally& t) { return t.window == window; }))
            tallies.push_back(Tally{.window = window, .baselines = {}, .cost = {}});
    }

    const std::string select = "SELECT timestamp, duration_ms, LENGTH(final_word) AS word_len\nFROM word_events\n";
    forEachTimedWord(db, select + "WHERE was_corrected = 0\n  AND " + joined + "\n  AND LENGTH(final_word) >= 3",
                     texts, reals, integers, order,
                     [&](std::int64_t timestamp, double durationMs, std::optional<LengthBand> band) {
                         if (!band) return;
                         for (auto& tally : tallies) {
                             if (!inWindow(tally.window, timestamp)) continue;
                             tally.cleanSums[std::size_t(*band)] += durationMs;
                             ++tally.cleanCounts[std::size_t(*band)];
                             tally.typingMs += durationMs;
                         }
                     });
    for (auto& tally : tallies) {
        for (std::size_t b = 0; b < 3; ++b) {
            const auto count = tally.cleanCounts[b];
            if (count >= minimumCleanWordsPerBand && count > 0 && tally.cleanSums[b] / count > 0)
                tally.baselines[b] = tally.cleanSums[b] / count;
        }
    }
    const bool anyBaseline = std::any_of(tallies.begin(), tallies.end(), [](const Tally& t) {
        return std::any_of(t.baselines.begin(), t.baselines.end(), [](const auto& b) { return b.has_value(); });
    });
    if (!anyBaseline) return costs;

    forEachTimedWord(db, select + "WHERE was_corrected = 1\n  AND " + joined, texts, reals, integers, order,
                     [&](std::int64_t timestamp, double durationMs, std::optional<LengthBand> band) {
                         for (auto& tally : tallies) {
                             if (!inWindow(tally.window, timestamp)) continue;
                             tally.typingMs += durationMs;
                             if (!band || !tally.baselines[std::size_t(*band)]) continue;
                             ++tally.cost.correctedWordCount;
                             const double delta = durationMs - *tally.baselines[std::size_t(*band)];
                             if (delta > 0) tally.cost.totalDeltaMs += delta;
                         }
                     });
    for (auto& tally : tallies) {
        if (tally.cost.totalDeltaMs <= 0) continue;
        tally.cost.totalTypingMs = tally.typingMs;
        costs.emplace(tally.window, tally.cost);
    }
    return costs;
}

}  // namespace tarnwick
