#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "tests/ui/support/Screenshots.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/Cards.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/Pills.hpp"
#include "ui/shared/StatCardContent.hpp"

namespace tarnwick {
namespace {

// `widget` painted over an opaque `background`, at device pixel ratio 1.
QImage renderOver(QWidget& widget, const QColor& background = Qt::black) {
    widget.ensurePolished();
    if (QLayout* layout = widget.layout()) layout->activate();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// `top` composited over the opaque `under`, as 0-255 channels.
QColor over(const QColor& top, const QColor& under) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                            float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
}

void expectPixel(const QImage& image, QPoint at, const QColor& expected, int tolerance = 2) {
    const QColor actual = image.pixelColor(at);
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << "at " << at.x() << "," << at.y();
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << "at " << at.x() << "," << at.y();
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << "at " << at.x() << "," << at.y();
}

// Places images side by side in rows on backgroundBase and saves them under `name`.
void saveSheet(const std::vector<std::vector<QImage>>& rows, const QString& name) {
    int width = 0;
    int height = 0;
    for (const auto& row : rows) {
        int rowWidth = 0;
        int rowHeight = 0;
        for (const QImage& image : row) {
            rowWidth += image.width() + 12;
            rowHeight = std::max(rowHeight, image.height());
        }
        width = std::max(width, rowWidth + 12);
        height += rowHeight + 12;
    }
    QImage sheet(width, height + 12, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(tokens::backgroundBase());
    QPainter painter(&sheet);
    int y = 12;
    for (const auto& row : rows) {
        int x = 12;
        int rowHeight = 0;
        for (const QImage& image : row) {
            painter.drawImage(x, y, image);
            x += image.width() + 12;
            rowHeight = std::max(rowHeight, image.height());
        }
        y += rowHeight + 12;
    }
    painter.end();
    test::saveScreenshot(sheet, name);
}

// A caller's content in a readable colour for the screenshots.
QLabel* contentLabel(const QString& text) {
    auto* label = new QLabel(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tokens::white80());
    label->setPalette(palette);
    label->setFont(tokens::system12Regular());
    return label;
}

void sendClick(QWidget& widget) {
    const QPointF at = QRectF(widget.rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

void waitMs(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

class SharedComponents : public ::testing::Test {
protected:
    void SetUp() override { setMotionReducedForTesting(true); }
    void TearDown() override { setMotionReducedForTesting(std::nullopt); }
};

TEST_F(SharedComponents, GlassCardFillsWithGlassOrGlassOverTintAndOutlinesInside) {
    GlassCard plain;
    plain.resize(160, 80);
    GlassCard tinted(tokens::teal());
    tinted.resize(160, 80);
    tinted.contentLayout()->addWidget(contentLabel(QStringLiteral("content")));
    const QImage plainImage = renderOver(plain);
    const QImage tintedImage = renderOver(tinted);
    saveSheet({{plainImage, tintedImage}}, QStringLiteral("glass-cards"));

    const QColor plainFill = over(tokens::glassFill(), Qt::black);
    expectPixel(plainImage, {80, 60}, plainFill);
    expectPixel(plainImage, {80, 0}, over(tokens::white08(), plainFill));
    const QColor tintedFill = over(tokens::withOpacity(tokens::glassFill(), 0.8), tokens::teal());
    expectPixel(tintedImage, {80, 60}, tintedFill);
    expectPixel(tintedImage, {80, 0}, over(tokens::withOpacity(tokens::teal(), 0.15), tintedFill));
    // The 12-point continuous corner leaves the very corner empty.
    expectPixel(plainImage, {0, 0}, Qt::black);
    EXPECT_EQ(tinted.contentLayout()->contentsMargins(), QMargins(14, 14, 14, 14));
}

// Every card draws from one small picture cut into corners, edges and inside:
// at any size, ratio, tint and offset it must show what one picture of its own
// size would, with no seam between the pieces.
TEST_F(SharedComponents, GlassCardPiecesMatchOnePictureOfTheWholeCard) {
    const auto reference = [](QSize size, qreal ratio, const std::optional<QColor>& tint) {
        QImage picture(size * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter surface(&picture);
        surface.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(QPointF(0, 0), QSizeF(size));
        const QPainterPath shape = continuousRoundedRect(bounds, GlassCard::cornerRadius);
        if (tint) surface.fillPath(shape, *tint);
        surface.fillPath(shape, tint ? tokens::withOpacity(tokens::glassFill(), 0.8) : tokens::glassFill());
        surface.setPen(QPen(tint ? tokens::withOpacity(*tint, 0.15) : tokens::white08(), 1.0));
        surface.drawPath(insetContinuousRoundedRect(bounds, GlassCard::cornerRadius, 1.0));
        return picture;
    };
    struct Case {
        QSize size;
        qreal ratio;
        std::optional<QColor> tint;
        QPoint offset;
    };
    const Case cases[] = {
        {{41, 41}, 1, std::nullopt, {0, 0}},          // the smallest card drawn in pieces
        {{160, 80}, 1, std::nullopt, {3, 5}},
        {{737, 422}, 2, std::nullopt, {16, 14}},      // the Words tab's card in its window
        {{300, 120}, 2, tokens::teal(), {1, 0}},
        {{97, 63}, 3, tokens::orange(), {2, 7}},
        {{40, 90}, 2, std::nullopt, {0, 0}},          // too narrow for pieces: one picture
        {{160, 80}, 1.5, tokens::teal(), {0, 0}},     // a fractional scale: one picture
    };
    for (const Case& c : cases) {
        GlassCard card(c.tint);
        card.resize(c.size);
        const QSize canvas = c.size + QSize(c.offset.x(), c.offset.y()) + QSize(4, 4);
        QImage drawn(canvas * c.ratio, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(c.ratio);
        drawn.fill(Qt::black);
        card.render(&drawn, c.offset, QRegion(), QWidget::DrawChildren);
        QImage expected(drawn.size(), QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(c.ratio);
        expected.fill(Qt::black);
        QPainter(&expected).drawImage(QPointF(c.offset), reference(c.size, c.ratio, c.tint));
        int worst = 0;
        QPoint worstAt;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = drawn.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                const int difference = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                                 std::abs(qBlue(a) - qBlue(b))});
                if (difference > worst) {
                    worst = difference;
                    worstAt = {x, y};
                }
            }
        }
        EXPECT_LE(worst, 2) << c.size.width() << "x" << c.size.height() << " @" << c.ratio << " at " << worstAt.x()
                            << "," << worstAt.y();
    }
}

TEST_F(SharedComponents, CardHeaderTitleIsUpperCasedAndTrailingSitsAtTheRightEdge) {
    CardHeader bare(QStringLiteral("Top apps"), tokens::white60());
    EXPECT_EQ(bare.titleLabel()->text(), QStringLiteral("TOP APPS"));
    EXPECT_EQ(bare.title(), QStringLiteral("Top apps"));
    EXPECT_EQ(bare.sizeHint().width(), bare.titleLabel()->sizeHint().width());

    auto* trailing = new QLabel(QStringLiteral("7 days"));
    CardHeader header(QStringLiteral("Top apps"), tokens::white60(), trailing);
    header.resize(300, 20);
    header.layout()->activate();
    EXPECT_EQ(header.titleLabel()->geometry().left(), 0);
    EXPECT_EQ(trailing->geometry().right(), 299);
    saveSheet({{renderOver(bare), renderOver(header)}}, QStringLiteral("card-headers"));
}

TEST_F(SharedComponents, StatusBadgeUpperCasesAndGrowsByTheSymbolAndGap) {
    StatusBadge plain(QStringLiteral("Paused"), std::nullopt, tokens::orange());
    StatusBadge withIcon(QStringLiteral("Paused"), QStringLiteral("hand.raised.fill"), tokens::orange());
    EXPECT_EQ(withIcon.sizeHint().width() - plain.sizeHint().width(), 10 + 6);
    plain.resize(plain.sizeHint());
    withIcon.resize(withIcon.sizeHint());
    const QImage image = renderOver(plain);
    // Mid-left padding shows the badge's own 0.15 wash of its colour.
    expectPixel(image, {4, image.height() / 2}, over(tokens::withOpacity(tokens::orange(), 0.15), Qt::black), 3);
    saveSheet({{image, renderOver(withIcon)}}, QStringLiteral("status-badges"));
}

// The brightest column of the shimmer bar's middle row.
int brightestBarColumn(const QImage& image) {
    const int y = image.height() / 2;
    int best = 0;
    int bestValue = -1;
    for (int x = 12 + 18 + 10; x < image.width() - 12 - 32 - 10; ++x) {
        const int value = image.pixelColor(x, y).red();
        if (value > bestValue) bestValue = value, best = x;
    }
    return best;
}

TEST_F(SharedComponents, SkeletonShimmerPeaksAtThePhaseAndMutedRowsHalveIt) {
    std::vector<QImage> images;
    struct Case {
        double phase;
        bool muted;
    };
    const int width = 360;
    const int barLeft = 12 + 18 + 10;
    const int barWidth = width - barLeft - (12 + 32 + 10);
    for (const Case c : {Case{0.0, false}, Case{0.9, false}, Case{0.9, true}}) {
        SkeletonRow row(QStringLiteral("1"), QStringLiteral("42%"), c.muted);
        row.resize(width, row.sizeHint().height());
        row.setPhaseForTesting(c.phase);
        images.push_back(renderOver(row));
        if (c.muted) continue;
        EXPECT_NEAR(brightestBarColumn(images.back()), barLeft + c.phase * barWidth, 4) << c.phase;
    }
    const int peak = brightestBarColumn(images[1]);
    EXPECT_LT(images[2].pixelColor(peak, width / 2 > 0 ? images[2].height() / 2 : 0).red(),
              images[1].pixelColor(peak, images[1].height() / 2).red());
    test::saveScreenshot(images[0], QStringLiteral("skeleton-phase-0"));
    test::saveScreenshot(images[1], QStringLiteral("skeleton-phase-0.9"));
    test::saveScreenshot(images[2], QStringLiteral("skeleton-muted"));
}

TEST_F(SharedComponents, SkeletonRowsShareTheClockWhileShown) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new SkeletonRow(QStringLiteral("1"), QString(), false);
    auto* second = new SkeletonRow(QStringLiteral("2"), QString(), true);
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    EXPECT_TRUE(ShimmerClock::instance().isRunning());
    EXPECT_EQ(ShimmerClock::instance().subscriberCount(), 2);
    window.hide();
    EXPECT_FALSE(ShimmerClock::instance().isRunning());
}

TEST_F(SharedComponents, FloatingChipKeepsRoomForItsShadowAndClicksReachTheContent) {
    std::vector<QImage> images;
    for (const qreal tint : {0.0, 0.25}) {
        GlassFloatingChip chip(tint);
        auto* button = new ActionButton({QStringLiteral("Undo")}, false, {});
        chip.contentLayout()->addWidget(contentLabel(QStringLiteral("Saved")));
        chip.contentLayout()->addWidget(button);
        chip.resize(chip.sizeHint());
        images.push_back(renderOver(chip, tokens::backgroundBase()));
        const QRectF inner = chip.chipRect();
        EXPECT_EQ(inner.left(), 16);
        EXPECT_EQ(chip.height() - inner.bottom(), 24);
        // The shadow darkens below the chip more than above it.
        const QColor below = images.back().pixelColor(int(inner.center().x()), int(inner.bottom()) + 6);
        const QColor above = images.back().pixelColor(int(inner.center().x()), int(inner.top()) - 6);
        EXPECT_LE(below.lightness(), above.lightness());
        EXPECT_EQ(chip.childAt(button->geometry().center()), button);
    }
    saveSheet({images}, QStringLiteral("glass-floating-chips"));
}

TEST_F(SharedComponents, HoverBrightenAddsFifteenPercentAndTheLastEventWins) {
    EscKeyButton button([] {});
    button.resize(button.sizeHint());
    const QPoint middle(3, button.height() / 2);  // in the padding, on white05
    const QImage idle = renderOver(button);
    button.hover().setHovered(true, false);
    const QImage hovered = renderOver(button);
    EXPECT_NEAR(hovered.pixelColor(middle).red() - idle.pixelColor(middle).red(), 0.15 * 255, 2);

    setMotionReducedForTesting(false);
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &enter);
    QApplication::sendEvent(&button, &leave);
    QApplication::sendEvent(&button, &enter);
    QApplication::sendEvent(&button, &leave);
    waitMs(HoverBrighten::durationMs + 80);
    EXPECT_FALSE(button.hover().isHovered());
    EXPECT_EQ(button.hover().amount(), 0.0);
}

TEST_F(SharedComponents, ADisabledControlDoesNotLightUp) {
    QPushButton button(QStringLiteral("Practice"));
    auto* overlay = new HoverBrightenOverlay(&button, 12);
    button.setEnabled(false);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&button, &enter);
    EXPECT_FALSE(overlay->hover().isHovered());
    button.setEnabled(true);  // under the pointer since the enter
    EXPECT_TRUE(overlay->hover().isHovered());
    button.setEnabled(false);
    EXPECT_FALSE(overlay->hover().isHovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    button.setEnabled(true);
    EXPECT_FALSE(overlay->hover().isHovered());
}

TEST_F(SharedComponents, HoverOverlayBrightensAnyContentUnderIt) {
    GlassCard card;
    card.contentLayout()->addWidget(contentLabel(QStringLiteral("A panel of its own")));
    auto* overlay = new HoverBrightenOverlay(&card, GlassCard::cornerRadius);
    card.resize(200, 80);
    const QImage idle = renderOver(card);
    overlay->hover().setHovered(true, false);
    const QImage hovered = renderOver(card);
    EXPECT_NEAR(hovered.pixelColor(100, 70).red() - idle.pixelColor(100, 70).red(), 0.15 * 255, 2);
    EXPECT_EQ(overlay->geometry(), card.rect());
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    test::saveScreenshot(hovered, QStringLiteral("glass-card-hovered"));
}

struct ButtonLook {
    const char* name;
    bool hovered, pressed, disabled;
};
constexpr ButtonLook buttonLooks[] = {
    {"idle", false, false, false}, {"hover", true, false, false},
    {"pressed", false, true, false}, {"disabled", false, false, true}};

TEST_F(SharedComponents, ActionButtonsInEveryStyleAndState) {
    std::vector<std::vector<QImage>> sheet;
    for (const ActionButtonStyle style :
         {ActionButtonStyle::primary, ActionButtonStyle::secondary, ActionButtonStyle::yellow}) {
        std::vector<QImage> row;
        for (const ButtonLook& look : buttonLooks) {
            ActionButton button({QStringLiteral("Start Training"), QStringLiteral("play.fill"), style,
                                 QStringLiteral("12 words"), QStringLiteral("Ctrl+T")},
                                look.disabled, {});
            button.resize(280, button.sizeHint().height());
            button.hover().setHovered(look.hovered, false);
            button.pressDown().setPressed(look.pressed, false);
            row.push_back(renderOver(button, tokens::backgroundBase()));
        }
        sheet.push_back(row);
    }
    saveSheet(sheet, QStringLiteral("action-buttons"));

    // Secondary: flat white05 inside; primary: the accent gradient, stronger at the top left.
    const QImage& secondaryIdle = sheet[1][0];
    const QColor base = tokens::backgroundBase();
    expectPixel(secondaryIdle, {4, 10}, over(tokens::white05(), base));
    expectPixel(secondaryIdle, {secondaryIdle.width() - 5, secondaryIdle.height() - 5}, over(tokens::white05(), base));
    const QImage& primaryIdle = sheet[0][0];
    EXPECT_GT(primaryIdle.pixelColor(4, 4).green(), primaryIdle.pixelColor(primaryIdle.width() - 5, 20).green());
    // Disabled: the whole button at 0.45.
    const QImage& primaryDisabled = sheet[0][3];
    EXPECT_LT(primaryDisabled.pixelColor(4, 10).green(), primaryIdle.pixelColor(4, 10).green());
    // Pressed: the label (and its top edge) moves down by 1.5 points.
    const QImage& primaryPressed = sheet[0][2];
    EXPECT_NE(primaryPressed.pixelColor(140, 0), primaryIdle.pixelColor(140, 0));
}

TEST_F(SharedComponents, ActionButtonCallsItsActionOnceUnlessDisabled) {
    int calls = 0;
    ActionButton enabled({QStringLiteral("Try Again"), QStringLiteral("arrow.counterclockwise"),
                          ActionButtonStyle::secondary},
                         false, [&calls] { ++calls; });
    enabled.resize(200, enabled.sizeHint().height());
    const QPointF at(100, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, enabled.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&enabled, &press);
    EXPECT_DOUBLE_EQ(enabled.pressDown().offset(), 1.5);  // held: 1.5 points down, darkened
    const QImage held = renderOver(enabled);
    QMouseEvent release(QEvent::MouseButtonRelease, at, enabled.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&enabled, &release);
    EXPECT_EQ(calls, 1);
    EXPECT_DOUBLE_EQ(enabled.pressDown().offset(), 0.0);
    const QImage released = renderOver(enabled);
    // Inside the flat white05 fill the pressed look is 0.05 darker.
    const QColor rest = released.pixelColor(4, 16);
    EXPECT_NEAR(held.pixelColor(4, 16).red(), rest.red() * 0.95, 1.5);
    ActionButton disabled({QStringLiteral("Try Again")}, true, [&calls] { ++calls; });
    disabled.resize(200, disabled.sizeHint().height());
    sendClick(disabled);
    EXPECT_EQ(calls, 1);
}

TEST_F(SharedComponents, ActionButtonMetaDividerIsOnePointOfTheAccentAtAQuarter) {
    ActionButton button({QStringLiteral("Go"), std::nullopt, ActionButtonStyle::secondary, QStringLiteral("99")},
                        false, {});
    button.resize(button.sizeHint());
    const QImage image = renderOver(button);
    // Find the divider: a column in the row's middle lit with white95 at 0.25 over white05.
    const int y = image.height() / 2;
    const QColor expected = over(tokens::withOpacity(tokens::white95(), 0.25), over(tokens::white05(), Qt::black));
    int litColumns = 0;
    for (int x = 0; x < image.width(); ++x) {
        bool columnIsDivider = true;
        for (int dy = -3; dy <= 3; ++dy) {
            if (std::abs(image.pixelColor(x, y + dy).red() - expected.red()) > 2) columnIsDivider = false;
        }
        if (columnIsDivider) ++litColumns;
    }
    EXPECT_EQ(litColumns, 1);
}

TEST_F(SharedComponents, CopyButtonShowsItsStateAndIgnoresClicksWhileCopyingOrCopied) {
    std::vector<std::vector<QImage>> sheet;
    for (const ActionButtonStyle style : {ActionButtonStyle::primary, ActionButtonStyle::secondary}) {
        std::vector<QImage> row;
        for (const CopyState state : {CopyState::idle, CopyState::copying, CopyState::copied, CopyState::failed}) {
            int calls = 0;
            CopyImageButton button(state, style, [&calls] { ++calls; });
            button.setSpinnerPhaseForTesting(0.25);
            button.resize(button.sizeHint());
            sendClick(button);
            const bool accepts = state == CopyState::idle || state == CopyState::failed;
            EXPECT_EQ(calls, accepts ? 1 : 0);
            row.push_back(renderOver(button, tokens::backgroundBase()));
        }
        sheet.push_back(row);
    }
    saveSheet(sheet, QStringLiteral("copy-buttons"));
    const QColor base = tokens::backgroundBase();
    expectPixel(sheet[0][0], {3, 10}, tokens::teal());
    expectPixel(sheet[0][3], {3, 10}, over(tokens::withOpacity(tokens::orange(), 0.2), base));
    for (const QImage& secondary : sheet[1]) expectPixel(secondary, {3, 10}, over(tokens::white06(), base));
}

TEST_F(SharedComponents, EscKeycapAndButton) {
    EscKeyLabel label;
    label.resize(label.sizeHint());
    int presses = 0;
    EscKeyButton button([&presses] { ++presses; });
    button.resize(button.sizeHint());
    sendClick(button);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(label.sizeHint(), button.sizeHint());
    const QImage image = renderOver(label);
    expectPixel(image, {3, image.height() / 2}, over(tokens::white05(), Qt::black));
    saveSheet({{image, renderOver(button)}}, QStringLiteral("esc-keycap"));
}

TEST_F(SharedComponents, TintedPills) {
    struct Case {
        TWPillShape shape;
        TWPillStrength strength;
        bool stroked;
    };
    const Case cases[] = {
        {TWPillShape::rounded, TWPillStrength::subtle, false},
        {TWPillShape::rounded, TWPillStrength::subtle, true},
        {TWPillShape::capsule, TWPillStrength::standard, true},
        {TWPillShape::capsule, TWPillStrength::strong, false},
    };
    std::vector<QImage> row;
    for (const Case& c : cases) {
        TWTintedPill pill(tokens::teal(), c.shape, c.strength, c.stroked);
        auto* text = contentLabel(QStringLiteral("English 97%"));
        text->setContentsMargins(8, 3, 8, 3);
        pill.contentLayout()->addWidget(text);
        pill.resize(pill.sizeHint());
        EXPECT_EQ(pill.size(), text->sizeHint());  // the pill adds no padding
        row.push_back(renderOver(pill));
        const QImage& image = row.back();
        expectPixel(image, {image.width() / 2, image.height() - 2},
                    over(tokens::withOpacity(tokens::teal(), pillFillOpacity(c.strength)), Qt::black));
    }
    saveSheet({row}, QStringLiteral("pills"));
}

TEST_F(SharedComponents, ViewMarkerFollowsItsViewAndItsIdentifier) {
    QWidget window;
    window.resize(400, 300);
    auto* lane = new QWidget(&window);
    lane->setGeometry(20, 30, 200, 40);
    auto* marker = new TWViewGeometryMarker(QStringLiteral("tarnwick.main-window.chip-lane"), lane);
    EXPECT_EQ(viewMarkerFrame(&window, QStringLiteral("tarnwick.main-window.chip-lane")), QRect(20, 30, 200, 40));
    lane->setGeometry(10, 50, 300, 60);
    EXPECT_EQ(viewMarkerFrame(&window, QStringLiteral("tarnwick.main-window.chip-lane")), QRect(10, 50, 300, 60));
    marker->setIdentifier(QStringLiteral("toast.card.7"));
    EXPECT_EQ(findViewMarker(&window, QStringLiteral("toast.card.7")), marker);
    EXPECT_EQ(findViewMarker(&window, QStringLiteral("tarnwick.main-window.chip-lane")), nullptr);
    EXPECT_TRUE(marker->testAttribute(Qt::WA_TransparentForMouseEvents));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(marker);
    ASSERT_NE(accessible, nullptr);
    EXPECT_TRUE(accessible->state().invisible);
    EXPECT_EQ(accessible->role(), QAccessible::NoRole);
    EXPECT_TRUE(viewMarkerFrame(&window, QStringLiteral("missing")).isEmpty());
}

TEST_F(SharedComponents, StatRowsSideBySideWhenWideStackedWhenNarrow) {
    StatDetailRow row({QStringLiteral("Avg"), QStringLiteral("62 WPM"), false},
                      {QStringLiteral("Best"), QStringLiteral("88 WPM"), true});
    const int wide = row.sizeHint().width() + 40;
    const int narrow = row.minimumSizeHint().width();
    EXPECT_EQ(row.layoutForWidth(wide), StatDetailLayout::sideBySide);
    EXPECT_EQ(row.layoutForWidth(narrow), StatDetailLayout::stacked);
    EXPECT_GT(row.heightForWidth(narrow), row.heightForWidth(wide));

    row.resize(wide, row.heightForWidth(wide));
    const QImage wideImage = renderOver(row);
    row.resize(narrow, row.heightForWidth(narrow));
    const QImage narrowImage = renderOver(row);

    // The divider column shows white08 only side by side.
    auto dividerColumns = [](const QImage& image) {
        int count = 0;
        const QColor divider = over(tokens::white08(), Qt::black);
        for (int x = 0; x < image.width(); ++x) {
            bool full = true;
            for (int y = (image.height() - 16) / 2; y < (image.height() + 16) / 2; ++y) {
                if (std::abs(image.pixelColor(x, y).red() - divider.red()) > 1) full = false;
            }
            if (full) ++count;
        }
        return count;
    };
    EXPECT_EQ(dividerColumns(wideImage), 1);
    EXPECT_EQ(dividerColumns(narrowImage), 0);

    TrendComparisonLabel up(TrendComparison{4.6, true, "vs yesterday", "WPM", std::nullopt, std::nullopt});
    TrendComparisonLabel down(TrendComparison{-3.26, false, "vs last week", std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(up.text(), QStringLiteral("5 WPM vs yesterday"));
    EXPECT_EQ(down.text(), QStringLiteral("3.3% vs last week"));
    up.resize(up.sizeHint());
    down.resize(down.sizeHint());
    EmptyMetricView empty(QStringLiteral("No words yet"));
    empty.resize(140, 70);
    saveSheet({{wideImage}, {narrowImage}, {renderOver(up), renderOver(down)}, {renderOver(empty)}},
              QStringLiteral("stat-rows"));
}

}  // namespace
}  // namespace tarnwick
