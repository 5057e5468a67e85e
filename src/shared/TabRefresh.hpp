#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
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

// Posts `done` to `main` once `ns` nanoseconds have passed or `stop` is
// requested, whichever comes first; waits on a thread of its own. The tab
// stores' default for spacing their refreshes.
void postAfterDelay(std::uint64_t ns, std::stop_token stop, std::function<void()> done, MainThreadExecutor& main);

// A tab store's refresh queue: one request waits, each newer one folds into
// it through `merge`, a refresh set off by a commit (`reasonOf` gives
// dbChange) waits for a turn of `turns`, and `run` reaches the store only
// while it lives (the item of a store gone is done at once).
template <typename Store, typename Request, typename ReasonOf>
std::unique_ptr<RefreshEngine<Request>> makeTabRefreshEngine(
    std::weak_ptr<Store> store,
    RefreshWorkItem<Request> (*merge)(const RefreshWorkItem<Request>&, const RefreshWorkItem<Request>&),
    ReasonOf reasonOf, RefreshTurns* turns,
    void (Store::*run)(const RefreshWorkItem<Request>&, std::stop_token, std::function<void()>),
    MainThreadExecutor* mainThread) {
    using Item = RefreshWorkItem<Request>;
    RefreshEngineConfiguration<Request> configuration;
    configuration.maxPendingDepth = 1;
    configuration.shouldCoalesce = [](const Item&, const Item&) { return true; };
    configuration.mergeWorkItems = merge;
    configuration.turns = turns;
    configuration.takesTurn = [reasonOf](const Item& item) {
        return reasonOf(item.request) == TabRefreshReason::dbChange;
    };
    return std::make_unique<RefreshEngine<Request>>(
        std::move(configuration),
        [store = std::move(store), run](const Item& item, std::stop_token stop, std::function<void()> done) {
            auto alive = store.lock();
            if (!alive) {
                done();
                return;
            }
            ((*alive).*run)(item, std::move(stop), std::move(done));
        },
        std::function<void(int)>{}, mainThread);
}

}  // namespace tarnwick
