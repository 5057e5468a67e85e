#include <gtest/gtest.h>

#include <clocale>

#include "insights/InsightDefinition.hpp"

namespace tarnwick {
namespace {

TEST(InsightDefinition, CopyVariantIsAStableFnvChoice) {
    EXPECT_EQ(fnv1a64(""), 14695981039346656037ull);
    EXPECT_EQ(fnv1a64("abc"), 16654208175385433931ull);
    EXPECT_EQ(pickCopyVariant("", {"a", "b", "c"}), "c");
    EXPECT_EQ(pickCopyVariant("abc", {"a", "b", "c"}), "a");
    EXPECT_EQ(pickCopyVariant("abc", std::vector<std::string_view>{}), "");
}

TEST(InsightDefinition, DecimalParserTakesWholeNumbersOnly) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"96.5", 96.5}, {"-3", -3.0}, {"1e-05", 1e-05}, {"12.0", 12.0}, {"+2", 2.0},
        {"96.5%", std::nullopt}, {"", std::nullopt}, {" 5", std::nullopt}, {"\t5", std::nullopt},
        {"\n5", std::nullopt}, {"5 ", std::nullopt}, {"five", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseEvidenceDecimal(text), expected) << '"' << text << '"';
}

TEST(InsightDefinition, NumbersIgnoreTheUserLocale) {
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(formatEvidenceNumber(96.54, 1, true), "96.5%");
    EXPECT_EQ(formatEvidenceNumber(79.5, 0), "80");
    EXPECT_EQ(formatEvidenceNumber(0.125, 2), "0.12");  // exact binary value rounds as printf does
    EXPECT_EQ(parseEvidenceDecimal("96.5"), 96.5);
    std::setlocale(LC_NUMERIC, previous.c_str());
    if (!german) GTEST_SKIP() << "no de_DE locale installed: only the C locale was checked";
}

TEST(InsightDefinition, EvidenceEncodesSortedCompactWithEscapedSlashes) {
    EXPECT_EQ(encodeEvidenceJSON({{"b", "2"}, {"a", "1"}}), R"({"a":"1","b":"2"})");
    EXPECT_EQ(encodeEvidenceJSON({}), "{}");
    EXPECT_EQ(encodeEvidenceJSON({{"app", "org/app \"x\"\n"}}), R"({"app":"org\/app \"x\"\n"})");
    EXPECT_EQ(encodeEvidenceJSON({{"word", "grüße"}}), "{\"word\":\"grüße\"}");
    EXPECT_EQ(encodeEvidenceJSON({{"word", "\xff\xfe"}}), "{}");  // not UTF-8
}

TEST(InsightDefinition, IconTableAndCooldowns) {
    EXPECT_EQ(insightCardIcon("insight.personal_best.daily"), "trophy.fill");
    EXPECT_EQ(insightCardIcon("insight.unknown"), "questionmark.circle");
    EXPECT_EQ(InsightCooldownPolicy::fixed(5).milliseconds(), 5);
    EXPECT_EQ(InsightCooldownPolicy::none().milliseconds(), 0);
    EXPECT_NE(InsightCooldownPolicy::fixed(0), InsightCooldownPolicy::none());
}

}  // namespace
}  // namespace tarnwick
