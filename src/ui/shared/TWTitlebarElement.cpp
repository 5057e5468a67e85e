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
    return {width, std::max(kHeight, kTopPadding + content.height())};
}

void TWTitlebarElement::resizeEvent(QResizeEvent*) {
    const QSize hint = contentSize();
    const int room = std::max(0, int(width() - leadingInset_ - trailingInset_));
    content_->setGeometry(int(std::lround(leadingInset_)), kTopPadding, std::min(room, std::max(hint.width(), 0)),
                          std::max(hint.height(), 0));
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
