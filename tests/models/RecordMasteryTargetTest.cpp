#include <gtest/gtest.h>

#include "models/records/MasteryTargetNormalization.hpp"
#include "vocabulary/MasteryTarget.hpp"

namespace tarnwick {
namespace {

using Kind = MasteryTarget::EntityType;

TEST(RecordMasteryTargetTest, NormalisesEveryKindOfTarget) {
    struct Case {
        std::string input;
        Kind kind;
        std::string expected;
    };
    const std::string capitalEAcute = "\xC3\x89";       // É
    const std::string capitalARing = "\xC3\x85";        // Å
    const std::string combiningAcute = "\xCC\x81";      // U+0301
    const Case cases[] = {
        {"  Caf\xC3\xA9\n", Kind::word, "cafe"},
        {" " + capitalEAcute, Kind::key, "e"},
        {capitalARing + "BC", Kind::bigram, "ab"},
        {capitalARing + "BC", Kind::trigram, "abc"},
        {capitalARing + "BC", Kind::word, "abc"},
        {"ab", Kind::trigram, "ab"},
        {"the end ", Kind::word, "the end"},
        {"the end ", Kind::bigram, "th"},
        {"", Kind::word, ""},
        {"", Kind::key, ""},
        {" \n\t\r\xC2\xA0\xE2\x80\xA8", Kind::word, ""},      // blanks, NBSP, line separator
        {" \n ", Kind::trigram, ""},
        {"e" + combiningAcute + "x", Kind::key, "e"},
        {"\xC3\x84pfel", Kind::word, "apfel"},                  // Ä folds and lower-cases
        {"\xE2\x80\xA9Hi\xC2\x85", Kind::word, "hi"},           // paragraph separator, NEL
        {"a b", Kind::trigram, "a b"},                          // inner blank stays
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "x", Kind::key, "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},  // one grapheme
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizeMasteryTargetValue(c.input, c.kind), c.expected)
            << "input '" << c.input << "' kind " << rawValue(c.kind);
    }
}

TEST(RecordMasteryTargetTest, EntityTypeRawValues) {
    for (Kind kind : {Kind::word, Kind::key, Kind::bigram, Kind::trigram}) {
        EXPECT_EQ(masteryTargetEntityTypeFromRawValue(rawValue(kind)), kind);
    }
    EXPECT_EQ(rawValue(Kind::bigram), "bigram");
    EXPECT_FALSE(masteryTargetEntityTypeFromRawValue("Word").has_value());
    EXPECT_FALSE(masteryTargetEntityTypeFromRawValue("pair").has_value());
}

}  // namespace
}  // namespace tarnwick
