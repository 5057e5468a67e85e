#pragma once

#include "ui/settings/SettingsCard.hpp"

class QComboBox;

namespace tarnwick {

class SettingsStore;

// The Settings tab's "General" card: launch at login, the tray item and its
// style, the taskbar entry. Each control writes the store at once.
class GeneralCard final : public SettingsCard {
    Q_OBJECT
public:
    explicit GeneralCard(SettingsStore& store, QWidget* parent = nullptr);

    void syncFromStore();

private:
    TWToggle* addSwitchRow(const char* symbol, const QString& title, void (SettingsStore::*set)(bool));

    SettingsStore& store_;
    TWToggle* launchAtLogin_;
    TWToggle* showInMenuBar_;
    TWToggle* showInDock_;
    QComboBox* menuBarStyle_;
};

}  // namespace tarnwick
