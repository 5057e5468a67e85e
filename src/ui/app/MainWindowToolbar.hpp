#pragma once

#include <QPointer>
#include <QWidget>

#include "app/MainWindowShellLayout.hpp"
#include "shared/Signal.hpp"

class QLabel;

namespace tarnwick {

class DashboardToolbarCoordinator;
class StatusChipCenter;
class StatusChipLane;
class TWSegmentedPicker;

// The strip under the window's title bar: on the dashboard with its sidebar,
// the selected tab's title and the status-chip lane at the leading side and
// the controls the tab registered (or the keyboard legend) at the trailing
// side; on every other surface a 1 × 1 placeholder only.
class MainWindowToolbar final : public QWidget {
    Q_OBJECT
public:
    explicit MainWindowToolbar(QWidget* parent = nullptr);

    // The chips shown in the lane; without a centre the lane stays empty.
    // The centre must outlive the toolbar.
    void setChipCenter(StatusChipCenter* center);
    // The registrations whose controls are shown; must outlive the toolbar.
    void setCoordinator(DashboardToolbarCoordinator* coordinator);
    void setSurface(const MainWindowSurface& surface);

    const ToolbarLayout& layoutShown() const { return layout_; }
    QLabel* titleLabel() const { return title_; }
    QWidget* chipLaneFrame() const { return laneFrame_; }
    StatusChipLane* chipLane() const { return lane_; }
    QWidget* controls() const { return controls_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void rebuildControls(const ToolbarLayout& layout);
    void followCtrl(bool held);

    StatusChipCenter* center_ = nullptr;
    DashboardToolbarCoordinator* coordinator_ = nullptr;
    MainWindowSurface surface_ = MainWindowSurface::of(MainWindowSurface::Kind::onboarding);
    ToolbarLayout layout_;
    QWidget* leading_;      // title and lane, or the placeholder
    QWidget* placeholder_;
    QLabel* title_;
    QWidget* laneFrame_;    // fixed width, clips the lane
    StatusChipLane* lane_ = nullptr;
    QWidget* trailingHost_;
    QPointer<QWidget> controls_;
    QList<QPointer<TWSegmentedPicker>> pickers_;
    bool registrationChanged_ = true;  // the shown controls may be out of date
    ScopedConnection chipConnection_;
    ScopedConnection registrationConnection_;
    ScopedConnection ctrlConnection_;
};

}  // namespace tarnwick
