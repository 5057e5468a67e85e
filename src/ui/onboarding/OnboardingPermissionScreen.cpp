#include "ui/onboarding/OnboardingPermissionScreen.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QTime>

#include <cmath>
#include <thread>

#include "ui/onboarding/OnboardingButton.hpp"
#include "ui/onboarding/OnboardingModel.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick {

namespace {

constexpr int kEntranceMs = 500;
constexpr double kLastEntranceDelay = 0.4;
constexpr double kUnrecordedNoteHeight = 40;  // two lines under the explanation


OnboardingButton::Look buttonLook() { return {0.20, 0.05, 0.50, false}; }

}  // namespace

OnboardingPermissionScreen::OnboardingPermissionScreen(Services services, std::function<void()> onGranted,
                                                       QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      onGranted_(std::move(onGranted)),
      keys_({[this](const OnboardingKeyMonitor::KeyDown& key) { handleKeyDown(key); }, {}}, this) {
    button_ = new OnboardingButton(QStringLiteral("Grant Access"), "lock.open", buttonLook(), this);
    button_->setOnClick([this] { pressButton(); });
    frames_.setInterval(33);
    connect(&frames_, &QTimer::timeout, this, [this] {
        const bool entering = appearedAt_.isValid() && appearedAt_.elapsed() < (kLastEntranceDelay * 1000 + kEntranceMs);
        if (!entering && !(hasClickedGrant_ && !isGranted_)) frames_.stop();
        button_->setReveal(entrance(kLastEntranceDelay));
        update();
    });
    poll_.setInterval(1000);
    connect(&poll_, &QTimer::timeout, this, [this] { checkTrust(); });
    setAccessibleName(QStringLiteral("Accessibility Permission"));
    if (services_.unrecordedNote) unrecordedNote_ = QString::fromStdString(services_.unrecordedNote());
    updateButton();
}

OnboardingPermissionScreen::~OnboardingPermissionScreen() { keys_.remove(); }

OnboardingPermissionScreen::State OnboardingPermissionScreen::state() const {
    if (isGranted_) return State::granted;
    return hasClickedGrant_ ? State::waiting : State::asking;
}

double OnboardingPermissionScreen::entrance(double delaySeconds) const {
    if (!appeared_) return 0;
    if (motionReduced() || !appearedAt_.isValid()) return 1;
    const double t = (appearedAt_.elapsed() - delaySeconds * 1000) / kEntranceMs;
    const double clamped = std::clamp(t, 0.0, 1.0);
    return 1 - (1 - clamped) * (1 - clamped);  // ease-out
}

void OnboardingPermissionScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    button_->placeCentredAt(QPointF(width() / 2.0, height() - 60 - 16));
}

void OnboardingPermissionScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!appeared_) {
        appeared_ = true;
        appearedAt_.start();
        frames_.start();
    }
    button_->placeCentredAt(QPointF(width() / 2.0, height() - 60 - 16));
    button_->setReveal(entrance(kLastEntranceDelay));
    checkTrust();
    keys_.install();
    if (hasClickedGrant_ && !isGranted_) poll_.start();
}

void OnboardingPermissionScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    keys_.remove();
    if (poll_.isActive()) {
        poll_.stop();
        checkTrust();
    }
}

void OnboardingPermissionScreen::checkTrust() {
    if (isGranted_ || !services_.isTrusted || !services_.isTrusted()) return;
    isGranted_ = true;
    poll_.stop();
    findRestartNote();
    updateButton();
    update();
}

void OnboardingPermissionScreen::grantAccess() {
    const bool first = !hasClickedGrant_;
    hasClickedGrant_ = true;
    if (services_.requestAccess) services_.requestAccess();
    checkTrust();
    if (!isGranted_) {
        // The desktop answers a request asynchronously: the poll picks it up.
        // Where a request cannot work, the help says why.
        const std::string blocked = services_.blockedReason ? services_.blockedReason() : std::string();
        if (!blocked.empty() && services_.openAccessibilitySettings) services_.openAccessibilitySettings();
        if (first) poll_.start();
        frames_.start();
    }
    updateButton();
    update();
}

void OnboardingPermissionScreen::pressButton() {
    if (services_.playKeyDown) services_.playKeyDown("\r");
    if (isGranted_) {
        if (onGranted_) onGranted_();
    } else {
        grantAccess();
    }
}

void OnboardingPermissionScreen::handleKeyDown(const OnboardingKeyMonitor::KeyDown& key) {
    if (!key.isReturn) return;
    if (isGranted_) {
        if (services_.playKeyDown) services_.playKeyDown("\r");
        if (onGranted_) onGranted_();
    } else {
        grantAccess();
    }
}

void OnboardingPermissionScreen::findRestartNote() {
    if (!services_.restartNote) return;
    QPointer<OnboardingPermissionScreen> self(this);
    std::thread([find = services_.restartNote, self] {
        const QString note = QString::fromStdString(find());
        QMetaObject::invokeMethod(qApp, [self, note] {
            if (!self) return;
            self->restartNote_ = note;
            self->updateButton();
            self->update();
        });
    }).detach();
}

void OnboardingPermissionScreen::updateButton() {
    // Screen readers hear the status row, then which programs are never recorded.
    QStringList description;
    if (isGranted_) {
        description << (restartNote_.isEmpty() ? QStringLiteral("Permission granted")
                                               : QStringLiteral("Permission granted. ") + restartNote_);
    } else if (hasClickedGrant_) {
        description << QStringLiteral("Waiting for permission...");
    }
    if (!unrecordedNote_.isEmpty()) description << unrecordedNote_;
    setAccessibleDescription(description.join(QLatin1Char(' ')));
    if (isGranted_) {
        button_->setTitle(QStringLiteral("Continue"), "arrow.right");
    } else {
        button_->setTitle(QStringLiteral("Grant Access"), "lock.open");
    }
}

void OnboardingPermissionScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!appeared_) return;
    // The header group, centred in the space above the button.
    const double noteHeight = unrecordedNote_.isEmpty() ? 0 : kUnrecordedNoteHeight;
    const double headerHeight = 44 + 24 + 28 + 24 + 60 + noteHeight + 24 + 20;
    const double top = std::max(0.0, (height() - 60 - 32 - headerHeight) / 2);
    const double cx = width() / 2.0;

    const auto element = [&](double delay) {
        const double t = entrance(delay);
        painter.setOpacity(t);
        return (1 - t) * 10;
    };
    double y = top;
    double dy = element(0.1);
    paintSymbol(painter, QRectF(cx - 22, y + dy, 44, 44), "lock.shield", onboarding::kAccent);
    y += 44 + 24;

    dy = element(0.2);
    painter.setFont(tokens::system22Bold());
    painter.setPen(onboarding::whiteAt(0.95));
    painter.drawText(QRectF(0, y + dy, width(), 28), Qt::AlignCenter, QStringLiteral("Accessibility Permission"));
    y += 28 + 24;

    dy = element(0.3);
    const QRectF block(cx - 200, y + dy, 400, 60);
    painter.setFont(tokens::system13Regular());
    painter.setPen(onboarding::whiteAt(0.60));
    painter.drawText(QRectF(block.left(), block.top(), block.width(), 18), Qt::AlignCenter,
                     QStringLiteral("Tarnwick needs Accessibility access to observe keystrokes."));
    painter.setFont(tokens::system12Regular());
    painter.setPen(onboarding::whiteAt(0.40));
    painter.drawText(QRectF(block.left(), block.top() + 26, block.width(), 16), Qt::AlignCenter,
                     QStringLiteral("Words are stored locally and encrypted — never sent anywhere."));
    painter.drawText(QRectF(block.left() - 40, block.top() + 44, block.width() + 80, 16), Qt::AlignCenter,
                     QStringLiteral("Grant Access switches on the desktop's accessibility support."));
    if (!unrecordedNote_.isEmpty()) {
        painter.drawText(QRectF(cx - 240, block.top() + 66, 480, kUnrecordedNoteHeight - 4),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, unrecordedNote_);
    }
    y += 60 + noteHeight + 24;

    painter.setOpacity(1);
    const QRectF status(0, y, width(), 20);
    if (isGranted_) {
        painter.setFont(tokens::system13Regular());
        const QString text = QStringLiteral("Permission granted");
        const double textWidth = QFontMetricsF(painter.font()).horizontalAdvance(text);
        const double left = cx - (16 + 8 + textWidth) / 2;
        paintSymbol(painter, QRectF(left, y + 2, 16, 16), "checkmark.circle.fill", onboarding::kAccent);
        painter.setPen(onboarding::kAccent);
        painter.drawText(QRectF(left + 24, y, textWidth + 2, 20), Qt::AlignVCenter | Qt::AlignLeft, text);
        if (!restartNote_.isEmpty()) {
            painter.setFont(tokens::system12Regular());
            painter.setPen(onboarding::whiteAt(0.60));
            painter.drawText(QRectF(cx - 240, y + 28, 480, 34), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                             restartNote_);
        }
    } else if (hasClickedGrant_) {
        painter.setFont(tokens::system12Regular());
        const QString text = QStringLiteral("Waiting for permission...");
        const double textWidth = QFontMetricsF(painter.font()).horizontalAdvance(text);
        const double left = cx - (12 + 8 + textWidth) / 2;
        // A small indeterminate spinner.
        const int angle = motionReduced() ? 0 : int((QTime::currentTime().msecsSinceStartOfDay() / 2) % 360);
        painter.setPen(QPen(onboarding::whiteAt(0.40), 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(left, y + 4, 12, 12), -angle * 16, 270 * 16);
        painter.drawText(QRectF(left + 20, y, textWidth + 2, 20), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

}  // namespace tarnwick
