#include "ui/update/UpdateWindow.hpp"

#include <QKeyEvent>
#include <QPainter>

#include "ui/shared/Buttons.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

namespace {

constexpr int kUpdateWindowWidth = 380;
constexpr int kUpdateWindowHeight = 176;
constexpr qreal kUpdateWindowPadding = 20;
constexpr qreal kUpdateIconSize = 28;

}  // namespace

UpdateWindow::UpdateWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog),
      closeButton_(new ActionButton(ActionButton::Content(QStringLiteral("OK")), false, [this] { close(); }, this)) {
    setObjectName(QStringLiteral("updateWindow"));
    setWindowTitle(QStringLiteral("Update Available"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(sizeHint());
    closeButton_->setObjectName(QStringLiteral("updateWindowOK"));
    showAvailable(QString(), QString());
}

void UpdateWindow::showAvailable(const QString& displayVersion, const QString& runningVersion) {
    setTexts(State::available,
             displayVersion.isEmpty() ? QStringLiteral("A new version of Tarnwick is available")
                                      : QStringLiteral("Tarnwick %1 is available").arg(displayVersion),
             runningVersion.isEmpty()
                 ? QStringLiteral("Tarnwick only tells you about new versions: install it with your package manager.")
                 : QStringLiteral("You have version %1. Tarnwick only tells you about new versions: install it with "
                                  "your package manager.")
                       .arg(runningVersion));
}

void UpdateWindow::showUpToDate(const QString& runningVersion) {
    setTexts(State::upToDate, QStringLiteral("Tarnwick is up to date"),
             QStringLiteral("Version %1 is the newest version.").arg(runningVersion));
}

void UpdateWindow::showCheckFailed(const QString& reason) {
    setTexts(State::failed, QStringLiteral("Could not check for updates"), reason);
}

void UpdateWindow::setTexts(State state, QString headline, QString detail) {
    state_ = state;
    headline_ = std::move(headline);
    detail_ = std::move(detail);
    setWindowTitle(state_ == State::available ? QStringLiteral("Update Available") : QStringLiteral("Software Update"));
    setAccessibleName(headline_);
    setAccessibleDescription(detail_);
    update();
}

QSize UpdateWindow::sizeHint() const { return {kUpdateWindowWidth, kUpdateWindowHeight}; }

void UpdateWindow::resizeEvent(QResizeEvent*) {
    const QSize button = closeButton_->sizeHint();
    const int width = std::max(button.width(), 88);
    closeButton_->setGeometry(static_cast<int>(this->width() - kUpdateWindowPadding) - width,
                              static_cast<int>(height() - kUpdateWindowPadding) - button.height(), width,
                              button.height());
}

void UpdateWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), tokens::backgroundDeep());

    const QRectF icon(kUpdateWindowPadding, kUpdateWindowPadding, kUpdateIconSize, kUpdateIconSize);
    switch (state_) {
    case State::available:
        paintSymbol(painter, icon, "arrow.down.circle.fill", tokens::toneColor(TWStatusTone::info));
        break;
    case State::upToDate:
        paintSymbol(painter, icon, "checkmark.circle.fill", tokens::toneColor(TWStatusTone::success));
        break;
    case State::failed:
        paintSymbol(painter, icon, "exclamationmark.triangle.fill", tokens::toneColor(TWStatusTone::warning));
        break;
    }

    const qreal textLeft = icon.right() + 12;
    const qreal textWidth = width() - textLeft - kUpdateWindowPadding;
    painter.setFont(tokens::system16Bold());
    painter.setPen(tokens::white95());
    const QRectF headlineRect(textLeft, kUpdateWindowPadding, textWidth, kUpdateIconSize);
    painter.drawText(headlineRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(headline_, Qt::ElideRight, static_cast<int>(textWidth)));

    painter.setFont(tokens::system13Regular());
    painter.setPen(tokens::white70());
    painter.drawText(QRectF(textLeft, headlineRect.bottom() + 8, textWidth, 64), Qt::AlignLeft | Qt::TextWordWrap,
                     detail_);
}

void UpdateWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace tarnwick
