#include "view_components/StatusChipLook.hpp"

#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

std::string actionChipTooltip(const StatusChip& chip) {
    if (chip.action && chip.action->help) return *chip.action->help;
    return chip.text;
}

bool hasLabelledAction(const StatusChip& chip) { return chip.action && chip.action->label; }

}  // namespace

StatusChipLook statusChipLook(const StatusChip& chip, StatusChipPresentation presentation) {
    StatusChipLook look;
    look.text = chip.text;
    look.accessibilityLabel = chip.text;
    switch (chip.weight) {
        case StatusChip::Weight::normal:
            look.form = StatusChipLook::Form::badge;
            look.text = text::uppercased(chip.text);
            look.tooltip = chip.text;
            break;
        case StatusChip::Weight::action:
            look.tooltip = actionChipTooltip(chip);
            look.tintedByTone = false;
            if (presentation == StatusChipPresentation::titlebarCoexisting) {
                look.form = StatusChipLook::Form::iconButton;
                look.accessibilityLabel = *look.tooltip;
                look.geometryMarker = "status-chip.compact-action." + chip.id;
            } else {
                look.form = StatusChipLook::Form::capsuleButton;
                look.text = text::uppercased(chip.text);
            }
            break;
        case StatusChip::Weight::prominent:
            look.form = StatusChipLook::Form::notice;
            look.tintedByTone = false;
            look.textLineLimit = 0;
            look.showsActionButton = hasLabelledAction(chip);
            look.showsDismissButton = static_cast<bool>(chip.onDismiss);
            break;
        case StatusChip::Weight::suggestion:
            look.form = StatusChipLook::Form::notice;
            look.textLineLimit = presentation == StatusChipPresentation::compact ? 2 : 1;
            look.showsActionButton = hasLabelledAction(chip);
            look.showsDismissButton = static_cast<bool>(chip.onDismiss);
            look.tooltip = chip.text;
            if (look.showsActionButton) look.actionButtonTooltip = chip.action->help ? *chip.action->help : *chip.action->label;
            if (look.showsDismissButton) look.dismissTooltip = "Dismiss";
            break;
    }
    return look;
}

}  // namespace tarnwick
