#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QEnterEvent>
#include <QImage>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>

#include "tests/ui/support/Screenshots.hpp"
#include "ui/shared/ChartTooltipAnchor.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/FloatingPanel.hpp"
#include "ui/shared/FloatingPanels.hpp"
#include "ui/shared/HelpTooltips.hpp"
#include "ui/shared/InfoTooltip.hpp"
#include "ui/shared/Interaction.hpp"
#include "ui/shared/Painting.hpp"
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

TEST(TooltipContent, IsTheFullColumnWideAndGrowsDownwardsAHelpTextOnlyAsWideAsItsWords) {
    TooltipContent shortTip(QStringLiteral("Accuracy"), std::nullopt);
    TooltipContent longTip(kLongText, std::nullopt);
    TooltipContent withCopy(QStringLiteral("Capture needs the program's path."), QStringLiteral("/usr/bin/tarnwick"));
    TooltipContent help(QStringLiteral("Dashboard (Ctrl+1)"), std::nullopt, TooltipContent::Width::text);
    TooltipContent longHelp(kLongText, std::nullopt, TooltipContent::Width::text);
    EXPECT_EQ(shortTip.sizeHint().width(), TooltipContent::kColumnWidth);
    EXPECT_EQ(longTip.sizeHint().width(), TooltipContent::kColumnWidth);
    EXPECT_GT(longTip.sizeHint().height(), 2 * shortTip.sizeHint().height()) << "at least three lines";
    EXPECT_GT(withCopy.sizeHint().height(), shortTip.sizeHint().height() + 8);
    const int words = int(QFontMetricsF(tokens::system11Regular()).horizontalAdvance(QStringLiteral("Dashboard (Ctrl+1)")));
    EXPECT_GE(help.sizeHint().width(), words);
    EXPECT_LE(help.sizeHint().width(), words + 2);
    EXPECT_EQ(longHelp.sizeHint().width(), TooltipContent::kColumnWidth) << "a long help text wraps in the column";
    ASSERT_NE(withCopy.copyButton(), nullptr);
    EXPECT_EQ(shortTip.copyButton(), nullptr);

    // Under the pointer the label brightens.
    withCopy.resize(withCopy.sizeHint());
    const auto labelLightness = [&](const QImage& image) {
        const QRect button = withCopy.copyButton()->geometry();
        int sum = 0;
        for (int y = button.top(); y <= button.bottom(); ++y)
            for (int x = button.left(); x <= button.right(); ++x) sum += image.pixelColor(x, y).lightness();
        return sum;
    };
    const QImage idle = test::renderAndSave(withCopy, QStringLiteral("tooltip_copy_path_content"));
    withCopy.copyButton()->hover().setHovered(true, /*animated=*/false);
    const QImage hovered = test::renderAndSave(withCopy, QStringLiteral("tooltip_copy_path_content_hovered"));
    EXPECT_GT(labelLightness(hovered), labelLightness(idle));
    // The button sits at the column's right edge, under the text.
    const QRect button = withCopy.copyButton()->geometry();
    EXPECT_EQ(button.right() + 1, TooltipContent::kColumnWidth);
    EXPECT_EQ(button.bottom() + 1, withCopy.height());

    // In its window the column gets the surface's padding: 284 wide.
    for (auto [text, name] : {std::pair{QStringLiteral("Accuracy"), "tooltip_short"}, std::pair{kLongText, "tooltip_long"}}) {
        FloatingPanel panel;
        const auto size = panel.setContent(new TooltipContent(text, std::nullopt));
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, 284) << name;
        panel.resize(int(size->width), int(size->height));
        test::renderAndSave(panel, QString::fromLatin1(name));
    }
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

TEST(TooltipAnchor, AnAnchorUnderWhatItSpeaksOfShowsItsTooltipBelowIt) {
    HostWindow host;
    auto* more = new QWidget;
    more->setFixedSize(60, 16);
    host.layout->addWidget(more);
    auto* anchor = new TooltipAnchor(more, QStringLiteral("Show all recent mistypes"), QStringLiteral("below-test"));
    anchor->setSide(TooltipSide::below);
    host.show();
    FloatingPanel& panel = FloatingPanels::tooltipPanel();
    sendEnter(more);
    ASSERT_TRUE(panel.isVisible());
    const QRect region(more->mapToGlobal(QPoint(0, 0)), more->size());
    EXPECT_EQ(panel.geometry().top(), region.bottom() + 1 + 6);
    EXPECT_NEAR(panel.geometry().center().x(), region.center().x(), 1);
    FloatingPanels::tooltips().hideNow("below-test");
}

TEST(FloatingPanel, HostsOneContentAtATimeAndRejectsEmptyContent) {
    FloatingPanel panel;
    // The window adds the surface's padding, 12 at the sides and 10 above and below.
    EXPECT_EQ(panel.setContent(block(200, 80)), (std::optional<FloatingSize>{{224, 100}}));
    auto* empty = new QWidget;
    empty->setFixedSize(0, 0);
    EXPECT_EQ(panel.setContent(empty), std::nullopt);
    EXPECT_EQ(empty->parent(), nullptr);
    delete empty;
    EXPECT_EQ(panel.setContent(block(120, 40), FloatingPanelLook::surfacePadded(12)),
              (std::optional<FloatingSize>{{144, 64}}));
    const auto children = panel.container()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children.first()->size(), QSize(120, 40));
    panel.resize(144, 64);
    EXPECT_EQ(panel.container()->geometry(), QRect(12, 12, 120, 40));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::BypassWindowManagerHint));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));

    // Content held to a fixed width keeps it when its layout would want more.
    auto* held = new QWidget;
    auto* row = new QHBoxLayout(held);
    row->addWidget(block(400, 30));
    held->setFixedWidth(240);
    const auto fitted = panel.setContent(held);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->width, 240 + 24);

    // Wrapped text gets the height it needs at its width.
    auto* wrapped = new QWidget;
    auto* column = new QVBoxLayout(wrapped);
    column->setContentsMargins(0, 0, 0, 0);
    auto* words = new QLabel(kLongText);
    words->setWordWrap(true);
    column->addWidget(words);
    wrapped->setFixedWidth(160);
    const auto tall = panel.setContent(wrapped);
    ASSERT_TRUE(tall);
    EXPECT_GE(tall->height, words->heightForWidth(160) + 20);
}

namespace {

double linearChannel(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminanceOf(QColor c) {
    return 0.2126 * linearChannel(c.red()) + 0.7152 * linearChannel(c.green()) + 0.0722 * linearChannel(c.blue());
}

// The highest contrast of any pixel of `image` inside `area` against `background`.
double bestContrast(const QImage& image, const QRect& area, QColor background) {
    const double base = luminanceOf(background);
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const double l = luminanceOf(image.pixelColor(x, y));
            best = std::max(best, (std::max(l, base) + 0.05) / (std::min(l, base) + 0.05));
        }
    }
    return best;
}

QLabel* whiteText(const QString& text) {
    auto* label = new QLabel(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tokens::white95());
    label->setPalette(palette);
    return label;
}

}  // namespace

TEST(FloatingPanel, PaintsItsSurfaceUnderAnyContentWithAndWithoutACompositor) {
    for (const bool compositor : {false, true}) {
        setCompositorRunningForTesting(compositor);
        const char* name = compositor ? "with a compositor" : "without a compositor";
        {
            FloatingPanel panel;
            auto* label = whiteText(QStringLiteral("Readable on its own"));
            const QSize hint = label->sizeHint();
            const auto size = panel.setContent(label);
            ASSERT_TRUE(size) << name;
            EXPECT_EQ(QSize(int(size->width), int(size->height)), hint + QSize(24, 20)) << name;
            panel.resize(int(size->width), int(size->height));
            const QImage image =
                test::renderAndSave(panel, compositor ? QStringLiteral("floating_surface_composited")
                                                      : QStringLiteral("floating_surface_opaque"));
            // The padding is the surface, and the text on it reads.
            EXPECT_EQ(image.pixelColor(6, image.height() / 2), tokens::backgroundDeep()) << name;
            EXPECT_EQ(image.pixelColor(image.width() / 2, 5), tokens::backgroundDeep()) << name;
            EXPECT_GE(bestContrast(image, panel.container()->geometry(), tokens::backgroundDeep()), 4.5) << name;
            EXPECT_EQ(panel.isTranslucent(), compositor) << name;
            if (compositor) {
                EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "clear corners where the desktop blends";
                EXPECT_TRUE(panel.mask().isEmpty());
            } else {
                // Opaque: the mask cuts the corners, and all it lets through is painted.
                EXPECT_FALSE(panel.mask().contains(QPoint(0, 0)));
                EXPECT_TRUE(panel.mask().contains(QPoint(image.width() / 2, image.height() / 2)));
                EXPECT_EQ(image.pixelColor(1, image.height() / 2).alpha(), 255);
            }

            // A popover's 12-pixel corner: the mask follows it, and inside the
            // mask no lighter pixel shows at the corner.
            auto* popover = whiteText(QStringLiteral("English 96.0% (300 words)"));
            const auto popoverSize = panel.setContent(popover, FloatingPanelLook::popover());
            ASSERT_TRUE(popoverSize);
            panel.resize(int(popoverSize->width), int(popoverSize->height));
            const QImage corner = test::renderAndSave(panel, compositor ? QStringLiteral("floating_popover_composited")
                                                                        : QStringLiteral("floating_popover_opaque"));
            if (!compositor) {
                EXPECT_FALSE(panel.mask().contains(QPoint(1, 1)));
                for (int y = 0; y < 10; ++y) {
                    for (int x = 0; x < 12; ++x) {
                        if (!panel.mask().contains(QPoint(x, y))) continue;
                        EXPECT_LT(corner.pixelColor(x, y).lightness(), 60) << x << "," << y;
                    }
                }
            } else {
                EXPECT_EQ(corner.pixelColor(2, 2).alpha(), 0);
            }
        }
    }
    setCompositorRunningForTesting(std::nullopt);
}

TEST(FloatingPanels, APanelAndATooltipGoWithTheirAnchor) {
    struct Case {
        const char* name;
        std::function<void(HostWindow&, QWidget* box, QWidget* anchor)> act;
    };
    const std::vector<Case> cases{
        {"the anchor is hidden", [](HostWindow&, QWidget*, QWidget* anchor) { anchor->hide(); }},
        {"its parent is hidden", [](HostWindow&, QWidget* box, QWidget*) { box->hide(); }},
        {"the anchor is deleted", [](HostWindow&, QWidget*, QWidget* anchor) { delete anchor; }},
        {"its parent is deleted", [](HostWindow&, QWidget* box, QWidget*) { delete box; }},
        {"its window is deactivated",
         [](HostWindow& host, QWidget*, QWidget*) {
             QEvent deactivate(QEvent::WindowDeactivate);
             QApplication::sendEvent(&host.window, &deactivate);
         }},
        {"its window is closed", [](HostWindow& host, QWidget*, QWidget*) { host.window.hide(); }},
    };
    for (const Case& c : cases) {
        for (const bool tooltip : {false, true}) {
            HostWindow host;
            auto* box = new QWidget;
            auto* boxLayout = new QVBoxLayout(box);
            auto* anchor = new QLabel(QStringLiteral("Accuracy"));
            boxLayout->addWidget(anchor);
            host.layout->addWidget(box);
            host.show();
            FloatingPanel& window = tooltip ? FloatingPanels::tooltipPanel() : FloatingPanels::hoverPanel();
            if (tooltip) {
                FloatingPanels::showTooltip(anchor, QStringLiteral("Help"), std::nullopt, std::string("tip"),
                                            TooltipStyle::help);
            } else {
                FloatingPanels::showAt(block(100, 40), std::string("diagnosis"), anchor->mapToGlobal(QPoint(4, 4)),
                                       anchor);
            }
            ASSERT_TRUE(window.isVisible()) << c.name;
            EXPECT_EQ(window.anchor(), anchor) << c.name;
            c.act(host, box, anchor);
            EXPECT_FALSE(window.isVisible()) << c.name << (tooltip ? " (tooltip)" : " (panel)");
            EXPECT_EQ(window.anchor(), nullptr) << c.name;
            if (tooltip) {
                EXPECT_FALSE(FloatingPanels::tooltips().trackingOwner()) << c.name;
            } else {
                EXPECT_FALSE(FloatingPanels::panels().currentOwner()) << c.name;
            }
        }
    }

    // Content for an anchor that went before it could be shown never shows.
    auto* gone = new QLabel;
    const FloatingContentHost late = FloatingPanels::hostIn(FloatingPanels::hoverPanel(), block(10, 10), gone);
    delete gone;
    EXPECT_EQ(late(), std::nullopt);
}

TEST(HelpTooltips, AControlsHelpTextShowsInTheProgramsOwnTooltipSizedToItsWordsInsideTheWindow) {
    HelpTooltips::install();
    HostWindow host;
    auto* button = new QPushButton(QStringLiteral("Preview"));
    button->setToolTip(QStringLiteral("Preview Sound Pack"));
    auto* list = new QListWidget;
    auto* item = new QListWidgetItem(QStringLiteral("Text Editor"), list);
    item->setToolTip(QStringLiteral("org.example.TextEditor"));
    host.layout->addWidget(button);
    host.layout->addWidget(list);
    host.show();
    FloatingPanel& panel = FloatingPanels::tooltipPanel();

    const QPoint at(5, 5);
    QHelpEvent help(QEvent::ToolTip, at, button->mapToGlobal(at));
    QApplication::sendEvent(button, &help);
    ASSERT_TRUE(panel.isVisible());
    EXPECT_FALSE(QToolTip::isVisible()) << "never the platform's tool tip";
    const int words = int(QFontMetricsF(tokens::system11Regular()).horizontalAdvance(QStringLiteral("Preview Sound Pack")));
    EXPECT_GE(panel.width(), words + 24);
    EXPECT_LE(panel.width(), words + 24 + 2);
    EXPECT_TRUE(host.window.frameGeometry().contains(panel.geometry()))
        << "the tooltip stays inside its window";
    sendLeave(button);
    processEventsFor(300);
    EXPECT_FALSE(panel.isVisible());

    const QRect row = list->visualItemRect(item);
    QHelpEvent itemHelp(QEvent::ToolTip, row.center(), list->viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(list->viewport(), &itemHelp);
    ASSERT_TRUE(panel.isVisible());
    EXPECT_FALSE(QToolTip::isVisible());
    QMouseEvent press(QEvent::MouseButtonPress, row.center(), list->viewport()->mapToGlobal(row.center()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    EXPECT_FALSE(panel.isVisible()) << "a press hides the help text";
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
    EXPECT_EQ(exits, 0) << "the exit action runs on the next turn of the event loop";
    QApplication::processEvents();
    EXPECT_EQ(exits, 1);
    FloatingPanels::panels().dismiss();
}

TEST(PanelHoverAnchor, ReportsOnTheNextTurnAndExitsWhenItsRegionGoesWhileHovered) {
    HostWindow host;
    auto* row = new QLabel(QStringLiteral("App row"));
    host.layout->addWidget(row);
    host.show();
    QWidget* entered = nullptr;
    int exits = 0;
    new PanelHoverAnchor(row, &host.window, [&](QWidget* view) { entered = view; }, [&] { ++exits; });
    sendEnter(row);
    EXPECT_EQ(entered, nullptr) << "entering acts on the next turn of the event loop";
    QApplication::processEvents();
    EXPECT_EQ(entered, row);
    delete row;
    QApplication::processEvents();
    EXPECT_EQ(exits, 1);
}

namespace {

// An owner whose callbacks touch its own members, as a tab's do: a call that
// arrives once its destruction has begun is a use of freed members.
class HoverOwnerWidget final : public QWidget {
public:
    static inline int callsIntoDyingOwner = 0;
    static inline int calls = 0;

    HoverOwnerWidget() {
        auto* layout = new QVBoxLayout(this);
        region = new QLabel(QStringLiteral("Accuracy"));
        layout->addWidget(region);
        new PanelHoverAnchor(
            region, this, [this](QWidget*) { touch(); }, [this] { touch(); });
    }
    ~HoverOwnerWidget() override { dying = true; }
    QLabel* region;

private:
    void touch() {
        ++calls;
        if (dying) ++callsIntoDyingOwner;
        timer_.start(10);
    }
    bool dying = false;
    QTimer timer_;
};

}  // namespace

TEST(PanelHoverAnchor, NeverCallsBackIntoAnOwnerBeingTornDown) {
    HoverOwnerWidget::calls = 0;
    HoverOwnerWidget::callsIntoDyingOwner = 0;
    // Deleted while the pointer rests on its region: its members go first,
    // then its children get their leave and are deleted.
    auto* owner = new HoverOwnerWidget;
    owner->resize(200, 100);
    owner->show();
    QApplication::processEvents();
    sendEnter(owner->region);
    QApplication::processEvents();
    EXPECT_EQ(HoverOwnerWidget::calls, 1);
    sendEnter(owner->region);  // an enter still pending when the owner goes
    delete owner;
    QApplication::processEvents();
    EXPECT_EQ(HoverOwnerWidget::calls, 1) << "a pending call dies with its owner";
    EXPECT_EQ(HoverOwnerWidget::callsIntoDyingOwner, 0);
}

}  // namespace tarnwick
