#include "models/queries/ErrorTypeStatsQueries.hpp"

#include <nlohmann/json.hpp>

#include "models/queries/QueryConventions.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "shared/UnicodeText.hpp"
#include "vocabulary/ErrorType.hpp"

namespace tarnwick::error_type_stats_queries {

namespace {

// The counter column of a counted kind, from this fixed table only; none for
// the kinds that are never counted.
std::optional<std::string_view> errorTypeCounterColumn(ErrorType kind) {
    switch (kind) {
        case ErrorType::substitution: return "substitution_count";
        case ErrorType::transposition: return "transposition_count";
        case ErrorType::omission: return "omission_count";
        case ErrorType::insertion: return "insertion_count";
        case ErrorType::anticipation: return "anticipation_count";
        case ErrorType::doubledKey: return "doubled_key_count";
        case ErrorType::abandonment:
        case ErrorType::autocompleteReplacement:
        case ErrorType::unknown: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::int64_t>* dailyCounter(DailyStat& row, ErrorType kind) {
    switch (kind) {
        case ErrorType::substitution: return &row.substitutionCount;
        case ErrorType::transposition: return &row.transpositionCount;
        case ErrorType::omission: return &row.omissionCount;
        case ErrorType::insertion: return &row.insertionCount;
        case ErrorType::anticipation: return &row.anticipationCount;
        case ErrorType::doubledKey: return &row.doubledKeyCount;
        default: return nullptr;
    }
}

// A JSON array of texts; none when absent or anything else.
std::optional<std::vector<std::string>> decodeTextArray(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_array()) return std::nullopt;
    std::vector<std::string> texts;
    for (const auto& element : json) {
        if (!element.is_string()) return std::nullopt;
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

// Trimmed, lower-cased, cut to the first character; empty ones dropped.
std::vector<std::string> attributionKeys(const std::optional<std::vector<std::string>>& keys) {
    std::vector<std::string> result;
    if (!keys) return result;
    for (const auto& key : *keys) {
        const auto characters = text::characters(text::lowercased(text::trimmed(key)));
        if (!characters.empty()) result.push_back(characters.front());
    }
    return result;
}

}  // namespace

void fetchDailyStatRow(const std::string& dayKey, const std::string& inputSourceId, const std::vector<ErrorType>& kinds,
                       Connection& db) {
    if (kinds.empty()) return;
    auto row = fetchRecordByKey<DailyStat>(db, dayKey, inputSourceId);
    if (row) {
        for (const auto kind : kinds) {
            if (auto* counter = dailyCounter(*row, kind)) *counter = counter->value_or(0) + 1;
        }
        updateRecord(db, *row);
        return;
    }
    DailyStat fresh;
    fresh.date = dayKey;
    fresh.inputSourceId = inputSourceId;
    fresh.totalKeystrokes = 0;
    fresh.correctionKeystrokes = 0;
    fresh.backspaceCount = 0;
    fresh.misspelledWords = 0;
    for (const auto kind : kinds) {
        if (auto* counter = dailyCounter(fresh, kind)) *counter = counter->value_or(0) + 1;
    }
    insertRecord(db, fresh);
}

std::vector<ErrorTypeKeyAttribution> errorTypeKeyAttributions(
    const std::vector<ErrorType>& kinds, const std::optional<std::vector<std::string>>& errorKeys,
    const std::optional<std::vector<std::string>>& intendedKeys) {
    std::vector<ErrorTypeKeyAttribution> attributions;
    if (kinds.empty()) return attributions;
    const auto errors = attributionKeys(errorKeys);
    const auto intended = attributionKeys(intendedKeys);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const auto kind = kinds[i];
        if (!errorTypeCounterColumn(kind)) continue;
        if (kind == ErrorType::transposition && errors.size() >= 2) {
            attributions.push_back({errors[0], kind});
            if (errors[1] != errors[0]) attributions.push_back({errors[1], kind});
            continue;
        }
        const auto& keys = errors.empty() ? intended : errors;
        if (keys.empty()) continue;
        attributions.push_back({i < keys.size() ? keys[i] : keys[0], kind});
    }
    return attributions;
}

void applyErrorTypeKeyStats(std::int64_t wordEventId, Connection& db) {
    auto row = db.prepare(
        "SELECT input_source_id, app_bundle_id, error_types, error_keys, intended_keys FROM word_events WHERE id = ?");
    row.bindAll(wordEventId);
    if (!row.step()) return;
    const std::string inputSourceId = row.column<std::optional<std::string>>(0).value_or("");
    const auto bundle = row.column<std::optional<std::string>>(1);
    const auto typeTexts = decodeTextArray(row.column<std::optional<std::string>>(2));
    if (!typeTexts) return;
    std::vector<ErrorType> kinds;
    for (const auto& text : *typeTexts) {
        if (auto kind = enumFromRawValue<ErrorType>(text)) kinds.push_back(*kind);
    }
    if (kinds.empty()) return;
    const auto attributions = errorTypeKeyAttributions(kinds, decodeTextArray(row.column<std::optional<std::string>>(3)),
                                                       decodeTextArray(row.column<std::optional<std::string>>(4)));
    if (attributions.empty()) return;
    if (bundle && *bundle == query_conventions::kDrillBundleId) return;
    for (const auto& [key, kind] : attributions) {
        const std::string column(*errorTypeCounterColumn(kind));
        db.run("INSERT OR IGNORE INTO key_stats_v2 (keycode, input_source_id, key_char) VALUES (?, ?, ?)", -1,
               inputSourceId, key);
        db.run("UPDATE key_stats_v2 SET " + column + " = " + column +
                   " + 1 WHERE keycode = ? AND key_char = ? AND input_source_id = ? AND modifier_flags = 0",
               -1, key, inputSourceId);
    }
}

}  // namespace tarnwick::error_type_stats_queries
