#include "trends/WeeklyReport.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "classification/ErrorClassifier.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "diagnostics/InputSourceLogName.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/WeeklyReportQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/Formatters.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

using Json = nlohmann::json;
namespace report_queries = weekly_report_queries;
constexpr std::int64_t kReportDayMs = 86'400'000;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    year -= month <= 2;
    const std::int64_t era = floorDiv(year, 400);
    const std::int64_t yoe = year - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

double finiteNumber(double value) {
    if (!std::isfinite(value)) throw std::invalid_argument("Weekly report payload holds a non-finite number");
    return value;
}

Json encodeBurst(const WeeklyReportPayload::BurstWPM& b) {
    return Json{{"p25", finiteNumber(b.p25)}, {"p50", finiteNumber(b.p50)}, {"p75", finiteNumber(b.p75)},
                {"p90", finiteNumber(b.p90)}, {"p95", finiteNumber(b.p95)}};
}

// Member readers: each throws on a missing member or one of another type.
const Json& member(const Json& object, const char* key) {
    if (!object.is_object()) throw std::invalid_argument("not an object");
    return object.at(key);
}
std::int64_t integerMember(const Json& object, const char* key) {
    const Json& value = member(object, key);
    if (!value.is_number_integer()) throw std::invalid_argument(key);
    return value.get<std::int64_t>();
}
double numberMember(const Json& object, const char* key) {
    const Json& value = member(object, key);
    if (!value.is_number()) throw std::invalid_argument(key);
    return value.get<double>();
}
std::string textMember(const Json& object, const char* key) {
    const Json& value = member(object, key);
    if (!value.is_string()) throw std::invalid_argument(key);
    return value.get<std::string>();
}
const Json& arrayMember(const Json& object, const char* key) {
    const Json& value = member(object, key);
    if (!value.is_array()) throw std::invalid_argument(key);
    return value;
}

bool holdsMotorKind(ErrorType type) {
    switch (type) {
        case ErrorType::substitution:
        case ErrorType::transposition:
        case ErrorType::omission:
        case ErrorType::insertion:
        case ErrorType::anticipation:
        case ErrorType::doubledKey: return true;
        default: return false;
    }
}

}  // namespace

WeeklyReportWriter::WeeklyReportWriter(DatabaseManager& db, NowProvider nowProvider)
    : db_(&db), now_(std::move(nowProvider)) {}

std::string WeeklyReportWriter::encodePayload(const WeeklyReportPayload& p) {
    Json bigrams = Json::array();
    for (const auto& b : p.top5BigramWeaknesses) {
        bigrams.push_back({{"bigram", b.bigram},
                           {"occurrences", b.occurrences},
                           {"error_pct", finiteNumber(b.errorPct)},
                           {"impact_score", finiteNumber(b.impactScore)}});
    }
    Json words = Json::array();
    for (const auto& w : p.top10ProblemWords) {
        words.push_back({{"word", w.word},
                         {"occurrences", w.occurrences},
                         {"corrections", w.corrections},
                         {"err_pct", finiteNumber(w.errPct)}});
    }
    // nlohmann's objects keep their members in key order, so the text is
    // the same for equal payloads.
    Json document{
        {"schema_version", p.schemaVersion},
        {"input_source_id", p.inputSourceId},
        {"week_start_date", p.weekStartDate},
        {"week_end_date", p.weekEndDate},
        {"generated_at_ms", p.generatedAtMs},
        {"burst_wpm", encodeBurst(p.burstWpm)},
        {"total_bursts", p.totalBursts},
        {"bursts_ge_50", p.burstsGe50},
        {"bursts_ge_60", p.burstsGe60},
        {"bursts_ge_70", p.burstsGe70},
        {"motor_error_rate_pct", finiteNumber(p.motorErrorRatePct)},
        {"total_words_typed", p.totalWordsTyped},
        {"words_corrected", p.wordsCorrected},
        {"top_5_bigram_weaknesses", std::move(bigrams)},
        {"top_10_problem_words", std::move(words)},
        {"drill_sessions_count", p.drillSessionsCount},
        {"drill_minutes_total", finiteNumber(p.drillMinutesTotal)},
        {"drill_avg_accuracy", finiteNumber(p.drillAvgAccuracy)},
        {"transfer_tests_this_week",
         {{"pass", p.transferTestsThisWeek.pass},
          {"fail", p.transferTestsThisWeek.fail},
          {"expired", p.transferTestsThisWeek.expired},
          {"scheduled", p.transferTestsThisWeek.scheduled}}},
        {"avg_wpm", finiteNumber(p.avgWpm)},
    };
    if (p.improvementSinceLastWeek) {
        document["improvement_since_last_week"] = {
            {"avg_wpm_delta", finiteNumber(p.improvementSinceLastWeek->avgWpmDelta)},
            {"motor_err_pct_delta", finiteNumber(p.improvementSinceLastWeek->motorErrPctDelta)}};
    }
    try {
        return document.dump();  // strict: invalid UTF-8 in a text member throws
    } catch (const Json::type_error&) {
        throw std::runtime_error("Failed to encode weekly report payload as UTF-8 JSON");
    }
}

std::optional<WeeklyReportPayload> WeeklyReportWriter::decodePayload(const std::string& reportData) {
    try {
        const Json d = Json::parse(reportData);
        WeeklyReportPayload p;
        p.schemaVersion = integerMember(d, "schema_version");
        p.inputSourceId = textMember(d, "input_source_id");
        p.weekStartDate = textMember(d, "week_start_date");
        p.weekEndDate = textMember(d, "week_end_date");
        p.generatedAtMs = integerMember(d, "generated_at_ms");
        const Json& burst = member(d, "burst_wpm");
        p.burstWpm = {numberMember(burst, "p25"), numberMember(burst, "p50"), numberMember(burst, "p75"),
                      numberMember(burst, "p90"), numberMember(burst, "p95")};
        p.totalBursts = integerMember(d, "total_bursts");
        p.burstsGe50 = integerMember(d, "bursts_ge_50");
        p.burstsGe60 = integerMember(d, "bursts_ge_60");
        p.burstsGe70 = integerMember(d, "bursts_ge_70");
        p.motorErrorRatePct = numberMember(d, "motor_error_rate_pct");
        p.totalWordsTyped = integerMember(d, "total_words_typed");
        p.wordsCorrected = integerMember(d, "words_corrected");
        for (const Json& b : arrayMember(d, "top_5_bigram_weaknesses")) {
            p.top5BigramWeaknesses.push_back({textMember(b, "bigram"), integerMember(b, "occurrences"),
                                              numberMember(b, "error_pct"), numberMember(b, "impact_score")});
        }
        for (const Json& w : arrayMember(d, "top_10_problem_words")) {
            p.top10ProblemWords.push_back({textMember(w, "word"), integerMember(w, "occurrences"),
                                           integerMember(w, "corrections"), numberMember(w, "err_pct")});
        }
        p.drillSessionsCount = integerMember(d, "drill_sessions_count");
        p.drillMinutesTotal = numberMember(d, "drill_minutes_total");
        p.drillAvgAccuracy = numberMember(d, "drill_avg_accuracy");
        const Json& tests = member(d, "transfer_tests_this_week");
        p.transferTestsThisWeek = {integerMember(tests, "pass"), integerMember(tests, "fail"),
                                   integerMember(tests, "expired"), integerMember(tests, "scheduled")};
        if (const auto found = d.find("improvement_since_last_week"); found != d.end() && !found->is_null()) {
            p.improvementSinceLastWeek = WeeklyReportPayload::ImprovementSinceLastWeek{
                numberMember(*found, "avg_wpm_delta"), numberMember(*found, "motor_err_pct_delta")};
        }
        p.avgWpm = numberMember(d, "avg_wpm");
        return p;
    } catch (const std::exception& error) {
        logCaughtError("weekly_report.decode_payload", error);
        return std::nullopt;
    }
}

std::int64_t WeeklyReportWriter::weekStartMs(std::int64_t timeMs) {
    const std::int64_t days = floorDiv(timeMs, kReportDayMs);
    const std::int64_t sinceMonday = ((days + 3) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
    return (days - sinceMonday) * kReportDayMs;
}

std::string WeeklyReportWriter::utcDayKey(std::int64_t timeMs) {
    const CivilDate date = civilDateFromDays(floorDiv(timeMs, kReportDayMs));
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(date.year), date.month, date.day);
    return text;
}

double WeeklyReportWriter::percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    if (sorted.size() == 1) return sorted.front();
    const double r = std::clamp(p, 0.0, 1.0) * static_cast<double>(sorted.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(r));
    const auto hi = static_cast<std::size_t>(std::ceil(r));
    if (lo == hi) return sorted[lo];
    const double f = r - static_cast<double>(lo);
    return sorted[lo] * (1 - f) + sorted[hi] * f;
}

std::vector<WeeklyReportPayload::BigramWeakness> WeeklyReportWriter::topBigramWeaknesses(
    const std::vector<WeeklyWordRow>& words) {
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> pairs;  // occurrences, errors
    for (const auto& row : words) {
        const auto characters = text::characters(text::lowercased(row.finalWord));
        if (characters.size() < 2) continue;
        const std::int64_t flag = (row.wasCorrected || row.wasMisspelled) ? 1 : 0;
        for (std::size_t i = 1; i < characters.size(); ++i) {
            auto& [occurrences, errors] = pairs[characters[i - 1] + characters[i]];
            ++occurrences;
            errors += flag;
        }
    }
    std::vector<WeeklyReportPayload::BigramWeakness> candidates;
    for (const auto& [bigram, counts] : pairs) {
        const auto [occurrences, errors] = counts;
        if (occurrences < 1 || errors < 1) continue;
        const double rate = static_cast<double>(errors) / static_cast<double>(occurrences);
        const double product = rate * static_cast<double>(occurrences);
        const double impact = (product < 4.999999 && rate < 0.05) ? 0 : product;
        candidates.push_back({bigram, occurrences, rate * 100, impact});
    }
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (a.impactScore != b.impactScore) return a.impactScore > b.impactScore;
        if (a.errorPct != b.errorPct) return a.errorPct > b.errorPct;
        if (a.occurrences != b.occurrences) return a.occurrences > b.occurrences;
        return a.bigram < b.bigram;
    });
    if (candidates.size() > 5) candidates.resize(5);
    return candidates;
}

double WeeklyReportWriter::motorErrorRatePct(const std::vector<WeeklyWordRow>& words) {
    std::int64_t classified = 0, motor = 0;
    for (const auto& row : words) {
        if (!row.errorTypes) continue;
        std::vector<ErrorType> kinds;
        try {
            const Json list = Json::parse(*row.errorTypes);
            if (!list.is_array()) continue;
            bool allText = true;
            for (const Json& item : list) allText = allText && item.is_string();
            if (!allText) continue;
            for (const Json& item : list) {
                if (auto kind = ErrorClassifier::fromRawValue(item.get<std::string>())) kinds.push_back(*kind);
            }
        } catch (const Json::exception& error) {
            logCaughtError("weekly_report.word_error_types", error);
            continue;
        }
        if (kinds.empty()) continue;
        if (std::find(kinds.begin(), kinds.end(), ErrorType::abandonment) != kinds.end()) continue;
        ++classified;
        if (std::any_of(kinds.begin(), kinds.end(), holdsMotorKind)) ++motor;
    }
    return classified >= 1 ? static_cast<double>(motor) / static_cast<double>(classified) * 100 : 0;
}

WeeklyReportWriter::Snapshot WeeklyReportWriter::loadSnapshot(Connection& db, const std::string& inputSourceId,
                                                              std::int64_t startMs, std::int64_t endMs) {
    Snapshot s;
    const report_queries::Week week{inputSourceId, startMs, endMs, kDataFloorMs};
    {
        const auto speeds = report_queries::burstSpeeds(db, week);
        s.burstP25 = percentile(speeds, 0.25);
        s.burstP50 = percentile(speeds, 0.5);
        s.burstP75 = percentile(speeds, 0.75);
        s.burstP90 = percentile(speeds, 0.9);
        s.burstP95 = percentile(speeds, 0.95);
    }
    const auto bursts = report_queries::burstCounts(db, week);
    s.totalBursts = bursts.total;
    s.burstsGe50 = bursts.atLeast50;
    s.burstsGe60 = bursts.atLeast60;
    s.burstsGe70 = bursts.atLeast70;
    s.avgWpm = bursts.weightedWpm;
    {
        // One pass over the week's words: each pass reads every page of the
        // week, some 28,000 words at five years.
        const report_queries::WeekWords words = report_queries::weekWords(db, week);
        s.totalWordsTyped = words.counts.total;
        s.wordsCorrected = words.counts.corrected;
        s.topBigramWeaknesses = topBigramWeaknesses(words.rows);
        s.motorErrorRatePct = motorErrorRatePct(words.rows);
        for (const auto& row : words.problemWords) {
            if (row.occurrences <= 0) continue;
            s.topProblemWords.push_back(
                {row.word, row.occurrences, row.corrections,
                 static_cast<double>(row.errors) * 100.0 / static_cast<double>(row.occurrences)});
        }
    }
    const auto drills = report_queries::drillTotals(db, week);
    s.drillSessionsCount = drills.count;
    s.drillMinutesTotal = drills.totalDurationMs / 60000.0;
    s.drillAvgAccuracy = drills.averageAccuracy;
    const bool bySource = report_queries::transferTestsHaveSourceColumn(db);
    if (inputSourceId.empty() || bySource) {
        const auto tests = report_queries::transferTestCounts(db, week);
        s.transferTestsThisWeek = {tests.passed, tests.failed, tests.expired, tests.scheduled};
    }
    return s;
}

std::optional<WeeklyReport> WeeklyReportWriter::generateReport(std::int64_t timeMs,
                                                               const std::string& inputSourceId) const {
    const std::int64_t startMs = weekStartMs(timeMs);
    const std::int64_t endMs = startMs + kWeekMs;
    const std::string weekStartDate = utcDayKey(startMs);
    const std::string weekEndDate = utcDayKey(endMs - 1);

    const Snapshot s = db_->scheduledRead(
        "weekly_report.generate_report",
        [&](Connection& reader) { return loadSnapshot(reader, inputSourceId, startMs, endMs); },
        DatabaseQueryIntent::batch);
    if (s.totalBursts == 0 && s.drillSessionsCount == 0 && s.totalWordsTyped == 0) {
        AppLog::info(AppLog::EventID::weeklyReportWriterWeeklyReportSkippedWeekStartInputSource,
                     {AppLog::Field::name(AppLog::FieldKey::inputSource, inputSourceLogName(inputSourceId))});
        return std::nullopt;
    }

    WeeklyReportPayload payload;
    if (const auto previous = weekly_report_queries::fetchPreviousWeeklyReport(*db_, weekStartDate, inputSourceId)) {
        if (const auto decoded = decodePayload(previous->reportData)) {
            payload.improvementSinceLastWeek = WeeklyReportPayload::ImprovementSinceLastWeek{
                s.avgWpm - decoded->avgWpm, s.motorErrorRatePct - decoded->motorErrorRatePct};
        }
    }
    payload.inputSourceId = inputSourceId;
    payload.weekStartDate = weekStartDate;
    payload.weekEndDate = weekEndDate;
    payload.generatedAtMs = now_();
    payload.burstWpm = {s.burstP25, s.burstP50, s.burstP75, s.burstP90, s.burstP95};
    payload.totalBursts = s.totalBursts;
    payload.burstsGe50 = s.burstsGe50;
    payload.burstsGe60 = s.burstsGe60;
    payload.burstsGe70 = s.burstsGe70;
    payload.motorErrorRatePct = s.motorErrorRatePct;
    payload.totalWordsTyped = s.totalWordsTyped;
    payload.wordsCorrected = s.wordsCorrected;
    payload.top5BigramWeaknesses = s.topBigramWeaknesses;
    payload.top10ProblemWords = s.topProblemWords;
    payload.drillSessionsCount = s.drillSessionsCount;
    payload.drillMinutesTotal = s.drillMinutesTotal;
    payload.drillAvgAccuracy = s.drillAvgAccuracy;
    payload.transferTestsThisWeek = s.transferTestsThisWeek;
    payload.avgWpm = s.avgWpm;

    WeeklyReport row;
    row.weekStartDate = weekStartDate;
    row.inputSourceId = inputSourceId;
    row.reportData = encodePayload(payload);
    row.generatedAt = now_();
    weekly_report_queries::saveWeeklyReport(*db_, row);
    return weekly_report_queries::fetchWeeklyReport(*db_, weekStartDate, inputSourceId);
}

// --- scheduler

WeeklyReportScheduler::WeeklyReportScheduler(DatabaseManager& db, WeeklyReportWriter writer)
    : db_(&db), writer_(std::move(writer)) {}

std::optional<std::int64_t> WeeklyReportScheduler::parseWeekStartDate(const std::string& text) {
    std::vector<std::int64_t> parts;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t end = std::min(text.find('-', begin), text.size());
        if (end > begin) {
            std::int64_t value = 0;
            const auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end, value);
            if (ec != std::errc() || ptr != text.data() + end) return std::nullopt;
            parts.push_back(value);
        }
        begin = end + 1;
    }
    if (parts.size() != 3 || std::abs(parts[0]) > 1'000'000 || std::abs(parts[1]) > 1'000'000 ||
        std::abs(parts[2]) > 100'000'000) {
        return std::nullopt;
    }
    // Months and days past their end roll over, as a lenient calendar does.
    const std::int64_t monthIndex = parts[1] - 1;
    const std::int64_t year = parts[0] + floorDiv(monthIndex, 12);
    const std::int64_t month = monthIndex - floorDiv(monthIndex, 12) * 12 + 1;
    return (daysFromCivil(year, month, 1) + parts[2] - 1) * kReportDayMs;
}

std::vector<std::string> WeeklyReportScheduler::loadInputSources(std::int64_t thisWeekMs) {
    const std::int64_t sinceMs = thisWeekMs - kInputSourceLookbackWeeks * WeeklyReportWriter::kWeekMs;
    auto sources = db_->scheduledRead("weekly_report.load_input_sources", [sinceMs](Connection& reader) {
        return weekly_report_queries::fetchReportInputSources(sinceMs, reader);
    });
    std::sort(sources.begin(), sources.end());
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    if (std::find(sources.begin(), sources.end(), std::string()) == sources.end()) sources.insert(sources.begin(), "");
    return sources;
}

std::vector<std::int64_t> WeeklyReportScheduler::missingWeekStarts(const std::string& inputSourceId,
                                                                   std::int64_t lastCompletedMs) {
    const auto newest = db_->scheduledRead("weekly_report.missing_week_starts", [&](Connection& reader) {
        return report_queries::newestReportWeekStart(reader, inputSourceId);
    });
    const auto parsed = newest ? parseWeekStartDate(*newest) : std::nullopt;
    if (!parsed) return {lastCompletedMs};
    std::vector<std::int64_t> missing;
    for (std::int64_t next = *parsed + WeeklyReportWriter::kWeekMs; next <= lastCompletedMs;
         next += WeeklyReportWriter::kWeekMs) {
        missing.push_back(next);
    }
    return missing;
}

void WeeklyReportScheduler::start(std::int64_t nowMs) {
    if (isRunning_.exchange(true)) return;
    try {
        run(nowMs);
    } catch (const std::exception&) {
        if (DatabaseManager::isQuitStop(std::current_exception())) {
            DatabaseManager::logBackgroundJobStopped();
        } else {
            AppLog::error(AppLog::EventID::weeklyReportSchedulerWeeklyReportSchedulerFailed, {},
                          std::current_exception());
        }
    }
    isRunning_ = false;
}

void WeeklyReportScheduler::run(std::int64_t nowMs) {
    const std::stop_token quitting = db_->backgroundStopToken();
    const auto stopIfQuitting = [&] {
        if (quitting.stop_requested()) throw DatabaseManager::unavailableError(DatabaseManager::LifecycleState::shuttingDown);
    };
    const std::int64_t thisWeek = WeeklyReportWriter::weekStartMs(nowMs);
    const auto sources = loadInputSources(thisWeek);

    const auto marker = db_->scheduledRead(
        "weekly_report.run", [](Connection& reader) { return fetchSettingValue(reader, kBackfillDoneKey); });
    if (marker != "1") {
        for (std::int64_t k = kBackfillWeeks; k >= 1; --k) {
            for (const auto& source : sources) {
                stopIfQuitting();
                writer_.generateReport(thisWeek - k * WeeklyReportWriter::kWeekMs, source);
            }
        }
        db_->withCountedPool([](DatabasePool& pool) {
            pool.write([](Connection& writer) { saveSettingValue(writer, kBackfillDoneKey, "1"); });
        });
    }

    const std::int64_t lastCompleted = thisWeek - WeeklyReportWriter::kWeekMs;
    for (const auto& source : sources) {
        for (const std::int64_t week : missingWeekStarts(source, lastCompleted)) {
            stopIfQuitting();
            writer_.generateReport(week, source);
        }
    }
}

}  // namespace tarnwick
