#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/records/RecordMapping.hpp"

namespace tarnwick {

// A text value under a text key: the database's store of one-time markers,
// watermarks and small values (numbers in decimal text, markers "1").
struct Setting {
    std::string key;
    std::string value;

    // The value under `key` (compared exactly); none when there is no row.
    static std::optional<std::string> fetchValue(Connection& db, const std::string& key);
    // Every row whose key starts with `prefix` (compared exactly, byte for byte).
    static std::vector<Setting> fetchWithPrefix(Connection& db, const std::string& prefix);
    // Updates the row of the record's key, or inserts it when there is none;
    // run inside the caller's write. The same rule saves the records below.
    static void upsert(Connection& db, const Setting& setting);
};

// An application in which nothing is captured.
struct ExcludedApp {
    std::string appBundleId;
    std::optional<std::string> appName;
    std::optional<std::int64_t> excludedAt;

    static void upsert(Connection& db, const ExcludedApp& app);
};

// A web domain on which nothing is captured, in normalised form.
struct ExcludedDomain {
    std::string domain;
    std::optional<std::int64_t> addedAt;

    static void upsert(Connection& db, const ExcludedDomain& domain);
};

// A word of the user's own dictionary, or a candidate for it. A candidate has
// neither `learnedAt` nor `removedAt`; a removed word keeps its row.
struct LearnedWord {
    std::string word;  // lower case
    std::string firstSeenDate;
    std::string lastSeenDate;
    std::int64_t occurrenceCount = 0;
    std::int64_t distinctDays = 0;
    std::optional<std::int64_t> learnedAt;
    bool manuallyAdded = false;
    std::optional<std::int64_t> removedAt;

    static void upsert(Connection& db, const LearnedWord& word);
};

// The stored report of one week and keyboard input source. `reportData` is
// the report payload as JSON text, which the record never parses.
struct WeeklyReport {
    std::optional<std::int64_t> id;
    std::string weekStartDate;
    std::string inputSourceId;
    std::string reportData;
    std::int64_t generatedAt = 0;
};

template <>
struct RecordTable<Setting> {
    static constexpr std::string_view name = "settings";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 1> primaryKey{"key"};
    static constexpr auto fields = std::make_tuple(TARNWICK_FIELD(Setting, key), TARNWICK_FIELD(Setting, value));
};

template <>
struct RecordTable<ExcludedApp> {
    static constexpr std::string_view name = "excluded_apps";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 1> primaryKey{"app_bundle_id"};
    static constexpr auto fields = std::make_tuple(TARNWICK_FIELD(ExcludedApp, appBundleId),
                                                   TARNWICK_FIELD(ExcludedApp, appName),
                                                   TARNWICK_FIELD(ExcludedApp, excludedAt));
};

template <>
struct RecordTable<ExcludedDomain> {
    static constexpr std::string_view name = "excluded_domains";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 1> primaryKey{"domain"};
    static constexpr auto fields =
        std::make_tuple(TARNWICK_FIELD(ExcludedDomain, domain), TARNWICK_FIELD(ExcludedDomain, addedAt));
};

template <>
struct RecordTable<LearnedWord> {
    static constexpr std::string_view name = "learned_words";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 1> primaryKey{"word"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(LearnedWord, word), TARNWICK_FIELD(LearnedWord, firstSeenDate),
        TARNWICK_FIELD(LearnedWord, lastSeenDate), TARNWICK_FIELD(LearnedWord, occurrenceCount),
        TARNWICK_FIELD(LearnedWord, distinctDays), TARNWICK_FIELD(LearnedWord, learnedAt),
        TARNWICK_FIELD(LearnedWord, manuallyAdded), TARNWICK_FIELD(LearnedWord, removedAt));
};

template <>
struct RecordTable<WeeklyReport> {
    static constexpr std::string_view name = "weekly_reports";
    static constexpr bool assignsRowId = true;
    static constexpr std::array<std::string_view, 1> primaryKey{"id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(WeeklyReport, id), TARNWICK_FIELD(WeeklyReport, weekStartDate),
        TARNWICK_FIELD(WeeklyReport, inputSourceId), TARNWICK_FIELD(WeeklyReport, reportData),
        TARNWICK_FIELD(WeeklyReport, generatedAt));
};

inline std::optional<std::string> Setting::fetchValue(Connection& db, const std::string& key) {
    auto setting = fetchRecordByKey<Setting>(db, key);
    if (!setting) return std::nullopt;
    return std::move(setting->value);
}

// Update by primary key; a plain insert when the update touched no row.
inline std::vector<Setting> Setting::fetchWithPrefix(Connection& db, const std::string& prefix) {
    return fetchRecords<Setting>(db, "SELECT key, value FROM settings WHERE substr(key, 1, length(?1)) = ?1", prefix);
}

inline void Setting::upsert(Connection& db, const Setting& setting) {
    Setting row = setting;
    saveRecord(db, row);
}
inline void ExcludedApp::upsert(Connection& db, const ExcludedApp& app) {
    ExcludedApp row = app;
    saveRecord(db, row);
}
inline void ExcludedDomain::upsert(Connection& db, const ExcludedDomain& domain) {
    ExcludedDomain row = domain;
    saveRecord(db, row);
}
inline void LearnedWord::upsert(Connection& db, const LearnedWord& word) {
    LearnedWord row = word;
    saveRecord(db, row);
}

// The value stored under `key`; none when there is no row.
inline std::optional<std::string> fetchSettingValue(Connection& db, const std::string& key) {
    return Setting::fetchValue(db, key);
}

inline void saveSettingValue(Connection& db, std::string key, std::string value) {
    Setting::upsert(db, Setting{std::move(key), std::move(value)});
}

// Stores the report of its week and input source: a new row, or the
// existing row's data and time replaced (its id stays).
inline void upsertWeeklyReport(Connection& db, const WeeklyReport& report) {
    upsertRecord(db, report, {"week_start_date", "input_source_id"});
}

}  // namespace tarnwick
