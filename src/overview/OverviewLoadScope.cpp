#include "overview/OverviewLoadScope.hpp"

#include <utility>

#include "models/DatabaseManager.hpp"
#include "overview/OverviewRefreshNames.hpp"

namespace tarnwick {

namespace {

thread_local std::string tlOverviewLoadInputSource;

}  // namespace

OverviewLoadScope::OverviewLoadScope(const std::string& inputSource, DatabaseQueryIntent intent,
                                     std::optional<AppLogName> label)
    : previous_(std::exchange(tlOverviewLoadInputSource, inputSource)), intent_(intent), label_(label) {}

OverviewLoadScope::~OverviewLoadScope() { tlOverviewLoadInputSource = std::move(previous_); }

std::string OverviewLoadScope::currentInputSource() { return tlOverviewLoadInputSource; }

AppLogName OverviewLoadScope::readLabel(OverviewStore::RefreshReason reason, AppLogName what) {
    return AppLogName("overview").then(refreshReasonLogName(reason)).then(what);
}

DatabaseQueryIntent OverviewLoadScope::readIntent(OverviewStore::RefreshReason reason) {
    return reason == OverviewStore::RefreshReason::dbChange ? DatabaseQueryIntent::background
                                                            : DatabaseQueryIntent::foreground;
}

bool OverviewLoadScope::namesClosedDatabase(const std::exception_ptr& error) {
    return DatabaseManager::parseUnavailableState(error) == DatabaseManager::LifecycleState::closed;
}

}  // namespace tarnwick
