#include "ui/shared/TWTitlebarElement.hpp"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace tarnwick {

TWTitlebarElement::TWTitlebarElement(qreal leadingInset, qreal trailingInset, QWidget* content, QWidget* parent)
    : QWidget(parent), leadingInset_(leadingInset), trailingInset_(trailingInset), content_(content) {
    setObjectName(QStringLiteral("titlebarElement"));
    content_->setParent(this);
    content_->show();
    // The content's size changes with what it shows (chips come and go).
    content_->installEventFilter(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize TWTitlebarElement::contentSize() const {
    return content_->sizeHint().expandedTo(content_->minimumSize()).expandedTo(QSize(0, 0));
}

QSize TWTitlebarElement::sizeHint() const {
    const QSize content = content_->isHidden() ? QSize(0, 0) : contentSize();
    const int width = int(std::ceil(leadingInset_ + std::max(content.width(), 0) + trailingInset_));
    return {width, std::max(kHeight, content.height())};
}

// Content taller than the room under the top padding (the overview's 28-point
// controls) moves up rather than making the row, and with it the window, a
// point taller: the window's height would then depend on what the toolbar
// happened to show when it was last laid out.
int TWTitlebarElement::contentTop(int contentHeight) const {
    return std::clamp(height() - contentHeight, 0, kTopPadding);
}

void TWTitlebarElement::resizeEvent(QResizeEvent*) {
    const QSize hint = contentSize();
    const int room = std::max(0, int(width() - leadingInset_ - trailingInset_));
    const int contentHeight = std::max(hint.height(), 0);
    content_->setGeometry(int(std::lround(leadingInset_)), contentTop(contentHeight),
                          std::min(room, std::max(hint.width(), 0)), contentHeight);
}

bool TWTitlebarElement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show ||
                                event->type() == QEvent::Hide)) {
        updateGeometry();
        resizeEvent(nullptr);
    }
    return false;
}

}  // namespace tarnwick
