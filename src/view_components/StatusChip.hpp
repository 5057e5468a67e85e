#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "view_components/TWStatusTone.hpp"

namespace tarnwick {

// One short notice with an icon that a service puts into the main window's
// title bar. At most one chip per `id` is shown; posting a chip replaces the
// one with its id. Closures run on the main thread.
struct StatusChip {
    enum class Lane { exclusive, independent };
    enum class Weight { normal, action, prominent, suggestion };

    // A button the chip offers.
    struct Action {
        std::optional<std::string> label;  // the caption; none: the chip is the button
        std::function<void()> handler;
        std::optional<std::string> help;         // the tooltip
        std::optional<std::string> systemImage;  // a symbol before the caption
    };

    std::string id;
    std::string text;
    std::string detail;  // why, for screen readers (the accessible description); empty: none
    TWStatusTone tone = TWStatusTone::info;
    std::string icon;  // a symbol name the views map to an icon
    std::optional<Action> action;
    // When present, the prominent and suggestion looks offer a dismiss button
    // that calls it; removing the chip is up to the closure.
    std::function<void()> onDismiss;
    Lane lane = Lane::exclusive;
    Weight weight = Weight::normal;
    std::int64_t priority = 0;  // higher comes first

    // Closures are never compared: an action's label counts, its handler,
    // help and image do not; of `onDismiss` only whether there is one.
    friend bool operator==(const StatusChip& a, const StatusChip& b) {
        if (a.id != b.id || a.text != b.text || a.detail != b.detail || a.tone != b.tone || a.icon != b.icon || a.lane != b.lane ||
            a.weight != b.weight || a.priority != b.priority)
            return false;
        if (a.action.has_value() != b.action.has_value()) return false;
        if (a.action && a.action->label != b.action->label) return false;
        return static_cast<bool>(a.onDismiss) == static_cast<bool>(b.onDismiss);
    }
};

}  // namespace tarnwick
