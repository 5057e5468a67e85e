#include "ui/shared/AccessibleTextRegion.hpp"

namespace tarnwick {

AccessibleTextRegion::AccessibleTextRegion(QWidget* parent) : QLabel(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
}

void AccessibleTextRegion::paintEvent(QPaintEvent*) {}

}  // namespace tarnwick
