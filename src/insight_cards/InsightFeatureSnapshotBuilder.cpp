#include "insight_cards/InsightFeatureSnapshotBuilder.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <stop_token>

#include "insight_cards/InsightCalendar.hpp"
#include "models/ConsistencyStatistics.hpp"
#include "shared/Formatters.hpp"
#include "vocabulary/LocalDayWindow.hpp"

namespace tarnwick {
namespace {

using namespace insight_calendar;

constexpr std::int64_t kPeakMinimumBursts = 5;
constexpr std::int64_t kCorrectionWindowDays = 7;
constexpr double kImprovementTolerance = 0.2;
constexpr double kPerfectDayAccuracy = 99.5;
constexpr std::int64_t kPerfectDayMinimumWords = 80;

// Reads started together. A read not awaited when the group ends (an earlier
// read failed, or the build threw) is cancelled and awaited, newest first, so
// no read outlives the build.
class SnapshotReadGroup {
public:
    template <typename T>
    class Pending {
    public:
        // The read's value, or its error after the reads still outstanding
        // have been cancelled and awaited.
        T await() {
            group_->awaited_[index_] = true;
            try {
                return future_->get();
            } catch (...) {
                group_->cancelOutstanding();
                throw;
            }
        }

    private:
        friend class SnapshotReadGroup;
        Pending(SnapshotReadGroup* group, std::size_t index, std::shared_ptr<std::future<T>> future)
            : group_(group), index_(index), future_(std::move(future)) {}
        SnapshotReadGroup* group_;
        std::size_t index_;
        std::shared_ptr<std::future<T>> future_;
    };

    SnapshotReadGroup() = default;
    SnapshotReadGroup(const SnapshotReadGroup&) = delete;
    SnapshotReadGroup& operator=(const SnapshotReadGroup&) = delete;
    ~SnapshotReadGroup() { cancelOutstanding(); }

    template <typename T>
    Pending<T> start(const std::function<std::future<T>(std::stop_token)>& startRead) {
        stops_.emplace_back();
        awaited_.push_back(false);
        auto future = std::make_shared<std::future<T>>(startRead(stops_.back().get_token()));
        waits_.push_back([future] {
            if (future->valid()) future->wait();
        });
        return Pending<T>(this, stops_.size() - 1, std::move(future));
    }

    void cancelOutstanding() {
        for (std::size_t i = stops_.size(); i-- > 0;) {
            if (awaited_[i]) continue;
            awaited_[i] = true;
            stops_[i].request_stop();
            waits_[i]();
        }
    }

private:
    std::vector<std::stop_source> stops_;
    std::vector<std::function<void()>> waits_;
    std::vector<bool> awaited_;
};

// The instants and day keys of one build.
struct BuildAnchors {
    std::int64_t nowMs = 0;
    TimePoint todayStart;
    TimePoint weekStart;
    TimePoint previousWeekStart;
    TimePoint previousWeekEnd;
    TimePoint lookbackStart;
    std::string todayKey;
    std::string yesterdayKey;
    std::string nowKey;
    std::string weekStartKey;
    std::string previousWeekStartKey;
    std::string previousWeekEndKey;
    std::string lookbackStartKey;
    std::int64_t lookbackStartMs = 0;
};

BuildAnchors anchorsOf(TimePoint now, int lookbackDays) {
    BuildAnchors a;
    a.nowMs = millisecondsOf(now);
    a.todayStart = startOfDay(now);
    a.weekStart = addingDays(a.todayStart, -6);
    a.previousWeekStart = addingDays(a.todayStart, -13);
    a.previousWeekEnd = addingDays(a.todayStart, -7);
    a.lookbackStart = addingDays(now, -lookbackDays);
    a.todayKey = a.nowKey = formatInsightDayKey(now);
    a.yesterdayKey = formatInsightDayKey(addingDays(a.todayStart, -1));
    a.weekStartKey = formatInsightDayKey(a.weekStart);
    a.previousWeekStartKey = formatInsightDayKey(a.previousWeekStart);
    a.previousWeekEndKey = formatInsightDayKey(a.previousWeekEnd);
    a.lookbackStartKey = formatInsightDayKey(a.lookbackStart);
    a.lookbackStartMs = millisecondsOf(a.lookbackStart);
    return a;
}

std::int64_t perfectDaysSince(const std::vector<DailyStat>& activeDays, TimePoint weekStart) {
    return std::count_if(activeDays.begin(), activeDays.end(), [&](const DailyStat& day) {
        const auto date = parseInsightDayKey(day.date);
        return date && *date >= weekStart && day.accuracyPct >= kPerfectDayAccuracy &&
               day.totalWords >= kPerfectDayMinimumWords;
    });
}

std::optional<double> peakOfDay(const InsightSnapshotQuerying::DayPeaks& series, const std::string& dayKey) {
    for (auto it = series.rbegin(); it != series.rend(); ++it) {
        if (it->first == dayKey) return it->second;
        if (it->first < dayKey) break;
    }
    return std::nullopt;
}

std::optional<double> bestPeak(const InsightSnapshotQuerying::DayPeaks& series) {
    std::optional<double> best;
    for (const auto& [day, wpm] : series) best = std::max(best.value_or(wpm), wpm);
    return best;
}

std::optional<double> mapValue(const std::map<std::string, double>& map, const char* key) {
    const auto found = map.find(key);
    return found == map.end() ? std::nullopt : std::optional<double>(found->second);
}

}  // namespace

std::optional<double> averageActiveAccuracy(const std::vector<DailyStat>& days) {
    double sum = 0;
    std::int64_t count = 0;
    for (const auto& day : days) {
        if (day.totalWords <= 0) continue;
        sum += day.accuracyPct;
        ++count;
    }
    if (count == 0) return std::nullopt;
    return sum / static_cast<double>(count);
}

std::int64_t accuracyImprovementStreak(const std::vector<DailyStat>& activeDays) {
    std::int64_t streak = 0;
    for (std::size_t k = activeDays.size(); k-- > 1;) {
        if (activeDays[k].accuracyPct < activeDays[k - 1].accuracyPct - kImprovementTolerance) break;
        ++streak;
    }
    return streak;
}

std::string formatInsightDayKey(std::chrono::system_clock::time_point date) { return formatDayKey(date); }

std::optional<std::chrono::system_clock::time_point> parseInsightDayKey(const std::string& dayKey) {
    const auto window = localDayWindow(dayKey);
    if (!window) return std::nullopt;
    return timeOfMilliseconds(window->startMs);
}

InsightFeatureSnapshot InsightFeatureSnapshotBuilder::build(const std::string& inputSourceId, TimePoint now) const {
    const BuildAnchors a = anchorsOf(now, lookbackDays_);
    InsightSnapshotQuerying& db = *db_;
    const std::string& src = inputSourceId;

    SnapshotReadGroup reads;
    using DayStats = std::vector<DailyStat>;
    using DayMap = std::map<std::string, double>;
    auto r1 = reads.start<InsightRowCounts>([&](auto stop) { return db.readInsightRowCounts(src, stop); });
    auto r2 = reads.start<InsightSnapshotQuerying::DayPeaks>(
        [&](auto stop) { return db.readDailyPeakWPM(src, a.todayKey, kPeakMinimumBursts, stop); });
    auto r3 = reads.start<std::optional<double>>(
        [&](auto stop) { return db.readWeightedWPM(src, a.weekStartKey, a.nowKey, stop); });
    auto r4 = reads.start<std::optional<double>>(
        [&](auto stop) { return db.readWeightedWPM(src, a.previousWeekStartKey, a.previousWeekEndKey, stop); });
    auto r5 = reads.start<DayStats>([&](auto stop) { return db.readDailyStats(src, a.weekStartKey, a.nowKey, stop); });
    auto r6 = reads.start<DayStats>(
        [&](auto stop) { return db.readDailyStats(src, a.previousWeekStartKey, a.previousWeekEndKey, stop); });
    auto r7 =
        reads.start<DayStats>([&](auto stop) { return db.readDailyStats(src, a.lookbackStartKey, a.nowKey, stop); });
    auto r8 =
        reads.start<DayMap>([&](auto stop) { return db.readDailyWeightedWPM(src, a.weekStartKey, a.nowKey, stop); });
    auto r9 = reads.start<InsightCorrectionRates>(
        [&](auto stop) { return db.readCorrectionRates(src, a.nowMs, kCorrectionWindowDays, stop); });
    auto r10 = reads.start<InsightTopErrorWord>(
        [&](auto stop) { return db.readTopErrorWord(src, a.lookbackStartMs, a.nowMs, stop); });
    auto r11 = reads.start<InsightFlowBurstProfile>(
        [&](auto stop) { return db.readFlowBurstProfile(src, a.lookbackStartKey, a.nowKey, stop); });
    auto r12 = reads.start<std::optional<double>>(
        [&](auto stop) { return db.readNightWordShare(src, a.lookbackStartMs, a.nowMs, stop); });
    auto r13 = reads.start<std::optional<std::int64_t>>(
        [&](auto stop) { return db.readUniqueVocabularyCount(src, a.lookbackStartMs, a.nowMs, stop); });
    auto r14 = reads.start<InsightStreaks>(
        [&](auto stop) { return db.readStreaks(src, a.lookbackStartKey, a.todayKey, a.yesterdayKey, stop); });
    auto r15 =
        reads.start<InsightTopAppShare>([&](auto stop) { return db.readTopAppShare(src, a.lookbackStartKey, stop); });
    auto r16 = reads.start<InsightWorkPlayShare>(
        [&](auto stop) { return db.readWorkPlayShare(src, a.lookbackStartKey, stop); });
    auto r17 = reads.start<DayMap>([&](auto stop) { return db.readWordLengthAccuracy(src, a.lookbackStartKey, stop); });
    auto r18 = reads.start<DayMap>([&](auto stop) { return db.readInsightPBMetrics(src, stop); });

    InsightFeatureSnapshot s;
    s.inputSourceId = inputSourceId;
    s.now = now;
    s.nowMs = a.nowMs;

    const InsightRowCounts counts = r1.await();
    s.totalWordEvents = counts.wordEvents;
    s.totalTypingBursts = counts.typingBursts;
    s.totalDailyStats = counts.dailyStats;

    const DayStats week = r5.await();
    const DayStats previousWeek = r6.await();
    const DayMap weekWpmByDay = r8.await();
    s.weekAccuracy = averageActiveAccuracy(week);
    s.previousWeekAccuracy = averageActiveAccuracy(previousWeek);
    if (const auto consistency = computeConsistencyScore(week, weekWpmByDay)) {
        s.weekConsistencyScore = consistency->score;
    }

    DayStats activeDays = r7.await();
    std::erase_if(activeDays, [](const DailyStat& day) { return day.totalWords <= 0; });
    std::sort(activeDays.begin(), activeDays.end(),
              [](const DailyStat& x, const DailyStat& y) { return x.date < y.date; });
    s.improvementStreakDays = accuracyImprovementStreak(activeDays);
    s.perfectDaysInLast7 = perfectDaysSince(activeDays, addingDays(startOfDay(now), -6));

    const DayMap lengthAccuracy = r17.await();
    const InsightTopAppShare topApp = r15.await();
    s.topAppBundleId = topApp.bundleId;
    s.topAppShare = topApp.share;
    const InsightCorrectionRates rates = r9.await();
    s.recentCorrectionRate = rates.recent;
    s.previousCorrectionRate = rates.previous;
    const InsightFlowBurstProfile flow = r11.await();
    s.flowBurstWpmP90 = flow.p90Wpm;
    s.flowBurstCv = flow.wpmCoefficientOfVariation;
    s.longestBurstSeconds = flow.longestBurstSeconds;

    const auto peaks = r2.await();
    s.todayWpm = peakOfDay(peaks, a.todayKey);
    s.bestDailyWpm = bestPeak(peaks);

    const InsightTopErrorWord topError = r10.await();
    s.topErrorWord = s.nemesisWord = topError.word;
    s.topErrorWordCount = topError.errorCount;
    const InsightWorkPlayShare shares = r16.await();
    if (shares.workShare && shares.playShare) {
        s.workWordShare = *shares.workShare * 100.0;
        s.playWordShare = *shares.playShare * 100.0;
    }
    const InsightStreaks streaks = r14.await();
    s.currentStreakDays = streaks.maxima.currentStreak;
    s.longestStreakDays = streaks.maxima.longestStreak;
    s.dailyStreakDays = streaks.activeDayStreak;

    if (s.topErrorWord && !s.topErrorWord->empty()) {
        const std::string word = *s.topErrorWord;
        auto nemesis = reads.start<std::optional<double>>(
            [&](auto stop) { return db.readWordCorrectionRateImprovement(word, src, a.nowMs, stop); });
        s.nemesisImprovement = nemesis.await();
    }

    s.daySeed = InsightFeatureSnapshot::makeDaySeed(now);

    s.weekWpm = r3.await();
    s.previousWeekWpm = r4.await();
    s.nightWordShare = r12.await();
    if (s.weekAccuracy && s.previousWeekAccuracy) s.comebackDeltaAccuracy = *s.weekAccuracy - *s.previousWeekAccuracy;

    s.shortWordAccuracy = mapValue(lengthAccuracy, "3-5");
    s.mediumWordAccuracy = mapValue(lengthAccuracy, "6-8");
    s.longWordAccuracy = mapValue(lengthAccuracy, "9+");

    s.uniqueVocabularyCount = r13.await();
    s.pbMetrics = r18.await();
    return s;
}

}  // namespace tarnwick
