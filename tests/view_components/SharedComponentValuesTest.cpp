#include <gtest/gtest.h>

#include "trends/TrendComparison.hpp"
#include "view_components/CopyState.hpp"
#include "view_components/ShareableCard.hpp"
#include "view_components/StatCardLayout.hpp"

namespace tarnwick {
namespace {

TEST(TrendComparisonText, MagnitudeUnitQualifierAndLabel) {
    struct Case {
        TrendComparison comparison;
        const char* expected;
    };
    const Case cases[] = {
        {{-3.26, false, "vs last week", std::nullopt, std::nullopt, std::nullopt}, "3.3% vs last week"},
        {{4.6, true, "vs yesterday", "WPM", std::nullopt, std::nullopt}, "5 WPM vs yesterday"},
        {{-4.6, false, "vs yesterday", "WPM", "slower", std::nullopt}, "5 WPM slower vs yesterday"},
        {{12.0, true, "vs last month", "WPM", std::nullopt, "+2 ranks"}, "+2 ranks vs last month"},
        {{0.0, true, "vs last week", std::nullopt, std::nullopt, std::nullopt}, "0.0% vs last week"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.comparison.displayText(), c.expected);
}

TEST(CopyButtonContent, EachStateShowsItsTextAndTakesClicksOnlyWhenIdleOrFailed) {
    struct Case {
        CopyState state;
        std::string_view symbol, text;
        bool acceptsClicks;
    };
    const Case cases[] = {
        {CopyState::idle, "doc.on.doc", "Copy Image", true},
        {CopyState::copying, "", "Copying…", false},
        {CopyState::copied, "checkmark", "Copied!", false},
        {CopyState::failed, "xmark", "Failed", true},
    };
    for (const Case& c : cases) {
        const CopyButtonContent content = copyButtonContent(c.state);
        EXPECT_EQ(content.symbol, c.symbol);
        EXPECT_EQ(content.text, c.text);
        EXPECT_EQ(content.acceptsClicks, c.acceptsClicks);
    }
}

TEST(ShareableCard, RawTextsRoundTripAndNothingElseMatches) {
    for (const ShareableCard card : allShareableCards) EXPECT_EQ(shareableCardFromRaw(rawValue(card)), card);
    EXPECT_EQ(shareableCardFromRaw("wpm"), ShareableCard::wpm);
    EXPECT_EQ(shareableCardFromRaw("peakWPM"), ShareableCard::peakWPM);
    EXPECT_EQ(shareableCardFromRaw("WPM"), std::nullopt);
    EXPECT_EQ(shareableCardFromRaw(""), std::nullopt);
    EXPECT_EQ(allShareableCards.front(), ShareableCard::accuracy);
    EXPECT_EQ(allShareableCards.back(), ShareableCard::timeLost);
}

TEST(StatDetailLayout, SideBySideOnlyWhenBothPairsAndTheDividerFit) {
    // 40 + 12 + 1 + 12 + 50 = 115
    EXPECT_EQ(statDetailLayout(40, 50, 115), StatDetailLayout::sideBySide);
    EXPECT_EQ(statDetailLayout(40, 50, 114.9), StatDetailLayout::stacked);
    EXPECT_EQ(statDetailLayout(40, 50, 0), StatDetailLayout::stacked);
}

}  // namespace
}  // namespace tarnwick
