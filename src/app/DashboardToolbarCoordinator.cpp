#include "app/DashboardToolbarCoordinator.hpp"

#include <utility>

namespace tarnwick {

DashboardToolbarCoordinator::RegistrationToken DashboardToolbarCoordinator::registerContext(
    SidebarTab tab, DashboardToolbarContext context) {
    RegistrationToken token{UUID::random(), generation_};
    registration_ = Registration{token, tab, std::move(context)};
    registrationChanged.emit();
    return token;
}

void DashboardToolbarCoordinator::unregister(const RegistrationToken& token) {
    if (!registration_ || registration_->token != token) return;
    registration_.reset();
    registrationChanged.emit();
}

DashboardToolbarContext DashboardToolbarCoordinator::context(SidebarTab tab) const {
    if (registration_ && registration_->tab == tab) return registration_->context;
    return std::monostate{};
}

void DashboardToolbarCoordinator::reset() {
    registration_.reset();
    registrationChanged.emit();
    ++generation_;  // unsigned: wraps to 0
}

}  // namespace tarnwick
