#include "ui/app/MainWindowConfigurator.hpp"

#include <QEvent>
#include <QPainter>
#include <QWindowStateChangeEvent>

#include <cmath>

#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

WindowChromeDividerView::WindowChromeDividerView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sidebarDivider"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

bool WindowChromeDividerView::setColor(const QColor& color) {
    if (color == color_) return false;
    color_ = color;
    update();
    return true;
}

void WindowChromeDividerView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), color_); }

MainWindowConfigurator::MainWindowConfigurator(QWidget* content) : QObject(content), content_(content) {
    content_->installEventFilter(this);
}

void MainWindowConfigurator::setConfiguration(const MainWindowConfiguration& configuration) {
    desired_ = configuration;
    applyConfiguration();
}

void MainWindowConfigurator::applyConfiguration() {
    if (!content_) return;
    QWidget* window = content_->window();
    if (window == content_) return;  // not in a window yet
    if (window != watchedWindow_) watchWindow(window);
    if (appliedWindow_ == window && applied_ == desired_) return;
    ++diagnostics_.configurationApplications;
    applyZoomButtonVisibility();
    applyDivider();
    if (!window->isFullScreen()) applyContentLayout();
    appliedWindow_ = window;
    applied_ = desired_;
}

void MainWindowConfigurator::watchWindow(QWidget* window) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    removeSidebarDivider();
    appliedWindow_ = nullptr;
    applied_.reset();
    watchedWindow_ = window;
    window->installEventFilter(this);
}

void MainWindowConfigurator::applyZoomButtonVisibility() {
    QWidget* window = watchedWindow_;
    if (!window) return;
    const bool hidden = !window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint);
    if (hidden == desired_.hidesZoomButton) return;
    // Changing flags re-creates a shown native window: show it again as it was.
    const bool wasVisible = window->isVisible();
    window->setWindowFlag(Qt::WindowMaximizeButtonHint, !desired_.hidesZoomButton);
    if (wasVisible) window->show();
    ++diagnostics_.zoomButtonVisibilityMutations;
}

void MainWindowConfigurator::applyDivider() {
    if (desired_.sidebarDividerX) installOrMoveSidebarDivider(*desired_.sidebarDividerX);
    else removeSidebarDivider();
}

void MainWindowConfigurator::installOrMoveSidebarDivider(double x) {
    if (!content_) return;
    const int left = int(std::lround(x));
    if (divider_ && divider_->parentWidget() == content_) {
        if (divider_->x() != left) {
            divider_->move(left, 0);
            ++diagnostics_.dividerPositionMutations;
        }
        refreshSidebarDividerColor();
        return;
    }
    removeSidebarDivider();
    divider_ = new WindowChromeDividerView(content_);
    divider_->setGeometry(left, 0, int(shell_metrics::dividerWidth), content_->height());
    divider_->raise();
    divider_->show();
    ++diagnostics_.dividerInstallations;
    refreshSidebarDividerColor();
}

void MainWindowConfigurator::removeSidebarDivider() {
    if (!divider_) return;
    delete divider_.data();
    ++diagnostics_.dividerRemovals;
}

void MainWindowConfigurator::refreshSidebarDividerColor() {
    if (divider_ && divider_->setColor(tokens::white04())) ++diagnostics_.dividerColorRefreshes;
}

void MainWindowConfigurator::applyContentLayout() {
    QWidget* window = watchedWindow_;
    if (!window || !content_) return;
    const QSize wanted(int(desired_.contentWidth), int(desired_.contentHeight));
    if (content_->minimumSize() != wanted) {
        content_->setMinimumSize(wanted);
        ++diagnostics_.contentLayoutConstraintMutations;
    }
    if (content_->maximumSize() != wanted) {
        content_->setMaximumSize(wanted);
        ++diagnostics_.contentLayoutConstraintMutations;
    }
    const QRect frame = window->geometry();
    const QSize content = content_->size();
    // Before the first layout the content has no size of its own yet.
    if (!content_->testAttribute(Qt::WA_Resized) && !window->isVisible()) return;
    const auto repaired = repairedFrame({double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())},
                                        content.width(), content.height(), wanted.width(), wanted.height());
    if (!repaired) return;
    window->setGeometry(int(repaired->x), int(repaired->y), int(std::lround(repaired->width)),
                        int(std::lround(repaired->height)));
    ++diagnostics_.frameRepairMutations;
}

bool MainWindowConfigurator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_) {
        switch (event->type()) {
            case QEvent::ParentChange:
            case QEvent::Show:
                applyConfiguration();
                break;
            case QEvent::Resize:
                if (divider_) divider_->resize(divider_->width(), content_->height());
                break;
            default:
                break;
        }
    } else if (watched == watchedWindow_) {
        if (event->type() == QEvent::ActivationChange && watchedWindow_->isActiveWindow()) {
            applyZoomButtonVisibility();
        } else if (event->type() == QEvent::WindowStateChange) {
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            if (change->oldState().testFlag(Qt::WindowFullScreen) && !watchedWindow_->isFullScreen()) {
                applyZoomButtonVisibility();
                applyDivider();
                applyContentLayout();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tarnwick
