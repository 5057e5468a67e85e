#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vocabulary/ErrorType.hpp"

namespace tarnwick {

class Statement;

// Decides what kind of typing error turned the intended word into the first
// attempt. Pure functions: callable from any thread. A character is one
// grapheme in UTF-8; canonically equivalent characters are equal.
class ErrorClassifier {
public:
    ErrorClassifier() = delete;

    using Characters = std::vector<std::string>;

    using ErrorType = tarnwick::ErrorType;
    static constexpr std::array<ErrorType, 9> allCases = {
        ErrorType::substitution, ErrorType::transposition,           ErrorType::omission,
        ErrorType::insertion,    ErrorType::anticipation,            ErrorType::doubledKey,
        ErrorType::abandonment,  ErrorType::autocompleteReplacement, ErrorType::unknown,
    };
    static std::string_view rawValue(ErrorType type);
    static std::optional<ErrorType> fromRawValue(std::string_view text);
    // A text column, or a blob of UTF-8 text, holding a raw value; nothing for
    // any other value.
    static std::optional<ErrorType> fromDatabaseValue(const Statement& row, int column);

    // How the word was committed, from the commit's flags of the same names.
    struct ClassificationSignal {
        bool wasAutocomplete = false;
        bool wasPaste = false;
        bool wasMenuCommit = false;
        bool wasIMEComposition = false;
        bool operator==(const ClassificationSignal&) const = default;
        bool any() const { return wasAutocomplete || wasPaste || wasMenuCommit || wasIMEComposition; }
    };

    // The errors from the start of the word, possibly none. `lookahead` is the
    // final word of the next commit of the same session, when known.
    static std::vector<ErrorType> classify(const Characters& typed, const Characters& intended,
                                           const std::optional<Characters>& lookahead, ClassificationSignal signal);

    // Steps of `classify`, over normalised, lower-cased characters.
    static int levenshteinDistance(const Characters& x, const Characters& y);
    static bool isAbandonment(const Characters& a, const Characters& f);

    struct EditOp {
        enum class Kind { match, substitute, insert, remove };  // insert: extra in the attempt; remove: missing
        Kind kind;
        int sourceIndex;  // into the attempt
        int targetIndex;  // into the final word
        bool operator==(const EditOp&) const = default;
    };
    static std::vector<EditOp> editOperations(const Characters& a, const Characters& f);
    static std::vector<ErrorType> errorTypes(const std::vector<EditOp>& operations, const Characters& a,
                                             const Characters& f, const std::optional<Characters>& lookahead);

    // Joins, brings to NFC, lower-cases and splits again.
    static Characters normalised(const Characters& characters);
};

// Where a classified word went wrong, position by position. The lists need not
// be of equal length.
struct ErrorDetails {
    std::vector<int> positions;
    std::vector<std::string> errorKeys;
    std::vector<std::string> intendedKeys;
    bool operator==(const ErrorDetails&) const = default;
};

// The positions and keys of the errors, from the characters as committed
// (case-sensitive, not normalised); nothing when `errorTypes` holds no
// position-bearing kind or no position differs.
std::optional<ErrorDetails> computeErrorDetails(const ErrorClassifier::Characters& typed,
                                                const ErrorClassifier::Characters& intended,
                                                const std::vector<ErrorClassifier::ErrorType>& errorTypes);

// The stored JSON forms: compact arrays, a solidus written as \/.
std::string errorTypesJson(const std::vector<ErrorClassifier::ErrorType>& types);
std::string integersJson(const std::vector<int>& values);
std::string stringsJson(const std::vector<std::string>& values);

}  // namespace tarnwick
