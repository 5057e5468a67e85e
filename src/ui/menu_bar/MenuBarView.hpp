#pragma once

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "menu_bar/MenuBarFigureStore.hpp"
#include "vocabulary/CaptureStatus.hpp"
#include "shared/Signal.hpp"

class QAbstractButton;
class QVBoxLayout;

namespace tarnwick {

class CaptureCoordinator;
class InputSourceManager;
class MenuBarWPMProvider;
class StatusChipCenter;
class TypingLanguageSource;
class UpdaterController;

// The tray popup's content, 280 points wide: the language chip, a header with
// the capture state, today's Accuracy, WPM and Time Lost, the three weakest
// keys and the action rows. Its figures observe the database while it is
// shown. Main thread only.
class MenuBarView final : public QWidget {
    Q_OBJECT
public:
    struct CaptureState {
        CaptureStatus live = CaptureStatus::active;
        CaptureStatus presented = CaptureStatus::active;
        std::optional<std::string> transientPrivacyIndicator;
    };

    struct Dependencies {
        MenuBarWPMProvider* wpmProvider = nullptr;               // required
        // The capture's state (none: capture cannot run here), its change
        // signal and its switch; `bindCoordinator` fills all three.
        std::function<std::optional<CaptureState>()> captureState;
        Signal<>* captureChanged = nullptr;
        std::function<void(bool)> setCaptureEnabled;
        UpdaterController* updaterController = nullptr;          // none: no update row
        StatusChipCenter* statusChips = nullptr;                 // default: the shared one
        const TypingLanguageSource* typingLanguages = nullptr;   // none: no language pills
        InputSourceManager* inputSources = nullptr;              // the layout; none: the empty id
        // The figures' database (required) and, for tests, their clocks; the
        // layout comes from `inputSources` unless given.
        MenuBarFigureStore::Dependencies figures;
        std::function<void()> openMainWindow;
        std::function<void()> quitApplication;
        std::function<void()> grantAccess;   // the capture row while the permission is missing
        std::function<void()> retryCapture;  // the capture row while capture cannot listen
    };

    // The capture state, its changes and its switch from `coordinator`, which
    // must outlive the view.
    static void bindCoordinator(Dependencies& dependencies, CaptureCoordinator& coordinator);

    static constexpr int kWidth = 280;
    // Delay of the rows that open a window, so the popup is gone first.
    static constexpr int kActionDelayMs = 100;

    MenuBarView(Dependencies dependencies, bool dark, QWidget* parent = nullptr);
    ~MenuBarView() override;

    bool isDark() const { return dark_; }
    MenuBarFigureStore& figures() { return figures_; }

    // What is shown, for tests and accessibility; the rows' readers bring
    // them up to date first.
    QString badgeText() const;
    QColor badgeColor() const;
    QStringList actionTitles();
    QString wpmText() const;
    QStringList weakKeyTexts();  // "A 37%" each
    bool showsLanguagePills();
    bool showsLanguageChip();
    // Presses the action row titled `title`; false when there is none.
    bool triggerAction(const QString& title);
    // Builds the rows now when they were never built or something they show
    // changed while hidden (shown, it rebuilds on each change): their size
    // places the popup.
    void bringUpToDate();

    // Asked to close the popup (a row was pressed).
    Signal<> dismissRequested;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    QWidget* buildContent();
    QWidget* buildHeader();
    QWidget* buildToday();
    QWidget* buildWeakKeys();
    QWidget* buildActions();
    void performCaptureAction();
    void handleLayoutChange();
    void performAfterDelay(std::function<void()> work);
    CaptureState captureState() const;

    Dependencies deps_;
    bool dark_;
    MenuBarFigureStore figures_;
    QVBoxLayout* layout_;
    QPointer<QWidget> content_;
    std::vector<std::pair<QString, QAbstractButton*>> actions_;
    std::vector<ScopedConnection> connections_;
    bool rebuildPending_ = false;
    // Not built yet, or a change came while hidden: the next look at the rows rebuilds them first.
    bool stale_ = false;
};

}  // namespace tarnwick
