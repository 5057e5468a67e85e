#pragma once

#include <memory>

#include "platform/linux/XdgAutostartLoginItem.hpp"
#include "settings/SettingsStore.hpp"

namespace tarnwick {

class Preferences;
class ReScoreEngine;

// The settings the settings screens edit: the settings store, installed as
// the process-wide one, the one writer of the typing languages, and the login
// item it switches. Built before capture, which reads them. Needs the
// preferences and the slot of the re-score engine, which the database's
// builder fills: a new typing-language set re-scores the words of the last 48
// hours through it, and nothing before it exists. Both outlive the services.
class SettingsServices {
public:
    SettingsServices(Preferences& preferences, const std::unique_ptr<ReScoreEngine>& reScoreEngine);
    SettingsServices(const SettingsServices&) = delete;
    SettingsServices& operator=(const SettingsServices&) = delete;

    SettingsStore& store() { return store_; }

private:
    static SettingsStore::Dependencies dependencies(Preferences& preferences, LoginItemService& loginItem,
                                                    const std::unique_ptr<ReScoreEngine>& reScoreEngine);

    XdgAutostartLoginItem loginItem_;
    SettingsStore store_;
};

}  // namespace tarnwick
