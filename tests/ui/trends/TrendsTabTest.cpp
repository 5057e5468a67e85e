#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSet>
#include <QTest>

#include <cmath>
#include <map>

#include "tests/ui/support/Screenshots.hpp"
#include "app/DashboardToolbarCoordinator.hpp"
#include "trends/TrendSeries.hpp"
#include "trends/TrendsStore.hpp"
#include "tests/ui/support/WindowFrame.hpp"
#include "ui/trends/TrendChartCard.hpp"
#include "ui/trends/TrendsTab.hpp"
#include "ui/shared/Motion.hpp"

using namespace tarnwick;

namespace {

std::vector<ChartPoint> series(int count, const std::function<double(int)>& value) {
    std::vector<ChartPoint> points;
    for (int i = 0; i < count; ++i) {
        const int month = 1 + (i / 28) % 12;
        const int day = 1 + i % 28;
        points.push_back({i, QString::asprintf("%02d-%02d", month, day).toStdString(), value(i)});
    }
    return points;
}

TrendRangeSnapshot snapshotOf(TimeRange range, int days) {
    auto snapshot = TrendRangeSnapshot::empty(range);
    snapshot.hasData = true;
    snapshot.accData = series(days, [](int i) { return 93 + 3 * std::sin(i * 0.7) + (i % 5) * 0.3; });
    snapshot.correctionData = series(days, [](int i) { return 4 + 2 * std::cos(i * 0.5); });
    snapshot.streakData = series(days, [](int i) { return 18 + (i * 7) % 23; });
    snapshot.wpmData = series(days, [](int i) { return 62 + i * 0.01 + 6 * std::sin(i * 0.3); });
    snapshot.loadedAt = std::chrono::system_clock::from_time_t(1'742'040'000);
    return snapshot;
}

// A store whose loads run at once and return the snapshots given per range.
struct TabHarness {
    std::map<TimeRange, TrendRangeSnapshot> data;
    std::shared_ptr<TrendsStore> store;
    DashboardToolbarCoordinator coordinator;
    int loads = 0;

    TabHarness() {
        TrendsStore::Dependencies deps;
        deps.currentLayoutID = [] { return std::string("us"); };
        deps.runInBackground = [](std::function<void()> job) { job(); };
        deps.snapshotLoader = [this](DatabaseManager*, TimeRange range, const std::string&, std::stop_token) {
            ++loads;
            const auto it = data.find(range);
            auto snapshot = it == data.end() ? TrendRangeSnapshot::empty(range) : it->second;
            // Each load its own stamp, as the real loader's clock gives it.
            if (snapshot.hasData) snapshot.loadedAt = std::chrono::system_clock::from_time_t(1'742'040'000 + loads);
            return snapshot;
        };
        store = TrendsStore::create(std::move(deps));
    }
    void settle() {
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
    }
};

class TrendsTabTest : public ::testing::Test {
protected:
    void SetUp() override { setMotionReducedForTesting(true); }
    void TearDown() override { setMotionReducedForTesting(std::nullopt); }
};

// Pixels close to `color`: where a series is drawn.
int pixelsNear(const QImage& image, const QColor& color, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                    std::abs(c.blue() - color.blue()) < 40) {
                ++count;
            }
        }
    }
    return count;
}

// Renders `widget` over the window's dark ground (its texts are light) and saves it.
QImage renderOnDark(QWidget& widget, const QString& name) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(13, 31, 34));
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    test::saveScreenshot(image, name);
    return image;
}

// --- the chart's logic

TEST(TrendChartLogic, DateLabelsFallOnEverySixthOfTheSeriesAndItsLastPoint) {
    const std::vector<std::pair<int, std::vector<int>>> cases{
        {7, {0, 1, 2, 3, 4, 5, 6}},
        {12, {0, 2, 4, 6, 8, 10, 11}},
        {30, {0, 5, 10, 15, 20, 25, 29}},
        {90, {0, 15, 30, 45, 60, 75, 89}},
        {1, {0}},
        {0, {}},
    };
    for (const auto& [count, expected] : cases) EXPECT_EQ(TrendChartCard::xLabelIndices(count), expected) << count;
}

TEST(TrendChartLogic, HoverPicksTheHorizontallyNearestPointAndTheLowerOnATie) {
    const QRectF plot(36, 12, 300, 100);
    const auto points = TrendChartCard::points(series(4, [](int i) { return i; }), 0, 3, plot);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points.front().x(), plot.left());
    EXPECT_EQ(points.back().x(), plot.right());
    const std::vector<std::pair<qreal, int>> cases{
        {0, 0}, {500, 3}, {36 + 50, 0}, {36 + 51, 1}, {36 + 150, 1}, {36 + 290, 3}};
    for (const auto& [x, index] : cases) EXPECT_EQ(TrendChartCard::nearestPointIndex(x, points), index) << x;
    EXPECT_EQ(TrendChartCard::nearestPointIndex(10, {}), std::nullopt);
    // One point sits at the centre and is hovered wherever the pointer is.
    const auto single = TrendChartCard::points(series(1, [](int) { return 5; }), 0, 10, plot);
    EXPECT_EQ(single[0], QPointF(plot.center().x(), plot.center().y()));
    EXPECT_EQ(TrendChartCard::nearestPointIndex(0, single), 0);
}

TEST(TrendChartLogic, ValuesMapOntoThePlotAndFlatOrUnusableRangesDrawAtMidHeight) {
    const QRectF plot(36, 12, 200, 100);
    const auto flat = series(3, [](int) { return 95; });
    // The tab's range for a flat series is two units either side of it.
    for (const auto& p : TrendChartCard::points(flat, 93, 97, plot)) EXPECT_DOUBLE_EQ(p.y(), plot.center().y());
    for (const auto& p : TrendChartCard::points(flat, 95, 95, plot)) EXPECT_DOUBLE_EQ(p.y(), plot.center().y());
    const auto nan = series(1, [](int) { return std::nan(""); });
    EXPECT_DOUBLE_EQ(TrendChartCard::points(nan, 0, 10, plot)[0].y(), plot.center().y());
    // Not clamped: a value below the range lies below the plot.
    const auto low = TrendChartCard::points(series(2, [](int i) { return i == 0 ? -5 : 10; }), 0, 10, plot);
    EXPECT_DOUBLE_EQ(low[0].y(), plot.bottom() + 50);
    EXPECT_DOUBLE_EQ(low[1].y(), plot.top());
}

TEST(TrendChartLogic, NumbersFollowTheUnit) {
    struct Case {
        const char* unit;
        double value;
        const char* valueText;
        const char* deltaText;
        const char* axisText;
    };
    const Case cases[] = {
        {"%", 96.44, "96.4%", "+96.4", "96"},
        {"%", 94.6, "94.6%", "+94.6", "95"},
        {"%", -0.4, "-0.4%", "-0.4", "-0"},
        {"/ 100 keys", 2.8, "2.8", "+2.8", "2.8"},
        {"wpm", 72.9, "72", "+72", "72"},
        {"words", -0.5, "0", "0", "0"},  // a change between -1 and 0 shows a bare 0
        {"words", 0, "0", "+0", "0"},
        {"words", -3.7, "-3", "-3", "-3"},
    };
    for (const auto& c : cases) {
        const QString unit = QString::fromLatin1(c.unit);
        EXPECT_EQ(TrendChartCard::formattedValue(c.value, unit), QLatin1String(c.valueText)) << c.unit << c.value;
        EXPECT_EQ(TrendChartCard::formattedDelta(c.value, unit), QLatin1String(c.deltaText)) << c.unit << c.value;
        EXPECT_EQ(TrendChartCard::axisLabelText(c.value, unit), QLatin1String(c.axisText)) << c.unit << c.value;
    }
    EXPECT_EQ(TrendChartCard::formattedDelta(72.9 - 70.2, QStringLiteral("wpm")), QStringLiteral("+2"));
}

TEST(TrendChartLogic, TheTooltipSidesWithThePointAndStaysInTheChart) {
    const QSizeF size(400, 200);
    const QRectF plot = TrendChartCard::plotRect(size);
    EXPECT_EQ(TrendChartCard::tooltipOrigin({300, 100}, size, plot).x(), 308);  // at three quarters: right
    EXPECT_EQ(TrendChartCard::tooltipOrigin({301, 100}, size, plot).x(), 213);  // beyond: left
    EXPECT_EQ(TrendChartCard::tooltipOrigin({100, 10}, size, plot).y(), 4);
    EXPECT_EQ(TrendChartCard::tooltipOrigin({100, 175}, size, plot).y(), plot.bottom() - 42);
    EXPECT_EQ(TrendChartCard::tooltipOrigin({100, 100}, size, plot).y(), 78);
}

// --- the card

TEST_F(TrendsTabTest, TheEntryAnimationStartsWithoutLineAndHoverShowsThePoint) {
    TrendChartCard card({QStringLiteral("Accuracy"), series(30, [](int i) { return 92 + std::sin(i * 0.4) * 3; }),
                         QColor(56, 178, 172), 87, 97, QStringLiteral("%"), false, {}});
    card.resize(420, 220);
    card.show();
    EXPECT_EQ(card.lineProgress(), 1);  // reduced motion: the final state at once
    EXPECT_EQ(card.dotScale(), 1);

    card.setAnimationStateForTesting(0, 0, 0);
    const QImage start = renderOnDark(card, QStringLiteral("trend-chart-entry-start"));
    const QRect plotArea = card.canvas()->geometry().adjusted(36, 12, -10, -24);
    EXPECT_EQ(pixelsNear(start, card.inputs().color, plotArea), 0);

    card.setAnimationStateForTesting(1, 1, 1);
    const QImage drawn = card.grab().toImage();
    EXPECT_GT(pixelsNear(drawn, card.inputs().color, plotArea), 200);

    // A pointer over the chart area hovers the nearest point; leaving clears it.
    const auto& points = card.canvas()->pointList();
    QTest::mouseMove(card.canvas(), points[20].toPoint() + QPoint(1, 0));
    QApplication::processEvents();
    EXPECT_EQ(card.hoverIndex(), 20);
    card.setHoverIndexForTesting(22);
    renderOnDark(card, QStringLiteral("trend-chart-hover"));
}

TEST(TrendChartCardMotion, TheEntryAnimationEndsWithEverythingDrawn) {
    setMotionReducedForTesting(false);
    TrendChartCard card({QStringLiteral("WPM"), series(7, [](int i) { return 60 + i; }), QColor(66, 153, 225), 58,
                         68, QStringLiteral("wpm"), false, {}});
    card.resize(300, 180);
    card.show();
    EXPECT_LT(card.lineProgress(), 1);
    EXPECT_EQ(card.dotScale(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.dotScale() == 1 && card.areaOpacity() == 1; }, 10000));
    EXPECT_EQ(card.lineProgress(), 1);
    EXPECT_EQ(card.areaOpacity(), 1);
    EXPECT_EQ(card.dotScale(), 1);
    setMotionReducedForTesting(std::nullopt);
}

// --- the tab

TEST_F(TrendsTabTest, ARangeWithoutDataShowsOnlyTheEmptyState) {
    TabHarness h;
    TrendsTab tab(h.store, &h.coordinator);
    test::WindowFrame frame;  // the real window around the tab
    frame.setTab(SidebarTab::trends, tab, &h.coordinator);
    frame.show();
    h.settle();
    ASSERT_TRUE(tab.emptyStateLabel());
    EXPECT_EQ(tab.emptyStateLabel()->text(), QStringLiteral("Start typing to see trends"));
    EXPECT_EQ(tab.cards()[0], nullptr);
    // Centred vertically in the page.
    const QLabel* label = tab.emptyStateLabel();
    const int labelMiddle = label->mapTo(&tab, QPoint(0, label->height() / 2)).y();
    EXPECT_NEAR(labelMiddle, (14 + tab.height() - 16) / 2.0, 2);
    frame.save(QStringLiteral("trends-tab-empty"));
}

TEST_F(TrendsTabTest, ShowsFourCardsAndFollowsTheToolbarRange) {
    TabHarness h;
    auto week = snapshotOf(TimeRange::sevenDays, 8);
    week.wpmData.clear();  // no day with enough bursts
    week.accData = series(8, [](int) { return 95; });
    h.data[TimeRange::sevenDays] = week;
    h.data[TimeRange::all] = snapshotOf(TimeRange::all, 3650);

    TrendsTab tab(h.store, &h.coordinator);
    test::WindowFrame frame;  // the real window around the tab
    frame.setTab(SidebarTab::trends, tab, &h.coordinator);
    frame.show();
    h.settle();
    EXPECT_TRUE(tab.hasToolbarRegistration());
    EXPECT_EQ(h.loads, 4);  // the first show loads each range once

    const auto cards = tab.cards();
    ASSERT_NE(cards[0], nullptr);
    EXPECT_EQ(cards[0]->objectName(), QStringLiteral("acc-0"));
    EXPECT_EQ(cards[3]->objectName(), QStringLiteral("streak-0"));
    EXPECT_EQ(cards[0]->inputs().yMin, 94);  // all 95
    EXPECT_EQ(cards[0]->inputs().yMax, 96);
    EXPECT_TRUE(cards[1]->inputs().data.empty());  // the empty WPM card keeps its default range
    EXPECT_EQ(cards[1]->inputs().yMin, 60);
    EXPECT_EQ(cards[1]->inputs().yMax, 100);
    // and says why it is empty; the others have points and say nothing.
    EXPECT_EQ(cards[1]->shownEmptyText(), QString::fromLatin1(kTrendWpmWaitingText));
    EXPECT_EQ(cards[1]->canvas()->accessibleDescription(), QString::fromLatin1(kTrendWpmWaitingText));
    EXPECT_TRUE(cards[0]->shownEmptyText().isEmpty());
    EXPECT_TRUE(cards[2]->inputs().lowerIsBetter);
    EXPECT_GE(cards[0]->height(), 150);
    EXPECT_EQ(cards[0]->width(), cards[1]->width());
    frame.save(QStringLiteral("trends-tab-7d"));

    // The toolbar picker writes the range: new cards, and the range's data.
    const auto context = h.coordinator.context(SidebarTab::trends);
    const auto* trends = std::get_if<TrendsToolbarContext>(&context);
    ASSERT_NE(trends, nullptr);
    EXPECT_EQ(trends->range.get(), TimeRange::sevenDays);
    trends->range.set(TimeRange::all);
    h.settle();
    EXPECT_EQ(tab.chartKey(), 1);
    const auto all = tab.cards();
    ASSERT_NE(all[0], nullptr);
    EXPECT_EQ(all[0]->objectName(), QStringLiteral("acc-1"));
    EXPECT_EQ(all[0]->inputs().data.size(), 3650u);
    const QImage shot = frame.save(QStringLiteral("trends-tab-all"));
    // The dense series is drawn across the whole plot, first day to last.
    const QRect canvas(all[1]->canvas()->mapTo(&frame.window(), QPoint(0, 0)), all[1]->canvas()->size());
    const QRect plot = canvas.adjusted(36, 12, -10, -24);
    int columnsDrawn = 0;
    for (int x = plot.left(); x <= plot.right(); ++x) {
        columnsDrawn += pixelsNear(shot, all[1]->inputs().color, QRect(x, plot.top() - 2, 1, plot.height() + 4)) > 0;
    }
    EXPECT_GT(columnsDrawn, plot.width() * 9 / 10);

    // A new snapshot of the same range redraws the same cards.
    h.store->requestRefresh(TrendsStore::RefreshReason::manual, std::set{TimeRange::all});
    h.settle();
    EXPECT_EQ(tab.cards()[0], all[0]);

    // A range without data shows the empty state until it loads, then cards.
    trends->range.set(TimeRange::thirtyDays);
    h.settle();
    EXPECT_TRUE(tab.emptyStateLabel());
}

TEST_F(TrendsTabTest, AxesKeepTheirRoomWithinWhatEachMeasureCanTake) {
    TabHarness h;
    auto week = snapshotOf(TimeRange::sevenDays, 8);
    week.accData = series(8, [](int i) { return i % 2 ? 99.5 : 100.0; });
    week.wpmData = series(8, [](int i) { return 40.0 + i; });
    week.correctionData = series(8, [](int i) { return i % 2 ? 1.2 : 0.4; });
    week.streakData = series(8, [](int) { return 1.0; });
    h.data[TimeRange::sevenDays] = week;

    TrendsTab tab(h.store, &h.coordinator);
    test::WindowFrame frame;
    frame.setTab(SidebarTab::trends, tab, &h.coordinator);
    frame.show();
    h.settle();
    const auto cards = tab.cards();
    const struct {
        const char* card;
        double yMin, yMax;
    } expected[] = {
        {"accuracy: at most 100 %", 98, 100},
        {"WPM: room either side, in steps of 5", 35, 55},
        {"correction rate: never below 0", 0, 4},
        {"streak: never below 0", 0, 2},
    };
    for (std::size_t i = 0; i < cards.size(); ++i) {
        ASSERT_NE(cards[i], nullptr);
        EXPECT_DOUBLE_EQ(cards[i]->inputs().yMin, expected[i].yMin) << expected[i].card;
        EXPECT_DOUBLE_EQ(cards[i]->inputs().yMax, expected[i].yMax) << expected[i].card;
        // The five gridlines read five numbers an equal step apart, as shown.
        const auto& in = cards[i]->inputs();
        QStringList labels;
        for (int line = 0; line <= 4; ++line) {
            labels << TrendChartCard::axisLabelText(in.yMin + line / 4.0 * (in.yMax - in.yMin), in.unit,
                                                    (in.yMax - in.yMin) / 4);
        }
        for (int line = 1; line <= 4; ++line) {
            EXPECT_DOUBLE_EQ(labels[line].toDouble() - labels[line - 1].toDouble(), labels[1].toDouble() - labels[0].toDouble())
                << expected[i].card << ": " << labels.join(u' ').toStdString();
        }
    }
    frame.save(QStringLiteral("trends-tab-bounded-axes"));
}

TEST_F(TrendsTabTest, HidingTheTabGivesBackOnlyItsOwnToolbarRegistration) {
    TabHarness h;
    {
        TrendsTab tab(h.store, &h.coordinator);
        tab.show();
        h.settle();
        ASSERT_TRUE(h.coordinator.hasRegistration());
        tab.hide();
        EXPECT_FALSE(h.coordinator.hasRegistration());
        tab.show();
        h.settle();
        EXPECT_TRUE(h.coordinator.hasRegistration());
        EXPECT_EQ(h.loads, 4);  // shown again within 1.5 s: no second refresh
        // Another tab registers; this one's later unregistration leaves it.
        h.coordinator.registerContext(SidebarTab::overview, OverviewToolbarContext{});
    }
    EXPECT_TRUE(h.coordinator.hasRegistration());
    EXPECT_TRUE(std::holds_alternative<OverviewToolbarContext>(h.coordinator.context(SidebarTab::overview)));
}

}  // namespace
