#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "insight_cards/InsightDefinition.hpp"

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

// A locale with a decimal comma: the installed one, else one compiled for the test.
bool selectDecimalCommaLocale(const std::filesystem::path& scratch) {
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return true;
    std::filesystem::create_directories(scratch);
    const std::string command = "localedef -i de_DE -f UTF-8 '" + (scratch / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    setenv("LOCPATH", scratch.c_str(), 1);
    const bool selected = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    unsetenv("LOCPATH");
    return selected;
}

// The program runs under the user's locale (the GUI toolkit selects it); the
// stored evidence must not follow it.
TEST(InsightDefinition, NumbersIgnoreTheUserLocale) {
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const auto scratch = std::filesystem::temp_directory_path() / ("tarnwick-locale-" + std::to_string(::getpid()));
    if (!selectDecimalCommaLocale(scratch)) GTEST_SKIP() << "no locale with a decimal comma can be made here";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");  // the locale is in force
    EXPECT_EQ(formatEvidenceNumber(96.54, 1, true), "96.5%");
    EXPECT_EQ(formatEvidenceNumber(79.5, 0), "80");
    EXPECT_EQ(formatEvidenceNumber(0.125, 2), "0.12");  // the exact binary value rounds as printf does
    EXPECT_EQ(parseEvidenceDecimal("96.5"), 96.5);
    EXPECT_EQ(parseEvidenceDecimal("96,5"), std::nullopt);
    std::setlocale(LC_NUMERIC, previous.c_str());
    std::filesystem::remove_all(scratch);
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
