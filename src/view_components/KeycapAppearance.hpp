#pragma once

#include <optional>

namespace tarnwick {

// What a celebration keycap shows: not yet shown, being pressed, at rest.
enum class KeycapState { hidden, pressing, held };

// The flat teal glow under a shown cap.
struct KeycapGlow {
    double opacity = 0;  // of `teal`
    double blurRadius = 0;
    double offsetY = 0;
    bool operator==(const KeycapGlow&) const = default;
};

// The one drop shadow the glow, base, face and rim cast together.
struct KeycapShadow {
    double opacity = 0;  // of black
    double radius = 0;
    double offsetY = 0;
    bool operator==(const KeycapShadow&) const = default;
};

enum class KeycapLetterStyle { dim, brightest, resting };

// Everything about a keycap's look that depends on its state and hover; the
// view turns it into shapes. All lengths in points, y downward.
struct KeycapAppearance {
    double opacity = 1;
    double scale = 1;
    double offsetY = 0;               // of the whole cap
    std::optional<KeycapGlow> glow;   // none while hidden
    double baseOffsetY = 0;           // the key's side below the face
    bool flatFace = false;            // `keycapBottom` instead of the top-to-middle gradient
    bool dimRim = false;              // rim starts at `white04` instead of `white10`
    KeycapShadow shadow;
    KeycapLetterStyle letter = KeycapLetterStyle::resting;
    bool operator==(const KeycapAppearance&) const = default;
};

// Only a resting cap grows under the pointer.
KeycapAppearance keycapAppearance(KeycapState state, bool hovered);

// Corner radius of every keycap layer, and the letter's size for a cap of side `size`.
inline constexpr double kKeycapCornerRadius = 10;
constexpr double keycapLetterPointSize(double size) { return size * 18.0 / 46.0; }

}  // namespace tarnwick
