#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "menu_bar/MenuBarAppearanceMode.hpp"
#include "ui/menu_bar/MenuBarView.hpp"

class QTimer;

namespace tarnwick {

class SystemAppearance;

// The tray item: the logo with today's WPM drawn in as a badge ("N WPM" is its
// tooltip), redrawn only when the figure changes; either click opens or closes
// the popup with `MenuBarView`. Tells its owner whether the item is on a tray
// now, checking every 2 s, since a tray host can go away. Main thread only.
class MenuBarController final : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        MenuBarView::Dependencies view;                 // the popup's services; the provider is required
        SystemAppearance* systemAppearance = nullptr;   // none: the desktop counts as light
        // Called with whether the item is on a tray, at set-up and at each change.
        std::function<void(bool)> statusItemChanged;
        // Whether a tray host runs; default QSystemTrayIcon::isSystemTrayAvailable.
        std::function<bool()> trayAvailable;
        // Milliseconds on a steady clock, which tell the click on the item that closed the
        // popup from a new one; default the monotonic clock.
        std::function<std::int64_t()> steadyMs;
    };

    static constexpr int kTitleRefreshMs = 200;
    static constexpr int kTrayCheckMs = 2000;
    static constexpr int kIconPixels = 64;

    MenuBarController(Dependencies dependencies, MenuBarAppearanceMode appearanceMode, QObject* parent = nullptr);
    ~MenuBarController() override;  // tears down

    // Creates and shows the item, builds the popup and starts the title refresh. Once.
    void setUp();
    // Removes the item and the popup and stops all work; a second call does nothing.
    void tearDown();
    // Builds the popup's content anew in the scheme of the appearance mode.
    void configurePopoverContent();
    // Opens the popup at the item (else at the pointer), or closes it.
    void togglePopover();

    MenuBarAppearanceMode appearanceMode() const { return appearanceMode_; }
    // Stores the mode; a different one rebuilds the popup's content.
    void setAppearanceMode(MenuBarAppearanceMode mode);

    // Whether the item exists and a tray shows it.
    bool hasStatusItem() const { return statusItemShown_; }
    QSystemTrayIcon* statusItem() const { return statusItem_; }
    QWidget* popover() const { return popover_; }
    MenuBarView* view() const { return view_; }
    bool isPopoverShown() const;
    // The title as last drawn ("72 WPM") and how often the icon was drawn.
    const QString& title() const { return title_; }
    int iconRedrawCount() const { return iconRedraws_; }

    // "N WPM", with 0 for no value.
    static QString titleFor(std::optional<int> wpm);
    // The tray image: the logo with `wpm` on a badge.
    static QImage renderIcon(int wpm);

    // One round of the periodic checks (tests call them directly).
    void refreshTitle();
    void checkTrayAvailability();

private:
    bool darkScheme() const;
    void positionPopover();

    Dependencies deps_;
    MenuBarAppearanceMode appearanceMode_;
    QPointer<QSystemTrayIcon> statusItem_;
    QPointer<QWidget> popover_;
    QPointer<MenuBarView> view_;
    QTimer* titleTimer_ = nullptr;
    QTimer* trayTimer_ = nullptr;
    QString title_;
    int iconRedraws_ = 0;
    bool statusItemShown_ = false;
    bool tornDown_ = false;
    bool trayChecked_ = false;
    std::optional<std::int64_t> popoverClosedAt_;  // `steadyMs` when the popup last closed
    ScopedConnection dismissConnection_;
};

}  // namespace tarnwick
