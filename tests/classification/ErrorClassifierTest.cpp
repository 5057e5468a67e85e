#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "classification/ErrorClassifier.hpp"
#include "models/db/Connection.hpp"
#include "models/db/Statement.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

using Characters = ErrorClassifier::Characters;
using ErrorType = ErrorClassifier::ErrorType;

Characters chars(const std::string& s) { return text::characters(s); }

std::string typesOf(const std::string& typed, const std::string& intended,
                    std::optional<std::string> lookahead = std::nullopt,
                    ErrorClassifier::ClassificationSignal signal = {}) {
    std::optional<Characters> next;
    if (lookahead) next = chars(*lookahead);
    return errorTypesJson(ErrorClassifier::classify(chars(typed), chars(intended), next, signal));
}

TEST(ErrorClassifierTest, TypedAndIntendedPairsGiveTheirErrorKinds) {
    struct Case {
        const char* typed;
        const char* intended;
        std::optional<std::string> lookahead;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"teh", "the", {}, R"(["transposition"])"},
        {"Teh", "The", {}, R"(["transposition"])"},
        {"the", "The", {}, "[]"},  // case-only correction
        {"thhe", "the", {}, R"(["doubledKey"])"},
        {"helllo", "hello", {}, R"(["insertion"])"},  // 'l' occurs twice in the word
        {"hellp", "hello", {}, R"(["substitution"])"},
        {"xyz", "abc", {}, R"(["substitution","substitution","substitution"])"},
        {"helo", "hello", {}, R"(["omission"])"},
        {"hell", "hello", {}, R"(["omission"])"},  // one short: not an abandonment
        {"thw", "the", "world", R"(["anticipation"])"},
        {"thw", "the", "sky", R"(["substitution"])"},
        {"thew", "the", "world", R"(["anticipation"])"},
        {"thew", "the", "", R"(["insertion"])"},  // an empty lookahead is no lookahead
        {"ab", "abcdef", {}, R"(["abandonment"])"},
        {"a", "abc", {}, R"(["abandonment"])"},
        {"hel", "hello", {}, R"(["abandonment"])"},
        {"abcdefgh", "abcxyzuv", {}, R"(["unknown"])"},
        {"abcdefgh", "zbcxyzuv", {}, R"(["autocomplete_replacement"])"},
        {"abcxyz", "abcdef", {}, R"(["substitution","substitution","substitution"])"},  // 3 is not above 6/2
        {"abwxyz", "abcdef", {}, R"(["unknown"])"},                                     // 4 is
        {"", "hello", {}, "[]"},
        {"hello", "", {}, "[]"},
        {"x", "a", {}, "[]"},  // one-character final word
        {"cafe\u0301s", "caf\u00e9", {}, R"(["insertion"])"},  // compared after NFC
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typesOf(c.typed, c.intended, c.lookahead), c.expected) << c.typed << " for " << c.intended;
    }
}

TEST(ErrorClassifierTest, CommitSignalsMeanReplacementUnlessThePairIsAnAbandonment) {
    using Signal = ErrorClassifier::ClassificationSignal;
    for (const Signal s : {Signal{true, false, false, false}, Signal{false, true, false, false},
                           Signal{false, false, true, false}, Signal{false, false, false, true}}) {
        EXPECT_EQ(typesOf("hellp", "hello", {}, s), R"(["autocomplete_replacement"])");
        EXPECT_EQ(typesOf("ab", "abcdef", {}, s), R"(["abandonment"])");
        EXPECT_EQ(typesOf("hello", "Hello", {}, s), "[]");
    }
}

TEST(ErrorClassifierTest, ErrorDetailsComparePositionByPosition) {
    struct Case {
        const char* typed;
        const char* intended;
        std::vector<ErrorType> types;
        std::optional<ErrorDetails> expected;
    };
    const std::vector<Case> cases = {
        {"teh", "the", {ErrorType::transposition}, ErrorDetails{{1, 2}, {"e", "h"}, {"h", "e"}}},
        {"Teh", "The", {ErrorType::transposition}, ErrorDetails{{1, 2}, {"e", "h"}, {"h", "e"}}},
        {"thhe", "the", {ErrorType::doubledKey}, ErrorDetails{{2}, {"h"}, {"e"}}},
        {"helo", "hello", {ErrorType::omission}, ErrorDetails{{3}, {"o"}, {"l"}}},
        {"thee", "the", {ErrorType::doubledKey}, ErrorDetails{{3}, {"e"}, {}}},
        {"hell", "hello", {ErrorType::omission}, ErrorDetails{{4}, {"o"}, {"o"}}},
        {"hellp", "hello", {ErrorType::substitution}, ErrorDetails{{4}, {"p"}, {"o"}}},
        {"abc", "abc", {ErrorType::substitution}, std::nullopt},  // nothing differs
        {"ab", "abcdef", {ErrorType::abandonment}, std::nullopt},
        {"abcdefgh", "abcxyzuv", {ErrorType::unknown}, std::nullopt},
        {"hellp", "hello", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(computeErrorDetails(chars(c.typed), chars(c.intended), c.types), c.expected)
            << c.typed << " for " << c.intended;
    }
}

TEST(ErrorClassifierTest, EditOperationsPreferMatchThenSubstitutionThenExtraThenMissing) {
    using Op = ErrorClassifier::EditOp;
    using K = Op::Kind;
    EXPECT_EQ(ErrorClassifier::editOperations(chars("ac"), chars("abc")),
              (std::vector<Op>{{K::match, 0, 0}, {K::remove, 1, 1}, {K::match, 1, 2}}));
    EXPECT_EQ(ErrorClassifier::editOperations(chars("abxc"), chars("abc")),
              (std::vector<Op>{{K::match, 0, 0}, {K::match, 1, 1}, {K::insert, 2, 2}, {K::match, 3, 2}}));
    EXPECT_EQ(ErrorClassifier::editOperations(chars("ab"), chars("")),
              (std::vector<Op>{{K::insert, 0, 0}, {K::insert, 1, 0}}));
    EXPECT_EQ(ErrorClassifier::levenshteinDistance(chars("kitten"), chars("sitting")), 3);
    EXPECT_EQ(ErrorClassifier::levenshteinDistance(chars(""), chars("abc")), 3);
}

TEST(ErrorClassifierTest, RawValuesRoundTripAndStoredValuesReadBack) {
    for (ErrorType t : ErrorClassifier::allCases) {
        EXPECT_EQ(ErrorClassifier::fromRawValue(ErrorClassifier::rawValue(t)), t);
    }
    EXPECT_EQ(ErrorClassifier::rawValue(ErrorType::doubledKey), "doubledKey");
    EXPECT_EQ(ErrorClassifier::rawValue(ErrorType::autocompleteReplacement), "autocomplete_replacement");
    EXPECT_FALSE(ErrorClassifier::fromRawValue("autocompleteReplacement"));
    EXPECT_FALSE(ErrorClassifier::fromRawValue("Substitution"));

    Connection db(":memory:", Connection::OpenMode::readWriteCreate);
    Statement row = db.prepare("SELECT 'omission', CAST('insertion' AS BLOB), 3, NULL, 'other'");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(ErrorClassifier::fromDatabaseValue(row, 0), ErrorType::omission);
    EXPECT_EQ(ErrorClassifier::fromDatabaseValue(row, 1), ErrorType::insertion);
    for (int column : {2, 3, 4}) EXPECT_FALSE(ErrorClassifier::fromDatabaseValue(row, column)) << column;
}

TEST(ErrorClassifierTest, StoredJsonIsCompactWithEscapedSolidus) {
    EXPECT_EQ(errorTypesJson({}), "[]");
    EXPECT_EQ(errorTypesJson({ErrorType::substitution, ErrorType::omission}), R"(["substitution","omission"])");
    EXPECT_EQ(integersJson({1, 2}), "[1,2]");
    EXPECT_EQ(stringsJson({"/", "\"", "é"}), "[\"\\/\",\"\\\"\",\"é\"]");
}

}  // namespace
}  // namespace tarnwick
