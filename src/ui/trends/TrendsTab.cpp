#include "ui/trends/TrendsTab.hpp"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <string_view>

#include "trends/TrendAxis.hpp"
#include "trends/TrendsStore.hpp"
#include "ui/trends/TrendChartCard.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/TabPageContainer.hpp"

namespace tarnwick {

namespace {

// One card of the grid: what it shows and how it is named.
struct CardSpec {
    const char* title;
    std::vector<ChartPoint> TrendRangeSnapshot::*series;
    QColor color;
    double emptyMin;
    double emptyMax;
    const char* unit;
    bool lowerIsBetter;
    const char* identityPrefix;
    const char* emptyText = "";  // said by a card that has no points
};

const std::array<CardSpec, 4>& cardSpecs() {
    static const std::array<CardSpec, 4> specs{{
        {"Accuracy", &TrendRangeSnapshot::accData, QColor(56, 178, 172), 85, 100, "%", false, "acc-"},
        {"WPM", &TrendRangeSnapshot::wpmData, QColor(66, 153, 225), 60, 100, "wpm", false, "wpm-",
         kTrendWpmWaitingText},
        {"Correction Rate", &TrendRangeSnapshot::correctionData, QColor(236, 201, 75), 0, 10, "/ 100 keys", true,
         "corr-"},
        {"Error-Free Streak", &TrendRangeSnapshot::streakData, QColor(72, 187, 120), 0, 50, "words", false,
         "streak-"},
    }};
    return specs;
}

// Room below the smallest and above the largest value, within what the
// measure can take (no figure is below 0, no percentage above 100), on
// gridlines that read evenly.
std::pair<double, double> yRange(const std::vector<ChartPoint>& series, const CardSpec& spec) {
    if (series.empty()) return {spec.emptyMin, spec.emptyMax};
    const auto [low, high] = std::minmax_element(series.begin(), series.end(),
                                                 [](const ChartPoint& a, const ChartPoint& b) { return a.val < b.val; });
    const double ceiling = std::string_view(spec.unit) == "%" ? 100.0 : std::numeric_limits<double>::infinity();
    const auto axis = trendAxis(low->val, high->val, 0, std::max(ceiling, high->val));
    return {axis.min, axis.max};
}

}  // namespace

TrendsTab::TrendsTab(std::shared_ptr<TrendsStore> store, DashboardToolbarCoordinator* coordinator, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), coordinator_(coordinator), content_(new QWidget) {
    setObjectName(QStringLiteral("trendsTab"));
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(makeTabPageContainer(content_));

    storeConnection_ = store_->changed.connect([this] { showSnapshot(); });
    rangeConnection_ = store_->selectedRangeChanged.connect([this](TimeRange) { rangeChanged(); });
    showSnapshot();
}

TrendsTab::~TrendsTab() { unregisterToolbar(); }

std::array<TrendChartCard*, 4> TrendsTab::cards() const {
    std::array<TrendChartCard*, 4> result{};
    for (std::size_t i = 0; i < cards_.size(); ++i) result[i] = cards_[i].data();
    return result;
}

void TrendsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    registerToolbar();
    store_->start();
    store_->requestRefresh(TrendsStore::RefreshReason::foreground, std::set{store_->selectedRange()});
}

void TrendsTab::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) unregisterToolbar();
    QWidget::hideEvent(event);
}

void TrendsTab::registerToolbar() {
    if (registrationToken_ || !coordinator_) return;
    TrendsToolbarContext context;
    std::weak_ptr<TrendsStore> weak = store_;
    context.range.get = [weak] {
        auto store = weak.lock();
        return store ? store->selectedRange() : TimeRange::sevenDays;
    };
    context.range.set = [weak](TimeRange range) {
        if (auto store = weak.lock()) store->setSelectedRange(range);
    };
    registrationToken_ = coordinator_->registerContext(SidebarTab::trends, std::move(context));
}

void TrendsTab::unregisterToolbar() {
    if (!registrationToken_) return;
    if (coordinator_) coordinator_->unregister(*registrationToken_);
    registrationToken_.reset();
}

void TrendsTab::rangeChanged() {
    ++chartKey_;
    store_->selectRange(store_->selectedRange());
    showSnapshot();
}

void TrendsTab::clearContent() {
    auto* column = content_->layout();
    while (auto* item = column->takeAt(0)) {
        if (auto* widget = item->widget()) delete widget;
        delete item;
    }
    emptyLabel_.clear();
    for (auto& card : cards_) card.clear();
    cardsKey_ = -1;
}

void TrendsTab::showSnapshot() {
    const auto snapshot = store_->currentSnapshot();
    auto* column = static_cast<QVBoxLayout*>(content_->layout());
    if (!snapshot.hasData) {
        if (emptyLabel_) return;
        clearContent();
        emptyLabel_ = new QLabel(QString::fromLatin1(kEmptyStateText));
        emptyLabel_->setObjectName(QStringLiteral("trendsEmptyState"));
        emptyLabel_->setFont(tokens::system12Regular());
        QPalette palette = emptyLabel_->palette();
        palette.setColor(QPalette::WindowText, tokens::white60());
        emptyLabel_->setPalette(palette);
        emptyLabel_->setAlignment(Qt::AlignCenter);
        column->addStretch(1);
        column->addWidget(emptyLabel_, 0, Qt::AlignHCenter);
        column->addStretch(1);
        return;
    }

    const auto& specs = cardSpecs();
    if (cardsKey_ == chartKey_ && cards_[0]) {
        // The same range with new data: redrawn in place, no new entry animation.
        if (snapshot.loadedAt == shownLoadedAt_) return;
        shownLoadedAt_ = snapshot.loadedAt;
        for (std::size_t i = 0; i < specs.size(); ++i) {
            const auto& series = snapshot.*(specs[i].series);
            const auto [low, high] = yRange(series, specs[i]);
            cards_[i]->setData(series, low, high);
        }
        return;
    }

    clearContent();
    cardsKey_ = chartKey_;
    shownLoadedAt_ = snapshot.loadedAt;
    auto* grid = new QWidget;
    auto* rows = new QVBoxLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    for (int row = 0; row < 2; ++row) {
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        for (int col = 0; col < 2; ++col) {
            const std::size_t i = std::size_t(row * 2 + col);
            const auto& spec = specs[i];
            const auto& series = snapshot.*(spec.series);
            const auto [low, high] = yRange(series, spec);
            auto* card = new TrendChartCard({QString::fromLatin1(spec.title), series, spec.color, low, high,
                                             QString::fromLatin1(spec.unit), spec.lowerIsBetter,
                                             QString::fromLatin1(spec.emptyText)});
            card->setObjectName(QString::fromLatin1(spec.identityPrefix) + QString::number(chartKey_));
            card->setMinimumHeight(150);
            card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            line->addWidget(card, 1);
            cards_[i] = card;
        }
        rows->addLayout(line, 1);
    }
    column->addWidget(grid, 1);
}

}  // namespace tarnwick
