#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarnwick {

class Connection;

// The typing time that corrections cost: per time window, the excess of
// corrected words over the mean duration of clean words of similar length.
class CorrectionTimeAnalyzer {
public:
    CorrectionTimeAnalyzer() = delete;

    // Words with startMs < timestamp and (no end, or timestamp <= endMs).
    struct Window {
        std::int64_t startMs = 0;
        std::optional<std::int64_t> endMs;
        bool operator==(const Window&) const = default;
    };
    struct WindowHash {
        std::size_t operator()(const Window& w) const {
            return std::hash<std::int64_t>()(w.startMs) * 31 + (w.endMs ? std::hash<std::int64_t>()(*w.endMs) : 7);
        }
    };
    struct Cost {
        double totalDeltaMs = 0;
        int correctedWordCount = 0;  // corrected words that had a baseline
        double totalTypingMs = 0;    // all words of the window
        bool operator==(const Cost&) const = default;
    };

    // The windows with a positive cost; two queries over the union of the
    // windows, whatever their number (over the summaries, the clean words'
    // hourly sums per window and the corrected words over the union). An
    // empty input source id selects rows stored with the empty id or none.
    // Inside the caller's read; database errors propagate.
    static std::unordered_map<Window, Cost, WindowHash> computeCost(Connection& db, const std::vector<Window>& windows,
                                                                    int minimumCleanWordsPerBand,
                                                                    const std::optional<std::string>& inputSourceId,
                                                                    bool canonicalPassiveOnly);

    // Runs one part of a cost inside a read of its own.
    using PartReader = std::function<void(const std::function<void(Connection&)>& part)>;
    // What computeCost gives for `window` alone over the passive words, read
    // in parts through `readPart` so that no read walks years of summaries:
    // the clean words' sums of each year of the window, then the corrected
    // words' of each against the baselines those give. Until the summaries
    // are filled, one part reads it all. With `writePart`, which runs its part
    // inside a write, now or later (or not at all), the sums of the years that
    // have ended are kept in the settings and read from there while they hold.
    static std::optional<Cost> computeCostInParts(const Window& window, int minimumCleanWordsPerBand,
                                                  const std::string& inputSourceId, const PartReader& readPart,
                                                  const PartReader& writePart = {});
};

}  // namespace tarnwick
