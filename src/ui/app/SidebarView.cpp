#include "ui/app/SidebarView.hpp"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "app/MainWindowShellLayout.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/MotionPresets.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "ui/shared/Symbols.hpp"
#include "ui/shared/TooltipAnchor.hpp"

namespace tarnwick {

namespace {

constexpr int kBadgeAnimationMs = 120;

QRectF toQRect(const Rect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

QString sidebarTooltip(SidebarTab tab) {
    return QStringLiteral("%1 (Ctrl+%2)")
        .arg(QString::fromUtf8(title(tab).data(), qsizetype(title(tab).size())),
             QString::fromUtf8(shortcutDigit(tab).data(), qsizetype(shortcutDigit(tab).size())));
}

}  // namespace

// The application-wide Ctrl+digit monitor: sees every key press before the
// focused widget does and swallows the ones that select a tab. A tab's own
// shortcut on the same keys (the Training tab's Ctrl+1…5) would take the press
// before any widget sees it, so the override asked first is claimed here and
// the press comes to this filter as a key press.
class SidebarShortcutFilter final : public QObject {
public:
    explicit SidebarShortcutFilter(SidebarView& sidebar) : QObject(qApp), sidebar_(&sidebar) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && sidebar_) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (const auto tab = SidebarView::tabForShortcut(key->key(), key->modifiers())) {
                if (type == QEvent::ShortcutOverride) {
                    key->accept();
                } else {
                    sidebar_->select(*tab);
                }
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<SidebarView> sidebar_;
};

// One tab's cell: takes the hover and the click and carries the tooltip;
// the rail paints it, so the badge may overlap its corner.
class SidebarNavItem final : public QWidget {
public:
    SidebarNavItem(SidebarView& rail, SidebarTab tab) : QWidget(&rail), rail_(rail), tab_(tab) {
        setObjectName(QStringLiteral("sidebarItem.") + QString::fromUtf8(rawValue(tab).data(), qsizetype(rawValue(tab).size())));
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QString::fromUtf8(title(tab).data(), qsizetype(title(tab).size())));
        new TooltipAnchor(this, sidebarTooltip(tab), QStringLiteral("sidebar.") + objectName(), std::nullopt,
                          TooltipStyle::help);
    }

protected:
    void enterEvent(QEnterEvent* event) override {
        rail_.setHovered(tab_);
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        if (rail_.hovered_ == tab_) rail_.setHovered(std::nullopt);
        QWidget::leaveEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override { pressed_ = event->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            rail_.select(tab_);
        }
        pressed_ = false;
    }

private:
    SidebarView& rail_;
    SidebarTab tab_;
    bool pressed_ = false;
};

SidebarView::SidebarView(ValueBinding<SidebarTab> selection, QWidget* parent)
    : QWidget(parent), selection_(std::move(selection)) {
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(int(sidebar_metrics::railWidth));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setAccessibleName(QStringLiteral("Sidebar"));
    for (SidebarTab tab : allSidebarTabs) items_[std::size_t(tab)] = new SidebarNavItem(*this, tab);
}

QWidget* SidebarView::item(SidebarTab tab) const { return items_[std::size_t(tab)]; }

SidebarView::~SidebarView() { removeShortcutMonitor(); }

std::optional<SidebarTab> SidebarView::tabForShortcut(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers != Qt::ControlModifier) return std::nullopt;  // Shift, Alt, Meta or the keypad: no
    if (key < Qt::Key_1 || key > Qt::Key_7) return std::nullopt;
    return allSidebarTabs[std::size_t(key - Qt::Key_1)];
}

QRectF SidebarView::cellRect(SidebarTab tab) const { return toQRect(sidebarCellRect(tab, height())); }

QSize SidebarView::sizeHint() const { return {int(sidebar_metrics::railWidth), int(shell_metrics::contentHeight)}; }

void SidebarView::setHovered(std::optional<SidebarTab> tab) {
    if (tab == hovered_) return;
    hovered_ = tab;
    update();
}

void SidebarView::select(SidebarTab tab) {
    selection_.set(tab);
    update();
}

void SidebarView::setShowBadges(bool show) {
    if (show == showBadges_) return;
    showBadges_ = show;
    const int duration = motionDuration(kBadgeAnimationMs);
    if (duration == 0 || !isVisible()) {
        if (badgeAnimation_) badgeAnimation_->stop();
        badgePresence_ = show ? 1 : 0;
        update();
        return;
    }
    if (!badgeAnimation_) {
        badgeAnimation_ = new QVariantAnimation(this);
        badgeAnimation_->setEasingCurve(easeOutCurve());
        connect(badgeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            badgePresence_ = value.toReal();
            update();
        });
    }
    badgeAnimation_->stop();
    badgeAnimation_->setDuration(duration);
    badgeAnimation_->setStartValue(badgePresence_);
    badgeAnimation_->setEndValue(show ? 1.0 : 0.0);
    badgeAnimation_->start();
}

void SidebarView::installShortcutMonitor() {
    if (shortcutFilter_) return;
    shortcutFilter_ = new SidebarShortcutFilter(*this);
    qApp->installEventFilter(shortcutFilter_);
}

void SidebarView::removeShortcutMonitor() {
    if (!shortcutFilter_) return;
    qApp->removeEventFilter(shortcutFilter_);
    delete shortcutFilter_.data();
}

void SidebarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    installShortcutMonitor();
    ShortcutHintState& hints = shortcutHintState(this);
    hintsConnection_ = hints.commandHeldChanged.connect([this](bool held) { setShowBadges(held); });
    setShowBadges(hints.isCommandHeld());
}

void SidebarView::hideEvent(QHideEvent* event) {
    removeShortcutMonitor();
    hintsConnection_.disconnect();
    setHovered(std::nullopt);
    QWidget::hideEvent(event);
}

void SidebarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (SidebarTab tab : allSidebarTabs) items_[std::size_t(tab)]->setGeometry(cellRect(tab).toRect());
}

void SidebarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), tokens::withOpacity(tokens::backgroundDeep(), 0.2));
    for (SidebarTab tab : allSidebarTabs) paintItem(painter, tab);
}

void SidebarView::paintItem(QPainter& painter, SidebarTab tab) {
    const QRectF cell = cellRect(tab);
    const auto look = sidebarItemLook(selection_.get() == tab, hovered_ == tab);
    const QPainterPath cellShape = continuousRoundedRect(cell, sidebar_metrics::cellCornerRadius);
    QColor symbolColor = tokens::white60();
    if (look == SidebarItemLook::selected) {
        painter.fillPath(cellShape, tokens::white15());
        symbolColor = tokens::teal();
    } else if (look == SidebarItemLook::hovered) {
        painter.fillPath(cellShape, tokens::white08());
        symbolColor = tokens::white95();
    }
    const qreal side = symbolSide(tokens::system14Medium());
    const QRectF symbolRect(cell.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    paintSymbol(painter, symbolRect, symbolName(tab), symbolColor);

    if (look == SidebarItemLook::selected) {
        const QRectF bar = toQRect(sidebarSelectionBarRect(sidebarCellRect(tab, height())));
        painter.fillPath(continuousRoundedRect(bar, sidebar_metrics::barCornerRadius), tokens::teal());
    }
    if (badgePresence_ > 0) {
        const QRectF badge = toQRect(sidebarBadgeRect(sidebarCellRect(tab, height())));
        painter.save();
        painter.setOpacity(badgePresence_);
        painter.translate(badge.center());
        painter.scale(badgePresence_, badgePresence_);
        painter.translate(-badge.center());
        const QPainterPath shape = continuousRoundedRect(badge, sidebar_metrics::badgeCornerRadius);
        painter.fillPath(shape, tokens::teal15());
        strokeInnerHalf(painter, badge, sidebar_metrics::badgeCornerRadius, QPen(tokens::teal30(), 1));
        painter.setFont(tokens::mono10Medium());
        painter.setPen(tokens::teal());
        painter.drawText(badge, Qt::AlignCenter, QString::fromUtf8(shortcutDigit(tab).data(), 1));
        painter.restore();
    }
}

}  // namespace tarnwick
