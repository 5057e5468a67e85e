#pragma once

#include "diagnostics/AppLogField.hpp"
#include "shared/TabRefresh.hpp"

namespace tarnwick {

// A tab refresh's reason as event lines print it.
inline AppLogName appLogName(TabRefreshReason reason) {
    switch (reason) {
        case TabRefreshReason::initial: return "initial";
        case TabRefreshReason::foreground: return "foreground";
        case TabRefreshReason::dbChange: return "db_change";
        case TabRefreshReason::manual: return "manual";
        case TabRefreshReason::masteryRecompute: return "mastery_recompute";
        case TabRefreshReason::targetGraduated: return "target_graduated";
    }
    return "initial";
}

}  // namespace tarnwick
