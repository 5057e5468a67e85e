#include "ui/shared/FloatingPanel.hpp"

#include <cmath>

#include <QApplication>
#include <QMouseEvent>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include "ui/shared/Painting.hpp"
#include "ui/shared/Pills.hpp"

namespace tarnwick {

namespace {

FloatingRect floatingRectOf(const QRect& rect) { return {double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())}; }

}  // namespace

FloatingPanel::FloatingPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::NoDropShadowWindowHint),
      container_(new QWidget(this)) {
    setObjectName(QStringLiteral("floatingPanel"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground, compositorRunning());
    setFocusPolicy(Qt::NoFocus);
}

FloatingPanel::~FloatingPanel() { removeClickMonitor(); }

std::optional<FloatingSize> FloatingPanel::setContent(QWidget* content) {
    // A layout's hint can exceed the size its widget is held to (a fixed
    // width with a long name in it); the panel takes the size the content gets.
    const QSize hint = content->sizeHint().boundedTo(content->maximumSize()).expandedTo(content->minimumSize());
    const std::optional<FloatingSize> fitted = fittedPanelSize({double(hint.width()), double(hint.height())});
    if (!fitted) return std::nullopt;
    const QSize size(int(fitted->width), int(fitted->height));
    for (QWidget* old : container_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete old;
    container_->setGeometry(0, 0, size.width(), size.height());
    content->setParent(container_);
    content->setGeometry(0, 0, size.width(), size.height());
    content->show();
    return fitted;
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

void FloatingPanel::orderOut() { hide(); }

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
    // A press reaches its window first and then the widgets under it; the
    // window's copy is seen exactly once per press.
    if (clickMonitor_ && event->type() == QEvent::MouseButtonPress && watched->isWindowType() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const bool onPanel = watched == windowHandle();
        // The monitor may remove itself: run a copy.
        const auto monitor = clickMonitor_;
        monitor(onPanel);
    }
    return false;  // the press always goes on to its target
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
    container_->setGeometry(rect());
    for (QWidget* content : container_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) content->setGeometry(rect());
    // Without a compositor a translucent corner would show black: cut the
    // window to the surface's rounded shape instead.
    if (!compositorRunning()) {
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()), FloatingPanelSurface::cornerRadius);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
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
