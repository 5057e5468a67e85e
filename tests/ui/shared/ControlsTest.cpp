// The shared controls on Qt's offscreen platform: sizes, key pixels, states,
// keys and accessibility; each leaves a screenshot.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "tests/ui/support/Screenshots.hpp"
#include "ui/shared/AnimatedKeycap.hpp"
#include "ui/shared/Backgrounds.hpp"
#include "ui/shared/CountUpNumber.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/FadeSlideIn.hpp"
#include "ui/shared/FloatingPanel.hpp"
#include "ui/shared/LanguageAccuracyViews.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "ui/shared/SparkLine.hpp"
#include "ui/shared/TWSegmentedPicker.hpp"
#include "ui/shared/TWToggle.hpp"
#include "ui/shared/TooltipAnchor.hpp"
#include "ui/shared/TrendWithAttribution.hpp"
#include "view_components/ShortcutHintState.hpp"
#include "vocabulary/OverviewTimeRange.hpp"

using namespace tarnwick;

namespace {

// Renders `widget` over the base background colour, so translucent parts show.
QImage renderOverBase(QWidget& widget, const QString& name, qreal dpr = 1) {
    QImage image(widget.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(tokens::backgroundBase());
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    test::saveScreenshot(image, name);
    return image;
}

bool nearColour(QColor actual, const QColor& expected, int tolerance = 6) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// `colours` composited in order over the base background.
QColor overBase(std::initializer_list<QColor> colours) {
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(tokens::backgroundBase());
    QPainter painter(&pixel);
    for (const QColor& colour : colours) painter.fillRect(0, 0, 1, 1, colour);
    painter.end();
    return pixel.pixelColor(0, 0);
}
QColor overBase(const QColor& colour) { return overBase({colour}); }

void waitUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

void sendKey(QWidget* receiver, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(type, key, modifiers);
    QApplication::sendEvent(receiver, &event);
}

void click(QWidget* widget, QPoint at) {
    const QPointF global = widget->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

class ReducedMotion {
public:
    explicit ReducedMotion(bool reduced) { setMotionReducedForTesting(reduced); }
    ~ReducedMotion() { setMotionReducedForTesting(std::nullopt); }
};

QStringList rangeLabels() {
    QStringList labels;
    for (auto range : allOverviewTimeRanges) labels << QString::fromLatin1(rawValue(range).data());
    return labels;
}

}  // namespace

TEST(TWToggle, IsThirtySixByTwentyAndFlipsUnlessOverridden) {
    ReducedMotion reduced(true);
    TWToggle toggle;
    EXPECT_EQ(toggle.size(), QSize(36, 20));
    const QImage off = renderOverBase(toggle, "toggle-off");
    EXPECT_TRUE(nearColour(off.pixelColor(30, 10), overBase(tokens::white15())));
    EXPECT_TRUE(nearColour(off.pixelColor(10, 10), tokens::white()));  // the thumb at the left

    click(&toggle, {18, 10});
    EXPECT_TRUE(toggle.isOn());
    const QImage on = renderOverBase(toggle, "toggle-on");
    EXPECT_TRUE(nearColour(on.pixelColor(8, 10), tokens::teal()));
    EXPECT_TRUE(nearColour(on.pixelColor(26, 10), tokens::white()));

    int overrides = 0;
    toggle.setOverrideTap([&] { ++overrides; });
    click(&toggle, {18, 10});
    EXPECT_EQ(overrides, 1);
    EXPECT_TRUE(toggle.isOn());
}

TEST(TWToggle, ChangesFromOutsideSlideTheThumb) {
    ReducedMotion animated(false);
    TWToggle toggle;
    toggle.setOn(true);
    EXPECT_LT(toggle.thumbPosition(), 1.0);  // still on its way
    waitUntil([&] { return toggle.thumbPosition() == 1.0; });
    EXPECT_EQ(toggle.thumbPosition(), 1.0);
}

TEST(TWSegmentedPicker, RadioGroupNamedByItsLabelWithOneOptionPerCase) {
    TWSegmentedPicker picker(rangeLabels(), "Dashboard range");
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&picker);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), "Dashboard range");
    QStringList options;
    for (int i = 0; i < group->childCount(); ++i) {
        QAccessibleInterface* child = group->child(i);
        if (child->role() != QAccessible::RadioButton) continue;
        options << child->text(QAccessible::Name);
        EXPECT_EQ(child->state().checked, i == 0);
    }
    EXPECT_EQ(options, rangeLabels());
}

TEST(TWSegmentedPicker, ClicksSelectAtOnceAndHoverNeverHidesTheSelection) {
    TWSegmentedPicker picker(rangeLabels(), "Trends range");
    std::vector<int> changes;
    QObject::connect(&picker, &TWSegmentedPicker::selectionChanged, [&](int index) { changes.push_back(index); });
    // Segments are as wide as their titles.
    EXPECT_GT(picker.segmentRect(3).width(), picker.segmentRect(1).width());

    QWidget* second = picker.childAt(picker.segmentRect(1).center());
    ASSERT_NE(second, nullptr);
    click(second, {4, 4});
    EXPECT_EQ(picker.selectedIndex(), 1);
    EXPECT_EQ(changes, std::vector<int>{1});

    // Entering the third segment before the second reports its exit.
    QWidget* third = picker.childAt(picker.segmentRect(2).center());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(second, &enter);
    QApplication::sendEvent(third, &enter);
    QApplication::sendEvent(second, &leave);
    EXPECT_EQ(picker.hoveredIndex(), 2u);

    const QImage image = renderOverBase(picker, "picker-hover");
    const auto backgroundAt = [&](int segment) {
        const QRect box = picker.segmentRect(segment);
        return image.pixelColor(box.left() + 3, box.center().y());
    };
    EXPECT_TRUE(nearColour(backgroundAt(1), overBase({tokens::white04(), tokens::white08()}), 2));
    EXPECT_TRUE(nearColour(backgroundAt(2), overBase({tokens::white04(), tokens::white06()}), 2));
    EXPECT_TRUE(nearColour(backgroundAt(0), overBase(tokens::white04()), 2));

    // The selected segment keeps its look under the pointer.
    QApplication::sendEvent(second, &enter);
    const QImage hoveredSelected = renderOverBase(picker, "picker-selected-hover");
    const QRect box = picker.segmentRect(1);
    EXPECT_TRUE(nearColour(hoveredSelected.pixelColor(box.left() + 3, box.center().y()),
                           overBase({tokens::white04(), tokens::white08()}), 2));
}

TEST(TWSegmentedPicker, CtrlShowsBadgesAndCtrlAltDigitSelects) {
    ReducedMotion reduced(true);
    auto hints = ShortcutHintState::create();
    installShortcutHintMonitor(*hints);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* picker = new TWSegmentedPicker(rangeLabels(), "Dashboard range", &window);
    layout->addWidget(field);
    layout->addWidget(picker);
    provideShortcutHintState(&window, *hints);
    EXPECT_EQ(&shortcutHintState(picker), hints.get());
    auto following = shortcutHintState(picker).commandHeldChanged.connect(
        [picker](bool held) { picker->setShowNumberBadges(held); });
    window.show();

    for (int i = 0; i < picker->count(); ++i) EXPECT_FALSE(picker->badge(i)->isVisible());
    sendKey(field, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(hints->isCommandHeld());
    QStringList keys;
    for (int i = 0; i < picker->count(); ++i) {
        EXPECT_TRUE(picker->badge(i)->isVisible());
        keys << picker->badge(i)->key();
    }
    EXPECT_EQ(keys, (QStringList{"Alt+1", "Alt+2", "Alt+3", "Alt+4"}));
    renderOverBase(*picker, "picker-badges");

    sendKey(field, QEvent::KeyPress, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(picker->selectedIndex(), 1);
    sendKey(field, QEvent::KeyPress, Qt::Key_5, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(picker->selectedIndex(), 1);
    sendKey(field, QEvent::KeyPress, Qt::Key_3, Qt::ControlModifier);  // without Alt: not the picker's
    EXPECT_EQ(picker->selectedIndex(), 1);

    sendKey(field, QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(hints->isCommandHeld());
    for (int i = 0; i < picker->count(); ++i) EXPECT_FALSE(picker->badge(i)->isVisible());
}

TEST(ShortcutHints, ModifierKeysAloneMoveTheFlagAndNothingIsSwallowed) {
    auto hints = ShortcutHintState::create();
    installShortcutHintMonitor(*hints);
    QLineEdit field;
    field.show();
    field.setFocus();
    sendKey(&field, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_FALSE(hints->isCommandHeld());
    sendKey(&field, QEvent::KeyPress, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(hints->isCommandHeld());
    sendKey(&field, QEvent::KeyRelease, Qt::Key_Shift, Qt::ControlModifier);
    EXPECT_TRUE(hints->isCommandHeld());
    // A key with Ctrl held still reaches the field.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(&field, &typed);
    EXPECT_EQ(field.text(), "a");
    // A view given no state sees the default, which is never set.
    QWidget stranger;
    EXPECT_FALSE(shortcutHintState(&stranger).isCommandHeld());
}

TEST(SparkLine, DrawsTheSeriesOrDashes) {
    SparkLine empty({}, tokens::teal());
    empty.resize(160, 44);
    const QImage dashes = renderOverBase(empty, "spark-line-empty");
    // The dashes sit at the leading edge: the right half stays bare.
    for (int x = 80; x < 160; x += 4) EXPECT_TRUE(nearColour(dashes.pixelColor(x, 22), tokens::backgroundBase(), 0));

    SparkLine series({50, 80}, tokens::teal());
    series.resize(160, 44);
    const QImage drawn = renderOverBase(series, "spark-line");
    // The line at mid-width passes through the mean of its two ends (65 of 96).
    const int lineY = qRound(44 - 44 * 65 / 96.0);
    int brightest = 0;
    for (int y = lineY - 1; y <= lineY + 1; ++y) brightest = std::max(brightest, drawn.pixelColor(80, y).green());
    EXPECT_GT(brightest, 100);

    SparkLine flat({0, 0}, tokens::coral());
    flat.resize(160, 44);
    renderOverBase(flat, "spark-line-flat");
}

TEST(TrendWithAttribution, TooltipTextWinsAndNoTextMeansNoTooltip) {
    DrillAttribution improved;
    improved.status = AttributionStatus::improved;
    improved.improvementPct = 0.234;
    improved.computedAt = double(QDateTime::currentMSecsSinceEpoch());
    TrendWithAttribution given("↑", tokens::green(), improved, "word-the", std::string("Getting faster"));
    EXPECT_EQ(given.tooltipText(), QString("Getting faster"));
    TrendWithAttribution drilled("↑", tokens::green(), improved, "word-the");
    EXPECT_EQ(drilled.tooltipText(), QString("↑ 23% since drill on today"));
    ASSERT_NE(drilled.tooltipAnchor(), nullptr);
    EXPECT_EQ(drilled.tooltipAnchor()->id(), QString("word-the"));
    EXPECT_TRUE(drilled.toolTip().isEmpty());  // the program's own tooltip, not Qt's
    TrendWithAttribution bare("→", tokens::white40(), std::nullopt, "word-and");
    EXPECT_EQ(bare.tooltipText(), std::nullopt);
    EXPECT_EQ(bare.tooltipAnchor(), nullptr);
    EXPECT_EQ(bare.sizeHint().width(), 16);
    drilled.resize(drilled.sizeHint());
    renderOverBase(drilled, "trend-arrow");
}

TEST(Backgrounds, FillTheWindowWithTheirGlows) {
    DashboardBackground dashboard;
    dashboard.resize(1000, 800);
    const QImage dash = renderOverBase(dashboard, "background-dashboard");
    EXPECT_TRUE(nearColour(dash.pixelColor(500, 0), tokens::backgroundMid(), 3));
    EXPECT_TRUE(nearColour(dash.pixelColor(0, 799), tokens::backgroundBase(), 2));
    EXPECT_TRUE(nearColour(dash.pixelColor(999, 799), tokens::backgroundBase(), 2));
    // 0.4 of the way to the corners: the deep colour.
    EXPECT_TRUE(nearColour(dash.pixelColor(500, qRound(0.4 * 943.4)), tokens::backgroundDeep(), 3));

    TrainingBackground training(ResultsMood::neutral);
    training.resize(1000, 800);
    const QImage train = renderOverBase(training, "background-training");
    EXPECT_TRUE(nearColour(train.pixelColor(500, 160),
                           overBase(tokens::withOpacity(tokens::backgroundGlow(), 0.65)), 3));
    // Beyond 720 pt from the centre only the base shows.
    EXPECT_TRUE(nearColour(train.pixelColor(0, 799), tokens::backgroundBase(), 0));
    EXPECT_FALSE(nearColour(train.pixelColor(500, 799), tokens::backgroundBase(), 0));

    for (auto mood : {ResultsMood::good, ResultsMood::bad}) {
        training.setMood(mood);
        renderOverBase(training, mood == ResultsMood::good ? "background-training-good" : "background-training-bad");
    }
}

// A screen below the window's top strip paints its glow as the window lays it:
// where the screen begins, the picture has no edge.
TEST(Backgrounds, AScreenBelowTheTopStripMeetsItWithoutAnEdge) {
    class Screen final : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            TrainingBackground::paintAsWindow(painter, *this, ResultsMood::neutral);
        }
    };
    TrainingBackground window(ResultsMood::neutral);
    window.resize(800, 560);
    auto* screen = new Screen(&window);
    screen->setGeometry(0, 60, 800, 500);
    const QImage picture = renderOverBase(window, "background-training-strip");
    for (int x : {200, 400, 600}) {
        EXPECT_TRUE(nearColour(picture.pixelColor(x, 59), picture.pixelColor(x, 60), 2)) << "at x " << x;
    }
}

TEST(AnimatedKeycap, ThreeStatesAndTheHoverGrowth) {
    ReducedMotion reduced(true);
    AnimatedKeycap cap("K", 46, KeycapState::hidden);
    const QSize frame = cap.size();
    const QImage hidden = renderOverBase(cap, "keycap-hidden");
    for (int y = 0; y < hidden.height(); y += 3) {
        for (int x = 0; x < hidden.width(); x += 3) {
            ASSERT_TRUE(nearColour(hidden.pixelColor(x, y), tokens::backgroundBase(), 0)) << x << "," << y;
        }
    }

    cap.setState(KeycapState::pressing);
    EXPECT_EQ(cap.size(), frame);  // the layout frame never changes
    const QImage pressing = renderOverBase(cap, "keycap-pressing", 2);
    cap.setState(KeycapState::held);
    const QImage held = renderOverBase(cap, "keycap-held", 2);
    // The flat pressed face against the resting gradient's top.
    const QPointF faceTop = cap.capRect().center() - QPointF(0, 18);
    const QColor pressedFace = pressing.pixelColor((faceTop * 2 + QPointF(0, 4)).toPoint());
    const QColor restingFace = held.pixelColor((faceTop * 2).toPoint());
    EXPECT_TRUE(nearColour(pressedFace, tokens::keycapBottom(), 3)) << pressedFace.name().toStdString();
    EXPECT_TRUE(nearColour(restingFace, tokens::keycapTop(), 4)) << restingFace.name().toStdString();

    cap.setHoveredForTesting(true);
    EXPECT_DOUBLE_EQ(cap.currentAppearance().scale, 1.08);
    renderOverBase(cap, "keycap-held-hovered", 2);
    cap.setState(KeycapState::pressing);
    EXPECT_DOUBLE_EQ(cap.currentAppearance().scale, 1.0);

    int taps = 0;
    cap.setOnTap([&] { ++taps; });
    click(&cap, cap.rect().center());
    EXPECT_EQ(taps, 1);
}

TEST(AnimatedKeycap, HoverRunsTheSpring) {
    ReducedMotion animated(false);
    AnimatedKeycap cap("A", 46, KeycapState::held);
    cap.setHoveredForTesting(true);
    EXPECT_LT(cap.currentAppearance().scale, 1.08);
    double peak = 0;
    waitUntil([&] {
        peak = std::max(peak, cap.currentAppearance().scale);
        return cap.currentAppearance().scale == 1.08;
    });
    EXPECT_DOUBLE_EQ(cap.currentAppearance().scale, 1.08);
}

TEST(CountUpNumber, CountsThroughTheValuesBetween) {
    CountUpNumber number(0, 0);
    number.setValue(12345.9);
    EXPECT_EQ(number.text(), "12,345");
    number.setDecimals(2);
    EXPECT_EQ(number.text(), "12345.90");
    number.setValue(NAN);
    EXPECT_EQ(number.text(), "--");

    ReducedMotion animated(false);
    CountUpDuration duration(0);
    duration.setValue(3661, Motion::countUp());
    QStringList seen;
    waitUntil([&] {
        if (seen.isEmpty() || seen.last() != duration.text()) seen << duration.text();
        return duration.value() == 3661;
    });
    EXPECT_EQ(seen.last(), "1h 1m");
    EXPECT_GT(seen.size(), 2);  // frames in between showed other durations
    duration.resize(120, 30);
    renderOverBase(duration, "count-up-duration");
}

TEST(FadeSlideIn, HiddenContentIsInvisibleAndMovedWhileTheHolderKeepsItsPlace) {
    auto* content = new QWidget;
    content->setMinimumSize(80, 20);
    FadeSlideIn holder(content, 20, false);
    holder.resize(80, 20);
    EXPECT_FALSE(content->isVisibleTo(&holder));
    EXPECT_EQ(content->geometry().top(), 20);
    EXPECT_EQ(holder.size(), QSize(80, 20));
    holder.setShown(true);
    EXPECT_TRUE(content->isVisibleTo(&holder));
    EXPECT_EQ(content->geometry().top(), 0);
}

TEST(LanguageAccuracyViews, TooltipLinesAndPills) {
    LanguageAccuracyTooltipContent empty({});
    EXPECT_EQ(empty.lines(), QStringList{"No words tracked yet"});
    // At least 200 wide with the popover's padding, which its window adds.
    EXPECT_GE(empty.sizeHint().width() + 24, LanguageAccuracyTooltipContent::kMinimumWidth);

    LanguageAccuracyTooltipContent content(
        {{"en", "English", 1204, 97.34}, {"de", "German", 9, std::nullopt}, {"unknown", "Unknown", 1, std::nullopt}});
    EXPECT_EQ(content.lines(), (QStringList{"English: 97.3% (1,204 words)", "German: too few words", "Unknown: 1 word"}));
    EXPECT_EQ(content.accessibleName(), "English: 97.3% (1,204 words), German: too few words, Unknown: 1 word");
    FloatingPanel panel;
    const auto size = panel.setContent(new LanguageAccuracyTooltipContent(
                                           {{"en", "English", 1204, 97.34},
                                            {"de", "German", 9, std::nullopt},
                                            {"unknown", "Unknown", 1, std::nullopt}}),
                                       FloatingPanelLook::popover());
    ASSERT_TRUE(size);
    EXPECT_GE(size->width, LanguageAccuracyTooltipContent::kMinimumWidth);
    panel.resize(int(size->width), int(size->height));
    renderOverBase(panel, "language-accuracy-tooltip");

    const auto codes = [](std::initializer_list<const char*> raw) {
        std::vector<LanguageCode> list;
        for (const char* code : raw) list.push_back(*LanguageCode::make(code));
        return list;
    };
    LanguagePillRow one(codes({"en"}), 4);
    EXPECT_TRUE(one.labels().isEmpty());
    EXPECT_EQ(one.sizeHint(), QSize(0, 0));
    EXPECT_TRUE(one.isHidden());

    LanguagePillRow two(codes({"en", "de"}), 4);
    EXPECT_EQ(two.labels().size(), 2);
    LanguagePillRow five(codes({"en", "de", "fr", "es", "nl"}), 4);
    ASSERT_EQ(five.labels().size(), 4);
    EXPECT_EQ(five.labels().last(), "+2");
    const QString names = QString::fromStdString(LanguageCode::make("nl")->displayName());
    EXPECT_TRUE(five.accessibleName().startsWith("Active languages: "));
    EXPECT_TRUE(five.accessibleName().endsWith(names));
    five.resize(five.sizeHint());
    const auto pills = five.pillRects();
    EXPECT_DOUBLE_EQ(pills[1].left() - pills[0].right(), 4);
    const QImage image = renderOverBase(five, "language-pills");
    // A strong teal pill's fill at its left edge.
    const QColor fill = image.pixelColor(qRound(pills[0].left()) + 1, qRound(pills[0].center().y()));
    EXPECT_TRUE(nearColour(fill, overBase(tokens::withOpacity(tokens::teal(), 0.2)), 4)) << fill.name().toStdString();
    two.resize(two.sizeHint());
    renderOverBase(two, "language-pills-two");
}
