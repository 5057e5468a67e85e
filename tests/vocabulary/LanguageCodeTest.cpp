#include <gtest/gtest.h>

#include <unicode/locid.h>

#include "vocabulary/LanguageCode.hpp"

namespace tarnwick {
namespace {

TEST(LanguageCode, NormalisesTagsToTheBaseLanguage) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"en_US", "en"}, {"en-GB", "en"}, {"EN", "en"}, {"  en  ", "en"}, {"en\n", "en"},
        {"zh-Hans", "zh"}, {"zh-Hant-TW", "zh"}, {"pt_BR", "pt"}, {"de", "de"}};
    for (const auto& [input, expected] : cases) {
        const auto code = LanguageCode::make(input);
        ASSERT_TRUE(code.has_value()) << input;
        EXPECT_EQ(code->rawValue(), expected) << input;
    }
    EXPECT_EQ(LanguageCode::make("en_US"), LanguageCode::make("EN"));
    EXPECT_EQ(std::hash<LanguageCode>{}(*LanguageCode::make("en-GB")), std::hash<LanguageCode>{}(LanguageCode::english()));
}

TEST(LanguageCode, RejectsTextsThatAreNoLanguageTags) {
    for (const char* input : {"", "   ", "e", "abcdefghi", "en-", "en--US", "en US", "123", "de_DE!"}) {
        EXPECT_FALSE(LanguageCode::make(input).has_value()) << '"' << input << '"';
    }
}

TEST(LanguageCode, JsonIsABareStringAndDecodingNormalises) {
    EXPECT_EQ(nlohmann::json(*LanguageCode::make("de")).dump(), "\"de\"");
    EXPECT_EQ(nlohmann::json::parse("\"en_US\"").get<LanguageCode>(), LanguageCode::english());
    EXPECT_THROW(nlohmann::json::parse("\"e\"").get<LanguageCode>(), LanguageCodeDecodingError);
}

TEST(LanguageCode, DatabaseValues) {
    EXPECT_EQ(LanguageCode::fromDatabaseText("de")->rawValue(), "de");
    EXPECT_FALSE(LanguageCode::fromDatabaseText("").has_value());
    const std::string utf8 = "en_US";
    EXPECT_EQ(LanguageCode::fromDatabaseBlob(std::as_bytes(std::span(utf8.data(), utf8.size())))->rawValue(), "en");
    const std::string notUtf8 = "e\xff";
    EXPECT_FALSE(LanguageCode::fromDatabaseBlob(std::as_bytes(std::span(notUtf8.data(), notUtf8.size()))).has_value());
    EXPECT_EQ(LanguageCode::make("fr")->databaseText(), "fr");
}

TEST(LanguageCode, DisplayNameInTheCurrentLocale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale previous = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale::getEnglish(), status);
    EXPECT_EQ(LanguageCode::make("de")->displayName(), "German");
    EXPECT_EQ(LanguageCode::make("qq")->displayName(), "QQ");
    icu::Locale::setDefault(previous, status);
}

TEST(LanguageCode, ScriptsAndCyrillic) {
    for (const char* code : {"ru", "uk", "sr"}) EXPECT_FALSE(isLatinScriptLanguage(*LanguageCode::make(code)));
    for (const char* code : {"en", "de", "tr", "vi"}) EXPECT_TRUE(isLatinScriptLanguage(*LanguageCode::make(code)));
    EXPECT_EQ(nonLatinScriptLanguageCodes().size(), 34u);
    EXPECT_TRUE(containsCyrillic("привет"));
    EXPECT_TRUE(containsCyrillic("helloд"));
    EXPECT_FALSE(containsCyrillic("γειά"));
    EXPECT_FALSE(containsCyrillic("hello"));
    EXPECT_FALSE(containsCyrillic(""));
}

}  // namespace
}  // namespace tarnwick
