#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/records/RecordMapping.hpp"

namespace tarnwick {

// Running totals of one three-character run inside typed words, per input
// source (letter_trigrams). The class is kept as stored text: a row may hold
// any text there, and readers convert it themselves.
struct LetterTrigram {
    std::string inputSourceID;
    std::string trigram;  // lower-case
    std::int64_t totalCount = 0;
    std::int64_t errorCount = 0;
    std::int64_t lastObservationMs = 0;
    std::optional<std::string> pathologyClass;  // NULL until classified
    std::int64_t pathologySeverity = 0;

    std::string id() const { return inputSourceID + "/" + trigram; }

    // The source's trigrams typed at least `minimumTotal` times with an error,
    // worst error rate first, then more errors, then by text.
    static std::vector<LetterTrigram> fetchWorst(Connection& db, const std::string& inputSourceID,
                                                 std::int64_t minimumTotal);
};

template <>
struct RecordTable<LetterTrigram> {
    static constexpr std::string_view name = "letter_trigrams";
    static constexpr bool assignsRowId = false;
    static constexpr std::array<std::string_view, 2> primaryKey{"input_source_id", "trigram"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(LetterTrigram, inputSourceID), TARNWICK_FIELD(LetterTrigram, trigram),
        TARNWICK_FIELD(LetterTrigram, totalCount), TARNWICK_FIELD(LetterTrigram, errorCount),
        TARNWICK_FIELD(LetterTrigram, lastObservationMs), TARNWICK_FIELD(LetterTrigram, pathologyClass),
        TARNWICK_FIELD(LetterTrigram, pathologySeverity));
};

inline std::vector<LetterTrigram> LetterTrigram::fetchWorst(Connection& db, const std::string& inputSourceID,
                                                            std::int64_t minimumTotal) {
    return fetchRecords<LetterTrigram>(
        db,
        "SELECT * FROM letter_trigrams WHERE input_source_id = ? AND total_count >= ? AND error_count > 0 "
        "ORDER BY CAST(error_count AS REAL) / total_count DESC, error_count DESC, trigram ASC",
        inputSourceID, minimumTotal);
}

}  // namespace tarnwick
