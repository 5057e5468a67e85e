#include "overview/OverviewCanonicalBuild.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/OrderedScheduledReads.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/OverviewSpanQueries.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/queries/ExclusionQueries.hpp"
#include "models/queries/PeakWpmQueries.hpp"
#include "models/queries/WeightedWpmQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "overview/OverviewText.hpp"
#include "vocabulary/LocalDayWindow.hpp"

namespace tarnwick {

namespace canonical_build {

using Engine = OverviewProjectionEngine;
template <typename R>
using Pending = OrderedScheduledReads::Pending<R>;

constexpr int kRecentSpanCount = 8;
constexpr int kRecentSpanDays = 46;  // eight of them: the last year and a few days
constexpr int kYearSpanCount = 9;
constexpr int kYearSpanDays = 365;
constexpr std::size_t kAppDayGroups = 10;
constexpr std::size_t kMaxCalendarDays = 20'000;
constexpr int kTodayRecentDays = 30;  // the daily averages' days; the week and yesterday among them
// Any stored day key sorts between these two.
constexpr const char* kFirstDayKey = "0000-01-01";
constexpr const char* kLastDayKey = "9999-12-31";

// The day rows of the projection from the reads: one per day of the source
// with stats, bursts or passive words, as `computeOverviewDayRow` makes it
// (the correction columns aside, which no range figure reads).
std::vector<OverviewProjectionDayRow> assembleDayRows(const std::string& inputSourceId,
                                                      const std::vector<std::string>& days,
                                                      const std::vector<DailyStat>& stats,
                                                      const std::vector<OverviewProjectionDayRow>& bursts) {
    std::map<std::string, const DailyStat*> statByDay;
    for (const auto& stat : stats) statByDay.try_emplace(stat.date, &stat);
    std::map<std::string, const OverviewProjectionDayRow*> burstByDay;
    for (const auto& burst : bursts) burstByDay.try_emplace(burst.date, &burst);
    std::vector<OverviewProjectionDayRow> rows;
    rows.reserve(days.size());
    for (const auto& day : days) {
        if (!localDayWindow(day)) continue;
        OverviewProjectionDayRow row;
        row.inputSourceId = inputSourceId;
        row.date = day;
        if (const auto found = statByDay.find(day); found != statByDay.end()) {
            const auto& stat = *found->second;
            row.totalWords = stat.totalWords;
            row.correctWords = stat.correctWords;
            row.misspelledWords = stat.misspelledWords.value_or(0);
            row.totalKeystrokes = stat.totalKeystrokes.value_or(0);
            row.correctionKeystrokes = stat.correctionKeystrokes.value_or(0);
            row.backspaceCount = stat.backspaceCount.value_or(0);
        }
        if (const auto found = burstByDay.find(day); found != burstByDay.end()) {
            row.weightedWpmNumerator = found->second->weightedWpmNumerator;
            row.weightedWpmDenominator = found->second->weightedWpmDenominator;
            row.peakBurstWpm = found->second->peakBurstWpm;
            row.burstCount = found->second->burstCount;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The instants of the spans: from the first day's midnight to the midnight
// after the last day, open where the span is. Contiguous like the spans.
std::vector<OverviewProjectionEngine::InstantWindow> spanInstants(
    const std::vector<OverviewProjectionEngine::DayWindow>& spans) {
    std::vector<OverviewProjectionEngine::InstantWindow> instants;
    for (const auto& span : spans) {
        OverviewProjectionEngine::InstantWindow instant;
        if (span.firstKey) {
            const auto day = localDayWindow(*span.firstKey);
            if (!day) return {OverviewProjectionEngine::InstantWindow{}};  // not splittable: one read
            instant.startMs = day->startMs;
        }
        if (span.lastKey) {
            const auto day = localDayWindow(*span.lastKey);
            if (!day) return {OverviewProjectionEngine::InstantWindow{}};
            instant.endMs = day->endMs;
        }
        instants.push_back(instant);
    }
    return instants;
}

OverviewSnapshot build(DatabaseManager& db, const std::string& inputSourceId, std::int64_t nowMs,
                       const std::set<OverviewTimeRange>& ranges, OverviewCanonicalBuild::TodayHistory* history,
                       const OverviewCanonicalBuild::AppName& appName);

}  // namespace canonical_build

std::optional<OverviewCanonicalBuild::TodayHistory::Entry> OverviewCanonicalBuild::TodayHistory::find(
    const std::string& inputSourceId) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(inputSourceId);
    return found == entries_.end() ? std::nullopt : std::optional(found->second);
}

void OverviewCanonicalBuild::TodayHistory::keep(const std::string& inputSourceId, Entry entry) {
    std::unique_lock lock(mutex_);
    const auto found = entries_.find(inputSourceId);
    if (found != entries_.end() && found->second == entry) return;
    std::string text = save_ ? encode(entry) : std::string();
    entries_.insert_or_assign(inputSourceId, std::move(entry));
    lock.unlock();
    if (save_) save_(settingKey(inputSourceId), text);
}

std::string OverviewCanonicalBuild::TodayHistory::encode(const Entry& entry) {
    const auto& m = entry.marks;
    const auto& b = entry.bests;
    return nlohmann::json{{"firstRecentDay", entry.firstRecentDay},
                          {"revision", entry.revision},
                          {"narrow", entry.narrow},
                          {"marks", {m.burstId, m.burstStartMs, m.wordEventId, m.wordTimestampMs}},
                          {"peakWpm", b.peakWpm},
                          {"burstCount", b.burstCount},
                          {"bestFlowWpm", b.bestFlowWpm ? nlohmann::json(*b.bestFlowWpm) : nlohmann::json()}}
        .dump();
}

std::optional<OverviewCanonicalBuild::TodayHistory::Entry> OverviewCanonicalBuild::TodayHistory::decode(
    const std::string& text) {
    try {
        const auto json = nlohmann::json::parse(text);
        Entry entry;
        entry.firstRecentDay = json.at("firstRecentDay").get<std::string>();
        entry.revision = json.at("revision").get<std::string>();
        entry.narrow = json.at("narrow").get<bool>();
        const auto& marks = json.at("marks");
        if (!marks.is_array() || marks.size() != 4) return std::nullopt;
        entry.marks = {marks[0].get<std::int64_t>(), marks[1].get<std::int64_t>(), marks[2].get<std::int64_t>(),
                       marks[3].get<std::int64_t>()};
        entry.bests.peakWpm = json.at("peakWpm").get<double>();
        entry.bests.burstCount = json.at("burstCount").get<std::int64_t>();
        if (const auto& flow = json.at("bestFlowWpm"); !flow.is_null()) entry.bests.bestFlowWpm = flow.get<double>();
        return entry;
    } catch (const nlohmann::json::exception& error) {
        logCaughtError("overview_canonical_build.today_history_entry", error);
        return std::nullopt;
    }
}

std::vector<OverviewCanonicalBuild::DayWindow> OverviewCanonicalBuild::historySpans(std::int64_t nowMs) {
    using namespace canonical_build;
    const auto today = overview_text::dayKeyAt(nowMs);
    std::vector<DayWindow> spans;
    spans.push_back({Engine::addingDays(today, 1), std::nullopt});
    auto last = today;
    const auto add = [&](int count, int days) {
        for (int i = 0; i < count; ++i) {
            const auto first = Engine::addingDays(last, 1 - days);
            spans.push_back({first, last});
            last = Engine::addingDays(first, -1);
        }
    };
    add(kRecentSpanCount, kRecentSpanDays);
    add(kYearSpanCount, kYearSpanDays);
    spans.push_back({std::nullopt, last});
    return spans;
}

OverviewSnapshot OverviewCanonicalBuild::load(DatabaseManager& db, const std::string& inputSourceId,
                                              std::int64_t nowMs, const AppName& appName) {
    return canonical_build::build(db, inputSourceId, nowMs,
                                  {kAllOverviewTimeRanges.begin(), kAllOverviewTimeRanges.end()}, nullptr, appName);
}

std::map<OverviewTimeRange, OverviewData> OverviewCanonicalBuild::loadRanges(
    DatabaseManager& db, const std::string& inputSourceId, std::int64_t nowMs,
    const std::set<OverviewTimeRange>& ranges, TodayHistory* history, const AppName& appName) {
    auto byRange = canonical_build::build(db, inputSourceId, nowMs, ranges, history, appName).byRange;
    std::erase_if(byRange, [&](const auto& entry) { return !ranges.contains(entry.first); });
    return byRange;
}

namespace canonical_build {

// Today alone reads the whole history only where its figures compare with
// it (the day rows, the daily flow); its windowed reads and application rows
// cover today, yesterday and the week it falls back on.
void narrowToToday(Engine::WindowReadPlan& plan) {
    const auto keep = [](auto& windows, std::initializer_list<OverviewTimeRange> kept) {
        std::erase_if(windows, [&](const auto& entry) {
            return std::find(kept.begin(), kept.end(), entry.first) == kept.end();
        });
    };
    keep(plan.flow, {OverviewTimeRange::today, OverviewTimeRange::week});  // a thin today falls back on the week
    keep(plan.previousFlow, {OverviewTimeRange::today});
    keep(plan.wordAccuracy, {OverviewTimeRange::today});
    plan.previousWordAccuracy.clear();  // Week's and Month's
    keep(plan.timeCost, {OverviewTimeRange::today});
    keep(plan.previousTimeCost, {OverviewTimeRange::today});
}

// What a Today build learnt of the days before its last 30 at its start:
// what it read them against, and how much of the bests kept from the last
// build still holds: all of it, or that of the days before `readFrom`, the
// days from it on to be read and added.
struct HistoryCheck {
    OverviewCanonicalBuild::TodayHistory::Entry entry;  // its bests still to fill
    bool kept = false;
    std::optional<std::string> readFrom;
};

// `kept` is the store's entry; without one, that of the settings when
// `saved` (a launch's first build).
HistoryCheck checkHistory(Connection& c, std::optional<OverviewCanonicalBuild::TodayHistory::Entry> kept, bool saved,
                          const std::string& inputSourceId, const std::string& firstRecentDay) {
    using TodayHistory = OverviewCanonicalBuild::TodayHistory;
    HistoryCheck check;
    auto& entry = check.entry;
    entry.firstRecentDay = firstRecentDay;
    entry.revision = overview_projection_revision::fetch(c);
    entry.narrow = overview_words::ready(c);
    // The marks come first: what is stored after them is walked by the next check.
    entry.marks = fetchOverviewHistoryMarks(c);
    if (!kept && saved) {
        if (const auto text = Setting::fetchValue(c, TodayHistory::settingKey(inputSourceId))) {
            kept = TodayHistory::decode(*text);
        }
    }
    // A day key before the kept one is a clock set back: read everything.
    if (!kept || kept->revision != entry.revision || kept->narrow != entry.narrow ||
        kept->firstRecentDay > firstRecentDay ||
        overviewHistoryChangedSince(c, kept->marks, kept->firstRecentDay)) {
        return check;
    }
    entry.bests = kept->bests;
    check.kept = kept->firstRecentDay == firstRecentDay;
    if (!check.kept) check.readFrom = kept->firstRecentDay;
    return check;
}

// The spans' parts before `firstRecentDay`, newest first.
std::vector<OverviewCanonicalBuild::DayWindow> spansBefore(const std::vector<OverviewCanonicalBuild::DayWindow>& spans,
                                                           const std::string& firstRecentDay) {
    const auto last = Engine::addingDays(firstRecentDay, -1);
    std::vector<OverviewCanonicalBuild::DayWindow> before;
    for (auto span : spans) {
        if (span.firstKey && *span.firstKey > last) continue;
        if (!span.lastKey || *span.lastKey > last) span.lastKey = last;
        before.push_back(std::move(span));
    }
    return before;
}

OverviewSnapshot build(DatabaseManager& db, const std::string& inputSourceId, std::int64_t nowMs,
                       const std::set<OverviewTimeRange>& ranges, OverviewCanonicalBuild::TodayHistory* history,
                       const OverviewCanonicalBuild::AppName& appName) {
    const auto started = std::chrono::steady_clock::now();
    const bool todayOnly = ranges == std::set<OverviewTimeRange>{OverviewTimeRange::today};
    auto plan = Engine::windowReadPlan(nowMs);
    if (todayOnly) narrowToToday(plan);
    const auto spans = OverviewCanonicalBuild::historySpans(nowMs);
    const std::string source = inputSourceId;
    // Today's own reads start here; before it only the two bests.
    const auto firstRecentDay = Engine::addingDays(overview_text::dayKeyAt(nowMs), -kTodayRecentDays);
    const std::optional<std::string> readsFrom = todayOnly ? std::optional(firstRecentDay) : std::nullopt;
    OrderedScheduledReads reads(db, currentDatabaseQueryIntent());

    std::optional<Pending<HistoryCheck>> historyCheck;
    if (todayOnly) {
        historyCheck = reads.begin(
            "overview_canonical_build.history_check",
            [kept = history ? history->find(source) : std::nullopt, saved = history && history->saves(), source,
             firstRecentDay](Connection& c) { return checkHistory(c, kept, saved, source, firstRecentDay); });
    }
    // First what the rest depend on: whether the overview's copy of the
    // words answers the whole history's reads, the excluded applications and
    // the days of the copy's words, which the application reads then walk
    // without waiting for the source's days.
    auto copyReady =
        reads.begin("overview_canonical_build.copy_ready", [](Connection& c) { return overview_words::ready(c); });
    auto excluded = reads.begin("overview_canonical_build.excluded",
                                [](Connection& c) { return exclusion_queries::fetchExcludedAppBundleIDs(c); });
    std::optional<Pending<std::optional<std::pair<std::string, std::string>>>> wordDays;
    if (!todayOnly && !source.empty()) {
        wordDays = reads.begin("overview_canonical_build.word_days",
                               [source](Connection& c) { return fetchOverviewWordDayBounds(c, source); });
    }
    const bool wholeHistoryAtOnce = !source.empty() && reads.take(copyReady);
    const auto excludedIds = reads.take(excluded);
    std::vector<Pending<std::vector<OverviewProjectionAppDayRow>>> apps;
    const auto beginApps = [&](const std::vector<std::string>& appDays) {
        const std::size_t groupSize = (appDays.size() + kAppDayGroups - 1) / kAppDayGroups;
        for (std::size_t first = 0; first < appDays.size(); first += groupSize) {
            std::vector<std::string> group(
                appDays.begin() + static_cast<std::ptrdiff_t>(first),
                appDays.begin() + static_cast<std::ptrdiff_t>(std::min(first + groupSize, appDays.size())));
            apps.push_back(reads.begin("overview_canonical_build.apps",
                                       [source, group = std::move(group), excludedIds](Connection& c) {
                                           return fetchOverviewAppDayRows(c, source, group, excludedIds);
                                       }));
        }
    };

    // The rest longest first, so that the read threads end together: the
    // single reads over the whole history, then the spans and groups of days.
    std::map<OverviewTimeRange, Pending<std::optional<Engine::TimeCost>>> timeCost, previousTimeCost;
    for (auto it = plan.timeCost.rbegin(); it != plan.timeCost.rend(); ++it) {  // All Time first
        timeCost[it->first] = reads.begin(
            "overview_canonical_build.time_cost",
            [source, window = it->second](Connection& c) { return Engine::readTimeCost(window, source, c); });
    }
    auto days = reads.begin("overview_canonical_build.days", [source, readsFrom](Connection& c) {
        return fetchOverviewSourceDaysFrom(c, source, readsFrom);
    });
    std::map<OverviewTimeRange, Pending<Engine::FlowSample>> flow, previousFlow;
    for (auto it = plan.flow.rbegin(); it != plan.flow.rend(); ++it) {
        flow[it->first] = reads.begin("overview_canonical_build.flow", [source, window = it->second](Connection& c) {
            return Engine::readFlow(window, source, c);
        });
    }
    auto dailyFlow = reads.begin("overview_canonical_build.daily_flow", [source, readsFrom](Connection& c) {
        return peak_wpm_queries::fetchKeptDailyPeakWPM(c, source, readsFrom, std::nullopt, 5);
    });
    // The unbounded word count reads every word without the per-word sums:
    // split into the spans' instants.
    std::map<OverviewTimeRange, std::vector<Pending<Engine::WordAccuracyCounts>>> wordAccuracy;
    for (auto it = plan.wordAccuracy.rbegin(); it != plan.wordAccuracy.rend(); ++it) {
        const auto& [range, window] = *it;
        const bool unbounded = !window.startMs && !window.endMs && !wholeHistoryAtOnce;
        for (const auto& part : unbounded ? spanInstants(spans) : std::vector<Engine::InstantWindow>{window}) {
            wordAccuracy[range].push_back(
                reads.begin("overview_canonical_build.word_accuracy",
                            [source, part](Connection& c) { return Engine::readWordAccuracy(part, source, c); }));
        }
    }
    bool appsBegun = false;
    if (wordDays && wholeHistoryAtOnce) {
        // Every calendar day of the words: a day without any reads nothing.
        std::vector<std::string> calendar;
        if (const auto bounds = reads.take(*wordDays); bounds && localDayWindow(bounds->first) &&
                                                        localDayWindow(bounds->second)) {
            for (auto day = bounds->first; day <= bounds->second && calendar.size() <= kMaxCalendarDays;
                 day = Engine::addingDays(day, 1)) {
                calendar.push_back(day);
            }
        }
        // Words dated decades apart (a wrong clock) walk the source's days instead.
        if (calendar.size() <= kMaxCalendarDays) {
            beginApps(calendar);
            appsBegun = true;
        }
    }
    // Oldest span first: the yearly ones are the longest, and dates ascend.
    std::vector<Pending<std::vector<OverviewProjectionDayRow>>> bursts;
    const auto burstSpans = todayOnly ? std::vector<Engine::DayWindow>{{firstRecentDay, std::nullopt}} : spans;
    for (auto span = burstSpans.rbegin(); span != burstSpans.rend(); ++span) {
        bursts.push_back(reads.begin("overview_canonical_build.bursts", [source, span = *span](Connection& c) {
            return fetchOverviewBurstDayRows(c, source, span.firstKey, span.lastKey);
        }));
    }
    auto stats = reads.begin("overview_canonical_build.stats", [source](Connection& c) {
        return weighted_wpm_queries::fetchSourceDailyStats(c, kFirstDayKey, kLastDayKey, source);
    });
    for (const auto& [range, window] : plan.previousFlow) {
        previousFlow[range] = reads.begin("overview_canonical_build.previous_flow", [source, window](Connection& c) {
            return Engine::readFlow(window, source, c);
        });
    }
    std::map<OverviewTimeRange, Pending<Engine::WordAccuracyCounts>> previousWordAccuracy;
    for (const auto& [range, window] : plan.previousWordAccuracy) {
        previousWordAccuracy.emplace(
            range, reads.begin("overview_canonical_build.previous_word_accuracy", [source, window](Connection& c) {
                return Engine::readWordAccuracy(window, source, c);
            }));
    }
    std::optional<Pending<Engine::WordAccuracyCounts>> previousDayWordAccuracy;
    if (plan.previousDayWordAccuracy) {
        previousDayWordAccuracy = reads.begin("overview_canonical_build.previous_day_word_accuracy",
                                              [source, window = *plan.previousDayWordAccuracy](Connection& c) {
                                                  return Engine::readWordAccuracy(window, source, c);
                                              });
    }
    for (const auto& [range, window] : plan.previousTimeCost) {
        previousTimeCost[range] =
            reads.begin("overview_canonical_build.previous_time_cost",
                        [source, window](Connection& c) { return Engine::readTimeCost(window, source, c); });
    }

    // The days before Today's last 30, when what the last build kept of them no longer holds.
    std::optional<HistoryCheck> checked;
    std::vector<Pending<std::vector<OverviewProjectionDayRow>>> pastBursts;
    std::optional<Pending<std::vector<std::pair<std::string, double>>>> pastFlow;
    if (historyCheck) {
        checked = reads.take(*historyCheck);
        if (!checked->kept) {
            const auto last = Engine::addingDays(firstRecentDay, -1);
            const auto from = checked->readFrom;
            const auto pastSpans =
                from ? std::vector<Engine::DayWindow>{{from, last}} : spansBefore(spans, firstRecentDay);
            for (const auto& span : pastSpans) {
                pastBursts.push_back(reads.begin("overview_canonical_build.past_bursts", [source, span](Connection& c) {
                    return fetchOverviewBurstDayRows(c, source, span.firstKey, span.lastKey);
                }));
            }
            pastFlow = reads.begin("overview_canonical_build.past_flow", [source, from, last](Connection& c) {
                return peak_wpm_queries::fetchKeptDailyPeakWPM(c, source, from, last, 5);
            });
        }
    }

    // Otherwise the application rows walk the source's days: Today only its own.
    auto sourceDays = reads.take(days);
    if (!appsBegun && !todayOnly) {
        beginApps(sourceDays);
    } else if (!appsBegun) {
        std::vector<std::string> appDays;
        if (const auto today = plan.windows.find(OverviewTimeRange::today); today != plan.windows.end()) {
            const auto last = overview_text::dayKeyAt(nowMs);
            std::copy_if(sourceDays.begin(), sourceDays.end(), std::back_inserter(appDays),
                         [&](const std::string& day) { return day >= today->second.firstKey && day <= last; });
        }
        beginApps(appDays);
    }

    // Taken in this order, whatever order they end in.
    const auto dailyStats = reads.take(stats);
    if (todayOnly) {
        // Every day with stats counts in the all-time texts Today shows.
        std::set<std::string> all(sourceDays.begin(), sourceDays.end());
        for (const auto& stat : dailyStats) all.insert(stat.date);
        sourceDays.assign(all.begin(), all.end());
    }
    std::vector<OverviewProjectionDayRow> burstRows;
    for (auto& pending : bursts) {
        auto rows = reads.take(pending);
        burstRows.insert(burstRows.end(), rows.begin(), rows.end());
    }
    std::vector<OverviewProjectionAppDayRow> appRows;
    for (auto& pending : apps) {
        auto rows = reads.take(pending);
        appRows.insert(appRows.end(), rows.begin(), rows.end());
    }
    auto dailyFlowPairs = reads.take(dailyFlow);
    Engine::WindowReads windowReads;
    for (auto& [range, pending] : flow) windowReads.flow[range] = reads.take(pending);
    for (auto& [range, pending] : previousFlow) windowReads.previousFlow[range] = reads.take(pending);
    for (auto& [range, parts] : wordAccuracy) {
        auto& counts = windowReads.wordAccuracy[range];
        for (auto& pending : parts) {
            const auto part = reads.take(pending);
            counts.gradableWords += part.gradableWords;
            counts.firstPassMisses += part.firstPassMisses;
        }
    }
    for (auto& [range, pending] : previousWordAccuracy) windowReads.previousWordAccuracy[range] = reads.take(pending);
    if (previousDayWordAccuracy) windowReads.previousDayWordAccuracy = reads.take(*previousDayWordAccuracy);
    for (auto& [range, pending] : timeCost) windowReads.timeCost[range] = reads.take(pending);
    for (auto& [range, pending] : previousTimeCost) windowReads.previousTimeCost[range] = reads.take(pending);
    if (checked) {
        auto& bests = checked->entry.bests;
        if (!checked->kept) {
            for (auto& pending : pastBursts) {
                for (const auto& row : reads.take(pending)) {
                    bests.burstCount += row.burstCount;
                    bests.peakWpm = std::max(bests.peakWpm, row.peakBurstWpm);
                }
            }
            for (const auto& [day, wpm] : reads.take(*pastFlow)) {
                bests.bestFlowWpm = std::max(bests.bestFlowWpm.value_or(wpm), wpm);
            }
        }
        if (history) history->keep(source, checked->entry);
        // Before every day the texts look at: it counts only for the best.
        if (bests.bestFlowWpm) dailyFlowPairs.insert(dailyFlowPairs.begin(), {std::string(), *bests.bestFlowWpm});
    }

    const auto dayRows = assembleDayRows(inputSourceId, sourceDays, dailyStats, burstRows);
    if (dayRows.empty()) return OverviewSnapshot::placeholder();
    const Engine engine(Engine::Dependencies{{}, {}, appName});
    const auto context =
        Engine::makeSharedContext(dayRows, nowMs, Engine::burstWpmTexts(dailyFlowPairs, nowMs));
    auto prefetched = engine.assemblePrefetchedData(nowMs, plan, windowReads, dayRows, appRows);
    if (checked) {
        // The all-time peak over the days before the last 30 as well.
        const auto& bests = checked->entry.bests;
        auto& peaks = prefetched.peakBurstByRange;
        const auto found = peaks.find(OverviewTimeRange::allTime);
        const auto recent = found == peaks.end() ? Engine::PeakBurst{} : found->second;
        const Engine::PeakBurst all{std::max(recent.maxWpm, bests.peakWpm), recent.count + bests.burstCount};
        if (all.count > 0 && all.maxWpm > 0) peaks[OverviewTimeRange::allTime] = all;
    }
    OverviewSnapshot snapshot;
    for (const auto range : kAllOverviewTimeRanges) {
        if (!ranges.contains(range)) continue;
        snapshot.byRange[range] = Engine::makeOverviewData(range, nowMs, context, prefetched);
    }
    snapshot.updatedAtMs = nowMs;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    AppLog::info(AppLog::EventID::overviewStoreOverviewComputeMs,
                 {AppLog::Field::integer(AppLog::FieldKey::computeMilliseconds, static_cast<std::int64_t>(elapsed))});
    return snapshot;
}

}  // namespace canonical_build

}  // namespace tarnwick
