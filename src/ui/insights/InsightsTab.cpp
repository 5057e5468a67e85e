#include "ui/insights/InsightsTab.hpp"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/InsightsStore.hpp"
#include "models/DatabaseManager.hpp"
#include "shared/TaskPool.hpp"
#include "stages/CurrentStageStore.hpp"
#include "ui/insights/InsightCardViews.hpp"
#include "ui/insights/ProductiveHourCard.hpp"
#include "ui/insights/TypingCharacterCard.hpp"
#include "ui/shared/TabPageContainer.hpp"

namespace tarnwick {

namespace {

// Splits its height minus the gap into the two rows' shares.
class InsightsPage final : public QWidget {
public:
    InsightsPage(QWidget* top, QWidget* bottom) : top_(top), bottom_(bottom) {
        top_->setParent(this);
        bottom_->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const int usable = std::max(height() - InsightsTab::kGap, 0);
        const int topHeight = static_cast<int>(std::lround(usable * InsightsTab::kTopShare));
        const int bottomHeight = static_cast<int>(std::lround(usable * InsightsTab::kBottomShare));
        top_->setGeometry(0, 0, width(), topHeight);
        bottom_->setGeometry(0, topHeight + (usable > 0 ? InsightsTab::kGap : 0), width(), bottomHeight);
    }

private:
    QWidget* top_;
    QWidget* bottom_;
};

QHBoxLayout* makeRow(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(InsightsTab::kGap);
    return layout;
}

void replaceIn(QHBoxLayout* layout, QWidget*& slot, QWidget* next, int index) {
    if (slot) {
        layout->removeWidget(slot);
        slot->deleteLater();
        slot->hide();
    }
    slot = next;
    // The row's width is shared equally, whatever the cards' texts ask for.
    next->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->insertWidget(index, next, 1);
}

}  // namespace

InsightsTab::InsightsTab(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), deps_(std::move(dependencies)) {
    setObjectName(QStringLiteral("insightsTab"));
    if (!deps_.isDatabaseReady) {
        deps_.isDatabaseReady = [database = deps_.database] {
            return database && database->lifecycleState() == DatabaseManager::LifecycleState::running;
        };
    }
    if (!deps_.refreshRadarMetrics && deps_.stageStore && deps_.database) {
        deps_.refreshRadarMetrics = [stages = deps_.stageStore, database = deps_.database] {
            TaskPool::shared().submit(TaskPriority::userInitiated,
                                      [stages, database] { stages->refreshRadarMetrics(*database); });
        };
    }
    topRow_ = new QWidget;
    bottomRow_ = new QWidget;
    topLayout_ = makeRow(topRow_);
    bottomLayout_ = makeRow(bottomRow_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(makeTabPageContainer(new InsightsPage(topRow_, bottomRow_)));

    // Built with the current values: the first ones never celebrate.
    typingCharacter_ = deps_.stageStore ? new TypingCharacterCard(deps_.stageStore->classification(),
                                                                  deps_.stageStore->radarMetrics())
                                        : new TypingCharacterCard(std::nullopt, std::nullopt);
    typingCharacter_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    bottomLayout_->addWidget(typingCharacter_, 1);
    syncFromStore();

    storeConnection_ = deps_.store->changed.connect([this] { syncFromStore(); });
    if (deps_.stageStore) {
        stageConnection_ = deps_.stageStore->classificationChanged().connect([this] { syncTypingCharacter(); });
        radarConnection_ = deps_.stageStore->radarMetricsChanged().connect([this] { syncTypingCharacter(); });
    }
    readinessPoll_.setInterval(kReadinessPollMs);
    connect(&readinessPoll_, &QTimer::timeout, this, [this] { pollDatabase(); });
}

InsightsTab::~InsightsTab() {
    storeConnection_.disconnect();
    stageConnection_.disconnect();
    radarConnection_.disconnect();
}

void InsightsTab::syncFromStore() {
    syncTopRow();
    syncEnergyMap();
}

void InsightsTab::syncTopRow() {
    const auto& cards = deps_.store->insightCards();
    const bool loading = deps_.store->isLoading();
    const bool placeholdersShown = cards.size() < kSlotCount;
    if (shownCards_ && *shownCards_ == cards && (!placeholdersShown || shownLoading_ == loading)) return;
    shownCards_ = cards;
    shownLoading_ = loading;
    for (int i = 0; i < kSlotCount; ++i) {
        QWidget* next = nullptr;
        if (static_cast<std::size_t>(i) < cards.size()) {
            next = new InsightCardView(cards[static_cast<std::size_t>(i)], i == 0);
        } else {
            next = new InsightPlaceholderCard(QStringLiteral("INSIGHT"),
                                              loading ? QStringLiteral("Loading your latest insights...")
                                                      : QStringLiteral("Keep typing to unlock richer insight cards."));
        }
        replaceIn(topLayout_, topSlots_[static_cast<std::size_t>(i)], next, i);
    }
}

void InsightsTab::syncEnergyMap() {
    const auto& map = deps_.store->energyMap();
    if (shownEnergyMap_ && *shownEnergyMap_ == map) return;
    shownEnergyMap_ = map;
    QWidget* next = nullptr;
    if (map) {
        next = new ProductiveHourCard(*map, kDayStartHour);
    } else {
        next = new InsightPlaceholderCard(QStringLiteral("MOST PRODUCTIVE HOUR"),
                                          QStringLiteral("Type at different times of day to build your "
                                                         "productive-hour map."));
    }
    replaceIn(bottomLayout_, energySlot_, next, 1);
}

void InsightsTab::syncTypingCharacter() {
    if (!deps_.stageStore) return;
    typingCharacter_->setInputs(deps_.stageStore->classification(), deps_.stageStore->radarMetrics());
}

void InsightsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous() || appearing_) return;
    appearing_ = true;
    // The radar's figures are read again each time the page is shown.
    if (deps_.refreshRadarMetrics) deps_.refreshRadarMetrics();
    // The first look happens after this turn of the event loop.
    QTimer::singleShot(0, this, [this] { pollDatabase(); });
}

void InsightsTab::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) {
        appearing_ = false;
        readinessPoll_.stop();
        deps_.store->setActive(false);
    }
    QWidget::hideEvent(event);
}

void InsightsTab::pollDatabase() {
    if (!appearing_) return;
    if (!deps_.isDatabaseReady()) {
        if (!readinessPoll_.isActive()) readinessPoll_.start();
        return;
    }
    readinessPoll_.stop();
    appearing_ = false;
    const bool hadSnapshot = deps_.store->snapshot().has_value();
    deps_.store->start();
    if (hadSnapshot) deps_.store->requestRefresh(InsightsRefreshReason::foreground);
}

}  // namespace tarnwick
