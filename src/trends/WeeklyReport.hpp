#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/queries/WeeklyReportQueries.hpp"

namespace tarnwick {

class Connection;
class DatabaseManager;
struct WeeklyReport;

// The JSON document of one week's report for one input source (the empty
// source id is all sources together), stored whole in weekly_reports.
struct WeeklyReportPayload {
    struct BurstWPM {
        double p25 = 0, p50 = 0, p75 = 0, p90 = 0, p95 = 0;
        bool operator==(const BurstWPM&) const = default;
    };
    struct BigramWeakness {
        std::string bigram;
        std::int64_t occurrences = 0;
        double errorPct = 0;
        double impactScore = 0;
        bool operator==(const BigramWeakness&) const = default;
    };
    struct ProblemWord {
        std::string word;
        std::int64_t occurrences = 0;
        std::int64_t corrections = 0;
        double errPct = 0;
        bool operator==(const ProblemWord&) const = default;
    };
    struct TransferTestCounts {
        std::int64_t pass = 0, fail = 0, expired = 0, scheduled = 0;
        bool operator==(const TransferTestCounts&) const = default;
    };
    struct ImprovementSinceLastWeek {
        double avgWpmDelta = 0;
        double motorErrPctDelta = 0;
        bool operator==(const ImprovementSinceLastWeek&) const = default;
    };

    std::int64_t schemaVersion = 1;
    std::string inputSourceId;
    std::string weekStartDate;  // Monday, "yyyy-MM-dd" (UTC)
    std::string weekEndDate;    // Sunday
    std::int64_t generatedAtMs = 0;
    BurstWPM burstWpm;
    std::int64_t totalBursts = 0;
    std::int64_t burstsGe50 = 0;
    std::int64_t burstsGe60 = 0;
    std::int64_t burstsGe70 = 0;
    double motorErrorRatePct = 0;
    std::int64_t totalWordsTyped = 0;
    std::int64_t wordsCorrected = 0;
    std::vector<BigramWeakness> top5BigramWeaknesses;
    std::vector<ProblemWord> top10ProblemWords;
    std::int64_t drillSessionsCount = 0;
    double drillMinutesTotal = 0;
    double drillAvgAccuracy = 0;
    TransferTestCounts transferTestsThisWeek;
    std::optional<ImprovementSinceLastWeek> improvementSinceLastWeek;
    double avgWpm = 0;

    bool operator==(const WeeklyReportPayload&) const = default;
};

// Builds and stores the report of one week (Monday 00:00 UTC to the next) and
// input source. Holds no state; safe from any thread.
class WeeklyReportWriter {
public:
    using NowProvider = std::function<std::int64_t()>;  // milliseconds since 1970

    static constexpr std::int64_t kWeekMs = 604'800'000;
    // Rows before 2024-01-01 00:00 UTC never count.
    static constexpr std::int64_t kDataFloorMs = 1'704'067'200'000;

    struct Snapshot {
        double burstP25 = 0, burstP50 = 0, burstP75 = 0, burstP90 = 0, burstP95 = 0;
        double avgWpm = 0;
        std::int64_t totalBursts = 0, burstsGe50 = 0, burstsGe60 = 0, burstsGe70 = 0;
        double motorErrorRatePct = 0;
        std::int64_t totalWordsTyped = 0, wordsCorrected = 0;
        std::vector<WeeklyReportPayload::BigramWeakness> topBigramWeaknesses;
        std::vector<WeeklyReportPayload::ProblemWord> topProblemWords;
        std::int64_t drillSessionsCount = 0;
        double drillMinutesTotal = 0, drillAvgAccuracy = 0;
        WeeklyReportPayload::TransferTestCounts transferTestsThisWeek;
    };

    // One word of the week, as the letter pairs and the motor error rate read it.
    using WeeklyWordRow = weekly_report_queries::WordRow;

    WeeklyReportWriter(DatabaseManager& db, NowProvider nowProvider);

    // Compact JSON with sorted keys; a non-finite number is refused (throws).
    static std::string encodePayload(const WeeklyReportPayload& payload);
    // None for anything that is not a complete document of this layout.
    static std::optional<WeeklyReportPayload> decodePayload(const std::string& reportData);

    // Monday 00:00 UTC of the week holding `timeMs`.
    static std::int64_t weekStartMs(std::int64_t timeMs);
    // "yyyy-MM-dd" of the UTC day holding `timeMs`.
    static std::string utcDayKey(std::int64_t timeMs);

    // Every number of the week [startMs, endMs) for the source, on one connection.
    static Snapshot loadSnapshot(Connection& db, const std::string& inputSourceId, std::int64_t startMs,
                                 std::int64_t endMs);
    // Linear interpolation between closest ranks of an ascending list.
    static double percentile(const std::vector<double>& sorted, double p);
    // The five weakest letter pairs and the motor error rate of the words.
    static std::vector<WeeklyReportPayload::BigramWeakness> topBigramWeaknesses(
        const std::vector<WeeklyWordRow>& words);
    static double motorErrorRatePct(const std::vector<WeeklyWordRow>& words);

    // Computes and stores the week holding `timeMs` for the source and returns
    // the stored row; none (nothing written) for a week without bursts, words
    // or drills. Database and encoding errors are thrown unchanged.
    std::optional<WeeklyReport> generateReport(std::int64_t timeMs, const std::string& inputSourceId) const;

private:
    DatabaseManager* db_;
    NowProvider now_;
};

// Makes sure every completed week has its report, for all sources together
// and each source with typing in the last five weeks: a one-time backfill of
// the last four completed weeks, then the weeks after each source's newest
// report up to the last completed one. Runs once per launch; no timer.
class WeeklyReportScheduler {
public:
    static constexpr const char* kBackfillDoneKey = "weekly_reports_backfill_v1_done";
    static constexpr std::int64_t kInputSourceLookbackWeeks = 5;
    static constexpr std::int64_t kBackfillWeeks = 4;

    WeeklyReportScheduler(DatabaseManager& db, WeeklyReportWriter writer);

    // One run for the week holding `nowMs`. Never throws: a failure ends the
    // run with one error log line; a quit ends it quietly. A call while a run
    // is going returns at once.
    void start(std::int64_t nowMs);

    // Monday 00:00 UTC of "yyyy-MM-dd" (three base-10 integers); none otherwise.
    static std::optional<std::int64_t> parseWeekStartDate(const std::string& text);

private:
    void run(std::int64_t nowMs);
    std::vector<std::string> loadInputSources(std::int64_t thisWeekMs);
    std::vector<std::int64_t> missingWeekStarts(const std::string& inputSourceId, std::int64_t lastCompletedMs);

    DatabaseManager* db_;
    WeeklyReportWriter writer_;
    std::atomic<bool> isRunning_{false};
};

}  // namespace tarnwick
