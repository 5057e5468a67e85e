#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QAbstractButton>
#include <QTest>

#include <map>
#include <QMouseEvent>
#include <QPainter>

#include "tests/ui/support/Eventually.hpp"
#include "tests/ui/support/Screenshots.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/StatusChipLane.hpp"
#include "ui/shared/StatusChipView.hpp"
#include "view_components/StatusChipCenter.hpp"

namespace tarnwick {
namespace {

using Weight = StatusChip::Weight;
using Presentation = StatusChipPresentation;

StatusChip chipWith(Weight weight, TWStatusTone tone = TWStatusTone::info) {
    StatusChip chip;
    chip.id = "language";
    chip.text = "French detected";
    chip.tone = tone;
    chip.icon = "info.circle.fill";
    chip.weight = weight;
    chip.action = StatusChip::Action{"Add", [] {}, "New language detected: French. Activate to add.", "plus"};
    chip.onDismiss = [] {};
    return chip;
}

void clickAt(QWidget& widget, QPointF point) {
    QMouseEvent press(QEvent::MouseButtonPress, point, widget.mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

// The view on the window's dark background.
QImage renderOnBackground(StatusChipView& view, const QString& name) {
    QImage image(view.size() + QSize(16, 16), QImage::Format_ARGB32_Premultiplied);
    image.fill(tokens::backgroundDeep());
    view.render(&image, QPoint(8, 8), QRegion(), QWidget::DrawChildren);
    test::saveScreenshot(image, name);
    return image;
}

TEST(StatusChipViewTest, FourWeightsInThreePresentations) {
    const std::pair<Weight, const char*> weights[] = {
        {Weight::normal, "normal"}, {Weight::action, "action"}, {Weight::prominent, "prominent"},
        {Weight::suggestion, "suggestion"}};
    const std::pair<Presentation, const char*> presentations[] = {
        {Presentation::standard, "standard"}, {Presentation::compact, "compact"},
        {Presentation::titlebarCoexisting, "titlebar-coexisting"}};
    for (const auto& [weight, weightName] : weights) {
        for (const auto& [presentation, presentationName] : presentations) {
            StatusChipView view(chipWith(weight), presentation);
            view.resize(view.sizeHint());
            const QImage image = renderOnBackground(
                view, QStringLiteral("status-chip-%1-%2").arg(QLatin1String(weightName), QLatin1String(presentationName)));
            EXPECT_GT(view.width(), 0);
            EXPECT_FALSE(image.isNull());
            const bool iconOnly = weight == Weight::action && presentation == Presentation::titlebarCoexisting;
            if (iconOnly) {
                EXPECT_EQ(view.size(), QSize(24, 24)) << presentationName;
            }
            const bool buttons = weight == Weight::prominent || weight == Weight::suggestion;
            EXPECT_EQ(!view.actionButtonRect().isEmpty(), buttons) << weightName;
            EXPECT_EQ(!view.dismissButtonRect().isEmpty(), buttons) << weightName;
        }
    }
}

TEST(StatusChipViewTest, ActionChipIsOneButtonWithHelpAsTooltip) {
    StatusChip update = chipWith(Weight::action);
    update.id = "update";
    update.text = "UPDATE";
    update.icon = "arrow.down.circle.fill";
    int pressed = 0;
    update.action = StatusChip::Action{std::nullopt, [&] { ++pressed; }, "Open update window", std::nullopt};

    StatusChipView capsule(update, Presentation::standard);
    capsule.resize(capsule.sizeHint());
    EXPECT_EQ(capsule.look().tooltip, "Open update window");
    clickAt(capsule, QPointF(capsule.width() / 2.0, capsule.height() / 2.0));
    EXPECT_EQ(pressed, 1);

    StatusChipView icon(update, Presentation::titlebarCoexisting);
    EXPECT_EQ(icon.look().tooltip, "Open update window");
    EXPECT_EQ(icon.accessibleName(), QStringLiteral("Open update window"));
    EXPECT_EQ(icon.look().geometryMarker, "status-chip.compact-action.update");

    StatusChip bare = update;
    bare.action.reset();
    StatusChipView noAction(bare, Presentation::standard);
    noAction.resize(noAction.sizeHint());
    clickAt(noAction, QPointF(5, 5));  // draws as a button; pressing does nothing
    EXPECT_EQ(noAction.look().tooltip, "UPDATE");
}

TEST(StatusChipViewTest, NoticeButtonsRunTheirClosuresOnly) {
    StatusChip chip = chipWith(Weight::suggestion);
    int added = 0, dismissed = 0;
    chip.action->handler = [&] { ++added; };
    chip.onDismiss = [&] { ++dismissed; };
    StatusChipView view(chip, Presentation::standard);
    view.resize(view.sizeHint());
    clickAt(view, view.actionButtonRect().center());
    clickAt(view, view.dismissButtonRect().center());
    clickAt(view, QPointF(4, view.height() / 2.0));
    EXPECT_EQ(added, 1);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(view.look().dismissTooltip, "Dismiss");
    EXPECT_EQ(view.look().actionButtonTooltip, "New language detected: French. Activate to add.");

    StatusChip unlabelled = chip;
    unlabelled.action->label.reset();
    StatusChipView noButton(unlabelled, Presentation::standard);
    noButton.resize(noButton.sizeHint());
    EXPECT_TRUE(noButton.actionButtonRect().isEmpty());
    EXPECT_FALSE(noButton.dismissButtonRect().isEmpty());
}

TEST(StatusChipViewTest, NoticeButtonsAreNamedAndPressableForScreenReaders) {
    StatusChip chip = chipWith(Weight::suggestion);
    int added = 0, dismissed = 0;
    chip.action->handler = [&] { ++added; };
    chip.onDismiss = [&] { ++dismissed; };
    StatusChipView view(chip, Presentation::standard);
    view.resize(view.sizeHint());
    view.show();
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->text(QAccessible::Name), QStringLiteral("French detected"));
    std::map<QString, QAccessibleInterface*> buttons;
    for (int i = 0; i < tree->childCount(); ++i) {
        auto* child = tree->child(i);
        if (child->role() == QAccessible::Button) buttons[child->text(QAccessible::Name)] = child;
    }
    ASSERT_TRUE(buttons.contains(QStringLiteral("Add")));
    ASSERT_TRUE(buttons.contains(QStringLiteral("Dismiss")));
    EXPECT_EQ(buttons[QStringLiteral("Add")]->text(QAccessible::Description),
              QStringLiteral("New language detected: French. Activate to add."));
    // Each stands where its button is drawn.
    const auto regions = view.findChildren<QAbstractButton*>();
    ASSERT_EQ(regions.size(), 2);
    EXPECT_EQ(regions[0]->geometry(), view.actionButtonRect().toAlignedRect());
    EXPECT_EQ(regions[1]->geometry(), view.dismissButtonRect().toAlignedRect());
    buttons[QStringLiteral("Add")]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EVENTUALLY(added == 1, 2000);
    buttons[QStringLiteral("Dismiss")]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EVENTUALLY(dismissed == 1, 2000);
    EXPECT_EQ(added, 1);

    // An accepted chip offers Undo the same way; a badge has no buttons to offer.
    chip.action->label = "Undo";
    chip.text = "French added";
    StatusChipView accepted(chip, Presentation::standard);
    accepted.resize(accepted.sizeHint());
    EXPECT_NE(accepted.findChild<QAbstractButton*>(), nullptr);
    EXPECT_EQ(accepted.findChildren<QAbstractButton*>().front()->accessibleName(), QStringLiteral("Undo"));
    StatusChipView badge(chipWith(Weight::normal), Presentation::standard);
    EXPECT_TRUE(badge.findChildren<QAbstractButton*>().isEmpty());
}

TEST(StatusChipViewTest, LongTextIsCutWrappedOrKeptByWeightAndPresentation) {
    StatusChip chip = chipWith(Weight::suggestion);
    chip.text = "Portuguese detected in the words you typed in the last few minutes across several applications";
    struct Case {
        Weight weight;
        Presentation presentation;
        int lines;
    };
    for (const auto& c : {Case{Weight::suggestion, Presentation::standard, 1}, Case{Weight::suggestion, Presentation::titlebarCoexisting, 1},
                          Case{Weight::suggestion, Presentation::compact, 2}, Case{Weight::prominent, Presentation::standard, 3}}) {
        chip.weight = c.weight;
        StatusChipView view(chip, c.presentation);
        const int width = 260;
        view.resize(width, view.hasHeightForWidth() ? view.heightForWidth(width) : view.sizeHint().height());
        EXPECT_GE(view.textLineCount(), c.lines);
        if (c.weight == Weight::suggestion) {
            EXPECT_EQ(view.textLineCount(), c.lines);
        }
        renderOnBackground(view, QStringLiteral("status-chip-long-%1-%2").arg(int(c.weight)).arg(int(c.presentation)));
    }
}

TEST(StatusChipViewTest, ProminentIsAlertRedWhateverItsToneAndSuggestionTakesItsTone) {
    // A pixel of the frame's tinted background, left of the icon.
    const auto tint = [](Weight weight) {
        StatusChipView view(chipWith(weight, TWStatusTone::info), Presentation::standard);
        view.resize(view.sizeHint());
        const QImage image = renderOnBackground(view, QStringLiteral("status-chip-tint-%1").arg(int(weight)));
        return image.pixelColor(8 + 5, 8 + view.height() / 2);
    };
    const QColor prominent = tint(Weight::prominent);
    const QColor suggestion = tint(Weight::suggestion);
    EXPECT_GT(prominent.red(), prominent.blue());
    EXPECT_GT(suggestion.blue(), suggestion.red());
}

TEST(StatusChipLaneTest, ShowsTheExclusiveChipAndShrinksIndependentOnesBesideIt) {
    StatusChipCenter center;
    StatusChipLane lane(center);
    EXPECT_TRUE(lane.chipViews().isEmpty());

    StatusChip update = chipWith(Weight::action);
    update.id = "update";
    update.lane = StatusChip::Lane::independent;
    center.post(update);
    ASSERT_EQ(lane.chipViews().size(), 1);
    EXPECT_NE(lane.chipViews()[0]->size(), QSize(24, 24));

    StatusChip capture = chipWith(Weight::normal, TWStatusTone::warning);
    capture.id = "capture";
    capture.text = "Capture paused";
    capture.priority = 100;
    center.post(capture);
    StatusChip language = chipWith(Weight::suggestion);
    language.priority = 40;
    center.post(language);
    const auto views = lane.chipViews();
    ASSERT_EQ(views.size(), 2);
    EXPECT_EQ(views[0]->chip().id, "capture");
    EXPECT_EQ(views[1]->look().form, StatusChipLook::Form::iconButton);

    center.dismiss("capture");
    ASSERT_EQ(lane.chipViews().size(), 2);
    EXPECT_EQ(lane.chipViews()[0]->chip().id, "language");
}

}  // namespace
}  // namespace tarnwick

#include "ui/app/MainWindow.hpp"
#include "ui/shared/AppToastHost.hpp"
#include "ui/shared/AppToastSurface.hpp"
#include "ui/shared/Motion.hpp"
#include "view_components/AppToastCenter.hpp"

namespace tarnwick {
namespace {

TEST(MainWindowChipsTest, TitleRowShowsTheCentresChipsAndTheContentHostsToasts) {
    setMotionReducedForTesting(true);
    StatusChipCenter center;
    MainWindow window;
    window.showStatusChips(center);
    window.setSurface(MainWindowSurface::dashboard(SidebarTab::overview, false));
    window.show();
    StatusChip capture;
    capture.id = "capture";
    capture.text = "Paused: saving typing data";
    capture.tone = TWStatusTone::critical;
    capture.icon = "exclamationmark.triangle.fill";
    capture.priority = 100;
    center.post(capture);
    AppToast toast;
    toast.id = "scores-updated";
    toast.text = "Scores updated";
    toast.tone = TWStatusTone::success;
    window.toastCenter().show(toast);
    QApplication::processEvents();

    auto* lane = window.findChild<StatusChipLane*>();
    ASSERT_NE(lane, nullptr);
    ASSERT_EQ(lane->chipViews().size(), 1);
    StatusChipView* chip = lane->chipViews()[0];
    EXPECT_TRUE(chip->isVisible());
    EXPECT_EQ(chip->accessibleName(), QStringLiteral("Paused: saving typing data"));
    // Wider than the 168-pt lane, the chip shows whole: the lane takes its
    // width from the 238-pt title, after the 14-pt inset.
    EXPECT_GT(chip->width(), 168);
    EXPECT_EQ(chip->width(), chip->sizeHint().width());
    const int chipX = chip->mapTo(&window, QPoint(0, 0)).x() - window.centralWidget()->mapTo(&window, QPoint(0, 0)).x();
    EXPECT_EQ(chipX, 14 + 238 + 168 - chip->width());
    ASSERT_EQ(window.toastHost().cards().size(), 1u);
    EXPECT_TRUE(window.toastHost().cards()[0]->isVisible());
    test::saveScreenshot(window.grab().toImage(), QStringLiteral("main-window-chip-and-toast"));

    center.dismiss("capture");
    QApplication::processEvents();
    EXPECT_TRUE(lane->chipViews().isEmpty());
    setMotionReducedForTesting(std::nullopt);
}

}  // namespace
}  // namespace tarnwick

#include <QHBoxLayout>

#include "ui/shared/TWTitlebarElement.hpp"

namespace tarnwick {
namespace {

TEST(TWTitlebarElementTest, PlacesItsContentInTheTitleRow) {
    auto* content = new QWidget;
    auto* inner = new QWidget;
    inner->setFixedSize(120, 20);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(inner);
    TWTitlebarElement element(14, 0, content);
    element.resize(element.sizeHint());
    element.show();
    QApplication::processEvents();
    EXPECT_EQ(element.height(), 40);
    EXPECT_EQ(element.width(), 134);
    EXPECT_EQ(content->geometry().topLeft(), QPoint(14, 13));

    // Taller content (the overview's controls) keeps the row at 40 and sits
    // wholly inside it.
    inner->setFixedSize(120, 28);
    QApplication::processEvents();
    EXPECT_EQ(element.sizeHint().height(), 40);
    EXPECT_EQ(content->geometry(), QRect(14, 12, 120, 28));
}

}  // namespace
}  // namespace tarnwick
