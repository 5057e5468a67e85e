#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "app/SidebarTab.hpp"
#include "shared/Signal.hpp"
#include "shared/UUID.hpp"
#include "vocabulary/OverviewTimeRange.hpp"
#include "vocabulary/TimeRange.hpp"

namespace tarnwick {

// A two-way binding: the toolbar reads and writes a value the tab owns.
template <typename T>
struct ValueBinding {
    std::function<T()> get;
    std::function<void(T)> set;
};

struct OverviewToolbarContext {
    ValueBinding<OverviewTimeRange> range;
    std::function<void()> enterShareMode;
};

struct TrendsToolbarContext {
    ValueBinding<TimeRange> range;
};

// The controls a tab puts in the window toolbar; monostate: none.
using DashboardToolbarContext = std::variant<std::monostate, OverviewToolbarContext, TrendsToolbarContext>;

// The one toolbar registration in force: the selected tab publishes its
// controls here and the shell shows them only while that tab is selected.
// `reset()` invalidates every token issued before it. Main thread only.
class DashboardToolbarCoordinator {
public:
    struct RegistrationToken {
        UUID id;
        std::uint64_t generation = 0;
        bool operator==(const RegistrationToken&) const = default;
    };

    // Replaces any earlier registration (its owner is not told) and returns
    // the token that can take this one back.
    RegistrationToken registerContext(SidebarTab tab, DashboardToolbarContext context);
    // Clears the registration only when `token` is its token.
    void unregister(const RegistrationToken& token);
    // The registered context when it belongs to `tab`; none otherwise.
    DashboardToolbarContext context(SidebarTab tab) const;
    // Drops the registration (notifying even when there was none) and
    // advances `generation`, wrapping to 0.
    void reset();

    bool hasRegistration() const { return registration_.has_value(); }
    std::uint64_t generation() const { return generation_; }

    // Emitted whenever the registration is set or cleared.
    Signal<> registrationChanged;

    // Tests start the counter anywhere, e.g. near its wrap.
    void setGenerationForTesting(std::uint64_t generation) { generation_ = generation; }

private:
    struct Registration {
        RegistrationToken token;
        SidebarTab tab;
        DashboardToolbarContext context;
    };
    std::optional<Registration> registration_;
    std::uint64_t generation_ = 0;
};

}  // namespace tarnwick

template <>
struct std::hash<tarnwick::DashboardToolbarCoordinator::RegistrationToken> {
    std::size_t operator()(const tarnwick::DashboardToolbarCoordinator::RegistrationToken& token) const noexcept {
        return std::hash<tarnwick::UUID>{}(token.id) * 31u + std::hash<std::uint64_t>{}(token.generation);
    }
};
