#include "ui/shared/FloatingPanel.hpp"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick {

namespace {

FloatingRect floatingRectOf(const QRect& rect) { return {double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())}; }

}  // namespace

// The window manager leaves the window alone, as it does tooltips and menus on
// X: a managed panel gets a frame of its own each time it shows, and xcompmgr
// with shadows can shade such a frame (the first of a run, as seen) and leave
// the shade on the windows beneath once the panel has gone.
FloatingPanel::FloatingPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::NoDropShadowWindowHint | Qt::BypassWindowManagerHint),
      container_(new QWidget(this)) {
    setObjectName(QStringLiteral("floatingPanel"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    // Where the desktop cannot blend, a translucent window shows black in its
    // clear parts: the window is opaque then and a mask cuts its corners.
    setAttribute(Qt::WA_TranslucentBackground, compositorRunning());
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    container_->setAttribute(Qt::WA_NoSystemBackground);
}

FloatingPanel::~FloatingPanel() {
    removeClickMonitor();
    releaseAnchor();
}

std::optional<FloatingSize> FloatingPanel::setContent(QWidget* content, const FloatingPanelLook& look) {
    // A layout's hint can exceed the size its widget is held to (a fixed
    // width with a long name in it); the panel takes the size the content gets.
    QSize hint = content->sizeHint().boundedTo(content->maximumSize()).expandedTo(content->minimumSize());
    // Wrapped text needs the height it takes at that width.
    if (content->hasHeightForWidth() && hint.width() > 0)
        hint.setHeight(std::max(hint.height(), content->heightForWidth(hint.width())));
    const std::optional<FloatingSize> fitted = fittedPanelSize({double(hint.width()), double(hint.height())});
    if (!fitted) return std::nullopt;
    for (QWidget* old : container_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete old;
    look_ = look;
    const QSize inner(int(fitted->width), int(fitted->height));
    const QMargins& pad = look_.padding;
    content->setParent(container_);
    // The surface under the content is the window's: content paints nothing behind itself.
    content->setAutoFillBackground(false);
    content->setGeometry(0, 0, inner.width(), inner.height());
    container_->setGeometry(pad.left(), pad.top(), inner.width(), inner.height());
    content->show();
    updateShape();
    update();
    return FloatingSize{double(inner.width() + pad.left() + pad.right()),
                        double(inner.height() + pad.top() + pad.bottom())};
}

void FloatingPanel::setAnchor(QWidget* anchor) {
    if (anchor == anchor_ && (!anchor || anchor->window() == anchorWindow_)) return;
    releaseAnchor();
    anchor_ = anchor;
    if (!anchor) return;
    anchor->installEventFilter(this);
    // Emitted as the anchor's destruction begins, before its children go.
    anchorDestroyed_ = connect(anchor, &QObject::destroyed, this, [this] { loseAnchor(); });
    anchorWindow_ = anchor->window();
    if (anchorWindow_ && anchorWindow_ != anchor) anchorWindow_->installEventFilter(this);
}

void FloatingPanel::releaseAnchor() {
    disconnect(anchorDestroyed_);
    if (anchor_) anchor_->removeEventFilter(this);
    if (anchorWindow_) anchorWindow_->removeEventFilter(this);
    anchor_.clear();
    anchorWindow_.clear();
}

void FloatingPanel::loseAnchor() {
    releaseAnchor();
    Q_EMIT anchorLost();
}

FloatingSize FloatingPanel::currentSize() const { return {double(width()), double(height())}; }

void FloatingPanel::setFrame(const FloatingRect& frame) {
    setGeometry(int(std::lround(frame.x)), int(std::lround(frame.y)), int(std::lround(frame.width)),
                int(std::lround(frame.height)));
}

void FloatingPanel::setOrigin(FloatingPoint origin) { move(int(std::lround(origin.x)), int(std::lround(origin.y))); }

void FloatingPanel::orderFront() {
    show();
    raise();
}

void FloatingPanel::orderOut() {
    hide();
    releaseAnchor();
}

std::vector<FloatingScreen> FloatingPanel::screens() const {
    std::vector<FloatingScreen> result;
    for (QScreen* screen : QGuiApplication::screens())
        result.push_back({floatingRectOf(screen->geometry()), floatingRectOf(screen->availableGeometry())});
    return result;
}

std::size_t FloatingPanel::mainScreenIndex() const {
    const qsizetype index = QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen());
    return index < 0 ? 0 : std::size_t(index);
}

void FloatingPanel::installClickMonitor(std::function<void(bool onPanel)> onLeftMouseDown) {
    removeClickMonitor();
    clickMonitor_ = std::move(onLeftMouseDown);
    qApp->installEventFilter(this);
}

void FloatingPanel::removeClickMonitor() {
    if (!clickMonitor_) return;
    clickMonitor_ = nullptr;
    if (qApp) qApp->removeEventFilter(this);
}

bool FloatingPanel::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (anchor_ && watched == anchor_ && type == QEvent::Hide) {
        loseAnchor();
    } else if (anchorWindow_ && watched == anchorWindow_ && type == QEvent::Hide) {
        loseAnchor();
    } else if (anchorWindow_ && watched == anchorWindow_ && type == QEvent::WindowDeactivate &&
               !qobject_cast<FloatingPanel*>(QApplication::activeWindow())) {
        // A desktop that hands the activation to a floating window itself
        // (they never ask for it) leaves the anchor's window in charge.
        loseAnchor();
    }
    // A press reaches its window first and then the widgets under it; the
    // window's copy is seen exactly once per press.
    if (clickMonitor_ && type == QEvent::MouseButtonPress && watched->isWindowType() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const bool onPanel = watched == windowHandle();
        // The monitor may remove itself: run a copy.
        const auto monitor = clickMonitor_;
        monitor(onPanel);
    }
    return false;  // every event goes on to its target
}

void FloatingPanel::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    Q_EMIT hoverChanged(true);
}

void FloatingPanel::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    Q_EMIT hoverChanged(false);
}

void FloatingPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect inner = rect().marginsRemoved(look_.padding);
    container_->setGeometry(inner);
    for (QWidget* content : container_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        content->setGeometry(QRect(QPoint(0, 0), inner.size()));
    updateShape();
}

void FloatingPanel::updateShape() {
    if (isTranslucent() || width() <= 0 || height() <= 0) return;
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()), look_.cornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

FloatingPanelLook FloatingPanelLook::popover() {
    FloatingPanelLook look;
    look.cornerRadius = 12;
    // The stand-in for the thin material, translucent as it is over a blur.
    look.fill = tokens::withOpacity(tokens::backgroundDeep(), 0.78);
    return look;
}

QColor FloatingPanel::surfaceColor() const {
    QColor fill = look_.fill.isValid() ? look_.fill : tokens::backgroundDeep();
    if (fill.alpha() < 255) {
        const QColor under = tokens::backgroundBase();
        const float a = fill.alphaF();
        fill = QColor::fromRgbF(fill.redF() * a + under.redF() * (1 - a), fill.greenF() * a + under.greenF() * (1 - a),
                                fill.blueF() * a + under.blueF() * (1 - a));
    }
    return fill;
}

void FloatingPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    if (isTranslucent()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillPath(continuousRoundedRect(frame, look_.cornerRadius), surfaceColor());
    } else {
        // Opaque to the edge: the mask gives the corners their shape.
        painter.fillRect(rect(), surfaceColor());
    }
    const QColor border = look_.border.isValid() ? look_.border : tokens::white08();
    strokeInnerHalf(painter, frame, look_.cornerRadius, QPen(border, 2 * look_.borderWidth));
}

QtOneShotTimer::QtOneShotTimer() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (auto work = std::exchange(work_, nullptr)) work();
    });
}

void QtOneShotTimer::schedule(double seconds, std::function<void()> work) {
    work_ = std::move(work);
    timer_.start(int(std::lround(seconds * 1000)));
}

void QtOneShotTimer::cancel() {
    timer_.stop();
    work_ = nullptr;
}

}  // namespace tarnwick
