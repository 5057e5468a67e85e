#pragma once

#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "dashboard/TrainingStore.hpp"
#include "shared/Signal.hpp"
#include "ui/app/DashboardEnvironment.hpp"

namespace tarnwick {

// The Training tab: the ranked focus targets of the open curriculum session
// in a rail beside the selected target's card, the baseline card during the
// first five days, a loading card before the first snapshot and the cleared
// card with the graduated patterns when nothing is queued. A click on the
// card's button, Return, Ctrl+T or Ctrl+1…5 starts a drill. While shown it
// starts the store and asks it for a `foreground` refresh.
class TrainingTab final : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, baseline, targets, cleared };

    struct Dependencies {
        std::shared_ptr<TrainingStore> store;  // required
        StartDrill onStartDrill;
    };

    explicit TrainingTab(Dependencies dependencies, QWidget* parent = nullptr);
    ~TrainingTab() override;

    State state() const;
    int selectedIndex() const { return selected_; }
    void selectTarget(int index);
    // Starts the drill of the target at `index` (0-based); false when there is none.
    bool startTarget(int index);
    bool startSelected() { return startTarget(selected_); }

    static constexpr int kGraduatedChipLimit = 7;
    static constexpr double kReturnDebounceSeconds = 0.35;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void storeChanged();
    const std::vector<TrainingFocusTarget>& targets() const;
    QRectF cardRect() const;
    QRectF railRowRect(int index) const;
    QRectF drillButtonRect() const;
    void paintLoading(QPainter& painter, const QRectF& card);
    void paintBaseline(QPainter& painter, const QRectF& card, int daysCollected);
    void paintTarget(QPainter& painter, const QRectF& card, const TrainingFocusTarget& target);
    void paintRail(QPainter& painter);
    void paintCleared(QPainter& painter, const QRectF& card, const TrainingSnapshot& snapshot);

    Dependencies dependencies_;
    int selected_ = 0;
    double lastReturnAt_ = -1;
    ScopedConnection storeConnection_;
};

}  // namespace tarnwick
