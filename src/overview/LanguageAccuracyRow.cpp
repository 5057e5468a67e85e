#include "overview/LanguageAccuracyRow.hpp"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <memory>

#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/WordAccuracyQueries.hpp"
#include "shared/GroupedNumberFormat.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/TaskPool.hpp"
#include "shared/UnicodeText.hpp"
#include "vocabulary/LanguageCode.hpp"

namespace tarnwick {
namespace {

constexpr std::int64_t kMinimumWordsForAccuracy = 10;
constexpr const char* kUnknownLanguageCode = "unknown";

int daysBeforeToday(OverviewTimeRange range) {
    switch (range) {
        case OverviewTimeRange::week: return 6;
        case OverviewTimeRange::month: return 29;
        default: return 0;
    }
}

std::string accuracyLanguageName(const std::string& code) {
    if (code == kUnknownLanguageCode) return "Unknown";
    if (auto language = LanguageCode::make(code)) return language->displayName();
    return text::uppercased(code);
}

std::string joinedTexts(const std::vector<std::string>& texts) {
    std::string joined;
    for (const auto& text : texts) {
        if (!joined.empty()) joined += ", ";
        joined += text;
    }
    return joined;
}

}  // namespace

std::int64_t LanguageAccuracyRow::rangeStartMilliseconds(OverviewTimeRange range,
                                                         std::chrono::system_clock::time_point now,
                                                         const icu::TimeZone& zone) {
    const std::int64_t nowMs = query_conventions::millisecondsSince1970(now);
    if (range == OverviewTimeRange::allTime) return 0;
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(zone, status);
    calendar.setTime(static_cast<UDate>(nowMs), status);
    // Days first, then midnight: a day across a clock change keeps its own midnight.
    calendar.add(UCAL_DATE, -daysBeforeToday(range), status);
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    const UDate start = calendar.getTime(status);
    if (U_FAILURE(status)) return nowMs;
    return static_cast<std::int64_t>(start);
}

std::int64_t LanguageAccuracyRow::rangeStartMilliseconds(OverviewTimeRange range) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    return rangeStartMilliseconds(range, std::chrono::system_clock::now(), *zone);
}

std::vector<LanguageAccuracyRow> LanguageAccuracyRow::read(Connection& reader, std::int64_t startMs,
                                                          const std::optional<std::string>& inputSourceId) {
    // The words the headline grades, so that the rows add up to it.
    std::string sql =
        "SELECT\n    COALESCE(NULLIF(matched_language, ''), 'unknown') AS lang,\n"
        "    COUNT(*) AS word_count,\n"
        "    SUM(CASE WHEN was_corrected = 0 AND COALESCE(was_misspelled, 0) = 0 THEN 1 ELSE 0 END) AS correct_count\n"
        "FROM word_events\nWHERE timestamp >= ?\n  AND " +
        query_conventions::passiveWordEventPredicate() + "\n  AND " + word_accuracy_queries::gradableWordPredicate();
    if (inputSourceId) sql += "\n  AND input_source_id = ?";
    sql += "\nGROUP BY lang";
    auto statement = reader.prepare(sql);
    statement.bind(1, startMs);
    if (inputSourceId) statement.bind(2, *inputSourceId);
    std::vector<LanguageAccuracyRow> rows;
    while (statement.step()) {
        if (statement.isNull(0) || statement.isNull(1)) continue;
        const std::int64_t words = statement.columnInt64(1);
        if (words < 1) continue;
        const std::int64_t correct = statement.isNull(2) ? 0 : statement.columnInt64(2);
        LanguageAccuracyRow row;
        row.code = text::lowercased(statement.columnText(0));
        row.displayName = accuracyLanguageName(row.code);
        row.wordCount = words;
        // The words of no language (the misspelled ones) hold what the languages' rows miss: always shown.
        if (row.code == kUnknownLanguageCode || words >= kMinimumWordsForAccuracy) {
            row.accuracyPercent = static_cast<double>(correct) / static_cast<double>(words) * 100.0;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<LanguageAccuracyRow> LanguageAccuracyRow::fetchBlocking(DatabaseManager& manager,
                                                                    OverviewTimeRange range,
                                                                    const std::optional<std::string>& inputSourceId,
                                                                    DatabaseQueryIntent intent) {
    const std::int64_t start = rangeStartMilliseconds(range);
    try {
        return manager.scheduledRead(
            "language_accuracy_row.fetch_blocking",
            [start, inputSourceId](Connection& reader) { return read(reader, start, inputSourceId); }, intent);
    } catch (const std::exception& error) {
        logCaughtError("language_accuracy_row.fetch_blocking", error);
        return {};
    }
}

void LanguageAccuracyRow::fetch(std::shared_ptr<DatabaseManager> manager, MainThreadExecutor& mainThread,
                                OverviewTimeRange range, std::optional<std::string> inputSourceId,
                                Completion completion) {
    fetchWith([manager = std::move(manager)]() -> DatabaseManager& { return *manager; }, mainThread, range,
              std::move(inputSourceId), std::move(completion));
}

void LanguageAccuracyRow::fetch(OverviewTimeRange range, std::optional<std::string> inputSourceId,
                                Completion completion) {
    fetchWith([]() -> DatabaseManager& { return DatabaseManager::shared(); }, MainThreadExecutor::current(), range,
              std::move(inputSourceId), std::move(completion));
}

void LanguageAccuracyRow::fetchWith(std::function<DatabaseManager&()> manager, MainThreadExecutor& mainThread,
                                    OverviewTimeRange range, std::optional<std::string> inputSourceId,
                                    Completion completion) {
    TaskPool::shared().submit(TaskPriority::userInitiated, [manager = std::move(manager), &mainThread, range,
                                                            inputSourceId = std::move(inputSourceId),
                                                            intent = currentDatabaseQueryIntent(),
                                                            completion = std::move(completion)]() mutable {
        std::vector<LanguageAccuracyRow> rows;
        try {
            rows = fetchBlocking(manager(), range, inputSourceId, intent);
        } catch (...) {
            logCaughtError("language_accuracy_row.fetch");  // no configured manager: nothing to show
        }
        mainThread.post([completion = std::move(completion), rows = std::move(rows)]() mutable {
            completion(std::move(rows));
        });
    });
}

std::string languageWordCountText(std::int64_t count) {
    return formatGroupedInteger(count) + (count == 1 ? " word" : " words");
}

std::string LanguageAccuracyRow::tooltipLine() const {
    if (!accuracyPercent && code == kUnknownLanguageCode) return displayName + ": " + languageWordCountText(wordCount);
    if (!accuracyPercent) return displayName + ": too few words";
    char percent[400];
    std::snprintf(percent, sizeof percent, "%.1f", *accuracyPercent);
    return displayName + ": " + percent + "% (" + languageWordCountText(wordCount) + ")";
}

std::string languageAccuracyAccessibilityLabel(const std::vector<LanguageAccuracyRow>& rows) {
    if (rows.empty()) return kNoWordsTrackedText;
    std::vector<std::string> lines;
    lines.reserve(rows.size());
    for (const auto& row : rows) lines.push_back(row.tooltipLine());
    return joinedTexts(lines);
}

std::vector<std::string> languagePillLabels(const std::vector<std::string>& names) {
    constexpr std::size_t kShownNames = 3;
    if (names.size() < 2) return {};
    if (names.size() <= kShownNames) return names;
    std::vector<std::string> labels(names.begin(), names.begin() + kShownNames);
    labels.push_back("+" + std::to_string(names.size() - kShownNames));
    return labels;
}

std::string languagePillAccessibilityLabel(const std::vector<std::string>& names) {
    return "Active languages: " + joinedTexts(names);
}

}  // namespace tarnwick
