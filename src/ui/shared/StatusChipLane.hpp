#pragma once

#include <QWidget>

#include "shared/Signal.hpp"

class QHBoxLayout;

namespace tarnwick {

class StatusChipCenter;
class StatusChipView;

// The title bar's chips: the centre's exclusive chip, then its independent
// chips, which shrink to icon buttons while an exclusive chip shows. Rebuilt
// whenever the centre's list changes. The centre must outlive the lane.
class StatusChipLane final : public QWidget {
    Q_OBJECT
public:
    explicit StatusChipLane(StatusChipCenter& center, QWidget* parent = nullptr);

    // The chip views on show, in lane order.
    QList<StatusChipView*> chipViews() const;
    // The width the chips take side by side uncut (also before a new view is shown).
    int contentWidth() const;
    // Whether the independent chips are shown beside the exclusive one (they
    // are by default).
    void setShowsIndependentChips(bool shows);
    bool showsIndependentChips() const { return showsIndependentChips_; }

private:
    void rebuild();

    StatusChipCenter& center_;
    QHBoxLayout* row_;
    ScopedConnection observation_;
    bool showsIndependentChips_ = true;
};

}  // namespace tarnwick
