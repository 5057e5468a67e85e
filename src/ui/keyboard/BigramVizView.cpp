#include "ui/keyboard/BigramVizView.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/keyboard/KeyCapView.hpp"
#include "ui/keyboard/MovementConnectorView.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick {
namespace {

using Phase = BigramVizInteractionModel::Phase;

constexpr qreal kVizColumnWidth = 58;
constexpr qreal kVizCapAreaHeight = 54;
constexpr qreal kVizCapSize = 44;
constexpr qreal kVizColumnSpacing = 6;
constexpr qreal kVizLabelHeight = 13;
constexpr qreal kVizRowSpacing = 10;
constexpr qreal kVizRowPadding = 2;
constexpr qreal kVizRingSize = 52;
constexpr int kVizModelAnimationMs = 250;
constexpr int kVizBreathMs = 1200;

QFont vizLabelFont() {
    return withLetterSpacing(tokens::mono10Semibold(), 0.8);
}

QColor vizAlpha(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

}  // namespace

BigramVizInteractionModel BigramVizInteractionModel::advanced(BigramVizKey key) const {
    if (phase == Phase::idle && key == BigramVizKey::from) return {Phase::firstPressed, 0.5};
    if (phase == Phase::firstPressed && key == BigramVizKey::to) return {Phase::bothPressed, 1.0};
    return *this;
}

std::optional<BigramVizKey> BigramVizInteractionModel::expectedKey() const {
    if (phase == Phase::idle) return BigramVizKey::from;
    if (phase == Phase::firstPressed) return BigramVizKey::to;
    return std::nullopt;
}

BigramVizView::BigramVizView(Input input, QWidget* parent) : QWidget(parent), input_(std::move(input)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (QTimer* timer : {&inactivityTimer_, &completeTimer_, &resetTimer_, &pulseTimer_}) timer->setSingleShot(true);
    inactivityTimer_.setInterval(kInactivityResetMs);
    completeTimer_.setInterval(kCompleteAfterMs);
    resetTimer_.setInterval(kResetAfterCompleteMs);
    pulseTimer_.setInterval(16);
    connect(&inactivityTimer_, &QTimer::timeout, this, [this] {
        if (model_.phase == Phase::firstPressed) setModel({Phase::idle, 0});
    });
    connect(&completeTimer_, &QTimer::timeout, this, [this] {
        if (model_.phase == Phase::bothPressed) setModel({Phase::complete, 1.0});
        resetTimer_.start();
    });
    connect(&resetTimer_, &QTimer::timeout, this, [this] { resetInteraction(); });
    connect(&pulseTimer_, &QTimer::timeout, this, [this] {
        pulseExpanded_ = true;
        breath_.start();
        update();
    });
    // One breath in and out; the ring's look follows the eased value.
    breath_.setStartValue(0.0);
    breath_.setKeyValueAt(0.5, 1.0);
    breath_.setEndValue(0.0);
    breath_.setDuration(2 * kVizBreathMs);
    breath_.setLoopCount(-1);
    connect(&breath_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    arc_.setEasingCurve(QEasingCurve::OutCubic);
    arc_.setStartValue(0.0);
    arc_.setEndValue(0.0);
    connect(&arc_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setAccessibleName(QStringLiteral("Key pair %1 then %2")
                          .arg(QString::fromStdString(input_.from).toUpper(), QString::fromStdString(input_.to).toUpper()));
    publishState();
}

BigramVizView::~BigramVizView() { removeKeyMonitor(); }

QSize BigramVizView::sizeHint() const {
    const int width = int(2 * kVizColumnWidth + 2 * kVizRowSpacing + kMovementGlyphWidth);
    const int height = int(2 * kVizRowPadding + kVizCapAreaHeight + kVizColumnSpacing + kVizLabelHeight);
    return QSize(width, height);
}

void BigramVizView::setReduceMotion(std::optional<bool> reduce) {
    reduceMotion_ = reduce;
    restartPulse();
    update();
}

bool BigramVizView::reduceMotion() const { return reduceMotion_.value_or(motionReduced()); }

double BigramVizView::displayedArcProgress() const {
    if (reduceMotion()) return 1.0;
    return arc_.state() == QAbstractAnimation::Running ? arc_.currentValue().toDouble() : model_.arcProgress;
}

void BigramVizView::setInput(Input input) {
    if (input_ == input) return;
    input_ = std::move(input);
    setAccessibleName(QStringLiteral("Key pair %1 then %2")
                          .arg(QString::fromStdString(input_.from).toUpper(), QString::fromStdString(input_.to).toUpper()));
    resetInteraction();
    held_.clear();
    if (monitoring_) {
        removeKeyMonitor();
        installKeyMonitor();
    }
    restartPulse();
    update();
}

QString BigramVizView::normalizedKeyCharacter(const QString& character) {
    const QString upper = character.toUpper();
    if (upper.isEmpty()) return QStringLiteral(" ");
    // The first user-perceived character: a surrogate pair stays whole.
    const int length = upper.at(0).isHighSurrogate() && upper.size() > 1 ? 2 : 1;
    return upper.left(length);
}

std::optional<BigramVizKey> BigramVizView::matchKey(const QString& typed, bool isKeyUp, const Input& input,
                                                    Phase phase, const std::set<BigramVizKey>& held) {
    if (typed.isEmpty()) return std::nullopt;
    const QString c = normalizedKeyCharacter(typed);
    const QString from = normalizedKeyCharacter(QString::fromStdString(input.from));
    const QString to = normalizedKeyCharacter(QString::fromStdString(input.to));
    if (isKeyUp) {
        if (held.contains(BigramVizKey::from) && c == from) return BigramVizKey::from;
        if (held.contains(BigramVizKey::to) && c == to) return BigramVizKey::to;
    }
    if (c == to) {
        if (c == from) return phase == Phase::firstPressed ? BigramVizKey::to : BigramVizKey::from;
        return BigramVizKey::to;
    }
    if (c == from) return BigramVizKey::from;
    return std::nullopt;
}

QString BigramVizView::fingerLabel(FingerID finger) {
    switch (finger) {
    case FingerID::leftPinky: case FingerID::rightPinky: return QStringLiteral("PINKY");
    case FingerID::leftRing: case FingerID::rightRing: return QStringLiteral("RING");
    case FingerID::leftMiddle: case FingerID::rightMiddle: return QStringLiteral("MIDDLE");
    case FingerID::leftIndex: case FingerID::rightIndex: return QStringLiteral("INDEX");
    case FingerID::leftThumb: case FingerID::rightThumb: return QStringLiteral("THUMB");
    }
    return {};
}

QColor BigramVizView::fingerAccent(FingerID finger) {
    switch (finger) {
    case FingerID::leftPinky: case FingerID::rightPinky: return QColor(79, 209, 197);
    case FingerID::leftRing: case FingerID::rightRing: return QColor(122, 166, 227);
    case FingerID::leftMiddle: case FingerID::rightMiddle: return QColor(179, 157, 219);
    case FingerID::leftIndex: case FingerID::rightIndex: return QColor(236, 201, 75);
    case FingerID::leftThumb: case FingerID::rightThumb: return QColor(154, 163, 168);
    }
    return {};
}

bool BigramVizView::shouldPulse(BigramVizKey key) const {
    return model_.expectedKey() == key && !held_.contains(key);
}

void BigramVizView::handleKeyEvent(const QKeyEvent& event) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return;
    const bool isUp = event.type() == QEvent::KeyRelease;
    const auto key = matchKey(event.text(), isUp, input_, model_.phase, held_);
    if (!key) return;
    if (isUp) {
        if (held_.erase(*key)) {
            publishState();
            update();
        }
        return;
    }
    if (event.isAutoRepeat()) return;
    if (held_.insert(*key).second) {
        publishState();
        update();
    }
    advance(*key);
}

void BigramVizView::advance(BigramVizKey key) {
    const Phase before = model_.phase;
    const BigramVizInteractionModel next = model_.advanced(key);
    if (next == model_) return;
    setModel(next);
    if (before == Phase::idle) {
        inactivityTimer_.start();  // restarts a pending one
    } else if (before == Phase::firstPressed) {
        inactivityTimer_.stop();
        resetTimer_.stop();
        completeTimer_.start();
    }
}

void BigramVizView::resetInteraction() {
    inactivityTimer_.stop();
    completeTimer_.stop();
    resetTimer_.stop();
    setModel({Phase::idle, 0});
}

void BigramVizView::setModel(BigramVizInteractionModel model) {
    if (model_ == model) return;
    const std::optional<BigramVizKey> expectedBefore = model_.expectedKey();
    const double shownArc = displayedArcProgress();
    model_ = model;
    arc_.stop();
    if (!reduceMotion() && shownArc != model_.arcProgress) {
        arc_.setStartValue(shownArc);
        arc_.setEndValue(model_.arcProgress);
        arc_.setDuration(motionDuration(kVizModelAnimationMs));
        arc_.start();
    }
    if (model_.expectedKey() != expectedBefore) restartPulse();
    publishState();
    update();
}

void BigramVizView::restartPulse() {
    pulseTimer_.stop();
    breath_.stop();
    pulseExpanded_ = false;
    if (model_.expectedKey() && !reduceMotion() && isVisible()) pulseTimer_.start();
    update();
}

void BigramVizView::cancelAllTasks() {
    inactivityTimer_.stop();
    completeTimer_.stop();
    resetTimer_.stop();
    pulseTimer_.stop();
    breath_.stop();
}

void BigramVizView::installKeyMonitor() {
    if (monitoring_ || !qApp) return;
    qApp->installEventFilter(this);
    monitoring_ = true;
}

void BigramVizView::removeKeyMonitor() {
    if (!monitoring_) return;
    if (qApp) qApp->removeEventFilter(this);
    monitoring_ = false;
}

bool BigramVizView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool seen = event == lastEvent_ && key->timestamp() == lastEventStamp_ && event->type() == lastEventType_;
        lastEvent_ = event;
        lastEventStamp_ = key->timestamp();
        lastEventType_ = event->type();
        if (!seen && watched->isWidgetType()) handleKeyEvent(*key);
    }
    return QWidget::eventFilter(watched, event);
}

void BigramVizView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    installKeyMonitor();
    restartPulse();
}

void BigramVizView::hideEvent(QHideEvent* event) {
    removeKeyMonitor();
    cancelAllTasks();
    pulseExpanded_ = false;
    QWidget::hideEvent(event);
}

void BigramVizView::publishState() {
    static constexpr const char* kPhaseNames[] = {"idle", "firstPressed", "bothPressed", "complete"};
    setProperty("phase", QString::fromLatin1(kPhaseNames[int(model_.phase)]));
    setAccessibleDescription(QString::fromLatin1(kPhaseNames[int(model_.phase)]));
}

void BigramVizView::paintKeyColumn(QPainter& painter, const QRectF& column, BigramVizKey key) {
    const bool isFrom = key == BigramVizKey::from;
    const FingerID finger = isFrom ? input_.fromFinger : input_.toFinger;
    const QColor accent = fingerAccent(finger);
    const QRectF area(column.left(), column.top(), kVizColumnWidth, kVizCapAreaHeight);
    const QPointF centre = area.center();

    if (shouldPulse(key)) {
        qreal strokeAlpha = 0.22, scale = 1.02, shadowAlpha = 0.16, shadowRadius = 7;
        if (!reduceMotion()) {
            const qreal t = pulseExpanded_ ? QEasingCurve(QEasingCurve::InOutSine).valueForProgress(
                                                 breath_.currentValue().toDouble())
                                           : 0.0;
            strokeAlpha = 0.4 * t;
            scale = 1.0 + 0.04 * t;
            shadowAlpha = 0.28 * t;
            shadowRadius = 10 * t;
        }
        if (strokeAlpha > 0) {
            const QRectF ringRect(centre.x() - kVizRingSize * scale / 2, centre.y() - kVizRingSize * scale / 2,
                                  kVizRingSize * scale, kVizRingSize * scale);
            QPainterPath ring = continuousRoundedRect(ringRect, 15 * scale);
            if (shadowRadius > 0 && shadowAlpha > 0) {
                QPainterPathStroker stroker;
                stroker.setWidth(1.2 * scale);
                const QPainterPath outline = stroker.createStroke(ring);
                const QImage glow = renderShadow(outline, vizAlpha(accent, shadowAlpha), shadowRadius,
                                                 painter.device()->devicePixelRatioF());
                painter.drawImage(shadowOrigin(outline, shadowRadius), glow);
            }
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.strokePath(ring, QPen(vizAlpha(accent, strokeAlpha), 1.2 * scale));
            painter.restore();
        }
    }

    const bool pressed = held_.contains(key);
    const QRectF cap(centre.x() - kVizCapSize / 2, centre.y() - kVizCapSize / 2 + (pressed ? 2 : 0), kVizCapSize, kVizCapSize);
    const QString letter = QString::fromStdString(isFrom ? input_.from : input_.to).toUpper();
    KeyCapView::paint(painter, cap, letter, pressed, accent);

    // The finger's name, shrunk to fit down to 72 %.
    const QRectF label(column.left(), area.bottom() + kVizColumnSpacing, kVizColumnWidth, kVizLabelHeight);
    QFont font = vizLabelFont();
    const QString name = fingerLabel(finger);
    const qreal natural = QFontMetricsF(font).horizontalAdvance(name);
    if (natural > label.width()) font.setPixelSize(std::max(1, int(10 * std::max(0.72, label.width() / natural))));
    painter.setFont(font);
    painter.setPen(accent);
    painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(name, Qt::ElideRight, label.width()));
}

void BigramVizView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize natural = sizeHint();
    // Narrower than the two caps and the movement: the whole figure shrinks to the width.
    const qreal scale = std::min(1.0, width() / qreal(natural.width()));
    painter.translate(std::max(0.0, (width() - natural.width() * scale) / 2.0), 0);
    painter.scale(scale, scale);
    const qreal left = 0;
    const qreal top = kVizRowPadding;
    paintKeyColumn(painter, QRectF(left, top, kVizColumnWidth, natural.height()), BigramVizKey::from);
    painter.save();
    painter.translate(left + kVizColumnWidth + kVizRowSpacing, top + 2);
    MovementConnectorView::paint(painter, input_.movementType, displayedArcProgress(), reduceMotion());
    painter.restore();
    paintKeyColumn(painter, QRectF(left + kVizColumnWidth + 2 * kVizRowSpacing + kMovementGlyphWidth, top, kVizColumnWidth,
                                   natural.height()),
                   BigramVizKey::to);
}

}  // namespace tarnwick
