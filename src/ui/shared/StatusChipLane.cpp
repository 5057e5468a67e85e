#include "ui/shared/StatusChipLane.hpp"

#include <QHBoxLayout>

#include "ui/shared/StatusChipView.hpp"
#include "view_components/StatusChipCenter.hpp"

namespace tarnwick {

namespace {
constexpr int kChipSpacing = 8;
}

StatusChipLane::StatusChipLane(StatusChipCenter& center, QWidget* parent)
    : QWidget(parent), center_(center), row_(new QHBoxLayout(this)) {
    setObjectName(QStringLiteral("statusChipLane"));
    setAttribute(Qt::WA_TranslucentBackground);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(kChipSpacing);
    row_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A chip's button may change the centre from inside its own click: old
    // views are only hidden here and deleted once that click has returned.
    observation_ = center_.changed.connect([this] { rebuild(); });
    rebuild();
}

QList<StatusChipView*> StatusChipLane::chipViews() const {
    QList<StatusChipView*> views;
    for (int i = 0; i < row_->count(); ++i) {
        if (auto* view = qobject_cast<StatusChipView*>(row_->itemAt(i)->widget())) views.append(view);
    }
    return views;
}

int StatusChipLane::contentWidth() const {
    int width = 0;
    for (const StatusChipView* view : chipViews()) width += (width > 0 ? row_->spacing() : 0) + view->sizeHint().width();
    return width;
}

void StatusChipLane::setShowsIndependentChips(bool shows) {
    if (shows == showsIndependentChips_) return;
    showsIndependentChips_ = shows;
    rebuild();
}

void StatusChipLane::rebuild() {
    while (QLayoutItem* item = row_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto exclusive = center_.exclusiveChip();
    if (exclusive) row_->addWidget(new StatusChipView(*exclusive, StatusChipPresentation::standard, this));
    const auto presentation =
        exclusive ? StatusChipPresentation::titlebarCoexisting : StatusChipPresentation::standard;
    if (showsIndependentChips_) {
        for (const auto& chip : center_.independentChips()) row_->addWidget(new StatusChipView(chip, presentation, this));
    }
    updateGeometry();
}

}  // namespace tarnwick
