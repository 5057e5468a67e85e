#pragma once

#include <QIcon>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "shared/Signal.hpp"
#include "ui/settings/ApplicationChooser.hpp"
#include "ui/settings/SettingsCard.hpp"

namespace tarnwick {

class CaptureCoordinator;
class DatabaseManager;
class ExcludedAppsList;
class ExcludedDomainsList;
class SettingsStore;

// The Settings tab's "Capture" card: whether capture may run (the desktop's
// accessibility), whether it records, which windows and sites it skips, and
// whether it keeps replay data. Each switch writes the store and tells the
// running capture at once.
class CaptureCard final : public SettingsCard {
    Q_OBJECT
public:
    struct Dependencies {
        SettingsStore* store = nullptr;       // required
        DatabaseManager* database = nullptr;  // null: the excluded lists show nothing
        std::function<CaptureCoordinator*()> coordinator;
        std::function<void(bool)> setExcludePrivateBrowsing;  // the running capture's private-window rule
        std::function<bool()> isCaptureTrusted;               // cheap; asked every 5 s while watched
        std::function<void()> openAccessibilitySettings;
        std::function<std::vector<ApplicationChoice>()> installedApplications;  // runs on the task pool
        std::function<QIcon(const std::string&)> appIcon;  // an application's icon; null: the generic one
    };

    explicit CaptureCard(Dependencies dependencies, QWidget* parent = nullptr);

    void syncFromStore();
    void refreshAccessibilityStatus();
    // While the tab is shown, the accessibility row follows the desktop's setting.
    void startAccessibilityWatch();
    void stopAccessibilityWatch();
    // Reads both excluded lists again (an import replaced them).
    void reloadExcludedLists();

private:
    void addAccessibilityRow();
    void addCaptureRows();
    void requestAccessibilityAccess();
    CaptureCoordinator* coordinator() const;

    Dependencies deps_;
    SettingsStore& store_;
    QTimer accessibilityTimer_;
    bool accessibilityGranted_ = false;
    TWToggle* accessibility_ = nullptr;
    QWidget* accessibilityWarning_ = nullptr;
    TWToggle* captureEnabled_ = nullptr;
    QWidget* capturePaused_ = nullptr;
    TWToggle* excludePrivateBrowsing_ = nullptr;
    TWToggle* replayPersistence_ = nullptr;
    ExcludedAppsList* apps_ = nullptr;
    ExcludedDomainsList* domains_ = nullptr;
};

}  // namespace tarnwick
