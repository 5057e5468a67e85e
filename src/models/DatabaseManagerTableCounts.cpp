// The fill state of the database for the diagnostic report.

#include <string_view>

#include "models/DatabaseManager.hpp"

namespace tarnwick {

namespace {

struct TrackedTable {
    std::string_view recordType;
    std::string_view table;
};

// Counted in this order; the names are fixed here, never taken from input.
constexpr TrackedTable kTrackedTables[] = {
    {"WordEvent", "word_events"},
    {"KeyStat", "key_stats_v2"},
    {"DailyStat", "daily_stats"},
    {"LetterTransition", "letter_transitions"},
    {"FingerStat", "finger_stats"},
    {"AppStat", "app_stats"},
    {"DrillSession", "drill_sessions"},
    {"KeystrokeReplay", "keystroke_replay"},
    {"PersonalBest", "personal_bests"},
    {"TypingBurst", "typing_bursts"},
};

}  // namespace

std::map<std::string, std::int64_t> DatabaseManager::diagnosticTableCounts() {
    // Counted, so that a shutdown waits for the read instead of closing the pool under it.
    return withCountedPool([](DatabasePool& pool) {
        return pool.read([](Connection& reader) {
            std::map<std::string, std::int64_t> counts;
            for (const auto& tracked : kTrackedTables) {
                const std::string sql = "SELECT COUNT(*) FROM " + std::string(tracked.table);
                counts.emplace(tracked.recordType, reader.fetchOne<std::int64_t>(sql).value_or(0));
            }
            return counts;
        });
    });
}

}  // namespace tarnwick
