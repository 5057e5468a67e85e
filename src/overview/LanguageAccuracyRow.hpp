#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unicode/uversion.h>

#include "models/DatabaseQueryIntent.hpp"
#include "vocabulary/OverviewTimeRange.hpp"

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace tarnwick {

class Connection;
class DatabaseManager;
class MainThreadExecutor;

// One typing language's share of clean words in a time range.
struct LanguageAccuracyRow {
    std::string code;  // lower-cased language code, or "unknown"
    std::string displayName;
    std::int64_t wordCount = 0;
    // Words neither corrected nor misspelled, in percent; none below 10 words,
    // but always for "unknown" (the misspelled words, which match no language).
    std::optional<double> accuracyPercent;

    bool operator==(const LanguageAccuracyRow&) const = default;

    // First millisecond of `range` as seen at `now` in `zone`'s calendar: the
    // start of today, of the day 6 or 29 days before, or 0 for all time.
    static std::int64_t rangeStartMilliseconds(OverviewTimeRange range, std::chrono::system_clock::time_point now,
                                               const icu::TimeZone& zone);
    static std::int64_t rangeStartMilliseconds(OverviewTimeRange range);

    // The rows of the passive words the word accuracy grades since `startMs`,
    // of one keyboard layout when given, in the order the read returns them:
    // their words and misses add up to the headline's. Throws what the read throws.
    static std::vector<LanguageAccuracyRow> read(Connection& reader, std::int64_t startMs,
                                                 const std::optional<std::string>& inputSourceId = std::nullopt);
    // One scheduled read on `manager` at `intent`; empty when it fails. Blocks:
    // never on the main thread.
    static std::vector<LanguageAccuracyRow> fetchBlocking(DatabaseManager& manager, OverviewTimeRange range,
                                                          const std::optional<std::string>& inputSourceId,
                                                          DatabaseQueryIntent intent);
    // Reads off the main thread at the caller's read intent and hands the rows
    // (empty when the read fails) to `completion` on `mainThread`.
    using Completion = std::function<void(std::vector<LanguageAccuracyRow>)>;
    static void fetch(std::shared_ptr<DatabaseManager> manager, MainThreadExecutor& mainThread,
                      OverviewTimeRange range, std::optional<std::string> inputSourceId, Completion completion);
    // The same on the process-wide manager and main thread.
    static void fetch(OverviewTimeRange range, std::optional<std::string> inputSourceId, Completion completion);

    // The row's tooltip line: "English: 97.3% (1,204 words)",
    // "German: too few words", "Unknown: 0.0% (1 word)".
    std::string tooltipLine() const;

private:
    static void fetchWith(std::function<DatabaseManager&()> manager, MainThreadExecutor& mainThread,
                          OverviewTimeRange range, std::optional<std::string> inputSourceId, Completion completion);
};

// "12,345 words", "1 word".
std::string languageWordCountText(std::int64_t count);

// What the per-language tooltip shows without rows.
inline constexpr const char* kNoWordsTrackedText = "No words tracked yet";
// The tooltip's accessibility label: every row's line, joined by ", ".
std::string languageAccuracyAccessibilityLabel(const std::vector<LanguageAccuracyRow>& rows);

// The labels of the active-language pills: none below two languages; the
// names up to three; beyond, the first three and "+" with the rest's count.
std::vector<std::string> languagePillLabels(const std::vector<std::string>& names);
// "Active languages: " and every name, joined by ", ".
std::string languagePillAccessibilityLabel(const std::vector<std::string>& names);

}  // namespace tarnwick
