#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImage>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "Screenshots.hpp"
#include "ui/shared/ChartTooltipAnchor.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/FloatingPanel.hpp"
#include "ui/shared/FloatingPanels.hpp"
#include "ui/shared/InfoTooltip.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/PanelHoverAnchor.hpp"
#include "ui/shared/TooltipAnchor.hpp"
#include "ui/shared/TooltipContent.hpp"

namespace tarnwick {
namespace {

const QString kLongText = QStringLiteral(
    "Words per minute over the last seven days, counted from every word you typed in any application. Corrections "
    "count against accuracy but not against speed.");

void processEventsFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void sendEnter(QWidget* widget, QPointF at = {2, 2}) {
    QEnterEvent enter(at, widget->mapTo(widget->window(), at), widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &enter);
}

void sendLeave(QWidget* widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

// A left click on a window, delivered through the window system as the
// desktop's would be.
void clickWindowAt(QWidget* window, QPoint local) {
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, local);
    QApplication::processEvents();
}

// A fixed-size block of content for hover panels.
QWidget* block(int width, int height) {
    auto* widget = new QLabel(QStringLiteral("panel"));
    widget->setFixedSize(width, height);
    return widget;
}

struct HostWindow {
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);

    HostWindow() {
        window.setGeometry(200, 300, 400, 300);
        layout->setContentsMargins(40, 40, 40, 40);
    }
    void show() {
        window.show();
        QApplication::processEvents();
    }
};

}  // namespace

TEST(TooltipContent, IsTheFullColumnWideAndGrowsDownwards) {
    const int surfaceWidth = TooltipContent::kColumnWidth + 2 * kFloatingSurfaceHorizontalPadding;
    TooltipContent shortTip(QStringLiteral("Accuracy"), std::nullopt);
    TooltipContent longTip(kLongText, std::nullopt);
    TooltipContent withCopy(QStringLiteral("Capture needs the program's path."), QStringLiteral("/usr/bin/tarnwick"));
    EXPECT_EQ(shortTip.sizeHint().width(), 284);
    EXPECT_EQ(longTip.sizeHint().width(), surfaceWidth);
    EXPECT_GT(longTip.sizeHint().height(), 2 * shortTip.sizeHint().height() - 20) << "at least three lines";
    EXPECT_GT(withCopy.sizeHint().height(), shortTip.sizeHint().height() + 8);
    ASSERT_NE(withCopy.copyButton(), nullptr);
    EXPECT_EQ(shortTip.copyButton(), nullptr);

    for (auto [tip, name] : {std::pair{&shortTip, "tooltip_short"}, std::pair{&longTip, "tooltip_long"},
                             std::pair{&withCopy, "tooltip_copy_path"}}) {
        tip->resize(tip->sizeHint());
        const QImage image = test::renderAndSave(*tip, QString::fromLatin1(name));
        // The surface's deep background fills the inside; its corners stay clear.
        EXPECT_EQ(image.pixelColor(image.width() / 2, 3), tokens::backgroundDeep()) << name;
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << name;
    }
    // Under the pointer the label brightens.
    const auto labelLightness = [&](const QImage& image) {
        const QRect button = withCopy.copyButton()->geometry();
        int sum = 0;
        for (int y = button.top(); y <= button.bottom(); ++y)
            for (int x = button.left(); x <= button.right(); ++x) sum += image.pixelColor(x, y).lightness();
        return sum;
    };
    const QImage idle = test::renderAndSave(withCopy, QStringLiteral("tooltip_copy_path"));
    withCopy.copyButton()->hover().setHovered(true, /*animated=*/false);
    const QImage hovered = test::renderAndSave(withCopy, QStringLiteral("tooltip_copy_path_hovered"));
    EXPECT_GT(labelLightness(hovered), labelLightness(idle));
    // The button sits at the column's right edge, under the text.
    withCopy.resize(withCopy.sizeHint());
    const QRect button = withCopy.copyButton()->geometry();
    EXPECT_EQ(button.right() + 1, kFloatingSurfaceHorizontalPadding + TooltipContent::kColumnWidth);
    EXPECT_EQ(button.bottom() + 1, withCopy.height() - kFloatingSurfaceVerticalPadding);
}

TEST(TooltipContent, CopyPathLeavesExactlyTheCopyableTextOnTheClipboard) {
    auto* old = new QMimeData;
    old->setHtml(QStringLiteral("<b>earlier</b>"));
    old->setText(QStringLiteral("earlier"));
    QGuiApplication::clipboard()->setMimeData(old);
    TooltipContent tip(QStringLiteral("Path"), QStringLiteral("/opt/tarnwick/bin/tarnwick"));
    tip.copyButton()->click();
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(now->text(), QStringLiteral("/opt/tarnwick/bin/tarnwick"));
    EXPECT_FALSE(now->hasHtml());
}

TEST(InfoIcon, IsFaintUntilHoveredAndDrawsItsDotAboveItsStem) {
    HostWindow host;
    auto* info = new InfoTooltip(QStringLiteral("Accuracy"));
    host.layout->addWidget(info);
    EXPECT_EQ(info->size(), QSize(12, 12));
    QImage big(QSize(120, 120), QImage::Format_ARGB32_Premultiplied);
    big.fill(tokens::backgroundDeep());
    {
        QPainter painter(&big);
        paintInfoIcon(painter, QRectF(0, 0, 120, 120), tokens::white());
    }
    test::saveScreenshot(big, QStringLiteral("info_icon_120"));
    // Dot at (60, 60 - 0.35 * 59.5), stem from the centre down, gap between.
    EXPECT_GT(big.pixelColor(60, 40).lightness(), 200);
    EXPECT_GT(big.pixelColor(60, 75).lightness(), 200);
    EXPECT_LT(big.pixelColor(60, 50).lightness(), 100);
    EXPECT_LT(big.pixelColor(30, 60).lightness(), 100);

    host.show();
    const QImage idle = test::renderAndSave(*info, QStringLiteral("info_icon_idle"));
    sendEnter(info);
    const QImage hovered = test::renderAndSave(*info, QStringLiteral("info_icon_hovered"));
    EXPECT_GT(hovered.pixelColor(6, 0).alpha(), idle.pixelColor(6, 0).alpha());
    sendLeave(info);
    FloatingPanels::tooltips().hideNow(FloatingPanels::tooltips().trackingOwner());
}

TEST(TooltipAnchor, ShowsAboveTheAnchorHidesAfterLeavingAndNeverOutlivesIt) {
    HostWindow host;
    auto* first = new InfoTooltip(QStringLiteral("Same text"));
    auto* second = new InfoTooltip(QStringLiteral("Same text"));
    host.layout->addWidget(first);
    host.layout->addWidget(second);
    host.show();
    FloatingPanel& panel = FloatingPanels::tooltipPanel();

    sendEnter(first);
    ASSERT_TRUE(panel.isVisible());
    const QRect anchor(first->mapToGlobal(QPoint(0, 0)), first->size());
    EXPECT_EQ(panel.geometry().bottom() + 1, anchor.top() - 6);
    EXPECT_NEAR(panel.geometry().center().x(), anchor.center().x(), 1);
    EXPECT_EQ(panel.width(), 284);
    ASSERT_EQ(panel.container()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
    QWidget* content = panel.container()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).first();
    EXPECT_NE(first->anchor().id(), second->anchor().id()) << "two icons with one text are two owners";

    // The same text on the next icon moves the panel and keeps its content.
    sendLeave(first);
    sendEnter(second);
    EXPECT_EQ(panel.container()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).first(), content);
    processEventsFor(300);
    EXPECT_TRUE(panel.isVisible()) << "the first icon's late exit does not hide the second's tooltip";

    sendLeave(second);
    processEventsFor(300);
    EXPECT_FALSE(panel.isVisible());

    sendEnter(second);
    ASSERT_TRUE(panel.isVisible());
    delete second;
    EXPECT_FALSE(panel.isVisible()) << "a removed anchor takes its tooltip with it";
    sendEnter(first);
    first->hide();
    EXPECT_FALSE(panel.isVisible());
}

TEST(FloatingPanel, HostsOneContentAtATimeAndRejectsEmptyContent) {
    FloatingPanel panel;
    EXPECT_EQ(panel.setContent(block(200, 80)), (std::optional<FloatingSize>{{200, 80}}));
    auto* empty = new QWidget;
    empty->setFixedSize(0, 0);
    EXPECT_EQ(panel.setContent(empty), std::nullopt);
    EXPECT_EQ(empty->parent(), nullptr);
    delete empty;
    EXPECT_EQ(panel.setContent(block(120, 40)), (std::optional<FloatingSize>{{120, 40}}));
    const auto children = panel.container()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children.first()->size(), QSize(120, 40));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));

    // Content held to a fixed width keeps it when its layout would want more.
    auto* held = new QWidget;
    auto* row = new QHBoxLayout(held);
    row->addWidget(block(400, 30));
    held->setFixedWidth(240);
    const auto fitted = panel.setContent(held);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->width, 240);
}

TEST(FloatingPanelManager, AnOutsideClickClosesTheAnchoredPanelAndStillReachesItsTarget) {
    HostWindow host;
    auto* anchor = new QPushButton(QStringLiteral("Details"));
    auto* target = new QPushButton(QStringLiteral("Elsewhere"));
    host.layout->addWidget(anchor);
    host.layout->addWidget(target);
    host.show();
    int targetClicks = 0;
    QObject::connect(target, &QPushButton::clicked, [&] { ++targetClicks; });

    FloatingPanels::showBelow(block(200, 80), std::string("row"), anchor);
    FloatingPanel& panel = FloatingPanels::hoverPanel();
    ASSERT_TRUE(panel.isVisible());
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    EXPECT_EQ(panel.geometry().top(), anchorRect.bottom() + 1 + 6);

    clickWindowAt(&panel, QPoint(10, 10));
    EXPECT_TRUE(panel.isVisible()) << "a click on the panel keeps it";
    clickWindowAt(&host.window, target->geometry().center());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(targetClicks, 1);
    EXPECT_FALSE(FloatingPanels::panels().hasClickMonitor());

    // Content for an anchor that is in no shown window is never shown, and freed.
    QPointer<QWidget> orphan = block(10, 10);
    QPushButton unshown;
    FloatingPanels::showBelow(orphan, std::string("row"), &unshown);
    EXPECT_TRUE(orphan.isNull());
    EXPECT_FALSE(panel.isVisible());
    FloatingPanels::panels().dismiss();
}

TEST(ChartTooltipAnchor, FollowsThePointerWithinAnIndexAndRebuildsOnTheNext) {
    HostWindow host;
    auto* chart = new QWidget;
    chart->setFixedSize(300, 100);
    host.layout->addWidget(chart);
    host.show();
    std::vector<int> built;
    int exits = 0;
    new ChartTooltipAnchor(
        chart, QStringLiteral("wpm-chart"),
        [](QPointF local, QRectF bounds) -> std::optional<int> {
            if (local.x() >= bounds.width() - 50) return std::nullopt;  // no data at the right end
            return int(local.x() / 50);
        },
        [&](int index) {
            built.push_back(index);
            return block(120, 40);
        },
        [&] { ++exits; });
    FloatingPanel& panel = FloatingPanels::hoverPanel();
    auto moveTo = [&](QPointF local) {
        QMouseEvent move(QEvent::MouseMove, local, local, chart->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(chart, &move);
    };

    sendEnter(chart, {10, 50});
    moveTo({30, 50});
    EXPECT_EQ(built, (std::vector<int>{0}));
    ASSERT_TRUE(panel.isVisible());
    const QPoint pointer = chart->mapToGlobal(QPoint(30, 50));
    EXPECT_EQ(panel.geometry().bottom() + 1, pointer.y() - 12);
    EXPECT_EQ(panel.geometry().center().x() + 1, pointer.x());
    moveTo({60, 50});
    EXPECT_EQ(built, (std::vector<int>{0, 1}));
    moveTo({280, 50});
    EXPECT_FALSE(panel.isVisible());

    moveTo({60, 50});
    EXPECT_TRUE(panel.isVisible());
    FloatingPanels::showBelow(block(50, 20), std::string("keyboard"), chart);
    sendLeave(chart);
    EXPECT_TRUE(panel.isVisible()) << "the chart's hide leaves the other owner's panel open";
    EXPECT_EQ(exits, 1);
    FloatingPanels::panels().dismiss();
}

TEST(PanelHoverAnchor, ExitsWhenItsRegionGoesWhileHovered) {
    HostWindow host;
    auto* row = new QLabel(QStringLiteral("App row"));
    host.layout->addWidget(row);
    host.show();
    QWidget* entered = nullptr;
    int exits = 0;
    new PanelHoverAnchor(row, [&](QWidget* view) { entered = view; }, [&] { ++exits; });
    sendEnter(row);
    EXPECT_EQ(entered, row);
    delete row;
    EXPECT_EQ(exits, 1);
}

}  // namespace tarnwick
