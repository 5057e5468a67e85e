#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The per-language split of the word accuracy, over word_events.
namespace tarnwick {
class Connection;
}

namespace tarnwick::language_accuracy_row_queries {

// One typing language's words, as stored.
struct LanguageWordCounts {
    std::string_view language;  // matched_language, "unknown" where none; valid during the call
    std::int64_t wordCount = 0;
    std::int64_t correctCount = 0;  // neither corrected nor misspelled
};
// `visit` for each language of the passive words the word accuracy grades
// from `startMs` on, of one input source when given, in the order the
// statement groups them. Prepared for each call, inside the caller's read;
// throws the database's error unchanged.
void forEachLanguage(Connection& reader, std::int64_t startMs, const std::optional<std::string>& inputSourceId,
                     const std::function<void(const LanguageWordCounts&)>& visit);

}  // namespace tarnwick::language_accuracy_row_queries
