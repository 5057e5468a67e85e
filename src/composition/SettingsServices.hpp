#pragma once

#include <memory>

#include "platform/linux/XdgAutostartLoginItem.hpp"
#include "settings/SettingsStore.hpp"

namespace tarnwick {

class Preferences;
class ReScoreSlot;

// The settings the settings screens edit: the settings store, installed as
// the process-wide one, the one writer of the typing languages, and the login
// item it switches. Built before capture, which reads them. Needs the
// preferences and the slot of the re-score engine, which the database's
// builder fills: a new typing-language set re-scores the words of the last 48
// hours through it. Both outlive the services.
class SettingsServices {
public:
    SettingsServices(Preferences& preferences, const ReScoreSlot& reScore);
    SettingsServices(const SettingsServices&) = delete;
    SettingsServices& operator=(const SettingsServices&) = delete;

    SettingsStore& store() { return store_; }

private:
    static SettingsStore::Dependencies dependencies(Preferences& preferences, LoginItemService& loginItem,
                                                    const ReScoreSlot& reScore);

    XdgAutostartLoginItem loginItem_;
    SettingsStore store_;
};

}  // namespace tarnwick
