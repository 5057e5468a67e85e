#include "ui/settings/GeneralCard.hpp"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "settings/SettingsStore.hpp"
#include "ui/settings/SettingsComboBox.hpp"
#include "ui/settings/SettingsRows.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/shared/TWToggle.hpp"

namespace tarnwick {

using namespace settingsStyle;

GeneralCard::GeneralCard(SettingsStore& store, QWidget* parent)
    : SettingsCard(QStringLiteral("General"), parent), store_(store) {
    launchAtLogin_ = addSwitchRow("power", QStringLiteral("Launch at Login"), &SettingsStore::setLaunchAtLogin);
    rows()->addWidget(separator());
    showInMenuBar_ = addSwitchRow("menubar.rectangle", QStringLiteral("Show in Tray"), &SettingsStore::setShowInMenuBar);
    rows()->addWidget(separator());
    showInDock_ = addSwitchRow("dock.rectangle", QStringLiteral("Show in Taskbar"), &SettingsStore::setShowInDock);
    rows()->addWidget(separator());

    menuBarStyle_ = new SettingsComboBox;
    menuBarStyle_->setAccessibleName(QStringLiteral("Tray Style"));
    menuBarStyle_->setFixedWidth(140);
    menuBarStyle_->addItem(QStringLiteral("System"), QStringLiteral("auto"));
    menuBarStyle_->addItem(QStringLiteral("Dark"), QStringLiteral("dark"));
    menuBarStyle_->addItem(QStringLiteral("Light"), QStringLiteral("light"));
    connect(menuBarStyle_, &QComboBox::activated, this, [this](int index) {
        store_.setMenuBarAppearanceModeRaw(menuBarStyle_->itemData(index).toString().toStdString());
    });
    rows()->addWidget(controlRow(rowLabel("circle.lefthalf.filled", QStringLiteral("Tray Style")), {menuBarStyle_}));
    rows()->addWidget(caption(QStringLiteral("System follows your desktop theme")));
}

TWToggle* GeneralCard::addSwitchRow(const char* symbol, const QString& title, void (SettingsStore::*set)(bool)) {
    auto* toggle = new TWToggle;
    toggle->setAccessibleName(title);
    onToggle(toggle, [this, toggle, set] { (store_.*set)(toggle->isOn()); });
    rows()->addWidget(controlRow(rowLabel(symbol, title), {toggle}));
    return toggle;
}

void GeneralCard::syncFromStore() {
    const SyncScope scope(*this);
    const QSignalBlocker blocker(menuBarStyle_);
    launchAtLogin_->setOn(store_.launchAtLogin());
    showInMenuBar_->setOn(store_.showInMenuBar());
    showInDock_->setOn(store_.showInDock());
    const int style = menuBarStyle_->findData(qtext(store_.menuBarAppearanceModeRaw()));
    menuBarStyle_->setCurrentIndex(style < 0 ? 0 : style);
    menuBarStyle_->setEnabled(store_.showInMenuBar());
}

}  // namespace tarnwick
