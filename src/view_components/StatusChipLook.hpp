#pragma once

#include <optional>
#include <string>

#include "view_components/StatusChip.hpp"

namespace tarnwick {

// How the host adapts a chip to its space: `compact` lets a suggestion wrap
// onto two lines; `titlebarCoexisting` shrinks an action chip to an icon-only
// circle beside an exclusive chip.
enum class StatusChipPresentation { standard, compact, titlebarCoexisting };

// What a chip view shows for a chip in a presentation: its pure decisions,
// without geometry.
struct StatusChipLook {
    enum class Form { badge, capsuleButton, iconButton, notice };

    Form form = Form::badge;
    bool tintedByTone = true;       // false: the prominent look's alert red
    bool showsActionButton = false;  // a labelled action button in the notice
    bool showsDismissButton = false;
    int textLineLimit = 1;  // 0: no limit
    std::string text;       // as displayed (upper-cased for the capsule)
    std::optional<std::string> tooltip;              // of the whole chip
    std::optional<std::string> actionButtonTooltip;  // of the notice's action button
    std::optional<std::string> dismissTooltip;       // of the notice's dismiss button
    std::string accessibilityLabel;
    std::optional<std::string> geometryMarker;  // "status-chip.compact-action.<id>" of the icon button
};

StatusChipLook statusChipLook(const StatusChip& chip, StatusChipPresentation presentation);

}  // namespace tarnwick
