#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "tests/ui/support/Screenshots.hpp"
#include "app/InsightsStore.hpp"
#include "insight_cards/BuiltInInsightDefinitions.hpp"
#include "insight_cards/StageTransitionInsightDefinitions.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "stages/CurrentStageStore.hpp"
#include "ui/insights/InsightCardViews.hpp"
#include "ui/insights/InsightShareMenu.hpp"
#include "ui/insights/InsightsTab.hpp"
#include "ui/insights/ProductiveHourCard.hpp"
#include "ui/insights/TypingCharacterCard.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/FloatingPanel.hpp"
#include "ui/shared/FloatingPanels.hpp"
#include "ui/shared/Motion.hpp"
#include "tests/ui/support/WindowFrame.hpp"

namespace tarnwick {
namespace {

using Clock = std::chrono::system_clock;

LegacyInsightCard shareableCard() {
    return {"insight.streak_daily", "DAILY STREAK", "flame.fill", "Twelve days in a row.",
            "Your longest run this year.", "Keep the chain going.", "insight.streak_daily",
            R"({"streakDays":"12"})"};
}

std::vector<LegacyInsightCard> filledCards() {
    return {shareableCard(),
            {"insight:momentum", "MOMENTUM", "chart.xyaxis.line", "Momentum building this week.",
             "This week 62 WPM vs 58 last week.", "This is what compounding looks like.", {}, {}},
            {"insight:quality", "CONSISTENCY", "waveform.path.ecg", "Rhythm feels steadier.", "",
             "Current band: Steady.", {}, {}}};
}

EnergyMapData energyMap() {
    std::vector<HourlyEnergyRow> rows;
    const double speeds[] = {48, 55, 61, 66, 72, 69, 63, 58, 52, 44};
    for (int i = 0; i < 10; ++i) {
        if (i == 5) continue;  // one quiet hour in the middle
        rows.push_back({8 + i, 0.9 + i * 0.005, 30, speeds[i], 30 + i, 0.2 + i * 0.03});
    }
    return *makeEnergyMapData(rows);
}

// An Insights tab on a store whose loads return `snapshot` at once.
class TabHarness {
public:
    explicit TabHarness(std::optional<InsightsSnapshot> snapshot, bool databaseReady = true) : ready(databaseReady) {
        InsightsStore::Dependencies deps;
        deps.currentLayoutID = [] { return std::string("us"); };
        deps.delayTimer = std::make_unique<QtOneShotTimer>();
        deps.snapshotLoader = [snapshot](const std::string& layout, Clock::time_point now) {
            auto result = snapshot.value_or(InsightsSnapshot{});
            result.layoutID = layout;
            result.loadedAt = now;
            return result;
        };
        deps.runLoad = [this](TaskPriority, std::function<void()> work) {
            if (holdLoads) held.push_back(std::move(work));
            else work();
        };
        deps.startObservation = [](std::function<void()>) {
            return ObservationHandle(std::make_shared<ObservationHandle::State>());
        };
        deps.now = [this] { return now; };
        store = InsightsStore::create(std::move(deps));
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        tab = new InsightsTab({.store = store,
                               .stageStore = &stages,
                               .isDatabaseReady = [this] { return ready; },
                               .database = nullptr,
                               .refreshRadarMetrics = {}});
        layout->addWidget(tab);
        frame.setTab(SidebarTab::insights, host);
    }
    void showAndSettle() {
        if (frame.window().isVisible()) host.show();
        else frame.show();
        settle();
    }
    void settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    template <typename T>
    T* slotAs(int index) const {
        return qobject_cast<T*>(tab->topSlot(index));
    }

    bool ready;
    bool holdLoads = false;
    Clock::time_point now = Clock::from_time_t(1'742'040'000);  // the store's clock stands still

    std::vector<std::function<void()>> held;
    CurrentStageStore stages{MainThreadExecutor::current()};
    std::shared_ptr<InsightsStore> store;
    QWidget host;  // the tab's content in the real window
    InsightsTab* tab = nullptr;
    test::WindowFrame frame;
};

class InsightsTabTest : public ::testing::Test {
protected:
    void SetUp() override { setMotionReducedForTesting(true); }
    void TearDown() override { setMotionReducedForTesting(std::nullopt); }
};

TEST_F(InsightsTabTest, PlaceholdersWhileLoadingThenWhenEmpty) {
    TabHarness h(std::nullopt);
    h.holdLoads = true;
    h.showAndSettle();
    ASSERT_TRUE(h.store->isLoading());
    for (int i = 0; i < InsightsTab::kSlotCount; ++i) {
        auto* slot = h.slotAs<InsightPlaceholderCard>(i);
        ASSERT_TRUE(slot) << i;
        EXPECT_EQ(slot->message(), "Loading your latest insights...");
    }
    EXPECT_EQ(qobject_cast<InsightPlaceholderCard*>(h.tab->energySlot())->title(), "MOST PRODUCTIVE HOUR");
    h.frame.save("insights-tab-loading");

    for (auto& load : std::exchange(h.held, {})) load();
    h.settle();
    for (int i = 0; i < InsightsTab::kSlotCount; ++i) {
        EXPECT_EQ(h.slotAs<InsightPlaceholderCard>(i)->message(), "Keep typing to unlock richer insight cards.");
    }
    h.frame.save("insights-tab-empty");
}

TEST_F(InsightsTabTest, CardsFillTheSlotsAndTheRowsSplitTheHeight) {
    InsightsSnapshot snapshot;
    snapshot.insightCards = filledCards();
    snapshot.insightCards.push_back({"insight:volume", "TYPING VOLUME", "keyboard", "Fourth", "", "", {}, {}});
    snapshot.energyMap = energyMap();
    TabHarness h(snapshot);
    h.showAndSettle();

    ASSERT_EQ(h.store->insightCards().size(), 4u);
    auto* first = h.slotAs<InsightCardView>(0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isHighlighted());
    EXPECT_TRUE(first->shareMenu());  // its streak evidence decodes
    EXPECT_FALSE(h.slotAs<InsightCardView>(1)->isHighlighted());
    EXPECT_FALSE(h.slotAs<InsightCardView>(1)->shareMenu());
    EXPECT_EQ(h.slotAs<InsightCardView>(2)->card().id, "insight:quality");  // the fourth is not shown
    EXPECT_TRUE(qobject_cast<ProductiveHourCard*>(h.tab->energySlot()));

    // 500 high in the window, page insets 14 + 16: H = 470, rows of 0.38 and 0.62 of 460.
    EXPECT_EQ(h.tab->height(), 500);
    EXPECT_EQ(h.tab->topRow()->height(), 175);
    EXPECT_EQ(h.tab->bottomRow()->height(), 285);
    EXPECT_EQ(h.tab->bottomRow()->y() - h.tab->topRow()->geometry().bottom() - 1, InsightsTab::kGap);
    const QImage image = h.frame.save("insights-tab-filled");

    // The first card's outline: white at 15 % over the glass, lighter than the glass beside it.
    const QPoint edge = first->mapTo(&h.frame.window(), QPoint(first->width() / 2, 0));
    const QPoint inside = first->mapTo(&h.frame.window(), QPoint(first->width() / 2, 3));
    EXPECT_GT(qGray(image.pixel(edge)), qGray(image.pixel(inside)));
}

TEST_F(InsightsTabTest, EveryCardKindShowsItsOwnIcon) {
    std::vector<InsightDefinition> definitions = makeBuiltInInsightDefinitions();
    for (auto& stage : makeStageTransitionDefinitions()) definitions.push_back(std::move(stage));
    // Three kinds a picture, in the real window.
    for (std::size_t first = 0; first < definitions.size(); first += InsightsTab::kSlotCount) {
        InsightsSnapshot snapshot;
        for (std::size_t i = first; i < std::min(definitions.size(), first + InsightsTab::kSlotCount); ++i) {
            const auto& d = definitions[i];
            snapshot.insightCards.push_back({d.id, d.title, d.icon, "A headline of " + d.title, "Its subline.",
                                             "Its message.", d.id, {}});
        }
        TabHarness h(snapshot);
        h.showAndSettle();
        for (int slot = 0; slot < int(snapshot.insightCards.size()); ++slot) {
            auto* card = h.slotAs<InsightCardView>(slot);
            ASSERT_TRUE(card) << slot;
            const auto icons = card->findChildren<SymbolIconView*>();
            ASSERT_FALSE(icons.empty()) << card->card().id;
            EXPECT_EQ(icons.back()->symbol(), snapshot.insightCards[std::size_t(slot)].icon) << card->card().id;
        }
        h.frame.save(QStringLiteral("insights-tab-kinds-%1").arg(first / InsightsTab::kSlotCount + 1));
    }
}

TEST_F(InsightsTabTest, ShowingAgainAsksForAForegroundRefreshOnlyWithASnapshot) {
    TabHarness h(InsightsSnapshot{}, false);
    h.showAndSettle();
    EXPECT_FALSE(h.store->hasStarted());  // waits for the database
    h.ready = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.store->snapshot().has_value(); }, 10000));
    EXPECT_EQ(h.store->refreshEngine().lastGeneration(), 1u);
    h.host.hide();
    EXPECT_FALSE(h.store->isActive());
    h.showAndSettle();
    EXPECT_TRUE(h.store->isActive());
    // Within 1.5 s of the last refresh the foreground request is skipped.
    EXPECT_EQ(h.store->refreshEngine().lastGeneration(), 1u);
}

TEST_F(InsightsTabTest, ProductiveHourCardAndItsTooltip) {
    ProductiveHourCard card(energyMap(), InsightsTab::kDayStartHour);
    card.resize(380, 255);
    card.show();
    QApplication::processEvents();
    EXPECT_EQ(card.accessibleName(), "Productive hour map. Peak at 12pm, 72 WPM.");
    EXPECT_FALSE(card.showsFootnote());  // nine active hours
    auto* chart = card.chart();
    EXPECT_EQ(chart->slots().size(), 10u);
    const QImage plain = test::renderAndSave(card, "productive-hour");
    // The peak hour's bar (noon) is filled in bright teal, a moderate one in amber.
    const auto barCentre = [&](int hour) {
        for (int i = 0; i < int(chart->slots().size()); ++i) {
            if (chart->slots()[std::size_t(i)].hour == hour) {
                return chart->mapTo(&card, chart->barRect(i).center().toPoint());
            }
        }
        return QPoint();
    };
    EXPECT_EQ(QColor(plain.pixel(barCentre(12))).name(), tokens::tealLight().name());
    EXPECT_EQ(QColor(plain.pixel(barCentre(17))).name(), tokens::yellow().name());  // 44 of about 57: below average

    chart->setHoveredIndex(1);
    QImage hovered = test::renderAndSave(card, "productive-hour-hover");
    // Hovering 9 o'clock dims the others, the peak bar among them, to 30 %.
    EXPECT_LT(qGray(hovered.pixel(barCentre(12))), qGray(plain.pixel(barCentre(12))) - 60);
    EXPECT_EQ(hovered.pixel(barCentre(9)), plain.pixel(barCentre(9)));
    std::unique_ptr<QWidget> tooltip(chart->makeTooltip(1));
    tooltip->adjustSize();
    QStringList texts;
    for (auto* label : tooltip->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("9AM"));
    EXPECT_TRUE(texts.contains("55 WPM"));
    EXPECT_TRUE(texts.contains("Below Avg") || texts.contains("Normal") || texts.contains("Low Energy"));
    // In the floating window, which gives it its surface and padding.
    FloatingPanel window;
    const auto size = window.setContent(tooltip.release());
    ASSERT_TRUE(size);
    window.resize(int(size->width), int(size->height));
    const QImage shown = test::renderAndSave(window, "productive-hour-tooltip");
    EXPECT_EQ(shown.pixelColor(6, shown.height() / 2), tokens::backgroundDeep());

    std::unique_ptr<QWidget> empty(chart->makeTooltip(5));  // the quiet hour
    EXPECT_TRUE(empty->findChildren<QLabel*>().isEmpty());

    // A map of 7 hours shows its footnote.
    std::vector<HourlyEnergyRow> rows;
    for (int hour = 9; hour < 16; ++hour) rows.push_back({hour, 0.95, 25, 50.0 + hour, 25, 0.2});
    ProductiveHourCard few(*makeEnergyMapData(rows), InsightsTab::kDayStartHour);
    EXPECT_TRUE(few.showsFootnote());
}

TEST_F(InsightsTabTest, TypingCharacterStates) {
    Classification provisional;
    provisional.state = ClassificationState::provisional;
    TypingCharacterCard measuring(std::nullopt, RadarMetrics{5, 1.0, 0.1});
    measuring.resize(380, 255);
    EXPECT_EQ(measuring.badge()->text(), "Measuring");
    EXPECT_FALSE(measuring.footer()->isVisibleTo(&measuring));
    EXPECT_EQ(measuring.accessibleName(),
              "Typing character card. No data yet. Type naturally to build your profile.");
    test::renderAndSave(measuring, "typing-character-measuring");

    TypingCharacterCard calibrating(provisional, std::nullopt);
    calibrating.resize(380, 255);
    calibrating.show();
    QApplication::processEvents();
    EXPECT_EQ(calibrating.badge()->text(), "Provisional");
    auto* radar = calibrating.radar();
    // Every corner lies on the centre; the first axis wins the tie.
    EXPECT_EQ(radar->nearestAxis(radar->centre()), RadarAxisID::speed);
    EXPECT_EQ(calibrating.footerTexts(), (QStringList{"0", "sessions"}));
    test::renderAndSave(calibrating, "typing-character-provisional");

    Classification confirmed;
    confirmed.state = ClassificationState::confirmed;
    confirmed.stage = Stage::consistent60;
    confirmed.dials.averageWPM = DialOutcome::met(63.2, 60);
    confirmed.dials.accuracy = DialOutcome::met(0.962, 0.95);
    confirmed.dials.rhythm = DialOutcome::met(0.35, 0.4);
    confirmed.dials.window = DialOutcome::met(6.5, 5);
    confirmed.dials.crater = DialOutcome::met(48.4, 45);
    TypingCharacterCard stage(confirmed, RadarMetrics{6.0, 0.96, 0.12});
    stage.resize(380, 255);
    stage.show();
    QApplication::processEvents();
    EXPECT_EQ(stage.badge()->text(), "Stage 60");
    EXPECT_EQ(stage.footerTexts(), (QStringList{"Next: Stage 65", "7", "sessions", "48", "floor WPM"}));
    const QPointF c = stage.radar()->centre();
    const auto accuracyCorner = axisPoint(RadarAxisID::accuracy, stage.reading(RadarAxisID::accuracy).normalized,
                                          c.x(), c.y(), stage.radar()->radius());
    EXPECT_EQ(stage.radar()->nearestAxis(QPointF(accuracyCorner[0] + 20, accuracyCorner[1])), RadarAxisID::accuracy);
    EXPECT_EQ(stage.radar()->nearestAxis(QPointF(accuracyCorner[0] + 20.5, accuracyCorner[1])), std::nullopt);
    test::renderAndSave(stage, "typing-character-confirmed");

    confirmed.stage = Stage::consistent90;
    confirmed.dials.crater = DialOutcome::missing("none");
    stage.setInputs(confirmed, std::nullopt);
    EXPECT_EQ(stage.footerTexts(), (QStringList{"7", "sessions"}));
}

// A frame of `widget` at `ratio`, as its window's backing store would take it.
QImage frameAt(QWidget& widget, qreal ratio) {
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    widget.render(&image);
    return image;
}

// The radar's cached picture is painted again for new figures, a new size or
// pixel ratio, and reused for every other frame, the celebration's among them.
TEST_F(InsightsTabTest, RadarRepaintsItsPictureOnlyWhenFiguresOrSizeChange) {
    Classification confirmed;
    confirmed.state = ClassificationState::confirmed;
    confirmed.stage = Stage::consistent60;
    confirmed.dials.window = DialOutcome::met(6, 5);
    TypingCharacterCard card(confirmed, RadarMetrics{6.0, 0.96, 0.12});
    card.resize(380, 255);
    card.show();
    auto* radar = card.radar();
    const QImage rest = frameAt(*radar, 2);
    const int painted = radar->layerPaintCount();
    EXPECT_EQ(frameAt(*radar, 2), rest);
    EXPECT_EQ(radar->layerPaintCount(), painted);

    radar->setGlow(0.8);
    EXPECT_NE(frameAt(*radar, 2), rest);
    const int glowLayers = radar->layerPaintCount();
    radar->setGlow(0.4);
    frameAt(*radar, 2);
    radar->setGlow(0);
    EXPECT_EQ(frameAt(*radar, 2), rest);
    EXPECT_EQ(radar->layerPaintCount(), glowLayers);  // the glow's layers and the rest picture kept

    // New figures, then a new size and pixel ratio: each frame matches a radar
    // that never had a cache of the earlier state.
    card.setInputs(confirmed, RadarMetrics{6.0, 0.85, 0.3});
    TypingCharacterCard fresh(confirmed, RadarMetrics{6.0, 0.85, 0.3});
    fresh.resize(380, 255);
    fresh.show();
    const QImage changed = frameAt(*radar, 2);
    EXPECT_NE(changed, rest);
    EXPECT_EQ(changed, frameAt(*fresh.radar(), 2));
    card.resize(300, 200);
    fresh.resize(300, 200);
    QApplication::processEvents();
    ASSERT_EQ(radar->size(), fresh.radar()->size());
    EXPECT_EQ(frameAt(*radar, 1), frameAt(*fresh.radar(), 1));
    EXPECT_EQ(frameAt(*radar, 2), frameAt(*fresh.radar(), 2));
    card.setInputs(std::nullopt, std::nullopt);
    TypingCharacterCard empty(std::nullopt, std::nullopt);
    empty.resize(300, 200);
    empty.show();
    QApplication::processEvents();
    ASSERT_EQ(radar->size(), empty.radar()->size());
    EXPECT_EQ(frameAt(*radar, 2), frameAt(*empty.radar(), 2));
}

// The hour chart at rest and with a bar hovered are cached pictures, painted
// again only for another bar or a new size; a frame of the hover fade mixes them.
TEST_F(InsightsTabTest, HourChartRepaintsItsPicturesOnlyForAnotherBarOrSize) {
    ProductiveHourChart chart(energyMap(), InsightsTab::kDayStartHour);
    chart.resize(340, 180);
    const QImage rest = frameAt(chart, 2);
    const int painted = chart.layerPaintCount();
    EXPECT_EQ(frameAt(chart, 2), rest);
    EXPECT_EQ(chart.layerPaintCount(), painted);

    chart.setHoveredIndex(1);
    const QImage hovered = frameAt(chart, 2);
    EXPECT_NE(hovered, rest);
    EXPECT_EQ(frameAt(chart, 2), hovered);
    EXPECT_EQ(chart.layerPaintCount(), painted + 1);
    chart.setHoveredIndex(3);
    EXPECT_NE(frameAt(chart, 2), hovered);
    chart.setHoveredIndex(std::nullopt);
    EXPECT_EQ(frameAt(chart, 2), rest);
    EXPECT_EQ(chart.layerPaintCount(), painted + 2);

    chart.resize(400, 200);
    ProductiveHourChart fresh(energyMap(), InsightsTab::kDayStartHour);
    fresh.resize(400, 200);
    EXPECT_EQ(frameAt(chart, 1), frameAt(fresh, 1));
    EXPECT_EQ(frameAt(chart, 2), frameAt(fresh, 2));
    chart.setHoveredIndex(1);
    fresh.setHoveredIndex(1);
    const QImage full = frameAt(fresh, 2);
    EXPECT_EQ(frameAt(chart, 2), full);
    chart.setHoveredIndex(std::nullopt);
    const QImage restAfter = frameAt(chart, 2);

    // Halfway through the fade every pixel lies between the two pictures.
    setMotionReducedForTesting(false);
    chart.setHoveredIndex(1);
    auto* fade = chart.findChild<QVariantAnimation*>();
    ASSERT_TRUE(fade);
    fade->pause();
    fade->setCurrentTime(fade->duration() / 2);
    const double emphasis = fade->currentValue().toDouble();
    ASSERT_GT(emphasis, 0.1);
    ASSERT_LT(emphasis, 0.99);
    const QImage mid = frameAt(chart, 2);
    const QPoint dimmedBar = (chart.barRect(4).center() * 2).toPoint();
    for (const QPoint at : {dimmedBar, (chart.barRect(1).center() * 2).toPoint()}) {
        const QColor a = restAfter.pixelColor(at), b = full.pixelColor(at), m = mid.pixelColor(at);
        EXPECT_NEAR(m.red(), (1 - emphasis) * a.red() + emphasis * b.red(), 1.5);
        EXPECT_NEAR(m.green(), (1 - emphasis) * a.green() + emphasis * b.green(), 1.5);
    }
    EXPECT_NE(mid.pixelColor(dimmedBar), restAfter.pixelColor(dimmedBar));
    fade->stop();
}

// Moving within reach of one corner moves that axis's open tooltip; only
// another axis builds a new one.
TEST_F(InsightsTabTest, RadarTooltipFollowsThePointerAndChangesWithTheAxis) {
    Classification confirmed;
    confirmed.state = ClassificationState::confirmed;
    confirmed.stage = Stage::consistent60;
    TypingCharacterCard card(confirmed, RadarMetrics{6.0, 0.96, 0.12});
    card.setGeometry(200, 150, 380, 255);
    card.show();
    QApplication::processEvents();
    auto* radar = card.radar();
    const auto cornerOf = [&](RadarAxisID axis) {
        const auto p = axisPoint(axis, card.reading(axis).normalized, radar->centre().x(), radar->centre().y(),
                                 radar->radius());
        return QPointF(p[0], p[1]);
    };
    FloatingPanel& hover = FloatingPanels::hoverPanel();
    radar->pointerAt(cornerOf(RadarAxisID::accuracy));
    ASSERT_TRUE(hover.isShown());
    QPointer<AxisTooltipContent> shown = hover.findChild<AxisTooltipContent*>();
    ASSERT_TRUE(shown);
    const QPoint at = hover.pos();
    radar->pointerAt(cornerOf(RadarAxisID::accuracy) + QPointF(6, 3));
    EXPECT_EQ(hover.findChild<AxisTooltipContent*>(), shown.data());
    EXPECT_EQ(hover.pos(), at + QPoint(6, 3));

    radar->pointerAt(cornerOf(RadarAxisID::speed));
    EXPECT_EQ(radar->hoveredAxis(), RadarAxisID::speed);
    auto* next = hover.findChild<AxisTooltipContent*>();
    ASSERT_TRUE(next);
    QStringList texts;
    for (auto* label : next->findChildren<QLabel*>()) texts << label->text();
    const auto speed = radarAxisInfo(RadarAxisID::speed).label;
    EXPECT_TRUE(texts.contains(QString::fromUtf8(speed.data(), qsizetype(speed.size())))) << texts.join('|').toStdString();
    radar->pointerLeft();
    EXPECT_FALSE(hover.isShown());
}

TEST_F(InsightsTabTest, OnlyAChangeToConfirmedCelebrates) {
    setMotionReducedForTesting(false);
    Classification provisional;
    Classification confirmed;
    confirmed.state = ClassificationState::confirmed;
    confirmed.stage = Stage::consistent55;

    TypingCharacterCard first(confirmed, std::nullopt);  // confirmed from the start
    EXPECT_EQ(first.badge()->scale(), 1.0);
    first.setInputs(confirmed, std::nullopt);  // confirmed again
    EXPECT_EQ(first.badge()->scale(), 1.0);

    TypingCharacterCard card(provisional, std::nullopt);
    card.setInputs(confirmed, std::nullopt);
    EXPECT_LT(card.badge()->scale(), 0.5);  // the new badge springs in
    EXPECT_EQ(card.badge()->text(), "Stage 55");

    setMotionReducedForTesting(true);
    TypingCharacterCard still(provisional, std::nullopt);
    still.setInputs(confirmed, std::nullopt);
    EXPECT_EQ(still.badge()->scale(), 1.0);
}

TEST_F(InsightsTabTest, ShareImageAndCopy) {
    const auto evidence = InsightCardView::evidenceOf(shareableCard());
    ASSERT_TRUE(evidence);
    InsightShareMenu menu(shareableCard(), *evidence);
    menu.setTodayForTesting([] { return QDate(2026, 12, 17); });
    const QImage image = menu.makeShareImage(QDate(2026, 12, 17));
    ASSERT_EQ(image.size(), QSize(2400, 1350));
    test::saveScreenshot(image, "insight-share-image");
    EXPECT_EQ(InsightShareMenu::shareDateText(QDate(2026, 12, 17)), "December 17, 2026");

    menu.copyShareImage();
    EXPECT_EQ(menu.copyState(), CopyState::copied);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasImage());
    EXPECT_TRUE(data->hasFormat("image/png"));
    const QImage pasted = QImage::fromData(data->data("image/png"), "PNG");
    EXPECT_EQ(pasted.size(), QSize(2400, 1350));

    // No evidence, or only half of it: no menu.
    auto half = shareableCard();
    half.evidenceJSON.reset();
    EXPECT_FALSE(InsightCardView::evidenceOf(half));
    half = shareableCard();
    half.evidenceJSON = "{}";
    EXPECT_FALSE(InsightCardView::evidenceOf(half));
}

}  // namespace
}  // namespace tarnwick
