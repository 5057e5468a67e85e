#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "models/OverviewSpanQueries.hpp"
#include "overview/OverviewData.hpp"
#include "overview/OverviewProjectionEngine.hpp"

namespace tarnwick {

class DatabaseManager;

// The canonical overview of an input source: every range computed from the
// raw tables with the projection's arithmetic, nothing stored. Its reads
// start together on the read queue of the calling thread's query intent and
// are taken in a fixed order; the first that fails cancels the others, waits
// for them and fails the build with its error. The whole-history reads (the
// per-day burst and application figures, the word counts) are split into
// spans or groups of days that run side by side; once the overview's copy of
// the words is filled, the whole history's word count is one read of its
// per-word sums.
struct OverviewCanonicalBuild {
    using DayWindow = OverviewProjectionEngine::DayWindow;

    // Of the days before its last 30, Today shows only two all-time bests
    // (the highest peak burst, the best day's flow WPM). What one Today
    // build read of them, kept for the next: read again once rows stored
    // since reach those days, a rewrite in place raised the projection's
    // revision or the overview's copy of the words came into use. When the
    // day moves on, only the days it left behind are read and added. With a
    // `save`, each new entry is also kept in the database's settings, where
    // the first build after a launch finds it. One per store; thread-safe.
    class TodayHistory {
    public:
        struct Bests {
            double peakWpm = 0;               // the days' highest peak burst
            std::int64_t burstCount = 0;      // their bursts
            std::optional<double> bestFlowWpm;  // their best daily flow WPM
            bool operator==(const Bests&) const = default;
        };
        struct Entry {
            std::string firstRecentDay;  // the bests are of the days before it
            std::string revision;        // the projection's revision when read
            bool narrow = false;         // the overview's copy of the words was ready
            OverviewHistoryMarks marks;  // the newest rows then
            Bests bests;
            bool operator==(const Entry&) const = default;
        };
        // Writes one settings row; may return before it is written.
        using Save = std::function<void(const std::string& key, const std::string& value)>;

        TodayHistory() = default;
        explicit TodayHistory(Save save) : save_(std::move(save)) {}

        std::optional<Entry> find(const std::string& inputSourceId) const;
        void keep(const std::string& inputSourceId, Entry entry);
        bool saves() const { return static_cast<bool>(save_); }

        static constexpr const char* kSettingKeyPrefix = "overview_today_history_v1_";
        static std::string settingKey(const std::string& inputSourceId) { return kSettingKeyPrefix + inputSourceId; }
        static std::string encode(const Entry& entry);
        // None for a text that is not a whole entry.
        static std::optional<Entry> decode(const std::string& text);

    private:
        Save save_;
        mutable std::mutex mutex_;
        std::map<std::string, Entry> entries_;
    };

    // The name Top apps shows for an application id; none: the id's last piece.
    using AppName = std::function<std::string(const std::string& bundleId)>;

    // Blocks; the placeholder for a source without typing.
    static OverviewSnapshot load(DatabaseManager& db, const std::string& inputSourceId, std::int64_t nowMs,
                                 const AppName& appName = {});
    // The same ranges as `load` gives them, of `ranges` only. Today alone
    // skips the reads no Today figure needs (the other ranges' windows, the
    // application rows of past days) and reads only its last 30 days but for
    // the two bests above, which `history` (none: read every time) keeps.
    static std::map<OverviewTimeRange, OverviewData> loadRanges(DatabaseManager& db, const std::string& inputSourceId,
                                                                std::int64_t nowMs,
                                                                const std::set<OverviewTimeRange>& ranges,
                                                                TodayHistory* history = nullptr,
                                                                const AppName& appName = {});

    // Disjoint day spans, newest first, that together hold every day key:
    // the days after today, the last year in eight spans, the nine years
    // before it year by year, and everything older.
    static std::vector<DayWindow> historySpans(std::int64_t nowMs);
};

}  // namespace tarnwick
