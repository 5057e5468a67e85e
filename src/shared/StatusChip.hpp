#pragma once

#include <string>

#include "shared/TWStatusTone.hpp"

namespace tarnwick {

// One short status message of the main window and the menu bar. At most one
// chip per `id` is shown; posting a chip replaces the one with its id.
struct StatusChip {
    enum class Lane { exclusive, independent };
    enum class Weight { normal, action, prominent, suggestion };

    std::string id;
    std::string text;
    TWStatusTone tone = TWStatusTone::info;
    std::string icon;  // a symbol name the views map to an icon
    Lane lane = Lane::exclusive;
    Weight weight = Weight::normal;
    int priority = 0;

    bool operator==(const StatusChip&) const = default;
};

}  // namespace tarnwick
