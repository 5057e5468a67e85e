#pragma once

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "shared/RefreshEngine.hpp"

namespace tarnwick {

// Why a tab store refreshes; each store uses the reasons it has.
enum class TabRefreshReason { initial, foreground, dbChange, manual, masteryRecompute, targetGraduated };

// How a queued refresh's reason holds when another folds into it: the first
// load above all, then a mastery recompute, a request of the user's (or a
// graduation), showing the tab, and a commit last.
int refreshRank(TabRefreshReason reason);
std::string_view rawValue(TabRefreshReason reason);
std::optional<TabRefreshReason> parseTabRefreshReason(std::string_view raw);

// The item a fold leaves: the newer generation, `request` and the earlier of
// the two queue times.
template <typename Request>
RefreshWorkItem<Request> mergedRefreshItem(const RefreshWorkItem<Request>& older, const RefreshWorkItem<Request>& newer,
                                           Request request) {
    return {newer.generation, std::move(request), std::min(older.enqueuedAt, newer.enqueuedAt)};
}

// The request of the higher-ranked reason; the older one on equal rank.
template <typename Request, typename ReasonOf>
const Request& higherRankedRequest(const Request& older, const Request& newer, ReasonOf reasonOf) {
    return refreshRank(reasonOf(newer)) > refreshRank(reasonOf(older)) ? newer : older;
}

// Folds two items of a queue whose request is its reason alone, or holds it in
// `reasonOf`, keeping the higher-ranked request whole.
template <typename Request, typename ReasonOf>
RefreshWorkItem<Request> mergeRankedRefresh(const RefreshWorkItem<Request>& older,
                                            const RefreshWorkItem<Request>& newer, ReasonOf reasonOf) {
    return mergedRefreshItem(older, newer, higherRankedRequest(older.request, newer.request, reasonOf));
}

}  // namespace tarnwick
