#include "shared/TabRefresh.hpp"

namespace tarnwick {

namespace {

constexpr TabRefreshReason kAllReasons[] = {TabRefreshReason::initial,          TabRefreshReason::foreground,
                                            TabRefreshReason::dbChange,         TabRefreshReason::manual,
                                            TabRefreshReason::masteryRecompute, TabRefreshReason::targetGraduated};

}  // namespace

int refreshRank(TabRefreshReason reason) {
    switch (reason) {
        case TabRefreshReason::initial: return 5;
        case TabRefreshReason::masteryRecompute: return 4;
        case TabRefreshReason::manual:
        case TabRefreshReason::targetGraduated: return 3;
        case TabRefreshReason::foreground: return 2;
        case TabRefreshReason::dbChange: return 1;
    }
    return 0;
}

std::string_view rawValue(TabRefreshReason reason) {
    switch (reason) {
        case TabRefreshReason::initial: return "initial";
        case TabRefreshReason::foreground: return "foreground";
        case TabRefreshReason::dbChange: return "dbChange";
        case TabRefreshReason::manual: return "manual";
        case TabRefreshReason::masteryRecompute: return "masteryRecompute";
        case TabRefreshReason::targetGraduated: return "targetGraduated";
    }
    return "initial";
}

std::optional<TabRefreshReason> parseTabRefreshReason(std::string_view raw) {
    for (const auto reason : kAllReasons) {
        if (rawValue(reason) == raw) return reason;
    }
    return std::nullopt;
}

}  // namespace tarnwick
