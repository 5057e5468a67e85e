#pragma once

#include <exception>
#include <optional>
#include <string>

#include "diagnostics/AppLogField.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "models/DatabaseReadLabel.hpp"
#include "overview/OverviewStore.hpp"

namespace tarnwick {

// Binds, for the loaders the overview store runs on this thread, the input
// source they load for (`OverviewStore::currentLoadInputSource`), their
// reads' intent and, when given, their reads' label; the previous binding
// comes back when the scope ends.
class OverviewLoadScope {
public:
    OverviewLoadScope(const std::string& inputSource, DatabaseQueryIntent intent,
                      std::optional<AppLogName> label = std::nullopt);
    ~OverviewLoadScope();
    OverviewLoadScope(const OverviewLoadScope&) = delete;
    OverviewLoadScope& operator=(const OverviewLoadScope&) = delete;

    // The input source bound on this thread; "" outside a scope.
    static std::string currentInputSource();

    // "overview.<reason>.<what>": the label of a refresh run's reads.
    static AppLogName readLabel(OverviewStore::RefreshReason reason, AppLogName what);
    // A database change's refresh reads in the background, every other in the foreground.
    static DatabaseQueryIntent readIntent(OverviewStore::RefreshReason reason);
    // Whether a load failed because the database is closed (it is tried again later).
    static bool namesClosedDatabase(const std::exception_ptr& error);

private:
    std::string previous_;
    ScopedDatabaseQueryIntent intent_;
    ScopedDatabaseReadLabel label_;
};

}  // namespace tarnwick
