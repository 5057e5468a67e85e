#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/records/RecordMapping.hpp"
#include "vocabulary/LanguageCode.hpp"

namespace tarnwick {

// A language code column: written as its tag; read from text, or from bytes
// taken as UTF-8, through the language-code normalisation. Text that does
// not normalise does not convert.
template <>
struct ColumnCodec<LanguageCode> {
    static constexpr const char* kind = "a language code";
    static void bind(Statement& statement, int index, const LanguageCode& code) {
        statement.bind(index, code.databaseText());
    }
    static std::optional<LanguageCode> read(const Statement& statement, int column, Statement::ValueType type) {
        if (type == Statement::ValueType::text) return LanguageCode::fromDatabaseText(statement.columnText(column));
        if (type == Statement::ValueType::blob) {
            const Blob bytes = statement.columnBlob(column);
            return LanguageCode::fromDatabaseBlob(std::as_bytes(std::span(bytes)));
        }
        return std::nullopt;
    }
};

// One stored word (word_events). Read only: word events are inserted through
// the feature queries' insert path and changed by hand-written updates.
struct WordEvent {
    std::optional<std::int64_t> id;
    std::int64_t timestamp = 0;
    std::optional<std::string> appBundleId;
    std::optional<std::string> inputSourceId;
    std::optional<LanguageCode> matchedLanguage;
    std::string firstAttempt;
    std::string finalWord;
    bool wasCorrected = false;
    bool wasMisspelled = false;
    std::optional<std::string> errorPositions;  // JSON array of integers
    std::optional<std::string> errorKeys;       // JSON array of texts
    std::optional<std::string> intendedKeys;    // JSON array of texts
    std::optional<std::int64_t> durationMs;
    std::int64_t isRealWord = 0;
    std::optional<std::string> typingDomain;  // raw `TypingDomain` text
    std::optional<std::string> errorTypes;    // JSON array of error-kind names
    std::string classificationSource = "legacy_detect";
    std::optional<std::string> eventSource;
    std::optional<std::string> attemptId;
    std::optional<std::int64_t> classifiedAtMs;
    std::int64_t classificationRetryCount = 0;
    std::optional<std::int64_t> classificationQuarantinedAtMs;
    std::optional<std::string> classificationQuarantinedAppVersion;

    // `errorPositions` as integers; none when absent or not a JSON array of integers.
    std::optional<std::vector<std::int64_t>> decodeErrorPositions() const { return decodeIntegerArray(errorPositions); }
    // `errorKeys` as texts; none when absent or not a JSON array of texts.
    std::optional<std::vector<std::string>> decodeErrorKeys() const { return decodeTextArray(errorKeys); }

    // A stored JSON array of integers or of texts; none when absent or not one.
    static std::optional<std::vector<std::int64_t>> decodeIntegerArray(const std::optional<std::string>& text) {
        auto array = parsedArray(text);
        if (!array) return std::nullopt;
        std::vector<std::int64_t> values;
        for (const auto& element : *array) {
            if (!element.is_number_integer()) return std::nullopt;
            values.push_back(element.get<std::int64_t>());
        }
        return values;
    }
    static std::optional<std::vector<std::string>> decodeTextArray(const std::optional<std::string>& text) {
        auto array = parsedArray(text);
        if (!array) return std::nullopt;
        std::vector<std::string> values;
        for (const auto& element : *array) {
            if (!element.is_string()) return std::nullopt;
            values.push_back(element.get<std::string>());
        }
        return values;
    }

private:
    static std::optional<nlohmann::json> parsedArray(const std::optional<std::string>& text) {
        if (!text) return std::nullopt;
        auto json = nlohmann::json::parse(*text, nullptr, false);
        if (json.is_discarded() || !json.is_array()) return std::nullopt;
        return json;
    }
};

template <>
struct RecordTable<WordEvent> {
    static constexpr std::string_view name = "word_events";
    static constexpr bool readOnly = true;
    static constexpr bool assignsRowId = true;
    static constexpr std::array<std::string_view, 1> primaryKey{"id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(WordEvent, id), TARNWICK_FIELD(WordEvent, timestamp), TARNWICK_FIELD(WordEvent, appBundleId),
        TARNWICK_FIELD(WordEvent, inputSourceId), TARNWICK_FIELD(WordEvent, matchedLanguage),
        TARNWICK_FIELD(WordEvent, firstAttempt), TARNWICK_FIELD(WordEvent, finalWord),
        TARNWICK_FIELD(WordEvent, wasCorrected), TARNWICK_FIELD(WordEvent, wasMisspelled),
        TARNWICK_FIELD(WordEvent, errorPositions), TARNWICK_FIELD(WordEvent, errorKeys),
        TARNWICK_FIELD(WordEvent, intendedKeys), TARNWICK_FIELD(WordEvent, durationMs),
        TARNWICK_FIELD(WordEvent, isRealWord), TARNWICK_FIELD(WordEvent, typingDomain),
        TARNWICK_FIELD(WordEvent, errorTypes), TARNWICK_FIELD(WordEvent, classificationSource),
        TARNWICK_FIELD(WordEvent, eventSource), TARNWICK_FIELD(WordEvent, attemptId),
        TARNWICK_FIELD(WordEvent, classifiedAtMs), TARNWICK_FIELD(WordEvent, classificationRetryCount),
        TARNWICK_FIELD(WordEvent, classificationQuarantinedAtMs),
        TARNWICK_FIELD(WordEvent, classificationQuarantinedAppVersion));
};

}  // namespace tarnwick
