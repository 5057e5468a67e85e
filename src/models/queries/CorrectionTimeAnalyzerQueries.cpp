#include "models/queries/CorrectionTimeAnalyzerQueries.hpp"

#include <vector>

#include "models/OverviewProjectionRevision.hpp"
#include "models/queries/QueryConventions.hpp"

namespace tarnwick::correction_time_analyzer_queries {

namespace {

// The summaries' statements number their parameters: ?1 the source, ?2 and
// ?6 the span's bounds, ?3 and ?4 the duration bounds, ?5 corrected or not.
std::string spanRange(const std::optional<std::int64_t>& throughMs) {
    return throughMs ? "timestamp > ?2 AND timestamp <= ?6" : "timestamp > ?2";
}

std::string timed() { return " AND duration_ms IS NOT NULL AND duration_ms >= ?3 AND duration_ms <= ?4"; }

void bindRange(Statement& statement, const SummarySpan& span, std::optional<bool> corrected, bool withSource = true) {
    if (withSource) statement.bind(1, span.inputSourceId);
    statement.bind(2, span.afterMs);
    if (span.throughMs) statement.bind(6, *span.throughMs);
    if (!corrected) return;
    statement.bind(3, kMinimumDurationMs);
    statement.bind(4, kMaximumDurationMs);
    statement.bind(5, std::int64_t(*corrected ? 1 : 0));
}

}  // namespace

WordEventTimings::WordEventTimings(std::int64_t afterMs, std::optional<std::int64_t> throughMs,
                                   bool canonicalPassiveOnly, const std::optional<std::string>& inputSourceId)
    : afterMs_(afterMs), throughMs_(throughMs) {
    // Arguments in condition order: the duration bounds, the span's bounds, the source.
    std::vector<std::string> conditions{"duration_ms IS NOT NULL", "duration_ms >= ?", "duration_ms <= ?",
                                        "timestamp > ?"};
    if (throughMs) conditions.push_back("timestamp <= ?");
    if (canonicalPassiveOnly) {
        conditions.push_back(query_conventions::passiveWordEventPredicate());
        conditions.push_back("app_bundle_id IS NOT NULL");
        conditions.push_back("app_bundle_id != ''");
    }
    if (inputSourceId) {
        auto scope = query_conventions::inputSourceScopeClause(*inputSourceId);
        conditions.push_back(std::move(scope.clause));
        sourceArgument_ = std::move(scope.argument);
    }
    for (std::size_t i = 0; i < conditions.size(); ++i) conditions_ += (i ? " AND " : "") + conditions[i];
}

void WordEventTimings::forEach(Connection& db, bool corrected,
                               const std::function<void(const TimedWord&)>& visit) const {
    const std::string select = "SELECT timestamp, duration_ms, LENGTH(final_word) AS word_len\nFROM word_events\n";
    auto statement = db.prepare(
        select + (corrected ? "WHERE was_corrected = 1\n  AND " + conditions_
                            : "WHERE was_corrected = 0\n  AND " + conditions_ + "\n  AND LENGTH(final_word) >= 3"));
    int index = 1;
    statement.bind(index++, kMinimumDurationMs);
    statement.bind(index++, kMaximumDurationMs);
    statement.bind(index++, afterMs_);
    if (throughMs_) statement.bind(index++, *throughMs_);
    if (sourceArgument_) statement.bind(index++, *sourceArgument_);
    while (statement.step()) {
        visit({statement.columnInt64(0), statement.columnDouble(1), statement.columnInt64(2)});
    }
}

void forEachWordWithoutApplication(Connection& db, const SummarySpan& span,
                                   const std::function<void(std::int64_t wordEventId)>& visit) {
    const std::string range = spanRange(span.throughMs);
    auto statement =
        db.prepare("SELECT id FROM word_events WHERE input_source_id = ?1 AND app_bundle_id IS NULL AND " + range +
                   "\nUNION ALL\n"
                   "SELECT id FROM word_events WHERE input_source_id = ?1 AND app_bundle_id = '' AND " +
                   range);
    bindRange(statement, span, std::nullopt);
    while (statement.step()) visit(statement.columnInt64(0));
}

void forEachSummarizedWord(Connection& db, const SummarySpan& span, bool corrected,
                           const std::function<void(const SummarizedWord&)>& visit) {
    const std::string clean = corrected ? "" : " AND word_length >= 3";
    auto statement = db.prepare(
        "SELECT timestamp, duration_ms, word_length, word_event_id FROM word_event_hourly_words\n"
        "WHERE input_source_id = ?1 AND " +
        spanRange(span.throughMs) + " AND was_corrected = ?5" + timed() + clean);
    bindRange(statement, span, corrected);
    while (statement.step()) {
        visit(
            {statement.columnInt64(0), statement.columnDouble(1), statement.columnInt64(2), statement.columnInt64(3)});
    }
}

void forEachCleanSummarizedWord(Connection& db, const SummarySpan& span,
                                const std::function<void(const CleanSummarizedWord&)>& visit) {
    auto statement = db.prepare(
        "SELECT duration_ms, word_length, word_event_id FROM word_event_hourly_words\n"
        "WHERE input_source_id = ?1 AND timestamp > ?2" +
        std::string(span.throughMs ? " AND timestamp <= ?6" : "") + " AND was_corrected = 0" + timed() +
        " AND word_length >= 3");
    statement.bind(1, span.inputSourceId);
    statement.bind(2, span.afterMs);
    if (span.throughMs) statement.bind(6, *span.throughMs);
    statement.bind(3, kMinimumDurationMs);
    statement.bind(4, kMaximumDurationMs);
    while (statement.step()) visit({statement.columnDouble(0), statement.columnInt64(1), statement.columnInt64(2)});
}

void forEachSummarizedTiming(Connection& db, const std::unordered_set<std::int64_t>& wordEventIds,
                             const std::function<void(const SummarizedTiming&)>& visit) {
    auto word = db.prepare(
        "SELECT h.timestamp, h.duration_ms, h.word_length, h.was_corrected\n"
        "FROM word_events we CROSS JOIN word_event_hourly_words h ON h.input_source_id = we.input_source_id\n"
        "  AND h.timestamp = we.timestamp AND h.word_event_id = we.id\n"
        "WHERE we.id = ?1 AND h.duration_ms >= ?2 AND h.duration_ms <= ?3");
    for (const auto id : wordEventIds) {
        word.reset();
        word.bind(1, id);
        word.bind(2, kMinimumDurationMs);
        word.bind(3, kMaximumDurationMs);
        if (!word.step()) continue;
        visit({word.columnInt64(0), word.columnDouble(1), word.columnInt64(2), word.columnInt64(3) != 0});
    }
}

void forEachCleanHourSum(Connection& db, std::string_view inputSourceId, std::int64_t firstHour,
                         std::optional<std::int64_t> endHour, const std::function<void(const CleanBandSum&)>& visit) {
    auto hours = db.prepare(
        "SELECT band, SUM(clean_words), SUM(clean_ms) FROM correction_time_hours\n"
        "WHERE input_source_id = ?1 AND hour >= ?2" +
        std::string(endHour ? " AND hour < ?3" : "") + " GROUP BY band");
    hours.bind(1, inputSourceId);
    hours.bind(2, firstHour);
    if (endHour) hours.bind(3, *endHour);
    while (hours.step()) visit({hours.columnInt64(0), hours.columnInt64(1), hours.columnDouble(2)});
}

void forEachCorrectedSummaryWord(Connection& db, const SummarySpan& span,
                                 const std::function<void(const SummarizedWord&)>& visit) {
    auto words = db.prepare(
        "SELECT timestamp, duration_ms, word_length, word_event_id FROM correction_time_corrected_words\n"
        "WHERE input_source_id = ?1 AND " +
        spanRange(span.throughMs));
    bindRange(words, span, std::nullopt);
    while (words.step()) {
        visit({words.columnInt64(0), words.columnDouble(1), words.columnInt64(2), words.columnInt64(3)});
    }
}

void forEachCorrectedBandSum(Connection& db, const SummarySpan& span,
                             const std::array<std::optional<double>, 3>& baselines,
                             const std::function<void(const CorrectedBandSum&)>& visit) {
    auto sums = db.prepare(
        "SELECT band, COUNT(*), SUM(duration_ms),"
        " SUM(CASE band WHEN 0 THEN duration_ms > ?3 WHEN 1 THEN duration_ms > ?4 WHEN 2 THEN duration_ms > ?5 END),"
        " SUM(CASE band WHEN 0 THEN duration_ms > ?3 WHEN 1 THEN duration_ms > ?4 WHEN 2 THEN duration_ms > ?5 END"
        " * duration_ms)\n"
        "FROM (SELECT duration_ms, CASE WHEN word_length >= 9 THEN 2 WHEN word_length >= 6 THEN 1"
        " WHEN word_length >= 3 THEN 0 ELSE -1 END AS band FROM correction_time_corrected_words\n"
        "  WHERE input_source_id = ?1 AND " +
        spanRange(span.throughMs) +
        ")\n"
        "GROUP BY band");
    bindRange(sums, span, std::nullopt);
    for (int band = 0; band < 3; ++band) sums.bind(3 + band, baselines[std::size_t(band)]);
    while (sums.step()) {
        visit({sums.columnInt64(0), sums.columnInt64(1), sums.columnDouble(2), sums.columnInt64(3),
               sums.columnDouble(4)});
    }
}

void forEachWordWithoutSource(Connection& db, std::int64_t afterMs, std::optional<std::int64_t> throughMs,
                              bool corrected, const std::function<void(const TimedWord&)>& visit) {
    auto unsourced = db.prepare(
        "SELECT timestamp, duration_ms, LENGTH(final_word) FROM word_events\n"
        "WHERE input_source_id IS NULL AND app_bundle_id IS NOT NULL AND app_bundle_id != '' AND " +
        spanRange(throughMs) + " AND was_corrected = ?5" + timed() + (corrected ? "" : " AND LENGTH(final_word) >= 3") +
        " AND " + query_conventions::passiveWordEventPredicate());
    bindRange(unsourced, {{}, afterMs, throughMs}, corrected, /*withSource=*/false);
    while (unsourced.step()) visit({unsourced.columnInt64(0), unsourced.columnDouble(1), unsourced.columnInt64(2)});
}

TimeBounds sourceTimeBounds(Connection& db, const std::string& inputSourceId) {
    const auto first = db.fetchOne<std::optional<std::int64_t>>(
        "SELECT MIN(timestamp) FROM word_events WHERE input_source_id = ?", inputSourceId);
    const auto last = db.fetchOne<std::optional<std::int64_t>>(
        "SELECT MAX(timestamp) FROM word_events WHERE input_source_id = ?", inputSourceId);
    return {first.value_or(std::nullopt), last.value_or(std::nullopt)};
}

namespace {

std::string keptYearsKey(const std::string& inputSourceId) { return "correction_time_kept_years:" + inputSourceId; }

}  // namespace

std::optional<std::string> fetchKeptYears(Connection& db, const std::string& inputSourceId) {
    return fetchSettingValue(db, keptYearsKey(inputSourceId));
}

void saveKeptYears(Connection& db, const std::string& inputSourceId, std::string text) {
    saveSettingValue(db, keptYearsKey(inputSourceId), std::move(text));
}

std::string keptYearsToken(Connection& db) {
    std::string token = overview_projection_revision::fetchWithBuild(db);
    for (const char* fill : {"word_event_summary_fill", "correction_time_fill"}) {
        auto state = db.prepare(std::string("SELECT filled_through_id, fill_ceiling_id FROM ") + fill);
        token += state.step() ? ":" + std::to_string(state.columnInt64(0)) + "-" + std::to_string(state.columnInt64(1))
                              : ":-";
    }
    return token;
}

bool wordStoredLateThrough(Connection& db, const std::string& inputSourceId, std::int64_t afterId,
                           std::int64_t throughMs) {
    // The unary plus keeps the source's time index out: the new ids are few.
    return db
        .fetchOne<std::int64_t>(
            "SELECT EXISTS (SELECT 1 FROM word_events WHERE id > ? AND +input_source_id = ? AND +timestamp <= ?)",
            afterId, inputSourceId, throughMs)
        .value_or(0) != 0;
}

}  // namespace tarnwick::correction_time_analyzer_queries
