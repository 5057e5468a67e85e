#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "language/WordList.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

TEST(UnicodeText, TrimmingCaseAndCharacters) {
    EXPECT_EQ(text::trimmed("\u00A0\t Hello\u2028\n"), "Hello");
    EXPECT_EQ(text::trimmed(" \u3000 "), "");
    EXPECT_EQ(text::trimmedSpacesAndTabs("\t word \n"), "word \n");
    EXPECT_EQ(text::lowercased("ÄBC İ"), "äbc i̇");
    EXPECT_EQ(text::characterCount("e\u0301te\u0301"), 3u);
    EXPECT_EQ(text::characterCount("🇩🇪x"), 2u);
    EXPECT_EQ(text::characters("a\r\nb").size(), 3u);
}

// The tests that answer ASCII without the Unicode tables answer as the tables do.
TEST(UnicodeText, AsciiCharactersClassifyAsTheUnicodeTablesSay) {
    for (char32_t c = 0; c < 0x80; ++c) {
        const auto type = u_charType(static_cast<UChar32>(c));
        const bool space = type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
        EXPECT_EQ(text::isSpaceOrNewline(c), space || c == 0x09 || (c >= 0x0A && c <= 0x0D)) << int(c);
        EXPECT_EQ(text::isAlphabetic(c), u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0) << int(c);
        const std::string one(1, static_cast<char>(c));
        EXPECT_EQ(text::trimmedSpacesAndTabs(one).empty(), c == 0x09 || type == U_SPACE_SEPARATOR) << int(c);
    }
}

TEST(UnicodeText, LinesAndFolding) {
    EXPECT_EQ(text::splitLines("a\r\nb\u2029c"), (std::vector<std::string>{"a", "", "b", "c"}));
    EXPECT_EQ(text::splitLines(""), std::vector<std::string>{""});
    EXPECT_EQ(WordList::fold(" T\u2192H "), "th");
    EXPECT_EQ(WordList::fold("Élève"), "eleve");
    EXPECT_EQ(text::composed("e\u0301"), "é");
    EXPECT_TRUE(text::isLowercaseCharacter("é"));
    EXPECT_FALSE(text::isLowercaseCharacter("É"));
    EXPECT_FALSE(text::isLowercaseCharacter("1"));
}

}  // namespace
}  // namespace tarnwick
