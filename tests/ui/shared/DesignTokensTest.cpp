#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <set>
#include <string>

#include "insight_cards/BuiltInInsightDefinitions.hpp"
#include "insight_cards/StageTransitionInsightDefinitions.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/Symbols.hpp"
#include "tests/ui/support/Screenshots.hpp"

namespace tarnwick {
namespace {

struct ExpectedColor {
    const char* name;
    const QColor& (*token)();
    double red, green, blue, alpha;  // components 0-1
};

constexpr double byte(int value) { return value / 255.0; }
#define RGB(name, r, g, b, a) {#name, tokens::name, byte(r), byte(g), byte(b), a}
#define WHITE(name, a) {#name, tokens::name, 1, 1, 1, a}
#define BLACK(name, a) {#name, tokens::name, 0, 0, 0, a}

// Written out from the token table by hand, not from the token macros, so a
// typo on either side shows.
const ExpectedColor expectedColors[] = {
    RGB(backgroundBase, 5, 8, 10, 1), RGB(backgroundDeep, 13, 31, 34, 1), RGB(backgroundMid, 28, 61, 66, 1),
    RGB(backgroundGlow, 44, 122, 130, 1), RGB(glassFill, 30, 40, 45, 0.45), RGB(chartPanelFill, 12, 18, 20, 0.96),
    RGB(keycapTop, 38, 40, 48, 1), RGB(keycapMiddle, 30, 32, 38, 1), RGB(keycapBottom, 22, 24, 30, 1),
    RGB(keycapBase, 18, 20, 24, 1), RGB(menuBarDarkSurface, 14, 20, 24, 0.96), RGB(menuBarDarkTint, 15, 23, 27, 0.52),
    RGB(teal, 56, 178, 172, 1), RGB(tealLight, 79, 209, 197, 1), RGB(mint, 111, 255, 233, 1),
    RGB(aqua, 129, 230, 217, 1), RGB(blue, 66, 153, 225, 1), RGB(green, 72, 187, 120, 1),
    RGB(yellow, 236, 201, 75, 1), RGB(orange, 237, 137, 54, 1), RGB(coral, 252, 129, 129, 1),
    RGB(salmon, 255, 158, 125, 1), RGB(lemon, 246, 224, 94, 1), RGB(sand, 251, 211, 141, 1),
    RGB(paleYellow, 246, 226, 122, 1), RGB(periwinkle, 122, 166, 227, 1), RGB(lavender, 179, 157, 219, 1),
    RGB(slate, 154, 163, 168, 1), RGB(apricot, 246, 163, 92, 1), RGB(pink, 244, 114, 182, 1),
    {"speedTierRed", tokens::speedTierRed, 0.9, 0.3, 0.3, 1}, {"speedTierGreen", tokens::speedTierGreen, 0.4, 0.82, 0.55, 1},
    RGB(tealLight60, 79, 209, 197, 0.6), RGB(teal30, 56, 178, 172, 0.3), RGB(mint30, 111, 255, 233, 0.3),
    RGB(teal15, 56, 178, 172, 0.15), RGB(yellow15, 236, 201, 75, 0.15), RGB(orange15, 237, 137, 54, 0.15),
    WHITE(white, 1), WHITE(white95, 0.95), WHITE(white92, 0.92), WHITE(white90, 0.9), WHITE(white88, 0.88),
    WHITE(white80, 0.8), WHITE(white70, 0.7), WHITE(white68, 0.68), WHITE(white62, 0.62), WHITE(white60, 0.6), WHITE(white55, 0.55),
    WHITE(white50, 0.5), WHITE(white45, 0.45), WHITE(white44, 0.44), WHITE(white40, 0.4), WHITE(white35, 0.35),
    WHITE(white30, 0.3), WHITE(white25, 0.25), WHITE(white22, 0.22), WHITE(white20, 0.2), WHITE(white18, 0.18),
    WHITE(white15, 0.15), WHITE(white14, 0.14), WHITE(white12, 0.12), WHITE(white10, 0.1), WHITE(white08, 0.08),
    WHITE(white06, 0.06), WHITE(white05, 0.05), WHITE(white04, 0.04), WHITE(white03, 0.03), WHITE(white02, 0.02),
    BLACK(black75, 0.75), BLACK(black50, 0.5), BLACK(black35, 0.35), BLACK(black30, 0.3), BLACK(black20, 0.2),
    BLACK(black08, 0.08), BLACK(black06, 0.06),
};

// QColor keeps 16 bits a channel.
constexpr double channelTolerance = 1.0 / 65535.0;

TEST(DesignTokens, EveryColourHasItsExactComponentsAndOpacity) {
    for (const ExpectedColor& expected : expectedColors) {
        SCOPED_TRACE(expected.name);
        const QColor& color = expected.token();
        EXPECT_NEAR(color.redF(), expected.red, channelTolerance);
        EXPECT_NEAR(color.greenF(), expected.green, channelTolerance);
        EXPECT_NEAR(color.blueF(), expected.blue, channelTolerance);
        EXPECT_NEAR(color.alphaF(), expected.alpha, channelTolerance);
    }
}

TEST(DesignTokens, SpeedTierColoursLieOffTheByteGrid) {
    // 0.9 and 0.82 are no multiple of 1/255: rounding them to bytes would show.
    for (const double channel : {tokens::speedTierRed().redF(), tokens::speedTierGreen().greenF()}) {
        const double nearestByte = std::round(channel * 255.0) / 255.0;
        EXPECT_GT(std::abs(channel - nearestByte), 10 * channelTolerance) << channel;
    }
    EXPECT_EQ(tokens::withOpacity(tokens::tealLight(), 0.6), tokens::tealLight60());
}

TEST(DesignTokens, TokensAreBuiltOnceAndShared) {
    EXPECT_EQ(&tokens::teal(), &tokens::teal());
    EXPECT_EQ(&tokens::mono10Medium(), &tokens::mono10Medium());
}

TEST(DesignTokens, FontsHaveTheirPixelSizeWeightAndDesign) {
    struct ExpectedFont {
        const QFont& font;
        double pixels;
        QFont::Weight weight;
        bool mono;
    };
    const ExpectedFont fonts[] = {
        {tokens::system28Bold(), 28, QFont::Bold, false},    {tokens::system14Medium(), 14, QFont::Medium, false},
        {tokens::system12p5Regular(), 12.5, QFont::Normal, false}, {tokens::system10Semibold(), 10, QFont::DemiBold, false},
        {tokens::mono64Heavy(), 64, QFont::ExtraBold, true}, {tokens::mono38Light(), 38, QFont::Light, true},
        {tokens::mono11p5Regular(), 11.5, QFont::Normal, true}, {tokens::mono7Medium(), 7, QFont::Medium, true},
    };
    const QString monoFamily = tokens::mono10Medium().family();
    for (const ExpectedFont& expected : fonts) {
        SCOPED_TRACE(expected.pixels);
        const double pixels = expected.font.pixelSize() > 0 ? expected.font.pixelSize()
                                                            : expected.font.pointSizeF() * 96.0 / 72.0;
        EXPECT_DOUBLE_EQ(pixels, expected.pixels);
        EXPECT_EQ(expected.font.weight(), expected.weight);
        EXPECT_EQ(expected.font.family() == monoFamily, expected.mono);
    }
}

TEST(DesignTokens, TheTwoFacesAreTheProgramsOwnWhereInstalledElseTheDesktops) {
    const QStringList installed = QFontDatabase::families();
    const QString sans = installed.contains(QStringLiteral("Inter")) ? QStringLiteral("Inter")
                                                                      : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    const QString mono = installed.contains(QStringLiteral("JetBrains Mono"))
                             ? QStringLiteral("JetBrains Mono")
                             : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    EXPECT_EQ(tokens::sansFamily(), sans);
    EXPECT_EQ(tokens::monoFamily(), mono);
    EXPECT_EQ(tokens::system13Regular().family(), sans);
    EXPECT_EQ(tokens::mono12Medium().family(), mono);
    // What a font of the face resolves to is the face itself, not a fallback.
    EXPECT_EQ(QFontInfo(tokens::system13Regular()).family(), sans);
    EXPECT_EQ(QFontInfo(tokens::mono12Medium()).family(), mono);
    EXPECT_TRUE(QFontInfo(tokens::mono12Medium()).fixedPitch());
    // Stock widgets draw with the sans face too.
    EXPECT_EQ(QApplication::font().family(), sans);
    EXPECT_EQ(QApplication::font().pixelSize(), 13);
}

TEST(DesignTokens, ToneColoursAndMenuBarPalette) {
    EXPECT_EQ(tokens::toneColor(TWStatusTone::info), tokens::blue());
    EXPECT_EQ(tokens::toneColor(TWStatusTone::success), tokens::tealLight());
    EXPECT_EQ(tokens::toneColor(TWStatusTone::celebration), tokens::teal());
    EXPECT_EQ(tokens::toneColor(TWStatusTone::warning), tokens::yellow());
    EXPECT_EQ(tokens::toneColor(TWStatusTone::critical), tokens::orange());
    EXPECT_NE(tokens::toneColor(TWStatusTone::success), tokens::toneColor(TWStatusTone::celebration));

    const auto dark = tokens::menuBarPalette(true);
    const auto light = tokens::menuBarPalette(false);
    EXPECT_EQ(dark.textPrimary, tokens::white95());
    EXPECT_EQ(dark.textTertiary, tokens::white40());
    EXPECT_EQ(dark.hoverWash.alpha(), 0);
    EXPECT_EQ(light.textPrimary.rgb(), tokens::labelColor().rgb());
    EXPECT_NEAR(light.textSecondary.alphaF(), tokens::labelColor().alphaF() * 0.78, 1e-3);
    EXPECT_EQ(light.hoverWash, tokens::black06());
    EXPECT_EQ(light.warningText, tokens::orange());
    EXPECT_EQ(dark.warningText, tokens::orange());
}

TEST(DesignTokens, PillOpacitiesOutlineIsTwoPointTwoTimesTheFill) {
    for (const TWPillStrength strength : {TWPillStrength::subtle, TWPillStrength::standard, TWPillStrength::strong}) {
        EXPECT_NEAR(pillOutlineOpacity(strength), 2.2 * pillFillOpacity(strength), 1e-12);
    }
    EXPECT_DOUBLE_EQ(pillFillOpacity(TWPillStrength::subtle), 0.08);
    EXPECT_DOUBLE_EQ(pillOutlineOpacity(TWPillStrength::subtle), 0.176);
}

QImage paintPill(bool stroked) {
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    paintTintedPill(painter, QRectF(5, 2, 30, 16), tokens::white(), TWPillShape::rounded, TWPillStrength::subtle,
                    stroked);
    return image;
}

// White over black shows the opacity directly as grey.
TEST(DesignTokens, StrokedPillOutlineLiesInsideTheEdge) {
    const QImage plain = paintPill(false);
    const QImage stroked = paintPill(true);
    EXPECT_NEAR(qRed(plain.pixel(20, 10)), 0.08 * 255, 1.5);
    EXPECT_NEAR(qRed(stroked.pixel(20, 10)), 0.08 * 255, 1.5);
    // The top edge row (y 2) gets the outline on top of the fill.
    EXPECT_NEAR(qRed(stroked.pixel(20, 2)), (0.08 + 0.92 * 0.176) * 255, 2);
    EXPECT_NEAR(qRed(plain.pixel(20, 2)), 0.08 * 255, 1.5);
    // Nothing outside the pill's rectangle in either case.
    for (const QImage* image : {&plain, &stroked}) {
        EXPECT_EQ(qRed(image->pixel(20, 1)), 0);
        EXPECT_EQ(qRed(image->pixel(4, 10)), 0);
        EXPECT_EQ(qRed(image->pixel(35, 10)), 0);
    }
}

TEST(ContinuousCorners, PathStaysInsideItsRectAndReachesEveryEdge) {
    const QRectF rect(10, 20, 100, 40);
    const QPainterPath path = continuousRoundedRect(rect, 12);
    EXPECT_TRUE(rect.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(path.boundingRect()));
    EXPECT_NEAR(path.boundingRect().width(), 100, 1e-6);
    EXPECT_NEAR(path.boundingRect().height(), 40, 1e-6);
    EXPECT_TRUE(path.contains(rect.center()));
    EXPECT_FALSE(path.contains(QPointF(10.5, 20.5)));  // the corner is cut
    EXPECT_TRUE(path.contains(QPointF(60, 20.5)));     // the straight top edge
    EXPECT_TRUE(continuousRoundedRect(QRectF(), 4).isEmpty());
}

TEST(Motion, StandardEasingAndSpringEndAtOne) {
    EXPECT_DOUBLE_EQ(standardEasing().valueForProgress(0), 0);
    EXPECT_NEAR(standardEasing().valueForProgress(1), 1, 1e-9);
    // Fast start: the curve is well ahead of linear at a quarter.
    EXPECT_GT(standardEasing().valueForProgress(0.25), 0.5);
    const QEasingCurve spring = springEasing(0.4, 0.5);
    EXPECT_NEAR(spring.valueForProgress(1), 1, 1e-9);
    double peak = 0;
    for (int i = 0; i <= 100; ++i) peak = std::max(peak, spring.valueForProgress(i / 100.0));
    EXPECT_GT(peak, 1.05);  // an underdamped spring overshoots
    EXPECT_GT(springDurationMs(0.4, 0.5), 0);
}

TEST(Motion, ReducedMotionMakesDurationsZero) {
    setMotionReducedForTesting(true);
    EXPECT_EQ(motionDuration(120), 0);
    setMotionReducedForTesting(false);
    EXPECT_EQ(motionDuration(120), 120);
    setMotionReducedForTesting(std::nullopt);
}

TEST(Motion, ShimmerPhaseFollowsTheClockInTwoPointFourSecondSweeps) {
    EXPECT_DOUBLE_EQ(motion::shimmerPhase(0.0), 0.0);
    EXPECT_NEAR(motion::shimmerPhase(1.2), 0.5, 1e-12);
    EXPECT_NEAR(motion::shimmerPhase(2.4 * 1000 + 0.6), 0.25, 1e-9);
    EXPECT_LT(motion::shimmerPhase(2.4 - 1e-9), 1.0);
    const auto at2001 = std::chrono::system_clock::from_time_t(978307200);
    EXPECT_DOUBLE_EQ(motion::secondsSinceReferenceDate(at2001), 0.0);
    const auto stops0 = motion::shimmerStops(0.0);
    EXPECT_DOUBLE_EQ(stops0.start, 0.0);
    EXPECT_DOUBLE_EQ(stops0.end, 0.25);
    const auto stops09 = motion::shimmerStops(0.9);
    EXPECT_NEAR(stops09.start, 0.65, 1e-12);
    EXPECT_DOUBLE_EQ(stops09.end, 1.0);
}

TEST(Motion, OneShimmerTimerServesAllSubscribersAndStopsWithTheLast) {
    ShimmerClock& clock = ShimmerClock::instance();
    auto first = std::make_unique<QWidget>();
    QWidget second;
    clock.subscribe(first.get());
    clock.subscribe(&second);
    clock.subscribe(&second);
    EXPECT_TRUE(clock.isRunning());
    EXPECT_EQ(clock.subscriberCount(), 2);
    first.reset();  // a destroyed subscriber drops out
    clock.unsubscribe(&second);
    EXPECT_FALSE(clock.isRunning());
}

TEST(Symbols, KnownNamesDrawInTheirColourUnknownDrawNothing) {
    for (const char* name : {"info.circle.fill", "checkmark.circle.fill", "exclamationmark.triangle.fill", "xmark",
                             "checkmark", "doc.on.doc", "arrow.up.right", "arrow.down.right"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(hasSymbol(name));
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2.0);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintSymbol(painter, QRectF(0, 0, 12, 12), name, tokens::teal());
        painter.end();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() < 250) continue;
                ++inked;
                EXPECT_EQ(pixel.rgb(), tokens::teal().rgb());
            }
        }
        EXPECT_GT(inked, 20);
        EXPECT_FALSE(symbolIcon(name, tokens::white()).isNull());
    }
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintSymbol(painter, QRectF(0, 0, 16, 16), "no.such.symbol", tokens::teal());
    paintSymbol(painter, QRectF(0, 0, 16, 16), "", tokens::teal());
    painter.end();
    EXPECT_EQ(image, [] {
        QImage blank(16, 16, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        return blank;
    }());
    EXPECT_TRUE(symbolIcon("no.such.symbol", tokens::teal()).isNull());
}

TEST(Symbols, EveryInsightCardHasAnIconOfItsOwn) {
    std::vector<InsightDefinition> definitions = makeBuiltInInsightDefinitions();
    for (auto& stage : makeStageTransitionDefinitions()) definitions.push_back(std::move(stage));
    ASSERT_EQ(definitions.size(), 21u);
    std::set<std::string> icons;
    for (const auto& definition : definitions) {
        EXPECT_TRUE(hasSymbol(definition.icon)) << definition.id << ": " << definition.icon;
        icons.insert(definition.icon);
    }
    EXPECT_EQ(icons.size(), definitions.size());  // no two kinds share an icon
    EXPECT_TRUE(hasSymbol(insightCardIcon("insight.unknown")));
    // Each kind's icon, as the cards draw it.
    QImage sheet(QSize(7 * 40, 3 * 40) * 2, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(2.0);
    sheet.fill(tokens::backgroundBase());
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        paintSymbol(painter, QRectF(double(i % 7) * 40 + 8, double(i / 7) * 40 + 8, 24, 24), definitions[i].icon,
                    tokens::teal());
    }
    painter.end();
    test::saveScreenshot(sheet, QStringLiteral("insight-card-icons"));
}

TEST(Symbols, SheetOfEverySymbol) {
    const char* names[] = {"arrow.counterclockwise", "arrow.down.circle.fill", "arrow.down.right", "arrow.up.right",
                           "bolt.fill", "brain.head.profile", "chart.line.uptrend.xyaxis", "chart.xyaxis.line",
                           "checkmark", "checkmark.circle.fill", "doc.on.doc", "exclamationmark.triangle.fill",
                           "flame.fill", "globe", "hand.raised.fill", "info.circle.fill", "play.fill",
                           "shield.lefthalf.filled.badge.exclamationmark", "square.and.arrow.up", "square.grid.2x2",
                           "target", "textformat.abc", "trophy.fill", "xmark"};
    QImage sheet(QSize(8 * 40, 3 * 40) * 2, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(2.0);
    sheet.fill(tokens::backgroundBase());
    QPainter painter(&sheet);
    int index = 0;
    for (const char* name : names) {
        EXPECT_TRUE(hasSymbol(name)) << name;
        paintSymbol(painter, QRectF((index % 8) * 40 + 8, (index / 8) * 40 + 8, 24, 24), name, tokens::white90());
        ++index;
    }
    painter.end();
    test::saveScreenshot(sheet, QStringLiteral("symbols"));
}

}  // namespace
}  // namespace tarnwick
