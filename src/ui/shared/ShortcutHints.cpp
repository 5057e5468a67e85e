#include "ui/shared/ShortcutHints.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QtMath>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/MotionPresets.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick {
namespace {

constexpr const char* kShortcutHintsProperty = "tarnwickShortcutHints";
constexpr qreal kBadgePaddingX = 3;
constexpr qreal kBadgePaddingY = 1;
constexpr qreal kBadgeHiddenScale = 0.00001;
constexpr int kBadgeTransitionMs = 200;

// The application-wide modifier monitor. Owned by the application, so it
// stays for the process even when the state it reports to is released.
class ShortcutHintEventFilter final : public QObject {
public:
    ShortcutHintEventFilter(ShortcutHintState::ModifierHandler handler, QObject* parent)
        : QObject(parent), handler_(std::move(handler)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (isModifierKey(key->key())) {
                // The event's modifiers may or may not include the key being
                // pressed or released; the key itself decides for Ctrl.
                const bool ctrlDown = key->key() == Qt::Key_Control ? type == QEvent::KeyPress
                                                                     : key->modifiers().testFlag(Qt::ControlModifier);
                handler_(ctrlDown);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ShortcutHintState::ModifierHandler handler_;
};

}  // namespace

bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Control:
        case Qt::Key_Shift:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_CapsLock:
            return true;
        default:
            return false;
    }
}

void installShortcutHintMonitor(ShortcutHintState& state) {
    state.start([](ShortcutHintState::ModifierHandler handler) -> std::shared_ptr<void> {
        auto* filter = new ShortcutHintEventFilter(std::move(handler), qApp);
        qApp->installEventFilter(filter);
        return std::make_shared<QPointer<QObject>>(filter);
    });
}

ShortcutHintState& shortcutHintState(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kShortcutHintsProperty);
        if (value.isValid()) return *static_cast<ShortcutHintState*>(value.value<void*>());
    }
    return ShortcutHintState::defaultState();
}

void provideShortcutHintState(QWidget* widget, ShortcutHintState& state) {
    widget->setProperty(kShortcutHintsProperty, QVariant::fromValue<void*>(&state));
}

ShortcutHintBadge::ShortcutHintBadge(QString key, QWidget* parent) : QWidget(parent), key_(std::move(key)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QWidget::setVisible(false);
}

void ShortcutHintBadge::setKey(const QString& key) {
    key_ = key;
    updateGeometry();
    update();
}

void ShortcutHintBadge::setShown(bool shown, bool animated) {
    if (shown == shown_) return;
    shown_ = shown;
    if (transition_) transition_->stop();
    const int duration = animated ? motionDuration(kBadgeTransitionMs) : 0;
    if (shown) QWidget::setVisible(true);
    if (duration == 0) {
        presence_ = shown ? 1 : 0;
        QWidget::setVisible(shown);
        update();
        return;
    }
    if (!transition_) {
        transition_ = new QVariantAnimation(this);
        transition_->setEasingCurve(easeInOutCurve());
        connect(transition_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            presence_ = value.toReal();
            update();
        });
        connect(transition_, &QVariantAnimation::finished, this, [this] {
            if (!shown_) QWidget::setVisible(false);
        });
    }
    transition_->setDuration(duration);
    transition_->setStartValue(presence_);
    transition_->setEndValue(shown ? 1.0 : 0.0);
    transition_->start();
}

QSize ShortcutHintBadge::sizeHint() const {
    const QFontMetricsF metrics(tokens::mono10Medium());
    return {qCeil(metrics.horizontalAdvance(key_) + 2 * kBadgePaddingX), qCeil(metrics.height() + 2 * kBadgePaddingY)};
}

void ShortcutHintBadge::paintEvent(QPaintEvent*) {
    if (presence_ <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(presence_);
    const QRectF box = rect();
    const qreal scale = kBadgeHiddenScale + (1 - kBadgeHiddenScale) * presence_;
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-box.center());
    paintTintedPill(painter, box, tokens::teal(), TWPillShape::rounded, TWPillStrength::standard, true);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::teal());
    painter.drawText(box, Qt::AlignCenter, key_);
}

}  // namespace tarnwick
