#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "app/MainWindowShellLayout.hpp"

namespace tarnwick {

// Every change the configurator made to its window, counted; only tests read them.
struct MainWindowConfigurationDiagnostics {
    int configurationApplications = 0;
    int zoomButtonVisibilityMutations = 0;
    int contentLayoutConstraintMutations = 0;
    int frameRepairMutations = 0;
    int dividerInstallations = 0;
    int dividerRemovals = 0;
    int dividerPositionMutations = 0;
    int dividerColorRefreshes = 0;
    bool operator==(const MainWindowConfigurationDiagnostics&) const = default;
};

// The 1-pt line between the sidebar and the tab content; clicks pass through it.
class WindowChromeDividerView final : public QWidget {
    Q_OBJECT
public:
    explicit WindowChromeDividerView(QWidget* parent);
    const QColor& color() const { return color_; }
    // True when the colour changed.
    bool setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// Applies the window configuration to the top-level window of `content`:
// the content's fixed size (the window cannot be resized; a drift over half a
// point is repaired keeping the top-left corner), no maximise button, and the
// sidebar divider over the content. Skips a configuration already applied to
// the same window; re-applies the button on activation and everything on
// leaving full screen.
class MainWindowConfigurator final : public QObject {
    Q_OBJECT
public:
    explicit MainWindowConfigurator(QWidget* content);

    void setConfiguration(const MainWindowConfiguration& configuration);
    const MainWindowConfiguration& configuration() const { return desired_; }
    const MainWindowConfigurationDiagnostics& diagnostics() const { return diagnostics_; }
    WindowChromeDividerView* divider() const { return divider_; }

    // Re-reads the window and applies the configuration unless it is applied.
    void applyConfiguration();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyZoomButtonVisibility();
    void applyDivider();
    void installOrMoveSidebarDivider(double x);
    void removeSidebarDivider();
    void applyContentLayout();
    void refreshSidebarDividerColor();
    void watchWindow(QWidget* window);

    QPointer<QWidget> content_;
    QPointer<QWidget> watchedWindow_;
    MainWindowConfiguration desired_;
    std::optional<MainWindowConfiguration> applied_;
    QPointer<QWidget> appliedWindow_;
    QPointer<WindowChromeDividerView> divider_;
    MainWindowConfigurationDiagnostics diagnostics_;
};

}  // namespace tarnwick
