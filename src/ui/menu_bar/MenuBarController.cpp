#include "ui/menu_bar/MenuBarController.hpp"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

#include "menu_bar/MenuBarWPMProvider.hpp"
#include "ui/menu_bar/SystemAppearance.hpp"
#include "ui/shared/AccessiblePopups.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/TarnwickLogo.hpp"

namespace tarnwick {

namespace {

// A press on the tray icon closes an open popup (it is outside it) before the
// icon reports the click; a click this soon after the close was that press.
constexpr qint64 kSameClickMs = 250;

// The popup's window: frameless, closes on any press outside it.
class PopoverWindow final : public QWidget {
public:
    explicit PopoverWindow(std::function<void()> onHide)
        : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
          onHide_(std::move(onHide)) {
        setObjectName(QStringLiteral("menuBar.popover"));
        setAccessibleName(QStringLiteral("Tarnwick"));
        setAttribute(Qt::WA_TranslucentBackground);
        AccessiblePopups::add(this);  // screen readers reach its rows
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }

protected:
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        if (onHide_) onHide_();
    }

private:
    std::function<void()> onHide_;
};

}  // namespace

MenuBarController::MenuBarController(Dependencies dependencies, MenuBarAppearanceMode appearanceMode, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)), appearanceMode_(appearanceMode) {
    if (!deps_.trayAvailable) deps_.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    if (!deps_.steadyMs) {
        deps_.steadyMs = [] {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            return std::int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
        };
    }
    popover_ = new PopoverWindow([this] { popoverClosedAt_ = deps_.steadyMs(); });
}

MenuBarController::~MenuBarController() {
    tearDown();
    delete popover_.data();
}

QString MenuBarController::titleFor(std::optional<int> wpm) {
    return QStringLiteral("Output ") + QString::number(wpm.value_or(0)) + QStringLiteral(" WPM");
}

QImage MenuBarController::renderIcon(int wpm) {
    QImage image(kIconPixels, kIconPixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillPath(tarnwickLogoPath(QRectF(6, 0, 52, 40)), tokens::teal());
    // The figure on a dark badge across the bottom, readable on light and dark trays.
    const QRectF badge(0, 30, kIconPixels, kIconPixels - 30);
    painter.fillPath(continuousRoundedRect(badge, 8), QColor(16, 22, 26, 235));
    const QString text = QString::number(wpm);
    QFont font = tokens::system16Bold();
    font.setPixelSize(text.size() > 3 ? 20 : 28);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
    painter.end();
    return image;
}

bool MenuBarController::darkScheme() const {
    return menuBarIsDark(appearanceMode_, deps_.systemAppearance && deps_.systemAppearance->isDark());
}

void MenuBarController::setUp() {
    if (statusItem_ || tornDown_) return;
    statusItem_ = new QSystemTrayIcon(this);
    statusItem_->setObjectName(QStringLiteral("menuBar.statusItem"));
    connect(statusItem_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Either button opens the popup; there is no context menu.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) togglePopover();
    });
    refreshTitle();
    statusItem_->show();
    configurePopoverContent();
    if (deps_.systemAppearance) {
        connect(deps_.systemAppearance, &SystemAppearance::changed, this, [this] {
            if (appearanceMode_ == MenuBarAppearanceMode::automatic) configurePopoverContent();
        });
    }
    // The title follows the provider by polling, five times a second.
    titleTimer_ = new QTimer(this);
    titleTimer_->setInterval(kTitleRefreshMs);
    connect(titleTimer_, &QTimer::timeout, this, &MenuBarController::refreshTitle);
    titleTimer_->start();
    trayTimer_ = new QTimer(this);
    trayTimer_->setInterval(kTrayCheckMs);
    connect(trayTimer_, &QTimer::timeout, this, &MenuBarController::checkTrayAvailability);
    trayTimer_->start();
    checkTrayAvailability();
}

void MenuBarController::refreshTitle() {
    if (!statusItem_) return;
    const auto wpm = deps_.view.wpmProvider->wpm();
    const QString title = titleFor(wpm);
    if (title == title_) return;
    title_ = title;
    ++iconRedraws_;
    statusItem_->setIcon(QIcon(QPixmap::fromImage(renderIcon(wpm.value_or(0)))));
    statusItem_->setToolTip(title);
}

void MenuBarController::checkTrayAvailability() {
    const bool shown = statusItem_ && deps_.trayAvailable();
    if (!shown && isPopoverShown()) popover_->hide();
    const bool first = !trayChecked_;
    trayChecked_ = true;
    if (shown == statusItemShown_ && !first) return;
    statusItemShown_ = shown;
    if (deps_.statusItemChanged) deps_.statusItemChanged(shown);
}

void MenuBarController::configurePopoverContent() {
    if (!popover_) return;
    const bool wasShown = popover_->isVisible();
    if (view_) {
        dismissConnection_ = {};
        delete view_.data();
    }
    view_ = new MenuBarView(deps_.view, darkScheme(), popover_);
    dismissConnection_ = view_->dismissRequested.connect([this] {
        if (popover_) popover_->hide();
    });
    popover_->layout()->addWidget(view_);
    if (wasShown) view_->show();
}

void MenuBarController::setAppearanceMode(MenuBarAppearanceMode mode) {
    if (mode == appearanceMode_) return;
    appearanceMode_ = mode;
    configurePopoverContent();
}

bool MenuBarController::isPopoverShown() const { return popover_ && popover_->isVisible(); }

void MenuBarController::togglePopover() {
    if (!statusItem_ || !popover_) return;
    if (popover_->isVisible()) {
        popover_->hide();
        return;
    }
    if (popoverClosedAt_ && deps_.steadyMs() - *popoverClosedAt_ < kSameClickMs) return;
    positionPopover();
    popover_->show();
    popover_->raise();
    popover_->activateWindow();
}

void MenuBarController::positionPopover() {
    if (view_) view_->bringUpToDate();
    popover_->adjustSize();
    const QSize size = popover_->sizeHint().expandedTo(popover_->size());
    const QRect icon = statusItem_->geometry();
    const QPoint anchor = icon.isValid() ? icon.bottomLeft() : QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(icon.isValid() ? icon.center() : anchor);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(anchor, size);
    QPoint origin = anchor;
    // Below the item, else above it; always on screen.
    if (origin.y() + size.height() > area.bottom()) {
        origin.setY((icon.isValid() ? icon.top() : anchor.y()) - size.height());
    }
    origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    origin.setY(std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    popover_->move(origin);
}

void MenuBarController::tearDown() {
    if (tornDown_) return;
    tornDown_ = true;
    if (titleTimer_) titleTimer_->stop();
    if (trayTimer_) trayTimer_->stop();
    if (deps_.systemAppearance) disconnect(deps_.systemAppearance, nullptr, this, nullptr);
    if (popover_) popover_->hide();
    if (statusItem_) {
        statusItem_->hide();
        delete statusItem_.data();
    }
    if (statusItemShown_) {
        statusItemShown_ = false;
        if (deps_.statusItemChanged) deps_.statusItemChanged(false);
    }
}

}  // namespace tarnwick
