#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

#include "app/DashboardToolbarCoordinator.hpp"
#include "shared/Signal.hpp"

namespace tarnwick {

class TrendChartCard;
class TrendsStore;

// The Trends tab: four chart cards (accuracy, speed, correction rate,
// error-free streak) of the range picked in the window toolbar, or "Start
// typing to see trends" when the range has no data. While shown it lends the
// toolbar its range picker, starts the store and asks it for a `foreground`
// refresh. A range change replaces the cards (they animate in again); a new
// snapshot of the same range redraws them in place.
class TrendsTab final : public QWidget {
    Q_OBJECT
public:
    // `coordinator` may be null (no toolbar picker); it must outlive the tab.
    TrendsTab(std::shared_ptr<TrendsStore> store, DashboardToolbarCoordinator* coordinator,
              QWidget* parent = nullptr);
    ~TrendsTab() override;

    int chartKey() const { return chartKey_; }
    // The four cards in reading order; empty while the empty state shows.
    std::array<TrendChartCard*, 4> cards() const;
    QLabel* emptyStateLabel() const { return emptyLabel_; }
    bool hasToolbarRegistration() const { return registrationToken_.has_value(); }

    static constexpr const char* kEmptyStateText = "Start typing to see trends";

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void registerToolbar();
    void unregisterToolbar();
    void rangeChanged();
    void showSnapshot();
    void clearContent();

    std::shared_ptr<TrendsStore> store_;
    DashboardToolbarCoordinator* coordinator_;
    std::optional<DashboardToolbarCoordinator::RegistrationToken> registrationToken_;
    int chartKey_ = 0;
    QWidget* content_;
    QPointer<QLabel> emptyLabel_;
    std::array<QPointer<TrendChartCard>, 4> cards_;
    int cardsKey_ = -1;  // the chart key the cards were built for
    std::chrono::system_clock::time_point shownLoadedAt_;
    ScopedConnection storeConnection_;
    ScopedConnection rangeConnection_;
};

}  // namespace tarnwick
