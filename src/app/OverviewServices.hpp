#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shared/Signal.hpp"

namespace tarnwick {

class DatabaseManager;
class OverviewStore;
class Preferences;

// The Overview tab's store (its figures and the Up Next plan, which mirrors
// the open curriculum session of the layout in use), the watch that reads
// the new layout's plan at once when the user switches layouts (a plan
// dismissed today stays hidden) and the one that shows what the one-time
// fills changed last as soon as they end. Empty until `build`; the dashboard starts
// the store. Main thread.
class OverviewServices {
public:
    // Built once capture is, since `currentLayoutID` asks it for the layout in
    // use. `database` and `preferences` outlive the store.
    // `appName` names a recorded application for the top apps (any thread).
    void build(std::shared_ptr<DatabaseManager> database, Preferences& preferences,
               std::function<std::string()> currentLayoutID, std::function<std::string(const std::string&)> appName);
    // At quit: the watches end, then the store goes.
    void close();

    // Null before `build` and after `close`.
    const std::shared_ptr<OverviewStore>& store() const { return store_; }

private:
    std::shared_ptr<OverviewStore> store_;
    ScopedConnection upNextLayoutWatch_;
    ScopedConnection fillsWatch_;
};

}  // namespace tarnwick
