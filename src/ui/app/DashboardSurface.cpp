#include "ui/app/DashboardSurface.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QVariantAnimation>

#include "app/MainWindowShellLayout.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/MotionPresets.hpp"

#include "ui/app/MainContentView.hpp"
#include "ui/app/SidebarView.hpp"

namespace tarnwick {

DashboardSurface::DashboardSurface(ValueBinding<SidebarTab> selectedTab, MainContentView* content, QWidget* parent)
    : QWidget(parent),
      railSlot_(new QWidget(this)),
      sidebar_(new SidebarView(std::move(selectedTab), railSlot_)),
      content_(content) {
    setObjectName(QStringLiteral("dashboardSurface"));
    railSlot_->setFixedWidth(int(sidebar_metrics::railWidth));
    railSlot_->installEventFilter(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(railSlot_);
    row->addWidget(content_, 1);
}

void DashboardSurface::setSlotWidth(int width) {
    railSlot_->setFixedWidth(width);
    railSlot_->setVisible(width > 0 || showsSidebar_);
    // The rail keeps its width and is moved: its trailing edge on the slot's.
    sidebar_->setGeometry(width - int(sidebar_metrics::railWidth), 0, int(sidebar_metrics::railWidth), railSlot_->height());
}

bool DashboardSurface::eventFilter(QObject* watched, QEvent* event) {
    if (watched == railSlot_ && event->type() == QEvent::Resize) setSlotWidth(railSlot_->width());
    return QWidget::eventFilter(watched, event);
}

void DashboardSurface::setShowsSidebar(bool shows) {
    if (shows == showsSidebar_) return;
    showsSidebar_ = shows;
    const int full = int(sidebar_metrics::railWidth);
    const int duration = isVisible() ? motionDuration(Motion::quick().durationMs) : 0;
    if (slide_) slide_->stop();
    // Hiding removes the rail's Ctrl+digit monitor; showing installs it again.
    if (shows) {
        railSlot_->show();
        sidebar_->show();
    }
    if (duration == 0) {
        setSlotWidth(shows ? full : 0);
        if (!shows) sidebar_->hide();
        return;
    }
    if (!slide_) {
        slide_ = new QVariantAnimation(this);
        slide_->setEasingCurve(Motion::quick().curve);
        connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setSlotWidth(value.toInt()); });
        connect(slide_, &QVariantAnimation::finished, this, [this] {
            if (!showsSidebar_) sidebar_->hide();
        });
    }
    slide_->setDuration(duration);
    slide_->setStartValue(railSlot_->width() * int(railSlot_->isVisible()));
    slide_->setEndValue(shows ? full : 0);
    slide_->start();
}

}  // namespace tarnwick
